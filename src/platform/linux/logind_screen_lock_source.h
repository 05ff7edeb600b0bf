#pragma once
// The screen lock of this login session as logind tells it on the system bus:
// the session's LockedHint for the state now, its Lock and Unlock signals and
// the changes of LockedHint for each lock and unlock (a change that only
// confirms the signal before it is not told again). Without a system bus or
// without logind the source is unavailable: the state is unknown and nothing
// is ever told. Main thread (the Qt event loop).
#include <QDBusConnection>
#include <QString>
#include <memory>
#include <optional>

#include "base/signal.h"
#include "platform/screen_lock_source.h"

class QObject;

namespace tarn {

class LogindScreenLockSource : public ScreenLockSource {
public:
    LogindScreenLockSource();
    explicit LogindScreenLockSource(const QDBusConnection& bus);
    ~LogindScreenLockSource() override;
    LogindScreenLockSource(const LogindScreenLockSource&) = delete;
    LogindScreenLockSource& operator=(const LogindScreenLockSource&) = delete;

    bool isAvailable() const { return !sessionPath_.isEmpty(); }

    std::optional<bool> screenLocked() const override;
    Connection observeLock(std::function<void()> onLock) override;
    Connection observeUnlock(std::function<void()> onUnlock) override;

    // From the bus.
    void report(bool locked, bool fromHint);

private:
    QDBusConnection bus_;
    QString sessionPath_;
    QObject* receiver_ = nullptr;
    Signal<> locks_;
    Signal<> unlocks_;
    std::optional<bool> lastReported_;
};

}  // namespace tarn
