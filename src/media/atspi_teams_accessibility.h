#pragma once
// Teams through the desktop's accessibility: finds the running Teams app,
// searches its tree for the call controls by their web identifiers, keeps the
// elements found (for one Teams process), reads their labels and presses them.
// A search visits at most 30000 elements on 80 levels; without a cached leave
// button it runs at most every 2 s, with one it runs at once when a cached
// element stops answering, and while it lacks the reactions button at most
// every 2 s until that is found. Failures read as absent labels or false presses.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/teams_call.h"
#include "platform/accessibility.h"
#include "platform/microphone_monitor.h"

namespace tarn {

class AtSpiTeamsAccessibility : public TeamsAccessibility {
public:
    // The identifiers a Teams app runs under: the Mac one, and the desktop
    // entries of the Linux client, native and as a Flatpak.
    static constexpr std::string_view kTeamsIdentifiers[] = {
        "com.microsoft.teams2", "teams-for-linux", "com.github.IsmaelMartinez.teams_for_linux"};

    struct Services {
        std::unique_ptr<Accessibility> accessibility;
        std::unique_ptr<MicrophoneMonitor> microphone;
        const Clock& clock;
        // Blocks the calling thread; between the tries of a reaction.
        std::function<void(Duration)> sleep;
    };
    explicit AtSpiTeamsAccessibility(Services services);
    ~AtSpiTeamsAccessibility() override;

    bool processIsTrusted() override;
    bool requestTrust() override;
    bool teamsIsRunning() override;
    bool microphoneInUse() override;
    bool hasCallControls() override;
    TeamsCall::Labels readControls() override;
    bool press(TeamsCall::Control control) override;
    bool react(TeamsReaction reaction) override;

    static std::optional<std::string> label(AccessibilityElement& element);
    static std::optional<std::string> durationText(AccessibilityElement& element);
    static std::optional<std::string> windowTitle(AccessibilityElement& element);

    using Elements = std::map<TeamsCall::Control, AccessibleRef>;
    // One search of the application's tree, the best match of each control.
    static Elements findControls(const AccessibleRef& application);
    // Every element under root with the identifier, in walk order.
    static std::vector<AccessibleRef> findAll(const AccessibleRef& root,
                                              std::string_view identifier);

private:
    std::optional<AccessibleApp> runningTeams();
    AccessibleRef applicationElement(const AccessibleApp& app);
    // False when the element gave no text.
    static bool labelsOf(TeamsCall::Control control, AccessibilityElement& element,
                         TeamsCall::Labels& labels);

    Services services_;
    // Accessibility backends keep per-call state of their own.
    std::mutex platformLock_;
    std::mutex lock_;
    // Guarded by lock_.
    Elements elements_;
    std::optional<int64_t> pid_;
    std::optional<MonoTime> lastSearch_;
};

}  // namespace tarn
