// tarn-emulator: runs the emulated device by hand behind a link path and
// prints what the app sends, one line per frame, until interrupted; with
// --png it keeps a picture of the panel in a file.
#include <signal.h>

#include <QGuiApplication>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "emulator/panel/panel_painter.h"
#include "emulator/panel/panel_preview.h"
#include "emulator/pty_emulator.h"

using namespace tarn;

namespace {

constexpr const char* kUsage =
    "usage: tarn-emulator --link PATH [--firmware X.Y.Z] [--png FILE]\n"
    "Emulates a Tarn device on a pseudo-terminal reachable at PATH (start the\n"
    "app with --device PATH) and prints every frame it receives. With --png,\n"
    "FILE shows the panel as a 480 x 320 PNG, redrawn after each change (at\n"
    "most 10 times a second).\n";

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

[[noreturn]] void usageError(const std::string& message) {
    std::fprintf(stderr, "tarn-emulator: %s\n%s", message.c_str(), kUsage);
    std::exit(2);
}

bool isFlag(std::string_view argument, std::string_view flag) {
    return argument.starts_with(flag) &&
           (argument.size() == flag.size() || argument[flag.size()] == '=');
}

std::string describe(const Frame& frame) {
    std::string line =
        std::string(messageTypeName(frame.messageType())) + " #" + std::to_string(frame.q);
    if (auto* p = frame.get<PatchPayload>()) line += ", " + std::to_string(p->ops.size()) + " ops";
    if (auto* p = frame.get<PagePatchPayload>())
        line += ", slot " + std::string(caseName(p->slot)) + " gen " + std::to_string(p->gen) +
                ", " + std::to_string(p->ops.size()) + " ops";
    if (auto* p = frame.get<HidEmitPayload>()) {
        line +=
            ", " + std::string(caseName(p->report)) + " mods " + std::to_string(p->mods) + " keys";
        for (uint16_t key : p->keys) line += " " + std::to_string(key);
    }
    if (auto* p = frame.get<HelloAckPayload>())
        line +=
            ", pv " + std::to_string(p->pv) + (p->ok ? " ok " : " refused ") + "\"" + p->msg + "\"";
    if (auto* p = frame.get<AssetBeginPayload>())
        line += ", asset " + std::to_string(p->id) + " " + p->name + " " + std::to_string(p->size) +
                " bytes";
    if (auto* p = frame.get<AssetChunkPayload>())
        line += ", asset " + std::to_string(p->id) + " at " + std::to_string(p->offset) + ", " +
                std::to_string(p->data.size()) + " bytes";
    if (auto* p = frame.get<AssetEndPayload>()) line += ", asset " + std::to_string(p->id);
    if (auto* p = frame.get<BacklightPayload>()) line += ", level " + std::to_string(p->level);
    if (auto* p = frame.get<OrientationPayload>()) line += p->flipped ? ", flipped" : ", upright";
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    std::string link;
    std::string png;
    EmulatorOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string_view argument = argv[i];
        auto value = [&](std::string_view flag) -> std::string {
            if (argument.size() > flag.size() && argument[flag.size()] == '=')
                return std::string(argument.substr(flag.size() + 1));
            if (i + 1 >= argc) usageError(std::string(flag) + " needs a value");
            return argv[++i];
        };
        if (argument == "--help" || argument == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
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
        } else {
            usageError("unknown argument \"" + std::string(argument) + "\"");
        }
    }
    if (link.empty()) usageError("--link PATH is required");

    // Fonts for the panel picture; nothing is ever shown on a screen.
    std::unique_ptr<QGuiApplication> gui;
    if (!png.empty()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int guiArgc = 1;
        gui = std::make_unique<QGuiApplication>(guiArgc, argv);
    }

    // Signals are taken by sigwait below, never by the device's thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    // Made on the device's thread once it runs; used and destroyed there only.
    std::unique_ptr<PanelPreview> preview;
    const auto started = std::chrono::steady_clock::now();
    auto stamp = [started](MonoTime at) {
        char text[32];
        std::snprintf(text, sizeof text, "%10.3f",
                      std::chrono::duration<double>(at - started).count());
        return std::string(text);
    };
    auto emulator = PtyEmulator::start(link, options, [&](EmulatedDevice& device) {
        device.onReceived = [&](const EmulatedDevice::Record& record) {
            std::printf("%s  RX %s\n", stamp(record.at).c_str(), describe(record.frame).c_str());
            std::fflush(stdout);
            if (preview) preview->changed();
        };
        device.onDropped = [&](const std::string& reason) {
            std::printf("%s  dropped: %s\n", stamp(std::chrono::steady_clock::now()).c_str(),
                        reason.c_str());
            std::fflush(stdout);
        };
        device.onLine = [&](bool open) {
            std::printf("%s  the app %s the line\n",
                        stamp(std::chrono::steady_clock::now()).c_str(),
                        open ? "opened" : "closed");
            std::fflush(stdout);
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
            preview->onError = [](const std::string& error) {
                std::fprintf(stderr, "tarn-emulator: %s\n", error.c_str());
            };
            preview->changed();
        });
        std::printf("The panel is drawn in %s\n", png.c_str());
    }
    std::fflush(stdout);

    int received = 0;
    sigwait(&stopSignals, &received);
    (*emulator)->call([&](EmulatedDevice&) { preview.reset(); });
    return 0;
}
