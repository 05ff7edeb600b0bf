// The login item as an autostart entry in a temporary configuration folder.
#include "platform/linux/xdg_autostart_login_item.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>

#include "base/files.h"
#include "platform/linux/desktop_entry.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

using Status = LoginItemService::Status;
namespace fs = std::filesystem;

// Points XDG_CONFIG_HOME at an empty temporary folder for the life of one test, so that the user's
// real autostart entries are neither read nor changed. It has to be built before defaultEntry is
// called, which takes its path from that variable.
struct AutostartFixture {
    AutostartFixture() {
        // The old value is copied before setenv can invalidate it. An unset variable leaves saved
        // empty, and the destructor then unsets it again.
        const char* previous = ::getenv("XDG_CONFIG_HOME");
        if (previous) saved = previous;
        ::setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    }
    ~AutostartFixture() {
        if (saved)
            ::setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
        else
            ::unsetenv("XDG_CONFIG_HOME");
    }
    fs::path folder() const { return home.path() / "autostart"; }
    // Reads the entry with a limit of 1 GiB, far above its real size. The call to value expects
    // the entry to exist, so use it only after a successful registerApp.
    std::string entryText() const {
        return files::readRegular(folder() / "tarn.desktop", size_t{1} << 30).value();
    }

    TempDir home;
    std::optional<std::string> saved;
};

TEST(XdgAutostartLoginItem, OnWritesTheEntryOffRemovesOnlyIt) {
    AutostartFixture f;
    EXPECT_EQ(XdgAutostartLoginItem::defaultEntry(), f.folder() / "tarn.desktop");
    XdgAutostartLoginItem item(XdgAutostartLoginItem::defaultEntry(), "/usr/bin/tarn-app", "Tarn");
    EXPECT_EQ(item.status(), Status::notRegistered);
    // Removing what is not there is no failure.
    EXPECT_TRUE(item.unregisterApp());

    ASSERT_TRUE(item.registerApp());
    EXPECT_EQ(item.status(), Status::enabled);
    EXPECT_EQ(f.entryText(),
              "[Desktop Entry]\nType=Application\nName=Tarn\nExec=/usr/bin/tarn-app\n"
              "Terminal=false\n");
    // Registering again rewrites the entry in place, leaving no temporary file.
    ASSERT_TRUE(item.registerApp());
    // A neighbour in the same folder, there to show that switching off deletes one file and not
    // the folder's contents.
    ASSERT_TRUE(files::writeAtomically(f.folder() / "other.desktop", "[Desktop Entry]\n"));

    ASSERT_TRUE(item.unregisterApp());
    EXPECT_EQ(item.status(), Status::notRegistered);
    std::vector<std::string> left;
    // Listing the whole folder also catches temporary files left by the two registrations.
    for (const auto& file : fs::directory_iterator(f.folder()))
        left.push_back(file.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"other.desktop"});
}

TEST(XdgAutostartLoginItem, ExecNamesAnyProgramPathIntact) {
    AutostartFixture f;
    // Between them the paths hold the characters that quoting has to protect: spaces, quotes,
    // backslashes, dollar, backtick and percent, then a tab and a line break.
    const std::string paths[] = {
        "/opt/My Apps/Tarn",
        R"(/home/o'neil/"quoted"/back\slash/$HOME/`x`/100%/tarn)",
        "/tmp/tab\there/new\nline",
    };
    for (const std::string& program : paths) {
        XdgAutostartLoginItem item(XdgAutostartLoginItem::defaultEntry(), program, "Tarn");
        ASSERT_TRUE(item.registerApp());
        const std::string text = f.entryText();
        // The text is read back by the parser that starts applications, so the path has to survive
        // writing and reading as one single argument.
        auto entry = DesktopEntry::parse(text);
        ASSERT_TRUE(entry) << program;
        auto command = entry->commandLine("tarn.desktop");
        ASSERT_TRUE(command) << program;
        EXPECT_EQ(*command, std::vector<std::string>{program});
        // The entry stays one key a line.
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << program;
    }
    EXPECT_EQ(XdgAutostartLoginItem::execArgument("/opt/My Apps/Tarn"), R"("/opt/My Apps/Tarn")");
    // Two layers of escaping apply. Quoting the argument puts a backslash before the quote and the
    // backslash, then the rules for values double every backslash. The quote thus ends up with two
    // in front, and the single backslash becomes four.
    EXPECT_EQ(XdgAutostartLoginItem::execArgument(R"(/a"b\c)"), R"("/a\\"b\\\\c")");
}

TEST(XdgAutostartLoginItem, AHiddenEntryCountsAsOff) {
    AutostartFixture f;
    XdgAutostartLoginItem item(XdgAutostartLoginItem::defaultEntry(), "/usr/bin/tarn-app", "Tarn");
    // The file exists and names the right program, so a check for the file alone would wrongly
    // report the item as on.
    ASSERT_TRUE(files::writeAtomically(
        f.folder() / "tarn.desktop",
        "[Desktop Entry]\nType=Application\nExec=/usr/bin/tarn-app\nHidden=true\n"));
    EXPECT_EQ(item.status(), Status::notRegistered);
    // Switching on replaces the hidden entry with one that starts.
    ASSERT_TRUE(item.registerApp());
    EXPECT_EQ(item.status(), Status::enabled);
}

TEST(XdgAutostartLoginItem, AFolderThatCannotBeWrittenGivesTheSystemsText) {
    AutostartFixture f;
    // A file where the folder should be stops even a privileged user.
    ASSERT_TRUE(files::writeAtomically(f.folder(), "not a folder"));
    XdgAutostartLoginItem item(XdgAutostartLoginItem::defaultEntry(), "/usr/bin/tarn-app", "Tarn");
    auto result = item.registerApp();
    ASSERT_FALSE(result);
    // The message names the entry that was to be written, followed by the system's text for a path
    // that runs through a file.
    EXPECT_EQ(result.error(),
              "Cannot write " + (f.folder() / "tarn.desktop").string() + ": Not a directory");
    // An entry that cannot be reached counts as off and is not an error.
    EXPECT_EQ(item.status(), Status::notRegistered);
    // The failed attempt must not replace or empty the file in the way.
    EXPECT_EQ(files::readRegular(f.folder(), size_t{1} << 30).value(), "not a folder");
}

}  // namespace
}  // namespace tarn
