#pragma once
// Looks into another running app through its accessibility tree and reports
// what it finds as lines of text, for debugging the controls the app presses:
// the pressable controls with their labels, identifiers, values and places;
// the elements whose texts contain a word ("?word"); all attributes of the
// element with a web DOM identifier ("#id"); or, given a label, the controls
// and the press of the one with that label. Main thread only.
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/scheduler.h"
#include "platform/accessibility.h"

namespace tarn {

class AccessibilityProbe {
public:
    // The answer to the command-line tool: a message when not ok, else lines.
    struct Reply {
        bool ok = false;
        std::optional<std::string> message;
        std::optional<std::vector<std::string>> lines;

        bool operator==(const Reply&) const = default;
    };
    struct Candidate {
        AccessibleRef element;
        std::string label;
    };

    // The answer while the app may not read other apps.
    static constexpr std::string_view kNotTrusted =
        "Tarn needs the desktop's accessibility support (AT-SPI): turn it on in the desktop's "
        "accessibility settings, or run: gsettings set org.gnome.desktop.interface "
        "toolkit-accessibility true; then try again";
    static constexpr size_t kMaxDepth = 79;
    static constexpr size_t kMaxElements = 20000;
    // Time for the app to build its tree once asked to expose it.
    static constexpr Duration kSettleTime = std::chrono::milliseconds(1500);

    AccessibilityProbe(Accessibility& accessibility, Scheduler& scheduler);

    // `app` is a bundle identifier or a name; `done` runs once, on the main
    // thread, unless the probe goes away first.
    void run(const std::string& app, const std::optional<std::string>& query,
             std::function<void(Reply)> done);

    static const std::set<std::string, std::less<>>& pressableRoles();
    // One element and, within the limits, everything below it.
    static void dump(const AccessibleRef& element, size_t depth, size_t& count,
                     const std::optional<std::string>& query, std::vector<std::string>& lines,
                     std::vector<Candidate>& candidates);
    // Picks among the candidates and presses one; says so in a line.
    static void press(const std::vector<Candidate>& candidates, const std::string& query,
                      std::vector<std::string>& lines);
    // Two spaces, then [window "title" at x,y wxh].
    static std::string describeWindow(AccessibilityElement& element);

private:
    Accessibility& accessibility_;
    Scheduler& scheduler_;
    // Probes waiting for their app; going away ends them unanswered.
    std::vector<TaskHandle> waits_;
};

}  // namespace tarn
