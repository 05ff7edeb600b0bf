#pragma once
// Real processes for the adapter's tests: a private session bus, MPRIS
// players on it, and the adapter program run against it. Each child is
// ended by its own process id.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "media/now_playing_stream.h"

extern char** environ;

namespace tarn {

class Child {
public:
    // Standard output is a pipe; standard input a pipe when `input` is set,
    // else the null device. `bus`, when given, replaces the session bus address.
    Child(std::vector<std::string> arguments, const std::string& bus = {}, bool input = false) {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry)
            if (std::string_view(*entry).substr(0, 25) != "DBUS_SESSION_BUS_ADDRESS=")
                environment.emplace_back(*entry);
        if (!bus.empty()) environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus);

        int output[2], feed[2] = {-1, -1};
        if (::pipe2(output, O_CLOEXEC) != 0) return;
        if (input && ::pipe2(feed, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (input)
            posix_spawn_file_actions_adddup2(&actions, feed[0], STDIN_FILENO);
        else
            posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        std::vector<char*> argv, envp;
        for (auto& argument : arguments) argv.push_back(argument.data());
        argv.push_back(nullptr);
        for (auto& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        // Children start with SIGPIPE at its default whatever this process does with it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
        if (::posix_spawnp(&pid_, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
            pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        out_ = output[0];
        if (input) {
            ::close(feed[0]);
            in_ = feed[1];
        }
    }
    ~Child() {
        closeInput();
        closeOutput();
        if (pid_ > 0 && !exitStatus_) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // The next line of output without its line feed; none at the end of the
    // output or after the limit.
    std::optional<std::string> readLine(
        std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (true) {
            if (auto at = buffer_.find('\n'); at != std::string::npos) {
                std::string line = buffer_.substr(0, at);
                buffer_.erase(0, at + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd ready{.fd = out_, .events = POLLIN, .revents = 0};
            if (out_ < 0 || left.count() <= 0 ||
                ::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                return std::nullopt;
            char chunk[65536];
            ssize_t count = ::read(out_, chunk, sizeof chunk);
            if (count <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<size_t>(count));
        }
    }
    // Everything up to the end of the output, or to the limit.
    std::string readAll(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (out_ >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd ready{.fd = out_, .events = POLLIN, .revents = 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
            if (!readMore()) break;
        }
        return std::exchange(buffer_, {});
    }
    void write(const std::string& line) {
        std::string text = line + "\n";
        if (in_ >= 0 && ::write(in_, text.data(), text.size()) < 0) closeInput();
    }
    void closeInput() {
        if (in_ >= 0) ::close(in_);
        in_ = -1;
    }
    void closeOutput() {
        if (out_ >= 0) ::close(out_);
        out_ = -1;
    }
    // The exit status, or none when it has not exited within the limit (or died of a signal).
    std::optional<int> wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (pid_ > 0 && !exitStatus_) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() > end) return std::nullopt;
            ::usleep(2000);
        }
        return exitStatus_;
    }

private:
    bool readMore() {
        char chunk[65536];
        ssize_t count = out_ < 0 ? 0 : ::read(out_, chunk, sizeof chunk);
        if (count <= 0) return false;
        buffer_.append(chunk, static_cast<size_t>(count));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    std::string buffer_;
    std::optional<int> exitStatus_;
};

// A session bus of the test's own.
class PrivateBus {
public:
    PrivateBus() : daemon_({"dbus-daemon", "--session", "--nofork", "--print-address=1"}) {
        address_ = daemon_.readLine().value_or("");
    }
    bool running() const { return !address_.empty(); }
    const std::string& address() const { return address_; }

private:
    Child daemon_;
    std::string address_;
};

// The test player under a bus name, set by JSON lines.
class TestPlayerProcess {
public:
    TestPlayerProcess(const PrivateBus& bus, const std::string& name)
        : child_({TARN_TEST_PLAYER, "org.mpris.MediaPlayer2." + name}, bus.address(), true) {
        ready_ = child_.readLine() == "ready";
    }
    bool ready() const { return ready_; }
    // Applies a control line; true once the player took it.
    bool set(const std::string& json) {
        child_.write(json);
        return child_.readLine() == "ok";
    }
    // The player's next line (a SetPosition it took).
    std::optional<std::string> nextLine() { return child_.readLine(std::chrono::seconds(5)); }

private:
    Child child_;
    bool ready_ = false;
};

// The adapter program run to its end on the bus.
struct AdapterRun {
    std::optional<int> status;
    std::string output;
};

inline AdapterRun runAdapter(const std::string& bus, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), TARN_NOWPLAYING_PROGRAM);
    Child adapter(std::move(arguments), bus);
    AdapterRun run;
    run.output = adapter.readAll();
    run.status = adapter.wait();
    return run;
}

// Feeds the stream's lines to the merger until its item satisfies `wanted`.
template <typename Wanted>
bool waitForLine(Child& stream, NowPlayingAdapter::StreamMerger& merger, Wanted wanted,
                 std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        auto line = stream.readLine(std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now()));
        if (!line || !merger.ingest(*line)) return false;
        auto now =
            std::chrono::time_point_cast<WallTime::duration>(std::chrono::system_clock::now());
        auto current = merger.current(now);
        if (current && current->item && wanted(*current->item)) return true;
    }
    return false;
}

}  // namespace tarn
