// The "snapshot" command over a real pseudo-terminal: the PNG it writes holds
// the emulated panel as drawn, widened from RGB565 by repeating top bits.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QGuiApplication>
#include <QImage>
#include <filesystem>
#include <optional>
#include <set>

#include "emulator/panel/panel_painter.h"
#include "emulator_link.h"
#include "pages/rgb565.h"
#include "platform/linux/qt_png_encoder.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

class SnapshotOnEmulatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
        link.prepare = [](DeviceServices& made) {
            made.pngEncoder = std::make_unique<QtPngEncoder>();
        };
        ASSERT_EQ(link.start(dir.path(), {}), "");
        link.emulator->call([](EmulatedDevice& device) {
            device.framebuffer = [&device] { return panelFramebuffer(device); };
            return 0;
        });
        ASSERT_TRUE(link.drain());
    }
    void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }

    NotifyChannel::Reply command(const std::string& text) {
        std::optional<NotifyChannel::Reply> reply;
        link.manager->handleNotifyRequest({"snapshot", text},
                                          [&](NotifyChannel::Reply r) { reply = std::move(r); });
        if (!link.pumpUntil([&] { return reply.has_value(); }))
            return {.ok = false, .message = "(no reply)"};
        return *reply;
    }

    // The file's pixels equal the panel's frame buffer widened.
    void expectThePanel(const std::string& file) {
        const auto panel = link.emulator->call(
            [](EmulatedDevice& device) { return panelFramebuffer(device); });
        QImage image(QString::fromStdString(file), "PNG");
        ASSERT_EQ(image.size(), QSize(480, 320)) << file;
        EXPECT_FALSE(image.hasAlphaChannel());
        int differing = 0;
        std::set<QRgb> colours;
        for (int y = 0; y < 320; ++y)
            for (int x = 0; x < 480; ++x) {
                const auto c = RGB565::unpackReplicated(panel[static_cast<size_t>(y * 480 + x)]);
                colours.insert(image.pixel(x, y));
                differing += image.pixel(x, y) != qRgb(c.r, c.g, c.b);
            }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(colours.size(), 2u);  // the home page, not a blank panel
    }

    int argc = 1;
    char name[16] = "device_tests";
    char* argv[2] = {name, nullptr};
    QGuiApplication app{argc, argv};
    TempDir dir;
    EmulatorLink link;
};

TEST_F(SnapshotOnEmulatorTest, WritesThePanelToEachKindOfPath) {
    // Empty: into Snapshots in the data folder, made on the way.
    auto reply = command("");
    ASSERT_TRUE(reply.ok) << reply.message.value_or("");
    EXPECT_EQ(std::filesystem::path(*reply.path).parent_path(),
              dir.path() / "data" / "Tarn" / "Snapshots");
    EXPECT_TRUE(std::filesystem::path(*reply.path).filename().string().starts_with("tarn-"));
    expectThePanel(*reply.path);

    // An existing folder: the timestamped file inside it.
    std::filesystem::create_directory(dir.path() / "shots");
    reply = command((dir.path() / "shots").string());
    ASSERT_TRUE(reply.ok) << reply.message.value_or("");
    EXPECT_EQ(std::filesystem::path(*reply.path).parent_path(), dir.path() / "shots");
    expectThePanel(*reply.path);

    // Anything else names the file itself.
    const auto file = (dir.path() / "panel.png").string();
    reply = command(file);
    ASSERT_TRUE(reply.ok) << reply.message.value_or("");
    EXPECT_EQ(reply.path, file);
    expectThePanel(file);
}

// The pane shows why the last capture failed beside the last snapshot; "not
// connected" stops being true when the device is back.
TEST_F(SnapshotOnEmulatorTest, NotConnectedGoesWhenTheDeviceComesBack) {
    ASSERT_TRUE(command("").ok);
    link.emulator->unplug();
    ASSERT_TRUE(link.pumpUntil([&] { return !link.manager->state().isConnected(); }));
    bool failed = false;
    link.manager->snapshots().capture([&](const SnapshotResult& result) { failed = !result; });
    EXPECT_TRUE(failed);
    EXPECT_EQ(link.manager->snapshots().fields().error, "Tarn is not connected to the device");

    ASSERT_TRUE(link.emulator->plug());
    link.manager->attachDevice({2, link.emulator->linkPath()});
    ASSERT_TRUE(link.pumpUntil([&] { return link.manager->state().isConnected(); }));
    EXPECT_EQ(link.manager->snapshots().fields().error, std::nullopt);
    EXPECT_TRUE(link.manager->snapshots().fields().snapshot.has_value());
}

}  // namespace
}  // namespace tarn
