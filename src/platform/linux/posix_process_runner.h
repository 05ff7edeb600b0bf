#pragma once
// Programs started with fork and exec, each watched by a thread of its own that
// feeds standard input, reads both output streams and waits for the end (a
// pidfd, so the group is never signalled after the process is reaped). Results
// are posted to the scheduler. Destroying the runner kills what still runs
// (launched applications excepted) and waits for the watchers to finish.
#include <functional>
#include <memory>

#include "platform/process_runner.h"

namespace tarn {

class PosixProcessRunner : public ProcessRunner {
public:
    explicit PosixProcessRunner(Scheduler& scheduler);
    ~PosixProcessRunner() override;
    PosixProcessRunner(const PosixProcessRunner&) = delete;
    PosixProcessRunner& operator=(const PosixProcessRunner&) = delete;

    Result<TaskHandle, LaunchError> run(ProcessRequest request, Completion done) override;
    Result<Unit, LaunchError> launch(ProcessRequest request, Completion ended) override;
    Result<std::shared_ptr<RunningProcess>, LaunchError> start(ProcessRequest request,
                                                               OutputHandler output,
                                                               Completion ended) override;

    struct Job;
    struct Watchers;

private:
    bool startWatcher(const std::shared_ptr<Job>& job, std::function<void()> watcher);

    Scheduler& scheduler_;
    std::shared_ptr<Watchers> watchers_;
};

}  // namespace tarn
