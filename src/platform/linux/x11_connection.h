#pragma once
// A connection of our own to an X display: the root window of the screen the
// display names, and atoms by name.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct xcb_connection_t;

namespace tarn {

struct X11Connection {
    xcb_connection_t* connection = nullptr;
    uint32_t root = 0;
    int screen = 0;
};

// None when the display cannot be reached; the caller disconnects.
std::optional<X11Connection> connectToX11(const std::string& display);
// XCB_ATOM_NONE when the server does not answer.
uint32_t x11Atom(xcb_connection_t* connection, std::string_view name);

}  // namespace tarn
