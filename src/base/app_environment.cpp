#include "base/app_environment.h"

#include <cstdlib>

#include "base/paths.h"

namespace tarn {

bool isTestRunEnvironment(const char* markerValue) { return markerValue != nullptr; }

std::string displayNameFrom(const BuildIdentity& build) {
    return build.displayName.empty() ? "Tarn" : build.displayName;
}

std::string userAgentFrom(const BuildIdentity& build) {
    return "Tarn/" + (build.version.empty() ? "0" : build.version);
}

bool isRunningTests() {
    static const bool value = isTestRunEnvironment(std::getenv("TARN_TEST_RUN"));
    return value;
}

const std::string& appDisplayName() {
    static const std::string value = displayNameFrom(thisBuild());
    return value;
}

const std::string& userAgent() {
    static const std::string value = userAgentFrom(thisBuild());
    return value;
}

std::filesystem::path defaultPhotoDirectory() { return paths::dataDirectory(); }

}  // namespace tarn
