#include "platform/linux/linux_screenshot_tool.h"

#include <cstdlib>
#include <filesystem>

#include "base/files.h"
#include "base/lifetime.h"
#include "base/unicode.h"
#include "platform/linux/xdg_workspace.h"

namespace tarn {
namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string toolOf(const std::string& program) {
    return std::filesystem::path(program).filename().string();
}

// A value of user-dirs.dirs: "$HOME/Pictures" or an absolute path, in quotes.
std::optional<std::string> picturesFolder(std::string_view text) {
    constexpr std::string_view key = "XDG_PICTURES_DIR=";
    std::optional<std::string> value;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = unicode::trimWhiteSpace(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (!line.starts_with(key)) continue;
        line.remove_prefix(key.size());
        if (line.size() >= 2 && line.front() == '"' && line.back() == '"')
            line = line.substr(1, line.size() - 2);
        value = std::string(line);
    }
    if (!value) return std::nullopt;
    // Set to the home folder itself: the folder is disabled.
    if (*value == "$HOME" || *value == "$HOME/") return std::nullopt;
    if (value->starts_with("$HOME/")) return "~" + value->substr(5);
    if (value->starts_with("/")) return value;
    return std::nullopt;
}

// Whether the user picks what is taken (an area or a window).
bool userPicks(const ScreenshotRequest& request) {
    return request.mode != ScreenshotMode::fullScreen;
}

}  // namespace

// The steps of one capture, each a program; the first that fails ends it.
struct LinuxScreenshotTool::Chain : std::enable_shared_from_this<Chain> {
    ProcessRunner& processes;
    std::function<void(Outcome)> done;
    TaskHandle current;
    // Ended by the first outcome or by a cancel.
    LifetimeGuard pending;

    Chain(ProcessRunner& p, std::function<void(Outcome)> d) : processes(p), done(std::move(d)) {}

    void finish(Outcome outcome) {
        if (!pending.end()) return;
        auto callback = std::move(done);
        callback(std::move(outcome));
    }

    // `next` gets the output of a successful step; without one, the step ends the chain.
    void step(ProcessRequest request, std::function<void(ProcessResult)> next = nullptr) {
        std::string tool = toolOf(request.program);
        auto self = shared_from_this();
        auto started = processes.run(std::move(request), [self, tool, next](ProcessResult result) {
            if (!self->pending.alive()) return;
            if (!result.succeeded() || !next)
                self->finish({tool, std::nullopt, std::move(result)});
            else
                next(std::move(result));
        });
        if (!started) return finish({tool, started.error(), {}});
        current = std::move(started).value();
    }

    // wl-copy stays behind to serve the clipboard, so only its start is awaited.
    void copyImage(std::string png) {
        auto self = shared_from_this();
        auto launched = processes.launch(
            {.program = "wl-copy", .arguments = {"--type", "image/png"}, .input = std::move(png)},
            [self](ProcessResult result) {
                self->finish({"wl-copy", std::nullopt, result});
            });
        if (!launched) finish({"wl-copy", launched.error(), {}});
    }

    TaskHandle handle() {
        return TaskHandle(pending.lifetime(), [self = shared_from_this()] {
            self->pending.end();
            self->current.cancel();
        });
    }
};

LinuxScreenshotTool::LinuxScreenshotTool(ProcessRunner& processes, ScreenshotPortal* portal)
    : processes_(processes), portal_(portal) {}

std::optional<std::string> LinuxScreenshotTool::savedLocation() {
    std::string config = environment("XDG_CONFIG_HOME");
    if (!config.starts_with("/")) config = environment("HOME") + "/.config";
    auto text = files::readRegular(std::filesystem::path(config) / "user-dirs.dirs", 64 * 1024);
    if (!text) return std::nullopt;
    return picturesFolder(*text);
}

TaskHandle LinuxScreenshotTool::capture(ScreenshotRequest request,
                                        std::function<void(Outcome)> done) {
    if (portal_ && portal_->available())
        return portal_->capture(userPicks(request), request.file, std::move(done));
    if (findProgram("gnome-screenshot")) return withGnomeScreenshot(request, std::move(done));
    if (findProgram("grim")) return withGrim(request, std::move(done));
    done({kNoScreenshotTool, LaunchError{kNoScreenshotTool, ENOENT}, {}});
    return {};
}

TaskHandle LinuxScreenshotTool::withGnomeScreenshot(const ScreenshotRequest& request,
                                                    std::function<void(Outcome)> done) {
    std::vector<std::string> arguments;
    // It cannot let the user pick a window; the window in front is the closest.
    if (userPicks(request))
        arguments.push_back(request.mode == ScreenshotMode::window ? "-w" : "-a");
    if (request.file)
        arguments.insert(arguments.end(), {"-f", *request.file});
    else
        arguments.push_back("-c");
    auto chain = std::make_shared<Chain>(processes_, std::move(done));
    auto handle = chain->handle();
    chain->step({.program = "gnome-screenshot", .arguments = std::move(arguments)});
    return handle;
}

TaskHandle LinuxScreenshotTool::withGrim(const ScreenshotRequest& request,
                                         std::function<void(Outcome)> done) {
    auto chain = std::make_shared<Chain>(processes_, std::move(done));
    auto handle = chain->handle();
    auto grim = [chain, file = request.file](std::optional<std::string> area) {
        std::vector<std::string> arguments;
        if (area) arguments.insert(arguments.end(), {"-g", *area});
        arguments.push_back(file.value_or("-"));
        if (file) return chain->step({.program = "grim", .arguments = std::move(arguments)});
        chain->step({.program = "grim", .arguments = std::move(arguments)},
                    [chain](ProcessResult png) { chain->copyImage(std::move(png.output)); });
    };
    if (!userPicks(request)) {
        grim(std::nullopt);
    } else {
        // slurp picks an area (a window is picked as an area too) and prints it.
        chain->step({.program = "slurp"}, [grim](ProcessResult picked) {
            grim(std::string(unicode::trimWhiteSpace(picked.output)));
        });
    }
    return handle;
}

}  // namespace tarn
