/*
 * Builds the per-user folders from environment variables, read anew on each call, and creates a
 * folder only when ensureDirectory is asked to. Data, config and state fall back to a path under
 * the home folder, while the runtime folder falls back to the data folder.
 */
#include "base/paths.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <system_error>

#include "base/log.h"

namespace tarn::paths {
namespace {

std::filesystem::path home() {
    const char* h = std::getenv("HOME");
    // An empty HOME counts as unset; the temporary folder then stands in for it.
    return h && *h ? std::filesystem::path(h) : std::filesystem::temp_directory_path();
}

// XDG says relative values are invalid and must be ignored.
std::filesystem::path xdg(const char* variable, const char* fallback) {
    const char* v = std::getenv(variable);
    // The test for a leading slash also turns away an empty value.
    if (v && *v == '/') return v;
    return home() / fallback;
}

}  // namespace

std::filesystem::path dataDirectory() { return xdg("XDG_DATA_HOME", ".local/share") / "Tarn"; }

std::filesystem::path configDirectory() { return xdg("XDG_CONFIG_HOME", ".config") / "Tarn"; }

std::filesystem::path stateDirectory() { return xdg("XDG_STATE_HOME", ".local/state") / "Tarn"; }

std::filesystem::path runtimeDirectory() {
    const char* v = std::getenv("XDG_RUNTIME_DIR");
    if (v && *v == '/') return std::filesystem::path(v) / "Tarn";
    return dataDirectory();
}

std::optional<std::filesystem::path> ensureDirectory(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Asks again whether the path is a folder, since a file may already hold that name.
    if (!ec && std::filesystem::is_directory(folder, ec)) return folder;
    static std::atomic<bool> reported{false};
    // The exchange lets exactly one caller log, even when several threads fail at once.
    if (!reported.exchange(true)) {
        Logger("paths").error("Cannot create " + folder.string() + " (" + ec.message() +
                              "); running without saving files there");
    }
    return std::nullopt;
}

}  // namespace tarn::paths
