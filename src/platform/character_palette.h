#pragma once
// The desktop's character palette: a window whose picked character is typed
// into the focused text field. Linux desktops offer none that an application
// can open, so the default reports itself unavailable and callers hide the
// control that would open it.
namespace tarn {

class CharacterPalette {
public:
    virtual ~CharacterPalette() = default;
    virtual bool isAvailable() const = 0;
    // Shows the palette; nothing when it is unavailable.
    virtual void open() = 0;
};

// The palette of the desktop Tarn runs on.
CharacterPalette& desktopCharacterPalette();

}  // namespace tarn
