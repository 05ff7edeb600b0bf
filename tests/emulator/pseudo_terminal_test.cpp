/*
 * Opens a PseudoTerminal at a link path and checks both ends of the line. One end is the
 * descriptor the emulator holds; the other is opened through the link, as an app would open a
 * serial device. The fixture gives each test a private folder for the link.
 */
#include "emulator/pseudo_terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace tarn {
namespace {

class PseudoTerminalTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tarn-pty-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        link = (dir / "device").string();
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
    std::string link;
};

TEST_F(PseudoTerminalTest, ExposesARawLineBehindTheLink) {
    auto line = PseudoTerminal::open(link);
    ASSERT_TRUE(line.ok()) << line.error();
    PseudoTerminal& pty = **line;
    EXPECT_EQ(fs::read_symlink(link), pty.linePath());
    EXPECT_FALSE(pty.farEndOpen());

    // O_NOCTTY keeps the line from becoming the test's controlling terminal, and O_NONBLOCK makes
    // a read return at once when nothing has arrived.
    int app = ::open(link.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(app, 0);
    EXPECT_TRUE(pty.farEndOpen());
    termios options{};
    ASSERT_EQ(::tcgetattr(app, &options), 0);
    EXPECT_EQ(options.c_lflag & (ICANON | ECHO), 0u);
    // Nothing the device writes is echoed back or rewritten.
    const char bytes[] = {'\r', '\n', 0x03, 0x00};
    ASSERT_EQ(::write(pty.descriptor(), bytes, 4), 4);
    char got[8];
    ASSERT_EQ(::read(app, got, sizeof got), 4);
    EXPECT_EQ(std::string(got, 4), std::string(bytes, 4));
    EXPECT_EQ(::read(pty.descriptor(), got, sizeof got), -1);

    ::close(app);
    EXPECT_FALSE(pty.farEndOpen());
    // Assigning a failure destroys the PseudoTerminal that line held, which removes the link; pty
    // must not be used from here on.
    line = fail(std::string("closed"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

TEST_F(PseudoTerminalTest, ReplacesOnlyAStaleLink) {
    std::ofstream(link) << "keep me";
    auto refused = PseudoTerminal::open(link);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), link + " exists and is not a symbolic link");
    EXPECT_TRUE(fs::is_regular_file(link));

    fs::remove(link);
    // The target does not exist, so this link dangles and open may replace it.
    fs::create_symlink(dir / "gone", link);  // left by a run that was killed
    auto line = PseudoTerminal::open(link);
    ASSERT_TRUE(line.ok()) << line.error();
    EXPECT_EQ(fs::read_symlink(link), (*line)->linePath());
}

}  // namespace
}  // namespace tarn
