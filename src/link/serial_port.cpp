#include "link/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace tarn {
namespace {

constexpr size_t kReadBufferSize = 4096;

// Pseudo-terminals and some adapters have no modem lines.
bool lacksModemControl(int error) {
    return error == ENOTTY || error == EINVAL;
}

// The line whose reader runs on this thread, so close() from a callback does
// not wait for itself.
thread_local const void* readerOfLine = nullptr;

}  // namespace

// What the port shares with its reader thread, so that either may go first.
struct SerialPort::Line {
    std::mutex lock;
    std::condition_variable writesDone;
    int fd = -1;  // -1 once the port is closed or the reader has stopped
    bool shouldRead = false;
    int writers = 0;  // writes in progress; the reader closes the descriptor after them
    // Why the port ended itself while the reader still ran (a stalled write).
    std::optional<std::string> endReason;
    int wakeRead = -1;
    int wakeWrite = -1;

    ~Line() {
        if (wakeRead >= 0) ::close(wakeRead);
        if (wakeWrite >= 0) ::close(wakeWrite);
    }
};

SerialPort::PortError::PortError(Kind kind, std::string text)
    : kind_(kind), systemText_(std::move(text)) {
    switch (kind_) {
        case Kind::openFailed:
            description_ = "Could not open serial port: " + systemText_;
            break;
        case Kind::configureFailed:
            description_ = "Could not configure serial port: " + systemText_;
            break;
        case Kind::dtrFailed:
            description_ = "Could not toggle DTR: " + systemText_;
            break;
        case Kind::writeFailed:
            description_ = "Could not write to serial port: " + systemText_;
            break;
        case Kind::closed:
            description_ = "Serial port is closed";
            break;
    }
}

SerialPort::PortError SerialPort::PortError::writeFailed(int error) {
    PortError failure(Kind::writeFailed, std::strerror(error));
    // A hung-up or vanished line, as Linux reports an unplug to a writer.
    failure.lineGone_ = error == EIO || error == ENXIO || error == ENODEV || error == EPIPE;
    return failure;
}

SerialPort::SerialPort(std::string path, std::chrono::milliseconds writeStallLimit)
    : path_(std::move(path)), writeStallLimit_(writeStallLimit), line_(std::make_shared<Line>()) {}

SerialPort::~SerialPort() {
    close();
    if (reader_.joinable()) reader_.detach();  // destroyed by a callback of its own reader
}

void SerialPort::open() {
    if (opened_) {
        std::lock_guard guard(line_->lock);
        if (line_->fd < 0) throw PortError::closed();
        throw PortError::openFailed(std::strerror(EBUSY));
    }
    // Close-on-exec: processes the app starts must not hold the line.
    int fd = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw PortError::openFailed(std::strerror(errno));
    auto fail = [fd](PortError error) {
        ::close(fd);
        throw error;
    };

    termios options{};
    if (::tcgetattr(fd, &options) != 0) fail(PortError::configureFailed(std::strerror(errno)));
    ::cfmakeraw(&options);
    options.c_cflag |= CREAD | CLOCAL;
    if (::cfsetspeed(&options, B115200) != 0 || ::tcsetattr(fd, TCSANOW, &options) != 0)
        fail(PortError::configureFailed(std::strerror(errno)));

    int bits = 0;
    if (::ioctl(fd, TIOCMGET, &bits) != 0) {
        if (!lacksModemControl(errno)) fail(PortError::dtrFailed(std::strerror(errno)));
    } else {
        bits &= ~TIOCM_DTR;
        if (::ioctl(fd, TIOCMSET, &bits) != 0) {
            if (!lacksModemControl(errno)) fail(PortError::dtrFailed(std::strerror(errno)));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            bits |= TIOCM_DTR;
            if (::ioctl(fd, TIOCMSET, &bits) != 0) fail(PortError::dtrFailed(std::strerror(errno)));
            dtrToggled_ = true;
        }
    }

    int wake[2];
    if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        fail(PortError::openFailed(std::strerror(errno)));
    {
        std::lock_guard guard(line_->lock);
        line_->fd = fd;
        line_->shouldRead = true;
        line_->wakeRead = wake[0];
        line_->wakeWrite = wake[1];
    }
    opened_ = true;
    reader_ = std::thread(readLoop, line_, fd, onData, onClose);
}

void SerialPort::readLoop(std::shared_ptr<Line> line, int fd,
                          std::function<void(std::vector<uint8_t>)> onData,
                          std::function<void(std::optional<std::string>)> onClose) {
    // The system keeps at most 15 characters of a thread name.
    std::string name(kReaderThreadName);
    ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
    readerOfLine = line.get();

    std::optional<std::string> error;
    uint8_t buffer[kReadBufferSize];
    for (;;) {
        {
            std::lock_guard guard(line->lock);
            if (!line->shouldRead || line->fd != fd) break;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {line->wakeRead, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            error = std::strerror(errno);
            break;
        }
        if (fds[1].revents) continue;  // close(): the check above ends the loop
        if (fds[0].revents & POLLNVAL) {
            error = std::strerror(EBADF);
            break;
        }
        if (!fds[0].revents) continue;
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            if (onData) onData(std::vector<uint8_t>(buffer, buffer + count));
        } else if (count == 0) {
            // A hung-up line reads end of file forever: the device is gone.
            error = std::strerror(ENXIO);
            break;
        } else if (errno == EAGAIN || errno == EINTR) {
            if (fds[0].revents & (POLLHUP | POLLERR)) {
                error = std::strerror(ENXIO);
                break;
            }
        } else {
            error = std::strerror(errno);
            break;
        }
    }

    bool ownsDescriptor;
    {
        std::unique_lock guard(line->lock);
        ownsDescriptor = line->fd == fd;
        if (!ownsDescriptor && line->endReason) error = line->endReason;
        line->fd = -1;
        line->shouldRead = false;
        line->writesDone.wait(guard, [&] { return line->writers == 0; });
    }
    // The reader is the only one that closes the descriptor, once, after the
    // last write that uses it.
    ::close(fd);
    if (!ownsDescriptor && !line->endReason) error.reset();
    if (onClose) onClose(std::move(error));
}

void SerialPort::write(std::span<const uint8_t> data) {
    int fd;
    {
        std::lock_guard guard(line_->lock);
        if (line_->fd < 0) throw PortError::closed();
        if (data.empty()) return;
        fd = line_->fd;
        ++line_->writers;
    }
    struct WriteGuard {
        Line& line;
        ~WriteGuard() {
            std::lock_guard guard(line.lock);
            if (--line.writers == 0) line.writesDone.notify_all();
        }
    } writeGuard{*line_};

    using Clock = std::chrono::steady_clock;
    const auto giveUpAt = Clock::now() + writeStallLimit_;
    while (!data.empty()) {
        ssize_t count = ::write(fd, data.data(), data.size());
        if (count > 0) {
            data = data.subspan(static_cast<size_t>(count));
        } else if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (Clock::now() >= giveUpAt) {
                // The far end stopped reading: waiting on every later write
                // would freeze the caller again and again.
                endStalled();
                throw PortError::writeFailed(std::strerror(EAGAIN));
            }
            pollfd writable{fd, POLLOUT, 0};
            ::poll(&writable, 1, 1);
        } else {
            throw PortError::writeFailed(count == 0 ? EIO : errno);
        }
    }
}

void SerialPort::endStalled() {
    {
        std::lock_guard guard(line_->lock);
        if (line_->fd < 0) return;
        line_->shouldRead = false;
        line_->fd = -1;
        line_->endReason = std::strerror(ETIMEDOUT);
    }
    char wake = 1;
    [[maybe_unused]] ssize_t ignored = ::write(line_->wakeWrite, &wake, 1);
}

void SerialPort::close() {
    if (!opened_) return;
    {
        std::lock_guard guard(line_->lock);
        line_->shouldRead = false;
        line_->fd = -1;
    }
    char wake = 1;
    [[maybe_unused]] ssize_t ignored = ::write(line_->wakeWrite, &wake, 1);
    if (readerOfLine != line_.get() && reader_.joinable()) reader_.join();
}

}  // namespace tarn
