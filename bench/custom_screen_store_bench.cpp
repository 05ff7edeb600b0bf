// The page list the device asks for on every page change, and a reload of an
// unchanged folder, with a screen of 256 shell sources (the most one file may
// have) waiting for approval beside the sample.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/files.h"
#include "editor_bench_screen.h"
#include "screens/custom_screen_store.h"

namespace {

namespace fs = std::filesystem;

std::string crowdedFile() {
    std::string sources;
    std::string reads;
    for (int i = 0; i < 256; ++i) {
        const std::string key = "s" + std::to_string(i);
        sources += (i == 0 ? "\"" : ", \"") + key + R"(": {"shell": "echo )" +
                   std::to_string(i) + R"("})";
        reads += "{{" + key + "}}";
    }
    return R"({"title": "Crowded", "sources": {)" + sources +
           R"(}, "widgets": [{"type": "text", "x": 0, "y": 40, "text": ")" + reads + "\"}]}";
}

// A Screens folder with the waiting screen and the sample, read once.
struct ReadFolder {
    fs::path path;
    tarn::bench::StillScheduler scheduler;
    tarn::ScreenTrust trust;
    std::unique_ptr<tarn::CustomScreenStore> store;

    ReadFolder() {
        std::string name = (fs::temp_directory_path() / "tarn-store-bench-XXXXXX").string();
        path = ::mkdtemp(name.data());
        (void)tarn::files::writeAtomically(path / "crowded.json", crowdedFile());
        (void)tarn::files::writeAtomically(path / "system.json",
                                           tarn::ScreenTemplate::catalog().front().json);
        store = std::make_unique<tarn::CustomScreenStore>(path, trust,
                                                          tarn::CustomScreenStore::Services{
                                                              .scheduler = scheduler});
        store->reload();
    }
    ~ReadFolder() {
        store.reset();
        fs::remove_all(path);
    }
};

void BM_PageListWithAWaitingScreen(benchmark::State& state) {
    ReadFolder folder;
    if (folder.store->screens().size() != 2) state.SkipWithError("the crowded screen did not load");
    for (auto _ : state) benchmark::DoNotOptimize(folder.store->approvedScreens());
}
BENCHMARK(BM_PageListWithAWaitingScreen);

void BM_ReloadOfAnUnchangedFolder(benchmark::State& state) {
    ReadFolder folder;
    for (auto _ : state) folder.store->reload();
}
BENCHMARK(BM_ReloadOfAnUnchangedFolder)->Unit(benchmark::kMillisecond);

}  // namespace
