// Reading and validating a screen file of about 12.5 KB with 30 widgets.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "screens/screen_parser.h"

namespace {

// Builds the i-th widget as JSON text. i % 6 picks the kind, so 30 widgets hold five of each. The
// columns follow from it: remainders 0 and 3 sit at x 8, 1 and 4 at x 170, 2 and 5 at x 320. A
// kind added to the switch must keep that order or widgets land on each other.
std::string widget(int i) {
    // Three widgets to a row, rows 24 apart: i = 7 gives row 2 and y = 88, and 7 % 6 = 1 makes it
    // a card. The last, i = 29, is in row 9 at y = 256.
    const int row = i / 3;
    const int y = 40 + row * 24;
    switch (i % 6) {
        case 0:
            return R"({ "type": "text", "x": 8, "y": )" + std::to_string(y) +
                   R"(, "w": 150, "h": 16, "text": "CPU {{cpu | round 1}}% on {{host}}", "size": 14, "align": "left", "hidden": "{{weather.alert}}",
      "colorBy": "{{cpu}}", "color": [ { "at": 0, "color": "up" }, { "at": 60, "color": "accent" }, { "at": 85, "color": "down" },
        { "is": "idle", "color": "text-dim" }, { "is": "off", "color": "text-mute" }, { "is": "busy", "color": "#FF8000" } ] })";
        case 1:
            return R"({ "type": "card", "x": 170, "y": )" + std::to_string(y) +
                   R"(, "w": 140, "h": 28, "caption": "MEM", "value": "{{memory}}%", "size": 14,
      "bg": "surface-alt", "border": "border", "borderWidth": 1, "radius": 6, "captionColor": "text-mute", "align": "right", "colorBy": "{{memory}}",
      "color": [ { "at": 0, "color": "up" }, { "at": 70, "color": "accent" }, { "at": 90, "color": "down" },
        { "is": "n/a", "color": "text-mute" }, { "is": "full", "color": "#FF2020" } ] })";
        case 3:
            return R"({ "type": "bar", "x": 8, "y": )" + std::to_string(y) +
                   R"(, "w": 150, "h": 20, "value": "{{cpu}}", "max": 100, "track": "surface", "border": "border",
      "color": [ { "at": 0, "color": "up" }, { "at": 40, "color": "text" }, { "at": 60, "color": "accent" },
        { "at": 75, "color": "#FF8000" }, { "at": 85, "color": "down" } ],
      "borderWidth": 1, "radius": 4, "inset": 2, "visible": "{{cpu}}" })";
        case 4:
            return R"({ "type": "button", "x": 170, "y": )" + std::to_string(y) +
                   R"(, "w": 140, "h": 22, "label": "Lock", "icon": "power", "size": 14, "bg": "surface-alt", "border": "border", "borderWidth": 1, "radius": 8, "color": "text",
      "action": { "kind": "keystroke", "key": "q", "modifiers": ["control", "command"] }, "hidden": "{{host | lower}}" })";
        case 5:
            return R"({ "type": "sparkline", "x": 320, "y": )" + std::to_string(y) +
                   R"(, "w": 150, "h": 20, "value": "{{cpu}}", "points": 4, "min": 0, "max": 100,
      "color": "accent", "bg": "surface", "visible": "{{cpu | round}}" })";
        // Reached for remainder 2 alone, the third column of every other row.
        default:
            return R"({ "type": "box", "x": 320, "y": )" + std::to_string(y) +
                   R"(, "w": 150, "h": 20, "bg": "#203040", "border": "accent", "borderWidth": 2, "radius": 4,
      "frames": [ { "for": 0.5, "w": 150, "bg": "up" }, { "for": 0.5, "w": 100, "bg": "accent" }, { "for": 0.5, "w": 50, "bg": "down" },
        { "for": 0.25, "x": 330, "w": 40, "h": 16, "bg": "surface-alt" }, { "for": 0.25, "x": 340, "w": 30, "h": 12, "bg": "text-dim" },
        { "for": 0.25, "x": 350, "w": 20, "h": 8, "bg": "accent-fill" }, { "for": 0.25, "x": 360, "w": 10, "h": 4, "bg": "#102030" } ] })";
    }
}

// Joins a fixed head, the 30 widgets and the closing brackets. In the head, the parenthesis in the
// awk command is followed by a brace; one followed directly by a double quote would end the raw
// string early.
std::string screenFile() {
    std::string text = R"({
  "title": "Benchmark",
  "header": { "title": "Benchmark on {{host}}", "detail": "load {{cpu | round 1}}% {{weather.temp}}" },
  "background": "bg",
  "sources": {
    "cpu": { "builtin": "cpu", "every": 2, "decimals": 1 },
    "memory": { "shell": "free | awk '/Mem/ {print int($3 / $2 * 100)}'", "every": 10 },
    "host": { "shell": "hostname -s", "every": 3600 },
    "weather": { "url": "https://example.com/api/v1/weather?city=Oslo&units=metric", "field": "current",
      "headers": { "Accept-Language": "en", "X-Api-Key": "0123456789abcdef0123456789abcdef" }, "every": 900, "decimals": 1 }
  },
  "widgets": [
)";
    for (int i = 0; i < 30; ++i) {
        // JSON allows no comma after the last element, so widget 29 gets a line break alone.
        text += "    " + widget(i) + (i < 29 ? ",\n" : "\n");
    }
    return text + "  ]\n}\n";
}

void BM_ReadScreenFileWith30Widgets(benchmark::State& state) {
    // Made outside the loop, so putting the text together is not timed.
    const std::string file = screenFile();
    for (auto _ : state) {
        auto result = tarn::ScreenParser::parse(file, "bench", "bench.json");
        // A single finding of whatever severity stops the run, even when a screen came back, so a
        // change to the file format shows up here instead of skewing the time.
        if (!result.screen || !result.issues.empty()) {
            for (const auto& issue : result.issues)
                std::fprintf(stderr, "%s\n", issue.text().c_str());
            // SkipWithError does not leave the loop by itself, hence the break after it.
            state.SkipWithError("the benchmark file does not read cleanly");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    state.counters["bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_ReadScreenFileWith30Widgets)->Unit(benchmark::kMicrosecond);

}  // namespace
