#pragma once
// Pictures read from a path others may change (an icon a desktop entry names,
// a portal's screenshot): through the one bounded reader, so a FIFO or a
// device there is neither waited on nor read without end.
#include <QImage>
#include <filesystem>
#include <optional>

namespace tarn {

inline constexpr size_t kImageFileLimit = size_t{64} << 20;

// The picture at path, none when it cannot be read or decoded. With pixels, a
// vector picture is drawn at that size on its longer side and a larger one is
// made that small; without, every picture keeps its own size.
std::optional<QImage> readImageFile(const std::filesystem::path& path, int pixels = 0);

}  // namespace tarn
