#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace tarn {

// A client process of its own (tests/cli/flood, the program given) that
// keeps `connections` requests open on the app's socket and sends each again
// the moment it is answered.
class FloodProcess {
public:
    FloodProcess(const char* program, const std::filesystem::path& socket, size_t connections,
                 const std::string& command, const std::string& text = "") {
        int input[2], output[2];
        if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        const std::string count = std::to_string(connections);
        std::vector<std::string> words{program, socket.string(), count, command, text};
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, program, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(input[0]);
        ::close(output[1]);
        input_ = input[1];
        output_ = ::fdopen(output[0], "r");
    }
    ~FloodProcess() { stop(); }
    FloodProcess(const FloodProcess&) = delete;
    FloodProcess& operator=(const FloodProcess&) = delete;

    // The next line it prints; empty once it has ended.
    std::string nextLine() {
        char line[256] = "";
        if (!output_ || !std::fgets(line, sizeof line, output_)) return {};
        std::string text(line);
        if (text.ends_with('\n')) text.pop_back();
        return text;
    }
    // Once every request has been sent.
    bool ready() { return pid_ > 0 && nextLine() == "ready"; }
    // Ends the flood; its tally of answers.
    std::string stop() {
        if (pid_ <= 0) return {};
        ::close(input_);
        std::string tally = nextLine();
        ::fclose(output_);
        output_ = nullptr;
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return tally;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    FILE* output_ = nullptr;
};

}  // namespace tarn
