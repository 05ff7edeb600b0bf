/*
 * Checks the line protocol that the command-line tool and the app speak over a socket. The first
 * tests run requests and replies through encodeLine and the decoders, and hold replies to the size
 * limit. The SocketPair tests send bytes through a connected pair, to pin what readLine returns
 * and leaves in errno when a line is whole, unfinished, too long or late. The last two cover the
 * socket's address and path; the path test changes environment variables of the whole process.
 */
#include "cli/notify_channel.h"

#include <errno.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <thread>

namespace tarn {
namespace {

using NotifyChannel::Reply;
using NotifyChannel::Request;

struct RequestCase {
    const char* line;
    std::optional<Request> request;
};

// Keys may come in any order, unknown ones are passed over and a null name counts as none, but a
// request without command, text or seconds, or with a quoted number for seconds, is refused.
TEST(NotifyChannel, DecodesRequests) {
    const RequestCase cases[] = {
        {R"({"command":"ping","text":"","seconds":1})", Request{"ping", "", 1, std::nullopt}},
        {R"({"command":"ping","text":"","seconds":1,"name":null})",
         Request{"ping", "", 1, std::nullopt}},
        {R"({"seconds":2.5,"name":"build","text":"hi","command":"set","other":[1]})",
         Request{"set", "hi", 2.5, "build"}},
        {R"({"command":"notify","text":"hi"})", std::nullopt},
        {R"({"command":"notify","seconds":1})", std::nullopt},
        {R"({"text":"","seconds":1})", std::nullopt},
        {R"({"command":"ping","text":"","seconds":"1"})", std::nullopt},
        {R"({"command":"set","text":"","seconds":1,"name":7})", std::nullopt},
        {R"(["ping"])", std::nullopt},
        {"{}", std::nullopt},
        {"ping", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NotifyChannel::decodeRequest(c.line), c.request) << c.line;
}

TEST(NotifyChannel, EncodesOneCompactLineEachWay) {
    EXPECT_EQ(NotifyChannel::encodeLine(Reply{.ok = true}), "{\"ok\":true}\n");
    EXPECT_EQ(NotifyChannel::encodeLine(Request{"ping", "", 1, std::nullopt}),
              "{\"command\":\"ping\",\"text\":\"\",\"seconds\":1}\n");

    const Reply full{.ok = false,
                     .message = "line\nbreak \"quoted\"",
                     .path = "/tmp/shot.png",
                     .lines = std::vector<std::string>{"a", "", "\xc3\xa9"}};
    const std::string line = NotifyChannel::encodeLine(full);
    // The line feed ends the message for the reader, so the one inside the text has to be sent
    // escaped: a raw one would cut the line short.
    EXPECT_EQ(line.find('\n'), line.size() - 1);
    EXPECT_EQ(NotifyChannel::decodeReply(std::string_view(line).substr(0, line.size() - 1)), full);

    const Request named{"debug.ax", "Finder", 0.25, "Close"};
    const std::string request = NotifyChannel::encodeLine(named);
    EXPECT_EQ(NotifyChannel::decodeRequest(std::string_view(request).substr(0, request.size() - 1)),
              named);
}

// What the app says must fit what the tool reads: the lines past the cap are
// cut and counted, and a message too long alone is shortened.
TEST(NotifyChannel, AReplyStaysWithinWhatTheOtherEndReads) {
    using NotifyChannel::maxLineBytes;
    // One finding costs 238 bytes as sent: 235, two quotes and a comma. In 256 KiB, 262144 / 238
    // leaves room for about 1,100 of the 6000, so more than 1000 must survive.
    const std::string finding(235, 'e');
    NotifyChannel::Reply many{.ok = false, .lines = std::vector<std::string>(6000, finding)};
    const std::string line = NotifyChannel::encodeLine(many);
    ASSERT_LE(line.size(), maxLineBytes + 1);
    auto decoded = NotifyChannel::decodeReply(std::string_view(line).substr(0, line.size() - 1));
    ASSERT_TRUE(decoded);
    ASSERT_TRUE(decoded->lines);
    const size_t kept = decoded->lines->size() - 1;
    EXPECT_GT(kept, 1000u);
    for (size_t i = 0; i < kept; ++i) ASSERT_EQ(decoded->lines->at(i), finding) << i;
    EXPECT_EQ(decoded->lines->back(), "\u2026 " + std::to_string(6000 - kept) +
                                          " more lines cut: an answer holds at most 256 KiB");
    // Nearly all that fits is used.
    EXPECT_GT(line.size(), maxLineBytes - 2 * finding.size());

    // Each of these bytes is sent as a six-byte escape, which makes 1.8 million bytes. That the
    // shortened line still decodes shows that the cut did not split an escape.
    const NotifyChannel::Reply loud{.ok = false, .message = std::string(300'000, '\x01')};
    const std::string shortened = NotifyChannel::encodeLine(loud);
    EXPECT_LE(shortened.size(), maxLineBytes + 1);
    EXPECT_TRUE(NotifyChannel::decodeReply(shortened.substr(0, shortened.size() - 1)));

    const NotifyChannel::Reply small{.ok = true, .lines = std::vector<std::string>{"a", "b"}};
    EXPECT_EQ(NotifyChannel::encodeLine(small), "{\"ok\":true,\"lines\":[\"a\",\"b\"]}\n");

    // The cut is exact, escapes counted as sent: an answer of the limit goes
    // whole, one byte more loses the line that does not fit.
    const std::string escaped(10, '\x01');  // 60 bytes sent
    // Single quotes stand in for double ones, as just the length counts: 29 bytes with the line
    // feed. With 60 for the escapes, the fill brings the line to maxLineBytes + 1 exactly.
    const size_t fill =
        maxLineBytes + 1 - std::string("{'ok':true,'lines':['a','']}\n").size() - 60;
    const NotifyChannel::Reply full{
        .ok = true, .lines = std::vector<std::string>{"a", escaped + std::string(fill, 'f')}};
    EXPECT_EQ(NotifyChannel::encodeLine(full).size(), maxLineBytes + 1);
    NotifyChannel::Reply over = full;
    over.lines->back() += 'f';
    const std::string cut = NotifyChannel::encodeLine(over);
    EXPECT_EQ(NotifyChannel::decodeReply(std::string_view(cut).substr(0, cut.size() - 1))->lines,
              (std::vector<std::string>{
                  "a", "\u2026 1 more lines cut: an answer holds at most 256 KiB"}));
}

TEST(NotifyChannel, RefusesRepliesOfTheWrongShape) {
    for (const char* line : {R"({"message":"x"})", R"({"ok":1})", R"({"ok":true,"lines":[1]})",
                             R"({"ok":true,"path":false})", "[]"})
        EXPECT_EQ(NotifyChannel::decodeReply(line), std::nullopt) << line;
    EXPECT_EQ(NotifyChannel::decodeReply(R"({"ok":true,"message":null,"extra":1})"),
              Reply{.ok = true});
}

// Two connected sockets, the first for reading and the second for writing. A test that closes one
// itself must set it to -1, or TearDown would close the number again, which may by then belong to
// something else.
class SocketPair : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
    void TearDown() override {
        for (int fd : fds_)
            if (fd >= 0) ::close(fd);
    }
    int reader() const { return fds_[0]; }
    int writer() const { return fds_[1]; }
    void closeWriter() {
        ::close(fds_[1]);
        fds_[1] = -1;
    }

    int fds_[2] = {-1, -1};
};

TEST_F(SocketPair, ReadsTheFirstLineOnly) {
    ASSERT_TRUE(NotifyChannel::writeAll("abc\ndef\n", writer()));
    EXPECT_EQ(NotifyChannel::readLine(reader()), "abc");
}

TEST_F(SocketPair, ALineFeedFirstIsAnEmptyLine) {
    ASSERT_TRUE(NotifyChannel::writeAll("\nmore", writer()));
    EXPECT_EQ(NotifyChannel::readLine(reader()), "");
}

TEST_F(SocketPair, GivesNothingWithoutALineFeed) {
    ASSERT_TRUE(NotifyChannel::writeAll("abc", writer()));
    closeWriter();
    // Set beforehand so that the 0 below must come from readLine: errno tells a peer that closed
    // early from a timeout, which leaves EAGAIN.
    errno = EAGAIN;
    EXPECT_EQ(NotifyChannel::readLine(reader()), std::nullopt);
    EXPECT_EQ(errno, 0);
}

TEST_F(SocketPair, GivesUpOnALineOverTheCap) {
    // Sent from a thread, as 300,000 bytes may not fit the socket's buffer and the write would
    // then block before anything reads.
    std::thread flood([fd = writer()] { NotifyChannel::writeAll(std::string(300'000, 'x'), fd); });
    EXPECT_EQ(NotifyChannel::readLine(reader()), std::nullopt);
    EXPECT_EQ(errno, EMSGSIZE);
    SocketPair::TearDown();  // a writer still blocked on the full buffer sees the close
    flood.join();
    // TearDown leaves the numbers as they were, and runs once more after the test.
    fds_[0] = fds_[1] = -1;
}

TEST_F(SocketPair, TimesOutWithEagainAndSetsBothTimeouts) {
    NotifyChannel::setTimeouts(reader(), 1.5);
    for (int option : {SO_RCVTIMEO, SO_SNDTIMEO}) {
        timeval time{};
        socklen_t length = sizeof time;
        ASSERT_EQ(::getsockopt(reader(), SOL_SOCKET, option, &time, &length), 0);
        EXPECT_EQ(time.tv_sec, 1);
        EXPECT_EQ(time.tv_usec, 500'000);
    }
    // Here the fraction is all there is: cut to whole seconds it would be zero, which means no
    // timeout, and the read would wait forever.
    NotifyChannel::setTimeouts(reader(), 0.05);
    EXPECT_EQ(NotifyChannel::readLine(reader()), std::nullopt);
    EXPECT_EQ(errno, EAGAIN);
}

// Such a write normally raises SIGPIPE, which would end the test program, so reaching the last
// check is part of the test. An empty write has nothing to send and succeeds even here.
TEST_F(SocketPair, WritingToAPeerThatHasGoneFailsWithoutASignal) {
    ::close(fds_[0]);
    fds_[0] = -1;
    EXPECT_TRUE(NotifyChannel::writeAll("", writer()));
    EXPECT_FALSE(NotifyChannel::writeAll("{\"ok\":true}\n", writer()));
}

// On Linux sun_path holds 108 bytes, one of them for the closing null: a slash and 106 letters
// just fit, one letter more does not.
TEST(NotifyChannel, SocketPathsUpTo107BytesFit) {
    sockaddr_un address;
    EXPECT_TRUE(NotifyChannel::makeAddress("/" + std::string(106, 'a'), address));
    EXPECT_EQ(std::string(address.sun_path).size(), 107u);
    EXPECT_EQ(address.sun_family, AF_UNIX);
    EXPECT_FALSE(NotifyChannel::makeAddress("/" + std::string(107, 'a'), address));
}

TEST(NotifyChannel, TheSocketLiesInTheRuntimeFolderElseTheDataFolder) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Copied, as the setenv below may invalidate what getenv returned.
    const std::string saved = runtime ? runtime : "";
    ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
    ::setenv("XDG_DATA_HOME", "/home/u/.data", 1);
    EXPECT_EQ(NotifyChannel::socketPath(), "/run/user/1000/Tarn/tarn.sock");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(NotifyChannel::socketPath(), "/home/u/.data/Tarn/tarn.sock");
    ::unsetenv("XDG_DATA_HOME");
    if (runtime) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

}  // namespace
}  // namespace tarn
