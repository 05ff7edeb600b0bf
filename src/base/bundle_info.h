#pragma once
// The app's information keys (version, build, display name...), baked in at
// build time. Values are texts, except where a key was set to something else.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace tarn {

using InfoValue = std::variant<std::string, int64_t, bool>;
using InfoDictionary = std::map<std::string, InfoValue>;

// The keys of this build: CFBundleShortVersionString, CFBundleVersion,
// CFBundleDisplayName, CFBundleIdentifier (the desktop entry id),
// TarnBuildConfiguration and, when known, TarnGitCommit and
// TarnTelemetryEndpoint.
const InfoDictionary& bundleInfo();

// The text under key, or none when the key is missing or not a text.
std::optional<std::string> infoText(const InfoDictionary& info, const std::string& key);

}  // namespace tarn
