/*
 * Names the application in front by reading the active window's class and matching it against
 * desktop entries, and turns property changes on the root window into activation callbacks. The
 * connection is opened once, in the constructor, and stays null when X11 is unavailable. Events
 * are selected and watched only from the first observer on; after that readEvents drains the
 * queue, looks up the front application again and signals it when it differs from the last one
 * signalled. The static lookups hold no state and work on the connection or folders the caller
 * passes in.
 */
#include "platform/linux/x11_app_activation_source.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/files.h"
#include "base/log.h"
#include "base/unicode.h"
#include "platform/linux/desktop_entry.h"
#include "platform/linux/x11_connection.h"
#include "platform/linux/xdg_workspace.h"

namespace tarn {

namespace {

const Logger activationLog("activation");

// Owns a reply that xcb allocated with malloc, so it is released with free. A null reply may be
// held too, as unique_ptr skips the deleter then.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

}  // namespace

std::optional<std::string> X11AppActivationSource::displayFromEnvironment() {
    const char* session = std::getenv("XDG_SESSION_TYPE");
    // Under Wayland the X server sees only the X clients, so it cannot tell what is in front.
    if (session && std::string_view(session) == "wayland") return std::nullopt;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return std::nullopt;
    return std::string(display);
}

X11AppActivationSource::X11AppActivationSource(DescriptorWatcher& watcher)
    : X11AppActivationSource(watcher, displayFromEnvironment(),
                             XdgWorkspace::applicationFolders()) {}

X11AppActivationSource::X11AppActivationSource(
    DescriptorWatcher& watcher, std::optional<std::string> display,
    std::vector<std::filesystem::path> applicationFolders)
    : watcher_(watcher), folders_(std::move(applicationFolders)) {
    // Without a connection connection_ stays null, and the public methods then report nothing
    // instead of calling xcb.
    if (!display) return;
    auto connected = connectToX11(*display);
    if (!connected) {
        activationLog.info("no X display at " + *display + ": the front application is unknown");
        return;
    }
    connection_ = connected->connection;
    root_ = connected->root;
    activeAtom_ = x11Atom(connection_, "_NET_ACTIVE_WINDOW");
}

X11AppActivationSource::~X11AppActivationSource() {
    // The watch goes first: its callback uses this object and the descriptor that xcb_disconnect
    // closes.
    watch_.cancel();
    if (connection_) xcb_disconnect(connection_);
}

// Waits for the server's answer, one round trip. The caller must have checked connection_.
std::optional<uint32_t> X11AppActivationSource::activeWindow() {
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, root_, activeAtom_, XCB_ATOM_WINDOW, 0, 1), nullptr),
        &std::free);
    // An unset property arrives as a reply with format 0, not as a null reply, so both are tested.
    // The length is in bytes, and 4 bytes make one window id.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    uint32_t window = 0;
    std::memcpy(&window, xcb_get_property_value(reply.get()), sizeof window);
    // Window managers store zero here while no window has the focus.
    if (window == XCB_WINDOW_NONE) return std::nullopt;
    return window;
}

std::optional<RunningApp> X11AppActivationSource::frontmostApplication() {
    if (!connection_) return std::nullopt;
    auto window = activeWindow();
    if (!window) return std::nullopt;
    return applicationOfWindow(connection_, *window, folders_);
}

RunningApp X11AppActivationSource::applicationOfWindow(
    xcb_connection_t* connection, uint32_t window,
    const std::vector<std::filesystem::path>& folders) {
    // The length is asked for in 4-byte units, so 256 reads up to 1024 bytes of the class.
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256),
            nullptr),
        &std::free);
    // A window without a class is an application we cannot name.
    if (!reply || reply->format != 8) return RunningApp{};
    const char* value = static_cast<const char*>(xcb_get_property_value(reply.get()));
    // The value has null bytes inside it, so the string is built from the reported length and not
    // up to the first null.
    const std::string text(value, static_cast<size_t>(xcb_get_property_value_length(reply.get())));
    // "instance\0class\0"
    const size_t split = text.find('\0');
    // For "xterm\0XTerm\0" split is 5, the instance is "xterm", and the remaining "XTerm\0" is cut
    // at its null to "XTerm". Without any null, split is npos: the whole text becomes the instance
    // and the class stays empty.
    const std::string instance = text.substr(0, split);
    std::string windowClass = split == std::string::npos ? "" : text.substr(split + 1);
    if (auto end = windowClass.find('\0'); end != std::string::npos) windowClass.resize(end);
    if (instance.empty() && windowClass.empty()) return RunningApp{};
    // At least one of the two is set here, so the class handed on is never empty.
    return applicationForClass(instance, windowClass.empty() ? instance : windowClass, folders);
}

Connection X11AppActivationSource::observeActivations(
    std::function<void(const std::optional<RunningApp>&)> onActivate) {
    // Only the first observer starts the watch; later ones find it active and are just connected.
    if (connection_ && !watch_.active()) {
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        // The application already in front is the baseline, so moving between its own windows is
        // not reported as an activation.
        lastActivated_ = frontmostApplication();
        watch_ =
            watcher_.watchReadable(xcb_get_file_descriptor(connection_), [this] { readEvents(); });
    }
    return activations_.connect(std::move(onActivate));
}

void X11AppActivationSource::readEvents() {
    bool activeChanged = false;
    // One wake-up may stand for several events. All are drained, and any number of active-window
    // changes leads to a single lookup below.
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        // The top bit only marks an event sent by another client, so it is masked off before the
        // type is compared.
        if ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
            reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == activeAtom_)
            activeChanged = true;
        std::free(event);
    }
    // xcb_poll_for_event returns null for an empty queue and for a broken connection alike, so the
    // two are told apart here. The watch is cancelled because a closed descriptor keeps reporting
    // itself readable.
    if (xcb_connection_has_error(connection_)) {
        activationLog.warning("lost the X display: no more application activations");
        watch_.cancel();
        return;
    }
    if (!activeChanged) return;
    // Focus moving to the desktop or between windows of one application is no activation.
    auto app = frontmostApplication();
    // When A is in front, then no window, then A again, nothing is signalled: the gap leaves
    // lastActivated_ at A.
    if (!app || app == lastActivated_) return;
    lastActivated_ = app;
    activations_(app);
}

// Returns at the first StartupWMClass match, which is compared with case. A match by id is only
// remembered, since a later file or folder may still hold the stronger match; without one, every
// entry in the folders gets read.
RunningApp X11AppActivationSource::applicationForClass(
    const std::string& instance, const std::string& windowClass,
    const std::vector<std::filesystem::path>& folders) {
    std::optional<RunningApp> byID;
    for (const auto& folder : folders) {
        // A folder that cannot be opened gives an empty range through the error code, so folders
        // that do not exist are skipped.
        std::error_code ec;
        for (const auto& file : std::filesystem::directory_iterator(folder, ec)) {
            if (file.path().extension() != ".desktop") continue;
            const std::string id = file.path().stem().string();
            const bool idMatches = unicode::equalsIgnoringCase(id, windowClass) ||
                                   unicode::equalsIgnoringCase(id, instance);
            auto text = files::readRegular(file.path(), DesktopEntry::kFileLimit);
            auto entry = text ? DesktopEntry::parse(*text) : std::nullopt;
            if (!entry || entry->hidden) continue;
            if (entry->startupWMClass == windowClass)
                return RunningApp{id, entry->name.empty() ? windowClass : entry->name};
            // Only the first id match is kept, so an earlier folder takes precedence over a later
            // one.
            if (idMatches && !byID)
                byID = RunningApp{id, entry->name.empty() ? windowClass : entry->name};
        }
    }
    if (byID) return *byID;
    return RunningApp{windowClass, windowClass};
}

}  // namespace tarn
