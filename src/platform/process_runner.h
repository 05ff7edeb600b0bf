#pragma once
// Runs other programs. A program is started from an argument vector, never
// through a shell, in a process group of its own; its output is read off the
// main thread and the result comes back on the main thread. A program that
// cannot be started fails at once with the system's reason.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/scheduler.h"

namespace tarn {

struct ProcessRequest {
    // A path, or a name looked up in the app's PATH.
    std::string program{};
    // Passed after the program, each as one argument, exactly as given.
    std::vector<std::string> arguments{};
    // "NAME=value" entries that replace the app's environment; none keeps it.
    std::optional<std::vector<std::string>> environment{};
    std::optional<std::string> workingDirectory{};
    // Written to standard input, which is then closed; none gives the null device.
    std::optional<std::string> input{};
    // Past it the group gets SIGTERM, and SIGKILL killGrace later; none waits forever.
    std::optional<Duration> timeout{};
    Duration killGrace = std::chrono::seconds(1);
    // Bytes kept of each output stream; the rest is read and dropped.
    size_t outputLimit = static_cast<size_t>(-1);
    // When set, standard output and error go to two new files "<name>.out" and
    // "<name>.err" (made afresh, never through a link, readable by the user
    // alone) in $XDG_RUNTIME_DIR or else a private folder, instead of pipes: the
    // end does not wait for a background child that keeps them open. They are
    // read up to outputLimit once the program has ended and removed in every
    // outcome.
    std::optional<std::string> outputFiles{};
    // Whatever the program left running in its group is killed when it ends.
    bool endGroupOnExit = false;
    // The largest file the program may write (RLIMIT_FSIZE, set before it
    // starts): a write past it fails, and SIGXFSZ ends the writer.
    std::optional<uint64_t> fileSizeLimit{};
};

struct ProcessResult {
    // Exactly one of these two is set.
    std::optional<int> exitStatus;
    std::optional<int> signal;  // the signal that ended it
    bool timedOut = false;
    std::string output;       // standard output, as written
    std::string errorOutput;  // standard error, as written

    bool succeeded() const { return exitStatus == 0 && !timedOut; }
    // The exit status, or the signal's number for a program ended by a signal.
    int status() const { return exitStatus ? *exitStatus : signal.value_or(0); }
};

struct LaunchError {
    std::string program{};
    int code = 0;  // errno
    // The output files could not be made; the program was not started.
    bool outputFile = false;
    // The system's description of the launch error, such as "No such file or directory".
    std::string reason() const;
};

// A program started with ProcessRunner::start. Safe to use from any thread.
class RunningProcess {
public:
    virtual ~RunningProcess() = default;
    // False once the program has ended.
    virtual bool isRunning() const = 0;
    // SIGTERM to its group now, SIGKILL killGrace later if it is still there;
    // nothing once it has ended.
    virtual void terminate() = 0;
};

class ProcessRunner {
public:
    using Completion = std::function<void(ProcessResult)>;
    using OutputHandler = std::function<void(std::string_view chunk)>;

    virtual ~ProcessRunner() = default;

    // Starts the program; `done` runs on the main thread once it has ended and
    // both output streams are read to their end (after a time-out: once it is
    // gone). Cancelling or destroying the handle kills the group and drops `done`.
    virtual Result<TaskHandle, LaunchError> run(ProcessRequest request, Completion done) = 0;

    // Starts a program that lives on by itself (an application, an opener): no
    // output is kept (input is fed), it gets a session of its own and is never
    // killed; it has no time-out. When it
    // ends while the runner lives, `ended` (if any) runs on the main thread.
    virtual Result<Unit, LaunchError> launch(ProcessRequest request, Completion ended) = 0;

    // Starts a program that runs until it ends or is terminated, for a reader
    // that follows its standard output: each chunk goes to `output` as it
    // arrives (the result's `output` stays empty; standard error is kept up to
    // outputLimit). `ended` runs exactly once, after the last chunk, however the
    // program ended, also when the runner goes first. Both run on a thread of
    // the runner, never the main thread. A time-out and output files do not
    // apply.
    virtual Result<std::shared_ptr<RunningProcess>, LaunchError> start(ProcessRequest request,
                                                                       OutputHandler output,
                                                                       Completion ended) = 0;
};

}  // namespace tarn
