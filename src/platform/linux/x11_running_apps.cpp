/*
 * Lists the windows of an X11 desktop as applications, one result per window, so an application
 * with three windows appears three times. Each call opens its own connection through Display,
 * reads the client list from the root window, queries every window in it and closes the connection
 * on return. Naming is left to X11AppActivationSource, so an application is identified here by the
 * same rules as when it is in front.
 */
#include "platform/linux/x11_running_apps.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/linux/x11_app_activation_source.h"
#include "platform/linux/xdg_workspace.h"

namespace tarn {
namespace {

// Indexes both kAtomNames and Display::atoms, so the order must match the names below. atomCount
// sizes the two arrays and has to stay last.
enum Atom { clientList, windowType, typeNormal, state, skipTaskbar, pid, atomCount };
constexpr std::array<std::string_view, atomCount> kAtomNames = {
    "_NET_CLIENT_LIST",    "_NET_WM_WINDOW_TYPE",        "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_STATE",       "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_PID",
};

struct Display {
    xcb_connection_t* connection;
    uint32_t root = 0;
    std::array<uint32_t, atomCount> atoms{};

    // A failed connection leaves root and all atoms at 0, so ok() must be asked before anything
    // else is used.
    explicit Display(const std::string& name) : connection(xcb_connect(name.c_str(), nullptr)) {
        if (xcb_connection_has_error(connection)) return;
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        // All requests are sent before the first reply is awaited, so the six names share about
        // one round trip instead of taking six.
        std::array<xcb_intern_atom_cookie_t, atomCount> cookies;
        for (size_t i = 0; i < atomCount; ++i)
            cookies[i] = xcb_intern_atom(connection, 0, static_cast<uint16_t>(kAtomNames[i].size()),
                                         kAtomNames[i].data());
        for (size_t i = 0; i < atomCount; ++i) {
            xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookies[i], nullptr);
            atoms[i] = reply ? reply->atom : uint32_t{XCB_ATOM_NONE};
            std::free(reply);
        }
    }
    // Runs after a failed connect too, since the object in its error state must also be released.
    ~Display() { xcb_disconnect(connection); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool ok() const { return !xcb_connection_has_error(connection) && root != 0; }

    // A property of 32-bit values (windows, atoms, cardinals); empty when unset.
    std::vector<uint32_t> values(uint32_t window, Atom property, uint32_t type) const {
        // The length counts 32-bit units, so at most 4096 values are read. A type other than the
        // requested one gives no values, and the result is empty.
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(
                connection, xcb_get_property(connection, 0, window, atoms[property], type, 0, 4096),
                nullptr),
            &std::free);
        std::vector<uint32_t> out;
        if (!reply || reply->format != 32) return out;
        // The length is in bytes: 12 bytes make three values.
        out.resize(static_cast<size_t>(xcb_get_property_value_length(reply.get())) / 4);
        if (!out.empty())  // an empty vector's data() may be null, which memcpy must not get
            std::memcpy(out.data(), xcb_get_property_value(reply.get()), out.size() * 4);
        return out;
    }
};

}  // namespace

X11RunningApps::X11RunningApps(std::optional<std::string> ownAppID)
    : X11RunningApps(X11AppActivationSource::displayFromEnvironment(),
                     XdgWorkspace::applicationFolders(), std::move(ownAppID), ::getpid()) {}

X11RunningApps::X11RunningApps(std::optional<std::string> display,
                               std::vector<std::filesystem::path> applicationFolders,
                               std::optional<std::string> ownAppID, pid_t ownPID)
    : display_(std::move(display)),
      folders_(std::move(applicationFolders)),
      ownAppID_(std::move(ownAppID)),
      ownPID_(ownPID) {}

std::vector<RunningApplication> X11RunningApps::runningApplications() {
    std::vector<RunningApplication> apps;
    if (!display_) return apps;
    Display x(*display_);
    if (!x.ok()) return apps;
    for (uint32_t window : x.values(x.root, clientList, XCB_ATOM_WINDOW)) {
        const auto types = x.values(window, windowType, XCB_ATOM_ATOM);
        const auto states = x.values(window, state, XCB_ATOM_ATOM);
        // Only the first type counts, as windows list their types in order of preference. A window
        // that puts a dialog type before the normal one is not regular.
        const bool normal = types.empty() || types.front() == x.atoms[typeNormal];
        // A window without any state gives an empty list, in which nothing is found, and so counts
        // as on the taskbar.
        const bool onTaskbar =
            std::find(states.begin(), states.end(), x.atoms[skipTaskbar]) == states.end();
        RunningApp app = X11AppActivationSource::applicationOfWindow(x.connection, window, folders_);
        const auto pids = x.values(window, pid, XCB_ATOM_CARDINAL);
        // Only the identifier is replaced, and the name from the window class stays. With no
        // ownAppID_ the window ends up without an identifier. A window that does not publish its
        // process id keeps the one found by class.
        if (!pids.empty() && static_cast<pid_t>(pids.front()) == ownPID_) app.appID = ownAppID_;
        // Windows that fail the test are still listed, with the flag false.
        apps.push_back({app.appID, app.name, normal && onTaskbar});
    }
    return apps;
}

}  // namespace tarn
