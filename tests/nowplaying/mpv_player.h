#pragma once
// mpv with its MPRIS plugin on a private bus, playing tagged WAV files of
// silence without sound, steered over its IPC socket.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "session_fixture.h"

namespace tarn {

inline constexpr const char* kMpvMprisPlugin = "/usr/lib/mpv-mpris/mpris.so";

// 30 s of 8-bit silence with a title and an artist in its INFO list.
inline void writeTaggedWav(const std::filesystem::path& path, const std::string& title,
                           const std::string& artist) {
    auto u32 = [](uint32_t value) {
        return std::string{char(value), char(value >> 8), char(value >> 16), char(value >> 24)};
    };
    auto chunk = [&](const std::string& id, std::string body) {
        if (body.size() % 2) body += '\0';
        return id + u32(static_cast<uint32_t>(body.size())) + body;
    };
    const uint32_t rate = 8000;
    std::string format = std::string("\x01\x00\x01\x00", 4) + u32(rate) + u32(rate) +
                         std::string("\x01\x00\x08\x00", 4);
    std::string info = "INFO" + chunk("INAM", title + '\0') + chunk("IART", artist + '\0');
    std::string body = "WAVE" + chunk("fmt ", format) + chunk("LIST", info) +
                       chunk("data", std::string(rate * 30, '\x80'));
    std::ofstream(path, std::ios::binary)
        << "RIFF" << u32(static_cast<uint32_t>(body.size())) << body;
}

class MpvPlayer {
public:
    // Plays the file in a loop; `control` is the path of its IPC socket.
    MpvPlayer(const PrivateBus& bus, const std::filesystem::path& file,
              std::filesystem::path control)
        : control_(std::move(control)),
          child_({"mpv", "--no-config", std::string("--script=") + kMpvMprisPlugin, "--ao=null",
                  "--no-video", "--really-quiet", "--loop-file=inf",
                  "--input-ipc-server=" + control_.string(), file.string()},
                 bus.address()) {}
    static bool pluginInstalled() { return std::filesystem::exists(kMpvMprisPlugin); }
    bool started() const { return child_.started(); }

    // One JSON command line to mpv; true once it was written.
    bool tell(const std::string& command) const {
        int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, control_.c_str(), sizeof address.sun_path - 1);
        std::string line = command + "\n";
        bool sent = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                    ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(fd);
        return sent;
    }

private:
    std::filesystem::path control_;
    Child child_;
};

}  // namespace tarn
