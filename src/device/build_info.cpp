/*
 * Turns the raw build identity into the texts the app shows: gaps are filled once, in read, so the
 * line builders only branch on the debug flag and the commit.
 */
#include "device/build_info.h"

#include "base/app_environment.h"

namespace tarn {
namespace {

constexpr const char* kUnknown = "\u2014";
constexpr const char* kSeparator = " \u00B7 ";

}  // namespace

BuildInfo BuildInfo::read(const BuildIdentity& identity) {
    BuildInfo b;
    b.version = identity.version.empty() ? kUnknown : identity.version;
    b.build = identity.buildNumber.empty() ? kUnknown : identity.buildNumber;
    b.isDebug = identity.configuration == "Debug";
    if (!identity.gitCommit.empty()) b.commit = identity.gitCommit;
    return b;
}

const BuildInfo& BuildInfo::current() {
    // Read on the first call and kept for the life of the process; later calls, from other threads
    // too, get a reference to the same object.
    static const BuildInfo info = read(thisBuild());
    return info;
}

std::string BuildInfo::settingsLine() const {
    std::string line = version + " (" + build + ")";
    if (!isDebug) return line;
    line += kSeparator;
    line += "Debug";
    if (commit) line += kSeparator + *commit;
    return line;
}

std::optional<std::string> BuildInfo::menuLine() const {
    if (!isDebug) return std::nullopt;
    std::string line = appDisplayName();
    if (commit) line += kSeparator + *commit;
    return line;
}

}  // namespace tarn
