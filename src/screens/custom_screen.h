#pragma once
// One parsed, validated custom screen file: its data sources, the widgets in
// drawing order, their visibility conditions and the page's grid, plus what
// other parts ask of a screen (the keys it reads, the parts of each source
// those keys use, the sparkline histories, the sprite sheets, the next
// animation step). Plain values; the reader guarantees the ranges, nothing
// here re-checks them.
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "macros/macro_action.h"
#include "macros/stored_enum.h"
#include "pages/device_icon.h"
#include "screens/screen_grid.h"

namespace tarn {

// The built-in readings of the computer, by the names screen files use.
enum class BuiltinSource { battery, cpu, memory, disk, time, date, uptime, host };

template <>
struct StoredTexts<BuiltinSource> {
    static constexpr std::string_view texts[] = {"battery", "cpu",  "memory", "disk",
                                                 "time",    "date", "uptime", "host"};
};

// One finding of the screen file reader.
struct ScreenIssue {
    enum class Severity { error, warning };

    std::string file;     // the screen file's name
    std::string path;     // where in the file, as widgets[3].color; empty for the file
    std::string message;  // a short lower-case phrase
    Severity severity = Severity::error;

    // "path: message", or the message alone for the whole file.
    std::string text() const;
    // file|path|message: the severity is no part of it.
    std::string id() const;
    bool operator==(const ScreenIssue&) const = default;
};

struct CustomScreen {
    using Color = uint32_t;  // 0xRRGGBB
    using Rect = ScreenRect;

    enum class Alignment { left, center, right };

    struct DataSource {
        struct Shell {
            std::string command;
            bool operator==(const Shell&) const = default;
        };
        struct Url {
            std::string address;
            std::optional<std::string> field;  // dotted path into the JSON reply
            std::map<std::string, std::string> headers;
            bool operator==(const Url&) const = default;
        };
        struct Push {
            std::string name;
            std::optional<double> expires;  // seconds until a pushed value counts as missing
            bool operator==(const Push&) const = default;
        };
        using Kind = std::variant<Shell, Url, Push, BuiltinSource>;

        std::string key;  // the source's name: the first part of template keys
        Kind kind;
        double interval = 0;          // seconds between runs
        std::optional<int> decimals;  // decimal places kept of a numeric reading
        bool operator==(const DataSource&) const = default;
    };

    struct ColorStop {
        double at = 0;
        Color color = 0;
        bool operator==(const ColorStop&) const = default;
    };

    struct ColorRule {
        struct Match {
            std::string text{};  // trimmed, lower case
            Color color = 0;
            bool operator==(const Match&) const = default;
        };
        std::optional<std::string> by{};  // template; none: the widget's own text
        std::vector<ColorStop> stops{};   // ascending by `at`
        std::vector<Match> matches{};     // file order
        bool operator==(const ColorRule&) const = default;
    };

    struct TextWidget {
        int x = 0;
        int y = 0;
        std::optional<int> width{};  // none: up to the panel's right edge
        int height = 0;
        std::string text{};  // template
        int fontSize = 14;
        Color color = 0;
        Alignment alignment = Alignment::left;
        std::optional<ColorRule> rule{};
        bool operator==(const TextWidget&) const = default;
    };

    struct BoxFrame {
        double duration = 0;
        Rect rect{};
        Color background = 0;
        bool operator==(const BoxFrame&) const = default;
    };

    struct BoxWidget {
        Rect rect{};
        Color background = 0;
        Color border = 0;
        int borderWidth = 0;
        int radius = 0;
        std::vector<BoxFrame> frames{};  // an animation when two or more
        bool operator==(const BoxWidget&) const = default;
    };

    struct BarWidget {
        Rect rect{};
        std::string value{};  // template whose first number is the reading
        double max = 100;
        std::vector<ColorStop> stops{};  // `at` in percent of max
        Color track = 0;
        Color border = 0;
        int borderWidth = 0;
        int radius = 0;
        int inset = 0;
        bool operator==(const BarWidget&) const = default;
    };

    struct ButtonWidget {
        Rect rect{};
        std::string label{};  // template; may be empty
        std::optional<DeviceIcon> icon{};
        MacroAction action{};
        int fontSize = 14;
        Color color = 0;
        Color background = 0;
        Color border = 0;
        int borderWidth = 0;
        int radius = 0;
        bool operator==(const ButtonWidget&) const = default;
    };

    struct SpriteFrame {
        double duration = 0;
        int cell = 0;
        bool operator==(const SpriteFrame&) const = default;
    };

    // A 120 x 112 image cut from a sheet in the Screens folder.
    struct SpriteWidget {
        int x = 0;
        int y = 0;
        std::string sheet{};
        int count = 1;  // cells the sheet is cut into, one asset slot each
        std::vector<SpriteFrame> frames{};
        bool operator==(const SpriteWidget&) const = default;
    };

    struct SparklineWidget {
        Rect rect{};
        std::string value{};  // template
        int points = 0;
        Color color = 0;
        Color background = 0;
        std::optional<double> min{};  // none: scale from the readings shown
        std::optional<double> max{};
        bool operator==(const SparklineWidget&) const = default;
    };

    using Widget =
        std::variant<TextWidget, BoxWidget, BarWidget, ButtonWidget, SpriteWidget, SparklineWidget>;

    struct Condition {
        std::string templateText;
        bool hidesWhenTrue = false;  // "hidden"; false for "visible"
        bool operator==(const Condition&) const = default;
    };

    // Which parts of one source the screen's keys read.
    struct SourceUse {
        bool whole = false;
        std::set<std::string> paths;
        bool operator==(const SourceUse&) const = default;
    };

    // One thing the screen makes the computer do, which the user approves
    // before the device shows the screen.
    struct Permission {
        enum class Kind { shell, url, action };

        Kind kind = Kind::shell;
        std::string title;     // "Runs every 5 s"
        std::string detail;    // the command, the address or what the button does
        // The exact text the fingerprint covers: the kind's word, then the
        // command; the address, then each header's name and value; or the
        // action's JSON; each part as its length in bytes, ":" and the bytes.
        std::string identity;
        // The same parts in the form approvals were once stored in (joined
        // by NUL, a header as name=value), which does not always read back
        // one way.
        std::string legacyIdentity;

        // For lists: "kind title identity".
        std::string id() const;
        bool operator==(const Permission&) const = default;
    };

    std::string id;
    std::string title;
    Color background = 0;
    std::vector<DataSource> sources;         // ascending by key
    std::vector<Widget> widgets;             // drawing order, header lines first
    std::map<size_t, Condition> conditions;  // by index in widgets
    std::optional<ScreenGrid> grid;

    // Every template key the widgets and conditions read.
    std::set<std::string> referencedKeys() const;
    // By source name; a source is present only when some key reads it.
    std::map<std::string, SourceUse> sourceUses() const;
    // The first key of each sparkline's value: the readings kept as histories.
    std::set<std::string> sparklineKeys() const;
    // The sprite widgets in order; their cells take asset ids from 32 upwards.
    std::vector<SpriteWidget> spriteSheets() const;
    // Seconds until the next box frame or sprite cell change, elapsed seconds
    // after the animation clock started (negative counts as 0); none when
    // nothing animates.
    std::optional<double> nextFrameDelay(double elapsed) const;
    // Device nodes the widgets need.
    int64_t nodeCount() const;
    // The shell and web sources that some key reads, in source order, then
    // the buttons that do more than change pages, in widget order.
    std::vector<Permission> permissions() const;

    bool operator==(const CustomScreen&) const = default;
};

template <>
struct StoredTexts<CustomScreen::Permission::Kind> {
    static constexpr std::string_view texts[] = {"shell", "url", "action"};
};

template <>
struct StoredTexts<CustomScreen::Alignment> {
    static constexpr std::string_view texts[] = {"left", "center", "right"};
};

// Which frame of an animation shows `elapsed` seconds in, and for how much
// longer; none when the frames do not animate (fewer than two, or no time).
struct AnimationStep {
    size_t frame = 0;
    double remaining = 0;
};
std::optional<AnimationStep> animationStep(const std::vector<double>& durations, double elapsed);

}  // namespace tarn
