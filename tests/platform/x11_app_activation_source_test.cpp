#include "platform/linux/x11_app_activation_source.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <fstream>
#include <string>

#include "support/fake_descriptor_watcher.h"
#include "support/temp_dir.h"
#include "support/x11_desktop.h"
#include "support/xvfb.h"

namespace tarn {
namespace {

// Writes the header lines the entries share; body adds the keys that differ and must end its own
// lines.
void writeEntry(const std::filesystem::path& file, const std::string& body) {
    std::ofstream(file) << "[Desktop Entry]\nType=Application\n" << body;
}

TEST(X11AppActivationSource, NamesWindowClassesByTheirDesktopEntries) {
    TempDir dir;
    writeEntry(dir.path() / "org.example.Editor.desktop", "Name=Editor\nStartupWMClass=ed-main\n");
    writeEntry(dir.path() / "firefox.desktop", "Name=Firefox Web Browser\n");
    writeEntry(dir.path() / "hidden.desktop", "Name=Hidden\nHidden=true\nStartupWMClass=ghost\n");
    struct Case {
        const char* instance;
        const char* windowClass;
        RunningApp app;
    };
    // The cases run from a StartupWMClass match, through an entry's file name matched without
    // regard to case, to the instance name when the class fits no entry. A hidden entry is passed
    // over, so ghost falls back to the class itself as id and name, as xterm does.
    const Case cases[] = {
        {"ed", "ed-main", {"org.example.Editor", "Editor"}},
        {"Navigator", "Firefox", {"firefox", "Firefox Web Browser"}},
        {"firefox", "Other", {"firefox", "Firefox Web Browser"}},
        {"ghost", "ghost", {"ghost", "ghost"}},
        {"xterm", "XTerm", {"XTerm", "XTerm"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(
            X11AppActivationSource::applicationForClass(c.instance, c.windowClass, {dir.path()}),
            c.app)
            << c.windowClass;
}

TEST(X11AppActivationSource, WithoutADisplayIsUnavailable) {
    FakeDescriptorWatcher watcher;
    // One source is given no display and the other a display where no server is expected. Both
    // must stay usable: no application, no callback and no descriptor watched.
    for (std::optional<std::string> display :
         {std::optional<std::string>(), std::optional<std::string>(":999")}) {
        X11AppActivationSource source(watcher, display, {});
        EXPECT_FALSE(source.isAvailable());
        EXPECT_EQ(source.frontmostApplication(), std::nullopt);
        Connection c = source.observeActivations([](const std::optional<RunningApp>&) { FAIL(); });
        EXPECT_EQ(watcher.watchCount(), 0u);
    }
}

// Waits up to five seconds; false means a timeout or an error.
bool waitReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 5000) > 0;
}

TEST(X11AppActivationSource, FollowsTheActiveWindowOfAnXServer) {
    Xvfb server;
    if (server.display().empty()) GTEST_SKIP() << "Xvfb is not installed";
    TempDir dir;
    writeEntry(dir.path() / "com.example.TarnTest.desktop",
               "Name=Tarn Test\nStartupWMClass=TarnTest\n");
    X11Desktop wm(server.display());
    // The class is two null-terminated strings, instance then class. The length must be given
    // because a plain literal would end at the first null: 9 + 1 + 8 + 1 = 19.
    const uint32_t test = wm.window(std::string_view("tarn-test\0TarnTest\0", 19));
    const uint32_t other = wm.window(std::string_view("xterm\0XTerm\0", 12));
    const uint32_t second = wm.window(std::string_view("tarn-test\0TarnTest\0", 19));

    FakeDescriptorWatcher watcher;
    X11AppActivationSource source(watcher, server.display(), {dir.path()});
    ASSERT_TRUE(source.isAvailable());
    EXPECT_EQ(source.frontmostApplication(), std::nullopt);  // nothing active yet
    wm.activate(test);
    const RunningApp tarnTest{"com.example.TarnTest", "Tarn Test"};
    EXPECT_EQ(source.frontmostApplication(), tarnTest);

    std::vector<std::optional<RunningApp>> activations;
    Connection c = source.observeActivations(
        [&](const std::optional<RunningApp>& app) { activations.push_back(app); });
    ASSERT_EQ(watcher.watchCount(), 1u);
    int fd = -1;
    // The fake can only be asked about one descriptor at a time, so the low numbers are tried
    // until the source's connection is found.
    for (int candidate = 0; candidate < 1024 && fd < 0; ++candidate)
        if (watcher.watching(candidate)) fd = candidate;

    // Another window of the same application, then another application.
    for (uint32_t window : {second, other}) {
        wm.activate(window);
        // The change must have arrived before notify, or the source would find nothing to read.
        ASSERT_TRUE(waitReadable(fd));
        watcher.notify(fd);
    }
    // One report for two changes: the second window belongs to the application that was already in
    // front. What was active when observing began is not reported either.
    EXPECT_EQ(activations, (std::vector<std::optional<RunningApp>>{RunningApp{"XTerm", "XTerm"}}));
}

}  // namespace
}  // namespace tarn
