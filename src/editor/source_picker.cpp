/*
 * Turns a choice in the picker into placeholder text for the insert callback, and runs trial
 * fetches and commands whose results land in a tab's state. Picks that need a source build a JSON
 * object for their kind, which addAndInsert completes with the shared interval and decimals,
 * registers with the editor model and turns into a placeholder. Picking an existing key skips
 * that. Tries are separate: run and fetch mark the TryState busy, start the fetcher and leave a
 * callback that stores the sample, clears the flag and notifies.
 */
#include "editor/source_picker.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "base/json_value.h"
#include "base/unicode.h"
#include "editor/screen_editor_model.h"
#include "macros/stored_enum.h"
#include "screens/custom_screen.h"
#include "screens/screen_data_fetcher.h"

namespace tarn {
namespace {

using unicode::trimSpacesAndTabs;

// The pieces between separators, empty ones dropped.
std::vector<std::string_view> pieces(std::string_view text, char separator) {
    // The views point into text, so the caller keeps that storage alive. "a..b" split at '.' gives
    // "a" and "b"; text that is empty or only separators gives an empty vector.
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace

std::string sourceDescription(const JSONValue& definition) {
    const JSONObject* object = definition.objectValue();
    if (!object) return {};
    for (std::string_view key : {"shell", "url", "push", "builtin"}) {
        const JSONValue* value = object->value(key);
        const std::string* text = value ? value->stringValue() : nullptr;
        if (!text) continue;
        if (key == "shell") return "Runs " + *text;
        if (key == "url") {
            auto url = Url::parse(*text);
            return "Fetches " + (url && url->host ? *url->host : *text);
        }
        if (key == "push") return "Pushed as " + *text;
        return "Built-in " + *text;
    }
    return {};
}

std::string_view SourcePicker::title(Tab tab) {
    switch (tab) {
    case Tab::existing: return "This Screen";
    case Tab::builtin: return "Built-in";
    case Tab::web: return "Web";
    case Tab::command: return "Command";
    case Tab::pushed: return "Pushed";
    }
    return {};
}

const std::vector<SourcePicker::BuiltinRow>& SourcePicker::builtinRows() {
    static const std::vector<BuiltinRow> rows = {
        {BuiltinSource::battery, "Battery", "battery.75percent",
         "Charge in percent; .charging is yes or no", {"charging"}},
        {BuiltinSource::cpu, "CPU", "cpu", "Percent busy, all cores", {}},
        {BuiltinSource::memory, "Memory", "memorychip", "Percent in use", {}},
        {BuiltinSource::disk, "Disk", "internaldrive",
         "Free on the root file system, e.g. 245 GB; .percent is the percent in use", {"percent"}},
        {BuiltinSource::time, "Time", "clock", "The time, e.g. 9:41 AM", {}},
        {BuiltinSource::date, "Date", "calendar", "The date, e.g. Mon, Sep 21", {}},
        {BuiltinSource::uptime, "Uptime", "timer", "Time since the computer started, e.g. 2d 4h",
         {}},
        {BuiltinSource::host, "Computer Name", "desktopcomputer", "This computer's name", {}},
    };
    return rows;
}

SourcePicker::SourcePicker(ScreenEditorModel& model, Insert insert)
    : model_(model), insert_(std::move(insert)) {}

std::vector<std::string> SourcePicker::existingKeys(const ScreenEditorModel& model) {
    std::vector<std::string> keys;
    if (model.document()) keys = model.document()->sources.keys();
    if (model.screen()) {
        // A set: already ascending by bytes.
        const auto sourceNames = keys;
        // A referenced key is skipped only when it equals a whole source name: with a source
        // "disk", the key "disk" is not repeated, while "disk.percent" gets its own entry.
        for (const auto& key : model.screen()->referencedKeys()) {
            if (std::find(sourceNames.begin(), sourceNames.end(), key) == sourceNames.end())
                keys.push_back(key);
        }
    }
    return keys;
}

std::vector<SourcePicker::ExistingRow> SourcePicker::existingRows() const {
    std::vector<ExistingRow> rows;
    for (auto& key : existingKeys(model_)) {
        std::string detail;
        auto names = pieces(key, '.');
        // The first piece of a dotted key names the source: "battery.charging" looks up "battery"
        // and takes that definition's description. A key with no matching source keeps an empty
        // detail.
        if (model_.document() && !names.empty()) {
            if (const JSONValue* definition = model_.document()->sources.value(names.front()))
                detail = sourceDescription(*definition);
        }
        rows.push_back({key, "{{" + key + "}}", std::move(detail)});
    }
    return rows;
}

void SourcePicker::pickExisting(const std::string& key) {
    insert_("{{" + key + "}}");
}

void SourcePicker::pickBuiltin(BuiltinSource source, const std::optional<std::string>& path) {
    std::string name(rawValue(source));
    addAndInsert(JSONObject{{"builtin", name}}, name, path);
}

void SourcePicker::pickWeb(std::string_view address,
                           const std::map<std::string, std::string>& headers,
                           const std::optional<std::string>& path) {
    if (!WebTab::resolvedURL(address)) return;
    // The trimmed text as typed is stored, not a form rebuilt from the parsed URL; fetch sends the
    // same text, so a try and a pick agree.
    std::string url(trimSpacesAndTabs(address));
    JSONObject fields{{"url", url}};
    if (!headers.empty()) {
        JSONObject headerObject;
        for (const auto& [name, value] : headers) headerObject.setValue(name, JSONValue(value));
        fields.setValue("headers", JSONValue(std::move(headerObject)));
    }
    addAndInsert(std::move(fields), webName(url), path);
}

void SourcePicker::pickCommand(std::string_view command, const std::optional<std::string>& path) {
    std::string trimmed(trimSpacesAndTabs(command));
    addAndInsert(JSONObject{{"shell", trimmed}}, commandName(trimmed), path);
}

void SourcePicker::pickPushed(const std::string& name) {
    addAndInsert(JSONObject{{"push", name}}, pushedName(name), std::nullopt);
}

JSONObject SourcePicker::definition(JSONObject kindFields) const {
    // An interval text that interval() refuses is left out, so the definition is still made, only
    // without "every".
    if (auto seconds = interval(every)) kindFields.setValue("every", JSONValue(*seconds));
    if (decimals) kindFields.setValue("decimals", JSONValue(*decimals));
    return kindFields;
}

void SourcePicker::addAndInsert(JSONObject kindFields, std::string_view suggestedName,
                                const std::optional<std::string>& path) {
    // The model may return a name other than the suggested one, so the placeholder is built from
    // its answer: "battery" with the path "percent" gives "{{battery.percent}}". Without a name
    // nothing is inserted, which avoids text that points at no source.
    auto name = model_.addSource(definition(std::move(kindFields)), suggestedName);
    if (!name) return;
    insert_("{{" + *name + (path ? "." + *path : std::string()) + "}}");
}

std::optional<double> SourcePicker::interval(std::string_view text) {
    text = trimSpacesAndTabs(text);
    double value = 0;
    // from_chars stops at the first character it cannot use, so end must reach the end of the
    // text: "5" gives 5, while "5s" stops early and is refused. It takes no leading plus either.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    // "inf" reads as a number but has no JSON form.
    if (!std::isfinite(value) || value < 1) return std::nullopt;
    return value;
}

// Takes the label before the last one of the host: "status.example.com" splits into three labels
// and gives "example". A host with a single label, or text without a host, gives "web".
std::string SourcePicker::webName(std::string_view urlText) {
    auto url = Url::parse(urlText);
    if (!url || !url->host) return "web";
    auto labels = pieces(*url->host, '.');
    if (labels.size() < 2) return "web";
    return std::string(labels[labels.size() - 2]);
}

// Takes the first word and cuts it to what follows its last slash: "/usr/bin/uptime -p" gives
// "uptime". A blank command, or a first word made only of slashes, gives "command".
std::string SourcePicker::commandName(std::string_view command) {
    auto words = pieces(command, ' ');
    if (words.empty()) return "command";
    auto parts = pieces(words.front(), '/');
    if (parts.empty()) return "command";
    return std::string(parts.back());
}

std::string SourcePicker::pushedName(std::string_view name) {
    auto parts = pieces(name, '.');
    return std::string(parts.empty() ? name : parts.back());
}

std::string SourcePicker::pushCommandLine(std::string_view name) {
    return "tarn set " + (name.empty() ? std::string("<name>") : std::string(name)) + " <value>";
}

std::optional<Url> WebTab::resolvedURL(std::string_view address) {
    auto url = Url::parse(trimSpacesAndTabs(address));
    if (!url || !url->isWeb()) return std::nullopt;
    return url;
}

std::map<std::string, std::string> WebTab::headerFields(std::string_view headers) {
    std::map<std::string, std::string> fields;
    for (const auto& line : ScreenDataFetcher::splitLines(headers)) {
        // Cut at the first colon that ends a non-empty name: a leading colon
        // makes no piece of its own; later colons stay in the value.
        size_t start = line.find_first_not_of(':');
        if (start == std::string::npos) continue;
        size_t colon = line.find(':', start);
        // With "Accept: text/plain" the colon is at 6, the name is "Accept" and the value
        // "text/plain" after trimming. A line with no colon after the name, or with nothing behind
        // that colon, is skipped.
        if (colon == std::string::npos || colon + 1 == line.size()) continue;
        std::string_view name = std::string_view(line).substr(start, colon - start);
        std::string_view value = std::string_view(line).substr(colon + 1);
        fields[std::string(trimSpacesAndTabs(name))] = std::string(trimSpacesAndTabs(value));
    }
    return fields;
}

// A slot shared by a try and its callback. The callback must exist before the fetcher can return
// the handle, so both hold this slot and the handle is put in afterwards.
struct SourceTries::Pending {
    TaskHandle handle;
};

SourceTries::SourceTries(ScreenDataFetcher& fetcher, Scheduler& scheduler, double commandLimit)
    : fetcher_(fetcher), scheduler_(scheduler), commandLimit_(commandLimit) {}

template <typename Outcome>
std::function<void(Outcome)> SourceTries::finisher(const std::shared_ptr<TryState>& tab,
                                                   const std::shared_ptr<Pending>& pending) {
    // The tab is held weakly and the slot strongly: a closed tab is not kept alive, but the handle
    // is, until the outcome comes. The scheduler is bound directly, not through this, so it must
    // outlive the try while the SourceTries object need not.
    std::weak_ptr<TryState> weakTab = tab;
    return [weakTab, pending, &scheduler = scheduler_](Outcome outcome) {
        // The handle is let go after this call has returned, never inside it.
        scheduler.post([pending] { pending->handle = {}; });
        // Checked after the release is posted, so the handle is let go for a closed tab too.
        auto state = weakTab.lock();
        if (!state) return;
        state->sample = outcome.ok() ? Sample::fromBytes(outcome.value())
                                     : Sample{Sample::Failure{outcome.error().message}};
        state->isBusy = false;
        if (state->changed) state->changed();
    };
}

void SourceTries::run(const std::shared_ptr<TryState>& tab, std::string_view command) {
    std::string trimmed(trimSpacesAndTabs(command));
    if (trimmed.empty()) return;
    // Set before the fetcher starts, so this cannot overwrite the flag once the callback has
    // cleared it.
    tab->isBusy = true;
    if (tab->changed) tab->changed();
    auto pending = std::make_shared<Pending>();
    pending->handle = fetcher_.runShellOutput(
        trimmed, commandLimit_,
        finisher<Result<std::string, ScreenDataFetcher::Failure>>(tab, pending));
}

void SourceTries::fetch(const std::shared_ptr<TryState>& tab, std::string_view address,
                        std::string_view headerLines) {
    auto url = WebTab::resolvedURL(address);
    if (!url) return;
    tab->isBusy = true;
    if (tab->changed) tab->changed();
    auto pending = std::make_shared<Pending>();
    pending->handle = fetcher_.fetchURL(
        std::string(trimSpacesAndTabs(address)), WebTab::headerFields(headerLines),
        finisher<Result<std::string, ScreenDataFetcher::Failure>>(tab, pending));
}

}  // namespace tarn
