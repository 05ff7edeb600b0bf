/*
 * Shows one stacked widget with two possible pages: the form listing screen files, which stays for
 * the life of the pane, and at most one ScreenEditorView on top of it. A request from the form, or
 * the launch value, goes to push(), which first sends an open editor through back(). back() asks
 * mayLeave(), so replacing an editor and pressing Back obey the same rule about refused edits. The
 * pane's own action list follows the shown page: the form's toolbar actions and the editor's
 * actions are swapped on each change, and editorChanged is emitted afterwards.
 */
#include "views/custom_screens_view.h"

#include <QAction>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "base/launch_arguments.h"
#include "device/device_manager.h"
#include "editor/screen_editor_model.h"
#include "editor/source_picker.h"
#include "screens/custom_screen_store.h"
#include "screens/screen_data_sources.h"
#include "views/custom_screen_files_form.h"
#include "views/screen_editor_view.h"
#include "views/symbol_icons.h"

namespace tarn {
namespace {

// Default for confirmLeave. Only a click on the destructive button returns true; Escape or closing
// the box falls to the reject button, so the edits are kept.
bool askToLeave(ScreenEditorView& editor) {
    QMessageBox box(
        QMessageBox::Warning, editor.navigationTitle(),
        QStringLiteral("The last changes to %1 could not be saved.").arg(editor.navigationTitle()),
        QMessageBox::NoButton, editor.window());
    box.setInformativeText(
        QStringLiteral("Leaving the editor now drops them. Fix the problem shown under the "
                       "page to save them."));
    box.addButton(QStringLiteral("Keep Editing"), QMessageBox::RejectRole);
    QPushButton* leave =
        box.addButton(QStringLiteral("Leave Without Them"), QMessageBox::DestructiveRole);
    box.exec();
    return box.clickedButton() == leave;
}

}  // namespace

CustomScreensView::CustomScreensView(DeviceManager& manager, std::weak_ptr<UndoManager> undo,
                                     const LaunchArgument& editScreen, QWidget* parent)
    : QWidget(parent),
      confirmLeave(askToLeave),
      manager_(manager),
      undo_(std::move(undo)),
      tries_(std::make_unique<SourceTries>(manager.screenData().fetcher(), manager.scheduler())) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    stack_ = new QStackedWidget(this);
    form_ = new CustomScreenFilesForm(manager_.customScreens(), manager_.screenData(),
                                      manager_.navigator(), manager_.workspace(), {}, stack_);
    connect(form_, &CustomScreenFilesForm::editRequested, this,
            [this](const std::filesystem::path& file) { push(file); });
    root_ = form_;
    stack_->addWidget(root_);
    layout->addWidget(stack_);

    back_ = new QAction(symbolIcon("chevron.left"), QStringLiteral("Back"), this);
    back_->setShortcut(QKeySequence::Back);
    back_->setVisible(false);
    connect(back_, &QAction::triggered, this, [this] { back(); });
    addAction(back_);
    // The list's toolbar items show only while the list does.
    addActions(form_->toolbarActions());

    // A push here emits editorChanged while the constructor still runs, before a creator can
    // connect to it, so the creator has to look at editor() once itself.
    if (editScreen.value)
        if (auto file = editTarget(*editScreen.value, manager_.customScreens().folder()))
            push(*file);
}

// Left to Qt, the editor would be deleted as a child widget in ~QWidget, which runs after the
// members, tries_ among them, are destroyed.
CustomScreensView::~CustomScreensView() {
    // The editor saves as it goes, before the tries it uses.
    delete editor_;
    editor_ = nullptr;
}

std::optional<std::filesystem::path> CustomScreensView::editTarget(
    std::string_view value, const std::filesystem::path& folder) {
    if (value.empty()) return std::nullopt;
    std::filesystem::path path(value);
    // An absolute path is taken as it stands, without adding an extension. Otherwise "clock" and
    // "clock.json" both give folder/clock.json.
    if (path.is_absolute()) return path;
    std::string name(value);
    if (!name.ends_with(".json")) name += ".json";
    return folder / name;
}

void CustomScreensView::push(const std::filesystem::path& file) {
    // When the user keeps editing, the old editor stays and the new file is not opened.
    if (editor_ && !back()) return;
    // back() has put the form's actions back by now if an editor was open, so they are there to be
    // removed in either case.
    for (QAction* action : form_->toolbarActions()) removeAction(action);
    editor_ = new ScreenEditorView(file, manager_, undo_, *tries_, stack_);
    stack_->addWidget(editor_);
    stack_->setCurrentWidget(editor_);
    for (QAction* action : editor_->actions()) addAction(action);
    back_->setVisible(true);
    Q_EMIT editorChanged();
}

bool CustomScreensView::mayLeave() {
    if (!editor_) return true;
    // An edit still waiting for its save may mend what the last save refused.
    editor_->model().save();
    return !editor_->holdsRefusedEdits() || confirmLeave(*editor_);
}

bool CustomScreensView::back() {
    if (!editor_) return true;
    if (!mayLeave()) return false;
    // The actions are taken from the editor while it still exists; the form's follow once it is
    // gone.
    for (QAction* action : editor_->actions()) removeAction(action);
    ScreenEditorView* editor = editor_;
    // Cleared first, so that code run by the page change or by disappear() finds no editor through
    // editor() or back().
    editor_ = nullptr;
    stack_->setCurrentWidget(root_);
    editor->disappear();
    delete editor;
    back_->setVisible(false);
    addActions(form_->toolbarActions());
    Q_EMIT editorChanged();
    return true;
}

}  // namespace tarn
