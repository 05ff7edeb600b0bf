/*
 * Reads accessibility attributes as text and picks one element out of several by score. Attributes
 * arrive as a variant, and a value of an unexpected type is treated like a missing one, so callers
 * need no error path.
 */
#include "platform/accessibility.h"

#include <charconv>
#include <cmath>

namespace tarn {

std::optional<std::string> stringAttribute(AccessibilityElement& element, std::string_view name) {
    AccessibleValue value = element.attribute(name);
    if (auto* text = std::get_if<std::string>(&value)) return std::move(*text);
    if (auto* number = std::get_if<double>(&value)) return numberDescription(*number);
    return std::nullopt;
}

std::string numberDescription(double number) {
    // Whole doubles below 1e15 fit int64_t exactly, so the cast loses nothing: 3.0 gives "3",
    // while 2.5 goes on to to_chars.
    if (std::isfinite(number) && number == std::trunc(number) && std::fabs(number) < 1e15)
        return std::to_string(static_cast<int64_t>(number));
    char buffer[32];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, number);
    return error == std::errc() ? std::string(buffer, end) : std::string("0");
}

namespace {

double score(AccessibilityElement& element) {
    double result = 0;
    AccessibleValue size = element.attribute("AXSize");
    if (auto* s = std::get_if<AccessibleSize>(&size)) result = s->width * s->height;
    AccessibleValue window = element.attribute("AXWindow");
    // The window reference may be null even when the attribute holds one; the score is then the
    // area alone.
    if (auto* w = std::get_if<AccessibleRef>(&window); w && *w) {
        AccessibleValue title = (*w)->attribute("AXTitle");
        if (auto* t = std::get_if<std::string>(&title);
            t && t->ends_with("Microsoft Teams") && t->find('|') != std::string::npos)
            result += 1'000'000;
    }
    return result;
}

}  // namespace

AccessibleRef bestWindow(const std::vector<AccessibleRef>& elements) {
    AccessibleRef best;
    double bestScore = 0;
    for (const AccessibleRef& element : elements) {
        if (!element) continue;
        const double s = score(*element);
        // The first non-null element is taken even with a score of 0.
        if (!best || s > bestScore) {
            best = element;
            bestScore = s;
        }
    }
    return best;
}

}  // namespace tarn
