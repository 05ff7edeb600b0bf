#pragma once
// Application names from a table; records every identifier asked for.
#include <map>
#include <string>
#include <vector>

#include "platform/application_names.h"

namespace tarn {

class FakeApplicationNames : public ApplicationNames {
public:
    std::optional<std::string> displayName(const std::string& identifier) override {
        asked.push_back(identifier);
        auto it = names.find(identifier);
        if (it == names.end()) return std::nullopt;
        return it->second;
    }
    std::map<std::string, std::string> names;
    std::vector<std::string> asked;
};

}  // namespace tarn
