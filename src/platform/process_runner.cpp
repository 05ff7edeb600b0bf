#include "platform/process_runner.h"

#include <string.h>

namespace tarn {

std::string LaunchError::reason() const {
    char buffer[256];
    // The GNU strerror_r returns the text, which may not be in buffer.
    return ::strerror_r(code, buffer, sizeof buffer);
}

}  // namespace tarn
