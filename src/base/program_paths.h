#pragma once
// Where the running program finds what ships with it, relative to its own
// file, so the same lookups work in the build tree and in an install:
//
//   build tree                      install (<prefix>)
//   <dir>/Tarn, <dir>/tarn          bin/Tarn, bin/tarn
//   <dir>/tarn-nowplaying           libexec/tarn/tarn-nowplaying
//   <dir>/resources/Firmware        share/tarn/Firmware
#include <filesystem>
#include <optional>
#include <string_view>

namespace tarn::program_paths {

// The running program's own file (through /proc/self/exe); none when the
// link cannot be read.
std::optional<std::filesystem::path> executable();

// The read-only data shipped with the program at executable: <prefix>/share/tarn
// when it is a folder, else the build's resources folder beside the program
// when that is one, else the installed one.
std::filesystem::path dataFolder(const std::filesystem::path& executable);

// folder/name when it is a regular file this process may execute.
std::optional<std::filesystem::path> executableIn(const std::filesystem::path& folder,
                                                  std::string_view name);

// A helper program of the program at executable: beside it (the build tree),
// else in <prefix>/libexec/tarn. None when neither is executable.
std::optional<std::filesystem::path> helperProgram(const std::filesystem::path& executable,
                                                   std::string_view name);

}  // namespace tarn::program_paths
