#pragma once
// What a press means once a touch has found its key: a macro key of the home
// grid (also fired from the key editor), a custom screen button's action, or
// a calculator key. Shortcuts, media keys and typed characters go back to the
// computer through the device as HID reports, written at once outside the
// acknowledged queue so that a long page update never delays them; typed
// text goes one character every 40 ms, texts one after the other. Actions
// that run on the computer go to the action runner, Teams controls to the
// call, page jumps to the navigator. Failures become log lines and warnings.
// It keeps the calculator its keys work and tells of its changes. Main thread
// only.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "base/lifetime.h"
#include "base/scheduler.h"
#include "device/device_link.h"
#include "device/key_grid_pages.h"
#include "device/screen_navigator.h"
#include "macros/desktop_action_runner.h"
#include "macros/profile_store.h"
#include "media/teams_call.h"
#include "pages/calculator_state.h"

namespace tarn {

class KeyPresses {
public:
    static constexpr Duration typingInterval = std::chrono::milliseconds(40);

    KeyPresses(Scheduler& scheduler, DeviceLink& link, ProfileStore& profiles, TeamsCall& teams,
               DesktopActionRunner& runner, ScreenNavigator& navigator, const KeyGridPages& grids)
        : scheduler_(scheduler),
          link_(link),
          profiles_(profiles),
          teams_(teams),
          runner_(runner),
          navigator_(navigator),
          grids_(grids) {}
    KeyPresses(const KeyPresses&) = delete;
    KeyPresses& operator=(const KeyPresses&) = delete;

    // Emitted once per calculator key pressed.
    Signal<> onCalculatorChange;
    const CalculatorState& calculator() const { return calculator_; }

    // The key at that index of the active profile's current grid; an index
    // outside the grid and an unassigned key do nothing. A latching key
    // (other than a Teams key) flips its light afterwards.
    void fireMacroButton(int index);
    // Carries out one action; the label names the key in log lines.
    void fireKey(const MacroAction& action, const std::string& label);
    // Nothing without a message.
    void reportMacroFailure(const std::optional<std::string>& message, const std::string& label,
                            MacroAction::Kind kind);
    // A tap on the calculator page; the gaps between keys do nothing.
    void calculatorTap(uint16_t x, uint16_t y);
    // Only while the calculator is on show.
    void pressCalculatorKey(std::string_view label);
    // The consumer-control report of a media key, written at once.
    void sendMediaKey(MediaKey key);

    // True while text is being typed or waits its turn.
    bool isTyping() const { return typingTask_.active() || !typing_.empty(); }

    static HidEmitPayload keyReport(const KeyChord& chord);
    static HidEmitPayload mediaReport(MediaKey key);

private:
    void typeText(const std::string& text);
    void typeNextCharacter();
    void pressTeams(TeamsControl control, const std::string& label);
    void showScreenNamed(const std::string& name, const std::string& label);

    Scheduler& scheduler_;
    DeviceLink& link_;
    ProfileStore& profiles_;
    TeamsCall& teams_;
    DesktopActionRunner& runner_;
    ScreenNavigator& navigator_;
    const KeyGridPages& grids_;
    CalculatorState calculator_;
    // Texts to type, the first one under way: its characters still to type.
    std::deque<std::deque<std::string>> typing_;
    // The wait after the character just typed.
    TaskHandle typingTask_;
    LifetimeGuard guard_;
};

}  // namespace tarn
