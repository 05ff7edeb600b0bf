// Painting a grid of 12 keys into an image: four app icons, four emoji and
// four device glyphs, as the Macros pane shows them at 696 points.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <filesystem>
#include <fstream>
#include <optional>

#include "views/key_canvas.h"

namespace {

using namespace tarn;

// Four applications with image icons in a data folder of their own.
std::filesystem::path makeApplications() {
    // The folder serves as XDG_DATA_HOME, where desktop entries are looked up under applications/.
    // Each entry names its icon by absolute path, so no icon theme is involved.
    auto root = std::filesystem::temp_directory_path() / "tarn-key-canvas-bench";
    std::filesystem::create_directories(root / "applications");
    for (int i = 0; i < 4; ++i) {
        const std::string name = "org.example.App" + std::to_string(i);
        const auto icon = root / (name + ".png");
        QImage image(256, 256, QImage::Format_ARGB32);
        // Hues 0, 90, 180 and 270 tell the four icons apart.
        image.fill(QColor::fromHsv(i * 90, 200, 220));
        image.save(QString::fromStdString(icon.string()));
        std::ofstream(root / "applications" / (name + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=App " << i << "\nExec=true\nIcon="
            << icon.string() << "\n";
    }
    return root;
}

MacroGrid benchGrid() {
    static const char* const emoji[] = {"🔥", "🎵", "📁", "🙂"};
    static const DeviceIcon icons[] = {DeviceIcon::mute, DeviceIcon::play, DeviceIcon::wifi,
                                       DeviceIcon::trash};
    MacroGrid grid;
    for (int i = 0; i < 12; ++i) {
        MacroButton key;
        key.label = "Key " + std::to_string(i + 1);
        // Keys 0 to 3 name the entries written by makeApplications, so the ids must match the file
        // names there; 4 to 7 take an emoji and 8 to 11 a glyph. Key 9, for instance, gets
        // icons[1], play, with tint 4 and an active toggle.
        if (i < 4) {
            key.action = MacroAction::openApp({"org.example.App" + std::to_string(i), "App"});
            key.appIcon = true;
        } else {
            key.action = MacroAction::media(MediaKey::mute);
            if (i < 8)
                key.emoji = emoji[i - 4];
            else
                key.icon = icons[i - 8];
        }
        key.tint = static_cast<KeyTint>(i % 5);
        key.isToggle = key.isActive = i % 3 == 0;
        grid.push_back(std::move(key));
    }
    return grid;
}

void BM_PaintTwelveKeys(benchmark::State& state) {
    // The environment has to be set before QApplication is constructed, which picks the platform
    // then; the final 0 keeps a platform chosen by the caller.
    const auto data = makeApplications();
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QApplication keeps references to argc and argv, so they are declared before it and outlive
    // it.
    int argc = 1;
    char name[] = "bench";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    // The canvas reads and writes the selection through two lambdas that refer to this variable,
    // so it must outlive the canvas.
    std::optional<size_t> selection = 0;
    KeyCanvas canvas({[&] { return selection; }, [&](std::optional<size_t> p) { selection = p; }},
                     {});
    canvas.setButtons(benchGrid());
    canvas.resize(canvas.sizeHint());
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // Cleared on each pass, so translucent pixels blend with black and not with the previous
        // painting.
        image.fill(Qt::black);
        canvas.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    // Saves the last painting for a look at the result, after the timing and only if the variable
    // is set.
    if (const char* out = ::getenv("KEY_CANVAS_BENCH_IMAGE")) image.save(QString::fromUtf8(out));
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_PaintTwelveKeys)->Unit(benchmark::kMillisecond);

}  // namespace
