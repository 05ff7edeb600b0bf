/*
 * Turns reporting calls into JSON lines, each appended to the file while mutex_ is held, so one
 * client's lines never interleave. start stores the options and sets running_, which the other
 * reporting calls check before they do anything. Breadcrumbs and scope changes write nothing
 * themselves: they gather in memory and come out with later lines. The breadcrumb hook and the
 * scope callbacks run between two locked sections, so state read in the first may have changed by
 * the second.
 */
#include "base/file_telemetry_client.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/json_value.h"
#include "base/log.h"
#include "base/paths.h"

namespace tarn {
namespace {

// 2024-05-01T12:00:00.250Z
std::string timeText(WallTime time) {
    auto since = time.time_since_epoch();
    // floor rounds towards the past, which keeps millis within 0 to 999 even before 1970: -250 ms
    // becomes second -1 and 750 ms, where a truncating cast would give -250.
    auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(since - seconds).count();
    std::time_t t = static_cast<std::time_t>(seconds.count());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[40];
    size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(buffer + n, sizeof buffer - n, ".%03dZ", static_cast<int>(millis));
    return buffer;
}

JSONValue jsonOf(const TelemetryValue& value) {
    // Each type the value can hold picks its own JSONValue constructor, so numbers and flags need
    // not become texts.
    return std::visit([](const auto& v) { return JSONValue(v); }, value.storage());
}

JSONObject jsonOf(const TelemetryAttributes& attributes) {
    JSONObject object;
    for (const auto& [key, value] : attributes) object.setValue(key, jsonOf(value));
    return object;
}

JSONObject jsonOf(const std::map<std::string, std::string>& texts) {
    JSONObject object;
    for (const auto& [key, value] : texts) object.setValue(key, JSONValue(value));
    return object;
}

}  // namespace

FileTelemetryClient::FileTelemetryClient(std::filesystem::path file, std::function<WallTime()> now)
    : file_(std::move(file)), now_(std::move(now)) {}

std::filesystem::path FileTelemetryClient::defaultFile() {
    return paths::stateDirectory() / "telemetry.jsonl";
}

bool FileTelemetryClient::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void FileTelemetryClient::start(const std::function<void(TelemetryOptions&)>& configure) {
    TelemetryOptions options;
    // Runs before the lock is taken, so configure may call the client without deadlocking on the
    // non-recursive mutex.
    configure(options);
    std::lock_guard lock(mutex_);
    // A new start replaces the options whole, while the scope and breadcrumbs of an earlier run
    // carry over.
    options_ = std::move(options);
    running_ = true;
    // now_ is called with mutex_ held, here and in the other methods, so a supplied clock must not
    // call the client.
    append(JSONValue(JSONObject{{"time", timeText(now_())},
                                {"type", "start"},
                                {"environment", options_.environment}})
               .serialized());
}

void FileTelemetryClient::close() {
    std::lock_guard lock(mutex_);
    running_ = false;
}

void FileTelemetryClient::log(TelemetryLevel level, const std::string& message,
                              const TelemetryAttributes& attributes) {
    std::lock_guard lock(mutex_);
    if (!running_ || !options_.structuredLogs) return;
    append(JSONValue(JSONObject{{"time", timeText(now_())},
                                {"type", "log"},
                                {"level", telemetryLevelName(level)},
                                {"message", message},
                                {"attributes", jsonOf(attributes)},
                                {"tags", jsonOf(scope_.tags)}})
               .serialized());
}

void FileTelemetryClient::addBreadcrumb(TelemetryBreadcrumb breadcrumb) {
    std::function<void(TelemetryBreadcrumb&)> hook;
    {
        std::lock_guard lock(mutex_);
        if (!running_) return;
        // Copied so that the hook can run unlocked even if another thread's start replaces
        // options_ meanwhile.
        hook = options_.beforeBreadcrumb;
    }
    if (hook) hook(breadcrumb);
    std::lock_guard lock(mutex_);
    // Checked again because close may have run while the hook did; the breadcrumb is then dropped.
    if (!running_) return;
    breadcrumbs_.push_back({now_(), std::move(breadcrumb)});
    // One is added at a time, so removing one restores the limit: the 101st pushes out the first.
    if (breadcrumbs_.size() > kMaxBreadcrumbs) breadcrumbs_.pop_front();
}

void FileTelemetryClient::count(const std::string& name, int64_t value,
                                const TelemetryTextAttributes& attributes) {
    std::lock_guard lock(mutex_);
    if (!running_) return;
    append(JSONValue(JSONObject{{"time", timeText(now_())},
                                {"type", "counter"},
                                {"name", name},
                                {"value", value},
                                {"attributes", jsonOf(attributes)},
                                {"tags", jsonOf(scope_.tags)}})
               .serialized());
}

// Callbacks run unlocked so that they may call the client again.
void FileTelemetryClient::configureScope(const ScopeCallback& configure) {
    TelemetryScope scope;
    {
        std::lock_guard lock(mutex_);
        if (!running_) return;
        scope = scope_;
    }
    configure(scope);
    std::lock_guard lock(mutex_);
    scope_ = std::move(scope);
}

void FileTelemetryClient::captureMessage(const std::string& message,
                                         const ScopeCallback& configure) {
    // A copy that is never written back, so what configure sets here, such as a level or tag,
    // applies to this message alone.
    TelemetryScope scope;
    {
        std::lock_guard lock(mutex_);
        if (!running_) return;
        scope = scope_;
    }
    if (configure) configure(scope);
    std::lock_guard lock(mutex_);
    if (!running_) return;
    JSONArray breadcrumbs;
    // The breadcrumbs are read but not cleared, so the next message repeats those still kept.
    for (const auto& kept : breadcrumbs_) {
        const TelemetryBreadcrumb& b = kept.breadcrumb;
        breadcrumbs.emplace_back(JSONObject{{"time", timeText(kept.time)},
                                            {"level", telemetryLevelName(b.level)},
                                            {"category", b.category},
                                            {"message", b.message},
                                            {"data", jsonOf(b.data)}});
    }
    append(JSONValue(
               JSONObject{{"time", timeText(now_())},
                          {"type", "message"},
                          {"level", telemetryLevelName(scope.level.value_or(TelemetryLevel::info))},
                          {"message", message},
                          {"tags", jsonOf(scope.tags)},
                          {"breadcrumbs", std::move(breadcrumbs)}})
               .serialized());
}

// Callers hold mutex_, which also guards reportedFailure_. The file is opened anew for each line,
// so one that was moved or deleted is created again at the next report.
void FileTelemetryClient::append(const std::string& line) {
    std::string bytes = line + "\n";
    int error = 0;
    if (!paths::ensureDirectory(file_.parent_path())) return;
    int fd = ::open(file_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = errno;
    } else {
        // One write per line keeps lines whole when several processes append.
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        // A short write sets no errno, so EIO stands in for it; otherwise error would stay 0 and
        // the failure would go unnoticed.
        if (written != static_cast<ssize_t>(bytes.size())) error = written < 0 ? errno : EIO;
        ::close(fd);
    }
    // The flag is never reset, not even by a later start, so a full disk logs one line per client
    // rather than one per report.
    if (error != 0 && !reportedFailure_) {
        reportedFailure_ = true;
        Logger("telemetry")
            .error("Cannot write " + file_.string() + ": " + std::strerror(error) +
                   "; reports are dropped");
    }
}

}  // namespace tarn
