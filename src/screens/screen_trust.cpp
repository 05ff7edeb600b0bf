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

}  // namespace

std::optional<std::string> ScreenTrust::identity(const CustomScreen& screen) {
    // Sorted by canonical form, exact bytes breaking ties, so that neither the
    // order of sources and buttons nor duplicates change the result, while any
    // change of a command's bytes does.
    struct Entry {
        std::string canonical;
        std::string text;
    };
    std::vector<Entry> entries;
    for (auto& permission : screen.permissions()) {
        std::string canonical = unicode::nfc(permission.identity);
        entries.push_back({std::move(canonical), std::move(permission.identity)});
    }
    if (entries.empty()) return std::nullopt;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.canonical, a.text) < std::tie(b.canonical, b.text);
    });
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const Entry& a, const Entry& b) { return a.text == b.text; }),
                  entries.end());
    std::string joined;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) joined += '\x01';
        joined += entries[i].text;
    }
    return lowerHex(sha256(joined));
}

std::optional<std::string> ScreenTrust::sampleIdentity() {
    static const std::optional<std::string> sample = []() -> std::optional<std::string> {
        const ScreenTemplate& system = ScreenTemplate::catalog().front();
        auto parsed = ScreenParser::parse(system.json, system.id, system.id + ".json");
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
        approved_.clear();
        trustLog.warning(
            "The stored screen approvals do not read; every screen that runs "
            "something waits for approval again");
    }
}

bool ScreenTrust::isApproved(const CustomScreen& screen) const {
    auto fingerprint = identity(screen);
    if (!fingerprint) return true;
    auto it = approved_.find(screen.id);
    return it != approved_.end() && it->second == *fingerprint;
}

void ScreenTrust::approve(const CustomScreen& screen) {
    auto fingerprint = identity(screen);
    if (!fingerprint) return;
    auto it = approved_.find(screen.id);
    if (it != approved_.end() && it->second == *fingerprint) return;
    approved_[screen.id] = *fingerprint;
    save();
    changed();
    if (onApprove) onApprove(screen.id);
}

void ScreenTrust::revoke(const std::string& screenID) {
    if (approved_.erase(screenID) == 0) return;
    save();
    changed();
    if (onRevoke) onRevoke(screenID);
}

void ScreenTrust::approveAllOnFirstRun(const std::vector<CustomScreen>& screens) {
    if (!isFirstRun_) return;
    isFirstRun_ = false;
    // Only what the app itself wrote is trusted unseen.
    bool added = false;
    for (const CustomScreen& screen : screens) {
        auto fingerprint = identity(screen);
        if (!fingerprint || fingerprint != sampleIdentity_) continue;
        approved_[screen.id] = *fingerprint;
        added = true;
    }
    save();
    if (added) changed();
}

void ScreenTrust::prune(const std::set<std::string>& screenIDs) {
    const size_t removed = std::erase_if(
        approved_, [&](const auto& entry) { return !screenIDs.contains(entry.first); });
    if (removed == 0) return;
    save();
    changed();
}

void ScreenTrust::save() {
    if (!defaults_) return;
    FoundationValue::Dictionary dictionary;
    for (const auto& [id, fingerprint] : approved_) dictionary[id] = fingerprint;
    defaults_->set(storageKey, std::move(dictionary));
}

}  // namespace tarn
