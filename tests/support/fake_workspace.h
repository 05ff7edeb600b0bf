#pragma once
// Applications by identifier and URL openings, recorded. URL openings stay
// pending until the test answers them.
#include <map>
#include <string>
#include <vector>

#include "platform/workspace.h"

namespace tarn {

class FakeWorkspace : public Workspace {
public:
    std::optional<std::string> applicationLocation(const std::string& identifier) override {
        auto it = installed.find(identifier);
        if (it == installed.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::string> openApplication(const std::string& location) override {
        opened.push_back(location);
        return launchFailure;
    }
    void openURL(const std::string& url, std::function<void(bool)> done) override {
        urls.push_back({url, std::move(done)});
    }

    // Identifier to location.
    std::map<std::string, std::string> installed;
    std::optional<std::string> launchFailure;
    std::vector<std::string> opened;
    struct Opening {
        std::string url;
        std::function<void(bool)> done;
    };
    std::vector<Opening> urls;
};

}  // namespace tarn
