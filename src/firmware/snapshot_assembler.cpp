/*
 * Checks a screen capture as it arrives and unpacks it into 16-bit pixels. A header fixes the
 * picture's size and the byte count, chunks append to one buffer, and the end message compares
 * length and checksum before the buffer is decoded. The header and the buffer are the state the
 * three steps share, so a chunk or a successful end needs an accepted header first. A finished
 * snapshot can then be widened to four bytes a pixel and handed to a PNG encoder.
 */
#include "firmware/snapshot_assembler.h"

#include "link/crc32.h"
#include "pages/rgb565.h"
#include "platform/png_encoder.h"

namespace tarn {

std::string SnapshotFailure::message() const {
    switch (kind) {
        case Kind::corrupt:
            return "the snapshot arrived damaged: " + detail;
        case Kind::notConnected:
            return "Tarn is not connected to the device";
        case Kind::noAnswer:
            return "the device did not answer; its firmware may predate snapshots, or see "
                   "Diagnostics for a device warning";
        case Kind::stalled:
            return "the device stopped sending part-way";
        case Kind::deviceRefused:
            return "the device could not capture its screen (busy or out of memory)";
        case Kind::disconnected:
            return "the device disconnected";
    }
    // Reached only if kind holds a value outside the enumeration, since each named case returns
    // above.
    return {};
}

std::vector<uint8_t> DeviceSnapshot::rgbxBytes() const {
    // The fill supplies the fourth byte of each pixel; the loop writes only the first three and
    // steps over it.
    std::vector<uint8_t> bytes(pixels.size() * 4, 0xFF);
    uint8_t* out = bytes.data();
    for (uint16_t v : pixels) {
        const RGB565::RGB c = RGB565::unpackReplicated(v);
        out[0] = c.r;
        out[1] = c.g;
        out[2] = c.b;
        out += 4;
    }
    return bytes;
}

std::optional<std::vector<uint8_t>> DeviceSnapshot::pngData(PngEncoder& encoder) const {
    return encoder.encodeRGBX(width, height, rgbxBytes());
}

Result<Unit, SnapshotFailure> SnapshotAssembler::begin(const SnapshotBeginPayload& payload) {
    // A message of another capture counts as success and leaves the state untouched, so the caller
    // need not sort messages by id.
    if (payload.id != id_) return Unit{};
    // The 64-bit operand makes the whole multiplication 64-bit, so a huge size cannot wrap to a
    // small one. For 480 x 320 this gives 153600 pixels, and the packed size below may reach 1200
    // + 307200 + 1 = 308401 bytes.
    const uint64_t pixels = uint64_t{payload.w} * payload.h;
    if (pixels == 0 || pixels > kMaximumPixels)
        return fail(SnapshotFailure::corrupt("an image of " + std::to_string(payload.w) +
                                             " \u00D7 " + std::to_string(payload.h)));
    // The worst case of the packing: every 128 pixels one control byte.
    if (payload.size > pixels / 128 + 2 * pixels + 1)
        return fail(SnapshotFailure::corrupt(std::to_string(payload.size) + " bytes for " +
                                             std::to_string(pixels) + " pixels"));
    // State changes only once the header has passed its checks, which also bound the reserve below
    // to 2105345 bytes.
    begin_ = payload;
    packed_.clear();
    packed_.reserve(payload.size);
    return Unit{};
}

Result<Unit, SnapshotFailure> SnapshotAssembler::append(const SnapshotChunkPayload& payload) {
    if (payload.id != id_) return Unit{};
    if (!begin_) return fail(SnapshotFailure::corrupt("a chunk before the header"));
    // The offset must equal the bytes held so far: after 512 bytes only offset 512 fits. A
    // repeated chunk therefore fails too, with the same "gap" text.
    if (payload.offset != packed_.size())
        return fail(SnapshotFailure::corrupt("a gap at byte " + std::to_string(packed_.size())));
    // Tested before the insert, so the buffer cannot outgrow the announced size.
    if (packed_.size() + payload.data.size() > begin_->size)
        return fail(SnapshotFailure::corrupt("more bytes than announced"));
    packed_.insert(packed_.end(), payload.data.begin(), payload.data.end());
    return Unit{};
}

Result<std::optional<DeviceSnapshot>, SnapshotFailure> SnapshotAssembler::finish(
    const SnapshotEndPayload& payload, WallTime date) {
    // The empty optional inside a success tells the caller that the capture is still open, as
    // distinct from a failure.
    if (payload.id != id_) return std::optional<DeviceSnapshot>();
    if (!payload.ok) return fail(SnapshotFailure::of(SnapshotFailure::Kind::deviceRefused));
    if (!begin_) return fail(SnapshotFailure::corrupt("an end before the header"));
    // Compared before the checksum, so a short transfer is reported with its byte counts and not
    // as a mismatch.
    if (packed_.size() != begin_->size)
        return fail(SnapshotFailure::corrupt(std::to_string(packed_.size()) + " of " +
                                             std::to_string(begin_->size) + " bytes"));
    // The checksum covers the packed bytes as received, so it is taken before decoding.
    if (crc32(packed_) != payload.crc32) return fail(SnapshotFailure::corrupt("checksum mismatch"));
    auto pixels = decodePackBits(packed_, size_t{begin_->w} * begin_->h);
    if (!pixels) return fail(pixels.error());
    return std::optional<DeviceSnapshot>(DeviceSnapshot{
        .width = begin_->w,
        .height = begin_->h,
        .pixels = std::move(*pixels),
        .date = date,
        .packedBytes = static_cast<int64_t>(packed_.size()),
    });
}

double SnapshotAssembler::progress() const {
    // A size of zero would divide 0 by 0 and give NaN.
    if (!begin_ || begin_->size == 0) return 0;
    return static_cast<double>(packed_.size()) / begin_->size;
}

Result<std::vector<uint16_t>, SnapshotFailure> SnapshotAssembler::decodePackBits(
    std::span<const uint8_t> bytes, size_t expectedPixels) {
    std::vector<uint16_t> pixels;
    pixels.reserve(expectedPixels);
    size_t p = 0;
    while (p < bytes.size()) {
        const uint8_t c = bytes[p];
        const bool run = c >= 0x80;
        // The bytes that follow the control byte: a run carries one pixel, while c = 5 announces
        // six literal pixels, so 12 bytes.
        const size_t need = run ? 2 : 2 * (size_t{c} + 1);
        // This check must precede the reads below, which trust that the packet's bytes are all
        // there.
        if (p + 1 + need > bytes.size())
            return fail(SnapshotFailure::corrupt("a packet runs past the end"));
        const uint8_t* data = bytes.data() + p + 1;
        if (run) {
            // 0x80 is 128 and gives 2 copies; 0xFF is 255 and gives 129.
            pixels.insert(pixels.end(), size_t{c} - 126, RGB565::load(data));
        } else {
            for (size_t i = 0; i <= c; ++i) pixels.push_back(RGB565::load(data + 2 * i));
        }
        // Checked after each packet, so bad data overshoots by at most 129 pixels before decoding
        // stops.
        if (pixels.size() > expectedPixels)
            return fail(SnapshotFailure::corrupt("more pixels than the image holds"));
        p += 1 + need;
    }
    // Too many pixels were caught in the loop, so this catches a picture that ends short.
    if (pixels.size() != expectedPixels)
        return fail(SnapshotFailure::corrupt(std::to_string(pixels.size()) +
                                             " pixels for an image of " +
                                             std::to_string(expectedPixels)));
    return pixels;
}

}  // namespace tarn
