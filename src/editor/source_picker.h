#pragma once
// The rules of the source picker, the popover of a value field that hands back
// a reference to a live value, "{{name}}" or "{{name.path}}". A pick that the
// screen has no source for yet first adds a definition through the editor
// model's addSource, which reuses an equal one or finds a free name; nothing
// else of the document changes. Tries of a web address or a command go
// through the screen data fetcher and come back on the main thread.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/scheduler.h"
#include "base/url.h"
#include "editor/source_sample.h"

namespace tarn {

class JSONObject;
class JSONValue;
class ScreenDataFetcher;
class ScreenEditorModel;
enum class BuiltinSource;

// The one-line description of a source definition: "Runs …", "Fetches " and
// the host (or the whole text when it has none), "Pushed as …", "Built-in …",
// by the first of those keys whose value is a string; else empty.
std::string sourceDescription(const JSONValue& definition);

class SourcePicker {
public:
    enum class Tab { existing, builtin, web, command, pushed };
    static constexpr Tab kTabs[] = {Tab::existing, Tab::builtin, Tab::web, Tab::command,
                                    Tab::pushed};
    static std::string_view title(Tab tab);

    struct ExistingRow {
        std::string key;
        std::string title;   // "{{key}}"
        std::string detail;  // the description of the source the key reads
    };

    // The built-in readings in their order, with the paths each offers.
    struct BuiltinRow {
        BuiltinSource source;
        std::string_view title;
        std::string_view symbol;
        std::string_view detail;
        std::vector<std::string_view> paths;
    };
    static const std::vector<BuiltinRow>& builtinRows();

    using Insert = std::function<void(const std::string&)>;
    SourcePicker(ScreenEditorModel& model, Insert insert);

    Tab tab = Tab::builtin;
    // The interval as typed, in seconds, and the decimals; both go into every
    // definition made, whichever tab makes it.
    std::string every;
    std::optional<int> decimals;

    // The document's source names in file order, then the other keys the
    // screen reads, ascending.
    static std::vector<std::string> existingKeys(const ScreenEditorModel& model);
    std::vector<ExistingRow> existingRows() const;

    void pickExisting(const std::string& key);
    void pickBuiltin(BuiltinSource source, const std::optional<std::string>& path);
    // None when the address fails the check.
    void pickWeb(std::string_view address, const std::map<std::string, std::string>& headers,
                 const std::optional<std::string>& path);
    void pickCommand(std::string_view command, const std::optional<std::string>& path);
    void pickPushed(const std::string& name);

    // The definition the picker would add for the kind fields (given in their
    // order builtin, shell, url, push, headers): then "every" and "decimals".
    JSONObject definition(JSONObject kindFields) const;

    // The whole text, spaces and tabs trimmed, as a finite number of at least 1.
    static std::optional<double> interval(std::string_view text);
    static std::string webName(std::string_view urlText);
    static std::string commandName(std::string_view command);
    static std::string pushedName(std::string_view name);
    // "tarn set NAME <value>", "<name>" for an empty name.
    static std::string pushCommandLine(std::string_view name);

private:
    void addAndInsert(JSONObject kindFields, std::string_view suggestedName,
                      const std::optional<std::string>& path);

    ScreenEditorModel& model_;
    Insert insert_;
};

struct WebTab {
    // The trimmed address when it parses as an http or https URL with a host.
    static std::optional<Url> resolvedURL(std::string_view address);
    // "Name: value" lines; later names replace earlier ones; in name order.
    static std::map<std::string, std::string> headerFields(std::string_view headers);
    // The example address the field prompts with.
    static constexpr const char* kPrompt = "https://example.com/status";
};

// What a Web or Command tab shows of its tries. Owned by the tab: a try
// whose tab has gone drops its result.
struct TryState {
    Sample sample;
    bool isBusy = false;
    std::function<void()> changed;
};

// Starts tries. A try keeps itself until it ends, so neither leaving its tab
// nor closing the picker cancels it.
class SourceTries {
public:
    static constexpr double kCommandLimit = 10;
    SourceTries(ScreenDataFetcher& fetcher, Scheduler& scheduler,
                double commandLimit = kCommandLimit);

    // A blank command does nothing.
    void run(const std::shared_ptr<TryState>& tab, std::string_view command);
    // An address that fails the check does nothing.
    void fetch(const std::shared_ptr<TryState>& tab, std::string_view address,
               std::string_view headerLines);

private:
    struct Pending;
    template <typename Outcome>
    std::function<void(Outcome)> finisher(const std::shared_ptr<TryState>& tab,
                                          const std::shared_ptr<Pending>& pending);

    ScreenDataFetcher& fetcher_;
    Scheduler& scheduler_;
    double commandLimit_;
};

}  // namespace tarn
