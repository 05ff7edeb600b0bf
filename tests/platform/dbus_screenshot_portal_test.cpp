/*
 * Runs the screenshot tool against a fake portal that answers over a private session bus. A
 * capture calls the portal, which saves a picture and later signals its address or a cancel; the
 * tool then moves the picture to a file or puts it on the clipboard and reports the outcome. The
 * application, the bus and the portal are shared by the suite, so the order of the tests matters.
 */
#include "platform/linux/dbus_screenshot_portal.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <filesystem>

#include "support/private_dbus.h"
#include "support/temp_dir.h"

namespace tarn {

// A stand-in portal on its own bus connection and thread: saves a small
// picture and answers with `code` on the request's path.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
    Q_PROPERTY(uint version READ version)
public:
    FakePortal(QDBusConnection bus, std::filesystem::path folder)
        : bus_(std::move(bus)), folder_(std::move(folder)) {}
    uint version() const { return 2; }

    // Atomic because the test's thread and the portal's thread both use them: the test sets the
    // code and reads back the flag.
    std::atomic<uint> code{0};
    std::atomic<bool> interactive{false};

public slots:
    // QtDBus fills in the trailing message parameter itself; it is not part of the method that
    // callers see. It is needed here for the sender's name.
    QDBusObjectPath Screenshot(const QString&, const QVariantMap& options,
                               const QDBusMessage& message) {
        interactive = options.value("interactive").toBool();
        // Follows the portal convention, so the caller can work out the path before it calls. A
        // sender ":1.42" with the token "t1" gives the ending "request/1_42/t1": the colon is
        // dropped and dots become underscores.
        QString path = "/org/freedesktop/portal/desktop/request/" +
                       message.service().mid(1).replace('.', '_') + "/" +
                       options.value("handle_token").toString();
        auto picture = folder_ / ("portal-" + std::to_string(++count_) + ".png");
        QImage image(4, 3, QImage::Format_RGB32);
        image.fill(Qt::red);
        image.save(QString::fromStdString(picture.string()));
        // The zero timer puts the signal off until this slot has returned, so the caller's reply
        // with the path is not held up by it. With this object as context, it runs in the portal's
        // thread.
        QTimer::singleShot(0, this, [this, path, picture] {
            auto signal =
                QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
            signal
                << code.load()
                << QVariantMap{
                       {"uri",
                        QUrl::fromLocalFile(QString::fromStdString(picture.string())).toString()}};
            bus_.send(signal);
        });
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection bus_;
    std::filesystem::path folder_;
    int count_ = 0;
};

namespace {

// One private bus and one portal for the whole suite: the process keeps its
// first session bus connection.
class DBusScreenshotPortalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One application for all: it closes the session bus when it goes.
        static int argc = 0;
        // The application must exist before the bus is used, and argc is static because Qt keeps a
        // reference to it.
        app = new QGuiApplication(argc, nullptr);
        privateBus = new PrivateDBus;
        privateBus->becomeSessionBus();
    }

    // The thread goes first, while the bus still runs. It has to be quit and waited for before the
    // delete, since destroying a running QThread aborts the program.
    static void TearDownTestSuite() {
        if (portalThread) {
            portalThread->quit();
            portalThread->wait();
            delete portalThread;
            portalThread = nullptr;
        }
        delete privateBus;
        delete app;
    }

    void SetUp() override {
        if (privateBus->address().empty()) GTEST_SKIP() << "no dbus-daemon to run a private bus";
        // The portal outlives a single test, so a cancel code set by one must not leak into the
        // next.
        if (portal) portal->code = 0;
    }

    // Serves the portal from a thread of its own: the test's blocking calls
    // must not wait on the thread that would answer them.
    void startPortal() {
        if (portalThread) return;
        portalThread = new QThread;
        portalThread->start();
        std::atomic<bool> ready = false;
        // Lives in the portal's thread, so the call below is queued and runs there. That makes the
        // portal and its timers belong to that thread.
        auto* starter = new QObject;
        starter->moveToThread(portalThread);
        QMetaObject::invokeMethod(starter, [starter, &ready] {
            auto bus = QDBusConnection::connectToBus(QString::fromStdString(privateBus->address()),
                                                     "portal");
            portal = new FakePortal(bus, pictures.path());
            bus.registerObject(
                "/org/freedesktop/portal/desktop", portal,
                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
            // Claimed last, so the portal is complete once its name can be found.
            bus.registerService("org.freedesktop.portal.Desktop");
            // Lets the portal be deleted in its own thread as that thread ends, which is why the
            // teardown does not delete it.
            QObject::connect(portalThread, &QThread::finished, portal, &QObject::deleteLater);
            starter->deleteLater();
            // Must stay the last step: the flag is a local of the waiting function, which may
            // return as soon as it is set. It also tells the waiting thread that the portal
            // pointer is ready.
            ready = true;
        });
        while (!ready) QThread::msleep(1);
    }

    // Starts a capture and runs an event loop until the outcome is there, checking for it at
    // intervals of 5 ms. After 5 seconds it gives up and returns nullopt, so a lost answer fails
    // the test instead of hanging it. An outcome delivered before the loop starts is found at the
    // first check.
    std::optional<ScreenshotTool::Outcome> captureAndWait(DBusScreenshotPortal& tool,
                                                          bool interactive,
                                                          std::optional<std::string> file) {
        std::optional<ScreenshotTool::Outcome> outcome;
        auto handle =
            tool.capture(interactive, file, [&](ScreenshotTool::Outcome o) { outcome = o; });
        QEventLoop loop;
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (outcome) loop.quit();
        });
        poll.start(5);
        loop.exec();
        return outcome;
    }

    TempDir dir;

    static inline QGuiApplication* app = nullptr;
    static inline PrivateDBus* privateBus = nullptr;
    static inline QThread* portalThread = nullptr;
    static inline FakePortal* portal = nullptr;
    // Shared like the portal that saves into it, whereas dir is new for each test.
    static inline TempDir pictures;
};

// Runs before any test starts the portal.
TEST_F(DBusScreenshotPortalTest, UnavailableWithoutAPortalOnTheBus) {
    // gtest runs the tests of a suite in the order written unless told to shuffle. Once started,
    // the portal stays up until the suite ends, so this test has to remain first.
    DBusScreenshotPortal tool;
    EXPECT_FALSE(tool.available());
}

TEST_F(DBusScreenshotPortalTest, MovesThePicturesToTheFileAskedFor) {
    startPortal();
    DBusScreenshotPortal tool;
    ASSERT_TRUE(tool.available());
    auto target = dir.path() / "Screenshot at 10.00.00.png";
    auto outcome = captureAndWait(tool, true, target.string());
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->tool, "xdg-desktop-portal");
    EXPECT_TRUE(outcome->result.succeeded()) << outcome->result.errorOutput;
    EXPECT_TRUE(portal->interactive);
    EXPECT_EQ(QImage(QString::fromStdString(target.string())).size(), QSize(4, 3));
    // An empty folder shows that the picture was moved and not copied.
    EXPECT_TRUE(std::filesystem::is_empty(pictures.path()));
}

TEST_F(DBusScreenshotPortalTest, PutsThePictureOnTheClipboardOrReportsACancel) {
    startPortal();
    DBusScreenshotPortal tool;
    // No file name means the clipboard. The portal's picture must be gone afterwards here too.
    auto copied = captureAndWait(tool, false, std::nullopt);
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->result.succeeded()) << copied->result.errorOutput;
    EXPECT_FALSE(portal->interactive);
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(4, 3));
    EXPECT_TRUE(std::filesystem::is_empty(pictures.path()));

    // Code 1 is the portal's answer for a cancel, and it comes back as exit status 1 with a
    // readable message.
    portal->code = 1;
    auto cancelled = captureAndWait(tool, true, (dir.path() / "x.png").string());
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(cancelled->result.exitStatus, 1);
    EXPECT_EQ(cancelled->result.errorOutput, "the screenshot was cancelled");
}

}  // namespace
}  // namespace tarn

#include "dbus_screenshot_portal_test.moc"
