/*
 * Builds the log text of a frame by visiting its payload variant. describeFrame formats the
 * sequence number once and stores it in a Describer, whose call operator is then chosen at compile
 * time from the payload's type. Kinds with an overload of their own show selected fields; the rest
 * fall to the template at the end, which prints the name and the sequence number. The lines are
 * put together by cat from views of literals, payload strings and temporary number strings.
 */
#include "link/frame_description.h"

namespace tarn {
namespace {

// The multiplication sign is not ASCII, so it takes more than one byte in UTF-8; the length of a
// line in bytes is not its width in characters.
constexpr std::string_view kTimes = "\u00d7";

// Taking uint64_t widens every field type used here, including uint8_t, which therefore prints as
// a number and not as a character.
std::string num(uint64_t value) {
    return std::to_string(value);
}
std::string flag(bool value) {
    return value ? "true" : "false";
}

// An empty list gives "[]", and the keys 4 and 5 give "[4, 5]".
std::string keyList(const std::vector<uint16_t>& keys) {
    std::string out = "[";
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i) out += ", ";
        out += num(keys[i]);
    }
    return out + "]";
}

// Joins the parts of a line (appending avoids a false -Wrestrict of GCC 12
// on literal + string in optimised builds).
std::string cat(std::initializer_list<std::string_view> parts) {
    // The parts are views, often into strings returned by num, which live only until the caller's
    // full expression ends. The result must therefore own its text, and a list of parts must not
    // be kept for later.
    size_t size = 0;
    for (auto part : parts) size += part.size();
    std::string out;
    out.reserve(size);
    for (auto part : parts) out += part;
    return out;
}

// An overload for an exact payload type wins over the template below, so giving a kind its own
// line only takes another operator here.
struct Describer {
    std::string seq;  // "#" and the sequence number

    std::string operator()(const HelloPayload& p) const {
        return cat({"HELLO ", seq, " fw=", p.fw, " pv=", num(p.pv), " display=", num(p.pw), kTimes,
                    num(p.ph)});
    }
    std::string operator()(const AckPayload& p) const {
        return cat({"ACK ", seq, " seq=", num(p.seq)});
    }
    // This line and the FW_STATUS line are the two that leave out the sequence number.
    std::string operator()(const LogPayload& p) const {
        return cat(
            {"DEVICE ", p.level == DeviceLogLevel::error ? "ERROR" : "warning", ": ", p.text});
    }
    std::string operator()(const FwStatusPayload& p) const {
        // The separating space is added only when there is a message, so an empty msg leaves no
        // trailing blank.
        return cat({"FW_STATUS id=", num(p.id), " ", caseName(p.state), " offset=", num(p.offset),
                    p.msg.empty() ? "" : " ", p.msg});
    }
    std::string operator()(const PageTurnPayload& p) const {
        return cat({"PAGE_TURN ", seq, " ", caseName(p.slot), " gen=", num(p.gen)});
    }
    std::string operator()(const RejectedPayload& p) const {
        return cat({"REJECTED ", seq, " seq=", num(p.seq), " op=", num(p.index), " ", p.reason});
    }
    std::string operator()(const HelloAckPayload& p) const {
        return cat({"HELLO_ACK ", seq, " ok=", flag(p.ok), " pv=", num(p.pv)});
    }
    std::string operator()(const PatchPayload& p) const {
        return cat({"PATCH ", seq, " ops=", num(p.ops.size())});
    }
    std::string operator()(const HidEmitPayload& p) const {
        return cat({"HID_EMIT ", seq, " report=", caseName(p.report), " keys=", keyList(p.keys)});
    }
    std::string operator()(const BacklightPayload& p) const {
        return cat({"BACKLIGHT ", seq, " level=", num(p.level)});
    }
    std::string operator()(const PingPayload&) const { return cat({"PING ", seq}); }
    std::string operator()(const OrientationPayload& p) const {
        return cat({"ORIENTATION ", seq, " flipped=", flag(p.flipped)});
    }
    std::string operator()(const FwBeginPayload& p) const {
        return cat(
            {"FW_BEGIN ", seq, " id=", num(p.id), " ", p.version, " ", num(p.size), " bytes"});
    }
    std::string operator()(const FwEndPayload& p) const {
        return cat({"FW_END ", seq, " id=", num(p.id)});
    }
    std::string operator()(const FwAbortPayload& p) const {
        return cat({"FW_ABORT ", seq, " id=", num(p.id)});
    }
    std::string operator()(const PagePatchPayload& p) const {
        return cat({"PAGE_PATCH ", seq, " ", caseName(p.slot), " gen=", num(p.gen),
                    " ops=", num(p.ops.size())});
    }
    // The index counts from 0 on the wire and from 1 in the text: index 0 of 3 pages reads "1/3".
    std::string operator()(const PageIndicatorPayload& p) const {
        return cat({"PAGE_INDICATOR ", seq, " ", num(p.index + 1u), "/", num(p.pages),
                    p.visible ? "" : " hidden", " gen=", num(p.gen)});
    }
    std::string operator()(const GridIndicatorPayload& p) const {
        // A position is given only from two grids up: index 1 of 2 reads "2/2", while 0 or 1 grids
        // read "none" whatever the index.
        const std::string position =
            p.grids >= 2 ? cat({num(p.index + 1u), "/", num(p.grids)}) : std::string("none");
        return cat({"GRID_INDICATOR ", seq, " ", position, " gen=", num(p.gen)});
    }
    std::string operator()(const PageGuardPayload& p) const {
        return cat({"PAGE_GUARD ", seq, " ", caseName(p.slot), " gen=", num(p.gen), " ", num(p.x),
                    ",", num(p.y), " ", num(p.w), kTimes, num(p.h)});
    }
    // Touches, buttons, snapshots, assets and firmware chunks: the kind's name.
    template <typename P>
    std::string operator()(const P&) const {
        // P::type is a constant of the payload struct, so the name needs no switch: a chunk with q
        // = 7 reads "snapshotChunk #7".
        return cat({messageTypeName(P::type), " ", seq});
    }
};

}  // namespace

std::string describeFrame(const Frame& frame) {
    return std::visit(Describer{cat({"#", std::to_string(frame.q)})}, frame.p);
}

}  // namespace tarn
