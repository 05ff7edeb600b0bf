/*
 * Two stacks hold the undo and redo steps, and open_ collects actions while a group, an undo or a
 * redo is under way. A registration either joins open_ or goes through file(), which also clears
 * the redo stack. run() pops a step from one stack, catches in open_ what its actions register,
 * and pushes that onto the other. Changes are reported through notify(), which stays silent until
 * a running undo or redo has finished.
 */
#include "base/undo_manager.h"

#include <algorithm>
#include <utility>

namespace tarn {

bool UndoManager::registerUndo(Target target, Action action, std::string coalescingKey) {
    if (!action) return false;
    if (open_) {
        // Inside a group, an undo or a redo: the group is the step.
        open_->actions.push_back({target, std::move(action)});
        coalescing_.reset();
        return true;
    }
    // Three registrations with one target and key return true, false, false and leave one step
    // holding the first action.
    if (!coalescingKey.empty() && coalescing_ && coalescing_->target == target &&
        coalescing_->key == coalescingKey && !undoSteps_.empty())
        return false;
    file(Step{{}, {{target, std::move(action)}}});
    // A step without a key is something in between: it ends any run.
    if (coalescingKey.empty())
        coalescing_.reset();
    else
        coalescing_ = Coalescing{target, std::move(coalescingKey)};
    return true;
}

void UndoManager::setActionName(std::string name) {
    // A name given to an open step needs no notification: filing the step sends one.
    if (open_) {
        open_->name = std::move(name);
        return;
    }
    if (undoSteps_.empty() || undoSteps_.back().name == name) return;
    undoSteps_.back().name = std::move(name);
    notify();
}

void UndoManager::beginGroup() {
    // During an undo or redo open_ already belongs to run(), so a nested group only counts its
    // level.
    if (groupingLevel_++ == 0 && running_ == Running::none) open_ = Step{};
    coalescing_.reset();
}

void UndoManager::endGroup() {
    if (groupingLevel_ == 0) return;
    if (--groupingLevel_ > 0 || running_ != Running::none) return;
    Step step = std::move(*open_);
    open_.reset();
    // An empty group skips file(), so the redo steps survive it.
    if (!step.actions.empty()) file(std::move(step));
}

std::string UndoManager::undoActionName() const {
    return undoSteps_.empty() ? std::string() : undoSteps_.back().name;
}

std::string UndoManager::redoActionName() const {
    return redoSteps_.empty() ? std::string() : redoSteps_.back().name;
}

void UndoManager::undo() {
    run(undoSteps_, redoSteps_, Running::undo);
}

void UndoManager::redo() {
    run(redoSteps_, undoSteps_, Running::redo);
}

void UndoManager::run(std::vector<Step>& from, std::vector<Step>& to, Running running) {
    if (running_ != Running::none || groupingLevel_ > 0 || from.empty()) return;
    // The step leaves the stack before its actions run, so an action that calls removeAllActions
    // cannot destroy the step being executed.
    Step step = std::move(from.back());
    from.pop_back();
    coalescing_.reset();
    running_ = running;
    // The reverse step keeps this step's name unless an action names it.
    open_ = Step{step.name, {}};
    // For actions A then B, B runs first and registers its reverse first; the opposite stack then
    // replays A's reverse before B's, the original order.
    for (auto it = step.actions.rbegin(); it != step.actions.rend(); ++it) it->action();
    Step reverse = std::move(*open_);
    open_.reset();
    // Groups that an action began and left open end here.
    groupingLevel_ = 0;
    running_ = Running::none;
    // Pushed directly because file() would clear the redo steps and always add to the undo stack.
    if (!reverse.actions.empty()) to.push_back(std::move(reverse));
    notify();
}

void UndoManager::file(Step step) {
    undoSteps_.push_back(std::move(step));
    redoSteps_.clear();
    notify();
}

void UndoManager::removeAllActions() {
    undoSteps_.clear();
    redoSteps_.clear();
    // The group itself stays open, since the matching endGroup dereferences open_.
    if (open_) open_->actions.clear();
    coalescing_.reset();
    notify();
}

void UndoManager::removeAllActions(Target target) {
    auto strip = [target](Step& step) {
        std::erase_if(step.actions, [target](const Entry& e) { return e.target == target; });
    };
    for (auto* steps : {&undoSteps_, &redoSteps_}) {
        for (Step& step : *steps) strip(step);
        std::erase_if(*steps, [](const Step& step) { return step.actions.empty(); });
    }
    if (open_) strip(*open_);
    if (coalescing_ && coalescing_->target == target) coalescing_.reset();
    notify();
}

void UndoManager::notify() {
    if (running_ == Running::none) onChange();
}

}  // namespace tarn
