#include "cli/running_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <optional>

#include "cli/notify_channel.h"
#include "support/temp_dir.h"

extern char** environ;

namespace tarn {
namespace {

namespace fs = std::filesystem;
using NotifyChannel::Reply;
using NotifyChannel::Request;

const Request kShowWindowRequest{"window.show", "", 0, std::nullopt};

fs::perms lockPermissions(const fs::path& path) {
    return fs::symlink_status(path).permissions() & fs::perms::mask;
}

TEST(RunningCopyLock, OneHolderAtATimeAndNotTheProgramsItStarts) {
    TempDir dir;
    const fs::path folder = dir.path() / "run" / "Tarn";
    auto first = std::make_optional(RunningCopyLock::open(folder));
    ASSERT_TRUE(first->ok()) << first->error();
    EXPECT_EQ(lockPermissions(folder), fs::perms::owner_all);
    EXPECT_EQ(lockPermissions(folder / RunningCopyLock::fileName),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE((*first)->take());
    EXPECT_TRUE((*first)->take());

    auto second = RunningCopyLock::open(folder);
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_FALSE(second->take());

    // A program started while the lock is held, still running once its
    // starter has let go, must not keep it.
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    char cat[] = "/bin/cat";
    char* args[] = {cat, nullptr};
    pid_t child = -1;
    ASSERT_EQ(::posix_spawn(&child, cat, &actions, nullptr, args, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);

    first.reset();
    EXPECT_TRUE(second->take());
    ::close(input[1]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
}

TEST(RunningCopyLock, RefusesAFolderOrFileItCannotKeepPrivate) {
    TempDir dir;
    const fs::path open = dir.path() / "open";
    fs::create_directories(open);
    fs::permissions(open, fs::perms::all);
    fs::create_directory_symlink(open, dir.path() / "link");
    std::ofstream(dir.path() / "file") << "x";
    const fs::path linkedLock = dir.path() / "linked-lock";
    fs::create_directories(linkedLock);
    fs::create_symlink(dir.path() / "file", linkedLock / RunningCopyLock::fileName);
    const fs::path folderLock = dir.path() / "folder-lock";
    fs::create_directories(folderLock / RunningCopyLock::fileName);

    struct Case {
        fs::path folder;
        std::string error;  // empty: usable
    };
    for (const Case& c : {
             Case{open, ""},
             Case{dir.path() / "link", (dir.path() / "link").string() + " is not a folder"},
             Case{dir.path() / "file", (dir.path() / "file").string() + " is not a folder"},
             Case{linkedLock, "cannot open " + (linkedLock / "tarn.lock").string() +
                                  ": Too many levels of symbolic links"},
             Case{folderLock,
                  "cannot open " + (folderLock / "tarn.lock").string() + ": Is a directory"},
         }) {
        auto lock = RunningCopyLock::open(c.folder);
        EXPECT_EQ(lock.ok() ? "" : lock.error(), c.error) << c.folder;
    }
    // Made private rather than refused.
    EXPECT_EQ(lockPermissions(open), fs::perms::owner_all);
    EXPECT_EQ(fs::read_symlink(linkedLock / "tarn.lock"), dir.path() / "file");
}

// A socket at the path that the test answers by hand, one connection at a time.
class HolderSocket {
public:
    explicit HolderSocket(const fs::path& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address;
        NotifyChannel::makeAddress(path.string(), address);
        listening_ =
            ::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
            ::listen(fd_, 8) == 0;
    }
    ~HolderSocket() { ::close(fd_); }
    bool listening() const { return listening_; }
    // The request of the next connection, answered with reply or, without
    // one, left unanswered.
    // None when no one comes within a minute.
    std::optional<Request> serve(std::optional<Reply> reply) {
        pollfd waiting{fd_, POLLIN, 0};
        if (::poll(&waiting, 1, 60'000) != 1) return std::nullopt;
        const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        auto line = NotifyChannel::readLine(connection);
        if (reply) NotifyChannel::writeAll(NotifyChannel::encodeLine(*reply), connection);
        ::close(connection);
        return line ? NotifyChannel::decodeRequest(*line) : std::nullopt;
    }

private:
    int fd_ = -1;
    bool listening_ = false;
};

TEST(RunningCopy, TheFirstRunsAndALaterOneAsksItUntilItAnswers) {
    TempDir dir;
    const fs::path socket = dir.path() / "Tarn" / "tarn.sock";
    auto first = RunningCopy::claim(socket, kShowWindowRequest, 60);
    ASSERT_TRUE(first.run) << first.message;
    EXPECT_TRUE(first.lock.has_value());
    EXPECT_EQ(first.message, "");

    // Still starting: the first connection ends unanswered, the next is answered.
    HolderSocket holder(socket);
    ASSERT_TRUE(holder.listening());
    auto second = std::async(std::launch::async,
                             [&] { return RunningCopy::claim(socket, kShowWindowRequest, 60); });
    EXPECT_EQ(holder.serve(std::nullopt), kShowWindowRequest);
    EXPECT_EQ(holder.serve(Reply{.ok = true}), kShowWindowRequest);
    auto shown = second.get();
    EXPECT_FALSE(shown.run);
    EXPECT_FALSE(shown.lock.has_value());
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.message, "");

    // A refusal ends the start at once.
    auto refused = std::async(std::launch::async,
                              [&] { return RunningCopy::claim(socket, kShowWindowRequest, 60); });
    holder.serve(Reply::failure("no window here"));
    auto told = refused.get();
    EXPECT_FALSE(told.run);
    EXPECT_EQ(told.status, 1);
    EXPECT_EQ(told.message, "Tarn is already running: no window here");
}

TEST(RunningCopy, ALaterOneEndsWhenNothingAnswersAndRunsWhenTheHolderQuits) {
    TempDir dir;
    const fs::path socket = dir.path() / "Tarn" / "tarn.sock";
    auto first = RunningCopy::claim(socket, kShowWindowRequest, 60);
    ASSERT_TRUE(first.run) << first.message;

    auto unanswered = RunningCopy::claim(socket, kShowWindowRequest, 0.2);
    EXPECT_FALSE(unanswered.run);
    EXPECT_EQ(unanswered.status, 1);
    EXPECT_EQ(unanswered.message,
              "Tarn is already running but did not answer within 0.2 seconds (its socket did not "
              "come up); this copy does not start");

    auto waiting = std::async(std::launch::async,
                              [&] { return RunningCopy::claim(socket, kShowWindowRequest, 60); });
    first.lock.reset();
    auto next = waiting.get();
    EXPECT_TRUE(next.run);
    EXPECT_TRUE(next.lock.has_value());
}

TEST(RunningCopy, ACopyOfAnEarlierVersionServingTheSocketWithoutTheLockIsAskedToo) {
    TempDir dir;
    const fs::path socket = dir.path() / "Tarn" / "tarn.sock";
    fs::create_directories(socket.parent_path());
    HolderSocket earlier(socket);
    ASSERT_TRUE(earlier.listening());
    auto started = std::async(std::launch::async,
                              [&] { return RunningCopy::claim(socket, kShowWindowRequest, 60); });
    EXPECT_EQ(earlier.serve(Reply{.ok = true}), kShowWindowRequest);
    auto shown = started.get();
    EXPECT_FALSE(shown.run);
    EXPECT_EQ(shown.status, 0);
}

TEST(RunningCopy, RunsWithoutTheLockWhereItCannotBeHad) {
    TempDir dir;
    std::ofstream(dir.path() / "Tarn") << "not a folder";
    auto outcome = RunningCopy::claim(dir.path() / "Tarn" / "tarn.sock", kShowWindowRequest, 60);
    EXPECT_TRUE(outcome.run);
    EXPECT_FALSE(outcome.lock.has_value());
    EXPECT_EQ(outcome.message, "Tarn cannot make sure that only one copy runs: " +
                                   (dir.path() / "Tarn").string() + " is not a folder");
}

}  // namespace
}  // namespace tarn
