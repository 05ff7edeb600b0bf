#pragma once
// The app's side of the Now Playing adapter, a program of our own installed
// beside the app's executable that reports what any player plays as JSON.
// Each get, seek and test starts a fresh process that its time-out ends; a
// stream process runs until it is stopped, its output ends or the app quits.
// A process that cannot start, exits with another status than 0 or is ended by
// its time-out is a failure (get: failed; seek, test: false); none is logged.
// Every adapter process reads the null device and discards its error output.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/scheduler.h"
#include "pages/now_playing_state.h"

namespace tarn {

class JSONObject;
class ProcessRunner;

class NowPlayingAdapter {
public:
    static constexpr const char* kProgramName = "tarn-nowplaying";
    static constexpr Duration kGetTimeout = std::chrono::seconds(5);
    static constexpr Duration kSeekTimeout = std::chrono::seconds(5);
    static constexpr Duration kTestTimeout = std::chrono::seconds(8);

    // One reading of what plays.
    struct Item {
        std::string title{};  // never empty
        std::string artist{};
        std::string album{};
        double duration = 0;  // seconds; 0 when not given
        double elapsed = 0;   // at the moment of the reading
        bool isPlaying = false;
        std::string appID{};
        std::string identifier{};  // matches covers to tracks
        std::optional<std::vector<uint8_t>> artwork{};  // the cover file's bytes

        // The state for this item; appName stands in for a missing artist and
        // names an app source.
        NowPlayingState nowPlayingState(const std::string& appName) const;
        bool operator==(const Item&) const = default;
    };

    // What the adapter said plays now.
    struct Current {
        enum class Kind { playing, nothing, failed };
        Kind kind = Kind::failed;
        std::optional<Item> item;  // set for playing only

        static Current playing(Item item) { return {Kind::playing, std::move(item)}; }
        static Current nothing() { return {Kind::nothing, std::nullopt}; }
        static Current failed() { return {Kind::failed, std::nullopt}; }
        bool operator==(const Current&) const = default;
    };

    // A process's exit status and its whole standard output.
    struct Output {
        int status = 0;
        std::string output;
        bool operator==(const Output&) const = default;
    };

    class LiveStream;
    class StreamMerger;

    NowPlayingAdapter(std::filesystem::path program, ProcessRunner& runner, const Clock& clock);

    // The adapter program beside the app's executable, else in the install's
    // libexec/tarn; none when it is missing or not executable, and always none
    // in a test run.
    static std::optional<NowPlayingAdapter> locate(ProcessRunner& runner, const Clock& clock);
    // The adapter program in the folder when it is an executable file.
    static std::optional<std::filesystem::path> programIn(const std::filesystem::path& folder);

    const std::filesystem::path& program() const { return program_; }

    // Runs a program to its end with the null device as input and its error
    // output discarded; `done` gets its exit status and output on the main
    // thread, or none when it could not start (then at once), was ended by
    // the time-out or by a signal. The handle ends the run and drops `done`.
    [[nodiscard]] static TaskHandle run(ProcessRunner& runner, const std::filesystem::path& program,
                                        std::vector<std::string> arguments, Duration timeout,
                                        std::function<void(std::optional<Output>)> done);

    // What plays, with the cover bytes when `artwork` is set.
    [[nodiscard]] TaskHandle get(bool artwork, std::function<void(Current)> done) const;
    // Moves the player to the position; true when the adapter did.
    [[nodiscard]] TaskHandle seek(double seconds, std::function<void(bool)> done) const;
    // The adapter's self-test; true when it passed.
    [[nodiscard]] TaskHandle test(std::function<void(bool)> done) const;
    // Starts the long-running stream process (see LiveStream); none when it
    // cannot start.
    std::shared_ptr<LiveStream> stream(std::function<void()> onReading,
                                       std::function<void()> onEnd) const;

    // The argument lists of the four commands.
    static std::vector<std::string> getArguments(bool artwork);
    static std::vector<std::string> seekArguments(double seconds);
    static std::vector<std::string> testArguments();
    static std::vector<std::string> streamArguments();

    // Whole microseconds, halves away from zero; negative or not a number is 0.
    static int64_t seekMicroseconds(double seconds);

    // The item a record describes at `now`, or none without a usable title.
    static std::optional<Item> parseItem(const JSONObject& record, WallTime now);
    // What get's output says: failed unless it is JSON; nothing unless it is
    // an object with a usable title.
    static Current parseOutput(std::string_view output, WallTime now);

private:
    std::filesystem::path program_;
    ProcessRunner* runner_;
    const Clock* clock_;
};

}  // namespace tarn
