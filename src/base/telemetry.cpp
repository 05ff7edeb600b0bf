/*
 * Passes logs, counters and breadcrumbs to an installed client while it runs. install puts one
 * Setup behind a mutex; the other operations copy what they need under the lock and release it
 * before they call the client or the settings, so those calls cannot deadlock on it. start checks
 * its conditions and hands configureOptions to the client, which hooks in the two scrub functions
 * so that URLs lose query and fragment. install has to come before start, since the default Setup
 * has no client.
 */
#include "base/telemetry.h"

#include <mutex>
#include <utility>

namespace tarn {
namespace {

std::mutex& setupMutex() {
    // Built on first use, which C++ makes thread-safe, so it does not depend on the order of
    // static initialisation.
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference to shared state: hold setupMutex() for as long as it is used.
Telemetry::Setup& installedSetup() {
    static Telemetry::Setup setup;
    return setup;
}

Telemetry::Setup currentSetup() {
    std::lock_guard lock(setupMutex());
    return installedSetup();
}

std::shared_ptr<TelemetryClient> installedClient() {
    std::lock_guard lock(setupMutex());
    // The copied pointer keeps the client alive even if install replaces it right after.
    return installedSetup().client;
}

Settings* installedSettings() {
    // The lock guards the pointer, not the settings object behind it.
    std::lock_guard lock(setupMutex());
    return installedSetup().settings;
}

std::string breadcrumbText(std::string_view message, const TelemetryAttributes& attributes) {
    std::string text(message);
    for (const auto& [key, value] : attributes) {
        // The breadcrumb has a field of its own for the category. The message "saved" with
        // category=ui and count=3 becomes "saved count=3".
        if (key == "category") continue;
        text += ' ';
        text += key;
        text += '=';
        text += value.text();
    }
    return text;
}

}  // namespace

void Telemetry::install(Setup setup) {
    std::lock_guard lock(setupMutex());
    installedSetup() = std::move(setup);
}

bool Telemetry::isEnabled() {
    Settings* settings = installedSettings();
    // The fallback covers both an absent key and a value of another type; without settings,
    // reporting also counts as on.
    return settings ? settings->boolean(kEnabledKey).valueOr(true) : true;
}

void Telemetry::setEnabled(bool enabled) {
    // Stored before start(), which reads the switch back through isEnabled() and would refuse on
    // the old value.
    if (Settings* settings = installedSettings()) settings->set(kEnabledKey, enabled);
    if (enabled) {
        start();
    } else if (auto client = runningClient()) {
        client->close();
    }
}

void Telemetry::start() {
    Setup setup = currentSetup();
    if (setup.testRun || !isEnabled()) return;
    if (!setup.client || setup.client->isRunning()) return;
    const std::string& endpoint = setup.build.telemetryEndpoint;
    if (endpoint.empty()) return;
    // Capturing by reference works because the client runs the callback before start returns,
    // while the local setup still owns the endpoint text.
    setup.client->start(
        [&endpoint](TelemetryOptions& options) { configureOptions(options, endpoint); });
}

void Telemetry::configureOptions(TelemetryOptions& options, const std::string& endpoint) {
    options.endpoint = endpoint;
    options.environment = "production";
    options.sendDefaultPersonalInformation = false;
    options.tracesSampleRate = 0.2;
    // With no host listed, outgoing requests carry no trace headers.
    options.tracePropagationTargets.clear();
    options.profilesSampleRate = 0.1;
    options.profileWhileTracing = true;
    options.captureFailedHttpRequests = false;
    options.structuredLogs = true;
    options.beforeBreadcrumb = scrubBreadcrumb;
    options.beforeSendSpan = scrubSpan;
}

void Telemetry::log(Level level, std::string_view category, std::string_view message,
                    const TelemetryAttributes& attributes) {
    auto client = runningClient();
    if (!client) return;
    TelemetryAttributes logAttributes = attributes;
    // The category parameter wins over a "category" among the caller's attributes. The copy leaves
    // the caller's map unchanged.
    logAttributes.insert_or_assign("category", std::string(category));
    client->log(level, std::string(message), logAttributes);
    std::string text = breadcrumbText(message, attributes);
    // Another thread may have closed the client meanwhile.
    if (client->isRunning()) {
        client->addBreadcrumb({.level = level,
                               .category = std::string(category),
                               .message = std::move(text),
                               .data = {}});
    }
}

void Telemetry::metric(std::string_view name, const TelemetryAttributes& attributes) {
    auto client = runningClient();
    if (!client) return;
    TelemetryTextAttributes texts;
    for (const auto& [key, value] : attributes) texts.emplace(key, value.text());
    client->count(std::string(name), 1, texts);
}

std::string Telemetry::errorCodeText(const PlatformError& error) {
    return error.domain + " " + std::to_string(error.code);
}

std::shared_ptr<TelemetryClient> Telemetry::runningClient() {
    // The answer holds only for the moment of the check: another thread may close the client
    // afterwards, though the returned pointer keeps the object alive.
    auto client = installedClient();
    if (client && client->isRunning()) return client;
    return nullptr;
}

void Telemetry::setFirmwareTag(TelemetryScope& scope, const std::optional<std::string>& firmware) {
    if (firmware) {
        scope.tags["device.firmware"] = *firmware;
    } else {
        scope.tags.erase("device.firmware");
    }
}

void Telemetry::setScopeLevel(TelemetryScope& scope, Level level) {
    scope.level = level;
}

std::string Telemetry::scrubURL(std::string_view text) {
    size_t scheme = text.find("://");
    if (scheme == std::string_view::npos) return std::string(text);
    size_t space = text.rfind(' ', scheme);
    size_t start = space == std::string_view::npos ? 0 : space + 1;
    size_t cut = text.find_first_of("?#", start);
    if (cut == std::string_view::npos) return std::string(text);
    return std::string(text.substr(0, cut));
}

void Telemetry::scrubBreadcrumb(TelemetryBreadcrumb& breadcrumb) {
    auto url = breadcrumb.data.find("url");
    if (url == breadcrumb.data.end()) return;
    const std::string* text = url->second.textValue();
    // A "url" that holds a number is left alone, as are the entries beside it.
    if (!text) return;
    url->second = scrubURL(*text);
    // These entries would otherwise repeat the parts just cut from the URL.
    breadcrumb.data.erase("http.query");
    breadcrumb.data.erase("http.fragment");
}

void Telemetry::scrubSpan(TelemetrySpan& span) {
    if (!span.description || !span.operation.starts_with("http")) return;
    span.description = scrubURL(*span.description);
    span.data.erase("http.query");
    span.data.erase("http.fragment");
    // Dropped whole rather than scrubbed; the description still carries the shortened URL.
    span.data.erase("url");
}

}  // namespace tarn
