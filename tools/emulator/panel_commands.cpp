/*
 * Turns a typed line into a PanelCommand and carries it out on the emulated device. parse needs
 * only the text and the panel's size: it splits the line into words, checks their number, then
 * reads the arguments. runPanelCommand first compares the command with the plugged state, plugs or
 * unplugs directly, and hands touches and buttons to the device through the emulator's call. Both
 * report a refusal as a text meant for the person typing.
 */
#include "emulator/panel_commands.h"

#include <charconv>
#include <vector>

#include "emulator/pty_emulator.h"

namespace tarn {
namespace {

constexpr std::string_view kCommands =
    "tap X Y, swipe left|right|up|down, button N, unplug or plug";

// The words are views into the line, so they are valid only as long as its characters are.
// Counting \r as a blank lets lines that end in \r\n through.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> result;
    size_t at = 0;
    while (at < line.size()) {
        at = line.find_first_not_of(" \t\r", at);
        if (at == std::string_view::npos) break;
        size_t end = line.find_first_of(" \t\r", at);
        if (end == std::string_view::npos) end = line.size();
        result.push_back(line.substr(at, end - at));
        at = end;
    }
    return result;
}

// A whole decimal number below the limit.
std::optional<uint16_t> number(std::string_view word, uint32_t limit) {
    // Read in 32 bits so that 65536 is seen as too large and not wrapped to 0. Signs, trailing
    // characters as in 12x, and the limit itself are refused: a width of 480 allows 0 to 479.
    uint32_t value = 0;
    auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || value >= limit)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

std::string quoted(std::string_view word) {
    return "\"" + std::string(word) + "\"";
}

}  // namespace

Result<std::optional<PanelCommand>, std::string> PanelCommand::parse(std::string_view line,
                                                                     uint16_t width,
                                                                     uint16_t height) {
    const auto w = words(line);
    // A success without a command, which callers must tell apart from a failure.
    if (w.empty()) return std::optional<PanelCommand>();
    const std::string_view name = w[0];
    // Gives the error text when the number of words is wrong, and nothing when it is right. It has
    // to run before w[1] or w[2] is read, since the name itself is w[0] and the others may be
    // absent.
    auto arguments = [&](size_t count, std::string_view form) -> std::optional<std::string> {
        if (w.size() == count + 1) return std::nullopt;
        return std::string(name) + " takes " + std::string(form);
    };
    if (name == "tap") {
        if (auto wrong = arguments(2, "a point: tap X Y")) return fail(*wrong);
        auto x = number(w[1], width);
        auto y = number(w[2], height);
        if (!x || !y)
            return fail("tap needs X from 0 to " + std::to_string(width - 1) + " and Y from 0 to " +
                        std::to_string(height - 1) + ", not " + quoted(w[1]) + " " + quoted(w[2]));
        return std::optional(PanelCommand{Tap{*x, *y}});
    }
    if (name == "swipe") {
        if (auto wrong = arguments(1, "a direction: left, right, up or down")) return fail(*wrong);
        // The words must match exactly, so Left is refused.
        constexpr std::pair<std::string_view, SwipeDirection> kDirections[] = {
            {"left", SwipeDirection::left},
            {"right", SwipeDirection::right},
            {"up", SwipeDirection::up},
            {"down", SwipeDirection::down}};
        for (const auto& [word, direction] : kDirections)
            if (w[1] == word) return std::optional(PanelCommand{Swipe{direction}});
        return fail("swipe goes left, right, up or down, not " + quoted(w[1]));
    }
    if (name == "button") {
        if (auto wrong = arguments(1, "a button number: button N")) return fail(*wrong);
        // This limit makes the largest accepted number 65535, the most the button's 16-bit id can
        // hold.
        auto id = number(w[1], 65536);
        if (!id) return fail("button needs a number from 0 to 65535, not " + quoted(w[1]));
        return std::optional(PanelCommand{Button{*id}});
    }
    if (name == "unplug" || name == "plug") {
        if (auto wrong = arguments(0, "nothing")) return fail(*wrong);
        return std::optional(name == "plug" ? PanelCommand{Plug{}} : PanelCommand{Unplug{}});
    }
    return fail("unknown command " + quoted(name) + "; try " + std::string(kCommands));
}

Result<Unit, std::string> runPanelCommand(PtyEmulator& emulator, const PanelCommand& command) {
    // Handled first, as the one command that needs the device unplugged; everything after the next
    // check can count on a plugged device.
    if (std::holds_alternative<PanelCommand::Plug>(command.value)) {
        if (emulator.plugged()) return fail(std::string("the device is already plugged in"));
        return emulator.plug();
    }
    const bool unplug = std::holds_alternative<PanelCommand::Unplug>(command.value);
    if (!emulator.plugged())
        return fail(std::string(unplug ? "the device is already unplugged"
                                       : "the device is unplugged; type plug first"));
    if (unplug) {
        emulator.unplug();
        return Unit{};
    }
    return emulator.call([&](EmulatedDevice& device) -> Result<Unit, std::string> {
        // Asked inside the same call that sends the touch, so that nothing else runs on the
        // device's thread between the check and the touch.
        if (!device.lineOpen())
            return fail("the app does not have the line open; start it with --device " +
                        emulator.linkPath());
        if (auto* tap = std::get_if<PanelCommand::Tap>(&command.value)) {
            device.tap(tap->x, tap->y);
        } else if (auto* swipe = std::get_if<PanelCommand::Swipe>(&command.value)) {
            device.swipe(swipe->direction);
        } else if (auto* button = std::get_if<PanelCommand::Button>(&command.value)) {
            // One command is a full press: down and up follow each other at once, so a button
            // cannot be held.
            device.sendButton(button->id, ButtonPhase::down);
            device.sendButton(button->id, ButtonPhase::up);
        }
        return Unit{};
    });
}

}  // namespace tarn
