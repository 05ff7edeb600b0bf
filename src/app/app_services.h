#pragma once
// The custom screen store of a test run: starting it neither creates nor
// watches the user's Screens folder.
#include "screens/custom_screen_store.h"

namespace tarn {

class IdleCustomScreenStore : public CustomScreenStore {
public:
    using CustomScreenStore::CustomScreenStore;
    void start() override {}
};

}  // namespace tarn
