/*
 * Gives each kind of action its display text, completeness test, JSON form, hash and starting
 * value. Most of this is a switch on kind() that then reads the payload accessor belonging to that
 * kind, so kind and payload must agree. toJSON writes one flat object holding the kind and its
 * fields, and decode reads it back through the same factory functions that starting uses. Reading
 * is lenient about text not yet filled in, and isComplete tells afterwards whether anything is
 * lacking. A new kind needs a case in each switch over kinds and a branch in decode.
 */
#include "macros/macro_action.h"

#include "base/unicode.h"
#include "base/url.h"
#include "macros/key_capture.h"

namespace tarn {

namespace {

constexpr size_t kSummaryTextLength = 24;

// Mixes value into seed together with the seed's own shifted bits, so the result depends on the
// order of the two arguments.
size_t combine(size_t seed, size_t value) {
    return seed ^ (value + 0x9E3779B97F4A7C15ULL + (seed << 6) + (seed >> 2));
}

// An optional text key; absent (or null) reads as the empty text.
std::string textOrEmpty(const JSONDecoder::Node& node) {
    return node.stringIfPresent().value_or(std::string());
}

}  // namespace

JSONValue toJSON(const AppTarget& app) {
    return JSONObject{{"bundleID", app.appID}, {"name", app.name}};
}

// Both keys are required here, unlike in an Open App action, which reads a missing one as empty
// text.
std::optional<AppTarget> decodeAppTarget(const JSONDecoder::Node& node) {
    if (!node.expectObject()) return std::nullopt;
    auto appID = node["bundleID"].string();
    auto name = node["name"].string();
    if (!appID || !name) return std::nullopt;
    return AppTarget{std::move(*appID), std::move(*name)};
}

std::string_view title(ScreenshotOptions::Mode mode) {
    switch (mode) {
        case ScreenshotOptions::Mode::selection:
            return "Selection";
        case ScreenshotOptions::Mode::window:
            return "Window";
        case ScreenshotOptions::Mode::fullScreen:
            return "Full Screen";
    }
    // Reached only by a value that is none of the enumerators; the empty view keeps the result
    // valid.
    return "";
}

std::string_view title(ScreenshotOptions::Destination destination) {
    switch (destination) {
        case ScreenshotOptions::Destination::file:
            return "Screenshots folder";
        case ScreenshotOptions::Destination::clipboard:
            return "Clipboard";
    }
    return "";
}

std::string ScreenshotOptions::summary() const {
    return std::string(title(mode)) + " → " + std::string(title(destination));
}

JSONValue toJSON(const ScreenshotOptions& options) {
    return JSONObject{{"mode", toJSON(options.mode)}, {"destination", toJSON(options.destination)}};
}

// A missing mode or destination fails here, while a screenshot action falls back to defaults for
// the same keys.
std::optional<ScreenshotOptions> decodeScreenshotOptions(const JSONDecoder::Node& node) {
    if (!node.expectObject()) return std::nullopt;
    auto mode = decodeStoredText<ScreenshotOptions::Mode>(node["mode"]);
    auto destination = decodeStoredText<ScreenshotOptions::Destination>(node["destination"]);
    if (!mode || !destination) return std::nullopt;
    return ScreenshotOptions{*mode, *destination};
}

std::string_view title(TeamsControl control) {
    switch (control) {
        case TeamsControl::mute:
            return "Mute / Unmute";
        case TeamsControl::camera:
            return "Camera";
        case TeamsControl::hand:
            return "Raise / Lower Hand";
        case TeamsControl::leave:
            return "Leave Call";
    }
    return "";
}

std::string_view title(MacroAction::Kind kind) {
    switch (kind) {
        case MacroAction::Kind::unassigned:
            return "None";
        case MacroAction::Kind::keystroke:
            return "Keystroke";
        case MacroAction::Kind::media:
            return "Media Key";
        case MacroAction::Kind::openApp:
            return "Open App";
        case MacroAction::Kind::openURL:
            return "Open URL";
        case MacroAction::Kind::runShortcut:
            return "Run Shortcut";
        case MacroAction::Kind::typeText:
            return "Type Text";
        case MacroAction::Kind::screenshot:
            return "Screenshot";
        case MacroAction::Kind::showScreen:
            return "Show Screen";
        case MacroAction::Kind::teams:
            return "Microsoft Teams";
    }
    return "";
}

// Each payload is dereferenced without a null test, relying on the case having already fixed the
// kind. Names and text left empty get a placeholder, but a URL is returned as it is, even when
// empty.
std::string MacroAction::summary() const {
    switch (kind()) {
        case Kind::unassigned:
            return "Unassigned";
        case Kind::keystroke:
            return chordText(*keyChord());
        case Kind::media:
            return std::string(title(*mediaKey()));
        case Kind::openApp:
            return app()->name.empty() ? "No app chosen" : app()->name;
        case Kind::openURL:
            return *url();
        case Kind::runShortcut:
            return shortcutName()->empty() ? "No shortcut chosen" : *shortcutName();
        case Kind::typeText: {
            if (text()->empty()) return "No text";
            auto characters = unicode::graphemes(*text());
            std::string shown;
            // Text of exactly 24 graphemes is shown whole; with 25, the first 24 are followed by
            // an ellipsis. Splitting by graphemes keeps a multi-byte character from being cut in
            // the middle.
            for (size_t i = 0; i < characters.size() && i < kSummaryTextLength; ++i)
                shown += characters[i];
            if (characters.size() > kSummaryTextLength) shown += "…";
            return "“" + shown + "”";
        }
        case Kind::screenshot:
            return "Screenshot · " + screenshotOptions()->summary();
        case Kind::showScreen:
            return screenName()->empty() ? "No screen chosen" : "Show " + *screenName();
        case Kind::teams:
            return "Teams · " + std::string(title(*teamsControl()));
    }
    return "";
}

// Tells whether the action has what its kind needs; KeyInspectorModel::testKeyEnabled and the
// tile's warning badge both depend on it. Unassigned counts as complete, so a caller that treats
// an empty slot differently must check the kind itself.
bool MacroAction::isComplete() const {
    switch (kind()) {
        case Kind::openApp:
            return !app()->appID.empty();
        case Kind::runShortcut:
            return !shortcutName()->empty();
        case Kind::typeText:
            return !text()->empty();
        case Kind::showScreen:
            return !screenName()->empty();
        case Kind::openURL: {
            auto parsed = Url::parse(*url());
            // A file URL passes without a host and any other scheme must have one; text that does
            // not parse or lacks a scheme is incomplete.
            if (!parsed || parsed->scheme.empty()) return false;
            return parsed->scheme == "file" || parsed->host.has_value();
        }
        case Kind::unassigned:
        case Kind::keystroke:
        case Kind::media:
        case Kind::screenshot:
        case Kind::teams:
            return true;
    }
    return true;
}

JSONValue MacroAction::toJSON() const {
    // The tarn:: prefix is needed: inside this member the plain name toJSON finds the member
    // itself and hides the free overloads.
    JSONObject object{{"kind", tarn::toJSON(kind())}};
    switch (kind()) {
        case Kind::unassigned:
            break;
        case Kind::keystroke:
            object.setValue("usage", keyChord()->usage);
            object.setValue("modifiers", keyChord()->modifiers.rawValue);
            break;
        case Kind::media:
            object.setValue("usage", usage(*mediaKey()));
            break;
        case Kind::openApp:
            object.setValue("bundleID", app()->appID);
            object.setValue("name", app()->name);
            break;
        case Kind::openURL:
            object.setValue("url", *url());
            break;
        case Kind::runShortcut:
            object.setValue("shortcut", *shortcutName());
            break;
        case Kind::typeText:
            object.setValue("text", *text());
            break;
        case Kind::screenshot:
            object.setValue("mode", tarn::toJSON(screenshotOptions()->mode));
            object.setValue("destination", tarn::toJSON(screenshotOptions()->destination));
            break;
        case Kind::showScreen:
            object.setValue("screen", *screenName());
            break;
        case Kind::teams:
            object.setValue("control", tarn::toJSON(*teamsControl()));
            break;
    }
    return object;
}

// Builds the action through the factory for its kind. The kind, and the usage of a keystroke or
// media key, are required; other fields fall back to a default when absent, so a half-filled
// action still loads and isComplete() reports it.
std::optional<MacroAction> MacroAction::decode(const JSONDecoder::Node& node) {
    if (!node.expectObject()) return std::nullopt;
    auto kindText = node["kind"].string();
    if (!kindText) return std::nullopt;
    const std::string& kind = *kindText;

    if (kind == "unassigned") return unassigned();
    // Both spellings give the same kind. Missing modifiers read as 0, the key on its own, while a
    // missing usage fails the decode.
    if (kind == "keystroke" || kind == "keyboard") {
        auto usage = node["usage"].integer<uint16_t>();
        auto modifiers = node["modifiers"].integerIfPresent<uint8_t>();
        if (!usage) return std::nullopt;
        return keystroke({*usage, {modifiers.value_or(0)}});
    }
    if (kind == "media" || kind == "consumer") {
        auto usage = node["usage"].integer<uint16_t>();
        if (!usage) return std::nullopt;
        // Usages this version does not know stay playable as volume up.
        return media(mediaKeyFromUsage(*usage).value_or(MediaKey::volumeUp));
    }
    // Does not go through decodeAppTarget, since that rejects a missing ID or name.
    if (kind == "openApp")
        return openApp({textOrEmpty(node["bundleID"]), textOrEmpty(node["name"])});
    if (kind == "openURL") return openURL(textOrEmpty(node["url"]));
    if (kind == "runShortcut") return runShortcut(textOrEmpty(node["shortcut"]));
    if (kind == "typeText") return typeText(textOrEmpty(node["text"]));
    if (kind == "screenshot") {
        // Default-constructed so that its own initial values stand in for whichever key is absent.
        ScreenshotOptions options;
        auto mode = decodeStoredTextIfPresent<ScreenshotOptions::Mode>(node["mode"]);
        auto destination =
            decodeStoredTextIfPresent<ScreenshotOptions::Destination>(node["destination"]);
        options.mode = mode.value_or(options.mode);
        options.destination = destination.value_or(options.destination);
        return screenshot(options);
    }
    if (kind == "showScreen") return showScreen(textOrEmpty(node["screen"]));
    if (kind == "teams") {
        // An absent control reads as mute, the same choice starting() makes.
        return teams(
            decodeStoredTextIfPresent<TeamsControl>(node["control"]).value_or(TeamsControl::mute));
    }
    // The failure is put on the "kind" node, the value that was not recognised, rather than on the
    // enclosing object.
    node["kind"].fail("Unknown action kind " + kind);
    return std::nullopt;
}

Result<MacroAction, DecodingError> MacroAction::fromJSON(const JSONValue& json) {
    return JSONDecoder::decode(json, [](const JSONDecoder::Node& node) { return decode(node); });
}

size_t MacroAction::hash() const {
    // Seeding with the kind helps keep equal payloads of different kinds apart, such as a URL and
    // a typed text with the same characters.
    size_t seed = static_cast<size_t>(kind());
    // This lambda hides the member text() for the rest of the function, hence this->text() in the
    // typeText case.
    auto text = [](const std::string& s) { return std::hash<std::string>{}(s); };
    switch (kind()) {
        case Kind::unassigned:
            return seed;
        case Kind::keystroke:
            // The chord's hash packs usage and modifiers into one number: usage 4 with Ctrl gives
            // (4 << 8) | 1 = 1025.
            return combine(seed, std::hash<KeyChord>{}(*keyChord()));
        case Kind::media:
            return combine(seed, usage(*mediaKey()));
        case Kind::openApp:
            return combine(seed, std::hash<AppTarget>{}(*app()));
        case Kind::openURL:
            return combine(seed, text(*url()));
        case Kind::runShortcut:
            return combine(seed, text(*shortcutName()));
        case Kind::typeText:
            return combine(seed, text(*this->text()));
        case Kind::screenshot:
            return combine(seed, std::hash<ScreenshotOptions>{}(*screenshotOptions()));
        case Kind::showScreen:
            return combine(seed, text(*screenName()));
        case Kind::teams:
            return combine(seed, static_cast<size_t>(*teamsControl()));
    }
    return seed;
}

// Keystroke, media, screenshot and Teams actions start out complete, so they can be tested at
// once, though the first two need a connected device. App, shortcut, text and screen start empty,
// so isComplete() is false until they are filled in.
MacroAction MacroAction::starting(Kind kind) {
    switch (kind) {
        case Kind::unassigned:
            return MacroAction::unassigned();
        case Kind::keystroke:
            return MacroAction::keystroke(KeyChord{4, {}});
        case Kind::media:
            return MacroAction::media(MediaKey::playPause);
        case Kind::openApp:
            return MacroAction::openApp({});
        case Kind::openURL:
            return MacroAction::openURL("https://");
        case Kind::runShortcut:
            return MacroAction::runShortcut("");
        case Kind::typeText:
            return MacroAction::typeText("");
        case Kind::screenshot:
            return MacroAction::screenshot(
                {ScreenshotOptions::Mode::selection, ScreenshotOptions::Destination::file});
        case Kind::showScreen:
            return MacroAction::showScreen("");
        case Kind::teams:
            return MacroAction::teams(TeamsControl::mute);
    }
    return unassigned();
}

}  // namespace tarn
