#pragma once
// Reads the cover behind a player's art URL: a regular local file (file://),
// or http and https within five seconds. More than 8 MiB, another scheme or
// any failure gives no cover.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QNetworkAccessManager;

namespace tarn {

class ArtworkLoader {
public:
    static constexpr int64_t kLimit = 8 * 1024 * 1024;
    static constexpr int kTimeoutMs = 5000;
    using Done = std::function<void(std::optional<std::vector<uint8_t>>)>;

    ArtworkLoader();
    ~ArtworkLoader();

    // `done` runs once, from the event loop for http and https, else at once.
    void load(const std::string& url, Done done);
    // A local file's bytes, when it is a regular file within the limit.
    static std::optional<std::vector<uint8_t>> readFile(const std::string& path);

private:
    QNetworkAccessManager* network();
    std::unique_ptr<QNetworkAccessManager> network_;
};

}  // namespace tarn
