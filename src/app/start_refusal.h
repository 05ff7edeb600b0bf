#pragma once
// Why this copy of the app does not start, said where a start from the
// desktop shows it: a message window as well as standard error.
#include <QMessageBox>
#include <memory>
#include <string>

namespace tarn {

// The window, not yet shown.
std::unique_ptr<QMessageBox> startRefusalBox(const std::string& message);

// Writes message to standard error, then shows it in a window until it is
// closed, where there is a screen to show it on: not on a terminal without a
// display, nor on Qt's offscreen platform, where no one could close it.
void tellStartRefused(int& argc, char** argv, const std::string& message);

}  // namespace tarn
