// The recorder holding the keyboard on an X server of our own, keys pressed
// through XTEST (xdotool), another X client looking on. The suite needs its
// process to itself (CTest runs it so).
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

#include "support/pane_fixture.h"
#include "views/key_monitor.h"
#include "views/pane_kit.h"
#include "views/shortcut_capture_popover.h"
#include "views/shortcut_editor.h"

namespace tarn {
namespace {

// A plain X client with a focused window of its own.
class OtherClient {
public:
    OtherClient() : connection_(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        root_ = screen->root;
        window_ = xcb_generate_id(connection_);
        const uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 600, 400, 50, 50, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK,
                          &mask);
        xcb_map_window(connection_, window_);
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
        sync();
    }
    ~OtherClient() { xcb_disconnect(connection_); }

    bool grabKeyboard() {
        xcb_grab_keyboard_reply_t* reply =
            xcb_grab_keyboard_reply(connection_,
                                    xcb_grab_keyboard(connection_, false, window_, XCB_CURRENT_TIME,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                    nullptr);
        const bool grabbed = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        free(reply);
        return grabbed;
    }
    void ungrabKeyboard() {
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        sync();
    }
    // Key presses received since the last call.
    int keyPresses() {
        sync();
        int presses = 0;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7F) == XCB_KEY_PRESS) ++presses;
            free(event);
        }
        return presses;
    }

private:
    void sync() {
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
    xcb_window_t window_ = 0;
};

void xdotool(const QString& keys) {
    EXPECT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}), 0);
}

TEST(ShortcutCaptureGrab, TheOpenRecorderHoldsTheKeyboardUntilItCloses) {
    if (!startXvfbApplication())
        GTEST_SKIP() << "needs Xvfb and a process of its own (ctest runs it so)";
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        GTEST_SKIP() << "needs xdotool (scripts/setup installs it)";

    KeyChord chord{4, {}};
    QMainWindow window;
    FormSection form;
    ShortcutEditor editor({[&] { return chord; }, [&](KeyChord value) { chord = value; }});
    editor.addTo(form);
    window.setCentralWidget(&form);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    OtherClient other;
    editor.recordButton().click();
    ShortcutCapturePopover& popover = editor.popover();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&popover));
    ASSERT_NE(popover.monitor(), nullptr);
    EXPECT_TRUE(popover.isTrusted());
    EXPECT_EQ(popover.monitor()->way(), KeyMonitor::Way::grab);
    EXPECT_FALSE(popover.allowButton().isVisible());

    // Held: the other client can neither take the keyboard nor hear the
    // keys, though its window has the focus.
    EXPECT_FALSE(other.grabKeyboard());
    xdotool(QStringLiteral("shift+super+4"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chord == KeyChord{33, HIDModifiers{10}}; }, 10000));
    EXPECT_FALSE(popover.isVisible());
    EXPECT_FALSE(editor.isRecording());
    EXPECT_EQ(other.keyPresses(), 0);

    // Closed: released, once the server has taken the ungrab.
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.grabKeyboard(); }, 10000));
    xdotool(QStringLiteral("a"));
    int presses = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (presses += other.keyPresses()) > 0; }, 10000));
    EXPECT_EQ(presses, 1);
    other.ungrabKeyboard();
    EXPECT_EQ(chord, (KeyChord{33, HIDModifiers{10}}));
    window.takeCentralWidget();
}

}  // namespace
}  // namespace tarn
