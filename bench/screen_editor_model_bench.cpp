// One keystroke in the screen editor: a commit that changes one caption of a
// 6 x 5 grid of 30 widgets of every kind, which compares the documents,
// writes the text and parses it for the preview. The save it schedules never
// runs here.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "base/undo_manager.h"
#include "editor/screen_editor_model.h"
#include "editor_bench_screen.h"

namespace tarn {
namespace {

using bench::screenFile;
using bench::StillScheduler;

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
