#pragma once
// The one-line text of a frame in the diagnostics log, such as
// "HELLO #1 fw=0.6.1 pv=1 display=480×320".
#include <string>

#include "link/frame.h"

namespace tarn {

std::string describeFrame(const Frame& frame);

}  // namespace tarn
