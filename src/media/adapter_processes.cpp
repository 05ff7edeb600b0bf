/*
 * Registering adds a shared reference to one mutex-guarded list, which keeps the process object
 * alive until it is unregistered; at exit the hook works through a copy of that list.
 */
#include "media/adapter_processes.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/process_runner.h"

namespace tarn {
namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<RunningProcess>> processes;
    bool hookInstalled = false;
};

// Never destroyed: the exit hook may run after static destructors began.
Registry& registry() {
    static Registry* shared = new Registry;
    return *shared;
}

}  // namespace

void AdapterProcesses::registerProcess(std::shared_ptr<RunningProcess> process) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.processes.push_back(std::move(process));
    // Tested and set under the mutex, so threads registering at the same moment still install a
    // single hook.
    if (!r.hookInstalled) {
        r.hookInstalled = true;
        std::atexit([] { AdapterProcesses::terminateAll(); });
    }
}

void AdapterProcesses::unregisterProcess(const RunningProcess* process) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    std::erase_if(r.processes, [process](const auto& entry) { return entry.get() == process; });
}

void AdapterProcesses::terminateAll() {
    // The copy shares ownership, so an entry that another thread unregisters during the loop stays
    // valid until the loop has passed it.
    std::vector<std::shared_ptr<RunningProcess>> copy;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        copy = r.processes;
    }
    for (const auto& process : copy)
        if (process->isRunning()) process->terminate();
}

size_t AdapterProcesses::count() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return r.processes.size();
}

}  // namespace tarn
