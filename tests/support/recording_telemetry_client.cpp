/*
 * Keeps what the telemetry client is told in memory, so a test can read it back. One mutex guards
 * all of the state, and the readers return copies, which later calls do not change.
 * ScopedTelemetry installs such a client for as long as it lives and uninstalls it at the end.
 */
#include "support/recording_telemetry_client.h"

namespace tarn {

bool RecordingTelemetryClient::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void RecordingTelemetryClient::start(const std::function<void(TelemetryOptions&)>& configure) {
    // Each start fills fresh options, so nothing carries over from an earlier start.
    TelemetryOptions options;
    configure(options);
    std::lock_guard lock(mutex_);
    options_ = std::move(options);
    running_ = true;
    ++starts_;
}

// Only the running flag and the counter change; the options and all records stay readable.
void RecordingTelemetryClient::close() {
    std::lock_guard lock(mutex_);
    running_ = false;
    ++closes_;
}

void RecordingTelemetryClient::log(TelemetryLevel level, const std::string& message,
                                   const TelemetryAttributes& attributes) {
    // Recorded whether or not the client is running.
    std::lock_guard lock(mutex_);
    logs_.push_back({level, message, attributes});
}

void RecordingTelemetryClient::addBreadcrumb(TelemetryBreadcrumb breadcrumb) {
    std::function<void(TelemetryBreadcrumb&)> hook;
    {
        std::lock_guard lock(mutex_);
        // The hook is copied under the lock and called after its release, since it may call back
        // into this client.
        hook = options_.beforeBreadcrumb;
    }
    // The hook gets the breadcrumb by reference, so its edits are in what is stored.
    if (hook) hook(breadcrumb);
    std::lock_guard lock(mutex_);
    breadcrumbs_.push_back(std::move(breadcrumb));
}

void RecordingTelemetryClient::count(const std::string& name, int64_t value,
                                     const TelemetryTextAttributes& attributes) {
    std::lock_guard lock(mutex_);
    counts_.push_back({name, value, attributes});
}

// Callbacks run unlocked so that they may call the client again.
void RecordingTelemetryClient::configureScope(const ScopeCallback& configure) {
    TelemetryScope scope = this->scope();
    // The callback edits a copy, which then replaces the whole stored scope.
    configure(scope);
    std::lock_guard lock(mutex_);
    scope_ = std::move(scope);
}

void RecordingTelemetryClient::captureMessage(const std::string& message,
                                              const ScopeCallback& configure) {
    // Starts from the current scope, but changes made by `configure` reach this message only;
    // scope_ stays as it was.
    TelemetryScope scope = this->scope();
    if (configure) configure(scope);
    std::lock_guard lock(mutex_);
    captured_.push_back({message, std::move(scope)});
}

int RecordingTelemetryClient::starts() const {
    std::lock_guard lock(mutex_);
    return starts_;
}

int RecordingTelemetryClient::closes() const {
    std::lock_guard lock(mutex_);
    return closes_;
}

TelemetryOptions RecordingTelemetryClient::options() const {
    std::lock_guard lock(mutex_);
    return options_;
}

std::vector<RecordingTelemetryClient::LogLine> RecordingTelemetryClient::logs() const {
    std::lock_guard lock(mutex_);
    return logs_;
}

std::vector<TelemetryBreadcrumb> RecordingTelemetryClient::breadcrumbs() const {
    std::lock_guard lock(mutex_);
    return breadcrumbs_;
}

std::vector<RecordingTelemetryClient::Count> RecordingTelemetryClient::counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

TelemetryScope RecordingTelemetryClient::scope() const {
    std::lock_guard lock(mutex_);
    return scope_;
}

std::vector<RecordingTelemetryClient::CapturedMessage> RecordingTelemetryClient::capturedMessages()
    const {
    std::lock_guard lock(mutex_);
    return captured_;
}

ScopedTelemetry::ScopedTelemetry(bool running, std::string endpoint)
    : client_(std::make_shared<RecordingTelemetryClient>(running)) {
    BuildIdentity build;
    build.telemetryEndpoint = std::move(endpoint);
    // Telemetry is handed the address of the settings_ member, so this object must outlive that
    // use.
    Telemetry::install(
        {.client = client_, .settings = &settings_, .build = std::move(build), .testRun = false});
}

ScopedTelemetry::~ScopedTelemetry() {
    // Runs before the members are destroyed, so the pointer to settings_ is replaced while it is
    // still valid.
    Telemetry::install({.client = nullptr, .settings = nullptr});
}

}  // namespace tarn
