/*
 * Checks that an application id is turned into the name in its desktop entry, looked up in folders
 * that the XDG data variables point to.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include "base/files.h"
#include "platform/linux/xdg_workspace.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

TEST(XdgApplicationNames, TheNameOfTheDesktopEntry) {
    TempDir dir;
    ::setenv("XDG_DATA_HOME", (dir.path() / "home").c_str(), 1);
    ::setenv("XDG_DATA_DIRS", (dir.path() / "system").c_str(), 1);
    // ASSERT_TRUE returns from the enclosing function without a value, which works here because
    // the lambda returns nothing.
    auto write = [&](const std::string& relative, const std::string& text) {
        ASSERT_TRUE(files::writeAtomically(dir.path() / relative, text).ok());
    };
    write("system/applications/org.example.Player.desktop",
          "[Desktop Entry]\nType=Application\nName=Player\nName[de]=Spieler\nExec=player\n");
    write("system/applications/org.example.Bare.desktop",
          "[Desktop Entry]\nType=Application\nExec=bare\n");

    XdgApplicationNames names;
    // The plain Name is given although a German one stands beside it.
    EXPECT_EQ(names.displayName("org.example.Player"), "Player");
    // An entry without a name gives the same answer as no entry at all; the id is not used in its
    // place.
    EXPECT_EQ(names.displayName("org.example.Bare"), std::nullopt);
    EXPECT_EQ(names.displayName("org.example.Absent"), std::nullopt);
}

}  // namespace
}  // namespace tarn
