/*
 * Moves a screen between its file, an editable document, a parsed preview and the undo manager.
 * load and fileChanged bring bytes in, commit takes edits, and save sends the document's text back
 * out; loading and committing both refresh the preview from that text. knownBytes_ ties the two
 * directions together: fileChanged compares the disk with it, and save judges approval by it
 * before replacing it.
 */
#include "editor/screen_editor_model.h"

#include <algorithm>
#include <utility>

#include "base/files.h"
#include "base/undo_manager.h"
#include "screens/custom_screen_store.h"
#include "screens/screen_parser.h"
#include "screens/screen_trust.h"

namespace tarn {
namespace {

// Reload gives every widget a new identifier: views holding the old ones must hear of it.
bool sameDocument(const std::optional<ScreenDocument>& a, const std::optional<ScreenDocument>& b) {
    // Two missing documents are the same. Identifiers are compared after the contents, so
    // rereading identical text under new widget identifiers still counts as a change.
    if (!a || !b) return !a && !b;
    if (!(*a == *b)) return false;
    return std::equal(a->widgets.begin(), a->widgets.end(), b->widgets.begin(), b->widgets.end(),
                      [](const auto& x, const auto& y) { return x.id == y.id; });
}

template <typename T>
bool replace(T& field, T value) {
    if (field == value) return false;
    field = std::move(value);
    return true;
}

}  // namespace

// Members are ready before load() runs in the body, which needs readFile_ and the setters. No
// observer can have connected yet, so a view must take the starting values from the getters.
ScreenEditorModel::ScreenEditorModel(std::filesystem::path filePath, ScreenTrust* trust,
                                     Scheduler& scheduler, ReadFile readFile)
    : writeFile([](std::string_view bytes, const std::filesystem::path& file) -> Result<Unit, std::string> {
          auto written = files::replaceContents(file, bytes);
          if (!written) return fail(written.error().description());
          return Unit{};
      }),
      filePath_(std::move(filePath)),
      trust_(trust),
      scheduler_(scheduler),
      readFile_(readFile ? std::move(readFile) : ReadFile(readScreenFile)) {
    load();
}

ScreenEditorModel::~ScreenEditorModel() {
    if (auto undoManager = undoManager_.lock()) undoManager->removeAllActions(this);
}

void ScreenEditorModel::setUndoManager(std::weak_ptr<UndoManager> undoManager) {
    undoManager_ = std::move(undoManager);
}

std::string ScreenEditorModel::fileName() const {
    return filePath_.filename().string();
}

void ScreenEditorModel::load() {
    // Pending edits are given up before the read, so no later save writes the old document over
    // the file. Undo steps hold whole older documents and must go too, or an undo would bring one
    // back over the new contents.
    saveTask_.cancel();
    setHasUnsavedChanges(false);
    removeUndoActions();

    auto bytes = readFile_(filePath_);
    if (!bytes) {
        setReadError(fileName() + " could not be read.");
        setDocument(std::nullopt);
        // No stale preview may keep the old screen's sources running.
        refreshPreview();
        return;
    }
    setReadError(std::nullopt);
    // Kept even when parsing fails below, so fileChanged does not reload an unparseable file whose
    // bytes stay the same.
    knownBytes_ = std::move(*bytes);

    auto parsed = ScreenDocument::parse(*knownBytes_);
    if (!parsed) {
        setDocument(std::nullopt);
        setNotEditable(parsed.error());
    } else {
        // selectedWidget() points into the current document, so the index must be taken before
        // setDocument replaces the widgets. With the third widget selected the position is 2; if
        // the new document has two widgets, 2 < 2 fails and the page is selected.
        std::optional<size_t> position;
        if (const auto* widget = selectedWidget())
            position = static_cast<size_t>(widget - document_->widgets.data());
        setDocument(std::move(*parsed));
        setNotEditable(std::nullopt);
        // Widgets get new identifiers on every read: keep the selection by position.
        if (position && *position < document_->widgets.size())
            setSelection(Selection::widget(document_->widgets[*position].id));
        else if (selection_ && selection_->kind == Selection::Kind::widget)
            setSelection(Selection::page());
    }
    refreshPreview();
}

void ScreenEditorModel::refreshPreview() {
    std::optional<CustomScreen> screen;
    std::vector<ScreenIssue> issues;
    if (document_) {
        auto result = ScreenParser::parse(document_->jsonText(), filePath_.stem().string(), fileName());
        screen = std::move(result.screen);
        issues = std::move(result.issues);
    }
    // All values are stored before the first signal, so an observer of one field reads matching
    // values in the others. With no screen, lastNodeCount_ keeps the count of the last one that
    // parsed.
    const bool screenChanged = replace(screen_, std::move(screen));
    const bool issuesChanged = replace(issues_, std::move(issues));
    const bool countChanged = screen_ && replace(lastNodeCount_, screen_->nodeCount());
    if (screenChanged) onChange(Field::screen);
    if (issuesChanged) onChange(Field::issues);
    if (countChanged) onChange(Field::lastNodeCount);
}

void ScreenEditorModel::fileChanged() {
    auto bytes = readFile_(filePath_);
    if (!bytes) {
        saveTask_.cancel();
        setHasUnsavedChanges(false);
        removeUndoActions();
        setDocument(std::nullopt);
        // Forgotten so that a file coming back with the same bytes is loaded again instead of
        // being taken for known.
        knownBytes_.reset();
        setReadError(fileName() + " is gone.");
        refreshPreview();
        return;
    }
    // Our own last write, or nothing new.
    if (knownBytes_ && *bytes == *knownBytes_) return;
    load();
}

void ScreenEditorModel::commit(ScreenDocument newDocument, const std::string& actionName,
                               const std::optional<std::string>& coalescingKey) {
    if (!document_ || newDocument == *document_) return;
    ScreenDocument old = std::move(*document_);
    document_ = std::move(newDocument);
    onChange(Field::document);
    setRefusal(std::nullopt);
    refreshPreview();
    scheduleSave();

    // A missing key never continues a run. Commits for "a", "ab" and "abc" under one key leave a
    // single step that restores the document from before "a"; a commit without that key in between
    // splits them.
    const bool continuesRun = coalescingKey && coalescing_ == coalescingKey;
    if (auto undoManager = undoManager_.lock()) {
        if (!continuesRun) undoManager->endCoalescing();
        // The manager keeps the run's first step unless another step came in between.
        const bool filed = undoManager->registerUndo(
            this,
            [this, life = guard_.lifetime(), old = std::move(old), actionName] {
                if (life.alive()) restore(old, actionName);
            },
            coalescingKey.value_or(std::string()));
        if (filed) undoManager->setActionName(actionName);
    }
    coalescing_ = coalescingKey;
}

void ScreenEditorModel::restore(ScreenDocument stored, const std::string& actionName) {
    // Needed here as well, since commit returns early on an equal document and would leave the old
    // key in place.
    endCoalescing();
    // Run by an undo, this commit files the redo step, and the other way round.
    commit(std::move(stored), actionName);
    // Undoing an addition can remove the selected widget, and the selection must not go on naming
    // it.
    if (selection_ && selection_->kind == Selection::Kind::widget && !selectedWidget())
        setSelection(Selection::page());
}

// The new handle replaces the pending one, so the delay counts from the latest edit: at 300 ms,
// edits at 0 and 200 ms give one write at 500 ms.
void ScreenEditorModel::scheduleSave() {
    setHasUnsavedChanges(true);
    // The handle dies with the model, so the task never outlives it.
    saveTask_ = scheduler_.after(saveDelay, [this] { save(); });
}

// A failed check or write leaves hasUnsavedChanges_ set and the document in memory, so a later
// save() tries again.
void ScreenEditorModel::save() {
    saveTask_.cancel();
    if (!document_ || !hasUnsavedChanges_) return;
    std::string text = document_->jsonText();
    auto parsed = ScreenParser::parse(text, filePath_.stem().string(), fileName());
    if (!parsed.screen) {
        auto error = std::find_if(parsed.issues.begin(), parsed.issues.end(), [](const auto& issue) {
            return issue.severity == ScreenIssue::Severity::error;
        });
        setSaveProblem("Not saved: " + (error != parsed.issues.end() ? error->text()
                                                                      : std::string("the screen has an error")));
        return;
    }
    // Saving approves only a screen the user had approved: an edit of a file
    // someone else put here must not approve what it runs.
    const bool approve = trust_ && knownScreenApproved();
    // writeFile is a public member and may be emptied. Calling an empty std::function would throw,
    // so that case becomes a save problem.
    auto written = writeFile ? writeFile(text, filePath_)
                             : Result<Unit, std::string>(fail(std::string("nothing writes files")));
    if (!written) {
        setSaveProblem("Could not save " + fileName() + ": " + written.error());
        return;
    }
    // Replaced only after a successful write: when the write fails, the known bytes must go on
    // describing the earlier contents.
    knownBytes_ = std::move(text);
    setHasUnsavedChanges(false);
    setSaveProblem(std::nullopt);
    if (approve) trust_->approve(*parsed.screen);
    if (onSave) onSave(*parsed.screen);
}

// Parses the bytes last read or written, not the edited document, so save() must call it before
// replacing knownBytes_. Bytes that give no screen count as not approved.
bool ScreenEditorModel::knownScreenApproved() const {
    if (!trust_ || !knownBytes_) return false;
    auto known = ScreenParser::parse(*knownBytes_, filePath_.stem().string(), fileName());
    return known.screen && trust_->isApproved(*known.screen);
}

// Ending the run keeps edits made before and after a change of selection in separate undo steps,
// even under the same key.
void ScreenEditorModel::setSelection(const std::optional<Selection>& selection) {
    if (selection_ == selection) return;
    selection_ = selection;
    endCoalescing();
    onChange(Field::selection);
}

const ScreenDocument::Widget* ScreenEditorModel::selectedWidget() const {
    if (!document_ || !selection_ || !selection_->widgetID) return nullptr;
    for (const auto& widget : document_->widgets)
        if (widget.id == *selection_->widgetID) return &widget;
    return nullptr;
}

void ScreenEditorModel::refuse(std::string sentence) {
    setRefusal(std::move(sentence));
}

void ScreenEditorModel::endCoalescing() {
    coalescing_.reset();
    if (auto undoManager = undoManager_.lock()) undoManager->endCoalescing();
}

void ScreenEditorModel::removeUndoActions() {
    coalescing_.reset();
    if (auto undoManager = undoManager_.lock()) undoManager->removeAllActions(this);
}

// Serves documents read from the file or dropped: unlike commit, it files no undo step and
// schedules no save.
void ScreenEditorModel::setDocument(std::optional<ScreenDocument> document) {
    if (sameDocument(document_, document)) return;
    document_ = std::move(document);
    onChange(Field::document);
}

void ScreenEditorModel::setNotEditable(std::optional<ScreenNotEditable> notEditable) {
    if (replace(notEditable_, std::move(notEditable))) onChange(Field::notEditable);
}

void ScreenEditorModel::setReadError(std::optional<std::string> readError) {
    if (replace(readError_, std::move(readError))) onChange(Field::readError);
}

void ScreenEditorModel::setSaveProblem(std::optional<std::string> problem) {
    if (replace(saveProblem_, std::move(problem))) onChange(Field::saveProblem);
}

void ScreenEditorModel::setRefusal(std::optional<std::string> refusal) {
    if (replace(refusal_, std::move(refusal))) onChange(Field::refusal);
}

void ScreenEditorModel::setHasUnsavedChanges(bool value) {
    if (replace(hasUnsavedChanges_, value)) onChange(Field::hasUnsavedChanges);
}

}  // namespace tarn
