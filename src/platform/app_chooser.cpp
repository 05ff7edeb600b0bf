/*
 * Cleans application names in a single pass from left to right.
 */
#include "platform/app_chooser.h"

namespace tarn {

std::string withoutAppExtension(std::string_view name) {
    static constexpr std::string_view extension = ".app";
    std::string out;
    out.reserve(name.size());
    for (size_t at = 0; at < name.size();) {
        // Near the end substr yields a shorter piece, which cannot match.
        if (name.substr(at, extension.size()) == extension) {
            at += extension.size();
        } else {
            out += name[at++];
        }
    }
    return out;
}

}  // namespace tarn
