// The tray menu over a real device manager on fakes, and its firmware entry.
#include "app/menu_bar_content_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <cmath>
#include <limits>

#include "app/app_updater.h"
#include "app/firmware_menu_item.h"
#include "device/build_info.h"
#include "offscreen_app.h"
#include "support/fake_device_services.h"
#include "support/fake_updater_backend.h"
#include "support/test_firmware.h"

namespace tarn {
namespace {

// Each entry as a line: "---" a divider, "# " a section, "[x] " or "[ ] " a
// toggle, " (off)" when disabled, then its shortcut.
std::vector<std::string> menuLines(const QMenu& menu) {
    std::vector<std::string> lines;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            // QMenu makes a section as a separator that has a text, so the text is what tells a
            // section from a plain divider.
            lines.push_back(action->text().isEmpty() ? "---" : "# " + action->text().toStdString());
            continue;
        }
        std::string line;
        if (action->isCheckable()) line += action->isChecked() ? "[x] " : "[ ] ";
        line += action->text().toStdString();
        if (!action->isEnabled()) line += " (off)";
        if (!action->shortcut().isEmpty())
            line += " " + action->shortcut().toString().toStdString();
        lines.push_back(line);
    }
    return lines;
}

// Gives the first entry with exactly this text, or null when there is none, which tests also use
// to check that an entry is absent. Of two profiles with one name it finds only the upper.
QAction* entry(const QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
        if (action->text() == text) return action;
    return nullptr;
}

enum class Link { disconnected, connecting, connected };

// Sets up the models behind the menu but not the menu itself. A test can change profiles or run
// the scheduler first, then call makeMenu to see how the menu starts out in that state.
struct TrayFixture {
    TrayFixture(Link link, std::string firmware, bool debug) {
        // Has to be in place before the manager is built from the services. Version 1.2.0 is what
        // the device's firmware is compared with in these tests.
        services.bundledFirmware = testFirmware(64, "1.2.0");
        manager = std::make_unique<DeviceManager>(services.make(), false);
        // The updater takes ownership of the backend, so the calls are recorded in a vector of the
        // fixture, where tests can still read them.
        auto backend = std::make_unique<FakeUpdaterBackend>(updaterCalls);
        updater = std::make_unique<AppUpdater>(services.scheduler, std::move(backend), false);
        build.isDebug = debug;
        build.commit = "abc123";
        setLink(link, std::move(firmware));
    }
    // The menu refers to both models and goes first. Resetting it here also keeps opened alive
    // until then, as the menu's signal handlers append to it.
    ~TrayFixture() {
        menu.reset();
        updater.reset();
        manager.reset();
    }
    // Link::disconnected matches neither condition and leaves the default state. The state is put
    // straight into the manager's fields, so onChange has to be called for the menu to follow.
    void setLink(Link link, std::string firmware = "1.1.0") {
        ConnectionState state;
        if (link == Link::connecting) state.value = ConnectionState::Connecting{"/dev/ttyACM0"};
        if (link == Link::connected)
            state.value = ConnectionState::Connected{
                "", {firmware, TarnUSB::protocolVersion, 480, 320, 2'000'000}};
        manager->fields().state = state;
        manager->fields().onChange();
    }
    MenuBarContentView& makeMenu() {
        menu = std::make_unique<MenuBarContentView>(*manager, *updater, build);
        // The three requests add a word each to opened, so a test can check which came and in what
        // order.
        QObject::connect(menu.get(), &MenuBarContentView::openWindowRequested,
                         [this] { opened.push_back("window"); });
        QObject::connect(menu.get(), &MenuBarContentView::openSettingsRequested,
                         [this] { opened.push_back("settings"); });
        QObject::connect(menu.get(), &MenuBarContentView::quitRequested,
                         [this] { opened.push_back("quit"); });
        return *menu;
    }

    FakeDeviceServices services;
    std::unique_ptr<DeviceManager> manager;
    std::vector<std::string> updaterCalls;
    std::unique_ptr<AppUpdater> updater;
    BuildInfo build;
    std::unique_ptr<MenuBarContentView> menu;
    std::vector<std::string> opened;
};

// Home stays checked while disconnected, though every page entry is disabled.
const std::vector<std::string> kPagesOff = {"# Show on Tarn",        "[x] Home (off)",
                                            "[ ] Stocks (off)",      "[ ] Calculator (off)",
                                            "[ ] Now Playing (off)", "[ ] Screensaver (off)"};
const std::vector<std::string> kPagesOn = {"# Show on Tarn", "[x] Home",        "[ ] Stocks",
                                           "[ ] Calculator", "[ ] Now Playing", "[ ] Screensaver"};
// Check for Updates is expected enabled here, which holds only after the updater's first report.
const std::vector<std::string> kFoot = {"---", "Open Tarn", "Settings\u2026 Ctrl+,",
                                        "Check for Updates\u2026", "Quit Tarn Ctrl+Q"};

enum class Profiles { one, twoOneUnnamed, twoSameName };

// One state of the models and the menu expected for it. The expected lines come in parts so that
// the cases can share the page and foot blocks.
struct TrayCase {
    const char* name;
    bool debug;
    Profiles profiles;
    Link link;
    std::string firmware;  // the device's, when connected
    std::vector<std::vector<std::string>> parts;
};

std::vector<std::string> joined(const std::vector<std::vector<std::string>>& parts) {
    std::vector<std::string> lines;
    for (const auto& part : parts) lines.insert(lines.end(), part.begin(), part.end());
    return lines;
}

TEST(MenuBarContentView, ShowsTheStateOfTheDeviceProfilesFirmwareAndBuild) {
    QApplication* qtApp = startOffscreenApp();
    // The parts keep one order: build line if debug, connection, pages, firmware offer, profiles,
    // foot. The offer needs a connected device with older firmware that can be updated this way,
    // so 1.1.0 gets it, while 1.2 counts as equal to 1.2.0 and 0.1.9 needs a serial flash. The
    // profile section appears from two profiles on.
    const std::vector<TrayCase> cases = {
        {"release, one profile, disconnected",
         false,
         Profiles::one,
         Link::disconnected,
         "",
         {{"Not Connected (off)", "---"}, kPagesOff, kFoot}},
        {"debug build line first",
         true,
         Profiles::one,
         Link::connecting,
         "",
         {{"Tarn \u00b7 abc123 (off)", "Connecting\u2026 (off)", "---"}, kPagesOff, kFoot}},
        {"connected, an update available",
         false,
         Profiles::one,
         Link::connected,
         "1.1.0",
         {{"Connected \u00b7 1.1.0 (off)", "---"},
          kPagesOn,
          {"Update Tarn Firmware to 1.2.0"},
          kFoot}},
        {"connected, up to date",
         false,
         Profiles::one,
         Link::connected,
         "1.2",
         {{"Connected \u00b7 1.2 (off)", "---"}, kPagesOn, kFoot}},
        {"connected, needs a serial flash",
         false,
         Profiles::one,
         Link::connected,
         "0.1.9",
         {{"Connected \u00b7 0.1.9 (off)", "---"}, kPagesOn, kFoot}},
        {"two profiles, one unnamed",
         false,
         Profiles::twoOneUnnamed,
         Link::disconnected,
         "",
         {{"Not Connected (off)", "---"},
          kPagesOff,
          {"# Profile", "[ ] Default", "[x] Untitled", "---", "[ ] Pause Auto-Switching"},
          kFoot}},
        {"two profiles of one name",
         false,
         Profiles::twoSameName,
         Link::connecting,
         "",
         {{"Connecting\u2026 (off)", "---"},
          kPagesOff,
          {"# Profile", "[ ] Default", "[x] Default", "---", "[ ] Pause Auto-Switching"},
          kFoot}},
    };
    for (const TrayCase& c : cases) {
        TrayFixture f(c.link, c.firmware, c.debug);
        ProfileStore& store = f.services.profiles;
        if (c.profiles != Profiles::one) {
            // Copied before the second profile is added, so that the new one can be given the very
            // same name.
            const std::string first = store.profiles().front().name;
            MacroProfile added = store.addProfile(false);
            // An empty name shows as "Untitled" in the menu. The added profile is the active one,
            // so in both cases the second entry is the checked one, even when the names are equal.
            store.rename(added.id, c.profiles == Profiles::twoOneUnnamed ? "" : first);
        }
        f.services.scheduler.runPending();  // the updater's first report
        MenuBarContentView& menu = f.makeMenu();
        EXPECT_EQ(menuLines(menu), joined(c.parts)) << c.name;
    }
    delete qtApp;
}

TEST(MenuBarContentView, FollowsItsModelsAndActsOnlyWhenAToggleIsSwitchedOn) {
    QApplication* qtApp = startOffscreenApp();
    {
        // The inner block destroys the fixture, and the menu with it, before the application is
        // deleted at the end.
        TrayFixture f(Link::connected, "1.1.0", false);
        MenuBarContentView& menu = f.makeMenu();
        // Before the updater's first report there is no check to start.
        EXPECT_FALSE(entry(menu, "Check for Updates\u2026")->isEnabled());
        f.services.scheduler.runPending();
        EXPECT_TRUE(entry(menu, "Check for Updates\u2026")->isEnabled());
        entry(menu, "Check for Updates\u2026")->trigger();
        EXPECT_EQ(f.updaterCalls.back(), "check");

        // Switching the shown page's toggle off leaves it on and changes nothing.
        entry(menu, "Home")->trigger();
        // The trigger has already cleared the action's own mark, so a checked Home shows that the
        // menu set it again.
        EXPECT_TRUE(entry(menu, "Home")->isChecked());
        EXPECT_EQ(f.manager->navigator().fields().activeScreen, DeviceScreen::home());
        // Entries are looked up by text at each use, so no action pointer is held across a change
        // of the menu.
        entry(menu, "Stocks")->trigger();
        EXPECT_EQ(f.manager->navigator().fields().activeScreen, DeviceScreen::stocks());
        EXPECT_TRUE(entry(menu, "Stocks")->isChecked());
        EXPECT_FALSE(entry(menu, "Home")->isChecked());

        // A second profile brings the Profile section; choosing acts on the store.
        ProfileStore& store = f.services.profiles;
        const UUID first = store.profiles().front().id;
        store.addProfile(false);
        ASSERT_TRUE(entry(menu, "Default"));
        // Adding the profile made it active, so this trigger switches its toggle off. It must stay
        // checked, as with Home above.
        entry(menu, "New Profile")->trigger();
        EXPECT_TRUE(entry(menu, "New Profile")->isChecked());
        entry(menu, "Default")->trigger();
        EXPECT_EQ(store.activeID(), first);
        // Unlike the page and profile entries, this toggle stands for a single setting rather than
        // a choice among several.
        entry(menu, "Pause Auto-Switching")->trigger();
        EXPECT_TRUE(f.manager->autoSwitcher().isPaused());
        EXPECT_TRUE(entry(menu, "Pause Auto-Switching")->isChecked());

        for (const char* title : {"Open Tarn", "Settings\u2026", "Quit Tarn"})
            entry(menu, title)->trigger();
        EXPECT_EQ(f.opened, (std::vector<std::string>{"window", "settings", "quit"}));

        // The update starts; without a port to write to it fails at once.
        entry(menu, "Update Tarn Firmware to 1.2.0")->trigger();
        EXPECT_TRUE(
            std::holds_alternative<FirmwareUpdater::Failed>(f.manager->firmware().status()));
        // A failed update leaves the offer in place.
        EXPECT_TRUE(entry(menu, "Update Tarn Firmware to 1.2.0"));

        // Losing the link takes away the offer, although the update before it had failed and left
        // it in place.
        f.setLink(Link::disconnected);
        EXPECT_FALSE(entry(menu, "Update Tarn Firmware to 1.2.0"));
        EXPECT_FALSE(entry(menu, "Stocks")->isEnabled());
        // Without a debug build there is no build line, so the connection comes first.
        EXPECT_EQ(menu.actions().front()->text(), "Not Connected");
    }
    delete qtApp;
}

TEST(FirmwareMenuItem, ByStatusConnectionAndTheCarriedFirmware) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    using Status = FirmwareUpdater::Status;
    ConnectionState disconnected;
    ConnectionState connecting{ConnectionState::Connecting{"/dev/ttyACM0"}};
    auto connected = [](std::string fw) {
        return ConnectionState{ConnectionState::Connected{
            "", {std::move(fw), TarnUSB::protocolVersion, 480, 320, 2'000'000}}};
    };
    const std::optional<FirmwareManifest> carried = testFirmware(16, "1.2.0").manifest;
    const std::optional<FirmwareManifest> none;
    // An empty optional means that the menu has no firmware entry at all, unlike none above, which
    // means that no firmware is carried.
    const std::optional<FirmwareMenuItem> nothing;
    // The second member is false for lines that only report progress and true for the offer, which
    // can be chosen.
    auto line = [](std::string text) { return FirmwareMenuItem{std::move(text), false}; };
    const FirmwareMenuItem offer{"Update Tarn Firmware to 1.2.0", true};
    struct Row {
        const char* name;
        Status status;
        ConnectionState connection;
        std::optional<FirmwareManifest> bundled;
        std::optional<FirmwareMenuItem> item;
    };
    // A running update or restart decides the text whatever the connection, even with no firmware
    // carried. Progress is cut to a whole percent, so 0.999 gives 99%, and held between 0 and 100,
    // but infinity gives 0% like a value that is not a number. Idle, succeeded and failed all lead
    // to the version check: "fw-1.1.0" and "1.1" are read as older than 1.2.0 and get the offer,
    // while "dev" cannot be read and gets nothing.
    const Row rows[] = {
        {"half", FirmwareUpdater::Updating{0.5}, connected("1.1.0"), carried,
         line("Updating Tarn\u2026 50%")},
        {"truncated", FirmwareUpdater::Updating{0.999}, connected("1.1.0"), carried,
         line("Updating Tarn\u2026 99%")},
        {"below 0", FirmwareUpdater::Updating{-1}, connected("1.1.0"), carried,
         line("Updating Tarn\u2026 0%")},
        {"above 1", FirmwareUpdater::Updating{2}, connected("1.1.0"), carried,
         line("Updating Tarn\u2026 100%")},
        {"not a number", FirmwareUpdater::Updating{nan}, connected("1.1.0"), carried,
         line("Updating Tarn\u2026 0%")},
        {"infinite", FirmwareUpdater::Updating{inf}, connected("1.1.0"), carried,
         line("Updating Tarn\u2026 0%")},
        {"progress while disconnected", FirmwareUpdater::Updating{0.25}, disconnected, none,
         line("Updating Tarn\u2026 25%")},
        {"restarting", FirmwareUpdater::Restarting{}, disconnected, carried,
         line("Tarn is restarting\u2026")},
        {"idle, update available", FirmwareUpdater::Idle{}, connected("fw-1.1.0"), carried, offer},
        {"succeeded, update available", FirmwareUpdater::Succeeded{"1.1.0"}, connected("1.1.0"),
         carried, offer},
        {"failed, update available", FirmwareUpdater::Failed{"x"}, connected("1.1"), carried,
         offer},
        {"connecting", FirmwareUpdater::Idle{}, connecting, carried, nothing},
        {"disconnected", FirmwareUpdater::Idle{}, disconnected, carried, nothing},
        {"nothing carried", FirmwareUpdater::Idle{}, connected("1.1.0"), none, nothing},
        {"up to date", FirmwareUpdater::Idle{}, connected("1.2"), carried, nothing},
        {"device newer", FirmwareUpdater::Idle{}, connected("1.3.0"), carried, nothing},
        {"needs a serial flash", FirmwareUpdater::Idle{}, connected("0.1.9"), carried, nothing},
        {"unreadable version", FirmwareUpdater::Idle{}, connected("dev"), carried, nothing},
    };
    for (const Row& row : rows)
        EXPECT_EQ(firmwareMenuItem(row.status, row.connection, row.bundled), row.item) << row.name;
}

}  // namespace
}  // namespace tarn
