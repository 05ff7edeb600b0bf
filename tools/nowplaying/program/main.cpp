// tarn-nowplaying: tells the app what any MPRIS player on the session bus
// plays, as JSON.
//   get [--now] [--no-artwork]   one record, or null when nothing plays
//   seek MICROSECONDS            moves the current player; 0 when it took it
//   test                         0 when the session bus answers
//   stream [--debounce=MS]       a full line, then a line per change
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "artwork_loader.h"
#include "base/base64.h"
#include "mpris_bus.h"
#include "mpris_record.h"

namespace tarn {
namespace {

constexpr int kUsage = 2;

// Writes all of it at once; a reader that went away ends the program.
void writeLine(std::string line) {
    line += '\n';
    std::string_view rest = line;
    while (!rest.empty()) {
        ssize_t written = ::write(STDOUT_FILENO, rest.data(), rest.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) ::_exit(0);
        rest.remove_prefix(static_cast<size_t>(written));
    }
}

std::optional<int64_t> parseInteger(std::string_view text) {
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

double seconds(int64_t micros) {
    return static_cast<double>(micros) / 1e6;
}

std::optional<PlayerReading> currentPlayer(MprisBus& bus, bool& busAnswered) {
    auto players = bus.players();
    busAnswered = players.has_value();
    if (!players) return std::nullopt;
    auto chosen = choosePlayer(*players);
    if (!chosen) return std::nullopt;
    return std::move((*players)[*chosen]);
}

int get(QCoreApplication& app, bool artwork) {
    MprisBus bus(QDBusConnection::sessionBus());
    bool answered = false;
    auto player = currentPlayer(bus, answered);
    if (!answered) return 1;
    if (!player) {
        writeLine("null");
        return 0;
    }
    JSONObject record = playerRecord(*player);
    record.setValue("elapsedTimeNow", seconds(player->positionMicros));
    if (!artwork || player->artUrl.empty()) {
        writeLine(JSONValue(std::move(record)).compactSerialized());
        return 0;
    }
    ArtworkLoader loader;
    loader.load(player->artUrl, [&](std::optional<std::vector<uint8_t>> bytes) {
        if (bytes) record.setValue("artworkData", base64::encode(*bytes));
        writeLine(JSONValue(record).compactSerialized());
        QTimer::singleShot(0, &app, [&app] { app.exit(0); });
    });
    return app.exec();
}

int seek(std::string_view position) {
    auto micros = parseInteger(position);
    if (!micros) {
        std::fprintf(stderr, "tarn-nowplaying: seek takes a position in whole microseconds\n");
        return kUsage;
    }
    MprisBus bus(QDBusConnection::sessionBus());
    bool answered = false;
    auto player = currentPlayer(bus, answered);
    return player && bus.setPosition(*player, *micros) ? 0 : 1;
}

// Rereads the players after each change, at most once per debounce interval,
// and prints what differs from the last line.
class Streamer {
public:
    Streamer(int debounceMs) : bus_(QDBusConnection::sessionBus()), debounceMs_(debounceMs) {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] { refresh(); });
        QObject::connect(&bus_, &MprisBus::changed, [this] { schedule(); });
    }

    bool start() {
        if (!bus_.watch()) return false;
        return refresh();
    }

private:
    void schedule() {
        if (timer_.isActive()) return;
        qint64 since = sinceLine_.isValid() ? sinceLine_.elapsed() : debounceMs_;
        timer_.start(static_cast<int>(std::max<qint64>(0, debounceMs_ - since)));
    }

    bool refresh() {
        bool answered = false;
        auto player = currentPlayer(bus_, answered);
        if (!answered) {
            QCoreApplication::exit(1);  // the bus went away
            return false;
        }
        std::optional<JSONObject> record;
        double position = 0;
        if (player) {
            record = playerRecord(*player);
            position = seconds(player->positionMicros);
            addArtwork(*record, player->artUrl);
        }
        double now = static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000;
        if (auto line = lines_.next(std::move(record), position, now)) {
            writeLine(*line);
            sinceLine_.start();
        }
        return true;
    }

    // The cover of the URL once read; reading starts at the first sight of it.
    void addArtwork(JSONObject& record, const std::string& url) {
        if (url.empty()) return;
        if (url == artUrl_) {
            if (artwork_) record.setValue("artworkData", *artwork_);
            return;
        }
        artUrl_ = url;
        artwork_.reset();
        loader_.load(url, [this, url](std::optional<std::vector<uint8_t>> bytes) {
            if (url != artUrl_ || !bytes) return;
            artwork_ = base64::encode(*bytes);
            schedule();
        });
        // A local file is read at once.
        if (artwork_) record.setValue("artworkData", *artwork_);
    }

    MprisBus bus_;
    int debounceMs_;
    QTimer timer_;
    QElapsedTimer sinceLine_;
    StreamLines lines_;
    ArtworkLoader loader_;
    std::string artUrl_;
    std::optional<std::string> artwork_;
};

// Ends the program once nobody reads its output: the reading end of a pipe
// reports an error to poll when it is closed, even with no write pending.
void exitWhenOutputCloses() {
    std::thread([] {
        pollfd output{.fd = STDOUT_FILENO, .events = 0, .revents = 0};
        while (true) {
            int ready = ::poll(&output, 1, -1);
            if (ready > 0 && (output.revents & (POLLERR | POLLHUP | POLLNVAL))) ::_exit(0);
            if (ready < 0 && errno != EINTR) return;
        }
    }).detach();
}

int stream(QCoreApplication& app, const std::vector<std::string_view>& options) {
    int debounceMs = 50;
    for (std::string_view option : options) {
        constexpr std::string_view kDebounce = "--debounce=";
        auto value = option.starts_with(kDebounce) ? parseInteger(option.substr(kDebounce.size()))
                                                   : std::nullopt;
        if (!value || *value > 60'000) {
            std::fprintf(stderr, "tarn-nowplaying: unknown stream option\n");
            return kUsage;
        }
        debounceMs = static_cast<int>(*value);
    }
    exitWhenOutputCloses();
    Streamer streamer(debounceMs);
    if (!streamer.start()) return 1;
    return app.exec();
}

int usage() {
    std::fprintf(stderr,
                 "usage: tarn-nowplaying get [--now] [--no-artwork] | seek MICROSECONDS | test | "
                 "stream [--debounce=MS]\n");
    return kUsage;
}

}  // namespace
}  // namespace tarn

int main(int argc, char** argv) {
    // Never outlive the app: die with the parent, including a parent that died
    // before this could be asked for.
    pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) return 1;
    ::signal(SIGTERM, SIG_DFL);
    ::signal(SIGPIPE, SIG_IGN);

    std::vector<std::string_view> arguments(argv + 1, argv + argc);
    if (arguments.empty()) return tarn::usage();
    std::string_view command = arguments.front();
    std::vector<std::string_view> options(arguments.begin() + 1, arguments.end());

    QCoreApplication app(argc, argv);
    if (command == "get") {
        bool artwork = true;
        for (std::string_view option : options) {
            if (option == "--no-artwork")
                artwork = false;
            else if (option != "--now")
                return tarn::usage();
        }
        return tarn::get(app, artwork);
    }
    if (command == "seek" && options.size() == 1) return tarn::seek(options.front());
    if (command == "test" && options.empty())
        return tarn::MprisBus(QDBusConnection::sessionBus()).answers() ? 0 : 1;
    if (command == "stream") return tarn::stream(app, options);
    return tarn::usage();
}
