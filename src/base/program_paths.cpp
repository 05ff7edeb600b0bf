/*
 * Derives the places of shipped data and helpers from the path of an executable. Lookups report
 * failure through an error code or an empty optional, and each call checks the disk again.
 */
#include "base/program_paths.h"

#include <unistd.h>

#include <system_error>

namespace tarn::program_paths {

std::optional<std::filesystem::path> executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return path;
}

std::filesystem::path dataFolder(const std::filesystem::path& executable) {
    const auto folder = executable.parent_path();
    // Normalizing works on the text alone: /usr/bin/Tarn gives /usr/bin/../share/tarn, then
    // /usr/share/tarn.
    const auto installed = (folder / ".." / "share" / "tarn").lexically_normal();
    const auto built = folder / "resources";
    std::error_code error;
    if (std::filesystem::is_directory(installed, error)) return installed;
    if (std::filesystem::is_directory(built, error)) return built;
    // Neither folder exists here, so a caller can receive a path that is not there.
    return installed;
}

std::optional<std::filesystem::path> executableIn(const std::filesystem::path& folder,
                                                  std::string_view name) {
    auto program = folder / name;
    std::error_code error;
    // The file type is checked too, because X_OK on a folder only means it may be searched.
    if (!std::filesystem::is_regular_file(program, error) || ::access(program.c_str(), X_OK) != 0)
        return std::nullopt;
    return program;
}

std::optional<std::filesystem::path> helperProgram(const std::filesystem::path& executable,
                                                   std::string_view name) {
    const auto folder = executable.parent_path();
    // The neighbour wins when both exist; otherwise /usr/bin/Tarn leads to /usr/libexec/tarn.
    if (auto beside = executableIn(folder, name)) return beside;
    return executableIn((folder / ".." / "libexec" / "tarn").lexically_normal(), name);
}

}  // namespace tarn::program_paths
