#pragma once
// The application in front on an X11 desktop: the window manager's active
// window (_NET_ACTIVE_WINDOW on the root window) and its WM_CLASS, named by
// the desktop entry that matches the class where there is one (its file id
// stands in for a bundle identifier, its Name for the display name), else by
// the class itself. Activations are changes of the active window to another
// application. In a Wayland session, without $DISPLAY or without a display to
// connect to, the source is unavailable: no front application, no activations.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/signal.h"
#include "platform/app_activation_source.h"
#include "platform/descriptor_watcher.h"

struct xcb_connection_t;

namespace tarn {

class X11AppActivationSource : public AppActivationSource {
public:
    // Connects to the display named by $DISPLAY, outside a Wayland session.
    explicit X11AppActivationSource(DescriptorWatcher& watcher);
    X11AppActivationSource(DescriptorWatcher& watcher, std::optional<std::string> display,
                           std::vector<std::filesystem::path> applicationFolders);
    ~X11AppActivationSource() override;
    X11AppActivationSource(const X11AppActivationSource&) = delete;
    X11AppActivationSource& operator=(const X11AppActivationSource&) = delete;

    bool isAvailable() const override { return connection_ != nullptr; }
    // $DISPLAY, outside a Wayland session; none when X11 cannot tell.
    static std::optional<std::string> displayFromEnvironment();

    std::optional<RunningApp> frontmostApplication() override;
    Connection observeActivations(
        std::function<void(const std::optional<RunningApp>&)> onActivate) override;

    // The application of a window class: the desktop entry whose
    // StartupWMClass is the class, else the one whose file id is the class or
    // the instance name (ignoring case), else the class itself.
    static RunningApp applicationForClass(const std::string& instance,
                                          const std::string& windowClass,
                                          const std::vector<std::filesystem::path>& folders);
    // The application of a window by its WM_CLASS; nothing known for a
    // window without one.
    static RunningApp applicationOfWindow(xcb_connection_t* connection, uint32_t window,
                                          const std::vector<std::filesystem::path>& folders);

private:
    void readEvents();
    std::optional<uint32_t> activeWindow();

    DescriptorWatcher& watcher_;
    std::vector<std::filesystem::path> folders_;
    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
    uint32_t activeAtom_ = 0;
    TaskHandle watch_;
    Signal<const std::optional<RunningApp>&> activations_;
    std::optional<RunningApp> lastActivated_;
};

}  // namespace tarn
