#pragma once
// Redraws the page on show. Whatever changes what the device shows as a whole
// (the navigator, a grid turn, a page turn, a refused page sent again), or
// what one page shows, asks through this; the page composer answers.
#include <functional>
#include <vector>

#include "link/message_type.h"
#include "pages/device_screen.h"

namespace tarn {

class ScreenRefresh {
public:
    static inline const std::vector<PageSlot> neighbourSlots{PageSlot::previous, PageSlot::next};
    static inline const std::vector<PageSlot> gridSlots{PageSlot::up, PageSlot::down};

    // The whole page of the active screen, then, while the device pages by
    // itself, the given neighbour slots and grid slots.
    virtual void refreshScreen(const std::vector<PageSlot>& neighbours,
                               const std::vector<PageSlot>& grids) = 0;
    void refreshScreen() { refreshScreen(neighbourSlots, gridSlots); }
    // What the screen's page shows changed: drawShown puts it right while the
    // screen is on show; otherwise the neighbour slot holding it, if any, gets
    // the whole page again.
    virtual void redraw(const DeviceScreen& screen, const std::function<void()>& drawShown) = 0;

protected:
    ~ScreenRefresh() = default;
};

}  // namespace tarn
