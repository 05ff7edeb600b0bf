// A seeded random walk over the main and settings windows with the emulated
// device: clicks, key presses and drags on visible, enabled widgets, the
// dialogs and menus they open answered at random as they open. Nothing may
// crash, the sanitizers must report nothing and the settings file must still
// read afterwards. TARN_RANDOM_WALK_SEEDS ("1,2,3") and
// TARN_RANDOM_WALK_EVENTS replace the fixed seeds and the event count;
// scripts/random-walk runs new seeds for longer.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "app/main_window.h"
#include "app/settings_view.h"
#include "app/tarn_app.h"
#include "base/files.h"
#include "base/json_value.h"
#include "base/settings.h"
#include "window_walk.h"

namespace tarn {
namespace {

constexpr int kWalkEvents = 400;

std::vector<unsigned> walkSeeds() {
    std::vector<unsigned> seeds;
    if (const char* given = std::getenv("TARN_RANDOM_WALK_SEEDS"); given && *given) {
        std::stringstream list(given);
        std::string seed;
        while (std::getline(list, seed, ','))
            if (!seed.empty()) seeds.push_back(static_cast<unsigned>(std::stoul(seed)));
    }
    if (seeds.empty()) seeds = {1, 2, 3};
    return seeds;
}

int walkEvents() {
    const char* given = std::getenv("TARN_RANDOM_WALK_EVENTS");
    return given && *given ? std::atoi(given) : kWalkEvents;
}

// What a user does, at random but the same for one seed.
class RandomUser {
public:
    RandomUser(WalkedApp& session, unsigned seed) : session_(session), random_(seed) {
        session_.walk().fallback = [this](QWidget& window) { return reply(window); };
        session_.walk().settleMilliseconds = 0;
        session_.walk().checksVisits = false;
    }

    void act(int event) {
        MainWindow& main = session_.app().mainWindow();
        if (!main.isVisible()) main.show();
        if (event % 200 == 100 && !isOpen(session_.app().settingsWindow()))
            clickOn(main.settingsLink());
        replyToOpenDialogs();
        std::vector<QWidget*> targets = candidates();
        if (targets.empty()) return;
        QPointer<QWidget> target = targets[pick(targets.size())];
        const int kind = pick(100);
        if (kind < 55) {
            click(*target);
        } else if (kind < 85) {
            press(*target);
        } else {
            drag(*target);
        }
        session_.walk().settle("random walk");
    }

private:
    static bool isOpen(QWidget* window) { return window && window->isVisible(); }

    size_t pick(size_t count) {
        return std::uniform_int_distribution<size_t>(0, count - 1)(random_);
    }

    QPoint somewhere(QWidget& widget) {
        const QRect r = widget.rect();
        return {r.left() + static_cast<int>(pick(std::max(1, r.width()))),
                r.top() + static_cast<int>(pick(std::max(1, r.height())))};
    }

    // The visible, enabled widgets of the main and settings windows and of
    // the popups open over them; controls weigh more than containers.
    std::vector<QWidget*> candidates() {
        std::vector<QWidget*> controls;
        std::vector<QWidget*> others;
        QWidget* main = &session_.app().mainWindow();
        QWidget* settings = session_.app().settingsWindow();
        for (QWidget* w : QApplication::allWidgets()) {
            if (!w->isVisible() || !w->isEnabled() || w->isWindow()) continue;
            QWidget* top = w->window();
            const bool walked = top == main || top == settings ||
                                (top->windowType() == Qt::Popup && !qobject_cast<QMenu*>(top));
            // The menu bar's Quit would end the walk.
            if (!walked || qobject_cast<QMenuBar*>(w) || qobject_cast<QMenuBar*>(w->parentWidget()))
                continue;
            if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSlider*>(w) ||
                qobject_cast<QTabBar*>(w) || qobject_cast<QAbstractItemView*>(w->parentWidget()))
                controls.push_back(w);
            else
                others.push_back(w);
        }
        for (int copies = 0; copies < 3; ++copies)
            controls.insert(controls.end(), controls.begin(), controls.end());
        controls.insert(controls.end(), others.begin(), others.end());
        return controls;
    }

    // A press may take its widget away before the release.
    void click(QWidget& target) {
        QPointer<QWidget> alive = &target;
        const QPoint at = somewhere(target);
        const size_t how = pick(10);
        const Qt::MouseButton button = how == 1 ? Qt::RightButton : Qt::LeftButton;
        QTest::mousePress(alive, button, {}, at);
        if (alive) QTest::mouseRelease(alive, button, {}, at);
        if (how == 0 && alive) QTest::mouseDClick(alive, Qt::LeftButton, {}, at);
        if (how == 1 && alive) {
            QContextMenuEvent menu(QContextMenuEvent::Mouse, at, alive->mapToGlobal(at));
            QCoreApplication::sendEvent(alive, &menu);
        }
    }

    // Keys that edit, move, confirm and cancel, the window's shortcuts, and
    // a few letters that spell no command.
    void press(QWidget& target) {
        static const std::vector<std::pair<int, Qt::KeyboardModifiers>> keys = {
            {Qt::Key_Tab, {}},
            {Qt::Key_Backtab, Qt::ShiftModifier},
            {Qt::Key_Return, {}},
            {Qt::Key_Escape, {}},
            {Qt::Key_Space, {}},
            {Qt::Key_Up, {}},
            {Qt::Key_Down, {}},
            {Qt::Key_Left, {}},
            {Qt::Key_Right, {}},
            {Qt::Key_Delete, {}},
            {Qt::Key_Backspace, {}},
            {Qt::Key_A, {}},
            {Qt::Key_X, {}},
            {Qt::Key_1, {}},
            {Qt::Key_BraceLeft, {}},
            {Qt::Key_Z, Qt::ControlModifier},
            {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier},
            {Qt::Key_D, Qt::ControlModifier},
            {Qt::Key_T, Qt::ControlModifier},
            {Qt::Key_A, Qt::ControlModifier},
            {Qt::Key_W, Qt::ControlModifier},
        };
        const auto& [key, modifiers] = keys[pick(keys.size())];
        // Taking the focus from another widget may end this one (an edit
        // that commits on leaving rebuilds its pane).
        QPointer<QWidget> alive = &target;
        if (target.focusPolicy() != Qt::NoFocus) target.setFocus(Qt::OtherFocusReason);
        if (alive) QTest::keyClick(alive, static_cast<Qt::Key>(key), modifiers);
    }

    void drag(QWidget& target) {
        QPointer<QWidget> from = &target;
        QWidget* top = target.window();
        const QPoint start = somewhere(target);
        const QPoint end = target.mapFrom(top, somewhere(*top));
        QTest::mousePress(from, Qt::LeftButton, {}, start);
        for (int i = 1; i <= 4 && from; ++i) {
            const QPoint at = start + (end - start) * i / 4;
            QMouseEvent move(QEvent::MouseMove, at, from->mapToGlobal(at), Qt::NoButton,
                             Qt::LeftButton, {});
            QCoreApplication::sendEvent(from, &move);
        }
        if (from) QTest::mouseRelease(from, Qt::LeftButton, {}, end);
    }

    // Dialogs opened without a loop of their own are answered as they open.
    // Held weakly: answering one may delete another.
    void replyToOpenDialogs() {
        std::vector<QPointer<QWidget>> windows;
        for (QWidget* w : QApplication::topLevelWidgets()) windows.emplace_back(w);
        for (const QPointer<QWidget>& w : windows) {
            if (!w || !w->isVisible() || !qobject_cast<QDialog*>(w)) continue;
            if (w == session_.app().settingsWindow()) continue;
            if (!reply(*w) && w && w->isVisible()) session_.walk().dismiss(*w);
        }
    }

    // A message box gets one of its buttons; a file dialog is cancelled; the
    // app chooser opens a row or two, or is cancelled;
    // another dialog is accepted or rejected; a menu item is picked, or the
    // menu closed.
    bool reply(QWidget& window) {
        if (auto* box = qobject_cast<QMessageBox*>(&window)) {
            const auto buttons = box->buttons();
            if (buttons.isEmpty()) return false;
            buttons[pick(buttons.size())]->click();
            return true;
        }
        if (QListWidget* apps = WindowWalk::appChooserList(window)) {
            // None, one or two applications, opened; or the chooser cancelled.
            QStringList names;
            for (int n = static_cast<int>(pick(3)); n > 0 && apps->count() > 0; --n)
                names << apps->item(static_cast<int>(pick(static_cast<size_t>(apps->count()))))
                             ->text();
            names.removeDuplicates();
            const bool open = !names.isEmpty() && pick(3) > 0;
            return (open ? WindowWalk::chooseApps(names) : WindowWalk::cancelAppChooser())(window);
        }
        if (auto* files = qobject_cast<QFileDialog*>(&window)) {
            files->reject();
            return true;
        }
        if (auto* dialog = qobject_cast<QDialog*>(&window)) {
            if (pick(2)) {
                dialog->accept();
            } else {
                dialog->reject();
            }
            return true;
        }
        if (auto* menu = qobject_cast<QMenu*>(&window)) {
            std::vector<QAction*> items;
            for (QAction* action : menu->actions())
                if (action->isEnabled() && action->isVisible() && !action->isSeparator() &&
                    !action->menu() && !action->text().contains("Quit"))
                    items.push_back(action);
            if (items.empty() || pick(4) == 0) return false;
            QAction* item = items[pick(items.size())];
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
            return true;
        }
        return false;
    }

    WalkedApp& session_;
    std::mt19937 random_;
};

class RandomWalkTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(RandomWalkTest, NothingBreaksAndTheSettingsStillRead) {
    const unsigned seed = GetParam();
    const int events = walkEvents();
    // Printed first: a crash ends the process before any failure line.
    std::printf("random walk: seed %u, %d events\n", seed, events);
    std::fflush(stdout);
    SCOPED_TRACE("random walk seed " + std::to_string(seed));
    WalkedApp session;
    ASSERT_EQ(session.start(seed % 2 == 0), "");
    {
        RandomUser user(session, seed);
        for (int event = 0; event < events; ++event) user.act(event);
    }
    session.walk().fallback = {};

    auto text = files::readRegular(FileSettings::defaultFile(), size_t{1} << 30);
    ASSERT_TRUE(text.ok());
    auto parsed = JSONValue::parse(*text);
    ASSERT_TRUE(parsed.ok());
    EXPECT_TRUE(parsed->objectValue());
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomWalkTest, ::testing::ValuesIn(walkSeeds()));

}  // namespace
}  // namespace tarn
