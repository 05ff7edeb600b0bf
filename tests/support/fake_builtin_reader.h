#pragma once
// Records built-in readings asked for; each stays pending until the test
// answers it. A cancelled reading is never answered.
#include <memory>
#include <vector>

#include "base/lifetime.h"
#include "screens/screen_data_fetcher.h"

namespace tarn {

class FakeBuiltinReader : public BuiltinReader {
public:
    using Outcome = Result<BuiltinReading, ScreenDataFetcher::Failure>;
    struct Read {
        BuiltinSource source;
        Completion done;
        LifetimeGuard pending;
    };

    TaskHandle read(BuiltinSource source, Completion done) override {
        LifetimeGuard pending;
        reads.push_back({source, std::move(done), pending});
        return TaskHandle(pending.lifetime(), [pending] { pending.end(); });
    }

    // Answers every pending reading of the source; returns how many.
    size_t answer(BuiltinSource source, const Outcome& outcome) {
        size_t answered = 0;
        for (size_t i = 0; i < reads.size(); ++i) {
            if (reads[i].source != source || !reads[i].pending.end()) continue;
            ++answered;
            auto done = reads[i].done;  // the call may add readings
            done(outcome);
        }
        return answered;
    }

    size_t pendingCount() const {
        size_t count = 0;
        for (const auto& read : reads) count += read.pending.alive() ? 1 : 0;
        return count;
    }

    std::vector<Read> reads;
};

}  // namespace tarn
