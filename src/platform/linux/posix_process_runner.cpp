#include "platform/linux/posix_process_runner.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "base/lifetime.h"
#include "base/log.h"

extern char** environ;

namespace tarn {
namespace {

const Logger logger("process");

using SteadyClock = std::chrono::steady_clock;

enum class Stop { none, terminate, kill, abandon };

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Reads what is there now, into the text or to the handler when there is one;
// closes the descriptor at its end.
void drain(int& fd, std::string& into, size_t limit,
           const ProcessRunner::OutputHandler* handler = nullptr) {
    char buffer[16384];
    while (fd >= 0) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0 && handler) {
            (*handler)(std::string_view(buffer, static_cast<size_t>(n)));
        } else if (n > 0) {
            size_t room = limit - std::min(limit, into.size());
            into.append(buffer, std::min(room, static_cast<size_t>(n)));
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
            closeFd(fd);
        } else if (errno == EAGAIN) {
            return;
        }
    }
}

// The first `limit` bytes of a file, whatever its offset.
std::string readFile(int fd, size_t limit) {
    std::string text;
    char buffer[16384];
    while (text.size() < limit) {
        ssize_t n = ::pread(fd, buffer, std::min(sizeof buffer, limit - text.size()),
                            static_cast<off_t>(text.size()));
        if (n > 0)
            text.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
    return text;
}

}  // namespace

struct PosixProcessRunner::Job {
    pid_t pid = -1;
    int pidfd = -1;
    int wake = -1;  // eventfd, written to stop the watcher; lives as long as the job
    int in = -1;
    int out = -1;
    int err = -1;
    // Output files: their descriptors, their paths and the private folder (if
    // one was made), all removed with the job.
    int outFile = -1;
    int errFile = -1;
    std::vector<std::string> files;
    std::string folder;
    bool detached = false;
    ProcessRequest request;
    // Ended when the result may no longer be told: cancelled, told, or the runner went.
    LifetimeGuard pending;
    std::atomic<Stop> stop{Stop::none};
    // A started program's output reader; its standard output is not kept.
    ProcessRunner::OutputHandler onOutput;
    std::atomic<bool> running{true};
    // Held while the process is reaped, so a signal sent from another thread
    // never reaches a reused process id.
    std::mutex reapMutex;
    bool reaped = false;

    ~Job() {
        closeFd(wake);
        closeFd(pidfd);
        closeFd(in);
        closeFd(out);
        closeFd(err);
        removeFiles();
    }

    void removeFiles() {
        closeFd(outFile);
        closeFd(errFile);
        for (const auto& file : files) ::unlink(file.c_str());
        files.clear();
        if (!folder.empty()) ::rmdir(folder.c_str());
        folder.clear();
    }

    void requestStop(Stop how) {
        // Killing overrides terminating; nothing else overrides a request.
        Stop expected = Stop::none;
        if (!stop.compare_exchange_strong(expected, how) && how == Stop::kill &&
            expected == Stop::terminate)
            stop.compare_exchange_strong(expected, how);
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wake, &one, sizeof one);
    }
};

struct PosixProcessRunner::Watchers {
    std::mutex mutex;
    std::condition_variable idle;
    std::set<std::shared_ptr<Job>> jobs;

    void finished(const std::shared_ptr<Job>& job) {
        std::lock_guard lock(mutex);
        jobs.erase(job);
        idle.notify_all();
    }
};

namespace {

using Job = PosixProcessRunner::Job;

// Makes the job's two output files; an errno on failure.
int makeOutputFiles(Job& job, const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return EINVAL;
    std::string folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    if (runtime && *runtime == '/' && std::filesystem::is_directory(runtime, ec)) {
        folder = runtime;
    } else {
        // mkdtemp makes it 0700: nobody else can list, replace or read what is inside.
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "tarn-XXXXXX").string();
        if (ec || !::mkdtemp(pattern.data())) return ec ? ec.value() : errno;
        folder = job.folder = pattern;
    }
    for (auto [fd, suffix] : {std::pair{&job.outFile, ".out"}, std::pair{&job.errFile, ".err"}}) {
        std::string path = folder + "/" + name + suffix;
        // O_EXCL with O_NOFOLLOW: never an existing file, never through a planted link.
        *fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (*fd < 0) return errno;
        job.files.push_back(path);
    }
    return 0;
}

struct ChildSetup {
    const char* program;
    char** argv;
    char** envp;
    int streams[3];  // standard input, output and error
    const char* workingDirectory;
    bool detached;
    std::optional<uint64_t> fileSizeLimit;
};

// Forks and executes the program; 0 once it runs, else the errno of the step
// that failed. Between fork and exec the child makes only async-signal-safe
// calls: a resource limit must be in place before the program's first
// instruction, which posix_spawn cannot do.
int startChild(const ChildSetup& setup, pid_t& pid) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return errno;
    pid = ::fork();
    if (pid < 0) {
        int code = errno;
        ::close(report[0]);
        ::close(report[1]);
        return code;
    }
    if (pid == 0) {
        auto failed = [&] {
            int code = errno;
            [[maybe_unused]] ssize_t n = ::write(report[1], &code, sizeof code);
            ::_exit(127);
        };
        // The app may ignore some of these; ignoring survives exec.
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGTSTP, SIGTTIN,
                        SIGTTOU, SIGUSR1, SIGUSR2, SIGALRM, SIGXFSZ})
            ::sigaction(sig, &defaults, nullptr);
        if ((setup.detached ? ::setsid() : ::setpgid(0, 0)) < 0) failed();
        for (int target = 0; target < 3; ++target) {
            const int fd = setup.streams[target];
            // dup2 onto itself would keep close-on-exec.
            if (fd == target ? ::fcntl(fd, F_SETFD, 0) < 0 : ::dup2(fd, target) < 0) failed();
        }
        // Descriptors the app opened without close-on-exec stay with the app.
        if (::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
            // A kernel before 5.11: the usual range, one by one.
            for (int fd = 3; fd < 4096; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        }
        if (setup.workingDirectory && ::chdir(setup.workingDirectory) != 0) failed();
        if (setup.fileSizeLimit) {
            const rlimit limit{*setup.fileSizeLimit, *setup.fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) failed();
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (std::strchr(setup.program, '/'))
            ::execve(setup.program, setup.argv, setup.envp);
        else
            ::execvpe(setup.program, setup.argv, setup.envp);
        failed();
    }
    ::close(report[1]);
    int code = 0;
    ssize_t n;
    do n = ::read(report[0], &code, sizeof code);
    while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n <= 0) return 0;  // closed by the exec
    int status;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return code;
}

Result<std::shared_ptr<Job>, LaunchError> spawn(ProcessRequest request, bool detached) {
    auto job = std::make_shared<Job>();
    job->detached = detached;
    LaunchError failure{request.program, 0};
    auto failed = [&](int code) -> Result<std::shared_ptr<Job>, LaunchError> {
        failure.code = code;
        return fail(failure);
    };

    int inPipe[2] = {-1, -1}, outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    auto closePipes = [&] {
        for (int* p : {inPipe, outPipe, errPipe}) {
            closeFd(p[0]);
            closeFd(p[1]);
        }
    };
    const bool toFiles = request.outputFiles && !detached;
    if (toFiles) {
        if (int code = makeOutputFiles(*job, *request.outputFiles)) {
            failure.outputFile = true;
            return failed(code);
        }
    }
    if ((request.input && ::pipe2(inPipe, O_CLOEXEC) != 0) ||
        (!detached && !toFiles &&
         (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0))) {
        int code = errno;
        closePipes();
        return failed(code);
    }

    // What the child's standard streams become, all opened here: the child only
    // duplicates them.
    int nullIn = -1, nullOut = -1;
    auto nullDevice = [](int& fd, int flags) {
        if (fd < 0) fd = ::open("/dev/null", flags | O_CLOEXEC);
        return fd;
    };
    int streams[3] = {
        request.input ? inPipe[0] : nullDevice(nullIn, O_RDONLY),
        job->outFile >= 0 ? job->outFile
        : outPipe[1] >= 0 ? outPipe[1]
                          : nullDevice(nullOut, O_WRONLY),
        job->errFile >= 0 ? job->errFile
        : errPipe[1] >= 0 ? errPipe[1]
                          : nullDevice(nullOut, O_WRONLY),
    };

    std::vector<char*> argv;
    argv.push_back(request.program.data());
    for (auto& argument : request.arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    if (request.environment) {
        for (auto& entry : *request.environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
    }
    ChildSetup setup{request.program.c_str(),
                     argv.data(),
                     request.environment ? envp.data() : environ,
                     {streams[0], streams[1], streams[2]},
                     request.workingDirectory ? request.workingDirectory->c_str() : nullptr,
                     detached,
                     request.fileSizeLimit};
    int rc = std::find(std::begin(streams), std::end(streams), -1) != std::end(streams)
                 ? errno
                 : startChild(setup, job->pid);
    closeFd(nullIn);
    closeFd(nullOut);
    closeFd(inPipe[0]);
    closeFd(outPipe[1]);
    closeFd(errPipe[1]);
    if (rc != 0) {
        closePipes();
        return failed(rc);
    }

    job->in = inPipe[1];
    job->out = outPipe[0];
    job->err = errPipe[0];
    for (int fd : {job->in, job->out, job->err})
        if (fd >= 0) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    // Without a pidfd the watcher polls for the exit instead.
    job->pidfd = static_cast<int>(::syscall(SYS_pidfd_open, job->pid, 0));
    job->wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    job->request = std::move(request);
    return job;
}

bool hasExited(const Job& job) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(job.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == job.pid;
}

// Runs on the job's own thread until the program has ended (or the job is
// abandoned); the process is reaped only at the end, so its group id stays
// valid for every signal sent before.
std::optional<ProcessResult> watch(Job& job) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    // A write to a closed pipe then fails with EPIPE instead of ending the app.
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

    const ProcessRequest& request = job.request;
    ProcessResult result;
    size_t written = 0;
    bool exited = false, killed = false, terminated = false;
    std::optional<SteadyClock::time_point> deadline, killAt;
    if (request.timeout) deadline = SteadyClock::now() + *request.timeout;
    if (job.in >= 0 && request.input->empty()) closeFd(job.in);

    auto signalGroup = [&](int sig) {
        // A detached program leads its own session, whose group has its id too.
        ::kill(-job.pid, sig);
    };

    while (true) {
        Stop stop = job.stop.load();
        if (stop == Stop::abandon) return std::nullopt;
        if (stop == Stop::kill && !killed) {
            signalGroup(SIGKILL);
            killed = true;
        }
        auto now = SteadyClock::now();
        if (stop == Stop::terminate && !terminated) {
            terminated = true;
            signalGroup(SIGTERM);
            if (!killAt) killAt = now + request.killGrace;
        }
        if (deadline && !result.timedOut && now >= *deadline) {
            result.timedOut = true;
            signalGroup(SIGTERM);
            killAt = now + request.killGrace;
        }
        if (killAt && !killed && now >= *killAt) {
            signalGroup(SIGKILL);
            killed = true;
        }
        // The leader is not reaped yet, so its group id cannot have been reused.
        if (exited && request.endGroupOnExit && !killed) {
            signalGroup(SIGKILL);
            killed = true;
        }
        bool streamsOpen = job.out >= 0 || job.err >= 0;
        // Once it was stopped, output still held open by an escaped child is not waited for.
        if (exited && (!streamsOpen || killed || result.timedOut || terminated)) {
            // A child that shrugged off SIGTERM must not outlive a stopped program.
            if ((result.timedOut || terminated) && !killed) signalGroup(SIGKILL);
            break;
        }

        std::vector<pollfd> fds;
        fds.push_back({job.wake, POLLIN, 0});
        if (!exited && job.pidfd >= 0) fds.push_back({job.pidfd, POLLIN, 0});
        for (int fd : {job.out, job.err})
            if (fd >= 0) fds.push_back({fd, POLLIN, 0});
        if (job.in >= 0) fds.push_back({job.in, POLLOUT, 0});

        int waitMs = -1;
        auto nextTimer = !result.timedOut ? deadline : std::nullopt;
        if (killAt && !killed && (!nextTimer || *killAt < *nextTimer)) nextTimer = killAt;
        if (nextTimer) {
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*nextTimer - now).count();
            waitMs = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
        }
        if (!exited && job.pidfd < 0) waitMs = waitMs < 0 ? 10 : std::min(waitMs, 10);
        if (::poll(fds.data(), fds.size(), waitMs) < 0 && errno != EINTR) {
            logger.warning(std::string("poll failed: ") + LaunchError{"", errno}.reason());
            signalGroup(SIGKILL);
            killed = true;
        }

        uint64_t count;
        [[maybe_unused]] ssize_t n = ::read(job.wake, &count, sizeof count);
        for (const pollfd& p : fds) {
            if (p.revents == 0) continue;
            if (p.fd == job.pidfd) exited = true;
        }
        if (!exited && job.pidfd < 0) exited = hasExited(job);
        drain(job.out, result.output, request.outputLimit, job.onOutput ? &job.onOutput : nullptr);
        drain(job.err, result.errorOutput, request.outputLimit);
        while (job.in >= 0) {
            const std::string& input = *request.input;
            ssize_t w = ::write(job.in, input.data() + written, input.size() - written);
            if (w > 0) {
                written += static_cast<size_t>(w);
                if (written == input.size()) closeFd(job.in);
            } else if (errno == EAGAIN) {
                break;
            } else if (errno != EINTR) {
                // The program closed its standard input: the rest is not wanted.
                closeFd(job.in);
                timespec zero{};
                sigtimedwait(&pipeSignal, nullptr, &zero);
            }
        }
    }

    closeFd(job.in);
    closeFd(job.out);
    closeFd(job.err);
    int status = 0;
    pid_t reaped;
    {
        std::lock_guard lock(job.reapMutex);
        do reaped = ::waitpid(job.pid, &status, 0);
        while (reaped < 0 && errno == EINTR);
        job.reaped = true;
    }
    job.running = false;
    if (reaped == job.pid && WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    else if (reaped == job.pid && WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else
        result.exitStatus = -1;  // someone else reaped it
    if (job.outFile >= 0) result.output = readFile(job.outFile, request.outputLimit);
    if (job.errFile >= 0) result.errorOutput = readFile(job.errFile, request.outputLimit);
    job.removeFiles();
    return result;
}

class PosixRunningProcess : public RunningProcess {
public:
    explicit PosixRunningProcess(std::shared_ptr<Job> job) : job_(std::move(job)) {}

    bool isRunning() const override { return job_->running; }

    void terminate() override {
        {
            // Signalled here and now: at exit the watcher may never run again.
            std::lock_guard lock(job_->reapMutex);
            if (job_->reaped) return;
            ::kill(-job_->pid, SIGTERM);
        }
        job_->requestStop(Stop::terminate);
    }

private:
    std::shared_ptr<Job> job_;
};

}  // namespace

PosixProcessRunner::PosixProcessRunner(Scheduler& scheduler)
    : scheduler_(scheduler), watchers_(std::make_shared<Watchers>()) {}

PosixProcessRunner::~PosixProcessRunner() {
    std::unique_lock lock(watchers_->mutex);
    for (const auto& job : watchers_->jobs) {
        job->pending.end();
        job->requestStop(job->detached ? Stop::abandon : Stop::kill);
    }
    watchers_->idle.wait(lock, [&] { return watchers_->jobs.empty(); });
}

// A thread per job, not the background executor: a watcher lives as long as
// its program (the Now Playing adapter runs for the whole session) and would
// hold one of the executor's few workers all that time. Nor the main loop: a
// started program's output and end are told on a runner thread, its standard
// input needs writability, and time-outs and reaping must go on in tests and
// at exit, where no main loop runs.
bool PosixProcessRunner::startWatcher(const std::shared_ptr<Job>& job,
                                      std::function<void()> watcher) {
    std::lock_guard lock(watchers_->mutex);
    try {
        std::thread(std::move(watcher)).detach();
    } catch (const std::system_error&) {
        // No thread to watch it: it must not run unwatched.
        ::kill(-job->pid, SIGKILL);
        ::waitpid(job->pid, nullptr, 0);
        return false;
    }
    watchers_->jobs.insert(job);
    return true;
}

Result<TaskHandle, LaunchError> PosixProcessRunner::run(ProcessRequest request, Completion done) {
    auto started = spawn(std::move(request), false);
    if (!started) return fail(started.error());
    std::shared_ptr<Job> job = std::move(started).value();
    auto watcher = [job, watchers = watchers_, &scheduler = scheduler_, done = std::move(done)] {
        std::optional<ProcessResult> result = watch(*job);
        if (result) {
            // Told on the main thread, where a cancel ends it.
            scheduler.post([pending = job->pending, done, result = std::move(*result)] {
                if (pending.end()) done(result);
            });
        }
        watchers->finished(job);
    };
    if (!startWatcher(job, std::move(watcher)))
        return fail(LaunchError{job->request.program, EAGAIN});
    return TaskHandle(job->pending.lifetime(), [job] {
        job->pending.end();
        job->requestStop(Stop::kill);
    });
}

Result<std::shared_ptr<RunningProcess>, LaunchError> PosixProcessRunner::start(
    ProcessRequest request, OutputHandler output, Completion ended) {
    request.timeout.reset();
    request.outputFiles.reset();
    auto started = spawn(std::move(request), false);
    if (!started) return fail(started.error());
    std::shared_ptr<Job> job = std::move(started).value();
    job->onOutput = std::move(output);
    auto watcher = [job, watchers = watchers_, ended = std::move(ended)] {
        // Only a detached job is ever abandoned, so there is always a result.
        ProcessResult result = watch(*job).value_or(ProcessResult{});
        if (ended) ended(std::move(result));
        watchers->finished(job);
    };
    if (!startWatcher(job, std::move(watcher)))
        return fail(LaunchError{job->request.program, EAGAIN});
    return std::shared_ptr<RunningProcess>(std::make_shared<PosixRunningProcess>(job));
}

Result<Unit, LaunchError> PosixProcessRunner::launch(ProcessRequest request, Completion ended) {
    request.timeout.reset();
    auto started = spawn(std::move(request), true);
    if (!started) return fail(started.error());
    std::shared_ptr<Job> job = std::move(started).value();
    // Waits to reap it and to tell `ended`; an app still running when Tarn quits is left alone.
    auto watcher = [job, watchers = watchers_, &scheduler = scheduler_, ended = std::move(ended)] {
        std::optional<ProcessResult> result = watch(*job);
        if (result && ended) {
            scheduler.post([pending = job->pending, ended, result = std::move(*result)] {
                if (pending.alive()) ended(result);
            });
        }
        watchers->finished(job);
    };
    if (!startWatcher(job, std::move(watcher)))
        return fail(LaunchError{job->request.program, EAGAIN});
    return Unit{};
}

}  // namespace tarn
