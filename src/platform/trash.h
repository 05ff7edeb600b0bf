#pragma once
// Moves files into the user's Trash in the freedesktop.org layout that file
// managers read: the file goes to <trash>/files under a name not yet taken
// there, and <trash>/info/<that name>.trashinfo records its original path
// (percent-encoded) and the local deletion time, so it can be restored. The
// info file is made first, exclusively, which reserves the name; when the
// move fails it is removed again and the file stays where it was.
#include <filesystem>

#include "base/files.h"
#include "base/result.h"
#include "base/scheduler.h"

namespace tarn::trash {

// $XDG_DATA_HOME/Trash (else ~/.local/share/Trash).
std::filesystem::path homeTrash();

// The file's new path inside the trash.
Result<std::filesystem::path, files::FileError> moveToTrash(
    const std::filesystem::path& file, const std::filesystem::path& trashFolder = homeTrash(),
    WallTime now = std::chrono::system_clock::now());

// The info file's text for a file at an absolute path.
std::string infoText(const std::filesystem::path& originalPath, WallTime deletedAt);

}  // namespace tarn::trash
