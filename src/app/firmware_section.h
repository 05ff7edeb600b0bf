#pragma once
// What the Device settings' firmware section shows, from the connection, the
// firmware the app carries and the updater's status: the version line, the
// update button, one status row and the footer.
#include <optional>
#include <string>

#include "firmware/firmware_updater.h"

namespace tarn {

struct ConnectionState;

struct FirmwareSectionContent {
    enum class Status { none, progress, restarting, succeeded, failed };

    std::string firmwareText;
    // The button's title; none when no update is offered.
    std::optional<std::string> updateButton;
    Status status = Status::none;
    // The label of the status row.
    std::string statusText;
    // Of the progress bar, 0 to 1.
    double progress = 0;
    std::string footer;

    bool operator==(const FirmwareSectionContent&) const = default;
};

FirmwareSectionContent firmwareSectionContent(const ConnectionState& connection,
                                              const std::optional<FirmwareManifest>& bundled,
                                              const FirmwareUpdater::Status& status);

}  // namespace tarn
