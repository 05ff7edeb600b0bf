// What a screen makes the computer do, as the user approves it.
#include <algorithm>

#include "base/unicode.h"
#include "screens/custom_screen.h"
#include "screens/template.h"

namespace tarn {
namespace {

constexpr char kSeparator = '\0';

// One line of JSON without spaces, every object's keys in ascending order, so
// the same action always gives the same text.
void appendCompactSorted(std::string& out, const JSONValue& value) {
    if (const JSONObject* object = value.objectValue()) {
        std::vector<const JSONObject::Entry*> entries;
        for (const auto& entry : object->entries()) entries.push_back(&entry);
        std::sort(entries.begin(), entries.end(),
                  [](const auto* a, const auto* b) { return a->key < b->key; });
        out += '{';
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i > 0) out += ',';
            out += JSONValue::quoted(entries[i]->key);
            out += ':';
            appendCompactSorted(out, entries[i]->value);
        }
        out += '}';
    } else if (const JSONArray* array = value.arrayValue()) {
        out += '[';
        for (size_t i = 0; i < array->size(); ++i) {
            if (i > 0) out += ',';
            appendCompactSorted(out, (*array)[i]);
        }
        out += ']';
    } else {
        out += value.serialized();
    }
}

std::string actionJSON(const MacroAction& action) {
    std::string out;
    appendCompactSorted(out, action.toJSON());
    return unicode::isValidUtf8(out) ? out : std::string();
}

std::string actionDetail(const MacroAction& action) {
    using Kind = MacroAction::Kind;
    switch (action.kind()) {
        case Kind::keystroke:
            return "Presses " + action.summary();
        case Kind::media:
            return "Media key: " + action.summary();
        case Kind::openApp: {
            const AppTarget& app = *action.app();
            if (app.name.empty()) return "Opens " + app.bundleID;
            return "Opens " + app.name + " (" + app.bundleID + ")";
        }
        case Kind::openURL:
            return "Opens " + *action.url();
        case Kind::runShortcut:
            return "Runs the shortcut “" + *action.shortcutName() + "”";
        case Kind::typeText:
            return "Types “" + *action.text() + "”";
        case Kind::teams:
            return "Works Microsoft Teams: " + std::string(title(*action.teamsControl()));
        case Kind::screenshot:
        case Kind::unassigned:
        case Kind::showScreen:
            break;
    }
    return action.summary();
}

std::string buttonName(const CustomScreen::ButtonWidget& button) {
    if (!button.label.empty()) return button.label;
    if (button.icon) return std::string(button.icon->rawValue());
    return "button";
}

}  // namespace

std::string CustomScreen::Permission::id() const {
    return std::string(rawValue(kind)) + " " + title + " " + identity;
}

std::vector<CustomScreen::Permission> CustomScreen::permissions() const {
    using Kind = Permission::Kind;
    std::vector<Permission> out;
    // A source that nothing reads never runs.
    const auto uses = sourceUses();
    for (const DataSource& source : sources) {
        if (!uses.contains(source.key)) continue;
        const std::string every = numberText(source.interval);
        if (const auto* shell = std::get_if<DataSource::Shell>(&source.kind)) {
            std::string identity = "shell";
            identity += kSeparator;
            identity += shell->command;
            out.push_back(
                {Kind::shell, "Runs every " + every + " s", shell->command, std::move(identity)});
        } else if (const auto* url = std::get_if<DataSource::Url>(&source.kind)) {
            // The headers map iterates in ascending order of the names.
            std::string names;
            std::string entries;
            for (const auto& [name, value] : url->headers) {
                if (!names.empty()) {
                    names += ", ";
                    entries += kSeparator;
                }
                names += name;
                entries += name + "=" + value;
            }
            std::string detail = url->address;
            if (!names.empty()) detail += " (sends " + names + ")";
            std::string identity = "url";
            identity += kSeparator;
            identity += url->address;
            identity += kSeparator;
            identity += entries;
            out.push_back({Kind::url, "Fetches every " + every + " s", std::move(detail),
                           std::move(identity)});
        }
    }
    for (const Widget& widget : widgets) {
        const auto* button = std::get_if<ButtonWidget>(&widget);
        // Moving between the device's pages needs no approval.
        if (!button || button->action.kind() == MacroAction::Kind::showScreen) continue;
        std::string identity = "action";
        identity += kSeparator;
        identity += actionJSON(button->action);
        out.push_back({Kind::action, "Button “" + buttonName(*button) + "”",
                       actionDetail(button->action), std::move(identity)});
    }
    return out;
}

}  // namespace tarn
