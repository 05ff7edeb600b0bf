#pragma once
// Stand-ins for the services whose own work has not been built yet: each does
// nothing and reports nothing, so the device manager runs without them.
#include "media/system_volume.h"
#include "screens/custom_screen_store.h"

namespace tarn {

class IdleCustomScreenStore : public CustomScreenStore {
public:
    using CustomScreenStore::CustomScreenStore;
    void start() override {}
};

}  // namespace tarn
