#pragma once
// The model behind one shown screen editor. It reads its file into a
// ScreenDocument, keeps a preview by running the screen reader on the text the
// document would be written as, takes every edit as a whole new document
// through commit (one undo step per edit or coalescing run) and writes the
// file 0.3 s after the last edit, only when the reader finds no error. It
// tells its own writes from outside changes by the bytes it last read or
// wrote.
//
// Failures are texts in readError ("x.json could not be read.", "x.json is
// gone.") and saveProblem ("Not saved: …", "Could not save x.json: …"). A save
// approves what the screen runs only when the file it replaces was approved.
// Main thread only; time through the Scheduler, files through the read and
// write operations, undo through the window's UndoManager held weakly.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/lifetime.h"
#include "base/result.h"
#include "base/scheduler.h"
#include "base/signal.h"
#include "base/uuid.h"
#include "editor/screen_document.h"
#include "screens/custom_screen.h"

namespace tarn {

class ScreenTrust;
class UndoManager;

class ScreenEditorModel {
public:
    // What the inspector shows: one widget (by its identifier), the header or the page.
    struct Selection {
        enum class Kind { widget, header, page };
        Kind kind = Kind::page;
        std::optional<UUID> widgetID;  // set for widget only

        static Selection widget(const UUID& id) { return {Kind::widget, id}; }
        static Selection header() { return {Kind::header, std::nullopt}; }
        static Selection page() { return {Kind::page, std::nullopt}; }
        bool operator==(const Selection&) const = default;
    };

    // The observed fields; changed fires with one only when its value really changed.
    enum class Field {
        document,
        notEditable,
        readError,
        selection,
        screen,
        issues,
        saveProblem,
        refusal,
        hasUnsavedChanges,
        lastNodeCount,
    };

    // The whole file's bytes, or why not (the reason is not shown).
    using ReadFile = std::function<Result<std::string, std::string>(const std::filesystem::path&)>;
    // Replaces the file's contents whole, or says why it could not.
    using WriteFile =
        std::function<Result<Unit, std::string>(std::string_view bytes, const std::filesystem::path&)>;

    static constexpr Duration kSaveDelay = std::chrono::milliseconds(300);

    // Loads at once. readFile none: the screen store's reader of screen files.
    ScreenEditorModel(std::filesystem::path filePath, ScreenTrust* trust, Scheduler& scheduler,
                      ReadFile readFile = {});
    ~ScreenEditorModel();
    ScreenEditorModel(const ScreenEditorModel&) = delete;
    ScreenEditorModel& operator=(const ScreenEditorModel&) = delete;

    const std::filesystem::path& filePath() const { return filePath_; }
    const std::optional<ScreenDocument>& document() const { return document_; }
    const std::optional<ScreenNotEditable>& notEditable() const { return notEditable_; }
    const std::optional<std::string>& readError() const { return readError_; }
    const std::optional<Selection>& selection() const { return selection_; }
    const std::optional<CustomScreen>& screen() const { return screen_; }
    const std::vector<ScreenIssue>& issues() const { return issues_; }
    const std::optional<std::string>& saveProblem() const { return saveProblem_; }
    const std::optional<std::string>& refusal() const { return refusal_; }
    bool hasUnsavedChanges() const { return hasUnsavedChanges_; }
    int64_t lastNodeCount() const { return lastNodeCount_; }
    const std::optional<std::string>& knownBytes() const { return knownBytes_; }
    const std::optional<std::string>& coalescing() const { return coalescing_; }

    Signal<Field> onChange;

    // Set by the editor view. Steps go to the window's undo manager while it lives.
    void setUndoManager(std::weak_ptr<UndoManager> undoManager);
    // The window's undo manager while it lives; a text field sends its undo keys there.
    std::shared_ptr<UndoManager> undoManager() const { return undoManager_.lock(); }
    void setTrust(ScreenTrust* trust) { trust_ = trust; }
    Duration saveDelay = kSaveDelay;
    // files::replaceContents by default.
    WriteFile writeFile;
    // After every successful save, with the screen written.
    std::function<void(const CustomScreen&)> onSave;

    // Reads the file and replaces the document, dropping pending edits and
    // this model's undo steps; the selection is kept by position.
    void load();
    void refreshPreview();
    // The folder may have changed: reloads when the bytes on disk differ from
    // the known ones; a file that cannot be read is gone.
    void fileChanged();
    // The one way an edit reaches the model. An equal document changes
    // nothing; consecutive commits with the same coalescing key are one step.
    void commit(ScreenDocument newDocument, const std::string& actionName,
                const std::optional<std::string>& coalescingKey = std::nullopt);
    void scheduleSave();
    // Writes now when there are unsaved changes.
    void save();
    void setSelection(const std::optional<Selection>& selection);
    // The widget the selection names; none for header, page or a widget gone.
    const ScreenDocument::Widget* selectedWidget() const;

    // An edit that cannot be made: the sentence stays until the next effective edit.
    void refuse(std::string sentence);

    // Grid and widget edits (screen_editor_grid_edits.cpp). Without a
    // document the edits do nothing and the queries answer none or false.
    // Every refused edit leaves one sentence in refusal and changes nothing else.

    // Why a move or swap cannot be made; an empty message refuses silently.
    struct MoveProblem {
        std::string message;
    };

    // The preview's grid; when the document has an error, one derived from
    // the document alone.
    std::optional<ScreenGrid> grid() const;
    // The pixels of the widget's cells; none when they reach past the grid.
    std::optional<ScreenRect> widgetRect(const ScreenDocument::Widget& widget) const;
    const ScreenDocument::Widget* widget(const UUID& id) const;
    std::optional<size_t> widgetIndex(const UUID& id) const;
    // The last widget in list order whose cells overlap the rectangle.
    const ScreenDocument::Widget* widgetCovering(const GridCell& cells) const;
    bool fitsInGrid(const GridCell& cells) const;
    // Fits the grid and overlaps no widget outside `ignoring`.
    bool cellsAreFree(const GridCell& cells, const std::set<UUID>& ignoring = {}) const;
    // Top-left first, row by row.
    std::optional<GridCell> firstFreePlace(int columnSpan, int rowSpan) const;
    // Commits and selects the new widget; a sparkline reads the first source,
    // or a "values" source pushed under the file's stem that it adds.
    std::optional<UUID> addWidget(ScreenDocument::Kind kind, const GridCell& cells);
    std::optional<UUID> duplicateSelection(const UUID& id);
    // The document after moving the widget to (column, row), or after swapping
    // it with the widget covering the target. Changes nothing: the canvas asks
    // while a drag hovers.
    Result<ScreenDocument, MoveProblem> movedDocument(const UUID& id, int column, int row,
                                                      int targetColumnSpan = 1,
                                                      int targetRowSpan = 1) const;
    bool moveWidget(const UUID& id, int column, int row, int targetColumnSpan = 1,
                    int targetRowSpan = 1);
    bool resizeWidget(const UUID& id, int columnSpan, int rowSpan);
    void deleteWidget(const UUID& id);
    // Counts are clamped to 1...6; the refusal when a widget would be cut off.
    std::optional<std::string> setGridSize(int columns, int rows);
    // The refusal when the candidate has more nodes than the device takes.
    std::optional<std::string> deviceLimitProblem(const ScreenDocument& candidate) const;

    // Field, action, colour and source edits (screen_editor_field_edits.cpp).
    // Coalescing keys are made unique per object: the widget's identifier and
    // "|", or "page|", before the caller's key.

    // Nothing for an identifier no widget has.
    void updateWidget(const UUID& id, const std::string& actionName,
                      const std::optional<std::string>& coalescingKey,
                      const std::function<void(ScreenDocument::Widget&)>& change);
    void updatePage(const std::string& actionName, const std::optional<std::string>& coalescingKey,
                    const std::function<void(ScreenDocument&)>& change);
    void setAction(const UUID& id, const MacroAction& action, const std::string& actionName,
                   const std::optional<std::string>& coalescingKey);
    // An empty colour removes the key.
    void setColor(const UUID& id, const std::string& color, const std::string& actionName,
                  const std::optional<std::string>& coalescingKey);
    // The name of a source that already fetches the same thing, else the
    // definition is added under a fresh name made from the suggestion.
    std::optional<std::string> addSource(const JSONObject& definition, std::string_view suggestedName);
    // Kind keys and their values, in the order builtin, shell, url, push.
    static std::vector<std::string> sourceIdentity(const JSONObject& definition);
    // Same identity, same "headers" and same "field"; other keys do not count.
    static bool sourcesMatch(const JSONValue& existing, const std::vector<std::string>& identity,
                             const JSONObject& definition);
    // Lower case, letters and digits, at most 24 characters, starting with a
    // letter; "value" when nothing is left; a number appended while taken.
    static std::string uniqueSourceName(std::string_view suggestedName,
                                        const std::set<std::string, std::less<>>& taken);
    // A value field lost the focus or something was inserted: the next edit
    // starts a new undo step.
    void endCoalescing();

private:
    void restore(ScreenDocument stored, const std::string& actionName);
    void removeUndoActions();
    void setDocument(std::optional<ScreenDocument> document);
    void setNotEditable(std::optional<ScreenNotEditable> notEditable);
    void setReadError(std::optional<std::string> readError);
    void setSaveProblem(std::optional<std::string> problem);
    void setRefusal(std::optional<std::string> refusal);
    void setHasUnsavedChanges(bool value);
    // Whether the screen the known bytes make runs only what the user approved.
    bool knownScreenApproved() const;
    std::string fileName() const;

    std::filesystem::path filePath_;
    std::optional<ScreenDocument> document_;
    std::optional<ScreenNotEditable> notEditable_;
    std::optional<std::string> readError_;
    std::optional<Selection> selection_ = Selection::page();
    std::optional<CustomScreen> screen_;
    std::vector<ScreenIssue> issues_;
    std::optional<std::string> saveProblem_;
    std::optional<std::string> refusal_;
    bool hasUnsavedChanges_ = false;
    int64_t lastNodeCount_ = 0;
    std::weak_ptr<UndoManager> undoManager_;
    ScreenTrust* trust_;
    Scheduler& scheduler_;
    ReadFile readFile_;
    std::optional<std::string> knownBytes_;
    TaskHandle saveTask_;
    std::optional<std::string> coalescing_;
    // Undo actions outlive the model in the window's manager; they check this first.
    LifetimeGuard guard_;
};

}  // namespace tarn

template <>
struct std::hash<tarn::ScreenEditorModel::Selection> {
    size_t operator()(const tarn::ScreenEditorModel::Selection& s) const noexcept {
        size_t h = static_cast<size_t>(s.kind);
        if (s.widgetID) h = h * 31 + std::hash<tarn::UUID>{}(*s.widgetID);
        return h;
    }
};
