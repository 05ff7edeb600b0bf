#pragma once
// The custom screen on show while it shows: its page drawn with the values of
// its data sources, value changes (50 ms after the first) and animation
// frames drawn as the differences from the layout the device holds, and the
// device's client of the data sources following the screen on show. It keeps
// the layout the device holds and its two timers. Main thread only.
#include <string>
#include <vector>

#include "base/lifetime.h"
#include "base/scheduler.h"
#include "device/device_feature.h"
#include "device/device_link.h"
#include "device/device_state.h"
#include "device/screen_navigator.h"
#include "pages/page_indicator.h"
#include "screens/custom_screen_renderer.h"
#include "screens/custom_screen_store.h"
#include "screens/screen_data_sources.h"
#include "screens/template.h"

namespace tarn {

class CustomScreenUpdates final : public DeviceFeature {
public:
    // The custom page the device holds (none while another page shows), when
    // it was drawn whole (its animation clock counts from then), the pending
    // value update and the pending animation frame.
    struct Fields {
        std::optional<CustomScreenRenderer::Layout> layout;
        WallTime shownAt;
        TaskHandle updateTask;
        TaskHandle animationTask;
    };

    // The navigator is only kept here: it may be made after this.
    CustomScreenUpdates(const DeviceState& state, Scheduler& scheduler, DeviceLink& link,
                        CustomScreenStore& screens, ScreenDataSources& sources,
                        const ScreenNavigator& navigator)
        : state_(state),
          scheduler_(scheduler),
          link_(link),
          screens_(screens),
          sources_(sources),
          navigator_(navigator) {
        fields_.shownAt = scheduler.wallNow();
    }
    CustomScreenUpdates(const CustomScreenUpdates&) = delete;
    CustomScreenUpdates& operator=(const CustomScreenUpdates&) = delete;

    const Fields& fields() const { return fields_; }
    // Tests arrange the fields directly.
    Fields& fields() { return fields_; }

    // The custom screen the store has under the id, when it is approved.
    const CustomScreen* approvedScreen(const std::string& id) const;
    // The screen's whole page in numbered patch frames.
    std::vector<Frame> pageFrames(const CustomScreen& screen, const std::string& clockText,
                                  const PageIndicator& indicator);
    // The page was drawn whole at now: the layout the device holds from now on.
    void drawn(const CustomScreen& screen, WallTime now);
    // Another whole page replaces the one the device holds.
    void pageReplaced() { fields_.layout.reset(); }

    // A value of the screen changed: drawn 50 ms after the first change.
    void scheduleUpdate(const std::string& screenID);
    void applyValues();
    void scheduleAnimation();
    // The device's client of the data sources follows the custom screen on show.
    void syncDataSources();

    // The layout, the animation and the device's data sources end.
    void linkDown() override;

private:
    Template::Values values(const std::string& screenID) const;
    std::vector<Frame> batchedPatchFrames(const std::vector<PatchOp>& ops);

    const DeviceState& state_;
    Scheduler& scheduler_;
    DeviceLink& link_;
    CustomScreenStore& screens_;
    ScreenDataSources& sources_;
    const ScreenNavigator& navigator_;
    Fields fields_;
    LifetimeGuard guard_;
};

}  // namespace tarn
