/*
 * Turns telemetry levels and attribute values into text, the values by visiting whichever type
 * they hold.
 */
#include "base/telemetry_client.h"

#include <charconv>

namespace tarn {

std::string_view telemetryLevelName(TelemetryLevel level) {
    switch (level) {
        case TelemetryLevel::info:
            return "info";
        case TelemetryLevel::warning:
            return "warning";
        case TelemetryLevel::error:
            return "error";
    }
    // Reached only by a value outside the enumerators.
    return "info";
}

std::string TelemetryValue::text() const {
    struct Visitor {
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(int64_t n) const { return std::to_string(n); }
        std::string operator()(double d) const {
            char buffer[32];
            // Without a precision, to_chars writes the shortest text that reads back as the same
            // double, at most 24 characters. It adds no terminator, so result.ptr marks the end.
            auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
            return std::string(buffer, result.ptr);
        }
    };
    return std::visit(Visitor{}, storage_);
}

}  // namespace tarn
