/*
 * Keeps one replaceable callback in a function-local static, built on first use, so initialization
 * order of globals does not matter.
 */
#include "app/settings_opener.h"

#include <utility>

namespace tarn {
namespace {

std::function<void()>& opener() {
    static std::function<void()> installed;
    return installed;
}

}  // namespace

void setSettingsOpener(std::function<void()> open) {
    opener() = std::move(open);
}

void openSettings() {
    if (opener()) opener()();
}

}  // namespace tarn
