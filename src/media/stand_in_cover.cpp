/*
 * Works in two steps: parameters() asks the painter for the app's icon and settles the initials
 * and hue, then render() passes them through picture() to the painter and gets PNG bytes.
 * Parameters carries everything the second step reads, so that step never goes back to the
 * playback state. Without an icon the hue depends on title and artist alone, which gives the same
 * track the same colour each time.
 */
#include "media/stand_in_cover.h"

#include <algorithm>
#include <cmath>

#include "base/unicode.h"
#include "media/now_playing_backdrop.h"
#include "pages/now_playing_state.h"

namespace tarn {

namespace {

std::array<uint8_t, 3> bytesOf(const std::array<double, 3>& rgb) {
    std::array<uint8_t, 3> out{};
    for (size_t i = 0; i < 3; ++i)
        out[i] = static_cast<uint8_t>(std::lround(std::clamp(rgb[i], 0.0, 1.0) * 255.0));
    return out;
}

bool isWordCharacter(std::string_view grapheme) {
    auto points = unicode::codePoints(grapheme);
    return !points.empty() && unicode::isLetterOrNumber(points.front());
}

}  // namespace

StandInCover::Parameters StandInCover::parameters(const NowPlayingState& state,
                                                  CoverPainter& painter) {
    if (auto appID = state.source.appID()) {
        if (auto icon = painter.appIcon(*appID)) {
            auto sample =
                painter.sample(*icon, NowPlayingBackdrop::kSampleSize, CoverPainter::Quality::normal);
            // An icon that cannot be sampled is still used: accentColor then gets an empty span.
            const uint32_t accent = NowPlayingBackdrop::accentColor(
                sample ? std::span<const uint8_t>(*sample) : std::span<const uint8_t>());
            return {std::move(icon), initials(state.title), iconHue(accent)};
        }
    }
    return {nullptr, initials(state.title), nameHue(state.title, state.artist)};
}

CoverPainter::StandInPicture StandInCover::picture(const Parameters& parameters) {
    // Wraps the second hue into 0...1: 0.95 + 0.08 = 1.03 becomes 0.03.
    const double second = parameters.hue + 0.08 - std::floor(parameters.hue + 0.08);
    return {parameters.icon, parameters.initials,
            unicode::graphemeCount(parameters.initials) < 2 ? 230 : 190,
            bytesOf(rgbFromHSB(parameters.hue, 0.55, 0.62)),
            bytesOf(rgbFromHSB(second, 0.7, 0.22))};
}

std::optional<std::vector<uint8_t>> StandInCover::render(const Parameters& parameters,
                                                         CoverPainter& painter) {
    return painter.standInPng(picture(parameters));
}

double StandInCover::nameHue(std::string_view title, std::string_view artist) {
    uint64_t hash = 0xcbf29ce484222325ull;
    auto add = [&hash](std::string_view bytes) {
        for (char c : bytes) {
            hash ^= static_cast<uint8_t>(c);
            hash *= 0x100000001b3ull;
        }
    };
    add(title);
    // The separator keeps different pairs apart: without it "ab" with "c" and "a" with "bc" would
    // hash the same bytes.
    add("\x1f");
    add(artist);
    return static_cast<double>(hash % 360) / 360.0;
}

std::string StandInCover::initials(std::string_view text) {
    std::string result;
    int words = 0;
    bool inWord = false;
    for (const std::string& grapheme : unicode::graphemes(text)) {
        const bool letter = isWordCharacter(grapheme);
        // Only the step from a non-word character into a word adds a letter, so an apostrophe
        // starts a new word: "Don't stop" gives "DT".
        if (letter && !inWord) {
            result += unicode::upperCase(grapheme);
            if (++words == 2) break;
        }
        inWord = letter;
    }
    return result.empty() ? "\u266A" : result;
}

double StandInCover::iconHue(uint32_t accent) {
    return accent == NowPlayingBackdrop::kDefaultAccent ? kNeutralHue : hueOf(accent);
}

}  // namespace tarn
