/*
 * Hands every caller the same palette object, one that can never be opened.
 */
#include "platform/character_palette.h"

namespace tarn {
namespace {

class UnavailableCharacterPalette : public CharacterPalette {
public:
    bool isAvailable() const override { return false; }
    void open() override {}
};

}  // namespace

// Built on the first call; callers don't own it.
CharacterPalette& desktopCharacterPalette() {
    static UnavailableCharacterPalette palette;
    return palette;
}

}  // namespace tarn
