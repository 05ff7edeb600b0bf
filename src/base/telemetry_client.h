#pragma once
// What the program needs of a crash and error reporting client, and the values
// handed to it. Every member of a client must accept calls from any thread.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace tarn {

enum class TelemetryLevel { info, warning, error };

// "info", "warning" or "error".
std::string_view telemetryLevelName(TelemetryLevel level);

// An attribute value: a text or a number, shown by its text form.
class TelemetryValue {
public:
    using Storage = std::variant<std::string, int64_t, double>;

    TelemetryValue(std::string text) : storage_(std::move(text)) {}
    TelemetryValue(std::string_view text) : storage_(std::string(text)) {}
    TelemetryValue(const char* text) : storage_(std::string(text)) {}
    template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) TelemetryValue(T number)
        : storage_(static_cast<int64_t>(number)) {}
    template <typename T>
    requires std::is_floating_point_v<T> TelemetryValue(T number)
        : storage_(static_cast<double>(number)) {}

    // The text itself, or the number in decimal (shortest form for a fraction).
    std::string text() const;
    const std::string* textValue() const { return std::get_if<std::string>(&storage_); }
    const Storage& storage() const { return storage_; }

    bool operator==(const TelemetryValue&) const = default;

private:
    Storage storage_;
};

// Iterates in ascending key order.
using TelemetryAttributes = std::map<std::string, TelemetryValue>;
using TelemetryTextAttributes = std::map<std::string, std::string>;

struct TelemetryBreadcrumb {
    TelemetryLevel level = TelemetryLevel::info;
    std::string category{};
    std::string message{};
    TelemetryAttributes data{};

    bool operator==(const TelemetryBreadcrumb&) const = default;
};

struct TelemetrySpan {
    std::string operation;
    std::optional<std::string> description{};
    TelemetryAttributes data{};

    bool operator==(const TelemetrySpan&) const = default;
};

// Tags and level that apply to the events sent after they are set.
struct TelemetryScope {
    std::map<std::string, std::string> tags;
    std::optional<TelemetryLevel> level;

    bool operator==(const TelemetryScope&) const = default;
};

struct TelemetryOptions {
    std::string endpoint;
    std::string environment;
    bool sendDefaultPersonalInformation = false;
    double tracesSampleRate = 0;
    // Hosts whose outgoing requests carry trace headers.
    std::vector<std::string> tracePropagationTargets;
    double profilesSampleRate = 0;
    bool profileWhileTracing = false;
    bool captureFailedHttpRequests = true;
    bool structuredLogs = false;
    // Run on every breadcrumb before it is kept and every span before it is
    // sent; both keep what they are given.
    std::function<void(TelemetryBreadcrumb&)> beforeBreadcrumb;
    std::function<void(TelemetrySpan&)> beforeSendSpan;
};

class TelemetryClient {
public:
    using ScopeCallback = std::function<void(TelemetryScope&)>;

    virtual ~TelemetryClient() = default;

    // True between a successful start and a close.
    virtual bool isRunning() const = 0;
    // Runs configure at once on the calling thread; the client then runs with
    // those options.
    virtual void start(const std::function<void(TelemetryOptions&)>& configure) = 0;
    // Stops sending; isRunning is false afterwards.
    virtual void close() = 0;
    // The structured logger: one log line per call.
    virtual void log(TelemetryLevel level, const std::string& message,
                     const TelemetryAttributes& attributes) = 0;
    // Kept with later events.
    virtual void addBreadcrumb(TelemetryBreadcrumb breadcrumb) = 0;
    virtual void count(const std::string& name, int64_t value,
                       const TelemetryTextAttributes& attributes) = 0;
    // Changes the scope that later events carry.
    virtual void configureScope(const ScopeCallback& configure) = 0;
    // One event; configure sees a copy of the scope that applies to it alone.
    virtual void captureMessage(const std::string& message, const ScopeCallback& configure) = 0;
};

}  // namespace tarn
