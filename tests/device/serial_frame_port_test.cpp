/*
 * Checks what a frame becomes on the serial line: a COBS body closed by one zero, or an exception
 * that carries the encoder's own description.
 */
#include "device/serial_frame_port.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "link/cobs.h"

namespace tarn {
namespace {

TEST(SerialFramePort, WireFormIsTheCobsFramedEncodingAndOneZero) {
    const Frame ping{258, PingPayload{258}};
    auto wire = SerialFramePort::wireForm(ping);
    // back() and size() - 1 below need at least one byte.
    ASSERT_FALSE(wire.empty());
    EXPECT_EQ(wire.back(), 0x00);
    EXPECT_EQ(std::count(wire.begin(), wire.end(), 0x00), 1);
    auto decoded = Cobs::decode(std::span(wire).first(wire.size() - 1));
    ASSERT_TRUE(decoded.ok());
    EXPECT_EQ(*decoded, *ping.encode());
}

TEST(SerialFramePort, AFrameThatCannotBeEncodedThrowsItsDescription) {
    PatchPayload patch;
    // One operation over the limit makes encode() return an error.
    patch.ops.assign(kMaxOpsPerPatch + 1, PatchOp::remove(1));
    try {
        SerialFramePort::wireForm(Frame{1, patch});
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), (Frame{1, patch}.encode().error().description()));
    }
}

}  // namespace
}  // namespace tarn
