/*
 * Work is handed to the workers up to a limit and otherwise waits in waiting_, from which
 * finished() picks the next whenever a slot comes free. Each piece carries a time limit counted
 * from its arrival: a timer watches it in the queue, and start() sets another for the rest of the
 * time at the workers. There an atomic flag shared by timer and worker decides which of them
 * answers.
 */
#include "cli/client_work_queue.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <tuple>

namespace tarn {

using Reply = NotifyChannel::Reply;

std::vector<ClientWorkQueue::Waiting>::iterator ClientWorkQueue::next() {
    // The lower number breaks ties within a process. The result is dereferenced by finished(), so
    // waiting_ must not be empty.
    return std::ranges::min_element(waiting_, {}, [&](const Waiting& w) {
        return std::tuple(served_.lastServed(w.client.process), w.number);
    });
}

void ClientWorkQueue::run(Work work, Done done, NotifyServer::Client client) {
    const uint64_t number = nextNumber_++;
    const MonoTime came = scheduler_.now();
    // Starting at once also requires an empty queue, so a newcomer cannot overtake work already
    // waiting.
    if (running_.size() < kMostRunning && waiting_.empty())
        return start({number, came, std::move(work), std::move(done), std::move(client), {}});
    TaskHandle wait = scheduler_.after(kLongestWait, [this, number, life = guard_.lifetime()] {
        if (life.expired()) return;
        // Found by number because positions in the vector shift; no match means the work was
        // started or turned away already.
        const auto at = std::ranges::find(waiting_, number, &Waiting::number);
        if (at == waiting_.end()) return;
        // The callback is taken out and the entry erased before the call, so a callback that calls
        // run() again finds waiting_ consistent.
        Done told = std::move(at->done);
        waiting_.erase(at);
        told(Reply::busy());
    });
    waiting_.push_back(
        {number, came, std::move(work), std::move(done), std::move(client), std::move(wait)});
    if (waiting_.size() <= kMostWaiting) return;
    // The newcomer is already in the list, so it can be the one turned away, or it can displace an
    // older entry of a more recently served process.
    const auto last = std::ranges::max_element(waiting_, {}, [&](const Waiting& w) {
        return std::tuple(served_.lastServed(w.client.process), w.number);
    });
    Done told = std::move(last->done);
    waiting_.erase(last);
    told(Reply::busy());
}

void ClientWorkQueue::start(Waiting waiting) {
    served_.serve(waiting.client.process);
    // Whichever comes first, the work's start or the end of its wait, answers.
    auto unanswered = std::make_shared<std::atomic<bool>>(true);
    auto shared = std::make_shared<Done>(std::move(waiting.done));
    // Only the rest of the limit is left: work that waited 1.5 of its 2 seconds in the queue gets
    // 0.5 here.
    running_[waiting.number] =
        scheduler_.after(waiting.came + kLongestWait - scheduler_.now(), [unanswered, shared] {
            if (unanswered->exchange(false)) (*shared)(Reply::busy());
        });
    workers_.run(
        [work = std::move(waiting.work), client = std::move(waiting.client),
         unanswered]() -> std::optional<Reply> {
            // The exchange yields true to one side only. If the timer won, the caller has its
            // answer and the work is skipped.
            if (!unanswered->exchange(false)) return std::nullopt;
            // Its client may have gone while it waited: nobody would hear how it went.
            return client.hasGone() ? Reply{} : work();
        },
        [this, number = waiting.number, shared,
         life = guard_.lifetime()](std::optional<Reply> reply) {
            // The reply needs only the shared callback, so it goes out even when the queue is
            // gone; finished() touches the queue and is called only while it lives.
            if (reply) (*shared)(std::move(*reply));
            if (life.alive()) finished(number);
        });
}

void ClientWorkQueue::finished(uint64_t number) {
    // A slot comes free only here, so work already answered as busy still holds its slot until the
    // worker reaches it.
    running_.erase(number);
    if (waiting_.empty()) return;
    const auto at = next();
    Waiting chosen = std::move(*at);
    waiting_.erase(at);
    // The queue timer ends here, as start() sets its own.
    chosen.wait.cancel();
    start(std::move(chosen));
}

}  // namespace tarn
