// One keystroke in the screen editor: a commit that changes one caption of a
// 6 x 5 grid of 30 widgets of every kind, which compares the documents,
// writes the text and parses it for the preview. The save it schedules never
// runs here.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "base/scheduler.h"
#include "base/undo_manager.h"
#include "editor/screen_editor_model.h"

namespace tarn {
namespace {

// Time stands still: the delayed save is never due.
class StillScheduler : public Scheduler {
public:
    MonoTime now() const override { return {}; }
    WallTime wallNow() const override { return {}; }
    void post(std::function<void()>) override {}
    TaskHandle after(Duration, std::function<void()>) override { return {}; }
    TaskHandle every(Duration, std::function<void()>) override { return {}; }
};

std::string widget(int i) {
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

std::string screenFile() {
    std::string file = R"({"title": "Bench", "grid": {"cols": 6, "rows": 5, "gap": 4},
        "sources": {"up": {"shell": "cut -d' ' -f1 /proc/loadavg", "every": 5}}, "widgets": [)";
    for (int i = 0; i < 30; ++i) file += (i ? ",\n" : "\n") + widget(i);
    return file + "]}";
}

void BM_KeystrokeCommit(benchmark::State& state) {
    StillScheduler scheduler;
    const std::string bytes = screenFile();
    ScreenEditorModel model(
        "/nonexistent/bench.json", nullptr, scheduler,
        [&](const std::filesystem::path&) -> Result<std::string, std::string> { return bytes; });
    auto undo = std::make_shared<UndoManager>();
    model.setUndoManager(undo);
    if (!model.document() || !model.screen()) {
        state.SkipWithError("the bench screen does not open or does not parse");
        return;
    }
    ScreenDocument typed[2] = {*model.document(), *model.document()};
    typed[0].widgets[10].setString("caption", "CPUs");
    typed[1].widgets[10].setString("caption", "CPU");
    const std::string key = typed[0].widgets[10].id.uuidString() + "|caption";
    size_t n = 0;
    for (auto _ : state) {
        model.commit(typed[n++ % 2], "Change Caption", key);
        benchmark::DoNotOptimize(model.screen());
    }
    if (!model.screen()) state.SkipWithError("the preview failed");
    state.counters["nodes"] = static_cast<double>(model.lastNodeCount());
}
BENCHMARK(BM_KeystrokeCommit)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarn
