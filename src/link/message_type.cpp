/*
 * Converts a wire code to a message kind and a kind to its name; both rely on the codes running
 * from 1 without gaps.
 */
#include "link/message_type.h"

namespace tarn {
namespace {

// Must follow the order of MessageType. The size is fixed, so a forgotten name would leave an
// empty last entry and still compile.
constexpr std::array<std::string_view, kMessageTypeCount> kNames = {
    "hello",    "touch",           "button",        "ack",           "log",           "helloAck",
    "patch",    "assetBegin",      "assetChunk",    "assetEnd",      "hidEmit",       "backlight",
    "ping",     "snapshotRequest", "snapshotBegin", "snapshotChunk", "snapshotEnd",   "orientation",
    "fwBegin",  "fwChunk",         "fwEnd",         "fwAbort",       "fwStatus",      "pagePatch",
    "pageTurn", "pageGuard",       "rejected",      "pageIndicator", "gridIndicator",
};

}  // namespace

std::optional<MessageType> messageTypeFromCode(uint8_t code) {
    if (code >= 1 && code <= kMessageTypeCount) return static_cast<MessageType>(code);
    return std::nullopt;
}

std::string_view messageTypeName(MessageType type) {
    // Codes start at 1 and the table at 0: touch, code 2, reads entry 1.
    return kNames[static_cast<size_t>(type) - 1];
}

}  // namespace tarn
