#pragma once
// Why the visual screen editor cannot open a screen file. The editor's
// document model makes these; the screen store keeps them in its reports.
#include <string>

namespace tarn {

struct ScreenNotEditable {
    std::string path;  // where in the file; empty for the whole file
    std::string message;

    // "path message", or the message alone for the whole file.
    std::string text() const { return path.empty() ? message : path + " " + message; }
    bool operator==(const ScreenNotEditable&) const = default;
};

}  // namespace tarn
