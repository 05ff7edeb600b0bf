/*
 * Feeds ConnectionLog a series of states and compares the lines it hands to its callback. A line
 * appears when the log starts waiting and when the connected state begins or ends, while repeated
 * states stay silent.
 */
#include "app/connection_log.h"

#include <gtest/gtest.h>

namespace tarn {
namespace {

using Lines = std::vector<std::string>;

ConnectionState connected(std::string firmware) {
    return {ConnectionState::Connected{"/tmp/tarn", {std::move(firmware), 1}}};
}

TEST(ConnectionLog, SaysWhereItWaitsAndOnlyWhenTheConnectionComesOrGoes) {
    Lines lines;
    ConnectionLog log([&lines](const std::string& line) { lines.push_back(line); });
    log.waiting("/tmp/tarn", false);
    log.update({ConnectionState::Disconnected{}});
    log.update({ConnectionState::Connecting{"/tmp/tarn"}});
    log.update(connected("0.6.1"));
    log.update(connected("0.6.1"));  // another field changed
    // Leaving the connected state already logs "Disconnected", so the Disconnected state that
    // follows adds nothing.
    log.update({ConnectionState::Connecting{"/tmp/tarn"}});
    log.update({ConnectionState::Disconnected{}});
    log.update(connected("0.6.2"));
    EXPECT_EQ(lines, (Lines{"Waiting for the device at /tmp/tarn",
                            "/tmp/tarn does not exist yet; Tarn connects when it appears",
                            "Connected to Tarn 0.6.1", "Disconnected", "Connected to Tarn 0.6.2"}));

    lines.clear();
    ConnectionLog usb([&lines](const std::string& line) { lines.push_back(line); });
    // Without a path the line names USB, and the false flag adds no "does not exist yet" line as
    // it did above.
    usb.waiting(std::nullopt, false);
    usb.waiting("/dev/ttyACM0", true);
    EXPECT_EQ(lines,
              (Lines{"Waiting for the device on USB", "Waiting for the device at /dev/ttyACM0"}));
}

}  // namespace
}  // namespace tarn
