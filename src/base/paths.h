#pragma once
// Where Tarn keeps its files on this machine (XDG base directories).
#include <filesystem>
#include <optional>

namespace tarn::paths {

// $XDG_DATA_HOME/Tarn (else ~/.local/share/Tarn): screens, snapshots, photos,
// pushed values. Not created by this call.
std::filesystem::path dataDirectory();
// $XDG_CONFIG_HOME/Tarn (else ~/.config/Tarn): settings.json.
std::filesystem::path configDirectory();
// $XDG_STATE_HOME/Tarn (else ~/.local/state/Tarn): logs kept across runs.
std::filesystem::path stateDirectory();
// $XDG_RUNTIME_DIR/Tarn, else the data folder: sockets and other per-session
// files.
std::filesystem::path runtimeDirectory();

// Creates folder (and its parents) when missing. Returns it, or none when it
// cannot be made; the first such failure per process logs one line.
std::optional<std::filesystem::path> ensureDirectory(const std::filesystem::path& folder);

}  // namespace tarn::paths
