/*
 * The call controls are read from the running Teams app: readControls first asks the elements kept
 * from the last search, and walks the app's tree again when needed ones are missing or silent.
 * press and hasCallControls use the same cache, so they find nothing until readControls has filled
 * it. react presses the cached reactions button, then finds the reaction itself by a separate
 * search that leaves the cache alone. lock_ guards the cache and platformLock_ the calls to the
 * accessibility service; the two are never held together, and neither is held while the tree is
 * walked or an element pressed.
 */
#include "media/ax_teams_accessibility.h"

#include <algorithm>
#include <thread>


namespace tarn {

namespace {

using namespace std::chrono_literals;

// The root has depth 0, so a limit of 79 gives 80 levels.
constexpr int kMaxDepth = 79;
constexpr int kMaxVisited = 30000;
constexpr Duration kSearchThrottle = 2s;
// react sleeps before each try, so ten tries give the menu 800 ms to open, plus the time the
// searches take.
constexpr Duration kReactionPause = 80ms;
constexpr int kReactionTries = 10;

// Only a text counts here, unlike stringAttribute, which also writes numbers.
std::optional<std::string> text(AccessibilityElement& element, std::string_view name) {
    AXValue value = element.attribute(name);
    if (auto* s = std::get_if<std::string>(&value)) return std::move(*s);
    return std::nullopt;
}

// An element without a child list gives an empty one, so walk treats it as a leaf.
std::vector<AXElementRef> children(AccessibilityElement& element) {
    AXValue value = element.attribute("AXChildren");
    if (auto* list = std::get_if<std::vector<AXElementRef>>(&value)) return std::move(*list);
    return {};
}

// Depth first; the count is shared by the whole search.
template <class Visit>
void walk(const AXElementRef& element, int depth, int& visited, const Visit& visit) {
    // Null children are tolerated here. The limits are tested before counting, so the element
    // after the 30000th is neither read nor counted.
    if (!element || depth > kMaxDepth || visited >= kMaxVisited) return;
    ++visited;
    // The parent is visited before its children, so matches are collected in tree order. Elements
    // without a textual identifier are passed over, but their children are still searched.
    if (auto identifier = text(*element, "AXDOMIdentifier")) visit(*identifier, element);
    for (const AXElementRef& child : children(*element)) walk(child, depth + 1, visited, visit);
}

}  // namespace

AXTeamsAccessibility::AXTeamsAccessibility(Services services) : services_(std::move(services)) {
    if (!services_.sleep) services_.sleep = [](Duration d) { std::this_thread::sleep_for(d); };
}

AXTeamsAccessibility::~AXTeamsAccessibility() = default;

bool AXTeamsAccessibility::processIsTrusted() {
    std::lock_guard guard(platformLock_);
    return services_.accessibility->isTrusted(false);
}

bool AXTeamsAccessibility::requestTrust() {
    std::lock_guard guard(platformLock_);
    return services_.accessibility->isTrusted(true);
}

bool AXTeamsAccessibility::teamsIsRunning() {
    return runningTeams().has_value();
}

// Without a microphone monitor the answer is false.
bool AXTeamsAccessibility::microphoneInUse() {
    return services_.microphone && services_.microphone->inUse();
}

bool AXTeamsAccessibility::hasCallControls() {
    std::lock_guard guard(lock_);
    return elements_.contains(TeamsCall::Control::leave);
}

std::optional<AXApplication> AXTeamsAccessibility::runningTeams() {
    std::lock_guard guard(platformLock_);
    for (AXApplication& app : services_.accessibility->runningApplications()) {
        // The first match in the order of the running applications wins, not the order of
        // kTeamsIdentifiers. Apps without a bundle identifier are skipped.
        if (app.bundleID &&
            std::ranges::find(kTeamsIdentifiers, *app.bundleID) != std::end(kTeamsIdentifiers))
            return std::move(app);
    }
    return std::nullopt;
}

AXElementRef AXTeamsAccessibility::applicationElement(const AXApplication& app) {
    std::lock_guard guard(platformLock_);
    return services_.accessibility->applicationElement(app);
}

// An empty string and no value mean different things: an empty string is an element that still
// answers its role but has no text, no value is one that no longer answers. readControls searches
// again for the latter, so merging the two would make it search for unlabelled buttons too.
std::optional<std::string> AXTeamsAccessibility::label(AccessibilityElement& element) {
    if (auto title = text(element, "AXTitle"); title && !title->empty()) return title;
    if (auto description = text(element, "AXDescription"); description && !description->empty())
        return description;
    // Still there, without a text.
    if (text(element, "AXRole")) return std::string();
    return std::nullopt;
}

// The time is expected in a descendant, so children are tried first, each by its value, then its
// title, then its own subtree; the element's own label is the last resort. An unanswered child
// query counts as a lost element, while an empty child list still leads to the label.
std::optional<std::string> AXTeamsAccessibility::durationText(AccessibilityElement& element) {
    AXValue value = element.attribute("AXChildren");
    if (std::holds_alternative<std::monostate>(value)) return std::nullopt;
    auto* list = std::get_if<std::vector<AXElementRef>>(&value);
    if (list) {
        for (const AXElementRef& child : *list) {
            if (!child) continue;
            auto own = text(*child, "AXValue");
            if (!own) own = text(*child, "AXTitle");
            if (own && !own->empty()) return own;
            if (auto deeper = durationText(*child)) return deeper;
        }
    }
    return label(element);
}

std::optional<std::string> AXTeamsAccessibility::windowTitle(AccessibilityElement& element) {
    AXValue window = element.attribute("AXWindow");
    auto* ref = std::get_if<AXElementRef>(&window);
    if (!ref || !*ref) return std::nullopt;
    return text(**ref, "AXTitle");
}

AXTeamsAccessibility::Elements AXTeamsAccessibility::findControls(const AXElementRef& application) {
    if (!application) return {};
    // Makes an Electron web view build its tree; harmless elsewhere.
    application->setAttribute("AXManualAccessibility", true);
    // Several elements can carry the same control's identifier, so all matches are gathered and
    // bestWindow picks one per control after the walk.
    std::map<TeamsCall::Control, std::vector<AXElementRef>> found;
    int visited = 0;
    walk(application, 0, visited, [&](const std::string& identifier, const AXElementRef& element) {
        if (auto control = TeamsCall::control(identifier)) found[*control].push_back(element);
    });
    Elements best;
    for (auto& [control, matches] : found) best[control] = bestWindow(matches);
    return best;
}

std::vector<AXElementRef> AXTeamsAccessibility::findAll(const AXElementRef& root,
                                                        std::string_view identifier) {
    std::vector<AXElementRef> found;
    int visited = 0;
    walk(root, 0, visited, [&](const std::string& id, const AXElementRef& element) {
        if (id == identifier) found.push_back(element);
    });
    return found;
}

// On false the control gets no entry in labels; readControls takes that as a lost element when it
// reads the cache.
bool AXTeamsAccessibility::labelsOf(TeamsCall::Control control, AccessibilityElement& element,
                                    TeamsCall::Labels& labels) {
    auto read = control == TeamsCall::Control::duration ? durationText(element) : label(element);
    if (!read) return false;
    labels[control] = std::move(*read);
    return true;
}

TeamsCall::Labels AXTeamsAccessibility::readControls() {
    using Control = TeamsCall::Control;
    auto app = runningTeams();
    if (!app) return {};
    Elements cached;
    {
        std::lock_guard guard(lock_);
        // Elements of another process are useless: if they were cached for pid 410 and Teams now
        // runs as 522, cached stays empty and a search is due.
        if (pid_ == app->pid) cached = elements_;
    }
    const bool hasLeave = cached.contains(Control::leave);
    // The reactions button may show up after the call's first search.
    const bool lacksReact = hasLeave && !cached.contains(Control::react);
    bool needSearch = !hasLeave || lacksReact;
    bool lostElement = false;
    TeamsCall::Labels labels;
    // An element that no longer answers is searched for again.
    for (auto& [control, element] : cached)
        if (!labelsOf(control, *element, labels)) lostElement = true;
    // The window title comes from the window that holds the leave button. A missing title just
    // leaves the entry out and does not trigger a search.
    if (hasLeave)
        if (auto title = windowTitle(*cached.at(Control::leave))) labels[Control::window] = *title;
    if (!needSearch && !lostElement) return labels;
    {
        std::lock_guard guard(lock_);
        // A cache with the leave button that lost an element is searched at once.
        const bool atOnce = hasLeave && lostElement;
        // When throttled, whatever the cached elements answered is returned. lastSearch_ is not
        // tied to a process, so a restarted Teams also waits out the rest of the 2 s.
        if (!atOnce && lastSearch_ && services_.clock.now() - *lastSearch_ < kSearchThrottle)
            return labels;
    }
    // No lock is held during this slow walk, so press and hasCallControls can go on using the old
    // cache meanwhile.
    Elements found = findControls(applicationElement(*app));
    {
        std::lock_guard guard(lock_);
        // The whole cache is replaced, even by an empty result; that is how hasCallControls turns
        // false after a call ends.
        elements_ = found;
        pid_ = app->pid;
        // Taken after the walk, so the throttle counts from the end of a search and a slow one is
        // not followed at once by another.
        lastSearch_ = services_.clock.now();
    }
    // Labels read from the old elements are dropped, or a control that the new search did not find
    // would keep its old text.
    labels.clear();
    for (auto& [control, element] : found) labelsOf(control, *element, labels);
    if (auto leave = found.find(Control::leave); leave != found.end())
        if (auto title = windowTitle(*leave->second)) labels[Control::window] = *title;
    return labels;
}

bool AXTeamsAccessibility::press(TeamsCall::Control control) {
    AXElementRef element;
    {
        std::lock_guard guard(lock_);
        auto it = elements_.find(control);
        if (it == elements_.end()) return false;
        // The reference is copied out so that the press runs without lock_.
        element = it->second;
    }
    return element && element->press() == 0;
}

bool AXTeamsAccessibility::react(TeamsReaction reaction) {
    auto app = runningTeams();
    if (!app || !press(TeamsCall::Control::react)) return false;
    // The menu takes a moment to open.
    for (int attempt = 0; attempt < kReactionTries; ++attempt) {
        services_.sleep(kReactionPause);
        // The tree is searched afresh on each try, because the menu's buttons appear only after
        // the press above.
        auto matches = findAll(applicationElement(*app), rawValue(reaction));
        if (matches.empty()) continue;
        AXElementRef button = bestWindow(matches);
        // The first try that finds the reaction decides the result; a failed press is not
        // repeated.
        return button && button->press() == 0;
    }
    return false;
}

}  // namespace tarn
