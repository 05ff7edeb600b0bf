/*
 * Looks a colour up by its role name in a small compile-time table.
 */
#include "pages/page_vocabulary.h"

#include <array>
#include <utility>

namespace tarn::Palette {

std::optional<uint32_t> named(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, uint32_t>, 11> kNames{{
        {"bg", bg},
        {"surface", surface},
        {"surface-alt", surfaceAlt},
        {"border", border},
        {"accent-fill", accentFill},
        {"accent", accent},
        {"text", text},
        {"text-dim", textDim},
        {"text-mute", textMute},
        {"up", up},
        {"down", down},
    }};
    // A linear scan with exact comparison, so "Accent" or a trailing space falls through to none.
    for (const auto& [key, value] : kNames)
        if (key == name) return value;
    return std::nullopt;
}

}  // namespace tarn::Palette
