// The Diagnostics pane's device screen linked to the emulated device over a
// pseudo-terminal: captures, a device that does not answer, saving the PNG
// and, on an X server of our own, copying it for another program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>
#include <filesystem>

#include "device/emulator_link.h"
#include "pages/rgb565.h"
#include "support/pane_fixture.h"
#include "support/temp_dir.h"
#include "views/diagnostics_view.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;

// testPattern() depends on these sizes: 480 / 15 gives 32 red levels and 320 / 5 gives 64 green
// ones, which fill their 5 and 6 bits exactly. A wider or taller panel would spill into the
// neighbouring bits.
constexpr int kWidth = 480;
constexpr int kHeight = 320;

// Every 5- and 6-bit level in some pixel, so widening is checked throughout.
std::vector<uint16_t> testPattern() {
    // Red steps every 15 columns, green every 5 rows and blue along the diagonal. Pixel (30, 10)
    // has red 2, green 2 and blue 40 & 31 = 8, which packs to 4096 + 64 + 8 = 0x1048.
    std::vector<uint16_t> pixels(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            pixels[static_cast<size_t>(y * kWidth + x)] =
                static_cast<uint16_t>(((x / 15) << 11) | ((y / 5) << 5) | ((x + y) & 31));
    return pixels;
}

// The number of pixels of the image that differ from the pattern widened.
int differingPixels(const QImage& image) {
    // A wrong size, or the null image of a failed load, gives -1, so it can never pass for the 0
    // of a perfect match.
    if (image.size() != QSize(kWidth, kHeight)) return -1;
    const auto pattern = testPattern();
    int differing = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const auto c = RGB565::unpackReplicated(pattern[static_cast<size_t>(y * kWidth + x)]);
            // The comparison covers alpha too: qRgb() is fully opaque, so a translucent pixel
            // counts as different.
            differing += image.pixel(x, y) != qRgb(c.r, c.g, c.b);
        }
    return differing;
}

// Holds the temporary folder, the link and the view in the order they depend on each other, so
// destruction takes the view first and the folder last. The view is made in start(), since it
// needs the link's manager and a running application.
class EmulatedScreen {
public:
    // Empty on success, else what failed.
    std::string start() {
        if (auto failed = link.start(dir.path(), {}); !failed.empty()) return failed;
        link.emulator->call([](EmulatedDevice& device) {
            device.framebuffer = [] { return testPattern(); };
            return 0;
        });
        // The link must settle before the view exists, so that a later capture does not compete
        // with the first page.
        if (!link.drain()) return "the device did not take the first page";
        view = std::make_unique<DiagnosticsView>(*link.manager);
        return {};
    }
    // True means only that the capture is over, whether it worked or failed. Callers look at the
    // picture or at the error to tell which.
    bool capture(Duration timeout = 5s) {
        DeviceScreenSection& screen = view->screenSection();
        screen.captureButton().click();
        return link.pumpUntil(
            [&] {
                // Qt's own events run between the turns of the link, so the view keeps up while
                // the test waits.
                QCoreApplication::processEvents();
                return !link.manager->snapshots().fields().progress;
            },
            timeout);
    }
    DeviceScreenSection& screen() { return view->screenSection(); }

    TempDir dir;
    EmulatorLink link;
    std::unique_ptr<DiagnosticsView> view;
};

class DiagnosticsOnEmulatorTest : public ::testing::Test {
protected:
    // The application must exist before start() creates widgets. This is SetUp() and not a
    // constructor because ASSERT_EQ needs a void function to return from.
    void SetUp() override {
        paneApplication();
        ASSERT_EQ(device.start(), "");
    }
    EmulatedScreen device;
};

TEST_F(DiagnosticsOnEmulatorTest, CaptureShowsThePanelThenAFailureUnderIt) {
    DeviceScreenSection& screen = device.screen();
    EXPECT_EQ(screen.captureButton().text(), "Capture");
    ASSERT_TRUE(device.capture());
    EXPECT_EQ(differingPixels(screen.picture().image()), 0);
    EXPECT_FALSE(screen.picture().isHidden());
    EXPECT_TRUE(screen.statusText().text().endsWith(" over USB")) << screen.statusText().text().toStdString();
    EXPECT_EQ(screen.captureButton().text(), "Capture Again");
    EXPECT_FALSE(screen.copyButton().isHidden());

    device.link.emulator->call([](EmulatedDevice& d) {
        d.setSnapshotFault(SnapshotFault::silent);
        return 0;
    });
    // The wait is 3 seconds longer than the capture's own limit, so it is that limit that ends the
    // capture and not the test giving up.
    ASSERT_TRUE(device.capture(SnapshotCapture::kAnswerLimit + 3s));
    ASSERT_TRUE(device.link.manager->snapshots().fields().error);
    EXPECT_EQ(screen.errorLine().message().toStdString(),
              *device.link.manager->snapshots().fields().error);
    EXPECT_FALSE(screen.errorLine().isHidden());
    EXPECT_TRUE(screen.statusText().isHidden());
    // The failed capture leaves the earlier picture in place, pixel for pixel.
    EXPECT_EQ(differingPixels(screen.picture().image()), 0);
    EXPECT_FALSE(screen.picture().isHidden());
    EXPECT_TRUE(screen.captureButton().isEnabled());
}

TEST_F(DiagnosticsOnEmulatorTest, SaveWritesThePngOrShowsTheAlert) {
    DeviceScreenSection& screen = device.screen();
    ASSERT_TRUE(device.capture());
    const auto folder = device.dir.path() / "shots";
    std::filesystem::create_directory(folder);
    QString proposed;
    std::optional<QString> chosen;
    // The chooser captures by reference, so setting chosen later changes its next answer. Empty,
    // as at first, stands for a cancelled dialog.
    screen.setChooseSavePath([&](QWidget&, const QString& name) {
        proposed = name;
        return chosen;
    });

    // Cancelled: nothing written.
    screen.saveButton().click();
    EXPECT_TRUE(QRegularExpression("^tarn-\\d{8}-\\d{6}\\.png$").match(proposed).hasMatch())
        << proposed.toStdString();
    EXPECT_TRUE(std::filesystem::is_empty(folder));

    chosen = QString::fromStdString((folder / proposed.toStdString()).string());
    screen.saveButton().click();
    // Naming the format makes the load fail for anything but a PNG, which then counts as -1.
    EXPECT_EQ(differingPixels(QImage(*chosen, "PNG")), 0);
    EXPECT_FALSE(QImage(*chosen, "PNG").hasAlphaChannel());

    // A folder nobody may write into, root included.
    chosen = QStringLiteral("/proc/") + proposed;
    QString alert;
    // The alert runs its own event loop inside click(), so the timer must be set beforehand and
    // fires within that loop. Without reject() the click would never return.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            alert = box->text();
            box->reject();
        }
    });
    screen.saveButton().click();
    // If no alert came up, the text is still empty and this fails.
    EXPECT_TRUE(alert.contains(proposed)) << alert.toStdString();
}

// Not on the fixture, whose SetUp() would create an application first: a process can hold only
// one, and this test needs it on an X server.
TEST(DiagnosticsClipboard, CopyLeavesThePanelAsPngForOtherPrograms) {
    if (!startXvfbApplication())
        GTEST_SKIP() << "needs Xvfb and a process of its own (ctest runs it so)";
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        GTEST_SKIP() << "needs xclip (scripts/setup installs it)";
    EmulatedScreen device;
    ASSERT_EQ(device.start(), "");
    ASSERT_TRUE(device.capture());
    device.screen().copyButton().click();

    // Another X client asks for the PNG while our event loop serves it.
    QProcess reader;
    reader.start(QStringLiteral("xclip"),
                 {"-selection", "clipboard", "-target", "image/png", "-out"});
    ASSERT_TRUE(reader.waitForStarted());
    // On X11 the owner of the clipboard hands over the data when asked, so this process must keep
    // handling events while xclip waits. Waiting in one long call would starve it. The limit is
    // 500 rounds of up to 10 ms, about 5 seconds.
    for (int i = 0; i < 500 && reader.state() != QProcess::NotRunning; ++i) {
        QCoreApplication::processEvents();
        reader.waitForFinished(10);
    }
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    EXPECT_EQ(differingPixels(QImage::fromData(reader.readAllStandardOutput(), "PNG")), 0);
}

}  // namespace
}  // namespace tarn
