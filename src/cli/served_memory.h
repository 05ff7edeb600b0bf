#pragma once
// When each recent client process was last served, as a stamp that grows
// with every turn given (0: never, or so long ago that it was forgotten). It
// outlives the processes' connections, so a process let go and come back
// does not pass for a newcomer. It keeps at most `capacity` processes and
// forgets the one served longest ago first, which ranks it only beside
// those that truly were never served.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <unordered_map>

namespace tarn {

class ServedMemory {
public:
    explicit ServedMemory(size_t capacity) : capacity_(capacity < 1 ? 1 : capacity) {}

    uint64_t lastServed(pid_t process) const {
        const auto found = stamps_.find(process);
        return found == stamps_.end() ? 0 : found->second;
    }
    // Gives the process a turn now; returns its new stamp.
    uint64_t serve(pid_t process) {
        const uint64_t stamp = next_++;
        auto [at, added] = stamps_.try_emplace(process, stamp);
        if (!added) {
            byStamp_.erase(at->second);
            at->second = stamp;
        }
        byStamp_.emplace(stamp, process);
        if (stamps_.size() > capacity_) {
            stamps_.erase(byStamp_.begin()->second);
            byStamp_.erase(byStamp_.begin());
        }
        return stamp;
    }
    size_t size() const { return stamps_.size(); }

private:
    size_t capacity_;
    uint64_t next_ = 1;
    std::unordered_map<pid_t, uint64_t> stamps_;
    std::map<uint64_t, pid_t> byStamp_;
};

}  // namespace tarn
