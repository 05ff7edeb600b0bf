/*
 * Picks the label of a log line's direction from string literals, so the returned view never
 * dangles.
 */
#include "link/log_entry.h"

namespace tarn {

std::string_view directionText(LogEntry::Direction direction) {
    switch (direction) {
        case LogEntry::Direction::received:
            return "RX";
        case LogEntry::Direction::sent:
            return "TX";
        case LogEntry::Direction::system:
            return "\u2014";
    }
    // Reached only for a value that is none of the enumerators.
    return {};
}

}  // namespace tarn
