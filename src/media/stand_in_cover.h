#pragma once
// The cover shown when a player gives none: a diagonal gradient in the
// playing app's hue (from its icon) or the track's (a hash of title and
// artist), with the app's icon in the middle, else the title's initials.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cover_painter.h"

namespace tarn {

struct NowPlayingState;

class StandInCover {
public:
    static constexpr int kSize = 512;
    static constexpr double kNeutralHue = 0.6;  // for the grey default accent

    struct Parameters {
        CoverPainter::ImagePtr icon;  // the app's icon at 512 x 512, or none
        std::string initials;
        double hue = 0;  // 0...1
    };

    // Asks the desktop for the app's icon: main thread only.
    static Parameters parameters(const NowPlayingState& state, CoverPainter& painter);
    // PNG bytes of the 512 x 512 cover; none when painting fails. Any thread.
    static std::optional<std::vector<uint8_t>> render(const Parameters& parameters,
                                                      CoverPainter& painter);
    // The gradient and text of the picture render paints.
    static CoverPainter::StandInPicture picture(const Parameters& parameters);

    // 64-bit FNV-1a over title, U+001F, artist; the hash mod 360, over 360.
    static double nameHue(std::string_view title, std::string_view artist);
    // The upper-cased first characters of the first two words, else "♪".
    static std::string initials(std::string_view text);
    static double iconHue(uint32_t accent);
};

}  // namespace tarn
