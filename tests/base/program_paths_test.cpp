/*
 * Checks how the data folder and helper programs are found relative to the executable. The tests
 * lay out a temporary usr tree, ask, change the tree and ask again, so an answer depends on what
 * the earlier steps left on disk. The executable in that tree is just a path; no such file is
 * created.
 */
#include "base/program_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "support/temp_dir.h"

namespace tarn {
namespace {

// The stream is a temporary, closed before chmod, which then sets the exact mode whatever the
// umask was.
void writeProgramFile(const std::filesystem::path& path, mode_t mode) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    ::chmod(path.c_str(), mode);
}

TEST(ProgramPaths, ExecutableIsThisTestProgram) {
    auto executable = program_paths::executable();
    ASSERT_TRUE(executable);
    EXPECT_EQ(executable->filename(), "base_tests");
}

TEST(ProgramPaths, DataFolderPrefersTheInstallThenTheBuildsResources) {
    TempDir dir;
    const auto executable = dir.path() / "usr" / "bin" / "Tarn";
    const auto installed = dir.path() / "usr" / "share" / "tarn";
    const auto built = dir.path() / "usr" / "bin" / "resources";
    // With neither folder present the installed path is still returned, so a result does not prove
    // that the folder exists.
    EXPECT_EQ(program_paths::dataFolder(executable), installed);
    std::filesystem::create_directories(built);
    EXPECT_EQ(program_paths::dataFolder(executable), built);
    std::filesystem::create_directories(installed);
    EXPECT_EQ(program_paths::dataFolder(executable), installed);
}

TEST(ProgramPaths, HelperProgramBesideTheProgramElseInLibexec) {
    TempDir dir;
    const auto executable = dir.path() / "usr" / "bin" / "Tarn";
    const auto beside = dir.path() / "usr" / "bin" / "tarn-helper";
    const auto installed = dir.path() / "usr" / "libexec" / "tarn" / "tarn-helper";
    EXPECT_EQ(program_paths::helperProgram(executable, "tarn-helper"), std::nullopt);

    writeProgramFile(installed, 0644);
    EXPECT_EQ(program_paths::helperProgram(executable, "tarn-helper"), std::nullopt)
        << "not executable";
    ::chmod(installed.c_str(), 0755);
    EXPECT_EQ(program_paths::helperProgram(executable, "tarn-helper"), installed);

    // Folders normally carry execute bits, so a permission check alone would accept this one; the
    // search has to go on to libexec.
    std::filesystem::create_directories(beside);
    EXPECT_EQ(program_paths::helperProgram(executable, "tarn-helper"), installed)
        << "a folder is no program";
    std::filesystem::remove(beside);
    writeProgramFile(beside, 0755);
    EXPECT_EQ(program_paths::helperProgram(executable, "tarn-helper"), beside);
}

}  // namespace
}  // namespace tarn
