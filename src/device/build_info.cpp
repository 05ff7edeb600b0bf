#include "device/build_info.h"

#include "base/app_environment.h"

namespace tarn {
namespace {

constexpr const char* kUnknown = "\u2014";
constexpr const char* kSeparator = " \u00B7 ";

}  // namespace

BuildInfo BuildInfo::read(const InfoDictionary& info) {
    BuildInfo b;
    b.version = infoText(info, "CFBundleShortVersionString").value_or(kUnknown);
    b.build = infoText(info, "CFBundleVersion").value_or(kUnknown);
    b.isDebug = infoText(info, "TarnBuildConfiguration") == std::optional<std::string>("Debug");
    if (auto commit = infoText(info, "TarnGitCommit"); commit && !commit->empty())
        b.commit = commit;
    return b;
}

const BuildInfo& BuildInfo::current() {
    static const BuildInfo info = read(bundleInfo());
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
