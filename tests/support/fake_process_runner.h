/*
 * Stands in for running programs in three ways, all of which first check the request against the
 * missing set. run() stores a pending entry that finish() completes or the returned handle
 * cancels. launch() only stores its request and callback. start() gives back a process object,
 * also kept in started, through which the test sends output and ends the program.
 */
#pragma once
// Records what would be run. Runs stay pending until the test finishes them;
// a program listed as missing fails to launch with ENOENT, as the real runner does.
#include <errno.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/lifetime.h"
#include "platform/process_runner.h"

namespace tarn {

class FakeProcessRunner : public ProcessRunner {
public:
    struct Run {
        ProcessRequest request;
        Completion done;
        LifetimeGuard pending;
        bool cancelled = false;
    };

    Result<TaskHandle, LaunchError> run(ProcessRequest request, Completion done) override {
        // Checked before the request is moved from. A refused request leaves no entry, so runs
        // lists only programs that launched.
        if (auto error = launchError(request.program)) return fail(*error);
        LifetimeGuard pending;
        // The index is captured instead of a reference because a later push_back can move the
        // entries. Entries are only appended here, so the index keeps naming the same run.
        auto index = runs.size();
        runs.push_back({std::move(request), std::move(done), pending});
        return TaskHandle(pending.lifetime(), [this, index, pending] {
            // end() yields true only for the call that ended the guard, so cancelling after
            // finish() leaves cancelled false.
            if (pending.end()) runs[index].cancelled = true;
        });
    }

    Result<Unit, LaunchError> launch(ProcessRequest request, Completion ended) override {
        if (auto error = launchError(request.program)) return fail(*error);
        // Nothing here calls ended; a test that wants the program to end calls it through
        // launched.
        launched.push_back({std::move(request), std::move(ended)});
        return Unit{};
    }

    // A started program: the test writes its output and ends it.
    struct Started : RunningProcess {
        ProcessRequest request;
        OutputHandler output;
        Completion ended;
        bool running = true;
        int terminateCalls = 0;

        bool isRunning() const override { return running; }
        // Recorded only: the test decides when the program ends.
        void terminate() override { ++terminateCalls; }
        void write(std::string_view chunk) { output(chunk); }
        void end() {
            ProcessResult result;
            result.exitStatus = 0;
            end(std::move(result));
        }
        void end(ProcessResult result) {
            if (!running) return;
            // Cleared before the callback, so ended sees isRunning() as false and a nested or
            // repeated end() does nothing.
            running = false;
            ended(std::move(result));
        }
    };

    Result<std::shared_ptr<RunningProcess>, LaunchError> start(ProcessRequest request,
                                                               OutputHandler output,
                                                               Completion ended) override {
        if (auto error = launchError(request.program)) return fail(*error);
        auto process = std::make_shared<Started>();
        process->request = std::move(request);
        process->output = std::move(output);
        process->ended = std::move(ended);
        // Sharing ownership lets the test still drive the process after the caller has dropped its
        // pointer.
        started.push_back(process);
        return std::shared_ptr<RunningProcess>(process);
    }

    // Ends a run as its program would; nothing happens to a cancelled one.
    void finish(size_t index, ProcessResult result) {
        Run& run = runs.at(index);
        if (!run.pending.end()) return;
        run.done(std::move(result));
    }
    // With no runs, the index wraps round and at() in finish() throws std::out_of_range.
    void finishLast(ProcessResult result) { finish(runs.size() - 1, std::move(result)); }

    static ProcessResult exited(int status, std::string output = {}, std::string errors = {}) {
        ProcessResult result;
        result.exitStatus = status;
        result.output = std::move(output);
        result.errorOutput = std::move(errors);
        return result;
    }

    size_t pendingCount() const {
        size_t count = 0;
        for (const auto& run : runs) count += run.pending.alive() ? 1 : 0;
        return count;
    }

    std::vector<Run> runs;
    struct Launch {
        ProcessRequest request;
        Completion ended;
    };
    std::vector<Launch> launched;
    std::vector<std::shared_ptr<Started>> started;
    // Programs (as requested) that do not exist.
    std::set<std::string> missing;

private:
    std::optional<LaunchError> launchError(const std::string& program) const {
        // Compares the exact text: with missing = {"tool"}, "tool" fails but "/usr/bin/tool"
        // launches.
        if (missing.count(program)) return LaunchError{program, ENOENT};
        return std::nullopt;
    }
};

}  // namespace tarn
