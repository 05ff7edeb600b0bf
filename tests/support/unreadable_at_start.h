#pragma once
// A store's file that is there but cannot be read when the store starts, and
// can be again later: a store that took it for missing would write over it.
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tarn {

struct UnreadableAtStart {
    const char* name;
    // Hides the file in place; it holds the user's bytes before.
    std::function<void(const std::filesystem::path& file)> hide;
    // Makes it readable again, with the same bytes.
    std::function<void(const std::filesystem::path& file)> lift;
    std::string reason;  // the system's words for the read at start
};

inline std::vector<UnreadableAtStart> unreadableAtStart() {
    namespace fs = std::filesystem;
    auto real = [](const fs::path& file) { return fs::path(file.string() + ".real"); };
    auto a = [](const fs::path& file) { return fs::path(file.string() + ".a"); };
    auto b = [](const fs::path& file) { return fs::path(file.string() + ".b"); };
    std::vector<UnreadableAtStart> cases{
        // Links that loop until one of them is pointed at the file.
        {"a loop of links",
         [=](const fs::path& file) {
             fs::rename(file, real(file));
             fs::create_symlink(a(file).filename(), file);
             fs::create_symlink(b(file).filename(), a(file));
             fs::create_symlink(a(file).filename(), b(file));
         },
         [=](const fs::path& file) {
             fs::remove(b(file));
             fs::create_symlink(real(file).filename(), b(file));
         },
         "Too many levels of symbolic links"},
    };
    // Root searches any folder.
    if (::geteuid() != 0)
        cases.push_back(
            {"a folder on the way that cannot be searched",
             [](const fs::path& file) { fs::permissions(file.parent_path(), fs::perms::none); },
             [](const fs::path& file) {
                 fs::permissions(file.parent_path(), fs::perms::owner_all);
             },
             "Permission denied"});
    return cases;
}

}  // namespace tarn
