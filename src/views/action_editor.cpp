/*
 * Edits one macro action through a binding, in a form whose rows depend on the action's kind. A
 * control builds a whole new action and passes it to write(), which stores it through the binding
 * and calls update() to show what the binding now returns. While the kind stays the same, update()
 * keeps the controls and only refills them; a new kind goes through rebuild(), which makes a new
 * section. The editor keeps no copy of the action, only the kind its rows were made for, and a
 * null control pointer means that its row is not shown.
 */
#include "views/action_editor.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "macros/shortcuts_catalog.h"
#include "platform/linux/desktop_app_chooser.h"
#include "platform/linux/qt_text.h"
#include "platform/screenshot_tool.h"
#include "views/app_icon_view.h"
#include "views/key_monitor.h"
#include "views/pane_kit.h"
#include "views/screen_picker.h"
#include "views/screen_recording_permission_row.h"
#include "views/shortcut_capture_popover.h"
#include "views/shortcut_editor.h"

namespace tarn {
namespace {

// Items stand in the order of row.choices, and most handlers use an item's index in a constant
// list such as kAllMediaKeys, so the two have to keep the same order.
QComboBox* picker(const ActionEditorRow& row) {
    auto* box = new QComboBox;
    box->setAccessibleName(qs(row.title));
    letNarrow(*box);
    for (const std::string& choice : row.choices) box->addItem(qs(choice));
    return box;
}

// Turns a stored value into the item to select. A value missing from the list gives -1, which a
// QComboBox shows as no selection.
template <typename Values, typename T>
int indexOf(const Values& values, T value) {
    const auto at = std::find(std::begin(values), std::end(values), value);
    return at == std::end(values) ? -1 : static_cast<int>(at - std::begin(values));
}

// Guards the way back from item to value. The negative case is ruled out before the cast, which
// would turn -1 into a huge number.
template <typename Values>
bool valid(const Values& values, int index) {
    return index >= 0 && static_cast<size_t>(index) < std::size(values);
}

}  // namespace

ActionEditor::ActionEditor(Binding<MacroAction> action, ShortcutsCatalog& shortcuts,
                           ScreenshotTool& screenshots, ScreenPicker::Sources screens,
                           QWidget* parent)
    : ActionEditor(std::move(action), shortcuts, screenshots, screens, nullptr, parent) {}

ActionEditor::ActionEditor(Binding<MacroAction> action, ShortcutsCatalog& shortcuts,
                           ScreenshotTool& screenshots, ScreenPicker::Sources screens,
                           AppChooser& chooser, QWidget* parent)
    : ActionEditor(std::move(action), shortcuts, screenshots, screens, &chooser, parent) {}

// The two public constructors meet here; a null chooser means that the editor makes and owns one.
// A chooser passed in is only pointed to and is used at each click, so it has to outlive the
// editor.
ActionEditor::ActionEditor(Binding<MacroAction> action, ShortcutsCatalog& shortcuts,
                           ScreenshotTool& screenshots, ScreenPicker::Sources screens,
                           AppChooser* chooser, QWidget* parent)
    : QWidget(parent),
      action_(std::move(action)),
      shortcuts_(shortcuts),
      screenshots_(screenshots),
      screens_(screens) {
    if (!chooser) {
        ownChooser_ = std::make_unique<DesktopAppChooser>(this);
        chooser = ownChooser_.get();
    }
    chooser_ = chooser;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The names can change while the editor is open. refreshShortcuts() returns at once when the
    // action shown has no shortcut row.
    namesChanged_ = shortcuts_.onNamesChange.connect([this] { refreshShortcuts(); });
    rebuild();
}

ActionEditor::~ActionEditor() = default;

// A binding without a getter yields a default action, so callers need no test of their own.
MacroAction ActionEditor::current() const {
    return action_.get ? action_.get() : MacroAction{};
}

// Runs after each write, thus at each key typed into a text row. Keeping the controls for an
// unchanged kind leaves the field being typed in, and its focus, in place.
void ActionEditor::update() {
    if (current().kind() != kind_) {
        rebuild();
    } else {
        refreshRows();
    }
}

void ActionEditor::showAnother() {
    // A recording in progress belongs to the action shown so far. rebuild() destroys its
    // ShortcutEditor even when the kind is the same, where a mere refresh would keep it.
    if (chord_ && chord_->isRecording())
        rebuild();
    else
        update();
}

void ActionEditor::rebuild() {
    // The ShortcutEditor put its controls into section_, so it goes before the section does.
    chord_.reset();
    if (section_) {
        // A control of the old rows may be the one reporting this change.
        layout()->removeWidget(section_);
        // Deletion waits for the event loop, so without this the old rows would still be visible
        // beside the new ones until then.
        section_->hide();
        section_->deleteLater();
    }
    // These pointers tell the refresh methods which rows exist. The old controls are about to be
    // deleted, so one left set would dangle unless the new kind has the same row.
    section_ = nullptr;
    media_ = nullptr;
    appName_ = nullptr;
    appIcon_ = nullptr;
    noApp_ = nullptr;
    chooseApp_ = nullptr;
    url_ = nullptr;
    shortcut_ = nullptr;
    shortcutRows_ = {};
    text_ = nullptr;
    capture_ = nullptr;
    destination_ = nullptr;
    permission_ = nullptr;
    screen_ = nullptr;
    teams_ = nullptr;
    teamsHint_ = nullptr;

    // Recorded before the early return, so that a kind without rows is not rebuilt at each update;
    // refreshRows() then finds no controls and does nothing.
    kind_ = current().kind();
    const std::vector<ActionEditorRow> rows = actionEditorRows(kind_);
    if (rows.empty()) return;
    section_ = new FormSection({}, this);
    section_->setPlain();
    layout()->addWidget(section_);
    for (const ActionEditorRow& row : rows) addRow(row);
    // addRow() only builds the controls; their values come from here.
    refreshRows();
}

void ActionEditor::addRow(const ActionEditorRow& row) {
    using Field = ActionEditorField;
    switch (row.field) {
        case Field::chord:
            // The editor gets a getter and a setter rather than a chord, so it reads the action as
            // it is at that moment. An action without a chord reads as an empty KeyChord.
            chord_ = std::make_unique<ShortcutEditor>(Binding<KeyChord>{
                [this] {
                    const MacroAction action = current();
                    return action.keyChord() ? *action.keyChord() : KeyChord{};
                },
                [this](KeyChord chord) { write(MacroAction::keystroke(chord)); }});
            chord_->addTo(*section_);
            return;
        case Field::mediaKey:
            media_ = picker(row);
            // activated is emitted only when the user picks an item, not by setCurrentIndex(), so
            // a refresh does not write the value back.
            connect(media_, &QComboBox::activated, this, [this](int index) {
                if (valid(kAllMediaKeys, index))
                    write(MacroAction::media(kAllMediaKeys[static_cast<size_t>(index)]));
            });
            section_->addRow(qs(row.title), media_);
            return;
        case Field::app: {
            auto* content = new QWidget;
            auto* layout = new QHBoxLayout(content);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(8);
            appIcon_ = new AppIconView({}, content);
            appName_ = new ElidedLabel({}, content);
            noApp_ = secondaryLabel(qs(std::string(kNoAppTitle)), content);
            noApp_->setWordWrap(false);
            chooseApp_ = new QPushButton(QStringLiteral("Choose…"), content);
            connect(chooseApp_, &QPushButton::clicked, this, [this] { chooseApp(); });
            // The icon belongs to the name's label: 4 points apart, as a label draws them.
            auto* label = new QHBoxLayout;
            label->setSpacing(4);
            label->addWidget(appIcon_, 0, Qt::AlignVCenter);
            label->addWidget(appName_, 0, Qt::AlignVCenter);
            layout->addLayout(label);
            layout->addWidget(noApp_, 0, Qt::AlignVCenter);
            layout->addWidget(chooseApp_, 0, Qt::AlignVCenter);
            section_->addRow(qs(row.title), content);
            return;
        }
        case Field::url:
            url_ = new QLineEdit;
            url_->setPlaceholderText(qs(row.placeholder));
            url_->setAccessibleName(qs(row.title));
            // Stored exactly as typed: whether it is usable is the host's question.
            connect(url_, &QLineEdit::textEdited, this, [this](const QString& text) {
                write(MacroAction::openURL(text.toStdString()));
            });
            section_->addRow(qs(row.title), url_);
            return;
        case Field::shortcut:
            shortcut_ = picker(row);
            connect(shortcut_, &QComboBox::activated, this, [this](int index) {
                // The index is looked up in the names last put into the box, not read from the
                // item's text, since the title shown comes from rows.title() and need not be the
                // name.
                if (index >= 0 && static_cast<size_t>(index) < shortcutRows_.names.size())
                    write(
                        MacroAction::runShortcut(shortcutRows_.names[static_cast<size_t>(index)]));
            });
            section_->addRow(qs(row.title), shortcut_);
            return;
        case Field::text:
            text_ = new QLineEdit;
            text_->setPlaceholderText(qs(row.placeholder));
            text_->setAccessibleName(qs(row.title));
            // Cut on the spot; the refresh after the write shows the cut text.
            connect(text_, &QLineEdit::textEdited, this, [this](const QString& text) {
                write(MacroAction::typeText(typedTextLimited(text.toStdString())));
            });
            section_->addRow(qs(row.title), text_);
            return;
        case Field::captureMode:
            capture_ = picker(row);
            connect(capture_, &QComboBox::activated, this, [this](int index) {
                // The options are read at the moment of the pick, not when the row was built, so
                // the new mode is applied to what is stored now. The local keeps the action alive
                // while options points to its data. An action that is no longer a screenshot gives
                // null, and nothing is written.
                const MacroAction action = current();
                const ScreenshotOptions* options = action.screenshotOptions();
                if (options && valid(kScreenshotModes, index))
                    write(MacroAction::screenshot(
                        withMode(*options, kScreenshotModes[static_cast<size_t>(index)])));
            });
            section_->addRow(qs(row.title), capture_);
            return;
        case Field::destination:
            destination_ = picker(row);
            connect(destination_, &QComboBox::activated, this, [this](int index) {
                const MacroAction action = current();
                const ScreenshotOptions* options = action.screenshotOptions();
                if (options && valid(kScreenshotDestinations, index))
                    write(MacroAction::screenshot(withDestination(
                        *options, kScreenshotDestinations[static_cast<size_t>(index)])));
            });
            section_->addRow(qs(row.title), destination_);
            return;
        case Field::permission:
            permission_ = new ScreenRecordingPermissionRow(screenshots_);
            section_->addRow(qs(row.title), permission_);
            return;
        case Field::screen:
            // An action without a screen name reads as an empty string. The picker writes through
            // the same write() as the other rows.
            screen_ = new ScreenPicker(
                screens_,
                Binding<std::string>{
                    [this] {
                        const MacroAction action = current();
                        return action.screenName() ? *action.screenName() : std::string();
                    },
                    [this](std::string name) { write(MacroAction::showScreen(std::move(name))); }});
            section_->addRow(ScreenPicker::title(), screen_);
            return;
        case Field::teamsControl:
            teams_ = picker(row);
            connect(teams_, &QComboBox::activated, this, [this](int index) {
                if (valid(kTeamsControls, index))
                    write(MacroAction::teams(kTeamsControls[static_cast<size_t>(index)]));
            });
            section_->addRow(qs(row.title), teams_);
            return;
        case Field::teamsHint: {
            // Starts empty; refreshRows() sets the hint that goes with the chosen control.
            teamsHint_ = secondaryLabel({});
            // The callout size: a step below the body text.
            QFont callout = teamsHint_->font();
            callout.setPointSizeF(callout.pointSizeF() - 1);
            teamsHint_->setFont(callout);
            section_->addRow(teamsHint_);
            return;
        }
    }
}

void ActionEditor::refreshRows() {
    const MacroAction action = current();
    // Each step tests both that the row exists and that the action holds the matching value, since
    // either may be missing.
    if (media_ && action.mediaKey())
        media_->setCurrentIndex(indexOf(kAllMediaKeys, *action.mediaKey()));
    if (appName_ && action.app()) {
        const AppTarget& app = *action.app();
        // An empty name stands for no app chosen yet: the icon and the name are hidden and the
        // label noApp_ takes their place, so the two never show together.
        const bool named = !app.name.empty();
        appIcon_->setApp(app);
        appIcon_->setVisible(named);
        appName_->setWholeText(qs(app.name));
        appName_->setVisible(named);
        noApp_->setVisible(!named);
    }
    if (url_ && action.url()) syncText(*url_, qs(*action.url()));
    refreshShortcuts();
    if (text_ && action.text()) syncText(*text_, qs(*action.text()));
    // The test of capture_ also stands for destination_, so a kind that has the mode row needs the
    // destination row too. The Teams box and its hint depend on each other in the same way below.
    if (const ScreenshotOptions* options = action.screenshotOptions(); options && capture_) {
        capture_->setCurrentIndex(indexOf(kScreenshotModes, options->mode));
        destination_->setCurrentIndex(indexOf(kScreenshotDestinations, options->destination));
    }
    if (screen_) screen_->refresh();
    if (chord_) chord_->refresh();
    if (teams_ && action.teamsControl()) {
        teams_->setCurrentIndex(indexOf(kTeamsControls, *action.teamsControl()));
        teamsHint_->setText(qs(teamsHint(*action.teamsControl())));
    }
}

void ActionEditor::refreshShortcuts() {
    if (!shortcut_) return;
    const MacroAction action = current();
    ShortcutPickerRows rows = shortcutPickerRows(
        action.shortcutName() ? *action.shortcutName() : std::string(), shortcuts_.names());
    // The items are refilled only when the names differ or the box does not hold as many, as when
    // it is new. Otherwise just the selection is set, so an unrelated write does not empty the
    // list.
    if (rows.names != shortcutRows_.names ||
        shortcut_->count() != static_cast<int>(rows.names.size())) {
        shortcut_->clear();
        for (size_t i = 0; i < rows.names.size(); ++i) shortcut_->addItem(qs(rows.title(i)));
    }
    shortcut_->setCurrentIndex(rows.selected);
    // Kept for the activated handler, which turns an index into a name; it has to match the items
    // in the box.
    shortcutRows_ = std::move(rows);
}

void ActionEditor::chooseApp() {
    // One item, starting in the applications folder each time.
    const std::vector<ChosenApp> chosen = chooser_->choose(std::string(kChooseAppMessage), false);
    // A choice that yields no target leaves the action as it was.
    if (std::optional<AppTarget> target = chosenAppTarget(chosen))
        write(MacroAction::openApp(std::move(*target)));
}

// Picking item 2 of the Teams box, for example, stores kTeamsControls[2], and the refresh then
// selects the item of whatever the binding returns. If the host kept the old value, the box goes
// back to it. A new kind replaces the controls, so the handlers call this as their last step.
void ActionEditor::write(MacroAction action) {
    if (action_.set) action_.set(std::move(action));
    // Shows what the host stored, also when it refused the write.
    update();
}

}  // namespace tarn
