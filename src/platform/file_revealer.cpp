/*
 * Builds file URLs; relative paths start from the working directory, and ".." is folded without
 * consulting the disk.
 */
#include "platform/file_revealer.h"

#include "base/url.h"

namespace tarn {

std::string fileURL(const std::filesystem::path& path) {
    return "file://" + percentEncoded(std::filesystem::absolute(path).lexically_normal().string(), "/");
}

}  // namespace tarn
