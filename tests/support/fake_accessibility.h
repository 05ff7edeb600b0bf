/*
 * Answers accessibility queries from plain maps and vectors that a test fills in and reads back. A
 * lookup starts at FakeAccessibility, which finds an application's root element by its pid; from
 * there the code under test walks on through attribute(), which hands out further elements as
 * children or window.
 */
#pragma once
// An accessibility tree built by the test: elements with fixed attributes,
// children and windows, and a record of presses.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/accessibility.h"

namespace tarn {

class FakeElement : public AccessibilityElement {
public:
    std::vector<std::string> attributeNames() override { return order; }
    AccessibleValue attribute(std::string_view name) override {
        // Linked children win over an "AXChildren" value given through set(), which is answered
        // only while the vector is empty.
        if (name == "AXChildren" && !children.empty())
            return std::vector<AccessibleRef>(children.begin(), children.end());
        if (name == "AXWindow" && window) return AccessibleRef(window);
        auto it = values.find(std::string(name));
        return it == values.end() ? AccessibleValue() : it->second;
    }
    // Kept apart from `values`, so a later attribute() still returns what the test set.
    void setAttribute(std::string_view name, bool value) override {
        settings[std::string(name)] = value;
    }
    int press() override {
        ++presses;
        return pressResult;
    }

    // Sets an attribute and lists it in the reported order.
    FakeElement& set(const std::string& name, AccessibleValue value) {
        // Must run before the assignment below, which would create the entry; setting a name twice
        // thus keeps its first place and lists it once.
        if (!values.contains(name)) order.push_back(name);
        values[name] = std::move(value);
        return *this;
    }
    // Does not add "AXChildren" to `order`, so attributeNames() omits it unless set() names it.
    std::shared_ptr<FakeElement> add(std::shared_ptr<FakeElement> child) {
        children.push_back(child);
        return child;
    }

    std::map<std::string, AccessibleValue> values;
    std::vector<std::string> order;
    std::vector<std::shared_ptr<FakeElement>> children;
    std::shared_ptr<FakeElement> window;
    std::map<std::string, bool> settings;
    int presses = 0;
    int pressResult = 0;
};

inline std::shared_ptr<FakeElement> fakeElement(const std::string& role = "") {
    auto element = std::make_shared<FakeElement>();
    if (!role.empty()) element->set("AXRole", role);
    return element;
}

class FakeAccessibility : public Accessibility {
public:
    bool isTrusted(bool prompt) override {
        if (prompt) ++prompts;
        return trusted;
    }
    std::vector<AccessibleApp> runningApplications() override { return apps; }
    AccessibleRef applicationElement(const AccessibleApp& app) override {
        auto it = elements.find(app.pid);
        return it == elements.end() ? nullptr : it->second;
    }

    bool trusted = true;
    int prompts = 0;
    std::vector<AccessibleApp> apps;
    std::map<int64_t, std::shared_ptr<FakeElement>> elements;
};

}  // namespace tarn
