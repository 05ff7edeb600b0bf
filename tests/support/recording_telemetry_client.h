#pragma once
// A reporting client that records every call, and a guard that installs one
// for a test and removes it afterwards.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/settings.h"
#include "base/telemetry.h"

namespace tarn {

class RecordingTelemetryClient : public TelemetryClient {
public:
    struct LogLine {
        TelemetryLevel level;
        std::string message;
        TelemetryAttributes attributes;
        bool operator==(const LogLine&) const = default;
    };
    struct Count {
        std::string name;
        int64_t value;
        TelemetryTextAttributes attributes;
        bool operator==(const Count&) const = default;
    };
    struct CapturedMessage {
        std::string message;
        TelemetryScope scope;
        bool operator==(const CapturedMessage&) const = default;
    };

    // A client made running is already started, with default options.
    explicit RecordingTelemetryClient(bool running = false) : running_(running) {}

    bool isRunning() const override;
    void start(const std::function<void(TelemetryOptions&)>& configure) override;
    void close() override;
    void log(TelemetryLevel level, const std::string& message,
             const TelemetryAttributes& attributes) override;
    // Runs the options' breadcrumb hook first, as a real client does.
    void addBreadcrumb(TelemetryBreadcrumb breadcrumb) override;
    void count(const std::string& name, int64_t value,
               const TelemetryTextAttributes& attributes) override;
    void configureScope(const ScopeCallback& configure) override;
    void captureMessage(const std::string& message, const ScopeCallback& configure) override;

    int starts() const;
    int closes() const;
    TelemetryOptions options() const;
    std::vector<LogLine> logs() const;
    std::vector<TelemetryBreadcrumb> breadcrumbs() const;
    std::vector<Count> counts() const;
    TelemetryScope scope() const;
    std::vector<CapturedMessage> capturedMessages() const;

private:
    mutable std::mutex mutex_;
    bool running_;
    int starts_ = 0;
    int closes_ = 0;
    TelemetryOptions options_;
    std::vector<LogLine> logs_;
    std::vector<TelemetryBreadcrumb> breadcrumbs_;
    std::vector<Count> counts_;
    TelemetryScope scope_;
    std::vector<CapturedMessage> captured_;
};

// Installs a recording client (running unless told otherwise) with its own
// settings, outside a test run and with the given endpoint; puts back an empty
// setup when it goes.
class ScopedTelemetry {
public:
    explicit ScopedTelemetry(bool running = true, std::string endpoint = "https://reports.test/1");
    ~ScopedTelemetry();
    ScopedTelemetry(const ScopedTelemetry&) = delete;
    ScopedTelemetry& operator=(const ScopedTelemetry&) = delete;

    RecordingTelemetryClient& client() { return *client_; }
    MemorySettings& settings() { return settings_; }

private:
    std::shared_ptr<RecordingTelemetryClient> client_;
    MemorySettings settings_;
};

}  // namespace tarn
