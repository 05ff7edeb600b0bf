#pragma once
// The device protocol's constants, its 29 message kinds and the small
// enumerations that payloads carry. Each enumeration travels as a tagged
// unsigned 8-bit raw value counted from 0; a message kind's code is counted from 1.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarn {

namespace TarnUSB {
inline constexpr uint16_t vendorID = 0x303A;
inline constexpr uint16_t productID = 0x4005;
inline constexpr uint16_t protocolVersion = 1;
}  // namespace TarnUSB

enum class MessageType : uint8_t {
    hello = 1,
    touch,
    button,
    ack,
    log,
    helloAck,
    patch,
    assetBegin,
    assetChunk,
    assetEnd,
    hidEmit,
    backlight,
    ping,
    snapshotRequest,
    snapshotBegin,
    snapshotChunk,
    snapshotEnd,
    orientation,
    fwBegin,
    fwChunk,
    fwEnd,
    fwAbort,
    fwStatus,
    pagePatch,
    pageTurn,
    pageGuard,
    rejected,
    pageIndicator,
    gridIndicator,
};

inline constexpr int kMessageTypeCount = 29;

// None for 0 and for 30 and above.
std::optional<MessageType> messageTypeFromCode(uint8_t code);
// The kind's name as declared, such as "snapshotChunk".
std::string_view messageTypeName(MessageType type);

enum class TouchPhase : uint8_t { down, move, up, cancel };
enum class ButtonPhase : uint8_t { down, up };
// The device's log levels (named apart from the app's own LogLevel).
enum class DeviceLogLevel : uint8_t { debug, info, warn, error };
enum class HidReport : uint8_t { keyboard, consumer };
enum class SnapshotFormat : uint8_t { rgb565Packbits };
enum class FirmwareState : uint8_t { ready, verified, error };
enum class PageSlot : uint8_t { current, previous, next, chrome, up, down };
enum class PatchOpKind : uint8_t { create, remove, move, setProps, setText };
enum class PropValueKind : uint8_t { int32, str, boolean, color };

// The wire name of each enumeration (the context of its decoding errors) and
// the names of its cases in raw-value order.
template <typename E>
struct EnumInfo;

#define TARN_ENUM_INFO(Type, wireName, ...)                                           \
    template <>                                                                       \
    struct EnumInfo<Type> {                                                           \
        static constexpr std::string_view name = wireName;                            \
        static constexpr auto cases = std::to_array<std::string_view>({__VA_ARGS__}); \
    };
TARN_ENUM_INFO(TouchPhase, "TouchPhase", "down", "move", "up", "cancel")
TARN_ENUM_INFO(ButtonPhase, "ButtonPhase", "down", "up")
TARN_ENUM_INFO(DeviceLogLevel, "LogLevel", "debug", "info", "warn", "error")
TARN_ENUM_INFO(HidReport, "HidReport", "keyboard", "consumer")
TARN_ENUM_INFO(SnapshotFormat, "SnapshotFormat", "rgb565Packbits")
TARN_ENUM_INFO(FirmwareState, "FirmwareState", "ready", "verified", "error")
TARN_ENUM_INFO(PageSlot, "PageSlot", "current", "previous", "next", "chrome", "up", "down")
TARN_ENUM_INFO(PatchOpKind, "PatchOpKind", "create", "remove", "move", "setProps", "setText")
TARN_ENUM_INFO(PropValueKind, "PropValueKind", "int32", "str", "bool", "color")
#undef TARN_ENUM_INFO

// The case with this raw value, or none.
template <typename E>
constexpr std::optional<E> enumFromRaw(uint8_t raw) {
    if (raw < EnumInfo<E>::cases.size()) return static_cast<E>(raw);
    return std::nullopt;
}

template <typename E>
constexpr uint8_t rawValue(E value) {
    return static_cast<uint8_t>(value);
}

template <typename E>
constexpr std::string_view caseName(E value) {
    return EnumInfo<E>::cases[rawValue(value)];
}

}  // namespace tarn
