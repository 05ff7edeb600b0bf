#pragma once
// The MPRIS players on one D-Bus connection: their properties, moving one to
// a position, and word of every change that may alter what plays (properties,
// seeks, players coming or going). Every call waits at most one second.
#include <QDBusConnection>
#include <QObject>
#include <optional>
#include <vector>

#include "mpris_record.h"

class QDBusMessage;

namespace tarn {

class MprisBus : public QObject {
    Q_OBJECT
public:
    explicit MprisBus(QDBusConnection bus);

    // True when the bus daemon answers.
    bool answers();
    // Every player that answered, in bus-name order; none when the bus did not answer.
    std::optional<std::vector<PlayerReading>> players();
    // SetPosition with the player's current track; true when the player took it.
    bool setPosition(const PlayerReading& player, int64_t micros);
    // Starts telling `changed` about what may alter what plays.
    bool watch();

signals:
    void changed();

private slots:
    void nameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);
    void playerSignal(const QDBusMessage& message);

private:
    std::optional<PlayerReading> player(const QString& busName);
    bool canSeek(const QString& busName);

    QDBusConnection bus_;
};

}  // namespace tarn
