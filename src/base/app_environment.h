#pragma once
// Process-wide values: whether this is a test run, the app's display name and
// the identity of its HTTP requests. Computed once, safe from any thread.
#include <filesystem>
#include <string>

#include "base/build_identity.h"

namespace tarn {

// True when the environment holds TARN_TEST_RUN (any value).
bool isRunningTests();
// The build's display name, or "Tarn".
const std::string& appDisplayName();
// "Tarn/" + the build's version, or "Tarn/0".
const std::string& userAgent();
// Where the screensaver keeps its photos: the app's data folder.
std::filesystem::path defaultPhotoDirectory();

// The rules above applied to a given environment, for tests.
bool isTestRunEnvironment(const char* markerValue);
std::string displayNameFrom(const BuildIdentity& build);
std::string userAgentFrom(const BuildIdentity& build);

}  // namespace tarn
