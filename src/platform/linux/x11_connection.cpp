/*
 * Opens an X connection with the root window of the screen the display name selects, and resolves
 * atom names, each call waiting for the server.
 */
#include "platform/linux/x11_connection.h"

#include <xcb/xcb.h>

#include <cstdlib>

namespace tarn {

std::optional<X11Connection> connectToX11(const std::string& display) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display.c_str(), &screenNumber);
    // xcb_connect does not return null on failure but an object in an error state, which still has
    // to be released.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return std::nullopt;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // For ":0.1" screenNumber is 1, so one step reaches the second screen. rem falls to 0 when the
    // server has fewer screens.
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(connection);
        return std::nullopt;
    }
    return X11Connection{connection, screens.data->root, screenNumber};
}

uint32_t x11Atom(xcb_connection_t* connection, std::string_view name) {
    // The 0 lets the server create an atom that does not exist yet.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.data()),
        nullptr);
    const uint32_t atom = reply ? reply->atom : uint32_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

}  // namespace tarn
