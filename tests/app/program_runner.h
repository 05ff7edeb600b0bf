/*
 * Environment builds the variable list once from the test process's own, and spawn hands it to the
 * child along with files for its output. The returned process id goes to exitStatus, which waits
 * for the child to end, so fileText should read those files after that if it is to see everything
 * written. Changes made through set or unset reach only programs spawned later.
 */
#pragma once
// Starts the built programs in a private environment: the XDG folders and the
// runtime folder under a test folder, Qt offscreen, no test-run marker.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace tarn {

class Environment {
public:
    explicit Environment(const std::filesystem::path& home) {
        // Every inherited XDG_ variable is dropped, but only the four added below come back.
        // TARN_DEVICE and TARN_TEST_RUN stay unset.
        for (char** entry = environ; *entry; ++entry) {
            std::string_view text = *entry;
            if (text.starts_with("TARN_TEST_RUN=") || text.starts_with("XDG_") ||
                text.starts_with("TARN_DEVICE=") || text.starts_with("QT_QPA_PLATFORM=") ||
                text.starts_with("ASAN_OPTIONS="))
                continue;
            variables_.emplace_back(text);
        }
        variables_.push_back("QT_QPA_PLATFORM=offscreen");
        variables_.push_back("ASAN_OPTIONS=detect_leaks=0");
        for (const char* folder : {"CONFIG", "DATA", "STATE"})
            variables_.push_back(std::string("XDG_") + folder +
                                 "_HOME=" + (home / folder).string());
        variables_.push_back("XDG_RUNTIME_DIR=" + (home / "run").string());
        point();
    }
    // For the programs started after this, such as a private session bus.
    void set(const std::string& name, const std::string& value) {
        // Removing the old entry first keeps one entry per name.
        unset(name);
        variables_.push_back(name + "=" + value);
        point();
    }
    void unset(const std::string& name) {
        // The "=" limits the match to the whole name: unsetting "XDG_DATA" leaves "XDG_DATA_HOME"
        // in place.
        std::erase_if(variables_, [&](const std::string& v) { return v.starts_with(name + "="); });
        point();
    }
    char** get() { return pointers_.data(); }

private:
    // Must follow every change to variables_, since adding or erasing can move the strings and
    // leave old pointers dangling. The closing null ends the array for posix_spawn.
    void point() {
        pointers_.clear();
        for (auto& v : variables_) pointers_.push_back(v.data());
        pointers_.push_back(nullptr);
    }

    std::vector<std::string> variables_;
    std::vector<char*> pointers_;
};

// The process id, or -1. Standard output and errors go to the files named.
inline pid_t spawn(std::vector<std::string> arguments, Environment& env,
                   const char* errors = nullptr, const char* output = nullptr) {
    std::vector<char*> args;
    for (auto& a : arguments) args.push_back(a.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output)
        posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (errors)
        posix_spawn_file_actions_addopen(&actions, 2, errors, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    // No PATH search is done, so the first argument must be a path to the program. Failure comes
    // back as a nonzero return value.
    const int spawned = ::posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.get());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

// Blocks until the child ends and reaps it, so call it once per process. Death by a signal gives
// -1, not an exit code.
inline int exitStatus(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A file that cannot be opened reads as empty text.
inline std::string fileText(const std::filesystem::path& path) {
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

}  // namespace tarn
