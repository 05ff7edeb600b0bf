/*
 * Keeps the fetch loops and pushed values in step with the screens the clients ask for, and files
 * every outcome by screen and key. reconcile() turns the wanted screens into start() and cancel()
 * calls. Polled sources then go round in runLoop() and push sources pass through applyPush(); both
 * hand their results to apply(), which updates values, histories and failures and raises the
 * signals. A signal may run owner code that re-enters reconcile(), so state in running_ is looked
 * up or checked again after one.
 */
#include "screens/screen_data_sources.h"

#include <chrono>
#include <cmath>
#include <utility>
#include <variant>

#include "base/telemetry.h"
#include "screens/template.h"

namespace tarn {
namespace {

using Push = CustomScreen::DataSource::Push;

// One overload per kind, so std::visit picks the name at compile time. The views point at string
// literals and stay valid for the whole run.
std::string_view kindText(const CustomScreen::DataSource::Kind& kind) {
    struct Visitor {
        std::string_view operator()(const CustomScreen::DataSource::Shell&) const {
            return "shell";
        }
        std::string_view operator()(const CustomScreen::DataSource::Url&) const { return "url"; }
        std::string_view operator()(const Push&) const { return "push"; }
        std::string_view operator()(BuiltinSource) const { return "builtin"; }
    };
    return std::visit(Visitor{}, kind);
}

// Drops the keys outside keep; true when anything went.
bool keepOnly(std::map<std::string, std::string>& texts, const std::set<std::string>& keep) {
    bool removed = false;
    for (auto it = texts.begin(); it != texts.end();) {
        if (keep.count(it->first)) {
            ++it;
        } else {
            // erase() returns the next entry, so the iterator must not be advanced as well.
            it = texts.erase(it);
            removed = true;
        }
    }
    return removed;
}

// Serves values_, histories_ and failures_ alike, since all three have the screen id as their
// outer key. True when at least one screen was dropped.
template <typename Map>
bool keepScreens(Map& map, const std::set<std::string>& screenIDs) {
    return std::erase_if(map, [&](const auto& entry) { return !screenIDs.count(entry.first); }) > 0;
}

}  // namespace

// State of one polled source. Running::tasks owns it, while the scheduled callbacks hold it
// weakly, so a callback that outlives the screen finds nothing to lock. `cancelled` covers the
// other case: a callback that has already locked the loop when cancel() reaches it.
struct ScreenDataSources::Loop {
    std::string screenID;
    CustomScreen::DataSource source;
    CustomScreen::SourceUse use;
    TaskHandle fetch;
    TaskHandle sleep;
    bool cancelled = false;
};

ScreenDataSources::ScreenDataSources(Scheduler& scheduler, PushedValues& pushed,
                                     ScreenDataFetcher fetcher, Approval isApproved)
    : scheduler_(scheduler),
      pushed_(pushed),
      fetcher_(std::move(fetcher)),
      isApproved_(std::move(isApproved)) {
    pushes_ = pushed_.onChange.connect([this](const std::string& name) { pushedChanged(name); });
}

// Disconnects first so that no push can reach a half-destroyed engine, then cancels the fetches
// and timers, whose callbacks capture `this`.
ScreenDataSources::~ScreenDataSources() {
    pushes_.disconnect();
    for (auto& [id, running] : running_) cancel(running);
}

// The NUL is added by count because a string literal starting with it would be read as empty.
std::string ScreenDataSources::historyKey(std::string_view valueKey) {
    std::string key(1, '\0');
    key += "history.";
    key += valueKey;
    return key;
}

// The pointer leads into running_, so it must not be kept across a reconcile(), which may erase
// the entry or overwrite the screen.
const CustomScreen* ScreenDataSources::runningScreen(const std::string& screenID) const {
    auto it = running_.find(screenID);
    return it == running_.end() ? nullptr : &it->second.screen;
}

void ScreenDataSources::reconcile() {
    // The editor comes second, so its version wins; an unapproved version
    // never displaces an approved one.
    std::map<std::string, const CustomScreen*> wanted;
    for (Client client : {Client::device, Client::editor}) {
        auto it = clients.find(client);
        // With no approval function set, nothing is wanted, so nothing runs.
        if (it != clients.end() && isApproved_ && isApproved_(it->second))
            wanted[it->second.id] = &it->second;
    }
    for (auto it = running_.begin(); it != running_.end();) {
        auto want = wanted.find(it->first);
        CustomScreen& current = it->second.screen;
        if (want != wanted.end() && want->second->sources == current.sources &&
            want->second->referencedKeys() == current.referencedKeys()) {
            // The stored version is still replaced, because apply() takes its sparkline keys from
            // it. The loops carry on with their own copies of the source, which is equal in both
            // versions.
            current = *want->second;
            ++it;
        } else {
            cancel(it->second);
            it = running_.erase(it);
        }
    }
    // start() may call back the owner; work from copies of the wanted screens.
    std::vector<CustomScreen> toStart;
    // A changed screen was erased from running_ just above, so it counts as missing here and
    // starts again along with the new ones.
    for (const auto& [id, screen] : wanted)
        if (!running_.count(id)) toStart.push_back(*screen);
    for (const auto& screen : toStart) start(screen);
}

void ScreenDataSources::stop(Client client) {
    if (clients.erase(client)) reconcile();
}

void ScreenDataSources::prune(const std::set<std::string>& screenIDs) {
    // All three maps are trimmed before the first signal, so a listener sees them agree. Dropped
    // histories raise no signal of their own.
    bool valuesGone = keepScreens(values_, screenIDs);
    keepScreens(histories_, screenIDs);
    bool failuresGone = keepScreens(failures_, screenIDs);
    bool clientGone = std::erase_if(clients, [&](const auto& entry) {
                          return !screenIDs.count(entry.second.id);
                      }) > 0;
    if (valuesGone) onValuesChange();
    if (failuresGone) onFailuresChange();
    if (clientGone) reconcile();
}

ScreenDataSources::KeyTexts ScreenDataSources::renderValues(const std::string& screenID) const {
    KeyTexts result;
    if (auto it = values_.find(screenID); it != values_.end()) result = it->second;
    if (auto it = histories_.find(screenID); it != histories_.end()) {
        for (const auto& [key, numbers] : it->second) {
            std::string text;
            for (double number : numbers) {
                if (!text.empty()) text += ' ';
                text += numberText(number);
            }
            result[historyKey(key)] = std::move(text);
        }
    }
    return result;
}

// Trims what an earlier run left behind, schedules the polled loops, registers the screen and then
// applies its pushed values.
void ScreenDataSources::start(const CustomScreen& screen) {
    const auto uses = screen.sourceUses();
    std::set<std::string> keep = screen.referencedKeys();
    // Failures of a whole fetch are filed under the source key, which must survive even if the
    // screen reads just a dotted path below it.
    for (const auto& [key, use] : uses) keep.insert(key);
    if (auto it = values_.find(screen.id); it != values_.end() && keepOnly(it->second, keep))
        onValuesChange();
    if (auto it = failures_.find(screen.id); it != failures_.end() && keepOnly(it->second, keep))
        onFailuresChange();

    Running running{screen, {}, {}};
    for (const auto& source : screen.sources) {
        auto use = uses.find(source.key);
        // A source the screen does not read gets no loop. Push sources have nothing to poll and
        // are handled further down.
        if (use == uses.end() || std::holds_alternative<Push>(source.kind)) continue;
        auto loop = std::make_shared<Loop>(Loop{screen.id, source, use->second, {}, {}});
        // The first fetch starts on the next turn of the main loop, not inside the caller.
        loop->sleep = scheduler_.after(Duration::zero(),
                                       [this, weak = std::weak_ptr<Loop>(loop)] { runLoop(weak); });
        running.tasks.push_back(std::move(loop));
    }
    // Must come before the pushes: applyPush() stores its expiry timer in this entry and gives up
    // when the entry is absent, and apply() reads the sparkline keys from it.
    running_.insert_or_assign(screen.id, std::move(running));

    for (const auto& source : screen.sources) {
        auto use = uses.find(source.key);
        if (use != uses.end() && std::holds_alternative<Push>(source.kind))
            applyPush(source, use->second, screen.id);
    }
}

// Leaves the entry in running_; erasing it is up to the caller. The flag is set before the handles
// are cancelled, so a callback still under way stops at its next check.
void ScreenDataSources::cancel(Running& running) {
    for (auto& loop : running.tasks) {
        loop->cancelled = true;
        loop->fetch.cancel();
        loop->sleep.cancel();
    }
    for (auto& [key, task] : running.expiryTasks) task.cancel();
}

void ScreenDataSources::runLoop(const std::weak_ptr<Loop>& weakLoop) {
    // Loops belong to the engine: a loop that still exists means the engine does too.
    auto loop = weakLoop.lock();
    if (!loop || loop->cancelled) return;
    // The next sleep is set after the answer has been applied, so the period is the fetch time
    // plus the interval: a 2 s fetch with an interval of 5 s starts about every 7 s.
    TaskHandle fetch =
        fetcher_.fetch(loop->source, loop->use.paths, loop->use.whole,
                       [this, weakLoop](ScreenDataFetcher::FetchResult outcome) {
                           auto loop = weakLoop.lock();
                           if (!loop || loop->cancelled) return;
                           apply(outcome, loop->source.key, loop->screenID);
                           // apply() raises signals, and the owner may have stopped this screen in
                           // response. Without this second check a cancelled loop would schedule
                           // another round.
                           if (loop->cancelled) return;
                           loop->sleep = scheduler_.after(secondsDuration(loop->source.interval),
                                                          [this, weakLoop] { runLoop(weakLoop); });
                       });
    if (!loop->cancelled) loop->fetch = std::move(fetch);
}

// Files one outcome of a source. A failed fetch records its message under the source key and
// leaves the stored values as they are, so the last good text remains. A successful one can still
// carry failures for single keys.
void ScreenDataSources::apply(const ScreenDataFetcher::FetchResult& outcome,
                              const std::string& sourceKey, const std::string& screenID) {
    auto runningIt = running_.find(screenID);
    if (!outcome.ok()) {
        auto screenFailures = failures_.find(screenID);
        // Read before setFailure() stores the new message. A source that already has a failure is
        // not logged again until a success clears it.
        bool reported =
            screenFailures != failures_.end() && screenFailures->second.count(sourceKey) > 0;
        if (!reported && runningIt != running_.end()) {
            for (const auto& source : runningIt->second.screen.sources) {
                if (source.key != sourceKey) continue;
                Telemetry::log(TelemetryLevel::warning, "screens", "Screen data source failed",
                               {{"kind", std::string(kindText(source.kind))}});
                break;
            }
        }
        setFailure(outcome.error().message, sourceKey, screenID);
        return;
    }

    std::set<std::string> sparklineKeys;
    // Fetched before the first setFailure(), whose signal may stop the screen and leave runningIt
    // dangling.
    if (runningIt != running_.end()) sparklineKeys = runningIt->second.screen.sparklineKeys();
    setFailure(std::nullopt, sourceKey, screenID);
    bool changed = false;
    bool valuesDiffer = false;
    for (const auto& [key, result] : outcome.value()) {
        if (const auto* failure = std::get_if<ScreenDataFetcher::Failure>(&result)) {
            setFailure(failure->message, key, screenID);
            continue;
        }
        const std::string& text = std::get<std::string>(result);
        setFailure(std::nullopt, key, screenID);
        if (sparklineKeys.count(key)) {
            // Text without a leading number adds nothing to the history but is still stored as the
            // value below.
            if (auto number = Template::leadingNumber(text)) {
                // Every reading counts, even one equal to the last.
                History& history = histories_[screenID][key];
                history.push_back(*number);
                // Keeps the newest readings: at 25 entries, end() - 24 points at the second one,
                // so the oldest goes.
                if (history.size() > kHistoryLimit)
                    history.erase(history.begin(), history.end() - kHistoryLimit);
                changed = true;
            }
        }
        auto& screenValues = values_[screenID];
        auto stored = screenValues.find(key);
        // An empty text is stored as no entry at all, so readers meet a missing key rather than a
        // blank value.
        if (text.empty()) {
            if (stored != screenValues.end()) {
                screenValues.erase(stored);
                valuesDiffer = true;
            }
        } else if (stored == screenValues.end()) {
            screenValues.emplace(key, text);
            valuesDiffer = true;
        } else if (stored->second != text) {
            stored->second = text;
            valuesDiffer = true;
        }
    }
    // The two signals differ when a sparkline key reads 5 twice: its history grows, so onChange
    // fires, but the text is the same and onValuesChange stays quiet.
    if (valuesDiffer) onValuesChange();
    if (changed || valuesDiffer) onChange(screenID);
}

// A message sets the failure and nullopt clears it. Both return early when nothing would differ,
// so a source failing repeatedly with one message signals once.
void ScreenDataSources::setFailure(const std::optional<std::string>& message,
                                   const std::string& key, const std::string& screenID) {
    if (message) {
        auto& screenFailures = failures_[screenID];
        auto stored = screenFailures.find(key);
        if (stored != screenFailures.end() && stored->second == *message) return;
        screenFailures[key] = *message;
    } else {
        auto screenFailures = failures_.find(screenID);
        if (screenFailures == failures_.end() || !screenFailures->second.erase(key)) return;
    }
    onFailuresChange();
}

// Brings one push source up to date, whether called at start, after a new push or by its own
// expiry timer. A fresh entry goes through apply(); a missing or expired one becomes a failure and
// its values are removed.
void ScreenDataSources::applyPush(const CustomScreen::DataSource& source,
                                  const CustomScreen::SourceUse& use, const std::string& screenID) {
    const Push& push = std::get<Push>(source.kind);
    const PushedValues::Entry* entry = pushed_.entry(push.name);
    double age = 0;
    if (entry) age = std::chrono::duration<double>(scheduler_.wallNow() - entry->date).count();
    // An age equal to the limit already counts as expired. Without a limit an entry stays fresh
    // for good.
    const bool fresh = entry && (!push.expires || *push.expires > age);

    if (fresh) {
        apply(ScreenDataFetcher::values(source, entry->text, std::nullopt, use.paths, use.whole),
              source.key, screenID);
        // apply() may have called the owner back; look the screen up afresh.
        auto running = running_.find(screenID);
        if (running == running_.end()) return;
        running->second.expiryTasks.erase(source.key);
        if (push.expires) {
            // Fires just past the limit: with a limit of 60 s and an age of 20 s it waits 40.05 s,
            // and the call then takes the expired branch. The lambda copies its arguments because
            // the caller's may be gone by then.
            running->second.expiryTasks[source.key] = scheduler_.after(
                secondsDuration(*push.expires - age + 0.05),
                [this, source, use, screenID] { applyPush(source, use, screenID); });
        }
        return;
    }

    std::string message;
    if (!entry) {
        message = "nothing pushed yet; use `tarn set " + push.name + " <value>`";
    } else {
        // Reached just when an entry exists but is not fresh, which requires a limit, so
        // dereferencing `expires` is valid. The age is cut to whole seconds: 75.9 reads as 75.
        message = "last pushed " + std::to_string(static_cast<long long>(std::trunc(age))) +
                  " s ago, which is past its " + numberText(*push.expires) + " s";
    }
    setFailure(message, source.key, screenID);
    auto screenValues = values_.find(screenID);
    if (screenValues == values_.end()) return;
    // The dot keeps similar names apart: for source "cpu", "cpu" and "cpu.load" go while "cpu2"
    // stays.
    const std::string prefix = source.key + ".";
    if (std::erase_if(screenValues->second, [&](const auto& value) {
            return value.first == source.key || value.first.starts_with(prefix);
        }) == 0)
        return;
    onValuesChange();
    onChange(screenID);
}

void ScreenDataSources::pushedChanged(const std::string& name) {
    struct Work {
        std::string screenID;
        CustomScreen::DataSource source;
        CustomScreen::SourceUse use;
    };
    // Applying calls the owner back, which may reconcile: collect first.
    std::vector<Work> work;
    for (const auto& [id, running] : running_) {
        const auto uses = running.screen.sourceUses();
        for (const auto& source : running.screen.sources) {
            const auto* push = std::get_if<Push>(&source.kind);
            auto use = uses.find(source.key);
            if (push && push->name == name && use != uses.end())
                work.push_back({id, source, use->second});
        }
    }
    // An earlier item may have led the owner to stop this screen, so each one is checked again
    // before it is applied.
    for (const auto& item : work)
        if (running_.count(item.screenID)) applyPush(item.source, item.use, item.screenID);
}

}  // namespace tarn
