/*
 * Drives the real app's windows the way a user would and checks each window it opens. A step runs
 * an action, lets events pass, looks for top-levels not seen before and sends them through the
 * shared checks, which record a visit and keep the lowest contrasts in process-wide statics. An
 * action that blocks in a nested loop is served by a repeating timer, which visits the new windows
 * there and hands the blocking one to the queued answers. The session around the walk must be
 * built in order: environment and fixtures, the Qt application, the emulator, the app, and the
 * walk last; it is torn down in reverse.
 */
#include "window_walk.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "app/main_window.h"
#include "app/tarn_app.h"
#include "base/files.h"
#include "editor/screen_editor_model.h"
#include "emulator/pty_emulator.h"
#include "offscreen_app.h"
#include "screens/custom_screen_store.h"
#include "support/accessibility_checks.h"
#include "support/temp_dir.h"
#include "support/window_geometry_checks.h"
#include "views/contrast_style.h"
#include "views/custom_screens_view.h"
#include "views/screen_editor_view.h"

namespace tarn {

namespace {

// What the app has saved, for telling whether a control changed a setting.
QString savedFiles() {
    // The screen editor saves a moment after an edit; the reading saves now.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (auto* main = dynamic_cast<MainWindow*>(window))
            if (ScreenEditorView* editor = main->customScreens().editor()) editor->model().save();
    // A variable that is not set adds no folder, so the fingerprint covers just the folders the
    // environment names at this moment.
    std::vector<std::filesystem::path> folders;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        if (const char* folder = ::getenv(name)) folders.emplace_back(folder);
    return filesFingerprint(folders);
}

// Every control a person meets has a name of its own for a screen reader, and every
// checkable one acts when the screen reader toggles it as a click on it
// does. Qt's own dialogs are Qt's.
int checkAccessibility(QWidget& topLevel, std::string_view what) {
    if (qobject_cast<QFileDialog*>(&topLevel) || qobject_cast<QColorDialog*>(&topLevel)) return 0;
    for (const QString& control : unnamedControls(topLevel))
        ADD_FAILURE() << what << ": no accessible name: " << control.toStdString();
    for (const QString& controls : sameNamedControls(topLevel))
        ADD_FAILURE() << what << ": one name for several controls: " << controls.toStdString();
    // Static, so it is shared by every window and every walk of the process: a control toggled at
    // one visit is not toggled again at the next.
    static ToggledControls done;
    // savedFiles goes in as a function, not as a value, so that the saved state can be read anew
    // around a toggle.
    const ToggleCheck toggles = checkTogglesActLikeClicks(topLevel, savedFiles, &done);
    for (const QString& control : toggles.unlikeClicks)
        ADD_FAILURE() << what << ": toggled through accessibility: " << control.toStdString();
    return toggles.toggled;
}

// Every text reads at 4.5:1 at least (WCAG AA) on what it is drawn on, as
// drawn, antialiased, and controls and their states stand out at 3:1 (WCAG's
// non-text contrast), on the pixels drawn. Qt's own dialogs are Qt's.
void checkContrast(QWidget& topLevel, std::string_view what) {
    if (qobject_cast<QFileDialog*>(&topLevel) || qobject_cast<QColorDialog*>(&topLevel)) return;
    // Reports each ratio under the limit and also keeps the lowest one met, even when it passes.
    // With a limit of 4.5, a ratio of 4.4 fails and 4.5 does not; either replaces `lowest` if it
    // is smaller than what is stored there.
    auto expect = [what](const std::vector<TextContrast>& found, double least,
                         TextContrast& lowest) {
        for (const TextContrast& one : found) {
            if (one.ratio < least)
                ADD_FAILURE() << what << ": at " << one.ratio
                              << ":1: " << one.description.toStdString();
            if (one.ratio < lowest.ratio) lowest = one;
        }
    };
    expect(textContrasts(topLevel, Glyphs::asDrawn), 4.5, lowestTextContrast());
    // The two groups are told apart by how the description begins, trailing space included, so
    // this depends on the wording controlContrasts() gives. "checked ..." and "chosen ..." count
    // as states; everything else is a control. Both have the limit 3 but keep separate lowest
    // values.
    std::vector<TextContrast> controls, states;
    for (TextContrast& one : controlContrasts(topLevel))
        (one.description.startsWith("checked ") || one.description.startsWith("chosen ") ? states
                                                                                         : controls)
            .push_back(std::move(one));
    expect(controls, 3, lowestControlContrast());
    expect(states, 3, lowestStateContrast());
    // Where controls have no face of their own, buttons show by their edges
    // and scroll bars by their handles.
    if (ContrastStyle::facelessControls(QApplication::palette())) {
        expect(buttonEdgeContrasts(topLevel), 3, lowestButtonEdgeContrast());
        expect(scrollBarContrasts(topLevel), 3, lowestScrollBarContrast());
    }
}

}  // namespace

void visited(QWidget& topLevel, std::string_view what) {
    // The view carries its own length and need not end in a null character, so the length is
    // passed along.
    expectWindowFits(topLevel, QString::fromUtf8(what.data(), static_cast<qsizetype>(what.size())));
    checkContrast(topLevel, what);
    // The accessibility check comes last because it toggles controls, while the geometry and
    // contrast checks should see the window as it was opened. Braced values are evaluated left to
    // right, so the class name is already copied before any toggle acts on the window.
    walkVisits().push_back({std::string(what), topLevel.metaObject()->className(),
                            checkAccessibility(topLevel, what)});
}

// This and the four functions below each return a reference to one value for the whole process. It
// carries over from walk to walk until a caller assigns a fresh TextContrast to it.
TextContrast& lowestTextContrast() {
    static TextContrast lowest;
    return lowest;
}

TextContrast& lowestControlContrast() {
    static TextContrast lowest;
    return lowest;
}

TextContrast& lowestStateContrast() {
    static TextContrast lowest;
    return lowest;
}

TextContrast& lowestButtonEdgeContrast() {
    static TextContrast lowest;
    return lowest;
}

TextContrast& lowestScrollBarContrast() {
    static TextContrast lowest;
    return lowest;
}

// Grows across all walks of the process; whoever wants the visits of one walk clears it first.
std::vector<WalkVisit>& walkVisits() {
    static std::vector<WalkVisit> visits;
    return visits;
}

WindowWalk::WindowWalk() : timer_(std::make_unique<QTimer>()) {
    // What is up already was opened by the app, not by the walk.
    newTopLevels();
    // The lambda holds a bare `this`, which is sound because the walk owns the timer: the
    // connection goes away with it.
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { tick(); });
    timer_->start(15);
}

// Defined here because the header only declares QTimer, and the unique_ptr needs the complete type
// to delete it.
WindowWalk::~WindowWalk() = default;

// Returns the visible top-levels not reported before and marks them as seen. settle() and tick()
// share that record, so a window belongs to whichever looks first: a dialog that tick() visited
// inside a nested loop is not among the windows settle() returns if it is still up.
WindowWalk::Opened WindowWalk::newTopLevels() {
    // Held weakly: a window closed and shown again is new again.
    std::erase_if(seenAlive_,
                  [](const QPointer<QWidget>& w) { return w.isNull() || !w->isVisible(); });
    std::set<QWidget*> seen;
    for (const auto& w : seenAlive_) seen.insert(w.data());
    // Weakly too: visiting one may close another.
    Opened opened;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Tooltips are passed over without being recorded, so they are neither visited nor
        // dismissed.
        if (!w->isVisible() || seen.contains(w) || w->windowType() == Qt::ToolTip) continue;
        seen.insert(w);
        seenAlive_.emplace_back(w);
        opened.emplace_back(w);
    }
    return opened;
}

WindowWalk::Opened WindowWalk::settle(std::string_view what) {
    // Kept in a member because tick() has no caller to tell it a name: a window that comes up in a
    // nested loop while events run here is visited under this one.
    nestedWhat_ = std::string(what);
    runFor(settleMilliseconds);
    Opened opened = newTopLevels();
    for (const QPointer<QWidget>& w : opened)
        if (w) visit(*w, what);
    return opened;
}

// If the action blocks in a nested loop, such as a dialog's exec(), this call returns from it only
// once tick() has had the window answered or closed. The name is therefore stored before the
// action runs. Without `keep`, the returned pointers may already be null, since the windows were
// dismissed and their deferred deletions carried out.
WindowWalk::Opened WindowWalk::step(std::string_view what, const std::function<void()>& action,
                                    bool keep) {
    nestedWhat_ = std::string(what);
    action();
    Opened opened = settle(what);
    if (!keep) {
        dismiss(opened);
        runFor(5);
    }
    return opened;
}

void WindowWalk::revisit(QWidget& topLevel, std::string_view what) {
    runFor(10);
    // The result is dropped on purpose: the call marks what is up as seen, so the next settle()
    // does not visit this window a second time.
    newTopLevels();
    visit(topLevel, what);
}

void WindowWalk::visit(QWidget& topLevel, std::string_view what) {
    // Being set is enough; the value is not looked at.
    if (::getenv("TARN_WALK_LOG"))
        std::fprintf(stderr, "visited %s: %s\n", topLevel.metaObject()->className(),
                     std::string(what).c_str());
    if (checksVisits) {
        visited(topLevel, what);
    } else {
        // No check runs on this path, so `toggled` keeps its default of 0.
        walkVisits().push_back({std::string(what), topLevel.metaObject()->className()});
    }
}

void WindowWalk::dismiss(QWidget& window) {
    // Closing may delete the window at once, for instance with Qt::WA_DeleteOnClose, so it is
    // looked at afterwards only through the weak pointer. A window can also refuse to close;
    // hiding it is the last resort that still gets it out of the way.
    QPointer<QWidget> alive = &window;
    if (auto* dialog = qobject_cast<QDialog*>(&window)) {
        dialog->reject();
    } else {
        window.close();
    }
    if (alive && alive->isVisible()) alive->hide();
}

void WindowWalk::dismiss(const Opened& windows) {
    // Backwards, so that a popup opened over a dialog goes before the dialog beneath it. The
    // pointer is checked each time because closing one window may take others along.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (*it && (*it)->isVisible()) dismiss(**it);
}

void WindowWalk::answer(Answer answer) {
    // The ids start at 1 and are not reused within a walk, which lets reply() remove the right
    // answer even after the list has changed.
    answers_.push_back({++lastAnswer_, std::move(answer)});
}

// Needs at least one file, and several files must share the first one's folder, since only their
// names are typed. A window that is not a Qt file dialog with its name field is declined, which
// leaves the answer queued for a later one.
WindowWalk::Answer WindowWalk::acceptFiles(std::vector<std::filesystem::path> files) {
    return [files = std::move(files)](QWidget& window) {
        auto* dialog = qobject_cast<QFileDialog*>(&window);
        auto* name = dialog ? dialog->findChild<QLineEdit*>("fileNameEdit") : nullptr;
        if (!name) return false;
        // Typed into the name field, as a user does; the dialog checks them
        // as its Open button does.
        dialog->setDirectory(QString::fromStdString(files.front().parent_path().string()));
        QStringList names;
        for (const auto& file : files)
            names << '"' + QString::fromStdString(file.filename().string()) + '"';
        // One file is typed as its full path. Several are typed quoted and separated by spaces, so
        // a.png and b.png become "a.png" "b.png", which the dialog looks up in the directory set
        // above.
        name->setText(files.size() == 1 ? QString::fromStdString(files.front().string())
                                        : names.join(' '));
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own checks still run.
        static_cast<QDialog*>(dialog)->accept();
        return true;
    };
}

WindowWalk::Answer WindowWalk::cancelFileDialog() {
    return [](QWidget& window) {
        auto* dialog = qobject_cast<QFileDialog*>(&window);
        if (!dialog) return false;
        dialog->reject();
        return true;
    };
}

QListWidget* WindowWalk::appChooserList(QWidget& window) {
    // The chooser is recognised by its list's object name; renaming that in the app would make
    // both chooser answers decline the dialog.
    return qobject_cast<QDialog*>(&window)
               ? window.findChild<QListWidget*>(QStringLiteral("applications"))
               : nullptr;
}

namespace {

// Clicks the chooser's button, which must close it.
void pressChooserButton(QWidget& window, QDialogButtonBox::StandardButton which) {
    QPointer<QWidget> alive = &window;
    auto* buttons = window.findChild<QDialogButtonBox*>();
    if (QPushButton* button = buttons ? buttons->button(which) : nullptr)
        QTest::mouseClick(button, Qt::LeftButton);
    // Also reached when the button is missing. The dialog is rejected after the failure is
    // reported, because leaving it open would keep its nested loop, and with it the walk, waiting.
    if (alive && alive->isVisible()) {
        ADD_FAILURE() << "the app chooser stayed open after its button "
                      << (buttons && buttons->button(which)
                              ? buttons->button(which)->text().toStdString()
                              : std::string("(missing)"));
        static_cast<QDialog&>(*alive).reject();
    }
}

}  // namespace

WindowWalk::Answer WindowWalk::chooseApps(QStringList names) {
    return [names = std::move(names)](QWidget& window) {
        QListWidget* list = appChooserList(window);
        if (!list) return false;
        for (qsizetype i = 0; i < names.size(); ++i) {
            const auto found = list->findItems(names[i], Qt::MatchExactly);
            if (found.isEmpty()) {
                ADD_FAILURE() << "the app chooser lists no " << names[i].toStdString();
                continue;
            }
            // The row has to be scrolled into view first: its rectangle is in viewport
            // coordinates, and a click outside the viewport would hit no row. The first name gets
            // a plain click, which replaces the selection, and the later ones a Ctrl click, which
            // adds to it.
            list->scrollToItem(found.front());
            QTest::mouseClick(list->viewport(), Qt::LeftButton,
                              i ? Qt::ControlModifier : Qt::NoModifier,
                              list->visualItemRect(found.front()).center());
        }
        // Pressed even if a name was not found, so that the dialog closes and the walk goes on
        // after the reported failure.
        pressChooserButton(window, QDialogButtonBox::Open);
        return true;
    };
}

WindowWalk::Answer WindowWalk::cancelAppChooser() {
    return [](QWidget& window) {
        if (!appChooserList(window)) return false;
        pressChooserButton(window, QDialogButtonBox::Cancel);
        return true;
    };
}

WindowWalk::Answer WindowWalk::triggerMenuItem(QString text) {
    return [text = std::move(text)](QWidget& window) {
        auto* menu = qobject_cast<QMenu*>(&window);
        if (!menu) return false;
        for (QAction* action : menu->actions()) {
            // Compares the action's raw text, including any & that marks a mnemonic. The first
            // enabled match in menu order wins; with no match the answer declines the menu and
            // stays queued.
            if (!action->text().startsWith(text) || !action->isEnabled()) continue;
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            return true;
        }
        return false;
    };
}

void WindowWalk::runFor(int milliseconds) {
    if (milliseconds > 0) {
        QTest::qWait(milliseconds);
    } else {
        QCoreApplication::processEvents();
    }
    // Processing events does not by itself carry out every deleteLater() made at this level, so
    // these are sent explicitly. After runFor(), a widget that was due for deletion is gone and
    // weak pointers to it are null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void WindowWalk::tick() {
    // At the walk's own level nothing waits: the walk looks for itself.
    if (answerQueued_ || QThread::currentThread()->loopLevel() == 0) return;
    for (const QPointer<QWidget>& w : newTopLevels())
        if (w) visit(*w, nestedWhat_);
    QWidget* blocking = QApplication::activePopupWidget();
    // An open menu is answered before a modal dialog under it, since the menu's loop is the inner
    // one. Any other popup, such as a combo box's list, gives way to the modal dialog if there is
    // one.
    if (!qobject_cast<QMenu*>(blocking)) {
        if (QWidget* modal = QApplication::activeModalWidget()) blocking = modal;
    }
    if (!blocking) return;
    // Answered from outside this timer's slot: Qt fires no timer again while
    // its slot runs, and an answer may start a loop the next ticks answer.
    answerQueued_ = true;
    // The timer is the context object, so the call is dropped if the walk is destroyed first. The
    // flag is cleared before replying because the answer may itself open a nested loop, whose
    // ticks must be able to queue the next answer.
    QTimer::singleShot(0, timer_.get(), [this, window = QPointer<QWidget>(blocking)] {
        answerQueued_ = false;
        if (window && window->isVisible()) reply(*window);
    });
}

void WindowWalk::reply(QWidget& window) {
    QPointer<QWidget> alive = &window;
    // Works on a copy, since running an answer can change answers_. Say answer 1 clicks a menu
    // item that opens a file dialog and answer 2 fills it in: the click blocks inside answer 1, a
    // later tick offers the dialog to 1, which declines, then to 2, which takes it and is removed.
    // Only then does the click return and 1 is removed, by id because positions may have shifted.
    const std::vector<Pending> pending = answers_;
    for (const Pending& next : pending) {
        if (!alive || !next.answer(*alive)) continue;
        std::erase_if(answers_, [&](const Pending& p) { return p.id == next.id; });
        return;
    }
    // A fallback that returns false leaves the window to be dismissed below, so a blocking window
    // does not hold up the walk.
    if (alive && fallback && fallback(*alive)) return;
    if (alive && alive->isVisible()) dismiss(*alive);
}

namespace {

// A screen of 1280 x 800 for the offscreen platform.
constexpr const char* kWalkScreen = R"({"screens": [{"name": "walk", "x": 0, "y": 0,
  "width": 1280, "height": 800, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})";

constexpr const char* kWalkEntry = R"([Desktop Entry]
Type=Application
Name=Walk Notes
Exec=walk-notes
)";

constexpr const char* kSketchEntry = R"([Desktop Entry]
Type=Application
Name=Walk Sketch
Exec=walk-sketch
)";

// One screen that runs nothing, and one whose command waits for approval.
constexpr const char* kPlainScreen = R"({"title": "Plain", "grid": {"cols": 3, "rows": 2},
  "sources": {"cpu": {"builtin": "cpu"}},
  "widgets": [
    {"type": "card", "at": [0, 0], "caption": "CPU", "value": "{{cpu}}", "color": "#FF9500"},
    {"type": "button", "at": [1, 0], "label": "Go",
     "action": {"kind": "keystroke", "key": "q", "modifiers": ["control"]}},
    {"type": "text", "at": [2, 0], "text": "Hello"}]})";
constexpr const char* kCommandScreen = R"({"title": "Command", "grid": {"cols": 2, "rows": 2},
  "sources": {"disk": {"shell": "echo 42", "every": 60}},
  "widgets": [{"type": "card", "at": [0, 0], "caption": "Disk", "value": "{{disk}}"}]})";

}  // namespace

namespace {

// The handler that was installed before the filter, put back by ~WalkedApp(). There is one for the
// process, so only one WalkedApp may exist at a time: a second would store the filter here, and
// the filter would then forward to itself.
QtMessageHandler qtMessages = nullptr;

// The offscreen platform says at every popup that it grabs no keyboard.
void quietPlatformMessages(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    if (message.startsWith(QLatin1String("This plugin does not support"))) return;
    if (qtMessages) qtMessages(type, context, message);
}

}  // namespace

// The proxies the web client takes from the environment.
constexpr const char* kProxyVariables[] = {"http_proxy", "https_proxy", "all_proxy"};

WalkedApp::WalkedApp() : home_(std::make_unique<TempDir>()) {
    // Installed before start() creates the Qt application, so messages from the platform's
    // start-up pass through the filter too.
    qtMessages = qInstallMessageHandler(quietPlatformMessages);
}

WalkedApp::~WalkedApp() {
    // The order matters. The walk's timer looks at the app's windows, the app uses the emulator's
    // link, and widgets must be gone before the QApplication is deleted. The temporary folder is a
    // member, so it outlasts this whole body. After a start() that failed early the pointers are
    // still null, and resetting or deleting them does nothing.
    walk_.reset();
    app_.reset();
    emulator_.reset();
    for (const char* name : kProxyVariables) ::unsetenv(name);
    delete qtApp_;
    qInstallMessageHandler(qtMessages);
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);
    if (savedPlatform_.empty()) {
        ::unsetenv("QT_QPA_PLATFORM");
    } else {
        ::setenv("QT_QPA_PLATFORM", savedPlatform_.c_str(), 1);
    }
}

const std::filesystem::path& WalkedApp::home() const {
    return home_->path();
}

std::filesystem::path WalkedApp::desktopEntry() const {
    return home() / "data" / "applications" / "walk-notes.desktop";
}

std::filesystem::path WalkedApp::picture() const {
    return home() / "Pictures" / "lake.png";
}

std::filesystem::path WalkedApp::screensFolder() const {
    // Asked of the store, so the fixtures are written where the app itself looks. start() calls it
    // only after the test folders are set.
    return CustomScreenStore::defaultFolder();
}

// The environment and the screen file must be ready before startOffscreenApp(), because Qt chooses
// and configures its platform when the application is created. Any failure returns at once with
// its reason; app() and walk() may be used only after an empty result, as they dereference
// pointers set near the end.
std::string WalkedApp::start(bool maximised, Scheme scheme) {
    const auto& dir = home();
    useTestRunFolders(dir);
    ::setenv("HOME", dir.c_str(), 1);
    // Nothing the walk presses may reach the desktop of whoever runs it.
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir / "no-bus").string()).c_str(), 1);
    // The XDG base directory rules want the runtime folder to be accessible to its owner alone,
    // hence the mode 0700 set below.
    std::filesystem::create_directories(dir / "run");
    ::chmod((dir / "run").c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);

    std::filesystem::create_directories(desktopEntry().parent_path());
    std::filesystem::create_directories(picture().parent_path());
    std::filesystem::create_directories(screensFolder());
    if (!files::writeAtomically(desktopEntry(), kWalkEntry) ||
        !files::writeAtomically(desktopEntry().parent_path() / "walk-sketch.desktop",
                                kSketchEntry) ||
        !files::writeAtomically(screensFolder() / "plain.json", kPlainScreen) ||
        !files::writeAtomically(screensFolder() / "command.json", kCommandScreen) ||
        !files::writeAtomically(dir / "screen.json", kWalkScreen))
        return "cannot write the fixtures";

    const char* platform = ::getenv("QT_QPA_PLATFORM");
    // Copied, because the setenv() below may invalidate the pointer getenv() returned.
    savedPlatform_ = platform ? platform : "";
    // Only an unset, empty or plain "offscreen" platform gets the 1280 x 800 screen file; a
    // platform chosen by the caller is left as it is.
    if (savedPlatform_.empty() || savedPlatform_ == "offscreen")
        ::setenv("QT_QPA_PLATFORM",
                 ("offscreen:configfile=" + (dir / "screen.json").string()).c_str(), 1);
    // acceptFiles() looks for the name field inside Qt's own file dialog, which a native dialog
    // would not have.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs, true);
    qtApp_ = startOffscreenApp();
    // As a KDE session gives it, before any window is made.
    if (scheme != Scheme::light) changeScheme(scheme);
    // What the walks type (a stock symbol, a web source) reaches no server:
    // requests go to a proxy that is not there, so not even a name is looked up.
    for (const char* name : kProxyVariables) ::setenv(name, "http://127.0.0.1:9", 1);
    ::unsetenv("no_proxy");
    ::unsetenv("NO_PROXY");

    QImage lake(640, 400, QImage::Format_RGB32);
    lake.fill(QColor(0x30, 0x70, 0xA0));
    if (!lake.save(QString::fromStdString(picture().string()))) return "cannot write the picture";

    auto emulator = PtyEmulator::start((dir / "tarn").string());
    if (!emulator.ok()) return emulator.error();
    emulator_ = std::move(*emulator);
    app_ = std::make_unique<TarnApp>(TarnApp::Options{.devicePath = emulator_->linkPath()});
    // Reads the two screen files written above.
    app_->deviceManager().customScreens().reload();
    app_->deviceManager().watcher().start();
    // Runs events while it waits, up to 10 seconds, so the watcher can find the emulator and the
    // link can come up.
    if (!QTest::qWaitFor([this] { return app_->deviceManager().state().isConnected(); }, 10000))
        return "no hello from the device";
    if (maximised) app_->mainWindow().showMaximized();
    // Made after the main window is up, so its constructor counts that window as already seen; the
    // main window is visited through revisit().
    walk_ = std::make_unique<WindowWalk>();
    WindowWalk::runFor(50);
    return {};
}

void WalkedApp::changeScheme(Scheme scheme) {
    // A palette that sets no role is the style's own.
    QApplication::setPalette(scheme == Scheme::dark           ? breezeDarkPalette()
                             : scheme == Scheme::highContrast ? highContrastPalette()
                                                              : QPalette());
}

void clickOn(QWidget& widget, QPoint at, Qt::MouseButton button) {
    // QPoint() is (0, 0), so that position means the centre: a 100 x 40 widget is clicked at (49,
    // 19). The top left pixel itself therefore cannot be asked for.
    QTest::mouseClick(&widget, button, {}, at.isNull() ? widget.rect().center() : at);
}

void chooseInCombo(WindowWalk& walk, QComboBox& combo, const QString& text, std::string_view what) {
    const int row = combo.findText(text);
    // A text the box does not hold ends the call quietly: nothing opens and the current item
    // stays.
    if (row < 0) return;
    // The list is kept open past the step because the click below needs it on screen; dismiss()
    // then closes it if the click has not.
    auto opened = walk.step(
        what, [&] { combo.showPopup(); }, true);
    QAbstractItemView* list = combo.view();
    const QRect item = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    WindowWalk::runFor(5);
    walk.dismiss(opened);
}

}  // namespace tarn
