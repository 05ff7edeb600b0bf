#pragma once
// The names a file set aside by files::moveAside may get.
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "base/files.h"

namespace tarn {

// For a file set aside at `stamp`, the UTC time as "20270115T080000Z": the
// first name has no counter, the next ones end "-2", "-3" and on.
inline std::filesystem::path asideName(const std::filesystem::path& file, std::string_view stamp,
                                       int count = 1) {
    auto aside = file;
    aside += ".corrupt-" + std::string(stamp);
    if (count > 1) aside += "-" + std::to_string(count);
    return aside;
}

// Every name a file could be set aside under is taken while it lives.
class TakenAsideNames {
public:
    TakenAsideNames(std::filesystem::path file, std::string_view stamp)
        : file_(std::move(file)), stamp_(stamp) {
        for (int count = 1; count <= files::kAsideNames; ++count)
            std::ofstream(asideName(file_, stamp_, count)) << "taken";
    }
    ~TakenAsideNames() {
        std::error_code ec;
        for (int count = 1; count <= files::kAsideNames; ++count)
            std::filesystem::remove(asideName(file_, stamp_, count), ec);
    }
    TakenAsideNames(const TakenAsideNames&) = delete;
    TakenAsideNames& operator=(const TakenAsideNames&) = delete;

private:
    std::filesystem::path file_;
    std::string stamp_;
};

}  // namespace tarn
