#include "base/undo_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarn {
namespace {

// A model whose setter files its own reverse, as every editing model does.
struct Value {
    UndoManager& undo;
    int value = 0;

    void set(int next, const std::string& name, const std::string& coalescingKey = {}) {
        const int old = value;
        value = next;
        undo.registerUndo(
            this, [this, old, name, coalescingKey] { set(old, name, coalescingKey); },
            coalescingKey);
        undo.setActionName(name);
    }
};

TEST(UndoManager, UndoFilesTheRedoStepUnderTheSameName) {
    UndoManager undo;
    Value model{undo};
    model.set(1, "First");
    model.set(2, "Second");
    EXPECT_EQ(undo.undoActionName(), "Second");
    EXPECT_FALSE(undo.canRedo());

    undo.undo();
    EXPECT_EQ(model.value, 1);
    EXPECT_EQ(undo.undoActionName(), "First");
    EXPECT_EQ(undo.redoActionName(), "Second");
    undo.undo();
    EXPECT_EQ(model.value, 0);
    EXPECT_FALSE(undo.canUndo());

    undo.redo();
    undo.redo();
    EXPECT_EQ(model.value, 2);
    EXPECT_FALSE(undo.canRedo());
    EXPECT_EQ(undo.undoActionName(), "Second");

    // A new edit after an undo drops what could have been redone.
    undo.undo();
    model.set(5, "Third");
    EXPECT_FALSE(undo.canRedo());
    undo.undo();
    EXPECT_EQ(model.value, 1);
}

TEST(UndoManager, ReverseStepKeepsTheNameWhenTheActionGivesNone) {
    UndoManager undo;
    int value = 0;
    undo.registerUndo(&value, [&] { value = 0; });
    undo.setActionName("Reset");
    undo.undo();  // registers nothing: there is nothing to redo
    EXPECT_FALSE(undo.canRedo());

    Value model{undo};
    undo.registerUndo(&model, [&] {
        model.value = 0;
        undo.registerUndo(&model, [&] { model.value = 9; });
    });
    undo.setActionName("Nine");
    undo.undo();
    EXPECT_EQ(undo.redoActionName(), "Nine");
    undo.redo();
    EXPECT_EQ(model.value, 9);
}

TEST(UndoManager, GroupsNestAndUndoAsOneStepNewestFirst) {
    UndoManager undo;
    std::vector<int> order;
    undo.beginGroup();
    undo.registerUndo(&order, [&] { order.push_back(1); });
    undo.beginGroup();
    undo.registerUndo(&order, [&] { order.push_back(2); });
    undo.endGroup();
    EXPECT_FALSE(undo.canUndo());  // filed only when the outermost group ends
    undo.registerUndo(&order, [&] { order.push_back(3); });
    undo.setActionName("Paste");
    undo.endGroup();
    EXPECT_EQ(undo.undoActionName(), "Paste");

    undo.beginGroup();
    undo.undo();  // refused while a group is open
    EXPECT_TRUE(order.empty());
    undo.endGroup();  // empty: files nothing
    undo.undo();
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
    EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManager, RemovingATargetTakesOnlyItsActions) {
    UndoManager undo;
    Value a{undo}, b{undo};
    a.set(1, "A");
    b.set(1, "B");
    undo.beginGroup();
    a.set(2, "Both");
    b.set(2, "Both");
    undo.endGroup();
    undo.undo();  // the "Both" step moves to redo

    undo.removeAllActions(&a);
    EXPECT_EQ(undo.undoActionName(), "B");  // the "A" step is gone
    EXPECT_EQ(undo.redoActionName(), "Both");
    undo.redo();
    EXPECT_EQ(a.value, 1);  // a is no longer touched
    EXPECT_EQ(b.value, 2);
    undo.undo();
    undo.undo();
    EXPECT_EQ(b.value, 0);
    EXPECT_FALSE(undo.canUndo());
}

TEST(UndoManager, CoalescesARunOfEditsIntoOneStep) {
    UndoManager undo;
    Value model{undo};
    model.set(1, "Typing", "label");
    model.set(2, "Typing", "label");
    model.set(3, "Typing", "label");
    undo.undo();
    EXPECT_EQ(model.value, 0);
    EXPECT_FALSE(undo.canUndo());
    undo.redo();
    EXPECT_EQ(model.value, 3);

    // Undo, another key, another target or an explicit end breaks the run.
    Value other{undo};
    model.set(4, "Typing", "label");
    model.set(5, "Typing", "name");
    other.set(6, "Typing", "name");
    undo.endCoalescing();
    other.set(7, "Typing", "name");
    other.set(8, "Typing", "name");
    int steps = 0;
    while (undo.canUndo()) {
        undo.undo();
        ++steps;
    }
    EXPECT_EQ(steps, 5);
    EXPECT_EQ(model.value, 0);
    EXPECT_EQ(other.value, 0);

    // A step without a key in between ends the run too, so no edit goes unrecorded.
    model.set(1, "Typing", "label");
    other.set(2, "Clear");
    model.set(3, "Typing", "label");
    undo.undo();
    EXPECT_EQ(model.value, 1);
    EXPECT_EQ(other.value, 2);
}

TEST(UndoManager, TellsListenersOncePerChange) {
    UndoManager undo;
    Value model{undo};
    int changes = 0;
    Connection c = undo.onChange.connect([&] { ++changes; });
    model.set(1, "Set");  // filed, then named
    EXPECT_EQ(changes, 2);
    undo.undo();  // the reverse step is filed inside: one notice at the end
    EXPECT_EQ(changes, 3);
    undo.removeAllActions();
    EXPECT_EQ(changes, 4);
    EXPECT_FALSE(undo.canRedo());
}

}  // namespace
}  // namespace tarn
