// One new frame line reaching the Diagnostics pane, shown offscreen, while the
// log is full (300 traffic lines, 200 of them events): the lists take the
// line in and the pane paints, scrolled to the frame log's top where the
// newest line arrives. "paints" counts the pane's paint events per line.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QEvent>
#include <QListView>
#include <QScrollBar>

#include "device/device_manager.h"
#include "support/fake_device_services.h"
#include "views/diagnostics_view.h"

namespace tarn {
namespace {

class DiagnosticsPaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

void BM_DiagnosticsNewFrameLine(benchmark::State& state) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "bench_diagnostics_view";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    FakeDeviceServices services;
    DeviceManager manager(services.make(), false);
    auto& log = manager.fields().diagnostics;
    const WallTime start = std::chrono::system_clock::now();
    for (int i = 0; i < 300; ++i)
        log.append({UUID::random(), start,
                    i < 200 ? LogEntry::Direction::system : LogEntry::Direction::received,
                    "line " + std::to_string(i)},
                   i < 200);
    DiagnosticsView view(manager);
    view.resize(880, 640);
    view.show();
    app.processEvents();
    view.verticalScrollBar()->setValue(view.frameLog().mapTo(view.widget(), QPoint()).y());
    app.processEvents();
    DiagnosticsPaintCounter counter;
    app.installEventFilter(&counter);
    int sequence = 0;
    for (auto _ : state) {
        log.append({UUID::random(), std::chrono::system_clock::now(), LogEntry::Direction::sent,
                    "ping seq=" + std::to_string(++sequence)},
                   false);
        manager.fields().onChange();
        app.processEvents();
    }
    app.removeEventFilter(&counter);
    state.counters["paints"] =
        benchmark::Counter(counter.paints, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_DiagnosticsNewFrameLine)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarn
