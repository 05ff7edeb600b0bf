#pragma once
// The live values of the custom screens on show. Two clients show screens:
// the device and the screen editor. For every screen a client shows, the
// engine runs one loop per data source the screen reads (fetch, apply, sleep
// the source's interval), keeps the latest text of every value key, a short
// history of numbers for the keys that sparklines draw and the latest failure
// per key, merges pushed values into the screens that declare push sources
// and lets them expire. A screen id runs one set of loops however many
// clients show it.
//
// Values, histories and failures outlive a screen's loops, so a screen that
// comes back shows its last values at once; prune() drops them when the
// screen leaves the store. Only screens the approval check accepts run
// anything. Main thread only; nothing is reported to callers: failures live
// in failures() and in telemetry (once per run of failures of a source).
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/scheduler.h"
#include "base/signal.h"
#include "screens/custom_screen.h"
#include "screens/pushed_values.h"
#include "screens/screen_data_fetcher.h"

namespace tarn {

class ScreenDataSources {
public:
    enum class Client { device, editor };

    // Value key to text (or to failure message).
    using KeyTexts = std::map<std::string, std::string>;
    using History = std::vector<double>;
    // Whether a screen may run what it declares.
    using Approval = std::function<bool(const CustomScreen& screen)>;

    static constexpr size_t kHistoryLimit = 24;

    // Listens to pushed's onChange so that a new push reaches the running
    // screens, until the engine is gone.
    ScreenDataSources(Scheduler& scheduler, PushedValues& pushed, ScreenDataFetcher fetcher,
                      Approval isApproved);
    ~ScreenDataSources();
    ScreenDataSources(const ScreenDataSources&) = delete;
    ScreenDataSources& operator=(const ScreenDataSources&) = delete;

    // The screen each client shows. Set or erase an entry, then reconcile().
    std::map<Client, CustomScreen> clients;

    // Runs exactly the approved screens of `clients` (the editor's version
    // when both show one id). A running screen whose wanted version has the
    // same sources and read keys keeps its loops and their timing; any other
    // change stops it and starts it afresh, fetching every source at once.
    void reconcile();
    // Forgets the client's screen and reconciles when it had one.
    void stop(Client client);
    // Forgets values, histories and failures of screens not in the set, and
    // stops the clients that show such a screen.
    void prune(const std::set<std::string>& screenIDs);
    // The screen's values plus each history under historyKey() as numbers
    // joined by one space, oldest first.
    KeyTexts renderValues(const std::string& screenID) const;
    // What the sources fetch with; the editor's source picker tries with it too.
    ScreenDataFetcher& fetcher() { return fetcher_; }
    // U+0000, "history.", then the value key.
    static std::string historyKey(std::string_view valueKey);

    // Screen id to its values / histories / failures.
    const std::map<std::string, KeyTexts>& values() const { return values_; }
    const std::map<std::string, std::map<std::string, History>>& histories() const {
        return histories_;
    }
    const std::map<std::string, KeyTexts>& failures() const { return failures_; }
    // The version of the screen whose loops run, or null.
    const CustomScreen* runningScreen(const std::string& screenID) const;

    // For views: after every change of values() / failures().
    Signal<> onValuesChange;
    Signal<> onFailuresChange;
    // With a screen id, at most once per applied fetch or push, when its
    // values or histories changed.
    Signal<const std::string&> onChange;

private:
    struct Loop;
    struct Running {
        CustomScreen screen;
        std::vector<std::shared_ptr<Loop>> tasks;       // in the order of the screen's sources
        std::map<std::string, TaskHandle> expiryTasks;  // by push source key
    };

    void start(const CustomScreen& screen);
    void cancel(Running& running);
    void runLoop(const std::weak_ptr<Loop>& weakLoop);
    void apply(const ScreenDataFetcher::FetchResult& outcome, const std::string& sourceKey,
               const std::string& screenID);
    void setFailure(const std::optional<std::string>& message, const std::string& key,
                    const std::string& screenID);
    void applyPush(const CustomScreen::DataSource& source, const CustomScreen::SourceUse& use,
                   const std::string& screenID);
    void pushedChanged(const std::string& name);

    Scheduler& scheduler_;
    PushedValues& pushed_;
    ScreenDataFetcher fetcher_;
    Approval isApproved_;
    std::map<std::string, KeyTexts> values_;
    std::map<std::string, std::map<std::string, History>> histories_;
    std::map<std::string, KeyTexts> failures_;
    std::map<std::string, Running> running_;
    Connection pushes_;
};

}  // namespace tarn
