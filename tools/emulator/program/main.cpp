// tarn-emulator: runs the emulated device by hand behind a link path until
// interrupted. It prints what a person follows (the line, hello, pages, HID
// reports, refusals), every frame with --verbose, and reads commands on its
// standard input that touch the panel; with --png it keeps a picture of the
// panel in a file.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QLoggingCategory>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "emulator/panel/panel_painter.h"
#include "emulator/panel/panel_preview.h"
#include "emulator/panel_commands.h"
#include "emulator/pty_emulator.h"
#include "link/frame_description.h"

using namespace tarn;

namespace {

// Printed by --help and after a usage error. The panel size, the drawing rate and the default
// delay are written out by hand, so a change to those values has to be repeated here.
constexpr const char* kUsage =
    "usage: tarn-emulator --link PATH [--firmware X.Y.Z] [--png FILE] [--verbose]\n"
    "                     [--update-begin ready|silence|error] [--restart-delay SECONDS]\n"
    "                     [--comes-back new|old|never]\n"
    "Emulates a Tarn device on a pseudo-terminal reachable at PATH (start the\n"
    "app with --device PATH). It prints the line opening and closing, hello,\n"
    "page changes and HID reports; with --verbose, every frame both ways.\n"
    "With --png, FILE shows the panel as a 480 x 320 PNG, redrawn after each\n"
    "change (at most 10 times a second).\n"
    "A firmware update is answered ready (or not at all, or with an error) as\n"
    "--update-begin says; the image is checked at its end, and after it is\n"
    "verified the device restarts for --restart-delay seconds (2) and comes back\n"
    "with the new firmware, the old one or never, as --comes-back says.\n"
    "Commands on standard input, one a line:\n"
    "  tap X Y                     touch the panel at X, Y and let go\n"
    "  swipe left|right|up|down    draw a finger across the panel\n"
    "  button N                    press and release button N\n"
    "  unplug, plug                pull the cable, plug it in again\n";

bool isVersion(std::string_view text) {
    int parts = 0;
    size_t start = 0;
    for (;;) {
        size_t dot = text.find('.', start);
        std::string_view part =
            text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        if (part.empty() || part.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        ++parts;
        if (dot == std::string_view::npos) return parts == 3;
        start = dot + 1;
    }
}

// Ends with status 2 for wrong use, while a failure to start returns 1 from main. As it does not
// return, callers need no error path of their own.
[[noreturn]] void usageError(const std::string& message) {
    std::fprintf(stderr, "tarn-emulator: %s\n%s", message.c_str(), kUsage);
    std::exit(2);
}

// Matches the flag alone or followed by an equals sign, so --link and --link=PATH match but
// --linkage does not.
bool isFlag(std::string_view argument, std::string_view flag) {
    return argument.starts_with(flag) &&
           (argument.size() == flag.size() || argument[flag.size()] == '=');
}

// The line a person reads for a frame the app sent, or none for the
// frames only --verbose shows (pings, acknowledged chrome, neighbours, images).
std::optional<std::string> summaryOfReceived(const Frame& frame,
                                             std::optional<PageIndicatorPayload>& lastDots) {
    if (auto* p = frame.get<HelloAckPayload>())
        return std::string(p->ok ? "The app accepted the hello: \""
                                 : "The app refused the hello: \"") +
               p->msg + "\"";
    if (auto* p = frame.get<HidEmitPayload>()) {
        std::string line = "HID " + std::string(caseName(p->report)) + " report:";
        // The modifiers are printed for keyboard reports only; the key numbers follow for any
        // report.
        if (p->report == HidReport::keyboard) line += " mods " + std::to_string(p->mods) + ",";
        line += " keys";
        for (uint16_t key : p->keys) line += " " + std::to_string(key);
        return line;
    }
    auto pageLine = [](size_t ops) {
        return "Page on show changed: " + std::to_string(ops) +
               (ops == 1 ? " operation" : " operations");
    };
    if (auto* p = frame.get<PatchPayload>()) return pageLine(p->ops.size());
    // A patch for another slot does not change what is on show, so it falls through to the end and
    // prints nothing.
    if (auto* p = frame.get<PagePatchPayload>(); p && p->slot == PageSlot::current)
        return pageLine(p->ops.size());
    if (auto* p = frame.get<FwBeginPayload>())
        return "Firmware update " + std::to_string(p->id) + " to " + p->version + ": " +
               std::to_string(p->size) + " bytes";
    if (auto* p = frame.get<FwChunkPayload>())
        return "Firmware chunk at " + std::to_string(p->offset) + ", " +
               std::to_string(p->data.size()) + " bytes";
    if (auto* p = frame.get<FwEndPayload>())
        return "Firmware update " + std::to_string(p->id) + " ends";
    if (auto* p = frame.get<FwAbortPayload>())
        return "Firmware update " + std::to_string(p->id) + " aborted by the app";
    if (auto* p = frame.get<PageIndicatorPayload>()) {
        // Prints only when the number of pages or the index differs from the last indicator, so a
        // repeated one, or one that differs only in being visible, stays quiet. The last one is
        // stored before the early return.
        const bool same = lastDots && lastDots->pages == p->pages && lastDots->index == p->index;
        lastDots = *p;
        if (same) return std::nullopt;
        // The index counts from 0: index 0 of 3 pages prints as Page 1 of 3.
        return "Page " + std::to_string(p->index + 1) + " of " + std::to_string(p->pages);
    }
    return std::nullopt;
}

std::optional<std::string> summaryOfSent(const Frame& frame) {
    if (auto* p = frame.get<HelloPayload>())
        return "Hello sent: firmware " + p->fw + ", protocol " + std::to_string(p->pv);
    if (auto* p = frame.get<PageTurnPayload>())
        return "The device slid to the " + std::string(caseName(p->slot)) + " page (generation " +
               std::to_string(p->gen) + ")";
    if (auto* p = frame.get<FwStatusPayload>())
        return "Firmware update " + std::to_string(p->id) + ": " +
               std::string(caseName(p->state)) + (p->msg.empty() ? "" : " (" + p->msg + ")");
    // Only a snapshot that ended well is announced; a failed one prints nothing here.
    if (auto* p = frame.get<SnapshotEndPayload>(); p && p->ok)
        return "Snapshot sent (capture " + std::to_string(p->id) + ")";
    if (auto* p = frame.get<RejectedPayload>())
        return "Refused frame #" + std::to_string(p->seq) + " at operation " +
               std::to_string(p->index) + ": " + p->reason;
    return std::nullopt;
}

std::string done(const PanelCommand& command) {
    if (auto* tap = std::get_if<PanelCommand::Tap>(&command.value))
        return "Tapped " + std::to_string(tap->x) + ", " + std::to_string(tap->y);
    if (auto* swipe = std::get_if<PanelCommand::Swipe>(&command.value)) {
        // Indexed by the enumerator's value, so the names must stay in the order of
        // SwipeDirection.
        constexpr const char* kNames[] = {"left", "right", "up", "down"};
        return std::string("Swiped ") + kNames[static_cast<int>(swipe->direction)];
    }
    if (auto* button = std::get_if<PanelCommand::Button>(&command.value))
        return "Pressed button " + std::to_string(button->id);
    if (std::holds_alternative<PanelCommand::Unplug>(command.value)) return "Unplugged";
    // Plug is the one alternative left after the tests above.
    return "Plugged in";
}

}  // namespace

int main(int argc, char** argv) {
    std::string link;
    std::string png;
    bool verbose = false;
    EmulatorOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        // Returns the part after the equals sign, or else takes the next argument and advances i,
        // so that the loop does not read it again as a flag. --png= gives an empty string, which
        // the caller has to check for.
        auto value = [&](std::string_view flag) -> std::string {
            if (argument.size() > flag.size() && argument[flag.size()] == '=')
                return std::string(argument.substr(flag.size() + 1));
            if (i + 1 >= argc) usageError(std::string(flag) + " needs a value");
            return argv[++i];
        };
        // Returns at once, so the arguments after it are not checked and --link is not required.
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (argument == "--verbose" || argument == "-v") {
            verbose = true;
        } else if (isFlag(argument, "--link")) {
            link = value("--link");
        } else if (isFlag(argument, "--png")) {
            png = value("--png");
            if (png.empty()) usageError("--png needs a file name");
        } else if (isFlag(argument, "--firmware")) {
            options.firmware = value("--firmware");
            if (!isVersion(options.firmware))
                usageError("the firmware version must look like 0.6.1, not \"" + options.firmware +
                           "\"");
        } else if (isFlag(argument, "--update-begin")) {
            const std::string answer = value("--update-begin");
            using Begin = FirmwareMode::BeginAnswer;
            if (answer == "ready")
                options.firmwareMode.begin = Begin::ready;
            else if (answer == "silence")
                options.firmwareMode.begin = Begin::silence;
            else if (answer == "error")
                options.firmwareMode.begin = Begin::error;
            else
                usageError("--update-begin is ready, silence or error, not \"" + answer + "\"");
        } else if (isFlag(argument, "--restart-delay")) {
            const std::string text = value("--restart-delay");
            char* end = nullptr;
            const double seconds = std::strtod(text.c_str(), &end);
            // strtod leaves end at the first character it did not read, so 2s is refused. The
            // negated comparison also catches NaN, which compares false with everything, and
            // infinity fails the upper bound.
            if (text.empty() || *end != '\0' || !(seconds >= 0) || seconds > 3600)
                usageError("--restart-delay takes 0 to 3600 seconds, not \"" + text + "\"");
            options.firmwareMode.restartDelay = secondsDuration(seconds);
        } else if (isFlag(argument, "--comes-back")) {
            const std::string answer = value("--comes-back");
            using Back = FirmwareMode::ComesBack;
            if (answer == "new")
                options.firmwareMode.comesBack = Back::withNewVersion;
            else if (answer == "old")
                options.firmwareMode.comesBack = Back::withOldVersion;
            else if (answer == "never")
                options.firmwareMode.comesBack = Back::never;
            else
                usageError("--comes-back is new, old or never, not \"" + answer + "\"");
        } else {
            usageError("unknown argument \"" + std::string(argument) + "\"");
        }
    }
    // Also reached with --link= and nothing after it, which leaves the path empty.
    if (link.empty()) usageError("--link PATH is required");

    // Fonts for the panel's picture and its snapshots; nothing is ever shown
    // on a screen. Qt's remarks about the desktop session (such as a missing
    // runtime folder) are no concern of a device's and stay off its error output.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Done before the application object is made, like the choice of platform above, because Qt
    // picks its platform while that object is constructed.
    QLoggingCategory::setFilterRules("default.warning=false");
    // Static because QGuiApplication keeps a reference to the count for as long as it lives. A
    // count of 1 shows Qt the program's name only, so it does not try to read this program's
    // flags.
    static int guiArgc = 1;
    QGuiApplication gui(guiArgc, argv);

    // Signals are read below from a descriptor, never by the device's thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    // Blocked before the emulator starts, since threads inherit the mask of the thread that
    // creates them. signalfd needs the block as well: otherwise the signal's default action would
    // end the process before it could be read.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const int stopDescriptor = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (stopDescriptor < 0) {
        std::fprintf(stderr, "tarn-emulator: cannot wait for signals: %s\n", std::strerror(errno));
        return 1;
    }

    // Made on the device's thread once it runs; used and destroyed there only.
    std::unique_ptr<PanelPreview> preview;
    std::optional<PageIndicatorPayload> lastDots;
    // The zero of the times printed before each line. The steady clock does not jump when the
    // system's time is set.
    const auto started = std::chrono::steady_clock::now();
    // Called from the device's callbacks and from the command loop. Each line is a single printf,
    // which locks the stream, so two lines do not mix; the flush shows them at once even through a
    // pipe.
    auto print = [started](const std::string& line) {
        std::printf(
            "%10.3f  %s\n",
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
            line.c_str());
        std::fflush(stdout);
    };
    // The callbacks keep references to preview, lastDots and print. These are declared before the
    // emulator and so outlive it, as locals are destroyed in reverse order.
    auto emulator = PtyEmulator::start(link, options, [&](EmulatedDevice& device) {
        device.onReceived = [&](const EmulatedDevice::Record& record) {
            if (verbose)
                print("RX " + describeFrame(record.frame));
            else if (auto line = summaryOfReceived(record.frame, lastDots))
                print(*line);
            // Asked for after every received frame, whether or not it alters the panel; the
            // preview skips a drawing equal to the last one written. Without --png there is no
            // preview.
            if (preview) preview->changed();
        };
        device.onSent = [&](const Frame& frame) {
            if (verbose)
                print("TX " + describeFrame(frame));
            else if (auto line = summaryOfSent(frame))
                print(*line);
            // Of the frames the device sends, only a page turn is taken to change what is on show.
            if (preview && frame.get<PageTurnPayload>()) preview->changed();
        };
        device.onDropped = [&](const std::string& reason) { print("dropped: " + reason); };
        // Draws the panel afresh at each request, independent of --png and of the preview's
        // interval.
        device.framebuffer = [&device] { return panelFramebuffer(device); };
        device.onLine = [&](bool open) {
            print(open ? "The app opened the line" : "The app closed the line");
        };
    });
    if (!emulator) {
        std::fprintf(stderr, "tarn-emulator: %s\n", emulator.error().c_str());
        return 1;
    }
    std::printf("Emulated Tarn, firmware %s, at %s\n", options.firmware.c_str(), link.c_str());
    if (!png.empty()) {
        (*emulator)->call([&](EmulatedDevice& device) {
            preview = std::make_unique<PanelPreview>((*emulator)->scheduler(), png,
                                                     [&device] { return paintPanel(device); });
            // A failed write is reported and the emulator goes on running.
            preview->onError = [](const std::string& error) {
                std::fprintf(stderr, "tarn-emulator: %s\n", error.c_str());
            };
            // Asks for a first picture, so the file appears before the app has sent anything.
            preview->changed();
        });
        std::printf("The panel is drawn in %s\n", png.c_str());
    }
    std::printf("Type tap X Y, swipe left|right|up|down, button N, unplug or plug to use it.\n");
    std::fflush(stdout);

    // Carries out one typed line: a blank one is ignored, and an error from parsing or from
    // running goes to standard error without ending the program.
    auto run = [&](std::string_view line) {
        auto command = PanelCommand::parse(line, options.panelWidth, options.panelHeight);
        if (command && !*command) return;
        Result<Unit, std::string> result = Unit{};
        if (command)
            result = runPanelCommand(**emulator, **command);
        else
            result = fail(command.error());
        if (!result) {
            std::fprintf(stderr, "tarn-emulator: %s\n", result.error().c_str());
            return;
        }
        // Reached only after parsing and running both succeeded, so the command is there to be
        // read twice.
        print(done(**command));
        (*emulator)->call([&](EmulatedDevice&) {
            // A command can alter the panel without a frame arriving from the app, so the redraw
            // is asked for here too, on the device's thread.
            if (preview) preview->changed();
            return 0;
        });
    };

    // Commands until the end of the input; the device keeps running after it.
    int input = STDIN_FILENO;
    // Holds the start of a line whose end has not been read yet.
    std::string pending;
    for (;;) {
        pollfd fds[2] = {{stopDescriptor, POLLIN, 0}, {input, POLLIN, 0}};
        // Waits without a time limit, so the loop sleeps until a signal or some input arrives.
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Looked at before the input, so a stop request wins over commands still waiting. The
        // signal is not read from its descriptor, because the program ends anyway.
        if (fds[0].revents) break;
        // Tests for any event and not just readable data: a closed pipe may report only a hang-up,
        // and the read below then returns 0.
        if (!fds[1].revents) continue;
        char buffer[1024];
        ssize_t count = ::read(input, buffer, sizeof buffer);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count <= 0) {
            // A last line without a newline still runs. pending is emptied in the same step that
            // hands the line over.
            if (!pending.empty()) run(std::exchange(pending, {}));
            // Without this the closed input would be reported again and again, and the loop would
            // spin. From here on only a signal, or a failing poll, ends it.
            input = -1;  // poll ignores it from now on
            continue;
        }
        pending.append(buffer, static_cast<size_t>(count));
        // One read may bring several lines and part of another: after "tap 1 2", a newline and
        // "swi", the tap runs and "swi" waits for the next read.
        for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            run(line);
        }
        // Complete lines have been taken out by now, so this measures only the unfinished one;
        // many short commands at once are not refused.
        if (pending.size() > 4096) {
            std::fprintf(stderr, "tarn-emulator: a command line is at most 4096 bytes\n");
            pending.clear();
        }
    }
    ::close(stopDescriptor);
    (*emulator)->call([&](EmulatedDevice&) {
        // Destroyed here, on the thread that uses it and while its scheduler still exists. Left to
        // the end of main it would go after the emulator, with a reference to a scheduler already
        // gone.
        preview.reset();
        return 0;
    });
    return 0;
}
