/*
 * Checks the parts of the adapter that work on plain values, without starting a program. JSON text
 * is parsed into an item against a fixed time, and an item is then turned into the playback state
 * of its player. Whole outputs of get are sorted into playing, nothing or failed by the same rule
 * on titles. The last test covers the argument lists for each command and the conversion of seek
 * positions to microseconds.
 */
#include "media/now_playing_adapter.h"

#include <gtest/gtest.h>

#include "base/base64.h"
#include "base/json_value.h"

using namespace std::chrono_literals;

namespace tarn {
namespace {

using Current = NowPlayingAdapter::Current;
using Item = NowPlayingAdapter::Item;

// A fixed time passed to the parser in place of the clock, so that advanced positions can be
// compared with exact numbers.
const WallTime kNow = std::chrono::sys_days(std::chrono::year(2024) / 5 / 1) + 12h;

// JSON that is not an object fails the test but yields an empty record, so the caller can go on
// without reading through a null pointer.
JSONObject record(std::string_view json) {
    auto value = JSONValue::parse(json);
    EXPECT_TRUE(value && value->objectValue()) << json;
    return value && value->objectValue() ? *value->objectValue() : JSONObject();
}

std::optional<Item> parse(std::string_view json) {
    return NowPlayingAdapter::parseItem(record(json), kNow);
}

// While playing, the position is elapsedTime plus the age of the timestamp times the rate: 10 + 2
// × 2 = 14 at rate 2. A rate of 0 counts as 1, giving 12. A timestamp in the future, without its
// T, or on 30 February adds nothing. elapsedTimeNow is taken as it is, so an hour-old timestamp
// leaves 30. Offsets are applied first: 07:59:57-0400 is 11:59:57Z, three seconds ago, and with no
// elapsedTime the count starts from 0.
TEST(NowPlayingAdapterParse, ElapsedAdvancesToTheMomentOfTheReading) {
    // kNow is 12:00:00Z; the timestamps are 2 s before or after it.
    const std::pair<const char*, double> cases[] = {
        {R"({"title":"T","elapsedTime":10,"playing":true,"timestamp":"2024-05-01T11:59:58Z"})",
         12},
        {R"({"title":"T","elapsedTime":10,"playing":1,"playbackRate":0,
             "timestamp":"2024-05-01T11:59:58Z"})",
         12},
        {R"({"title":"T","elapsedTime":10,"playing":true,"playbackRate":2,
             "timestamp":"2024-05-01T13:59:58+02:00"})",
         14},
        {R"({"title":"T","elapsedTime":10,"playing":true,"timestamp":"2024-05-01T12:00:02Z"})",
         10},
        {R"({"title":"T","elapsedTime":10,"playing":false,"timestamp":"2024-05-01T11:59:58Z"})",
         10},
        {R"({"title":"T","elapsedTimeNow":30,"elapsedTime":10,"playing":true,
             "timestamp":"2024-05-01T11:00:00Z"})",
         30},
        {R"({"title":"T","elapsedTime":10,"playing":true,"timestamp":"2024-05-01 11:59:58"})",
         10},
        {R"({"title":"T","elapsedTime":10,"playing":true,"timestamp":"2024-02-30T11:59:58Z"})",
         10},
        {R"({"title":"T","playing":true,"timestamp":"2024-05-01T07:59:57-0400"})", 3},
        {R"({"title":"T","elapsedTime":"10"})", 0},
    };
    for (const auto& [json, elapsed] : cases) {
        auto item = parse(json);
        ASSERT_TRUE(item) << json;
        EXPECT_DOUBLE_EQ(item->elapsed, elapsed) << json;
    }
}

TEST(NowPlayingAdapterParse, IdentifierAndBundleFallBackInOrder) {
    struct Case {
        const char* json;
        std::string identifier;
        std::string appID;
    };
    // The identifier is contentItemIdentifier if it is a string, then uniqueIdentifier as string
    // or number, then title, artist and album joined by the byte 1F. Empty parts keep their
    // separators, so a lone title gives T and two of them. The parent's bundle identifier is
    // preferred to the record's own, unless it is not a string. The literals are split after \x1F
    // because a following A would be read as another hex digit.
    const Case cases[] = {
        {R"({"title":"T","contentItemIdentifier":"abc","uniqueIdentifier":7})", "abc", ""},
        {R"({"title":"T","uniqueIdentifier":7})", "7", ""},
        {R"({"title":"T","uniqueIdentifier":"u-1"})", "u-1", ""},
        {R"({"title":"T","artist":"A"})", "T\x1F"
                                          "A\x1F",
         ""},
        {R"({"title":"T","artist":"A","album":"L","contentItemIdentifier":5})",
         "T\x1F"
         "A\x1F"
         "L",
         ""},
        {R"({"title":"T","parentApplicationBundleIdentifier":"com.spotify.client",
             "bundleIdentifier":"com.spotify.helper"})",
         "T\x1F\x1F", "com.spotify.client"},
        {R"({"title":"T","parentApplicationBundleIdentifier":3,"bundleIdentifier":"vlc"})",
         "T\x1F\x1F", "vlc"},
    };
    for (const auto& c : cases) {
        auto item = parse(c.json);
        ASSERT_TRUE(item) << c.json;
        EXPECT_EQ(item->identifier, c.identifier) << c.json;
        EXPECT_EQ(item->appID, c.appID) << c.json;
    }
}

TEST(NowPlayingAdapterParse, ReadsTheFieldsOfARecord) {
    // The raw string is interrupted to insert the encoded bytes, so the cover expected below is
    // exactly what was put in.
    auto item = parse(R"({"title":"So What","artist":"Miles Davis","album":"Kind of Blue",
        "duration":562.5,"playing":1,"elapsedTimeNow":3,"artworkData":")" +
                      base64::encode({0x89, 'P', 'N', 'G'}) + R"("})");
    ASSERT_TRUE(item);
    // Members not named here keep their defaults, so the comparison also shows that no app id was
    // made up. M and K are not hex digits, so this literal needs no splitting.
    EXPECT_EQ(*item, (Item{.title = "So What",
                           .artist = "Miles Davis",
                           .album = "Kind of Blue",
                           .duration = 562.5,
                           .elapsed = 3,
                           .isPlaying = true,
                           .identifier = "So What\x1FMiles Davis\x1FKind of Blue",
                           .artwork = std::vector<uint8_t>{0x89, 'P', 'N', 'G'}}));

    // Wrong types read as absent; invalid Base64 is no cover.
    item = parse(R"({"title":"T","artist":4,"duration":"9","playing":"yes","artworkData":"%%"})");
    ASSERT_TRUE(item);
    // Only the title survives, and the identifier is built from it. The string "yes" does not
    // count as playing, although the number 1 does in the record above.
    EXPECT_EQ(*item, (Item{.title = "T", .identifier = "T\x1F\x1F"}));

    // A title that is a string and not empty is what makes a record an item; an artist alone is
    // not enough.
    for (const char* json : {R"({})", R"({"title":""})", R"({"title":7})", R"({"artist":"A"})"})
        EXPECT_FALSE(parse(json)) << json;
}

TEST(NowPlayingAdapterParse, OutputOfGet) {
    // Valid JSON without a usable title means nothing is playing, even when it is an array or a
    // string. Text that does not parse as a whole is failed, including empty output and a good
    // record with more text after it. A title alone gives playing, with no playing flag needed.
    const std::pair<const char*, Current::Kind> cases[] = {
        {"null\n", Current::Kind::nothing},
        {"{}", Current::Kind::nothing},
        {R"({"title":""})", Current::Kind::nothing},
        {"[1, 2]", Current::Kind::nothing},
        {"\"playing\"", Current::Kind::nothing},
        {"", Current::Kind::failed},
        {"not json", Current::Kind::failed},
        {R"({"title":"T"} trailing)", Current::Kind::failed},
        {R"({"title":"T"})", Current::Kind::playing},
    };
    for (const auto& [output, kind] : cases)
        EXPECT_EQ(NowPlayingAdapter::parseOutput(output, kNow).kind, kind) << output;
}

TEST(NowPlayingAdapterItem, BecomesTheStateOfItsPlayer) {
    using Source = NowPlayingState::Source;
    struct Case {
        Item item;
        std::string artist;
        double elapsed;
        Source source;
    };
    // An empty artist is replaced by the player's name. The position is kept between 0 and the
    // duration, so -3 becomes 0 and 400 of 300 becomes 300, but a duration of 0 sets no upper
    // limit and 400 stays. Two app ids map to the known players; others, even an empty one, become
    // an app source with the given name.
    const Case cases[] = {
        {{.title = "T", .elapsed = 5, .appID = "org.gnome.Podcasts"},
         "Podcasts",
         5,
         Source::app("org.gnome.Podcasts", "Podcasts")},
        {{.title = "T", .artist = "A", .elapsed = -3, .appID = "com.apple.Music"},
         "A",
         0,
         Source::appleMusic()},
        {{.title = "T", .artist = "A", .duration = 300, .elapsed = 400},
         "A",
         300,
         Source::app("", "Podcasts")},
        {{.title = "T", .artist = "A", .duration = 0, .elapsed = 400,
          .appID = "com.spotify.client"},
         "A",
         400,
         Source::spotify()},
    };
    for (const auto& c : cases) {
        NowPlayingState state = c.item.nowPlayingState("Podcasts");
        EXPECT_EQ(state.artist, c.artist) << c.item.appID;
        EXPECT_EQ(state.elapsed, c.elapsed) << c.item.appID;
        EXPECT_EQ(state.source, c.source) << c.item.appID;
    }

    Item item{.title = "T", .duration = 9, .isPlaying = true, .identifier = "id-1",
              .artwork = std::vector<uint8_t>{1}};
    // The item has cover bytes, yet hasArtwork stays false: the state takes over only the
    // identifier, as artworkID.
    NowPlayingState state = item.nowPlayingState("Podcasts");
    EXPECT_EQ(state.title, "T");
    EXPECT_EQ(state.duration, 9);
    EXPECT_TRUE(state.isPlaying);
    EXPECT_EQ(state.artworkID, "id-1");
    EXPECT_EQ(state.artworkURL, "");
    EXPECT_FALSE(state.hasArtwork);
    EXPECT_EQ(state.accent, 0xFFB020u);
}

TEST(NowPlayingAdapterCommands, ArgumentListsAndSeekRounding) {
    using Args = std::vector<std::string>;
    // Artwork is what get delivers by default, so the extra argument appears only when it is not
    // wanted.
    EXPECT_EQ(NowPlayingAdapter::getArguments(true), (Args{"get", "--now"}));
    EXPECT_EQ(NowPlayingAdapter::getArguments(false), (Args{"get", "--now", "--no-artwork"}));
    EXPECT_EQ(NowPlayingAdapter::testArguments(), (Args{"test"}));
    EXPECT_EQ(NowPlayingAdapter::streamArguments(), (Args{"stream", "--debounce=50"}));

    // Seconds are multiplied by a million and rounded to the nearest whole number: 1.5 becomes 2
    // and 0.4 becomes 0. Negative positions and NaN give 0, and infinity gives the largest
    // int64_t. These need handling before the conversion, since casting NaN or an out-of-range
    // double to an integer is undefined in C++.
    const std::pair<double, int64_t> seeks[] = {
        {0.0000015, 2}, {-1, 0}, {0, 0}, {65.25, 65'250'000}, {0.0000004, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::infinity(), INT64_MAX},
    };
    for (auto [seconds, micros] : seeks)
        EXPECT_EQ(NowPlayingAdapter::seekMicroseconds(seconds), micros) << seconds;
    // The program receives the rounded microseconds as decimal text, not the seconds.
    EXPECT_EQ(NowPlayingAdapter::seekArguments(0.0000015), (Args{"seek", "2"}));
}

}  // namespace
}  // namespace tarn
