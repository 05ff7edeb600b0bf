#pragma once
// What the shortcut recorder and the shortcut editor do with a chord, free of
// any toolkit: the chord's text, the common system shortcuts, single edits,
// and the recorder's answer to one key event.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "macros/key_chord.h"

namespace tarn {

// Chords the desktop takes for itself before the recorder sees them.
struct SystemShortcut {
    std::string_view title;
    KeyChord chord;

    static const std::vector<SystemShortcut>& presets();
};

// The modifiers' names then the key's, joined by "+": "Ctrl+Shift+K".
std::string chordText(const KeyChord& chord);
// The chord with one modifier bit set or cleared; the usage stays.
KeyChord withModifier(KeyChord chord, HIDModifiers bit, bool on);
// The chord with another key; the modifiers stay.
KeyChord withUsage(KeyChord chord, uint16_t usage);

// The recorder's handling of one key event. Modifier changes are reported
// and pass; every key press is swallowed: Escape alone cancels, another key
// records when it has a usage, an unknown key does nothing.
class KeyCaptureLogic {
public:
    struct Callbacks {
        std::function<void(HIDModifiers)> onModifiers;
        std::function<void(KeyChord)> onKey;
        std::function<void()> onCancel;
    };
    static constexpr uint16_t kEscapeUsage = 41;

    explicit KeyCaptureLogic(Callbacks callbacks) : callbacks_(std::move(callbacks)) {}

    // Whether to swallow the event.
    bool modifiersChanged(HIDModifiers modifiers) const;
    bool keyPressed(std::optional<uint16_t> usage, HIDModifiers modifiers) const;

private:
    Callbacks callbacks_;
};

// Linux input (evdev) key codes: X keycodes less 8.
struct EvdevKeys {
    // The usage of a key, for the same keys the desktop key code table has;
    // none for any other key.
    static std::optional<uint16_t> usage(uint16_t code);
    // The modifier a modifier key stands for (either side), else none.
    static HIDModifiers modifier(uint16_t code);
    static const std::vector<std::pair<uint16_t, uint16_t>>& codeToUsage();
};

// The modifiers held down, seeded from the desktop's view when recording
// starts and followed by the modifier keys' own presses and releases, so a
// key held on both sides stays until both are up.
class HeldModifiers {
public:
    explicit HeldModifiers(HIDModifiers seed = {}) : seed_(seed) {}
    // Whether the code is a modifier key (and so changed the state).
    bool pressed(uint16_t code);
    bool released(uint16_t code);
    HIDModifiers current() const;

private:
    HIDModifiers seed_;
    std::vector<uint16_t> down_;
};

}  // namespace tarn
