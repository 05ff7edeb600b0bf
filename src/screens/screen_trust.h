#pragma once
// The user's approvals of screens that run commands, fetch addresses or fire
// actions. An approval belongs to a screen id and the fingerprint of what the
// screen runs: editing a file so that it runs something else withdraws it in
// effect, editing layout or texts does not. A screen that runs nothing needs
// no approval.
//
// Approvals are kept in the settings under "customScreens.approved.v1" (id to
// fingerprint), written whole after every change; without settings (test
// runs) nothing is read or written. A stored value that does not read as a
// dictionary of texts counts as no approvals, never as a first run, so a
// damaged value cannot approve anything. On a true first run (no stored
// value) only screens identical in what they run to the app's own sample are
// approved; every other screen waits for the user. Main thread only.
//
// The fingerprint hashes each identity as its length in bytes, ":" and the
// identity, in sorted order, and each identity is made the same way from its
// parts (Permission::identity), so no two different sets of things share a
// fingerprint whatever bytes a command or header holds. Approvals stored in
// the earlier form (identities joined by U+0001, parts by NUL, headers as
// name=value) are carried over by upgrade() only where that form reads back
// one way: a screen that runs exactly one thing, with no such byte in it and
// at most one header whose text holds a single "=". Every other one waits for
// the user again.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/settings.h"
#include "base/signal.h"
#include "screens/custom_screen.h"

namespace tarn {

class ScreenTrust {
public:
    static constexpr std::string_view storageKey = "customScreens.approved.v1";

    // defaults: none in a test run. sampleIdentity: the fingerprint of the
    // sample file a new Screens folder gets.
    explicit ScreenTrust(Settings* defaults = nullptr,
                         std::optional<std::string> sampleIdentity = ScreenTrust::sampleIdentity());
    ScreenTrust(const ScreenTrust&) = delete;
    ScreenTrust& operator=(const ScreenTrust&) = delete;

    struct Fingerprints {
        std::optional<std::string> current;
        // In the earlier form, only where that form reads back one way.
        std::optional<std::string> legacy;
        bool operator==(const Fingerprints&) const = default;
    };

    // SHA-256 (64 lower-case hex digits) of the screen's permission
    // identities, de-duplicated and sorted; none when it has no permissions.
    static std::optional<std::string> identity(const CustomScreen& screen);
    static Fingerprints fingerprints(const CustomScreen& screen);
    // The fingerprint of the sample "system.json".
    static std::optional<std::string> sampleIdentity();

    // Screen id to fingerprint.
    const std::map<std::string, std::string>& approved() const { return approved_; }
    bool isFirstRun() const { return isFirstRun_; }

    // For views: after every change of approved().
    Signal<> onChange;
    // Called on the main thread with the screen id after an approval is stored or removed.
    Signal<const std::string&> onApprove;
    Signal<const std::string&> onRevoke;

    // Approved exactly when it runs nothing or the approval of its id holds
    // this very fingerprint.
    bool isApproved(const CustomScreen& screen) const;
    // The same for a fingerprint computed before (none: runs nothing).
    bool isApproved(const std::string& screenID,
                    const std::optional<std::string>& fingerprint) const;
    // Approves the screen as it is now; an approved screen changes nothing.
    void approve(const CustomScreen& screen);
    // An id without an approval changes nothing.
    void revoke(const std::string& screenID);
    // Called after every reload of the store; acts once, on a first run:
    // approves the screens identical to the sample and stores the approvals
    // (even none) so that later runs are no first runs.
    void approveAllOnFirstRun(const std::vector<CustomScreen>& screens);
    // Forgets the approvals of ids not in the set; saves only on a change.
    void prune(const std::set<std::string>& screenIDs);
    // Rewrites in the current form each approval stored in the earlier form
    // that reads back one way to the screen's present version (by id); saves
    // only on a change. No callbacks: nothing new is approved.
    void upgrade(const std::map<std::string, Fingerprints>& screens);

private:
    void save();

    Settings* defaults_;
    std::optional<std::string> sampleIdentity_;
    std::map<std::string, std::string> approved_;
    bool isFirstRun_ = false;
};

}  // namespace tarn
