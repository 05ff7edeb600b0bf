/*
 * Keeps approvals as a map from screen id to a hash of what the screen runs, and answers whether a
 * screen's present content still matches its approval. The hash is built from the screen's
 * permissions, sorted and de-duplicated, so a check is one string comparison. The constructor
 * loads the map from the settings, and each method that changes the map writes it back whole
 * before it signals. The first-run flag set on loading is used up by the first
 * approveAllOnFirstRun call; upgrade moves approvals from the earlier hash form to the present
 * one.
 */
#include "screens/screen_trust.h"

#include <algorithm>

#include "base/hex.h"
#include "base/log.h"
#include "base/sha256.h"
#include "base/unicode.h"
#include "screens/screen_parser.h"
#include "screens/screen_template.h"

namespace tarn {
namespace {

constexpr Logger trustLog("screens");

// Whether a lone identity in the earlier form (parts joined by NUL, a header
// as name=value; several identities joined by U+0001) can have come from this
// permission only. With no U+0001 it was one identity; with exactly the NULs
// of its kind's parts, every part is where it seems; with one "=" at most
// among the headers, a header's name and value are too.
bool readsBackOneWay(const CustomScreen::Permission& permission) {
    const std::string& text = permission.legacyIdentity;
    if (text.find('\x01') != std::string::npos) return false;
    const bool isURL = permission.kind == CustomScreen::Permission::Kind::url;
    if (std::count(text.begin(), text.end(), '\0') != (isURL ? 2 : 1)) return false;
    if (!isURL) return true;
    // The count above proves that a NUL is there, so rfind cannot return npos. What follows the
    // last NUL is the header part.
    const std::string_view headers = std::string_view(text).substr(text.rfind('\0') + 1);
    // With two signs, "a=b=c" could be name "a" with value "b=c" or name "a=b" with value "c".
    return std::count(headers.begin(), headers.end(), '=') <= 1;
}

}  // namespace

std::optional<std::string> ScreenTrust::identity(const CustomScreen& screen) {
    return fingerprints(screen).current;
}

ScreenTrust::Fingerprints ScreenTrust::fingerprints(const CustomScreen& screen) {
    // Sorted by canonical form, exact bytes breaking ties, so that neither the
    // order of sources and buttons nor duplicates change the result, while any
    // change of a command's bytes does.
    struct Entry {
        std::string canonical;
        // Points into the local permissions list, which must outlive the entries and stay
        // unchanged while they are in use.
        const CustomScreen::Permission* permission;
    };
    const auto permissions = screen.permissions();
    if (permissions.empty()) return {};
    std::vector<Entry> entries;
    for (const auto& permission : permissions)
        entries.push_back({unicode::nfc(permission.identity), &permission});
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.canonical, a.permission->identity) <
               std::tie(b.canonical, b.permission->identity);
    });
    // Compares exact bytes, not canonical forms: two identities that differ only in Unicode
    // normalization both stay and both count. Equal bytes have equal canonical forms, so the sort
    // has put them side by side, as std::unique needs.
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const Entry& a, const Entry& b) {
                                  return a.permission->identity == b.permission->identity;
                              }),
                  entries.end());
    std::string joined;
    for (const Entry& entry : entries) {
        // The length prefix marks where an identity ends: "ab" and "c" join as "2:ab1:c", while
        // "a" and "bc" join as "1:a2:bc".
        joined += std::to_string(entry.permission->identity.size());
        joined += ':';
        joined += entry.permission->identity;
    }
    Fingerprints result{lowerHex(sha256(joined)), std::nullopt};
    // Counted after duplicates are gone, so a screen that lists the same identity twice still
    // qualifies.
    if (entries.size() == 1 && readsBackOneWay(*entries[0].permission))
        result.legacy = lowerHex(sha256(entries[0].permission->legacyIdentity));
    return result;
}

std::optional<std::string> ScreenTrust::sampleIdentity() {
    static const std::optional<std::string> sample = []() -> std::optional<std::string> {
        const ScreenTemplate& system = ScreenTemplate::catalog().front();
        auto parsed = ScreenParser::parse(system.json, system.id, system.id + ".json");
        // Without a sample fingerprint, a first run approves nothing.
        if (!parsed.screen) return std::nullopt;
        return identity(*parsed.screen);
    }();
    return sample;
}

ScreenTrust::ScreenTrust(Settings* defaults, std::optional<std::string> sampleIdentity)
    : defaults_(defaults), sampleIdentity_(std::move(sampleIdentity)) {
    if (!defaults_) return;
    auto stored = defaults_->dictionary(storageKey);
    if (stored.isAbsent()) {
        isFirstRun_ = true;
        return;
    }
    // Present but not a dictionary. The first-run flag stays false here, so not even the sample is
    // approved automatically.
    bool readable = stored.value.has_value();
    if (readable) {
        for (const auto& [id, value] : *stored.value) {
            const auto* text = std::get_if<std::string>(&value.storage);
            if (!text) {
                readable = false;
                break;
            }
            approved_[id] = *text;
        }
    }
    if (!readable) {
        // Drops the entries read before the bad one too: approvals load completely or not at all.
        // The stored value itself stays as it is until the next save.
        approved_.clear();
        trustLog.warning(
            "The stored screen approvals do not read; every screen that runs "
            "something waits for approval again");
    }
}

bool ScreenTrust::isApproved(const CustomScreen& screen) const {
    return isApproved(screen.id, identity(screen));
}

bool ScreenTrust::isApproved(const std::string& screenID,
                             const std::optional<std::string>& fingerprint) const {
    if (!fingerprint) return true;
    auto it = approved_.find(screenID);
    return it != approved_.end() && it->second == *fingerprint;
}

void ScreenTrust::approve(const CustomScreen& screen) {
    auto fingerprint = identity(screen);
    if (!fingerprint) return;
    auto it = approved_.find(screen.id);
    // Returning here keeps a repeated approval from writing the settings and signalling again.
    if (it != approved_.end() && it->second == *fingerprint) return;
    approved_[screen.id] = *fingerprint;
    // Saved before the signals, so listeners find the new approval both in memory and in the
    // settings.
    save();
    onChange();
    onApprove(screen.id);
}

void ScreenTrust::revoke(const std::string& screenID) {
    if (approved_.erase(screenID) == 0) return;
    save();
    onChange();
    onRevoke(screenID);
}

void ScreenTrust::approveAllOnFirstRun(const std::vector<CustomScreen>& screens) {
    if (!isFirstRun_) return;
    isFirstRun_ = false;
    // Only what the app itself wrote is trusted unseen.
    bool added = false;
    for (const CustomScreen& screen : screens) {
        auto fingerprint = identity(screen);
        // A missing sample fingerprint matches no screen here, because screens without a
        // fingerprint of their own are already skipped.
        if (!fingerprint || fingerprint != sampleIdentity_) continue;
        approved_[screen.id] = *fingerprint;
        added = true;
    }
    // Runs even when nothing was added: the stored empty dictionary is what makes the next start
    // no first run.
    save();
    if (added) onChange();
}

void ScreenTrust::prune(const std::set<std::string>& screenIDs) {
    const size_t removed = std::erase_if(
        approved_, [&](const auto& entry) { return !screenIDs.contains(entry.first); });
    if (removed == 0) return;
    save();
    onChange();
}

void ScreenTrust::upgrade(const std::map<std::string, Fingerprints>& screens) {
    bool upgraded = false;
    for (const auto& [id, fingerprints] : screens) {
        auto it = approved_.find(id);
        // An approval equal to neither form belongs to other content and stays untouched, so
        // isApproved keeps refusing it. One already in the present form does not match the legacy
        // hash either, which makes a repeated upgrade harmless.
        if (it == approved_.end() || !fingerprints.legacy || !fingerprints.current ||
            it->second != *fingerprints.legacy)
            continue;
        it->second = *fingerprints.current;
        upgraded = true;
    }
    if (!upgraded) return;
    save();
    onChange();
}

void ScreenTrust::save() {
    if (!defaults_) return;
    StoredValue::Dictionary dictionary;
    for (const auto& [id, fingerprint] : approved_) dictionary[id] = fingerprint;
    defaults_->set(storageKey, std::move(dictionary));
}

}  // namespace tarn
