#pragma once
// The per-session folder of the command-line socket: only its user may reach
// what is in it.
#include <filesystem>
#include <optional>
#include <string>

namespace tarn {

// Creates folder (and its parents) when missing, makes it 0700 and checks it
// is the user's own folder, not a link. None when it can be used, else why not.
std::optional<std::string> makePrivateFolder(const std::filesystem::path& folder);

}  // namespace tarn
