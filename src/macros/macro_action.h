#pragma once
// What a macro key or a custom-screen button does when pressed, with the
// parameters of each kind, their titles and one-line summaries, the
// completeness test of editors and the screen-file checker, and the stored
// JSON form (inside macro profiles, and written by hand in screen files).
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json_decoding.h"
#include "base/json_value.h"
#include "base/result.h"
#include "macros/key_chord.h"
#include "macros/media_key.h"
#include "macros/stored_enum.h"
#include "platform/screenshot_tool.h"

namespace tarn {

// An application, opened by an action or linked to a profile.
struct AppTarget {
    std::string appID;
    std::string name;

    bool operator==(const AppTarget&) const = default;
};

// Stored on its own as {"bundleID", "name"}, both required.
JSONValue toJSON(const AppTarget& app);
std::optional<AppTarget> decodeAppTarget(const JSONDecoder::Node& node);

struct ScreenshotOptions {
    using Mode = ScreenshotMode;
    enum class Destination { file, clipboard };

    Mode mode = Mode::selection;
    Destination destination = Destination::file;

    // "Selection → Clipboard".
    std::string summary() const;

    bool operator==(const ScreenshotOptions&) const = default;
};

std::string_view title(ScreenshotOptions::Mode mode);
std::string_view title(ScreenshotOptions::Destination destination);

// Stored on its own as {"mode", "destination"}, both required.
JSONValue toJSON(const ScreenshotOptions& options);
std::optional<ScreenshotOptions> decodeScreenshotOptions(const JSONDecoder::Node& node);

// A Microsoft Teams call control.
enum class TeamsControl { mute, camera, hand, leave };

std::string_view title(TeamsControl control);

template <>
struct StoredTexts<ScreenshotOptions::Mode> {
    static constexpr std::string_view texts[] = {"selection", "window", "fullScreen"};
};
template <>
struct StoredTexts<ScreenshotOptions::Destination> {
    static constexpr std::string_view texts[] = {"file", "clipboard"};
};
template <>
struct StoredTexts<TeamsControl> {
    static constexpr std::string_view texts[] = {"mute", "camera", "hand", "leave"};
};

class MacroAction {
public:
    // In picker order; also the order of the payload alternatives below.
    enum class Kind {
        unassigned,
        keystroke,
        media,
        openApp,
        openURL,
        runShortcut,
        typeText,
        screenshot,
        showScreen,
        teams,
    };

private:
    using Payload =
        std::variant<std::monostate, KeyChord, MediaKey, AppTarget, std::string, std::string,
                     std::string, ScreenshotOptions, std::string, TeamsControl>;

    template <Kind K, typename T>
    static MacroAction make(T&& value) {
        MacroAction action;
        action.payload_.emplace<static_cast<size_t>(K)>(std::forward<T>(value));
        return action;
    }
    template <Kind K>
    const std::variant_alternative_t<static_cast<size_t>(K), Payload>* get() const {
        return std::get_if<static_cast<size_t>(K)>(&payload_);
    }

public:
    MacroAction() = default;  // unassigned
    static MacroAction unassigned() { return {}; }
    static MacroAction keystroke(KeyChord chord) { return make<Kind::keystroke>(chord); }
    static MacroAction media(MediaKey key) { return make<Kind::media>(key); }
    static MacroAction openApp(AppTarget app) { return make<Kind::openApp>(std::move(app)); }
    static MacroAction openURL(std::string url) { return make<Kind::openURL>(std::move(url)); }
    static MacroAction runShortcut(std::string name) {
        return make<Kind::runShortcut>(std::move(name));
    }
    static MacroAction typeText(std::string text) { return make<Kind::typeText>(std::move(text)); }
    static MacroAction screenshot(ScreenshotOptions options) {
        return make<Kind::screenshot>(options);
    }
    static MacroAction showScreen(std::string name) {
        return make<Kind::showScreen>(std::move(name));
    }
    static MacroAction teams(TeamsControl control) { return make<Kind::teams>(control); }
    // What an inspector puts in place when the user picks a kind.
    static MacroAction starting(Kind kind);

    Kind kind() const { return static_cast<Kind>(payload_.index()); }

    // The payload of each kind; nullptr for an action of another kind.
    const KeyChord* keyChord() const { return get<Kind::keystroke>(); }
    const MediaKey* mediaKey() const { return get<Kind::media>(); }
    const AppTarget* app() const { return get<Kind::openApp>(); }
    const std::string* url() const { return get<Kind::openURL>(); }
    const std::string* shortcutName() const { return get<Kind::runShortcut>(); }
    const std::string* text() const { return get<Kind::typeText>(); }
    const ScreenshotOptions* screenshotOptions() const { return get<Kind::screenshot>(); }
    const std::string* screenName() const { return get<Kind::showScreen>(); }
    const TeamsControl* teamsControl() const { return get<Kind::teams>(); }

    // One line for logs, key lists and approval texts.
    std::string summary() const;
    // Whether the action has what it needs to run.
    bool isComplete() const;

    JSONValue toJSON() const;
    // Reads the stored form, also the older kinds "keyboard" and "consumer".
    static std::optional<MacroAction> decode(const JSONDecoder::Node& node);
    static Result<MacroAction, DecodingError> fromJSON(const JSONValue& json);

    bool operator==(const MacroAction&) const = default;
    size_t hash() const;

private:
    Payload payload_;
};

std::string_view title(MacroAction::Kind kind);

template <>
struct StoredTexts<MacroAction::Kind> {
    static constexpr std::string_view texts[] = {
        "unassigned",  "keystroke", "media",      "openApp",    "openURL",
        "runShortcut", "typeText",  "screenshot", "showScreen", "teams",
    };
};

}  // namespace tarn

template <>
struct std::hash<tarn::AppTarget> {
    size_t operator()(const tarn::AppTarget& app) const noexcept {
        return std::hash<std::string>{}(app.appID) * 31 + std::hash<std::string>{}(app.name);
    }
};

template <>
struct std::hash<tarn::ScreenshotOptions> {
    size_t operator()(const tarn::ScreenshotOptions& options) const noexcept {
        return static_cast<size_t>(options.mode) * 2 + static_cast<size_t>(options.destination);
    }
};

template <>
struct std::hash<tarn::MacroAction> {
    size_t operator()(const tarn::MacroAction& action) const noexcept { return action.hash(); }
};
