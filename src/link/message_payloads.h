/*
 * Defines the payloads as plain structs whose members are the wire fields. TARN_PAYLOAD adds to
 * each the constants that tie it to its message kind, which is how generic code such as
 * Frame::messageType works without a switch. The member types matter to the protocol: the codec
 * picks the wire form from them, so widening a uint16_t to uint32_t changes the bytes sent. The
 * default values give a payload defined contents before decoding fills it.
 */
#pragma once
// The payload of each of the 29 message kinds. A payload travels as a map of
// exactly its fields, in declaration order, each under its own name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/message_type.h"
#include "link/patch_op.h"

namespace tarn {

// The codec declarations at the end take both by reference, so their full definitions are not
// needed here.
class MsgpackReader;
class MsgpackWriter;

// Enforced both when encoding and when decoding: 64 operations pass, 65 raise tooManyElements.
// PatchPayload and PagePatchPayload share this limit.
inline constexpr size_t kMaxOpsPerPatch = 64;
// Same rule for the keys of one HidEmitPayload: 6 pass, 7 are refused.
inline constexpr size_t kMaxHidKeys = 6;

// The constants are static, so they are not part of the map on the wire. typeName appears in the
// error for a wrong field count, and the defaulted comparison covers every member.
#define TARN_PAYLOAD(Name, kind)                           \
    static constexpr std::string_view typeName = #Name;    \
    static constexpr MessageType type = MessageType::kind; \
    bool operator==(const Name&) const = default;

struct HelloPayload {
    std::string fw;
    uint16_t pv = 0;
    // The log prints pw and ph together as the display size, for example "480×320".
    uint16_t pw = 0;
    uint16_t ph = 0;
    uint32_t psram = 0;
    TARN_PAYLOAD(HelloPayload, hello)
};

struct TouchPayload {
    uint16_t x = 0;
    uint16_t y = 0;
    TouchPhase phase = TouchPhase::down;
    TARN_PAYLOAD(TouchPayload, touch)
};

struct ButtonPayload {
    uint16_t id = 0;
    ButtonPhase phase = ButtonPhase::down;
    TARN_PAYLOAD(ButtonPayload, button)
};

struct AckPayload {
    uint16_t seq = 0;
    TARN_PAYLOAD(AckPayload, ack)
};

struct LogPayload {
    DeviceLogLevel level = DeviceLogLevel::debug;
    std::string text;
    TARN_PAYLOAD(LogPayload, log)
};

struct HelloAckPayload {
    uint16_t pv = 0;
    bool ok = false;
    std::string msg;
    TARN_PAYLOAD(HelloAckPayload, helloAck)
};

struct PatchPayload {
    std::vector<PatchOp> ops;  // at most 64
    TARN_PAYLOAD(PatchPayload, patch)
};

struct AssetBeginPayload {
    // Asset ids are 32 bits wide while those of snapshots and firmware are 16, so the two cannot
    // share one codec call.
    uint32_t id = 0;
    uint32_t size = 0;
    std::string name;  // "rgb565le:WxH" or "rgb565a8le:WxH"
    TARN_PAYLOAD(AssetBeginPayload, assetBegin)
};

struct AssetChunkPayload {
    uint32_t id = 0;
    uint32_t offset = 0;
    // Sent as one binary value; the codec sets no maximum for its length.
    std::vector<uint8_t> data;
    TARN_PAYLOAD(AssetChunkPayload, assetChunk)
};

struct AssetEndPayload {
    uint32_t id = 0;
    uint32_t crc32 = 0;
    TARN_PAYLOAD(AssetEndPayload, assetEnd)
};

struct HidEmitPayload {
    HidReport report = HidReport::keyboard;
    // The bits add up: control with command is 1 + 8 = 9.
    uint8_t mods = 0;            // bit 0 control, 1 shift, 2 option, 3 command
    std::vector<uint16_t> keys;  // at most 6
    TARN_PAYLOAD(HidEmitPayload, hidEmit)
};

struct BacklightPayload {
    uint8_t level = 0;
    TARN_PAYLOAD(BacklightPayload, backlight)
};

struct PingPayload {
    uint16_t nonce = 0;
    TARN_PAYLOAD(PingPayload, ping)
};

struct SnapshotRequestPayload {
    uint16_t id = 0;
    TARN_PAYLOAD(SnapshotRequestPayload, snapshotRequest)
};

struct SnapshotBeginPayload {
    uint16_t id = 0;
    uint16_t w = 0;
    uint16_t h = 0;
    // The enumeration has a single case, so decoding refuses any raw value but 0.
    SnapshotFormat format = SnapshotFormat::rgb565Packbits;
    uint32_t size = 0;
    TARN_PAYLOAD(SnapshotBeginPayload, snapshotBegin)
};

struct SnapshotChunkPayload {
    uint16_t id = 0;
    uint32_t offset = 0;
    std::vector<uint8_t> data;
    TARN_PAYLOAD(SnapshotChunkPayload, snapshotChunk)
};

struct SnapshotEndPayload {
    uint16_t id = 0;
    bool ok = false;
    uint32_t crc32 = 0;
    TARN_PAYLOAD(SnapshotEndPayload, snapshotEnd)
};

struct OrientationPayload {
    bool flipped = false;
    TARN_PAYLOAD(OrientationPayload, orientation)
};

struct FwBeginPayload {
    uint16_t id = 0;
    uint32_t size = 0;
    std::string version;
    // Raw digest bytes, not hexadecimal text. A SHA-256 digest has 32 bytes, but the vector type
    // itself does not fix that length.
    std::vector<uint8_t> sha256;
    TARN_PAYLOAD(FwBeginPayload, fwBegin)
};

struct FwChunkPayload {
    uint16_t id = 0;
    uint32_t offset = 0;
    std::vector<uint8_t> data;
    TARN_PAYLOAD(FwChunkPayload, fwChunk)
};

struct FwEndPayload {
    uint16_t id = 0;
    uint32_t crc32 = 0;
    TARN_PAYLOAD(FwEndPayload, fwEnd)
};

struct FwAbortPayload {
    uint16_t id = 0;
    TARN_PAYLOAD(FwAbortPayload, fwAbort)
};

struct FwStatusPayload {
    uint16_t id = 0;
    FirmwareState state = FirmwareState::ready;
    uint32_t offset = 0;
    // May be empty; the log line then ends after the offset.
    std::string msg;
    TARN_PAYLOAD(FwStatusPayload, fwStatus)
};

struct PagePatchPayload {
    PageSlot slot = PageSlot::current;
    uint16_t gen = 0;
    std::vector<PatchOp> ops;  // at most 64
    TARN_PAYLOAD(PagePatchPayload, pagePatch)
};

struct PageTurnPayload {
    PageSlot slot = PageSlot::current;
    uint16_t gen = 0;
    TARN_PAYLOAD(PageTurnPayload, pageTurn)
};

// The area of a page in which the device starts no swipe; all zero for none.
struct PageGuardPayload {
    PageSlot slot = PageSlot::current;
    uint16_t gen = 0;
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t w = 0;
    uint16_t h = 0;
    TARN_PAYLOAD(PageGuardPayload, pageGuard)
};

// The log shows seq under "seq=" and index under "op=", followed by the reason.
struct RejectedPayload {
    uint16_t seq = 0;
    uint16_t index = 0;
    std::string reason;
    TARN_PAYLOAD(RejectedPayload, rejected)
};

struct PageIndicatorPayload {
    uint16_t pages = 0;
    // Counted from 0; the log adds 1, so the last of 3 pages has index 2 and reads "3/3".
    uint16_t index = 0;
    bool visible = false;
    uint16_t gen = 0;
    TARN_PAYLOAD(PageIndicatorPayload, pageIndicator)
};

struct GridIndicatorPayload {
    // With fewer than 2 the log gives no position and ignores the index.
    uint16_t grids = 0;
    uint16_t index = 0;
    uint16_t gen = 0;
    TARN_PAYLOAD(GridIndicatorPayload, gridIndicator)
};

#undef TARN_PAYLOAD

// The codec of every payload type. encodePayload throws MsgpackError
// tooManyElements for a list over its maximum; decodePayload throws any
// MsgpackError and consumes exactly the payload's map.
template <typename P>
void encodePayload(const P& payload, MsgpackWriter& w);
// P appears only in the return type and cannot be deduced, so callers name it, as in
// decodePayload<PingPayload>(r).
template <typename P>
P decodePayload(MsgpackReader& r);

}  // namespace tarn
