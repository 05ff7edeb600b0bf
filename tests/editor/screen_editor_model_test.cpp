/*
 * Exercises the model behind one editor: loading a screen file, committing edits, saving them
 * after a pause, undoing, and reacting when the file changes underneath. A commit replaces the
 * whole document, refreshes the preview, records an undo step and schedules a write. Time comes
 * from a manual scheduler, so a save happens only when a test advances the clock. Outside changes
 * are made by writing the file directly and then calling `fileChanged` by hand. The last test ties
 * saving to the approval of screens that run commands.
 */
#include "editor/screen_editor_model.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include "base/files.h"
#include "base/undo_manager.h"
#include "screens/screen_parser.h"
#include "screens/screen_trust.h"
#include "support/manual_scheduler.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Field = ScreenEditorModel::Field;
using Selection = ScreenEditorModel::Selection;
using Kind = ScreenDocument::Kind;

// The lower row is left free, so tests can add widgets there. There is no source either, which
// makes this a screen that runs nothing.
constexpr std::string_view kTwoByTwoCards = R"({"title": "Demo", "grid": {"cols": 2, "rows": 2}, "widgets": [
    {"type": "card", "at": [0, 0], "caption": "A", "value": "1"},
    {"type": "card", "at": [1, 0], "caption": "B", "value": "2"}]})";

// This screen runs a shell command, so it is one that needs approval. It also gives added
// sparklines a source to read.
constexpr std::string_view kShellSource = R"({"title": "Demo", "grid": {"cols": 2, "rows": 2},
    "sources": {"up": {"shell": "uptime", "every": 60}},
    "widgets": [{"type": "card", "at": [0, 0], "caption": "Up", "value": "{{up}}"}]})";

// The bytes as the editor writes them, so a file and a saved document compare.
std::string laidOut(std::string_view bytes) {
    // A parse failure is reported with EXPECT because gtest's ASSERT macros need a function
    // returning void. The empty string then lets the caller go on.
    auto document = ScreenDocument::parse(bytes);
    EXPECT_TRUE(document) << (document ? "" : document.error().text()) << "\n" << bytes;
    return document ? document->jsonText() : std::string();
}

std::string readBack(const fs::path& path) {
    // An unreadable file gives a marker that no saved document can equal, so comparisons fail
    // visibly.
    auto bytes = files::readRegular(path, size_t{1} << 30);
    return bytes ? *bytes : std::string("<unreadable>");
}

// One editor over demo.json in a fresh folder, with a window's undo manager.
struct EditorTest : ::testing::Test {
    TempDir dir;
    fs::path file = dir.path() / "demo.json";
    ManualScheduler clock;
    std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
    int writes = 0;
    // Declared last so that it is destroyed first, while the clock, the undo manager and the
    // folder still exist.
    std::unique_ptr<ScreenEditorModel> model;

    void open(std::string_view bytes, ScreenTrust* trust = nullptr) {
        // The file is laid out the way the editor writes it. Undoing back to the start can then be
        // checked byte for byte against the file as it was opened.
        ASSERT_TRUE(files::writeAtomically(file, laidOut(bytes)));
        model = std::make_unique<ScreenEditorModel>(file, trust, clock);
        model->setUndoManager(undo);
        // The original function is copied before being replaced, so the wrapper counts an attempt
        // and then really writes. Attempts that fail are counted too.
        auto write = model->writeFile;
        model->writeFile = [this, write](std::string_view data, const fs::path& path) {
            ++writes;
            return write(data, path);
        };
    }

    ScreenDocument edited(const std::function<void(ScreenDocument&)>& change) const {
        // Works on a copy, so the model sees nothing until the result is committed. A document
        // must be loaded.
        ScreenDocument document = *model->document();
        change(document);
        return document;
    }
    // Commits with the same `key` in a row merge into one undo step; without a key, each commit is
    // a step of its own.
    void setTitle(const std::string& title, const std::optional<std::string>& key = std::nullopt) {
        model->commit(edited([&](ScreenDocument& d) { d.title = title; }), "Change Title", key);
    }
    std::string title() const { return model->document()->title.value_or(""); }
    void outsideWrite(std::string_view bytes) {
        // Goes around the model's `writeFile`, so `writes` does not count it.
        ASSERT_TRUE(files::writeAtomically(file, laidOut(bytes)));
        model->fileChanged();
    }
};

TEST_F(EditorTest, ABurstOfCommitsIsWrittenOnce300msAfterTheLast) {
    open(kTwoByTwoCards);
    const std::string before = readBack(file);
    for (int i = 0; i < 10; ++i) {
        setTitle("Title " + std::to_string(i));
        clock.advance(100ms);
    }
    EXPECT_TRUE(model->hasUnsavedChanges());
    // The last commit falls at 900 ms and the loop ends at 1000 ms, so the write is due at 1200
    // ms. Advancing 199 ms stops one millisecond short. Each commit restarts the wait; otherwise a
    // write would already have happened during the loop.
    clock.advance(199ms);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(readBack(file), before);
    clock.advance(1ms);
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(readBack(file), model->document()->jsonText());
    EXPECT_FALSE(model->hasUnsavedChanges());
    // The model remembers the bytes it wrote, and these match the disk. That is what lets the
    // notice for its own write, further down, pass without a reload.
    EXPECT_EQ(model->knownBytes(), readBack(file));
    clock.advance(10s);
    EXPECT_EQ(writes, 1);

    // The folder notice of our own write changes nothing, and undo survives.
    std::vector<Field> heard;
    auto connection = model->onChange.connect([&](Field f) { heard.push_back(f); });
    model->fileChanged();
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(undo->canUndo());
    EXPECT_EQ(title(), "Title 9");
}

TEST_F(EditorTest, ADocumentEqualUpToKeyOrderIsNoChange) {
    open(kTwoByTwoCards);
    ScreenDocument reordered = edited([](ScreenDocument& d) {
        auto& fields = d.widgets[0].fields;
        fields = JSONObject({{"value", *fields.value("value")}, {"caption", *fields.value("caption")}});
    });
    // Guards the test itself: if both field lists had the same order, the commit below would prove
    // nothing.
    ASSERT_NE(reordered.widgets[0].fields.keys(), model->document()->widgets[0].fields.keys());
    model->refuse("That cell is taken.");
    model->commit(reordered, "Change Value");
    EXPECT_FALSE(undo->canUndo());
    EXPECT_FALSE(model->hasUnsavedChanges());
    // No save is waiting, and the refusal survives, although a commit that changes something would
    // clear it.
    EXPECT_EQ(clock.pendingCount(), 0u);
    EXPECT_EQ(model->refusal(), "That cell is taken.");
}

TEST_F(EditorTest, ObserversHearOnlyRealChanges) {
    open(kTwoByTwoCards);
    std::vector<Field> heard;
    auto connection = model->onChange.connect([&](Field f) { heard.push_back(f); });
    // Refreshing an unchanged document and selecting the page while it is already selected must
    // both stay silent.
    model->refreshPreview();
    model->setSelection(Selection::page());
    EXPECT_TRUE(heard.empty());

    model->refuse("That cell is taken.");
    setTitle("Other");
    // The first notice is the refusal being set. The commit then reports the document, the refusal
    // being cleared, the new preview, and last the unsaved state.
    EXPECT_EQ(heard, (std::vector{Field::refusal, Field::document, Field::refusal, Field::screen,
                                  Field::hasUnsavedChanges}));
    heard.clear();
    setTitle("Other again");
    // The refusal is already empty and the changes are already unsaved, so neither is reported
    // again.
    EXPECT_EQ(heard, (std::vector{Field::document, Field::screen}));
}

TEST_F(EditorTest, UndoAndRedoRestoreDocumentAndBytesUnderTheActionName) {
    open(kTwoByTwoCards);
    const std::string original = readBack(file);
    setTitle("Changed");
    clock.advance(1s);
    const std::string changed = readBack(file);
    EXPECT_EQ(undo->undoActionName(), "Change Title");

    undo->undo();
    EXPECT_EQ(title(), "Demo");
    EXPECT_EQ(undo->redoActionName(), "Change Title");
    // Undo schedules a save just as an edit does, so the file follows the document back.
    clock.advance(1s);
    EXPECT_EQ(readBack(file), original);

    undo->redo();
    EXPECT_EQ(title(), "Changed");
    EXPECT_EQ(undo->undoActionName(), "Change Title");
    clock.advance(1s);
    EXPECT_EQ(readBack(file), changed);
}

TEST_F(EditorTest, UndoingTheAdditionOfTheSelectedWidgetSelectsThePage) {
    open(kTwoByTwoCards);
    auto added = ScreenDocument::Widget::newFields(Kind::text, GridCell{0, 1});
    model->commit(edited([&](ScreenDocument& d) { d.widgets.push_back(added); }), "Add Text");
    model->setSelection(Selection::widget(added.id));
    ASSERT_NE(model->selectedWidget(), nullptr);
    // The selected id no longer exists once the widget is gone, so the selection must not keep
    // pointing at it.
    undo->undo();
    EXPECT_EQ(model->document()->widgets.size(), 2u);
    EXPECT_EQ(model->selection(), Selection::page());
}

TEST_F(EditorTest, ARunOfOneKeyIsOneStepUntilSomethingEndsIt) {
    struct Ender {
        const char* name;
        std::function<void(EditorTest&)> act;
    };
    // Each action comes between two commits with the same key. One undo must then return to the
    // title just before "abc"; had the run gone on, it would go back past "ab" as well.
    const Ender enders[] = {
        {"another key", [](EditorTest& t) { t.setTitle(t.title() + "!", "page|detail"); }},
        {"no key", [](EditorTest& t) { t.setTitle(t.title() + "!"); }},
        {"selection", [](EditorTest& t) { t.model->setSelection(Selection::header()); }},
        {"focus out", [](EditorTest& t) { t.model->endCoalescing(); }},
        {"undo and redo",
         [](EditorTest& t) {
             t.undo->undo();
             t.undo->redo();
         }},
        {"another target's step",
         [](EditorTest& t) {
             // The address of a static serves as a different target. Even with the same key, a
             // step of another target ends the run.
             static int other;
             t.undo->registerUndo(&other, [] {}, "page|title");
         }},
    };
    for (const Ender& ender : enders) {
        SCOPED_TRACE(ender.name);
        undo = std::make_shared<UndoManager>();
        open(kTwoByTwoCards);
        setTitle("a", "page|title");
        setTitle("ab", "page|title");
        ender.act(*this);
        const std::string before = title();
        setTitle("abc", "page|title");
        undo->undo();
        EXPECT_EQ(title(), before);
    }

    // Unbroken, the whole run is one step back to before its first commit.
    undo = std::make_shared<UndoManager>();
    open(kTwoByTwoCards);
    for (const char* t : {"a", "ab", "abc"}) setTitle(t, "page|title");
    undo->undo();
    EXPECT_EQ(title(), "Demo");
    EXPECT_FALSE(undo->canUndo());
}

TEST_F(EditorTest, AnOutsideEditDropsPendingEditsAndTheHistory) {
    open(kTwoByTwoCards);
    // This edit is still waiting for its save when the file is replaced.
    setTitle("Mine");
    std::string outside(kTwoByTwoCards);
    outside.replace(outside.find("Demo"), 4, "Theirs");
    outsideWrite(outside);
    EXPECT_EQ(title(), "Theirs");
    EXPECT_FALSE(model->hasUnsavedChanges());
    EXPECT_FALSE(undo->canUndo());
    // Passes the moment the dropped save was due. Had it stayed scheduled, it would overwrite the
    // outside edit.
    clock.advance(1s);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(readBack(file), laidOut(outside));
}

TEST_F(EditorTest, ReloadingKeepsTheSelectionByPositionElseThePage) {
    open(kTwoByTwoCards);
    model->setSelection(Selection::widget(model->document()->widgets[1].id));
    std::string changedCaption(kTwoByTwoCards);
    changedCaption.replace(changedCaption.find("\"B\""), 3, "\"C\"");
    outsideWrite(changedCaption);
    ASSERT_NE(model->selectedWidget(), nullptr);
    // Comparing addresses shows that the selection leads into the newly loaded document, at the
    // same position 1 as before.
    EXPECT_EQ(model->selectedWidget(), &model->document()->widgets[1]);

    // With a single widget left there is no position 1, so the selection falls back to the page.
    outsideWrite(R"({"grid": {"cols": 2, "rows": 2}, "widgets": [{"type": "card", "at": [0, 0], "caption": "A", "value": "1"}]})");
    EXPECT_EQ(model->selection(), Selection::page());

    // The header has no position in the list, so reloading keeps it selected.
    model->setSelection(Selection::header());
    outsideWrite(kTwoByTwoCards);
    EXPECT_EQ(model->selection(), Selection::header());
}

TEST_F(EditorTest, TooManyNodesAreNotWrittenAndKeepTheLastGoodCount) {
    open(kShellSource);
    const std::string before = readBack(file);
    const int64_t goodCount = model->lastNodeCount();
    ASSERT_GT(goodCount, 0);
    // Three sparklines of 24 points are 144 nodes.
    model->commit(edited([](ScreenDocument& d) {
                      for (GridCell at : {GridCell{1, 0}, GridCell{0, 1}, GridCell{1, 1}}) {
                          auto line = ScreenDocument::Widget::newFields(Kind::sparkline, at, "up");
                          line.fields.setValue("points", JSONValue(24));
                          d.widgets.push_back(std::move(line));
                      }
                  }),
                  "Add Sparklines");
    EXPECT_FALSE(model->screen());
    EXPECT_FALSE(model->issues().empty());
    // A document that is too large yields no count of its own, so the last good one stays.
    EXPECT_EQ(model->lastNodeCount(), goodCount);
    // The save comes due but is held back before any write is attempted. The edits stay unsaved,
    // and the reason appears in `saveProblem`.
    clock.advance(1s);
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(readBack(file), before);
    EXPECT_TRUE(model->hasUnsavedChanges());
    ASSERT_TRUE(model->saveProblem());
    EXPECT_TRUE(model->saveProblem()->starts_with("Not saved: widgets: too many for the device: "))
        << *model->saveProblem();
}

TEST_F(EditorTest, AFailedWriteKeepsTheEditsAndSaysWhy) {
    open(kTwoByTwoCards);
    const std::string before = readBack(file);
    setTitle("Changed");
    // Held in an optional so the limit can be lifted midway, before the retry further down.
    std::optional<FileSizeLimit> tooSmall;
    int error = EACCES;
    if (::geteuid() == 0) {
        // Root writes into any folder: a file-size limit makes the write fail instead.
        tooSmall.emplace(8);
        error = EFBIG;
    } else {
        // Without write permission on the folder, no new file can be created in it, so the atomic
        // write fails.
        fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    }
    clock.advance(1s);
    // Both obstacles are removed before anything is checked, so the later save and the removal of
    // the folder can work.
    tooSmall.reset();
    fs::permissions(dir.path(), fs::perms::owner_all);
    EXPECT_EQ(model->saveProblem(), "Could not save demo.json: Cannot write " + file.string() + ": " +
                                        std::strerror(error));
    EXPECT_TRUE(model->hasUnsavedChanges());
    // A failed write must not count as known content: the disk still holds the old bytes.
    EXPECT_EQ(model->knownBytes(), before);
    EXPECT_EQ(readBack(file), before);

    // The next edit tries again.
    setTitle("Changed again");
    clock.advance(1s);
    EXPECT_FALSE(model->saveProblem());
    EXPECT_EQ(readBack(file), model->document()->jsonText());
}

TEST_F(EditorTest, ADeletedFileIsGoneAndLoadsAgainWhenBack) {
    open(kTwoByTwoCards);
    // Leaves a save pending, to show below that it does not bring the deleted file back.
    setTitle("Pending");
    fs::remove(file);
    model->fileChanged();
    EXPECT_EQ(model->readError(), "demo.json is gone.");
    EXPECT_FALSE(model->document());
    EXPECT_FALSE(model->screen());
    EXPECT_TRUE(model->issues().empty());
    EXPECT_FALSE(model->knownBytes());
    EXPECT_FALSE(model->hasUnsavedChanges());
    EXPECT_FALSE(undo->canUndo());
    clock.advance(1s);
    EXPECT_EQ(writes, 0);
    EXPECT_FALSE(fs::exists(file));

    outsideWrite(kTwoByTwoCards);
    EXPECT_FALSE(model->readError());
    ASSERT_TRUE(model->document());
    EXPECT_EQ(title(), "Demo");
    EXPECT_TRUE(model->screen());
}

TEST_F(EditorTest, AFailedLoadClearsThePreview) {
    open(kTwoByTwoCards);
    ASSERT_TRUE(model->screen());
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);  // a reader would block on it
    model->load();
    // The path exists but is not a regular file, so the wording differs from that of a missing
    // one.
    EXPECT_EQ(model->readError(), "demo.json could not be read.");
    EXPECT_FALSE(model->document());
    EXPECT_FALSE(model->screen());
    EXPECT_TRUE(model->issues().empty());
}

TEST_F(EditorTest, WorksWithoutAnUndoManager) {
    open(kTwoByTwoCards);
    undo.reset();  // the window went away
    // Two commits with one key also go through the merging of steps, here with no manager to hold
    // them. Saving must work all the same.
    setTitle("No undo", "page|title");
    setTitle("No undo 2", "page|title");
    clock.advance(1s);
    EXPECT_EQ(readBack(file), model->document()->jsonText());
}

TEST_F(EditorTest, AClosedEditorLeavesNoStepsAndNoSave) {
    open(kTwoByTwoCards);
    const std::string before = readBack(file);
    setTitle("Unsaved");
    // Closing drops the waiting save along with the undo steps. Either one left behind would later
    // call into a destroyed model.
    model.reset();
    EXPECT_FALSE(undo->canUndo());
    clock.advance(1s);
    EXPECT_EQ(readBack(file), before);
}

TEST_F(EditorTest, ASymbolicLinkKeepsPointingAtItsReplacedTarget) {
    const fs::path target = dir.path() / "real.json";
    ASSERT_TRUE(files::writeAtomically(target, laidOut(kTwoByTwoCards), 0600));
    // The link target is relative, so it is resolved in the folder of the link.
    fs::create_symlink("real.json", file);
    // Built by hand because `open` writes `demo.json` itself before creating the model.
    model = std::make_unique<ScreenEditorModel>(file, nullptr, clock);
    setTitle("Through the link");
    clock.advance(1s);
    // A rename onto the link's own path would turn it into a regular file; the replacement has to
    // happen at the target.
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_EQ(readBack(target), model->document()->jsonText());
    // The target was created with mode 0600, and the replacement must not widen it.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// Saving approves only what the user had approved (a screen that runs nothing counts).
TEST_F(EditorTest, SavingApprovesOnlyAnApprovedScreen) {
    ScreenTrust trust(nullptr, std::nullopt);
    std::vector<std::string> saved;
    auto setSource = [](const std::string& command) {
        // The command is captured by value because the returned lambda outlives this call.
        return [command](ScreenDocument& d) {
            d.sources.setValue("up", JSONValue(JSONObject{{"shell", command}, {"every", 60}}));
        };
    };

    // Someone else's file: the edit is saved, the commands stay unapproved.
    open(kShellSource, &trust);
    model->onSave = [&](const CustomScreen& screen) { saved.push_back(screen.id); };
    setTitle("Edited");
    clock.advance(1s);
    // The id equals the file name without its extension, and one save calls the handler once.
    EXPECT_EQ(saved, std::vector<std::string>{"demo"});
    EXPECT_TRUE(trust.approved().empty());

    // Approved: what the user changes stays approved.
    trust.approve(*model->screen());
    // The command differs from the approved one. It stays approved after saving only because the
    // screen was approved before the edit.
    model->commit(edited(setSource("uptime -p")), "Change Command");
    clock.advance(1s);
    ASSERT_TRUE(model->screen());
    EXPECT_TRUE(trust.isApproved(*model->screen()));

    // A screen that ran nothing: the source the user adds is approved.
    ScreenTrust fresh(nullptr, std::nullopt);
    open(kTwoByTwoCards, &fresh);
    // The source and a widget that reads it arrive in one commit, so the screen goes from running
    // nothing to running a command in a single step.
    model->commit(edited([&](ScreenDocument& d) {
                      setSource("date")(d);
                      d.widgets[0].fields.setValue("value", JSONValue("{{up}}"));
                  }),
                  "Add Source");
    clock.advance(1s);
    ASSERT_TRUE(model->screen());
    // Confirms that the saved screen now needs approval; otherwise the check after it would say
    // little.
    EXPECT_FALSE(model->screen()->permissions().empty());
    EXPECT_TRUE(fresh.isApproved(*model->screen()));
}

}  // namespace
}  // namespace tarn
