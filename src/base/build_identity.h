#pragma once
// What this build of the app is (version, build number, display name...),
// baked in at build time. An empty text means not known.
#include <string>

namespace tarn {

// Each member starts empty, so that a designated initializer may name only
// some of them (g++ warns of the others otherwise).
struct BuildIdentity {
    std::string version{};      // "2.3"
    std::string buildNumber{};  // "41"
    std::string displayName{};  // the app's name in titles and menus
    // The desktop entry id, which also names the app's own windows.
    std::string desktopId{};
    std::string configuration{};      // "Debug", "Release"...
    std::string gitCommit{};          // the source revision
    std::string telemetryEndpoint{};  // where error reports go; empty leaves reporting off
};

const BuildIdentity& thisBuild();

}  // namespace tarn
