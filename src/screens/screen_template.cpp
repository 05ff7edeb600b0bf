/*
 * Holds the starter screens as JSON text and picks free names for new screen files. catalog lists
 * the ready-made screens, while emptyGrid hands out the blank layout under a different name and
 * title. uniqueName is independent of both and works only on the strings it is given. The JSON
 * sits in raw string literals, so a backslash in it reaches the JSON parser unchanged and must be
 * escaped for JSON, not for C++.
 */
#include "screens/screen_template.h"

#include <optional>
#include <set>

#include "base/unicode.h"
#include "screens/template.h"

namespace tarn {
namespace {

// The shell commands read Linux's own files (/proc, /sys) for the load,
// memory and battery readings; a machine without a battery reads "AC".
// Lock is Super+L, the chord GNOME and KDE Plasma lock the screen on.
constexpr std::string_view kSystem = R"({
  "title": "System",
  "header": { "title": "System", "detail": "{{host}}" },
  "grid": { "cols": 3, "rows": [96, 56, 56] },
  "sources": {
    "host":    { "shell": "hostname -s", "every": 3600 },
    "load":    { "shell": "awk '{print $1}' /proc/loadavg", "every": 5 },
    "memory":  { "shell": "awk '/^MemTotal:/ {t = $2} /^MemAvailable:/ {a = $2} END {print 100 - int(a * 100 / t) \"%\"}' /proc/meminfo", "every": 10 },
    "battery": { "shell": "cat /sys/class/power_supply/BAT*/capacity 2>/dev/null | head -1 | sed 's/$/%/' | grep . || echo AC", "every": 60 },
    "disk":    { "shell": "df -H / | awk 'NR==2 {print $4}'", "every": 300 },
    "btc":     { "url": "https://api.coinbase.com/v2/prices/BTC-USD/spot", "field": "data.amount", "decimals": 0, "every": 60 }
  },
  "widgets": [
    { "type": "card", "at": [0, 0], "caption": "LOAD", "value": "{{load}}" },
    { "type": "card", "at": [1, 0], "caption": "MEMORY", "value": "{{memory}}" },
    { "type": "card", "at": [2, 0], "caption": "BATTERY", "value": "{{battery}}", "color": "up" },
    { "type": "card", "at": [0, 1, 2, 1], "caption": "BITCOIN", "value": "${{btc}}", "size": 24, "color": "accent" },
    { "type": "card", "at": [2, 1], "caption": "DISK", "value": "{{disk}}", "size": 24 },
    { "type": "button", "at": [0, 2], "label": "Lock", "icon": "power",
      "action": { "kind": "keystroke", "key": "l", "modifiers": ["command"] } },
    { "type": "button", "at": [1, 2], "label": "Activity", "icon": "list",
      "action": { "kind": "openApp", "bundleID": "gnome-system-monitor", "name": "System Monitor" } },
    { "type": "button", "at": [2, 2], "label": "Play/Pause", "icon": "play",
      "action": { "kind": "media", "usage": 205 } }
  ]
}
)";

// Six columns let one grid hold three cards of two columns above two cards of three. The cpu
// command reads /proc/stat twice, a second apart, and prints the busy share of the difference:
// busy time up by 30 while the total rises by 100 gives 30. The t > t1 test avoids a division by
// zero. In the uptime command JSON turns the doubled backslash into the single one that sed needs,
// and "up 3 days, 4:05," yields "3 days". The battery colors run opposite to the others because
// there a low number is the bad one.
constexpr std::string_view kCards = R"({
  "title": "Cards",
  "header": "Cards",
  "grid": { "cols": 6, "rows": [96, 60, 52] },
  "sources": {
    "cpu":     { "shell": "{ head -1 /proc/stat; sleep 1; head -1 /proc/stat; } | awk '{u = $2 + $3 + $4; t = u + $5 + $6 + $7 + $8 + $9} NR == 1 {u1 = u; t1 = t} NR == 2 {print (t > t1) ? int((u - u1) * 100 / (t - t1)) : 0}'", "every": 10 },
    "memory":  { "shell": "awk '/^MemTotal:/ {t = $2} /^MemAvailable:/ {a = $2} END {print 100 - int(a * 100 / t)}' /proc/meminfo", "every": 10 },
    "disk":    { "shell": "df -H / | awk 'NR==2 {print $4}'", "every": 300 },
    "battery": { "shell": "cat /sys/class/power_supply/BAT*/capacity 2>/dev/null | head -1 | sed 's/$/%/' | grep . || echo AC", "every": 60 },
    "uptime":  { "shell": "uptime | sed -E 's/.*up +([^,]+),.*/\\1/'", "every": 60 }
  },
  "widgets": [
    { "type": "card", "at": [0, 0, 2, 1], "caption": "CPU", "value": "{{cpu}}%",
      "color": [ { "at": 0, "color": "up" }, { "at": 60, "color": "accent" }, { "at": 85, "color": "down" } ] },
    { "type": "card", "at": [2, 0, 2, 1], "caption": "MEMORY", "value": "{{memory}}%",
      "color": [ { "at": 0, "color": "up" }, { "at": 60, "color": "accent" }, { "at": 85, "color": "down" } ] },
    { "type": "card", "at": [4, 0, 2, 1], "caption": "BATTERY", "value": "{{battery}}",
      "color": [ { "at": 0, "color": "down" }, { "at": 20, "color": "accent" }, { "at": 50, "color": "up" } ] },
    { "type": "card", "at": [0, 1, 3, 1], "caption": "DISK FREE", "value": "{{disk}}" },
    { "type": "card", "at": [3, 1, 3, 1], "caption": "UPTIME", "value": "{{uptime}}", "size": 18 }
  ]
}
)";

// Has no "sources" because its labels are fixed. "rows" is a plain count here, where the screens
// with cards list a height for each row. The Home button refers to a screen by the name "home", so
// that name has to match the target.
constexpr std::string_view kButtons = R"({
  "title": "Buttons",
  "header": "Buttons",
  "grid": { "cols": 3, "rows": 2 },
  "widgets": [
    { "type": "button", "at": [0, 0], "label": "Previous", "icon": "prev", "action": { "kind": "media", "usage": 182 } },
    { "type": "button", "at": [1, 0], "label": "Play/Pause", "icon": "play", "action": { "kind": "media", "usage": 205 } },
    { "type": "button", "at": [2, 0], "label": "Next", "icon": "next", "action": { "kind": "media", "usage": 181 } },
    { "type": "button", "at": [0, 1], "label": "Lock", "icon": "power",
      "action": { "kind": "keystroke", "key": "l", "modifiers": ["command"] } },
    { "type": "button", "at": [1, 1], "label": "Firefox", "icon": "wifi",
      "action": { "kind": "openApp", "bundleID": "firefox-esr", "name": "Firefox ESR" } },
    { "type": "button", "at": [2, 1], "label": "Home", "icon": "home", "action": { "kind": "showScreen", "screen": "home" } }
  ]
}
)";

// Its sources run no command and fetch no address; they name keys whose values are pushed from
// outside, and the two text lines show the commands that set them. The "is" words are written in
// lower case, the form in which parseColorRule stores them; a status other than these two matches
// neither color. Both texts share one cell, and "valign" puts the second at its bottom so they do
// not cover each other.
constexpr std::string_view kPushed = R"({
  "title": "Pushed",
  "header": "Pushed",
  "grid": { "cols": 1, "rows": [96, 64, 48] },
  "sources": {
    "status": { "push": "build.status", "expires": 3600 },
    "note":   { "push": "build.note" }
  },
  "widgets": [
    { "type": "card", "at": [0, 0], "caption": "STATUS", "value": "{{status}}",
      "color": [ { "is": "passing", "color": "up" }, { "is": "failing", "color": "down" } ] },
    { "type": "card", "at": [0, 1], "caption": "NOTE", "value": "{{note}}", "size": 18, "align": "left" },
    { "type": "text", "at": [0, 2], "text": "tarn set build.status passing", "color": "text-dim" },
    { "type": "text", "at": [0, 2], "valign": "bottom", "text": "tarn set build.note hello", "color": "text-dim" }
  ]
}
)";

// Used twice, by the "blank" catalog entry and by emptyGrid, so an edit here changes both.
constexpr std::string_view kBlank = R"({
  "title": "New Screen",
  "header": "New Screen",
  "grid": { "cols": 3, "rows": 3 },
  "widgets": []
}
)";

}  // namespace

// The list is built on the first call and lives until the program ends, so callers may keep
// references into it. Initialization of a local static is thread-safe.
const std::vector<ScreenTemplate>& ScreenTemplate::catalog() {
    static const std::vector<ScreenTemplate> templates = {
        {"system", "System Stats", "gauge.with.dots.needle.33percent", std::string(kSystem)},
        {"cards", "Stat Cards", "rectangle.grid.2x2", std::string(kCards)},
        {"buttons", "Button Grid", "square.grid.3x2", std::string(kButtons)},
        {"pushed", "Pushed Values", "arrow.down.to.line", std::string(kPushed)},
        {"blank", "Blank", "doc", std::string(kBlank)},
    };
    return templates;
}

// Kept apart from catalog, so code that walks the catalog does not meet this entry. It is also a
// local static, and the returned reference stays valid.
const ScreenTemplate& ScreenTemplate::emptyGrid() {
    static const ScreenTemplate grid{"screen", "Empty Grid", "square.grid.3x3", std::string(kBlank)};
    return grid;
}

// Returns base itself if it is free, otherwise base with the first free number from 2 up.
// Comparison ignores case, but the result keeps the case of base and has no extension. With
// "System.json", "system-2.JSON" and "notes.txt" present, "system" becomes "system-3".
std::string ScreenTemplate::uniqueName(std::string_view base,
                                       const std::vector<std::string>& existing) {
    std::set<std::string> stems;
    for (const auto& name : existing) {
        // Only screen files can clash with the new one.
        const auto dot = name.rfind('.');
        // Splits at the last dot, so "my.screen.json" has the stem "my.screen". Names without a
        // dot are skipped before substr could be called with npos.
        if (dot == std::string::npos || unicode::lowerCase(name.substr(dot)) != ".json") continue;
        stems.insert(unicode::lowerCase(name.substr(0, dot)));
    }
    if (!stems.contains(unicode::lowerCase(base))) return std::string(base);
    // Needs no upper limit: the set of stems is finite, so some number is free.
    for (int n = 2;; ++n) {
        std::string candidate = std::string(base) + "-" + std::to_string(n);
        if (!stems.contains(unicode::lowerCase(candidate))) return candidate;
    }
}

}  // namespace tarn
