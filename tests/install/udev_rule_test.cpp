// The shipped udev rule matches the device the app looks for and hands its
// serial line to the user at the seat under a stable name.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "link/message_type.h"

namespace tarn {
namespace {

// One rule line as key + operator -> value, in the order written.
using UdevRule = std::vector<std::pair<std::string, std::string>>;

std::vector<UdevRule> readUdevRules(const std::string& path) {
    std::ifstream file(path);
    std::vector<UdevRule> rules;
    static const std::regex pair(R"re(\s*([A-Za-z_]+(\{[^}]*\})?)\s*(==|!=|\+=|-=|:=|=)\s*"([^"]*)"\s*,?)re");
    for (std::string line; std::getline(file, line);) {
        if (line.empty() || line[0] == '#') continue;
        UdevRule rule;
        for (std::sregex_iterator it(line.begin(), line.end(), pair), end; it != end; ++it)
            rule.emplace_back((*it)[1].str() + (*it)[3].str(), (*it)[4].str());
        rules.push_back(std::move(rule));
    }
    return rules;
}

std::string lowerHex4(uint16_t value) {
    char text[5];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

TEST(UdevRule, GivesTheDevicesSerialLineToTheSeatUserAsDevTarn) {
    const auto rules = readUdevRules(TARN_UDEV_RULE);
    ASSERT_EQ(rules.size(), 1u) << "one rule line in " << TARN_UDEV_RULE;
    std::map<std::string, std::string> fields(rules[0].begin(), rules[0].end());
    ASSERT_EQ(fields.size(), rules[0].size()) << "a key given twice";
    EXPECT_EQ(fields["SUBSYSTEM=="], "tty");
    // udev compares the sysfs text, which is lower-case hexadecimal.
    EXPECT_EQ(fields["ATTRS{idVendor}=="], lowerHex4(TarnUSB::vendorID));
    EXPECT_EQ(fields["ATTRS{idProduct}=="], lowerHex4(TarnUSB::productID));
    EXPECT_EQ(fields["TAG+="], "uaccess");
    EXPECT_EQ(fields["SYMLINK+="], "tarn");
    // uaccess is applied by 73-seat-late.rules: the rule must come before it.
    const std::string name = std::filesystem::path(TARN_UDEV_RULE).filename().string();
    EXPECT_LT(std::stoi(name.substr(0, 2)), 73) << name;
}

}  // namespace
}  // namespace tarn
