#include "base/files.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tarn {
namespace {

TEST(Files, WritesAtomicallyAndReadsBack) {
    TempDir dir;
    const auto path = dir.path() / "sub" / "a.json";
    ASSERT_TRUE(files::writeAtomically(path, "first", 0600).ok());
    ASSERT_TRUE(files::writeAtomically(path, "second").ok());
    auto text = files::read(path);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(*text, "second");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()), {}), 1)
        << "no temporary file is left behind";
}

TEST(Files, FailedWriteKeepsThePreviousFile) {
    TempDir dir;
    const auto path = dir.path() / "a.json";
    ASSERT_TRUE(files::writeAtomically(path, "kept").ok());
    {
        FileSizeLimit limit(2);  // the disk "fills up" after two bytes
        auto result = files::writeAtomically(path, "this does not fit");
        ASSERT_FALSE(result.ok());
        EXPECT_NE(result.error().description().find("Cannot write"), std::string::npos);
    }
    EXPECT_EQ(*files::read(path), "kept");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(Files, ReadingAMissingFileFails) {
    TempDir dir;
    auto result = files::read(dir.path() / "missing");
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().description().find("Cannot read"), std::string::npos);
    EXPECT_FALSE(files::read(dir.path()).ok()) << "a folder is no file";
}

}  // namespace
}  // namespace tarn
