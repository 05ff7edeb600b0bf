/*
 * Exercises SerialPort over a kernel pseudo-terminal, with the test playing the device on the
 * master side. Incoming bytes and the final close report arrive on the port's reader thread, are
 * stored in Events under its mutex, and are awaited by the test with waitFor. Handlers go in
 * before open(), and Events is declared before the port so that it is destroyed after it.
 * Descriptor counts taken before and after show whether the port gave back what it opened.
 */
#include "link/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>

using namespace std::chrono_literals;

namespace tarn {
namespace {

// The device's end of a pseudo-terminal; the port opens the other end.
struct Pty {
    int master = -1;
    std::string slavePath;

    // grantpt and unlockpt must succeed before the slave side can be opened. ptsname returns a
    // static buffer, so the name is copied into slavePath at once.
    Pty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        EXPECT_GE(master, 0);
        EXPECT_EQ(::grantpt(master), 0);
        EXPECT_EQ(::unlockpt(master), 0);
        slavePath = ::ptsname(master);
    }
    ~Pty() { hangUp(); }
    // Resetting master to -1 keeps the destructor from closing the same number again after an
    // early hang-up.
    void hangUp() {
        if (master >= 0) ::close(master);
        master = -1;
    }
    // Blocks until at least count bytes are in, and stops early on an error or end of file. It can
    // return more than count, as each read takes up to 4096 bytes.
    std::string readAll(size_t count) {
        std::string got;
        while (got.size() < count) {
            char buffer[4096];
            ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0) break;
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
};

// What the reader thread reported, waited for with a time limit.
struct Events {
    // Guards data, closes and threadName, which the reader thread writes.
    std::mutex mutex;
    std::condition_variable changed;
    std::string data;
    std::vector<std::optional<std::string>> closes;
    std::string threadName;

    void attach(SerialPort& port) {
        port.onData = [this](std::vector<uint8_t> chunk) {
            char name[16] = {};
            ::pthread_getname_np(::pthread_self(), name, sizeof name);
            std::lock_guard guard(mutex);
            threadName = name;
            data.append(chunk.begin(), chunk.end());
            changed.notify_all();
        };
        port.onClose = [this](std::optional<std::string> error) {
            std::lock_guard guard(mutex);
            closes.push_back(std::move(error));
            changed.notify_all();
        };
    }
    template <typename Pred>
    bool waitFor(Pred pred) {
        std::unique_lock lock(mutex);
        // The predicate runs with the mutex held, so it reads the fields directly and must not
        // lock again. False means five seconds passed without it becoming true.
        return changed.wait_for(lock, 5s, pred);
    }
};

// The count includes the descriptor the directory walk itself opens, so only differences between
// two calls mean anything.
int openDescriptorCount() {
    int count = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// The span only points into text, which has to live until the call using it returns.
std::span<const uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(SerialPort, ErrorsDescribeTheirStep) {
    using E = SerialPort::PortError;
    EXPECT_EQ(E::openFailed("x").description(), "Could not open serial port: x");
    EXPECT_EQ(E::configureFailed("x").description(), "Could not configure serial port: x");
    EXPECT_EQ(E::dtrFailed("x").description(), "Could not toggle DTR: x");
    EXPECT_EQ(E::writeFailed("x").description(), "Could not write to serial port: x");
    EXPECT_EQ(E::closed().description(), "Serial port is closed");
    EXPECT_EQ(E::writeFailed(EIO).description(),
              std::string("Could not write to serial port: ") + std::strerror(EIO));

    // Whether the line itself went away, as an unplug reports it to a writer.
    EXPECT_TRUE(E::closed().lineGone());
    for (int error : {EIO, ENXIO, ENODEV, EPIPE}) EXPECT_TRUE(E::writeFailed(error).lineGone());
    for (int error : {EAGAIN, EINVAL}) EXPECT_FALSE(E::writeFailed(error).lineGone());
    EXPECT_FALSE(E::writeFailed("x").lineGone());
}

TEST(SerialPort, OpenOfAMissingPathFails) {
    SerialPort port("/nonexistent/tarn-serial");
    try {
        port.open();
        FAIL() << "opened a missing path";
    } catch (const SerialPort::PortError& error) {
        EXPECT_EQ(error.kind(), SerialPort::PortError::Kind::openFailed);
        EXPECT_EQ(error.description(),
                  std::string("Could not open serial port: ") + std::strerror(ENOENT));
    }
    EXPECT_THROW(port.write(bytes("x")), SerialPort::PortError);
}

TEST(SerialPort, WriteOutsideAnOpeningFailsClosed) {
    Pty pty;
    SerialPort port(pty.slavePath);
    auto expectClosed = [&](std::span<const uint8_t> data) {
        try {
            port.write(data);
            ADD_FAILURE() << "wrote to a closed port";
        } catch (const SerialPort::PortError& error) {
            EXPECT_EQ(error.description(), "Serial port is closed");
        }
    };
    expectClosed(bytes("x"));
    expectClosed({});  // closed is reported before an empty write returns
    port.open();
    port.close();
    expectClosed(bytes("x"));
    port.close();  // harmless twice
}

TEST(SerialPort, CarriesBytesBothWaysInRawMode) {
    Pty pty;
    Events events;  // outlives the port, whose reader reports into it
    SerialPort port(pty.slavePath);
    events.attach(port);
    port.open();

    termios options{};
    // On Linux the master reports the settings shared by the pair, so this sees what the port
    // configured on the slave side.
    ASSERT_EQ(::tcgetattr(pty.master, &options), 0);
    EXPECT_EQ(options.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(::cfgetospeed(&options), B115200);

    // Bytes a line discipline would change (0x00, CR, ^C) arrive as sent.
    const std::string fromDevice("\x01\x00\r\n\x03tail", 9);
    ASSERT_EQ(::write(pty.master, fromDevice.data(), fromDevice.size()), 9);
    ASSERT_TRUE(events.waitFor([&] { return events.data.size() >= fromDevice.size(); }));
    EXPECT_EQ(events.data, fromDevice);
    // Linux keeps 15 characters of a thread name plus the terminator, so only that prefix can be
    // compared.
    EXPECT_EQ(events.threadName, std::string(SerialPort::kReaderThreadName).substr(0, 15));

    port.write({});
    const std::string toDevice("\x00\x7f\r\x11", 4);
    port.write(bytes(toDevice));
    EXPECT_EQ(pty.readAll(toDevice.size()), toDevice);

    // More than the line buffers at once: partial writes are continued.
    std::string large(200'000, '\0');
    // As 7 is odd, i * 7 runs through all 256 byte values before repeating, so every control byte
    // passes through the line too.
    for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7);
    std::string received;
    // The device has to drain the line while write() is running; reading only afterwards would
    // leave a full line and a stalled write.
    std::thread device([&] { received = pty.readAll(large.size()); });
    port.write(bytes(large));
    device.join();
    EXPECT_EQ(received, large);
}

TEST(SerialPort, CloseReportsOnceWithoutTextAndReleasesTheDescriptor) {
    Pty pty;
    // Taken after the Pty is built, so its master is part of both counts.
    const int before = openDescriptorCount();
    {
        Events events;
        SerialPort port(pty.slavePath);
        events.attach(port);
        port.open();
        port.close();
        // close() waits for the reader, so its one report is already there.
        std::lock_guard guard(events.mutex);
        EXPECT_EQ(events.closes, (std::vector<std::optional<std::string>>{std::nullopt}));
    }
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST(SerialPort, HangUpReportsOnceWithTextAndClosesOnce) {
    Pty pty;
    const int before = openDescriptorCount();
    Events events;
    auto port = std::make_unique<SerialPort>(pty.slavePath);
    events.attach(*port);
    port->open();

    pty.hangUp();  // the device is unplugged
    ASSERT_TRUE(events.waitFor([&] { return !events.closes.empty(); }));
    {
        std::lock_guard guard(events.mutex);
        ASSERT_EQ(events.closes.size(), 1u);
        // Closing the master reaches the reader as ENXIO, while an ordinary close() reports no
        // text at all.
        EXPECT_EQ(events.closes[0], std::optional<std::string>(std::strerror(ENXIO)));
    }
    EXPECT_THROW(port->write(bytes("x")), SerialPort::PortError);

    // A descriptor opened now may reuse the port's number; a second close of
    // the port's descriptor would take it away.
    int sentinel = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(sentinel, 0);
    port->close();
    port.reset();
    // fcntl returns -1 for a closed descriptor, so getting FD_CLOEXEC back shows that neither
    // close() nor the destructor closed the sentinel.
    EXPECT_EQ(::fcntl(sentinel, F_GETFD), FD_CLOEXEC);
    ::close(sentinel);
    EXPECT_EQ(events.closes.size(), 1u);
    EXPECT_EQ(openDescriptorCount(), before - 1);  // the master is gone too
}

TEST(SerialPort, AStalledWriteGivesUpOnceAndEndsThePort) {
    Pty pty;  // never reads, so the line fills up
    Events events;
    // The second argument shortens the limit on a stalled write, and the elapsed time below is
    // checked against 1 s.
    SerialPort port(pty.slavePath, 50ms);
    events.attach(port);
    port.open();
    std::string block(1 << 20, 'x');
    const auto start = std::chrono::steady_clock::now();
    try {
        port.write(bytes(block));
        FAIL() << "a stuck line accepted everything";
    } catch (const SerialPort::PortError& error) {
        EXPECT_EQ(error.kind(), SerialPort::PortError::Kind::writeFailed);
        // The writer sees EAGAIN from the full line, whereas the reader's close report below
        // carries ETIMEDOUT.
        EXPECT_EQ(error.systemText(), std::strerror(EAGAIN));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);

    // Nothing more is written to that line, and the reader reports the end.
    try {
        port.write(bytes("x"));
        FAIL() << "a write after the stall reached the line";
    } catch (const SerialPort::PortError& error) {
        EXPECT_EQ(error.kind(), SerialPort::PortError::Kind::closed);
    }
    ASSERT_TRUE(events.waitFor([&] { return !events.closes.empty(); }));
    // Closing after the port has ended itself must not add a second report, which the comparison
    // with a one-element list checks.
    port.close();
    std::lock_guard guard(events.mutex);
    EXPECT_EQ(events.closes,
              (std::vector<std::optional<std::string>>{std::string(std::strerror(ETIMEDOUT))}));
}

TEST(SerialPort, CloseFromTheReaderThreadEndsReading) {
    Pty pty;
    Events events;  // outlives the port, whose reader reports into it
    SerialPort port(pty.slavePath);
    events.attach(port);
    auto forward = port.onData;
    port.onData = [&](std::vector<uint8_t> chunk) {
        forward(chunk);
        // This runs on the reader thread, which close() otherwise waits for; here it must return
        // without waiting for itself, or the close report would not come.
        port.close();
    };
    port.open();
    ASSERT_EQ(::write(pty.master, "a", 1), 1);
    ASSERT_TRUE(events.waitFor([&] { return !events.closes.empty(); }));
    std::lock_guard guard(events.mutex);
    EXPECT_EQ(events.closes, (std::vector<std::optional<std::string>>{std::nullopt}));
}

}  // namespace
}  // namespace tarn
