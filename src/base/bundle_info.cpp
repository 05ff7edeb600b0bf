/*
 * Builds the dictionary of information keys once, on the first call to bundleInfo, and looks texts
 * up in such a dictionary through infoText.
 */
#include "base/bundle_info.h"

#include <string_view>

#include "tarn/build_constants.h"

namespace tarn {

const InfoDictionary& bundleInfo() {
    static const InfoDictionary info = [] {
        InfoDictionary d;
        auto put = [&](const char* key, std::string_view value) {
            // An empty constant leaves its key out, so infoText answers none for it instead of an
            // empty text.
            if (!value.empty()) d[key] = std::string(value);
        };
        put("CFBundleShortVersionString", build_constants::kVersion);
        put("CFBundleVersion", build_constants::kBuildNumber);
        put("CFBundleDisplayName", build_constants::kDisplayName);
        put("CFBundleIdentifier", build_constants::kBundleIdentifier);
        put("TarnBuildConfiguration", build_constants::kConfiguration);
        put("TarnGitCommit", build_constants::kGitCommit);
        put("TarnTelemetryEndpoint", build_constants::kTelemetryEndpoint);
        return d;
    }();
    return info;
}

std::optional<std::string> infoText(const InfoDictionary& info, const std::string& key) {
    auto it = info.find(key);
    if (it == info.end()) return std::nullopt;
    // A number or bool under the key yields none; it is not converted to text.
    if (auto s = std::get_if<std::string>(&it->second)) return *s;
    return std::nullopt;
}

}  // namespace tarn
