#pragma once
// The process-wide list of long-running adapter processes. The first
// registration installs an exit hook that terminates whatever is still
// listed, so no stream outlives the app. Safe from any thread.
#include <memory>

namespace tarn {

class RunningProcess;

class AdapterProcesses {
public:
    static void registerProcess(std::shared_ptr<RunningProcess> process);
    // Removes this very process (by identity).
    static void unregisterProcess(const RunningProcess* process);
    // Terminates every listed process that still runs; the list's lock is not
    // held meanwhile.
    static void terminateAll();
    // How many are listed.
    static size_t count();
};

}  // namespace tarn
