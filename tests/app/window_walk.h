#pragma once
// Walking the app's windows as a user would: the real TarnApp, with the
// emulated device plugged in, on an offscreen screen of 1280 x 800.
//
// The one hook: visited(topLevel, what) is called for every top-level
// window, popover, sheet, menu or picker the walk has just opened (and for
// a window again each time the walk has shown it another pane or tab), while
// it is shown. It records the visit; a check that every window must pass is
// added there, once, and then runs on everything the walks open, at the
// default window size and maximised. TARN_WALK_LOG=1 prints each visit.
// It checks, on the pixels drawn, that every enabled text shown reads at
// 4.5:1 at least on its ground as drawn and that controls (boxes, fields,
// sliders, popup outlines; buttons and scroll bar handles too where the scheme gives them no face
// of their own) and their states stand out at 3:1, that every enabled control shown has an
// accessible name of its own, and toggles every checkable one through its accessibility action, as
// a screen reader does, expecting the saved files and the window to change as a click on it changes
// them; a control is toggled the first time it is met.
//
// Nested event loops (a modal dialog's exec(), QMenu::exec()) block the
// walk, so a timer answers them from inside: each new window there is
// visited first, then handed to the first answer that takes it, else closed
// (a dialog rejected, a menu hidden).
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "support/accessibility_checks.h"

class QApplication;
class QComboBox;
class QListWidget;
class QTimer;

namespace tarn {

class PtyEmulator;
class TarnApp;
class TempDir;

struct WalkVisit {
    std::string what;
    // The top-level's class, as Qt names it.
    std::string className;
    // How many checkable controls were toggled through accessibility.
    int toggled = 0;
};

// The hook: see above.
void visited(QWidget& topLevel, std::string_view what);
// Every visit since the last clear, in order.
std::vector<WalkVisit>& walkVisits();
// The text, and the control or state, of the lowest contrast the visits met
// since it was last reset.
TextContrast& lowestTextContrast();
TextContrast& lowestControlContrast();
// Of a checked or chosen face against an unchecked one beside it.
TextContrast& lowestStateContrast();
// Of a button's edge, measured where controls have no face of their own.
TextContrast& lowestButtonEdgeContrast();
// Of a scroll bar's handle against its groove, measured there too.
TextContrast& lowestScrollBarContrast();

class WindowWalk {
public:
    // Takes a window opened inside a nested loop (true), or leaves it (false).
    using Answer = std::function<bool(QWidget& window)>;

    WindowWalk();
    ~WindowWalk();
    WindowWalk(const WindowWalk&) = delete;
    WindowWalk& operator=(const WindowWalk&) = delete;

    // How long settle() lets the app's timers run; 0: only what is due.
    int settleMilliseconds = 10;
    // Whether the windows opened go through visited(), or are only recorded:
    // the random walk looks for crashes within its time, not at the checks.
    bool checksVisits = true;
    // The windows a settle or step opened; any may go while the walk goes on.
    using Opened = std::vector<QPointer<QWidget>>;

    // Runs events, then visits the top-levels that have come up since the
    // last look, named `what`; returns them.
    Opened settle(std::string_view what);
    // Runs the action (a click...) and settles; the windows it opened are
    // then closed unless `keep`.
    Opened step(std::string_view what, const std::function<void()>& action, bool keep = false);
    // Visits a window that was open already (another pane shown in it).
    void revisit(QWidget& topLevel, std::string_view what);
    // Closes a window the walk opened: Escape for a popup, reject for a
    // dialog, close for a window.
    void dismiss(QWidget& window);
    // Dismisses those still open, the last opened first.
    void dismiss(const Opened& windows);

    // Answers the next window of a nested loop that it takes; kept until then.
    void answer(Answer answer);
    // Whether every answer given was used.
    bool answered() const { return answers_.empty(); }
    // What nested-loop windows no answer took go through instead of being
    // closed (the random walk's own replies); empty: closed.
    Answer fallback;

    // Answers for common windows.
    static Answer acceptFiles(std::vector<std::filesystem::path> files);
    static Answer cancelFileDialog();
    // The app chooser: clicks the rows with the names (Ctrl for the others)
    // and Open; or Cancel.
    static Answer chooseApps(QStringList names);
    static Answer cancelAppChooser();
    // The app chooser's list if the window is that dialog, else null.
    static QListWidget* appChooserList(QWidget& window);
    // Clicks the enabled item whose text begins with `text`.
    static Answer triggerMenuItem(QString text);

    // Runs Qt's events and the app's timers for a while (0: what is due),
    // and the deletions they left for later.
    static void runFor(int milliseconds);

private:
    void tick();
    void visit(QWidget& topLevel, std::string_view what);
    void reply(QWidget& window);
    Opened newTopLevels();

    std::string nestedWhat_ = "inside a nested loop";
    struct Pending {
        int id;
        Answer answer;
    };
    std::vector<Pending> answers_;
    int lastAnswer_ = 0;
    std::vector<QPointer<QWidget>> seenAlive_;
    std::unique_ptr<QTimer> timer_;
    bool answerQueued_ = false;

    friend class WalkedApp;
};

// A user's session for the walks: test folders and HOME in a temporary
// directory, no desktop to reach (no display, no session bus), Qt's own file
// dialogs, a screen of 1280 x 800, the emulated device plugged in and the app
// linked to it with its main window shown.
class WalkedApp {
public:
    WalkedApp();
    ~WalkedApp();
    WalkedApp(const WalkedApp&) = delete;
    WalkedApp& operator=(const WalkedApp&) = delete;

    // The colour scheme: the style's own light one, the one
    // breezeDarkPalette() gives, or highContrastPalette()'s.
    enum class Scheme { light, dark, highContrast };
    // Empty on success, else what failed.
    std::string start(bool maximised, Scheme scheme = Scheme::light);
    // Gives the running app another scheme, as a desktop does when its user
    // switches: the application palette changes under the windows that exist.
    void changeScheme(Scheme scheme);

    TarnApp& app() { return *app_; }
    WindowWalk& walk() { return *walk_; }
    const std::filesystem::path& home() const;
    // A desktop entry in the user's applications folder ("Walk Notes"; a
    // second one is "Walk Sketch"), and a picture.
    std::filesystem::path desktopEntry() const;
    std::filesystem::path picture() const;
    // The Screens folder, with two files the store has read.
    std::filesystem::path screensFolder() const;

private:
    std::unique_ptr<TempDir> home_;
    std::string savedPlatform_;
    QApplication* qtApp_ = nullptr;
    std::unique_ptr<PtyEmulator> emulator_;
    std::unique_ptr<TarnApp> app_;
    std::unique_ptr<WindowWalk> walk_;
};

// Input a user gives.
void clickOn(QWidget& widget, QPoint at = {}, Qt::MouseButton button = Qt::LeftButton);
// Opens the combo box's list, visits it and picks the item with the text.
void chooseInCombo(WindowWalk& walk, QComboBox& combo, const QString& text, std::string_view what);

}  // namespace tarn
