/*
 * Builds the JSON text of one fixed screen file and supplies a scheduler that runs nothing.
 * screenFile writes the title, the grid and the source "up", then appends what widget returns for
 * 0 to 29, so the two functions have to agree on six columns, five rows and the source's name.
 * Neither keeps state, so the text is the same on each call.
 */
#pragma once
// The editor benchmarks' screen: a 6 x 5 grid of 30 widgets of every kind
// reading one shell source, and a clock whose delayed saves never come due.
#include <string>

#include "base/scheduler.h"

namespace tarn::bench {

// Time stands still: the delayed save is never due.
class StillScheduler : public Scheduler {
public:
    MonoTime now() const override { return {}; }
    WallTime wallNow() const override { return {}; }
    // Drops the function without calling it, as the two timers below do, so code that waits for
    // posted work would wait for ever.
    void post(std::function<void()>) override {}
    TaskHandle after(Duration, std::function<void()>) override { return {}; }
    TaskHandle every(Duration, std::function<void()>) override { return {}; }
};

// Places fill a row first and the kind follows i % 5: 7 gives column 1, row 1 and a bar. With six
// columns and five kinds, each row starts one kind later than the row above.
inline std::string widget(int i) {
    const std::string at = "[" + std::to_string(i % 6) + ", " + std::to_string(i / 6) + "]";
    switch (i % 5) {
        case 0:
            return R"({"type": "card", "at": )" + at +
                   R"(, "caption": "CPU", "value": "{{up | round 1}}%", "captionColor": "text-mute",
                   "color": [{"at": 0, "color": "up"}, {"at": 60, "color": "accent"}, {"at": 85, "color": "down"}]})";
        case 1:
            return R"({"type": "button", "at": )" + at +
                   R"(, "label": "Lock", "bg": "surface-alt", "radius": 8,
                   "action": {"kind": "keystroke", "key": "q", "modifiers": ["control", "command"]}})";
        case 2:
            return R"({"type": "bar", "at": )" + at +
                   R"(, "value": "{{up}}", "max": 100, "color": [{"at": 0, "color": "up"}, {"at": 75, "color": "down"}]})";
        case 3:
            return R"({"type": "sparkline", "at": )" + at +
                   R"(, "value": "{{up}}", "points": 4, "min": 0, "max": 100, "color": "accent"})";
        default:
            return R"({"type": "text", "at": )" + at +
                   R"(, "text": "Load {{up | round 1}} on this host", "size": 14, "align": "center", "hidden": "{{up}}"})";
    }
}

inline std::string screenFile() {
    std::string file = R"({"title": "Bench", "grid": {"cols": 6, "rows": 5, "gap": 4},
        "sources": {"up": {"shell": "cut -d' ' -f1 /proc/loadavg", "every": 5}}, "widgets": [)";
    for (int i = 0; i < 30; ++i) file += (i ? ",\n" : "\n") + widget(i);
    return file + "]}";
}

}  // namespace tarn::bench
