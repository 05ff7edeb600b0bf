// What a screen makes the computer do, as the user approves it.
#include <algorithm>
#include <initializer_list>
#include <string_view>

#include "base/unicode.h"
#include "screens/custom_screen.h"
#include "screens/template.h"

namespace tarn {
namespace {

// The form approvals were stored in before: parts joined by NUL, a header as
// name=value. Text may hold those bytes, so it is kept only to honour the
// approvals stored in it where it reads back one way (ScreenTrust).
constexpr char kLegacySeparator = '\0';

// One part of an identity: its length in bytes, a colon, the bytes. A list of
// such parts reads back one way whatever bytes the parts hold.
void appendPart(std::string& out, std::string_view part) {
    out += std::to_string(part.size());
    out += ':';
    out += part;
}

std::string identityOf(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts) appendPart(out, part);
    return out;
}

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
            if (app.name.empty()) return "Opens " + app.appID;
            return "Opens " + app.name + " (" + app.appID + ")";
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
            std::string legacy = "shell";
            legacy += kLegacySeparator;
            legacy += shell->command;
            out.push_back({Kind::shell, "Runs every " + every + " s", shell->command,
                           identityOf({"shell", shell->command}), std::move(legacy)});
        } else if (const auto* url = std::get_if<DataSource::Url>(&source.kind)) {
            // The headers map iterates in ascending order of the names.
            std::string names;
            std::string identity = identityOf({"url", url->address});
            std::string entries;
            for (const auto& [name, value] : url->headers) {
                if (!names.empty()) {
                    names += ", ";
                    entries += kLegacySeparator;
                }
                names += name;
                appendPart(identity, name);
                appendPart(identity, value);
                entries += name + "=" + value;
            }
            std::string detail = url->address;
            if (!names.empty()) detail += " (sends " + names + ")";
            std::string legacy = "url";
            legacy += kLegacySeparator;
            legacy += url->address;
            legacy += kLegacySeparator;
            legacy += entries;
            out.push_back({Kind::url, "Fetches every " + every + " s", std::move(detail),
                           std::move(identity), std::move(legacy)});
        }
    }
    for (const Widget& widget : widgets) {
        const auto* button = std::get_if<ButtonWidget>(&widget);
        // Moving between the device's pages needs no approval.
        if (!button || button->action.kind() == MacroAction::Kind::showScreen) continue;
        const std::string json = actionJSON(button->action);
        std::string legacy = "action";
        legacy += kLegacySeparator;
        legacy += json;
        out.push_back({Kind::action, "Button “" + buttonName(*button) + "”",
                       actionDetail(button->action), identityOf({"action", json}),
                       std::move(legacy)});
    }
    return out;
}

}  // namespace tarn
