/*
 * Couples the emulated device to a pseudo-terminal through one loop on a dedicated thread. Each
 * pass of run() carries out due scheduler work, tells the device when the far end opened or
 * closed, then sleeps in poll until a posted task, line activity or a deadline. Other threads
 * change line_ and reading_ by posting a task and waiting for its result, which is why neither has
 * a lock. That wait would never end on the device's own thread.
 */
#include "emulator/pty_emulator.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace tarn {
namespace {

// While the app has the line closed, its opening shows only as the end of the
// hang-up, which the loop checks this often.
constexpr auto kOpenCheckInterval = std::chrono::milliseconds(5);
// A device whose host stops reading loses what it cannot send.
constexpr auto kWriteLimit = std::chrono::seconds(1);

}  // namespace

Result<std::unique_ptr<PtyEmulator>, std::string> PtyEmulator::start(
    std::string linkPath, EmulatorOptions options, std::function<void(EmulatedDevice&)> setup) {
    auto line = PseudoTerminal::open(linkPath);
    if (!line) return fail(line.error());
    std::unique_ptr<PtyEmulator> emulator(
        new PtyEmulator(std::move(linkPath), std::move(*line), std::move(options)));
    if (setup) setup(emulator->device_);
    // Started last, so setup needs no synchronisation. The raw pointer stays good because the
    // destructor joins the thread.
    emulator->thread_ = std::thread([raw = emulator.get()] { raw->run(); });
    return emulator;
}

PtyEmulator::PtyEmulator(std::string linkPath, std::unique_ptr<PseudoTerminal> line,
                         EmulatorOptions options)
    : linkPath_(std::move(linkPath)),
      device_(scheduler_, std::move(options)),
      line_(std::move(line)) {
    device_.transmit = [this](std::vector<uint8_t> bytes) { writeLine(bytes); };
}

PtyEmulator::~PtyEmulator() {
    stopping_ = true;
    // The loop may be in a poll without a timeout; the empty task wakes it to see stopping_, set
    // just before.
    scheduler_.post([] {});
    if (thread_.joinable()) thread_.join();
    line_.reset();
}

void PtyEmulator::run() {
    while (!stopping_) {
        std::optional<Duration> next = scheduler_.runDue();
        bool open = line_ && line_->farEndOpen();
        if (open != device_.lineOpen()) {
            if (open) {
                device_.lineOpened();
            } else {
                // Input left unread while reading was off goes now, or the next session could
                // begin with the old one's bytes.
                if (!reading_) discardInput();
                device_.lineClosed();
            }
            // The callbacks may have scheduled work, so the wait computed above is stale.
            continue;
        }
        int timeout = -1;
        // Rounded up: 0.4 ms becomes 1, where 0 would spin until the task is due.
        if (next)
            timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(*next).count());
        if (line_ && !open) {
            // With the next task due in 20 ms this waits 5, with one due in 3 ms it waits 3.
            int check = static_cast<int>(kOpenCheckInterval.count());
            timeout = timeout < 0 ? check : std::min(timeout, check);
        }
        // Not reading, the line is still watched for its hang-up.
        pollfd fds[2] = {{scheduler_.wakeDescriptor(), POLLIN, 0},
                         {open ? line_->descriptor() : -1, short(reading_ ? POLLIN : 0), 0}};
        if (::poll(fds, 2, timeout) > 0 && fds[1].revents && reading_) readLine();
    }
}

void PtyEmulator::discardInput() {
    ::tcflush(line_->descriptor(), TCIFLUSH);
    uint8_t buffer[4096];
    while (::read(line_->descriptor(), buffer, sizeof buffer) > 0) {
    }
}

void PtyEmulator::setReading(bool reading) {
    onDeviceThread([this, reading] { reading_ = reading; });
}

void PtyEmulator::readLine() {
    uint8_t buffer[4096];
    for (;;) {
        ssize_t count = ::read(line_->descriptor(), buffer, sizeof buffer);
        if (count <= 0) return;  // drained, or the app closed its end (EIO)
        device_.receive(std::span<const uint8_t>(buffer, static_cast<size_t>(count)));
        if (!line_) return;  // a callback unplugged the device
    }
}

void PtyEmulator::writeLine(const std::vector<uint8_t>& bytes) {
    if (!line_ || !device_.lineOpen()) return;  // nobody listens
    // One deadline for the whole buffer, however many partial writes it takes. The device thread
    // is held up meanwhile, and bytes already written stay sent when the rest is dropped.
    const auto giveUpAt = std::chrono::steady_clock::now() + kWriteLimit;
    std::span<const uint8_t> rest(bytes);
    while (!rest.empty()) {
        ssize_t count = ::write(line_->descriptor(), rest.data(), rest.size());
        if (count > 0) {
            rest = rest.subspan(static_cast<size_t>(count));
        } else if (count < 0 && (errno == EAGAIN || errno == EINTR) &&
                   std::chrono::steady_clock::now() < giveUpAt) {
            pollfd writable{line_->descriptor(), POLLOUT, 0};
            ::poll(&writable, 1, 10);
        } else {
            return;
        }
    }
}

bool PtyEmulator::waitUntil(const std::function<bool(const EmulatedDevice&)>& condition,
                            Duration timeout) {
    const auto giveUpAt = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (call([&](EmulatedDevice& device) { return condition(device); })) return true;
        // Checked after the condition, so even a zero timeout tests it once.
        if (std::chrono::steady_clock::now() >= giveUpAt) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void PtyEmulator::unplug() {
    onDeviceThread([this] {
        line_.reset();
        // Told here, because run() would otherwise find the change itself and, with reading off,
        // call discardInput() without a line.
        if (device_.lineOpen()) device_.lineClosed();
    });
}

Result<Unit, std::string> PtyEmulator::plug() {
    return onDeviceThread([this]() -> Result<Unit, std::string> {
        if (line_) return Unit{};
        auto line = PseudoTerminal::open(linkPath_);
        if (!line) return fail(line.error());
        // Only after the new line is open: a failed plug leaves the device as it was.
        device_.reboot();
        line_ = std::move(*line);
        return Unit{};
    });
}

bool PtyEmulator::plugged() {
    return onDeviceThread([this] { return line_ != nullptr; });
}

}  // namespace tarn
