#pragma once
// The panel's one full-screen picture (a photo of the screensaver or the Now
// Playing backdrop): 480 x 320 RGB565 bytes queued as image asset 2.
#include <cstdint>
#include <vector>

#include "device/device_link.h"

namespace tarn {

void queueFullScreenImage(DeviceLink& link, const std::vector<uint8_t>& bytes);

}  // namespace tarn
