#pragma once
// One editor over a screen file in a fresh folder, with a window's undo
// manager and a virtual clock, for the tests of the model's edits.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/files.h"
#include "base/undo_manager.h"
#include "editor/screen_editor_model.h"
#include "support/manual_scheduler.h"
#include "support/temp_dir.h"

namespace tarn {

struct EditorModelFixture : ::testing::Test {
    TempDir dir;
    std::filesystem::path file = dir.path() / "demo.json";
    ManualScheduler clock;
    std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
    std::unique_ptr<ScreenEditorModel> model;

    // Writes the bytes as they are and opens them; the file must be editable.
    void open(std::string_view bytes, const std::string& name = "demo.json") {
        file = dir.path() / name;
        ASSERT_TRUE(files::writeAtomically(file, bytes));
        model = std::make_unique<ScreenEditorModel>(file, nullptr, clock);
        model->setUndoManager(undo);
        ASSERT_TRUE(model->document()) << (model->notEditable() ? model->notEditable()->text() : "");
    }

    const ScreenDocument& document() const { return *model->document(); }
    const ScreenDocument::Widget& widgetAt(size_t index) const { return document().widgets.at(index); }
    UUID idAt(size_t index) const { return widgetAt(index).id; }

    // The file after the pending save.
    std::string saved() {
        clock.advance(std::chrono::seconds(1));
        auto bytes = files::readRegular(file, size_t{1} << 30);
        return bytes ? *bytes : std::string("<unreadable>");
    }

    // A refused edit changes nothing but the refusal.
    struct Snapshot {
        std::string text;
        std::optional<ScreenEditorModel::Selection> selection;
        std::string undoName;
        bool canUndo;
        bool unsaved;
        size_t pending;
    };
    Snapshot snapshot() const {
        return {document().jsonText(), model->selection(), undo->undoActionName(), undo->canUndo(),
                model->hasUnsavedChanges(), clock.pendingCount()};
    }
    void expectUnchanged(const Snapshot& before) const {
        const Snapshot after = snapshot();
        EXPECT_EQ(after.text, before.text);
        EXPECT_EQ(after.selection, before.selection);
        EXPECT_EQ(after.undoName, before.undoName);
        EXPECT_EQ(after.canUndo, before.canUndo);
        EXPECT_EQ(after.unsaved, before.unsaved);
        EXPECT_EQ(after.pending, before.pending);
    }
};

}  // namespace tarn
