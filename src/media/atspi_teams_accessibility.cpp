/*
 * Reads the state of a Teams call from the accessibility tree and presses its buttons.
 * readControls walks the tree for known identifiers and caches the elements with the process id,
 * so later calls can ask those elements again without a walk. press and hasCallControls work from
 * that cache alone and need an earlier readControls to have filled it. lock_ guards the cache and
 * is not held while elements are queried or pressed; platformLock_ makes calls to the
 * accessibility service run one at a time.
 */
#include "media/atspi_teams_accessibility.h"

#include <algorithm>
#include <thread>

namespace tarn {

namespace {

using namespace std::chrono_literals;

// The root is depth 0, so a walk covers at most 80 levels.
constexpr int kMaxDepth = 79;
constexpr int kMaxVisited = 30000;
constexpr Duration kSearchThrottle = 2s;
constexpr Duration kReactionPause = 80ms;
constexpr int kReactionTries = 10;

// Only a text counts here, unlike stringAttribute, which also writes numbers.
std::optional<std::string> text(AccessibilityElement& element, std::string_view name) {
    AccessibleValue value = element.attribute(name);
    if (auto* s = std::get_if<std::string>(&value)) return std::move(*s);
    return std::nullopt;
}

// A missing attribute or one of another type reads as no children, so walk treats the element as a
// leaf.
std::vector<AccessibleRef> children(AccessibilityElement& element) {
    AccessibleValue value = element.attribute("AXChildren");
    if (auto* list = std::get_if<std::vector<AccessibleRef>>(&value)) return std::move(*list);
    return {};
}

// Depth first; the count is shared by the whole search.
template <class Visit>
void walk(const AccessibleRef& element, int depth, int& visited, const Visit& visit) {
    // The two limits also end the walk in a tree that loops back on itself. Once the count is used
    // up, every pending sibling returns here at once.
    if (!element || depth > kMaxDepth || visited >= kMaxVisited) return;
    ++visited;
    if (auto identifier = text(*element, "AXDOMIdentifier")) visit(*identifier, element);
    for (const AccessibleRef& child : children(*element)) walk(child, depth + 1, visited, visit);
}

}  // namespace

AtSpiTeamsAccessibility::AtSpiTeamsAccessibility(Services services)
    : services_(std::move(services)) {
    // Fills in a real sleep when none was given, so react can call it without a test.
    if (!services_.sleep) services_.sleep = [](Duration d) { std::this_thread::sleep_for(d); };
}

AtSpiTeamsAccessibility::~AtSpiTeamsAccessibility() = default;

bool AtSpiTeamsAccessibility::processIsTrusted() {
    std::lock_guard guard(platformLock_);
    return services_.accessibility->isTrusted(false);
}

bool AtSpiTeamsAccessibility::requestTrust() {
    std::lock_guard guard(platformLock_);
    return services_.accessibility->isTrusted(true);
}

bool AtSpiTeamsAccessibility::teamsIsRunning() {
    return runningTeams().has_value();
}

bool AtSpiTeamsAccessibility::microphoneInUse() {
    return services_.microphone && services_.microphone->inUse();
}

// Answers from the last search and not from the tree, so it can lag behind what is on screen.
bool AtSpiTeamsAccessibility::hasCallControls() {
    std::lock_guard guard(lock_);
    return elements_.contains(TeamsCall::Control::leave);
}

std::optional<AccessibleApp> AtSpiTeamsAccessibility::runningTeams() {
    std::lock_guard guard(platformLock_);
    for (AccessibleApp& app : services_.accessibility->runningApplications()) {
        if (app.appID &&
            std::ranges::find(kTeamsIdentifiers, *app.appID) != std::end(kTeamsIdentifiers))
            return std::move(app);
    }
    return std::nullopt;
}

AccessibleRef AtSpiTeamsAccessibility::applicationElement(const AccessibleApp& app) {
    std::lock_guard guard(platformLock_);
    return services_.accessibility->applicationElement(app);
}

// The kinds of result matter to labelsOf: a text is the label, an empty string means the element
// still answers but has no text, and nothing means it is gone. An empty title does not count, so
// the description gets its turn.
std::optional<std::string> AtSpiTeamsAccessibility::label(AccessibilityElement& element) {
    if (auto title = text(element, "AXTitle"); title && !title->empty()) return title;
    if (auto description = text(element, "AXDescription"); description && !description->empty())
        return description;
    // Still there, without a text.
    if (text(element, "AXRole")) return std::string();
    return std::nullopt;
}

std::optional<std::string> AtSpiTeamsAccessibility::durationText(AccessibilityElement& element) {
    AccessibleValue value = element.attribute("AXChildren");
    // No child attribute at all is taken as an element that no longer answers, which makes
    // labelsOf report it as lost. Inside the recursion it just moves the search on to the next
    // child.
    if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
    auto* list = std::get_if<std::vector<AccessibleRef>>(&value);
    if (list) {
        for (const AccessibleRef& child : *list) {
            if (!child) continue;
            auto own = text(*child, "AXValue");
            if (!own) own = text(*child, "AXTitle");
            if (own && !own->empty()) return own;
            if (auto deeper = durationText(*child)) return deeper;
        }
    }
    return label(element);
}

std::optional<std::string> AtSpiTeamsAccessibility::windowTitle(AccessibilityElement& element) {
    AccessibleValue window = element.attribute("AXWindow");
    auto* ref = std::get_if<AccessibleRef>(&window);
    if (!ref || !*ref) return std::nullopt;
    return text(**ref, "AXTitle");
}

AtSpiTeamsAccessibility::Elements AtSpiTeamsAccessibility::findControls(
    const AccessibleRef& application) {
    if (!application) return {};
    // Makes an Electron web view build its tree; harmless elsewhere.
    application->setAttribute("AXManualAccessibility", true);
    // One control can turn up several times in the tree, so all matches are collected and
    // bestWindow settles on one after the walk.
    std::map<TeamsCall::Control, std::vector<AccessibleRef>> found;
    int visited = 0;
    walk(application, 0, visited, [&](const std::string& identifier, const AccessibleRef& element) {
        if (auto control = TeamsCall::control(identifier)) found[*control].push_back(element);
    });
    Elements best;
    for (auto& [control, matches] : found) best[control] = bestWindow(matches);
    return best;
}

std::vector<AccessibleRef> AtSpiTeamsAccessibility::findAll(const AccessibleRef& root,
                                                            std::string_view identifier) {
    std::vector<AccessibleRef> found;
    int visited = 0;
    walk(root, 0, visited, [&](const std::string& id, const AccessibleRef& element) {
        if (id == identifier) found.push_back(element);
    });
    return found;
}

// False tells the caller that the element no longer answers, and leaves the labels untouched. A
// control without a text still gets an entry, with an empty string.
bool AtSpiTeamsAccessibility::labelsOf(TeamsCall::Control control, AccessibilityElement& element,
                                       TeamsCall::Labels& labels) {
    auto read = control == TeamsCall::Control::duration ? durationText(element) : label(element);
    if (!read) return false;
    labels[control] = std::move(*read);
    return true;
}

TeamsCall::Labels AtSpiTeamsAccessibility::readControls() {
    using Control = TeamsCall::Control;
    auto app = runningTeams();
    if (!app) return {};
    Elements cached;
    {
        std::lock_guard guard(lock_);
        // Elements cached from another process are ignored, so a restarted Teams begins with an
        // empty set. The cache is copied so that the queries below run without the lock.
        if (pid_ == app->pid) cached = elements_;
    }
    const bool hasLeave = cached.contains(Control::leave);
    // The reactions button may show up after the call's first search.
    const bool lacksReact = hasLeave && !cached.contains(Control::react);
    // A cache with both the leave and the react button needs no walk as long as its elements
    // answer.
    bool needSearch = !hasLeave || lacksReact;
    bool lostElement = false;
    TeamsCall::Labels labels;
    // An element that no longer answers is searched for again.
    for (auto& [control, element] : cached)
        if (!labelsOf(control, *element, labels)) lostElement = true;
    if (hasLeave)
        if (auto title = windowTitle(*cached.at(Control::leave))) labels[Control::window] = *title;
    if (!needSearch && !lostElement) return labels;
    {
        std::lock_guard guard(lock_);
        // A cache with the leave button that lost an element is searched at once.
        const bool atOnce = hasLeave && lostElement;
        // Keeps calls without a leave button from walking up to 30000 elements each time. After a
        // search at 10 s, a call at 11.5 s returns what it has read so far and one at 12 s
        // searches again; the very first call has no earlier time and searches at once.
        if (!atOnce && lastSearch_ && services_.clock.now() - *lastSearch_ < kSearchThrottle)
            return labels;
    }
    // Runs without lock_, since the walk can be long; until it ends, press still works with the
    // old elements.
    Elements found = findControls(applicationElement(*app));
    {
        std::lock_guard guard(lock_);
        elements_ = found;
        pid_ = app->pid;
        // Taken after the walk, so the pause counts from the end of the search and a slow walk
        // does not use it up.
        lastSearch_ = services_.clock.now();
    }
    // Drops what the old elements said, or a control missing from the new search would keep its
    // old label.
    labels.clear();
    for (auto& [control, element] : found) labelsOf(control, *element, labels);
    if (auto leave = found.find(Control::leave); leave != found.end())
        if (auto title = windowTitle(*leave->second)) labels[Control::window] = *title;
    return labels;
}

// The reference is copied out under the lock and pressed after its release, so a slow press does
// not hold up readControls. False means the control is not cached or the press did not return 0.
bool AtSpiTeamsAccessibility::press(TeamsCall::Control control) {
    AccessibleRef element;
    {
        std::lock_guard guard(lock_);
        auto it = elements_.find(control);
        if (it == elements_.end()) return false;
        element = it->second;
    }
    return element && element->press() == 0;
}

bool AtSpiTeamsAccessibility::react(TeamsReaction reaction) {
    auto app = runningTeams();
    if (!app || !press(TeamsCall::Control::react)) return false;
    // The menu takes a moment to open.
    for (int attempt = 0; attempt < kReactionTries; ++attempt) {
        // The pause comes before each look, so ten tries add up to at most 800 ms of waiting plus
        // the time of the walks.
        services_.sleep(kReactionPause);
        // Menu entries are not in the cache, so each try walks the tree afresh. The first try that
        // finds a match decides the result, even when its press fails.
        auto matches = findAll(applicationElement(*app), rawValue(reaction));
        if (matches.empty()) continue;
        AccessibleRef button = bestWindow(matches);
        return button && button->press() == 0;
    }
    return false;
}

}  // namespace tarn
