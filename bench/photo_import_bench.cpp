// Importing one 6000 x 4000 camera-sized JPEG into the photo library: decoding
// at the reduced size, the source JPEG, and the device pixels.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QLinearGradient>
#include <filesystem>

#include "base/background_executor.h"
#include "base/scheduler.h"
#include "info/screensaver_photo_library.h"
#include "platform/linux/qt_photo_imaging.h"

namespace {

using namespace tarn;

std::vector<uint8_t> cameraSizedJpeg() {
    QImage image(6000, 4000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 6000, 4000);
    gradient.setColorAt(0, QColor(30, 90, 160));
    gradient.setColorAt(1, QColor(240, 200, 80));
    painter.fillRect(image.rect(), gradient);
    // The remainders keep each 200-pixel square inside the picture: square 10 lands at 3970, 2330.
    // Hues start again at 0 after 359, which fromHsv needs.
    for (int i = 0; i < 400; ++i)
        painter.fillRect((i * 977) % 5800, (i * 613) % 3800, 200, 200, QColor::fromHsv(i % 360, 200, 220));
    // Painting has to end before the image is saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return {bytes.begin(), bytes.end()};
}

// The import runs on the calling thread; nothing is queued.
class NoExecutor : public BackgroundExecutor {
public:
    // Work handed over here is dropped, so the benchmark can use only calls that finish by
    // themselves, such as importNow.
    void run(std::function<void()>) override {}
};
class NoScheduler : public Scheduler {
public:
    void post(std::function<void()>) override {}
    TaskHandle after(Duration, std::function<void()>) override { return {}; }
    TaskHandle every(Duration, std::function<void()>) override { return {}; }
    MonoTime now() const override { return {}; }
    WallTime wallNow() const override { return {}; }
};

void BM_ImportCameraJpeg(benchmark::State& state) {
    const std::vector<uint8_t> jpeg = cameraSizedJpeg();
    const auto folder = std::filesystem::temp_directory_path() / "tarn-photo-import-bench";
    // Declared before the library, which is given all three, so they are destroyed after it.
    QtPhotoImaging imaging;
    NoExecutor executor;
    NoScheduler scheduler;
    ScreensaverPhotoLibrary library(folder, imaging, executor, scheduler);
    for (auto _ : state) {
        auto result = library.importNow({{"camera.jpg", jpeg}});
        if (!result || result->size() != 1) state.SkipWithError("import failed");
        // Removing the folder is kept out of the timing, and each import starts without the files
        // of the one before.
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        state.ResumeTiming();
    }
    // The JPEG's size depends on the encoder, so the label reports it beside the time.
    state.SetLabel(std::to_string(jpeg.size() / 1024) + " KiB JPEG");
}
// Wall-clock time also counts waiting for the disk, which CPU time would leave out.
BENCHMARK(BM_ImportCameraJpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
