#pragma once
// A private D-Bus bus for one test or suite: a dbus-daemon this object starts
// and ends by its own process id. address() is empty when no dbus-daemon could
// be started (not installed).
#include <stdlib.h>

#include <QProcess>
#include <string>

namespace tarn {

class PrivateDBus {
public:
    PrivateDBus() {
        daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!daemon_.waitForStarted(5000) || !daemon_.waitForReadyRead(5000)) return;
        address_ = daemon_.readLine().trimmed().toStdString();
    }
    ~PrivateDBus() {
        if (daemon_.state() == QProcess::NotRunning) return;
        daemon_.kill();
        daemon_.waitForFinished();
    }
    PrivateDBus(const PrivateDBus&) = delete;
    PrivateDBus& operator=(const PrivateDBus&) = delete;

    const std::string& address() const { return address_; }
    // Makes it the session bus of every connection the process makes from
    // now on; the process keeps its first session bus connection.
    void becomeSessionBus() const {
        if (!address_.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }

private:
    QProcess daemon_;
    std::string address_;
};

}  // namespace tarn
