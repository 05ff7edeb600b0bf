#pragma once
// What the "screen.check" and "screen.cells" commands answer about a screen
// file: its findings, layout and needs as lines. The file is read here, so
// these run off the main thread. Only an absolute path to a regular file of
// at most 1 MiB is read; anything else is answered "could not read ".
#include <cstddef>
#include <string>

#include "cli/notify_channel.h"

namespace tarn::ScreenReports {

constexpr size_t kMaxFileBytes = 1 << 20;

// Findings, missing sprite sheets, the summary, the grid and the permissions;
// not ok when the file has an error, with the findings alone.
NotifyChannel::Reply check(const std::string& text);
// The grid, every placement and the errors; ok when there is no error.
NotifyChannel::Reply cells(const std::string& text);

}  // namespace tarn::ScreenReports
