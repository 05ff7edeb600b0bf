#pragma once
// Another application's accessibility tree, as the debugging probe and the
// call controls read and press it. Elements carry attributes by name: "AXRole",
// "AXTitle", "AXDescription", "AXValue", "AXHelp", "AXDOMIdentifier",
// "AXPosition", "AXSize", "AXWindow", "AXChildren" and whatever else the
// backend reports. A read that fails gives no value; nothing here throws.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarn {

class AccessibilityElement;
using AccessibleRef = std::shared_ptr<AccessibilityElement>;

struct AccessiblePoint {
    double x = 0;
    double y = 0;
};
struct AccessibleSize {
    double width = 0;
    double height = 0;
};
// A value of a type the readers have no use for, known by the type's name.
struct AccessibleOther {
    std::string typeName;
};
// No value (absent, or the read failed), a text, a number, a list of texts,
// an element, a list of elements, a point, a size, or something else.
using AccessibleValue =
    std::variant<std::monostate, std::string, double, std::vector<std::string>, AccessibleRef,
                 std::vector<AccessibleRef>, AccessiblePoint, AccessibleSize, AccessibleOther>;

class AccessibilityElement {
public:
    virtual ~AccessibilityElement() = default;

    // In the order the element reports them.
    virtual std::vector<std::string> attributeNames() = 0;
    virtual AccessibleValue attribute(std::string_view name) = 0;
    // Failures are ignored.
    virtual void setAttribute(std::string_view name, bool value) = 0;
    // 0 when pressed, else the backend's error code.
    virtual int press() = 0;
};

struct AccessibleApp {
    std::optional<std::string> appID;
    std::optional<std::string> name;
    int64_t pid = 0;
};

class Accessibility {
public:
    virtual ~Accessibility() = default;

    // Whether this app may read other apps; with prompt, the desktop may ask
    // the user to allow it.
    virtual bool isTrusted(bool prompt) = 0;
    virtual std::vector<AccessibleApp> runningApplications() = 0;
    // None when the application has gone.
    virtual AccessibleRef applicationElement(const AccessibleApp& app) = 0;
};

// The text of an attribute: a text as it is, a number as its decimal text,
// none for anything else.
std::optional<std::string> stringAttribute(AccessibilityElement& element, std::string_view name);
// A number as the probe and logs write it: whole numbers without a fraction.
std::string numberDescription(double number);

// Of several elements, the one most likely to be the control the user means:
// the largest ("AXSize" area), plus 1,000,000 when its window's title ends
// with "Microsoft Teams" and contains "|"; the earliest among equals. None
// for an empty list.
AccessibleRef bestWindow(const std::vector<AccessibleRef>& elements);

}  // namespace tarn
