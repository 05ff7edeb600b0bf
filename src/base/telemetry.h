#pragma once
// The program's one gateway to crash and error reporting. Reporting is on by
// default and the user can turn it off; it never starts in a test run nor
// without an endpoint in the build. While the client is not running, log,
// metric and the scope operations do nothing.
//
// log, metric, errorCodeText and runningClient may be called from any thread;
// the rest belong to the main thread.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/app_environment.h"
#include "base/build_identity.h"
#include "base/settings.h"
#include "base/telemetry_client.h"

namespace tarn {

// An error as the platform reports it: a domain and a code in it.
struct PlatformError {
    std::string domain;
    int64_t code = 0;
};

class Telemetry {
public:
    using Level = TelemetryLevel;

    static constexpr std::string_view kEnabledKey = "telemetry.enabled";

    // What the operations work with. The app installs the real client and the
    // user's settings at start-up; tests install fakes.
    struct Setup {
        std::shared_ptr<TelemetryClient> client;
        Settings* settings = nullptr;  // not owned; must outlive the setup
        BuildIdentity build = thisBuild();
        bool testRun = isRunningTests();
    };

    // Replaces the previous setup without closing its client.
    static void install(Setup setup);

    // The value of "telemetry.enabled": true when absent or not a Boolean.
    static bool isEnabled();
    // Stores the switch; on starts the client, off closes it when running.
    static void setEnabled(bool enabled);
    // Starts the client, unless this is a test run, reporting is off, the
    // client already runs, or the build has no endpoint.
    static void start();
    static void configureOptions(TelemetryOptions& options, const std::string& endpoint);

    // One structured log line with "category" among its attributes, and one
    // breadcrumb whose text is the message and the other attributes as
    // key=value, sorted by key.
    static void log(Level level, std::string_view category, std::string_view message,
                    const TelemetryAttributes& attributes = {});
    // Adds 1 to the counter name, with the attributes as texts.
    static void metric(std::string_view name, const TelemetryAttributes& attributes = {});
    // "<domain> <code>".
    static std::string errorCodeText(const PlatformError& error);

    // The installed client while it runs, else null: for the few places that
    // use the client directly.
    static std::shared_ptr<TelemetryClient> runningClient();

    // Sets the tag "device.firmware", or removes it without a firmware.
    static void setFirmwareTag(TelemetryScope& scope, const std::optional<std::string>& firmware);
    static void setScopeLevel(TelemetryScope& scope, Level level);

    // Drops a URL's query and fragment, and everything after them.
    static std::string scrubURL(std::string_view text);
    // The two client hooks: scrub the URL of a breadcrumb or an HTTP span.
    static void scrubBreadcrumb(TelemetryBreadcrumb& breadcrumb);
    static void scrubSpan(TelemetrySpan& span);
};

}  // namespace tarn
