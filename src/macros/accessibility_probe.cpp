/*
 * Walks an app's accessibility tree depth first and describes it in lines of text, in a mode set
 * by the query: none, "#", "?" or a plain label. run finds the app, asks it to expose its tree and
 * lets kSettleTime pass on the scheduler before dump starts. dump adds to one count, one list of
 * lines and one list of candidates shared by the whole recursion, and press then uses the
 * candidates of a label query. Attributes come back as variants, so one that is absent or of
 * another type is skipped or shown by a placeholder.
 */
#include "macros/accessibility_probe.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/unicode.h"

namespace tarn {

namespace {

// Attributes that lead elsewhere in the tree rather than describe the element.
constexpr std::string_view kSkippedAttributes[] = {
    "AXChildren", "AXParent", "AXWindow", "AXTopLevelUIElement", "AXChildrenInNavigationOrder"};

// Counts code points, not bytes, so the cut never splits a UTF-8 sequence; a text within the count
// is returned unchanged.
std::string firstCharacters(std::string_view text, size_t count) {
    auto points = unicode::codePoints(text);
    if (points.size() <= count) return std::string(text);
    points.resize(count);
    return unicode::toUtf8(points);
}

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) out += separator;
        out += texts[i];
    }
    return out;
}

// The non-empty texts of the attributes, in order.
std::vector<std::string> texts(AccessibilityElement& element,
                               std::initializer_list<std::string_view> names) {
    std::vector<std::string> out;
    for (std::string_view name : names) {
        if (auto text = stringAttribute(element, name); text && !text->empty())
            out.push_back(std::move(*text));
    }
    return out;
}

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    return unicode::foldCase(text).find(unicode::foldCase(part)) != std::string::npos;
}

// A coordinate cut to a whole number; 0 where it has none.
long long whole(double value) {
    // Casting a double outside the range of long long is undefined, and the bound lies just below
    // 2^63 (about 9.22e18). Within it the cast cuts toward zero: -3.7 becomes -3.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return 0;
    return static_cast<long long>(value);
}

// Texts, numbers and text lists are printed with their value, such as AXTitle = "Save"; elements,
// points and sizes show only a type name, and an empty value only the attribute's name.
std::string attributeLine(const std::string& name, const AccessibleValue& value) {
    const std::string head = "  " + name;
    struct Visitor {
        const std::string& head;
        std::string operator()(std::monostate) const { return head; }
        std::string operator()(const std::string& text) const {
            return head + " = \"" + firstCharacters(text, 80) + "\"";
        }
        std::string operator()(double number) const {
            return head + " = " + numberDescription(number);
        }
        std::string operator()(const std::vector<std::string>& list) const {
            return head + " = " + joined(list, " ");
        }
        std::string operator()(const AccessibleRef&) const { return head + " (AXUIElement)"; }
        std::string operator()(const std::vector<AccessibleRef>&) const {
            return head + " (NSArray)";
        }
        std::string operator()(const AccessiblePoint&) const { return head + " (AXValue)"; }
        std::string operator()(const AccessibleSize&) const { return head + " (AXValue)"; }
        std::string operator()(const AccessibleOther& other) const {
            return head + " (" + other.typeName + ")";
        }
    };
    return std::visit(Visitor{head}, value);
}

}  // namespace

AccessibilityProbe::AccessibilityProbe(Accessibility& accessibility, Scheduler& scheduler)
    : accessibility_(accessibility), scheduler_(scheduler) {}

const std::set<std::string, std::less<>>& AccessibilityProbe::pressableRoles() {
    static const std::set<std::string, std::less<>> roles{
        "AXButton",      "AXCheckBox",    "AXToggleButton", "AXMenuButton",
        "AXPopUpButton", "AXRadioButton", "AXSwitch"};
    return roles;
}

void AccessibilityProbe::run(const std::string& app, const std::optional<std::string>& query,
                             std::function<void(Reply)> done) {
    // This answer and the one for an app not found call done before run returns; only a real probe
    // answers later, from the scheduler.
    if (!accessibility_.isTrusted(true)) {
        done(Reply{false, std::string(kNotTrusted), std::nullopt});
        return;
    }
    const std::vector<AccessibleApp> running = accessibility_.runningApplications();
    // Points into running, which is not changed while the pointer is in use.
    const AccessibleApp* found = nullptr;
    for (const AccessibleApp& candidate : running) {
        if (candidate.appID == app) {
            found = &candidate;
            break;
        }
    }
    // Names are tried only after the whole list had no exact identifier, so an identifier match
    // wins over an earlier app with that name.
    for (size_t i = 0; !found && i < running.size(); ++i) {
        if (running[i].name && unicode::equalsIgnoringCase(*running[i].name, app))
            found = &running[i];
    }
    // No match and an app without an element give the same answer.
    AccessibleRef element = found ? accessibility_.applicationElement(*found) : nullptr;
    if (!element) {
        done(Reply{false, "no running app is called " + app, std::nullopt});
        return;
    }
    // Some apps (web views above all) build their tree only when asked to.
    element->setAttribute("AXManualAccessibility", true);
    element->setAttribute("AXEnhancedUserInterface", true);

    // Finished waits are dropped here, on the next run, so the list does not grow with each probe.
    // Waits still active stay, so several probes can be pending at once.
    std::erase_if(waits_, [](const TaskHandle& wait) { return !wait.active(); });
    // The lambda holds its own copies, since app, query and running may be gone when it fires.
    // dump and press are static, so it needs no pointer to the probe.
    waits_.push_back(scheduler_.after(
        kSettleTime, [app, target = *found, element, query, done = std::move(done)] {
            std::vector<std::string> lines;
            lines.push_back(target.name.value_or(app) + " (" + target.appID.value_or("?") +
                            ", pid " + std::to_string(target.pid) + ")");
            size_t count = 0;
            std::vector<Candidate> candidates;
            dump(element, 0, count, query, lines, candidates);
            // Counts the elements visited, including those that gave no line.
            lines.push_back(std::to_string(count) + " elements");
            // Pressing waits for the end of the walk, so that the choice is made among all
            // candidates found.
            if (query && !query->starts_with('#') && !query->starts_with('?'))
                press(candidates, *query, lines);
            done(Reply{true, std::nullopt, std::move(lines)});
        }));
}

void AccessibilityProbe::dump(const AccessibleRef& ref, size_t depth, size_t& count,
                              const std::optional<std::string>& query,
                              std::vector<std::string>& lines, std::vector<Candidate>& candidates) {
    // The root has depth 0, so at most 80 levels are read. Once count reaches kMaxElements, every
    // remaining call returns here, which ends the walk without a separate stop flag.
    if (!ref || depth > kMaxDepth || count >= kMaxElements) return;
    count += 1;
    AccessibilityElement& element = *ref;
    const std::string role = stringAttribute(element, "AXRole").value_or("");
    const std::optional<std::string> domID = stringAttribute(element, "AXDOMIdentifier");
    const std::string roleAndID = role + (domID ? " #" + *domID : "");

    if (query && query->starts_with('#')) {
        // The id must match exactly, case included: "#mute" finds "mute" but not "Mute". The walk
        // goes on after a match, so elements sharing an id are all described.
        if (domID && *domID == query->substr(1)) {
            lines.push_back("attributes of " + *query + describeWindow(element) + ":");
            for (const std::string& name : element.attributeNames()) {
                if (std::find(std::begin(kSkippedAttributes), std::end(kSkippedAttributes), name) !=
                    std::end(kSkippedAttributes))
                    continue;
                lines.push_back(attributeLine(name, element.attribute(name)));
            }
        }
    } else if (query && query->starts_with('?')) {
        // For "?" alone the word is empty and occurs in any text, so each element that has one of
        // the four attributes as text is listed.
        const std::string word = query->substr(1);
        std::vector<std::string> found;
        bool matches = false;
        for (std::string_view name : {"AXTitle", "AXDescription", "AXValue", "AXHelp"}) {
            auto text = stringAttribute(element, name);
            if (!text) continue;
            matches = matches || containsIgnoringCase(*text, word);
            if (!text->empty()) found.push_back(std::move(*text));
        }
        if (matches)
            lines.push_back(roleAndID + " " + firstCharacters(joined(found, " | "), 120) +
                            describeWindow(element));
    }

    const bool isLabelQuery = query && !query->starts_with('#') && !query->starts_with('?');
    if (pressableRoles().contains(role) && (!query || isLabelQuery)) {
        // The non-empty texts form one label, such as "Mute | Turn off microphone"; a label query
        // is compared with this whole string.
        const std::string label =
            joined(texts(element, {"AXTitle", "AXDescription", "AXHelp"}), " | ");
        // A control with neither label nor DOM id could not be told apart from others, so it gets
        // no line.
        if (!label.empty() || domID) {
            auto value = stringAttribute(element, "AXValue");
            lines.push_back(roleAndID + " " + label + (value ? " = " + *value : "") +
                            describeWindow(element));
        }
        // The space after the prefix keeps the match to whole words: "mute" matches "Mute | Turn
        // off microphone" but not "Muted".
        if (isLabelQuery && (unicode::equalsIgnoringCase(label, *query) ||
                             unicode::foldCase(label).starts_with(unicode::foldCase(*query) + " ")))
            candidates.push_back({ref, label});
    }

    // The local variant keeps the child references alive during the recursion; a null child is
    // turned away at the top of dump.
    AccessibleValue children = element.attribute("AXChildren");
    if (auto* list = std::get_if<std::vector<AccessibleRef>>(&children)) {
        for (const AccessibleRef& child : *list) {
            dump(child, depth + 1, count, query, lines, candidates);
        }
    }
}

void AccessibilityProbe::press(const std::vector<Candidate>& candidates, const std::string& query,
                               std::vector<std::string>& lines) {
    std::vector<AccessibleRef> elements;
    for (const Candidate& c : candidates) elements.push_back(c.element);
    AccessibleRef chosen = bestWindow(elements);
    if (!chosen) {
        lines.push_back("nothing labelled \"" + query + "\" to press");
        return;
    }
    // bestWindow returns only an element, so its label is looked up again by comparing references.
    std::string label;
    for (const Candidate& c : candidates) {
        if (c.element == chosen) {
            label = c.label;
            break;
        }
    }
    // A failed press is reported only in this line; the reply that run sends is still ok.
    const int code = chosen->press();
    lines.push_back("pressed \"" + label + "\"" + describeWindow(*chosen) + ": " +
                    (code == 0 ? std::string("ok") : "AXError " + std::to_string(code)));
}

// The title is "?" when the element names no window and "untitled" when the window has no title
// text. A missing position or size prints as zeros, so "at 0,0 0x0" can also mean unknown.
std::string AccessibilityProbe::describeWindow(AccessibilityElement& element) {
    std::string title = "?";
    AccessibleValue window = element.attribute("AXWindow");
    if (auto* w = std::get_if<AccessibleRef>(&window); w && *w) {
        AccessibleValue t = (*w)->attribute("AXTitle");
        auto* text = std::get_if<std::string>(&t);
        title = text ? *text : "untitled";
    }
    AccessibleValue position = element.attribute("AXPosition");
    AccessibleValue size = element.attribute("AXSize");
    const AccessiblePoint* p = std::get_if<AccessiblePoint>(&position);
    const AccessibleSize* s = std::get_if<AccessibleSize>(&size);
    return "  [window \"" + title + "\" at " + std::to_string(p ? whole(p->x) : 0) + "," +
           std::to_string(p ? whole(p->y) : 0) + " " + std::to_string(s ? whole(s->width) : 0) +
           "x" + std::to_string(s ? whole(s->height) : 0) + "]";
}

}  // namespace tarn
