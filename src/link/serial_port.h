#pragma once
// The app's end of the device's serial line: opens the character device in raw
// mode at 115200 baud, pulses DTR, and runs a reader thread ("Tarn serial
// reader") that hands each chunk it reads to onData. Writes are synchronous on
// the caller's thread. One object serves one opening; it is never reopened.
//
// onData and onClose run on the reader thread and must only hand their
// argument over (Scheduler::post); they are taken when open() is called.
// onClose runs exactly once per opening, after the descriptor is released: with
// no text after close(), with the system's text when reading failed, the line
// hung up (an unplug) or a write stalled. close() returns after the reader has
// stopped, so no callback runs after it (unless close() is called from a
// callback).
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace tarn {

class SerialPort {
public:
    class PortError : public std::exception {
    public:
        enum class Kind { openFailed, configureFailed, dtrFailed, writeFailed, closed };

        static PortError openFailed(std::string text) { return {Kind::openFailed, text}; }
        static PortError configureFailed(std::string text) { return {Kind::configureFailed, text}; }
        static PortError dtrFailed(std::string text) { return {Kind::dtrFailed, text}; }
        static PortError writeFailed(std::string text) { return {Kind::writeFailed, text}; }
        // With the system's error: one that says the line is gone marks it so.
        static PortError writeFailed(int error);
        static PortError closed() { return {Kind::closed, {}}; }

        Kind kind() const { return kind_; }
        // The system's text ("" for closed).
        const std::string& systemText() const { return systemText_; }
        const std::string& description() const { return description_; }
        const char* what() const noexcept override { return description_.c_str(); }
        // The line itself has ended (a device unplugged, a line hung up or
        // closed by its reader), rather than this one write failing.
        bool lineGone() const { return kind_ == Kind::closed || lineGone_; }

    private:
        PortError(Kind kind, std::string text);
        Kind kind_;
        bool lineGone_ = false;
        std::string systemText_;
        std::string description_;
    };

    static constexpr const char* kReaderThreadName = "Tarn serial reader";
    // A write not done within this long fails and ends the opening, so that a
    // device that stopped reading blocks the caller at most once, this long.
    static constexpr std::chrono::milliseconds kWriteStallLimit{2000};

    explicit SerialPort(std::string path,
                        std::chrono::milliseconds writeStallLimit = kWriteStallLimit);
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;
    ~SerialPort();

    const std::string& path() const { return path_; }

    std::function<void(std::vector<uint8_t> chunk)> onData;
    std::function<void(std::optional<std::string> error)> onClose;

    // Throws PortError. Returns once the reader thread is started.
    void open();
    // Throws PortError. Returns when the system has accepted the last byte.
    // A write that stalls past the limit throws writeFailed and closes the
    // port (onClose reports it with a text); later writes throw closed.
    void write(std::span<const uint8_t> data);
    // Never fails; safe on a port that is not open.
    void close();

    // Whether open() pulsed DTR; a line without modem control (a
    // pseudo-terminal) skips the pulse.
    bool dtrToggled() const { return dtrToggled_; }

private:
    struct Line;
    // Ends the opening after a stalled write; the reader reports it.
    void endStalled();
    static void readLoop(std::shared_ptr<Line> line, int fd,
                         std::function<void(std::vector<uint8_t>)> onData,
                         std::function<void(std::optional<std::string>)> onClose);

    std::string path_;
    std::chrono::milliseconds writeStallLimit_;
    std::shared_ptr<Line> line_;
    std::thread reader_;
    bool opened_ = false;
    bool dtrToggled_ = false;
};

}  // namespace tarn
