#pragma once
// Stand-ins for the services whose own work has not been built yet: each does
// nothing and reports nothing, so the device manager runs without them.
#include "media/system_volume.h"
#include "media/teams_call.h"
#include "screens/custom_screen_store.h"

namespace tarn {

class IdleCustomScreenStore : public CustomScreenStore {
public:
    using CustomScreenStore::CustomScreenStore;
    void start() override {}
};

class IdleTeamsCall : public TeamsCall {
public:
    void startPolling() override {}
    void setMute(bool) override {}
    void perform(Control) override {}
    void react(TeamsReaction) override {}
};

}  // namespace tarn
