#pragma once
// Shows a file selected in the desktop's file manager. Like opening a file,
// it reports nothing: whatever the desktop does is final.
#include <filesystem>
#include <string>

namespace tarn {

class FileRevealer {
public:
    virtual ~FileRevealer() = default;
    virtual void reveal(const std::filesystem::path& file) = 0;
};

// "file://" and the absolute path, percent-encoded except for "/".
std::string fileURL(const std::filesystem::path& path);

}  // namespace tarn
