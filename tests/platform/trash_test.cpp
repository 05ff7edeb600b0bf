/*
 * Checks moving files to a trash folder laid out as files and info, where each trashed file has a
 * .trashinfo record of the same name. The tests cover the record's text, the choice of a free name
 * and a move that fails. The moves work in temporary folders, so the user's own trash is not
 * touched.
 */
#include "platform/trash.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temp_dir.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

TEST(Trash, InfoFileRecordsTheOriginalPathAndLocalTime) {
    const char* zone = ::getenv("TZ");
    // Copied before setenv, which may invalidate the text that getenv returned. Afterwards zone
    // serves only to tell whether the variable was set.
    const std::string saved = zone ? zone : "";
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    const WallTime when =
        std::chrono::system_clock::from_time_t(1'093'991'528);  // 2004-08-31 22:32:08
    // The path is percent-encoded byte by byte while its slashes stay: the space becomes %20 and
    // ü, two bytes in UTF-8, becomes %C3%BC.
    EXPECT_EQ(trash::infoText("/home/a/My Screens/ü.json", when),
              "[Trash Info]\nPath=/home/a/My%20Screens/%C3%BC.json\n"
              "DeletionDate=2004-08-31T22:32:08\n");
    if (zone) {
        ::setenv("TZ", saved.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

TEST(Trash, NamesAlreadyInTheTrashAreNotReused) {
    TempDir temp;
    const fs::path trashFolder = temp.path() / "Trash";
    for (int i = 0; i < 2; ++i) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // it is moved.
        std::ofstream(temp.path() / "clock.json") << "v" << i;
        auto moved = trash::moveToTrash(temp.path() / "clock.json", trashFolder);
        ASSERT_TRUE(moved) << moved.error().description();
    }
    EXPECT_FALSE(fs::exists(temp.path() / "clock.json"));
    // The second file gets its number before the extension, and its info file follows the new
    // name.
    for (const char* name : {"clock.json", "clock.2.json"}) {
        EXPECT_TRUE(fs::exists(trashFolder / "files" / name)) << name;
        EXPECT_TRUE(fs::exists(trashFolder / "info" / (std::string(name) + ".trashinfo"))) << name;
    }
}

TEST(Trash, AFailedMoveLeavesNoInfoFile) {
    TempDir temp;
    const fs::path trashFolder = temp.path() / "Trash";
    auto moved = trash::moveToTrash(temp.path() / "missing.json", trashFolder);
    ASSERT_FALSE(moved);
    EXPECT_NE(moved.error().description().find("missing.json"), std::string::npos);
    // An info file without its trashed file would list something that cannot be restored.
    EXPECT_FALSE(fs::exists(trashFolder / "info" / "missing.json.trashinfo"));
}

}  // namespace
}  // namespace tarn
