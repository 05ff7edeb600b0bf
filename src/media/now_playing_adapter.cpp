/*
 * Runs a helper program for single commands and turns the JSON it prints into typed readings. Get,
 * seek and test share run, which reduces a failed start, a time-out or a missing exit status to
 * one empty result. For get, the text then goes through parseOutput to parseItem, which is handed
 * the current time and so reads no clock itself; the stream's merged records use parseItem too.
 * The adapter holds plain pointers to the runner and the clock, so both must outlive it.
 */
#include "media/now_playing_adapter.h"

#include <algorithm>
#include <cmath>

#include "base/app_environment.h"
#include "base/base64.h"
#include "base/json_value.h"
#include "base/program_paths.h"
#include "media/now_playing_stream.h"
#include "platform/process_runner.h"

namespace tarn {
namespace {

// A JSON number, or a boolean as 1 or 0.
std::optional<double> numberOf(const JSONValue* value) {
    // A missing key arrives as a null pointer, so callers can pass a lookup straight in and pick
    // their own default with value_or.
    if (!value) return std::nullopt;
    if (auto number = value->numberValue()) return number;
    if (auto flag = value->boolValue()) return *flag ? 1.0 : 0.0;
    return std::nullopt;
}

// A missing key and a value that is not text both give null. The text stays owned by the record,
// so use the pointer only while the record lives unchanged.
const std::string* stringOf(const JSONObject& record, std::string_view key) {
    const JSONValue* value = record.value(key);
    return value ? value->stringValue() : nullptr;
}

// Takes exactly `count` ASCII digits, so "05" gives 5 while "+5" and " 5" give none. The length
// check comes first, which lets callers name positions beyond the end of a short text.
std::optional<int> digits(std::string_view text, size_t at, size_t count) {
    if (at + count > text.size()) return std::nullopt;
    int value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// "2024-05-01T12:30:00Z", "...+02:00" or "...+0200": a date and time with a
// zone and without fractions of a second.
std::optional<WallTime> parseTimestamp(std::string_view text) {
    // The seconds field ends at character 19. Once it has a value, the separator checks below and
    // substr(19) stay within the text, which is why the six fields are tested before any text[...]
    // is read.
    auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' ||
        text[7] != '-' || (text[10] != 'T' && text[10] != 't') || text[13] != ':' ||
        text[16] != ':' || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    std::chrono::year_month_day date{std::chrono::year(*year),
                                     std::chrono::month(static_cast<unsigned>(*month)),
                                     std::chrono::day(static_cast<unsigned>(*day))};
    // Refuses dates the calendar lacks, such as 2024-02-30 or a month 13, which passed as digits.
    if (!date.ok()) return std::nullopt;

    std::string_view zone = text.substr(19);
    int offsetMinutes = 0;
    if (zone != "Z" && zone != "z") {
        if (zone.empty() || (zone[0] != '+' && zone[0] != '-')) return std::nullopt;
        auto zoneHours = digits(zone, 1, 2);
        std::optional<int> zoneMinutes;
        // The length picks the form: "+02:00" has 6 characters, "+0200" has 5 and "+02" has 3.
        // With any other length zoneMinutes stays empty and the whole timestamp is refused.
        if (zone.size() == 6 && zone[3] == ':')
            zoneMinutes = digits(zone, 4, 2);
        else if (zone.size() == 5)
            zoneMinutes = digits(zone, 3, 2);
        else if (zone.size() == 3)
            zoneMinutes = 0;
        if (!zoneHours || !zoneMinutes || *zoneHours > 23 || *zoneMinutes > 59)
            return std::nullopt;
        offsetMinutes = (*zoneHours * 60 + *zoneMinutes) * (zone[0] == '-' ? -1 : 1);
    }
    // The fields are local to the zone, so the offset is subtracted to reach UTC: 12:30 at +02:00
    // is 120 minutes ahead and becomes 10:30, while 12:30 at -02:00 becomes 14:30.
    auto local = std::chrono::sys_days(date) + std::chrono::hours(*hour) +
                 std::chrono::minutes(*minute) + std::chrono::seconds(*second);
    return std::chrono::time_point_cast<WallTime::duration>(local -
                                                            std::chrono::minutes(offsetMinutes));
}

// Prefers the content identifier, then the unique one, then the joined texts. The 0x1F separator
// keeps title "AB" with artist "C" apart from title "A" with artist "BC".
std::string identifierOf(const JSONObject& record, const std::string& title,
                         const std::string& artist, const std::string& album) {
    if (const std::string* content = stringOf(record, "contentItemIdentifier")) return *content;
    if (const JSONValue* unique = record.value("uniqueIdentifier")) {
        if (const std::string* text = unique->stringValue()) return *text;
        // An identifier that is not text, such as a number, is kept in its JSON form so that it
        // can still be compared.
        return unique->compactSerialized();
    }
    return title + '\x1F' + artist + '\x1F' + album;
}

ProcessRequest adapterRequest(const std::filesystem::path& program,
                              std::vector<std::string> arguments) {
    ProcessRequest request{.program = program.string(), .arguments = std::move(arguments)};
    // Nothing the adapter leaves behind may outlive it.
    request.endGroupOnExit = true;
    return request;
}

}  // namespace

NowPlayingState NowPlayingAdapter::Item::nowPlayingState(const std::string& appName) const {
    NowPlayingState state;
    state.title = title;
    state.artist = artist.empty() ? appName : artist;
    state.duration = duration;
    // Holds the position between 0 and the duration: 250 of 240 seconds becomes 240. A duration of
    // 0 means not given, so it sets no upper bound. Not a number fails the comparison and becomes
    // 0.
    state.elapsed = elapsed > 0 ? elapsed : 0;
    if (duration > 0) state.elapsed = std::min(state.elapsed, duration);
    state.isPlaying = isPlaying;
    state.source = NowPlayingState::Source::forPlayer(appID, appName);
    state.artworkID = identifier;
    return state;
}

NowPlayingAdapter::NowPlayingAdapter(std::filesystem::path program, ProcessRunner& runner,
                                     const Clock& clock)
    : program_(std::move(program)), runner_(&runner), clock_(&clock) {}

std::optional<std::filesystem::path> NowPlayingAdapter::programIn(
    const std::filesystem::path& folder) {
    return program_paths::executableIn(folder, kProgramName);
}

std::optional<NowPlayingAdapter> NowPlayingAdapter::locate(ProcessRunner& runner,
                                                           const Clock& clock) {
    if (isRunningTests()) return std::nullopt;
    auto executable = program_paths::executable();
    if (!executable) return std::nullopt;
    auto program = program_paths::helperProgram(*executable, kProgramName);
    if (!program) return std::nullopt;
    return NowPlayingAdapter(*program, runner, clock);
}

TaskHandle NowPlayingAdapter::run(ProcessRunner& runner, const std::filesystem::path& program,
                                  std::vector<std::string> arguments, Duration timeout,
                                  std::function<void(std::optional<Output>)> done) {
    ProcessRequest request = adapterRequest(program, std::move(arguments));
    request.timeout = timeout;
    // `done` is copied into the callback and not moved, because the branch for a failed start
    // below still needs it.
    auto started = runner.run(std::move(request), [done](ProcessResult result) {
        if (result.timedOut || !result.exitStatus) return done(std::nullopt);
        done(Output{*result.exitStatus, std::move(result.output)});
    });
    if (!started) {
        // This answer comes before run returns, so `done` must not count on the caller having
        // stored the handle yet.
        done(std::nullopt);
        return {};
    }
    return std::move(started).value();
}

std::vector<std::string> NowPlayingAdapter::getArguments(bool artwork) {
    if (artwork) return {"get", "--now"};
    return {"get", "--now", "--no-artwork"};
}

// The program takes whole microseconds as text: 12.5 seconds gives "seek" and "12500000".
std::vector<std::string> NowPlayingAdapter::seekArguments(double seconds) {
    return {"seek", std::to_string(seekMicroseconds(seconds))};
}

std::vector<std::string> NowPlayingAdapter::testArguments() { return {"test"}; }

std::vector<std::string> NowPlayingAdapter::streamArguments() {
    return {"stream", "--debounce=50"};
}

int64_t NowPlayingAdapter::seekMicroseconds(double seconds) {
    // The negated comparison also catches not a number, for which `seconds <= 0` would be false.
    if (!(seconds > 0)) return 0;
    double micros = seconds * 1e6;
    // Stops just below 2^63, about 9.223e18, beyond which the result would not fit an int64_t.
    // Infinity ends here too.
    if (micros >= 9.2e18) return INT64_MAX;
    return static_cast<int64_t>(std::llround(micros));
}

TaskHandle NowPlayingAdapter::get(bool artwork, std::function<void(Current)> done) const {
    // Copying the pointer keeps `this` out of the callback, so the adapter may be moved or
    // destroyed while the process runs; the clock may not.
    const Clock* clock = clock_;
    return run(*runner_, program_, getArguments(artwork), kGetTimeout,
               [done, clock](std::optional<Output> output) {
                   if (!output || output->status != 0) return done(Current::failed());
                   // The time is taken when the output arrives and not when the process starts, so
                   // the run's own length counts towards the elapsed time.
                   done(parseOutput(output->output, clock->wallNow()));
               });
}

TaskHandle NowPlayingAdapter::seek(double seconds, std::function<void(bool)> done) const {
    return run(*runner_, program_, seekArguments(seconds), kSeekTimeout,
               [done](std::optional<Output> output) { done(output && output->status == 0); });
}

TaskHandle NowPlayingAdapter::test(std::function<void(bool)> done) const {
    return run(*runner_, program_, testArguments(), kTestTimeout,
               [done](std::optional<Output> output) { done(output && output->status == 0); });
}

std::shared_ptr<NowPlayingAdapter::LiveStream> NowPlayingAdapter::stream(
    std::function<void()> onReading, std::function<void()> onEnd) const {
    return LiveStream::start(*runner_, program_, streamArguments(), std::move(onReading),
                             std::move(onEnd));
}

NowPlayingAdapter::Current NowPlayingAdapter::parseOutput(std::string_view output, WallTime now) {
    auto value = JSONValue::parse(output);
    if (!value) return Current::failed();
    const JSONObject* record = value->objectValue();
    if (!record) return Current::nothing();
    auto item = parseItem(*record, now);
    return item ? Current::playing(std::move(*item)) : Current::nothing();
}

std::optional<NowPlayingAdapter::Item> NowPlayingAdapter::parseItem(const JSONObject& record,
                                                                    WallTime now) {
    const std::string* title = stringOf(record, "title");
    if (!title || title->empty()) return std::nullopt;
    Item item;
    item.title = *title;
    if (const std::string* artist = stringOf(record, "artist")) item.artist = *artist;
    if (const std::string* album = stringOf(record, "album")) item.album = *album;
    item.duration = numberOf(record.value("duration")).value_or(0);
    // Accepts true or 1 alike; a missing value counts as paused.
    item.isPlaying = numberOf(record.value("playing")).value_or(0) != 0;

    // This value is taken as it stands. Only the older elapsedTime below is carried forward to
    // `now`, as doing so here would count the time twice.
    if (auto elapsedNow = numberOf(record.value("elapsedTimeNow"))) {
        item.elapsed = *elapsedNow;
    } else {
        item.elapsed = numberOf(record.value("elapsedTime")).value_or(0);
        const std::string* stamp = stringOf(record, "timestamp");
        auto at = stamp ? parseTimestamp(*stamp) : std::nullopt;
        // Carries the position forward from its timestamp: 60 seconds stamped 10 seconds ago at
        // rate 1.5 gives 60 + 15 = 75. A paused item, or one without a readable timestamp, keeps
        // the 60.
        if (item.isPlaying && at) {
            double rate = numberOf(record.value("playbackRate")).value_or(1.0);
            double since = std::chrono::duration<double>(now - *at).count();
            // A rate of 0 or less counts as 1, since the item is said to be playing. A timestamp
            // later than `now` adds nothing, so the position never moves back.
            item.elapsed += (rate > 0 ? rate : 1.0) * std::max(since, 0.0);
        }
    }

    // A record that names both applications is credited to the parent.
    if (const std::string* parent = stringOf(record, "parentApplicationBundleIdentifier"))
        item.appID = *parent;
    else if (const std::string* bundle = stringOf(record, "bundleIdentifier"))
        item.appID = *bundle;
    item.identifier = identifierOf(record, item.title, item.artist, item.album);
    if (const std::string* artwork = stringOf(record, "artworkData"))
        item.artwork = base64::decode(*artwork);
    return item;
}

}  // namespace tarn
