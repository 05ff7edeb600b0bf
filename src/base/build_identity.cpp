/*
 * Gathers the build constants into one BuildIdentity, made on the first call to thisBuild and
 * shared by all later ones, so the returned reference stays valid.
 */
#include "base/build_identity.h"

#include "tarn/build_constants.h"

namespace tarn {

const BuildIdentity& thisBuild() {
    static const BuildIdentity build{
        .version = build_constants::kVersion,
        .buildNumber = build_constants::kBuildNumber,
        .displayName = build_constants::kDisplayName,
        .desktopId = build_constants::kDesktopId,
        .configuration = build_constants::kConfiguration,
        .gitCommit = build_constants::kGitCommit,
        .telemetryEndpoint = build_constants::kTelemetryEndpoint,
    };
    return build;
}

}  // namespace tarn
