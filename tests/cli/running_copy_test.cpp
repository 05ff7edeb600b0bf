/*
 * Checks that one copy of the app runs at a time on the same files, and what a later start does
 * instead. The RunningCopyLock tests open and take the lock file itself, and try places it must
 * refuse. The RunningCopy tests call claim, which locks the given folders or sends a request to
 * the copy already running. HolderSocket plays that copy: claim waits for its answer, so it runs
 * on a second thread while the test thread serves one connection at a time. An outcome owns its
 * locks, so clearing them lets the next start in.
 */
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
#include <functional>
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
    EXPECT_EQ(lockPermissions(folder / RunningCopyLock::fileName),
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE((*first)->take());
    EXPECT_TRUE((*first)->take());

    auto second = RunningCopyLock::open(folder);
    ASSERT_TRUE(second.ok()) << second.error();
    // Refused although both objects are in one process. A lock that belonged to the process, as
    // fcntl record locks do, would let this through.
    EXPECT_FALSE(second->take());

    // A program started while the lock is held, still running once its
    // starter has let go, must not keep it.
    int input[2];
    // Close-on-exec keeps the write end out of cat, which would otherwise hold its own input open
    // and never see it end. The copy that adddup2 makes as descriptor 0 does not carry the flag.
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

    // cat still waits on its input here. Had it inherited the lock's descriptor, the lock would
    // outlive first and the take below would fail.
    first.reset();
    EXPECT_TRUE(second->take());
    ::close(input[1]);
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
}

// A folder of another user's: for root one it gives away, for a user the root folder.
fs::path otherUsersFolder(const fs::path& dir) {
    if (::geteuid() != 0) return "/";
    const fs::path folder = dir / "theirs";
    fs::create_directories(folder);
    // EXPECT rather than ASSERT, as a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    return folder;
}

TEST(RunningCopyLock, RefusesAPlaceAnotherCouldTakeItFrom) {
    TempDir dir;
    const fs::path open = dir.path() / "open";
    fs::create_directories(open);
    fs::permissions(open, fs::perms::all);
    fs::create_directory_symlink(open, dir.path() / "link");
    std::ofstream(dir.path() / "file") << "x";
    auto folderWith = [&](const char* name, const std::function<void(const fs::path&)>& place) {
        const fs::path folder = dir.path() / name;
        fs::create_directories(folder);
        place(folder / RunningCopyLock::fileName);
        return folder;
    };
    const fs::path linkedLock = folderWith("linked-lock", [&](const fs::path& lock) {
        fs::create_symlink(dir.path() / "file", lock);
    });
    const fs::path folderLock =
        folderWith("folder-lock", [](const fs::path& lock) { fs::create_directories(lock); });
    // Opening a FIFO for reading alone waits for a writer unless it is non-blocking; the lock's
    // open has to come back with an error instead of hanging.
    const fs::path fifoLock = folderWith(
        "fifo-lock", [](const fs::path& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); });
    const fs::path theirs = otherUsersFolder(dir.path());

    struct Case {
        fs::path folder;
        std::string error;  // empty: usable
    };
    // The error texts are compared whole. A link is accepted as the folder but not as the lock
    // file, even though this one leads to an ordinary file that would open.
    std::vector<Case> cases{
        {open, ""},
        {dir.path() / "link", ""},  // the user may keep the folder elsewhere
        {dir.path() / "file", (dir.path() / "file").string() + " is not a folder"},
        {linkedLock, "cannot open " + (linkedLock / "tarn.lock").string() +
                         ": Too many levels of symbolic links"},
        {folderLock, "cannot open " + (folderLock / "tarn.lock").string() + ": Is a directory"},
        {fifoLock, (fifoLock / "tarn.lock").string() + " is not a file"},
        {theirs, theirs.string() + " belongs to another user"},
        // Nobody may create anything here, root included.
        {"/proc/tarn-none/Tarn", "cannot create /proc/tarn-none/Tarn: No such file or directory"},
    };
    // Only root can give the lock file away. The folder stays root's own, so it is the file's
    // owner that is refused.
    if (::geteuid() == 0) {
        const fs::path theirLock = folderWith("their-lock", [](const fs::path& lock) {
            std::ofstream(lock) << "";
            EXPECT_EQ(::chown(lock.c_str(), 65534, 65534), 0);
        });
        cases.push_back(
            {theirLock, (theirLock / "tarn.lock").string() + " belongs to another user"});
    }
    for (const Case& c : cases) {
        auto lock = RunningCopyLock::open(c.folder);
        EXPECT_EQ(lock.ok() ? "" : lock.error(), c.error) << c.folder;
    }
    // Left as the user keeps it.
    EXPECT_EQ(lockPermissions(open), fs::perms::all);
    EXPECT_EQ(fs::read_symlink(linkedLock / "tarn.lock"), dir.path() / "file");
    EXPECT_TRUE(fs::is_fifo(fifoLock / "tarn.lock"));
}

// A socket at the path that the test answers by hand, one connection at a time.
class HolderSocket {
public:
    // The folder must exist already, as bind creates none. A constructor cannot hold a fatal
    // assertion, so the outcome goes into listening_ for the test to check. From listen on,
    // clients can connect and send before serve accepts them.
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
        // Read before anything is answered. A line that does not come or does not decode gives
        // nullopt too, so comparing the result with the expected request also catches that.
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
    // The arguments are the socket, the folders to lock, what to ask a running copy, and how many
    // seconds to keep trying. first has to live on, as its locks are held through it.
    auto first = RunningCopy::claim(socket, {socket.parent_path()}, kShowWindowRequest, 60);
    ASSERT_TRUE(first.run) << first.message;
    EXPECT_EQ(first.locks.size(), 1u);
    EXPECT_EQ(first.message, "");

    // Still starting: the first connection ends unanswered, the next is answered.
    HolderSocket holder(socket);
    // The socket is set up only after the claim: that made the folder, and a socket already served
    // would have been asked instead of letting first run.
    ASSERT_TRUE(holder.listening());
    auto second = std::async(std::launch::async, [&] {
        return RunningCopy::claim(socket, {socket.parent_path()}, kShowWindowRequest, 60);
    });
    // Closing without an answer is not taken as a refusal: claim connects again and sends the same
    // request.
    EXPECT_EQ(holder.serve(std::nullopt), kShowWindowRequest);
    EXPECT_EQ(holder.serve(Reply{.ok = true}), kShowWindowRequest);
    auto shown = second.get();
    EXPECT_FALSE(shown.run);
    EXPECT_TRUE(shown.locks.empty());
    EXPECT_EQ(shown.status, 0);
    EXPECT_EQ(shown.message, "");

    // A refusal ends the start at once.
    auto refused = std::async(std::launch::async, [&] {
        return RunningCopy::claim(socket, {socket.parent_path()}, kShowWindowRequest, 60);
    });
    holder.serve(Reply::failure("no window here"));
    auto told = refused.get();
    EXPECT_FALSE(told.run);
    EXPECT_EQ(told.status, 1);
    EXPECT_EQ(told.message, "Tarn is already running: no window here");
}

TEST(RunningCopy, ALaterOneEndsWhenNothingAnswersAndRunsWhenTheHolderQuits) {
    TempDir dir;
    const fs::path socket = dir.path() / "Tarn" / "tarn.sock";
    auto first = RunningCopy::claim(socket, {socket.parent_path()}, kShowWindowRequest, 60);
    ASSERT_TRUE(first.run) << first.message;

    // The lock is held but nothing listens at the socket, so claim runs out its 0.2 seconds; the
    // message quotes that limit.
    auto unanswered = RunningCopy::claim(socket, {socket.parent_path()}, kShowWindowRequest, 0.2);
    EXPECT_FALSE(unanswered.run);
    EXPECT_EQ(unanswered.status, 1);
    EXPECT_EQ(unanswered.message,
              "Tarn is already running but did not answer within 0.2 seconds (its socket did not "
              "come up); this copy does not start");

    auto waiting = std::async(std::launch::async, [&] {
        return RunningCopy::claim(socket, {socket.parent_path()}, kShowWindowRequest, 60);
    });
    // Stands for the holder quitting. Whether the other thread has tried yet makes no difference:
    // it finds the lock free, or gets it on a later try.
    first.locks.clear();
    auto next = waiting.get();
    EXPECT_TRUE(next.run);
    EXPECT_EQ(next.locks.size(), 1u);
}

TEST(RunningCopy, ACopyOfAnEarlierVersionServingTheSocketWithoutTheLockIsAskedToo) {
    TempDir dir;
    const fs::path socket = dir.path() / "Tarn" / "tarn.sock";
    // No claim came before to make the folder. Nobody holds its lock either, so a free lock is not
    // enough to run: a copy answering at the socket comes first.
    fs::create_directories(socket.parent_path());
    HolderSocket earlier(socket);
    ASSERT_TRUE(earlier.listening());
    auto started = std::async(std::launch::async, [&] {
        return RunningCopy::claim(socket, {socket.parent_path()}, kShowWindowRequest, 60);
    });
    EXPECT_EQ(earlier.serve(Reply{.ok = true}), kShowWindowRequest);
    auto shown = started.get();
    EXPECT_FALSE(shown.run);
    EXPECT_EQ(shown.status, 0);
}

// Another runtime folder (another session, su, cron, ssh) has its own
// socket: the copy holding a lock it shares is asked at the socket it wrote.
TEST(RunningCopy, StartsOnTheSameFilesMakeOneCopyWhateverTheirSocket) {
    TempDir dir;
    const fs::path data = dir.path() / "data", settings = dir.path() / "config";
    const fs::path socket = dir.path() / "run" / "tarn.sock";
    fs::create_directories(socket.parent_path());
    auto first = RunningCopy::claim(socket, {data, settings}, kShowWindowRequest, 60);
    ASSERT_TRUE(first.run) << first.message;
    EXPECT_EQ(first.locks.size(), 2u);
    HolderSocket holder(socket);
    ASSERT_TRUE(holder.listening());

    struct Case {
        const char* name;
        std::vector<fs::path> folders;
    };
    for (const Case& c :
         {Case{"the same files", {data, settings}},
          Case{"the same data, other settings", {data, dir.path() / "other"}},
          Case{"other data, the same settings", {dir.path() / "other", settings}}}) {
        SCOPED_TRACE(c.name);
        // Nothing listens at this path. The request can reach holder only if claim learns the
        // first copy's socket from a folder they share.
        const fs::path elsewhere = dir.path() / "run2" / "tarn.sock";
        auto second = std::async(std::launch::async, [&] {
            return RunningCopy::claim(elsewhere, c.folders, kShowWindowRequest, 60);
        });
        EXPECT_EQ(holder.serve(Reply{.ok = true}), kShowWindowRequest);
        auto shown = second.get();
        EXPECT_FALSE(shown.run);
        EXPECT_EQ(shown.status, 0);
        EXPECT_TRUE(shown.locks.empty());
    }
    // Whatever a later start took while it tried is let go again.
    first.locks.clear();
    // In the second case above, other was free while data was held; a lock left behind on it would
    // stop this start.
    auto next = RunningCopy::claim(dir.path() / "run3" / "tarn.sock", {data, dir.path() / "other"},
                                   kShowWindowRequest, 60);
    EXPECT_TRUE(next.run) << next.message;
}

TEST(RunningCopy, OneFolderForBothIsLockedOnce) {
    TempDir dir;
    const fs::path socket = dir.path() / "run" / "tarn.sock";
    // Two spellings of one folder. Taken as two, the second lock would be refused because of the
    // first, as two opens of one file are, and the copy would be stopped by itself.
    auto outcome = RunningCopy::claim(socket, {dir.path() / "Tarn", dir.path() / "Tarn/."},
                                      kShowWindowRequest, 60);
    EXPECT_TRUE(outcome.run) << outcome.message;
    EXPECT_EQ(outcome.locks.size(), 1u);
}

TEST(RunningCopy, DoesNotStartWhereALockCannotBeHad) {
    TempDir dir;
    const fs::path data = dir.path() / "data";
    // A folder in the lock file's place makes opening it fail, for root as well.
    fs::create_directories(data / RunningCopyLock::fileName);
    const fs::path socket = dir.path() / "run" / "tarn.sock";
    auto outcome =
        RunningCopy::claim(socket, {dir.path() / "config", data}, kShowWindowRequest, 60);
    EXPECT_FALSE(outcome.run);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(outcome.locks.empty());
    EXPECT_EQ(outcome.message, "Tarn does not start, as it cannot lock its files: cannot open " +
                                   (data / "tarn.lock").string() + ": Is a directory");
    // The lock it could take is not kept: a later start that can runs.
    fs::remove(data / RunningCopyLock::fileName);
    EXPECT_TRUE(
        RunningCopy::claim(socket, {dir.path() / "config", data}, kShowWindowRequest, 60).run);
}

}  // namespace
}  // namespace tarn
