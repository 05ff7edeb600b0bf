#include "base/app_environment.h"

#include <cstdlib>

#include "base/paths.h"

namespace tarn {

bool isTestRunEnvironment(const char* markerValue) { return markerValue != nullptr; }

std::string displayNameFrom(const InfoDictionary& info) {
    return infoText(info, "CFBundleDisplayName").value_or("Tarn");
}

std::string userAgentFrom(const InfoDictionary& info) {
    return "Tarn/" + infoText(info, "CFBundleShortVersionString").value_or("0");
}

bool isRunningTests() {
    static const bool value = isTestRunEnvironment(std::getenv("TARN_TEST_RUN"));
    return value;
}

const std::string& appDisplayName() {
    static const std::string value = displayNameFrom(bundleInfo());
    return value;
}

const std::string& userAgent() {
    static const std::string value = userAgentFrom(bundleInfo());
    return value;
}

std::filesystem::path defaultPhotoDirectory() { return paths::dataDirectory(); }

}  // namespace tarn
