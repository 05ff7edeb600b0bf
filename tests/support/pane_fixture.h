#pragma once
// What a pane test stands on: a widget application (offscreen unless
// QT_QPA_PLATFORM names another platform), US English and a fixed time zone,
// a real DeviceManager over the fake services with their real stores, the
// window's undo history, and setters for the three connection states, each
// announced to the manager's listeners as the link would.
#include <functional>
#include <memory>
#include <string>

#include "link/message_payloads.h"
#include "link/message_type.h"
#include "support/fake_device_services.h"

class QApplication;

namespace tarn {

class UndoManager;

// The process's one application, made on first use; en_US and the fixed zone
// are set before it starts.
QApplication& paneApplication();

// The process's application on an X server of its own (Xvfb, 1024x768),
// for a suite that CTest runs in a process of its own. False when Xvfb is
// missing or an application was made first. `beforeApplication` runs once
// the server is up (DISPLAY set) and before the application starts: where a
// suite starts what the application connects to as it starts.
bool startXvfbApplication(const std::function<void()>& beforeApplication = {});

class PaneFixture {
public:
    static constexpr const char* timeZone = "America/Los_Angeles";

    PaneFixture();
    ~PaneFixture();
    PaneFixture(const PaneFixture&) = delete;
    PaneFixture& operator=(const PaneFixture&) = delete;

    DeviceManager& manager() { return *manager_; }
    ProfileStore& profiles() { return services.profiles; }
    const std::shared_ptr<UndoManager>& undo() const { return undo_; }

    void setConnecting(std::string path = "/dev/ttyACM0");
    void setConnected(std::string path = "/dev/ttyACM0",
                      HelloPayload hello = {"0.6.1", TarnUSB::protocolVersion, 480, 320,
                                            2'000'000});
    void setDisconnected();

    FakeDeviceServices services;

private:
    void announce(ConnectionState state);

    std::unique_ptr<DeviceManager> manager_;
    std::shared_ptr<UndoManager> undo_;
};

}  // namespace tarn
