#pragma once
// A reporting client that keeps its reports in a local file, one JSON object a
// line: a "start" line per start, structured log lines, counter increments and
// captured messages (with the breadcrumbs kept before them), each with the
// scope's tags. Calls while it is not running are ignored. A line that cannot
// be written is dropped; the first such failure logs one line. Safe from any
// thread.
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

#include "base/scheduler.h"
#include "base/telemetry_client.h"

namespace tarn {

class FileTelemetryClient : public TelemetryClient {
public:
    // Older breadcrumbs are forgotten first.
    static constexpr size_t kMaxBreadcrumbs = 100;

    explicit FileTelemetryClient(
        std::filesystem::path file = defaultFile(),
        std::function<WallTime()> now = [] { return std::chrono::system_clock::now(); });
    // $XDG_STATE_HOME/Tarn/telemetry.jsonl
    static std::filesystem::path defaultFile();

    bool isRunning() const override;
    void start(const std::function<void(TelemetryOptions&)>& configure) override;
    void close() override;
    void log(TelemetryLevel level, const std::string& message,
             const TelemetryAttributes& attributes) override;
    void addBreadcrumb(TelemetryBreadcrumb breadcrumb) override;
    void count(const std::string& name, int64_t value,
               const TelemetryTextAttributes& attributes) override;
    void configureScope(const ScopeCallback& configure) override;
    void captureMessage(const std::string& message, const ScopeCallback& configure) override;

    const std::filesystem::path& file() const { return file_; }

private:
    struct KeptBreadcrumb {
        WallTime time;
        TelemetryBreadcrumb breadcrumb;
    };

    void append(const std::string& line);

    const std::filesystem::path file_;
    const std::function<WallTime()> now_;
    mutable std::mutex mutex_;
    bool running_ = false;
    bool reportedFailure_ = false;
    TelemetryOptions options_;
    TelemetryScope scope_;
    std::deque<KeptBreadcrumb> breadcrumbs_;
};

}  // namespace tarn
