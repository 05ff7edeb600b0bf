#pragma once
// The undo history of one editing window. A step is a named group of undo
// actions, each filed under a target (the model it edits) so that a target
// that goes away can take its actions with it. The actions that an undo runs
// register their own reverse, which becomes the redo step, and the other way
// round; a new step outside undo and redo clears the redo steps.
// Main thread only. Plain C++, so every editor and its views share it.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/signal.h"

namespace tarn {

class UndoManager {
public:
    using Target = const void*;
    using Action = std::function<void()>;

    UndoManager() = default;
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    // Files an action: in the open group, or as a step of its own. A
    // registration with a non-empty coalescing key that follows one of the
    // same target and key, with nothing else in between, is dropped: the
    // first action of the run already goes back to before the whole run.
    // False when the action was dropped so.
    bool registerUndo(Target target, Action action, std::string coalescingKey = {});
    // Names the open group, else the step just filed.
    void setActionName(std::string name);
    // Groups nest; the outermost end files everything registered since the
    // outermost begin as one step (nothing when nothing was registered).
    void beginGroup();
    void endGroup();
    // Ends a coalescing run: the next registration is a step of its own.
    void endCoalescing() { coalescing_.reset(); }

    bool canUndo() const { return !undoSteps_.empty(); }
    bool canRedo() const { return !redoSteps_.empty(); }
    // The names for the menu items; empty when there is no step or it has no name.
    std::string undoActionName() const;
    std::string redoActionName() const;
    // Runs the newest step's actions, newest first. Does nothing while a
    // group is open or an undo or redo runs.
    void undo();
    void redo();

    void removeAllActions();
    void removeAllActions(Target target);

    // After every change of the steps or their names, for menus and buttons.
    Signal<> onChange;

private:
    struct Entry {
        Target target;
        Action action;
    };
    struct Step {
        std::string name;
        std::vector<Entry> actions;
    };
    struct Coalescing {
        Target target;
        std::string key;
    };
    enum class Running { none, undo, redo };

    void run(std::vector<Step>& from, std::vector<Step>& to, Running running);
    void file(Step step);
    void notify();

    std::vector<Step> undoSteps_;
    std::vector<Step> redoSteps_;
    // The group being filled: by an open group, or by the actions of an undo or redo.
    std::optional<Step> open_;
    size_t groupingLevel_ = 0;
    Running running_ = Running::none;
    // Set while the newest undo step may absorb the next registration.
    std::optional<Coalescing> coalescing_;
};

}  // namespace tarn
