#pragma once
// A client of a test's own X server that makes windows and sets the
// properties a window manager would: the client list, window types and
// states, the owning process and the active window.
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

class X11Desktop {
public:
    explicit X11Desktop(const std::string& display)
        : connection_(xcb_connect(display.c_str(), nullptr)),
          root_(xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root) {}
    ~X11Desktop() { xcb_disconnect(connection_); }
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // An unmapped window whose WM_CLASS is "instance\0class\0".
    uint32_t window(std::string_view instanceAndClass) {
        uint32_t window = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, root_, 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                            XCB_ATOM_STRING, 8, static_cast<uint32_t>(instanceAndClass.size()),
                            instanceAndClass.data());
        xcb_flush(connection_);
        return window;
    }
    // A mapped window, added to the root's client list.
    uint32_t map(std::string_view instanceAndClass) {
        const uint32_t mapped = window(instanceAndClass);
        xcb_map_window(connection_, mapped);
        clients_.push_back(mapped);
        set(root_, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, clients_);
        return mapped;
    }
    void setAtoms(uint32_t window, const char* property, const std::vector<const char*>& names) {
        std::vector<uint32_t> atoms;
        for (const char* name : names) atoms.push_back(atom(name));
        set(window, property, XCB_ATOM_ATOM, atoms);
    }
    void setPID(uint32_t window, uint32_t pid) {
        set(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, {pid});
    }
    // Makes `window` the active one and waits until the server has it.
    void activate(uint32_t window) {
        set(root_, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, {window});
        sync();
    }
    // Returns once the server has handled every request sent so far.
    void sync() {
        std::free(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

private:
    uint32_t atom(const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::string_view(name).size()),
                            name),
            nullptr);
        const uint32_t value = reply->atom;
        std::free(reply);
        return value;
    }
    void set(uint32_t window, const char* property, uint32_t type,
             const std::vector<uint32_t>& values) {
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, atom(property), type, 32,
                            static_cast<uint32_t>(values.size()), values.data());
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::vector<uint32_t> clients_;
};

}  // namespace tarn
