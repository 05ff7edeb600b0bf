/*
 * Answers questions about a parsed screen by walking its widgets and conditions: which template
 * keys it reads, which sources those belong to, how many device nodes it takes and when the next
 * animation frame is due. sourceUses builds on referencedKeys, so a template left out there also
 * makes its source look unread. nextFrameDelay runs box and sprite frames through animationStep,
 * which turns elapsed time into a frame. Nothing is cached; each call works from the screen's
 * fields.
 */
#include "screens/custom_screen.h"

#include <algorithm>
#include <cmath>

#include "base/overloaded.h"
#include "screens/template.h"

namespace tarn {
namespace {


void insertKeys(std::set<std::string>& keys, std::string_view text) {
    for (auto& key : Template::keys(text)) keys.insert(std::move(key));
}

template <typename Frames>
std::vector<double> durations(const Frames& frames) {
    std::vector<double> out;
    for (const auto& frame : frames) out.push_back(frame.duration);
    return out;
}

}  // namespace

std::string ScreenIssue::text() const {
    return path.empty() ? message : path + ": " + message;
}

std::string ScreenIssue::id() const {
    return file + "|" + path + "|" + message;
}

std::set<std::string> CustomScreen::referencedKeys() const {
    std::set<std::string> keys;
    for (const auto& [index, condition] : conditions) insertKeys(keys, condition.templateText);
    for (const auto& widget : widgets) {
        std::visit(Overloaded{
                       [&](const TextWidget& w) {
                           insertKeys(keys, w.text);
                           // A rule without `by` judges the widget's own text, whose keys are
                           // already in the set.
                           if (w.rule && w.rule->by) insertKeys(keys, *w.rule->by);
                       },
                       [&](const BarWidget& w) { insertKeys(keys, w.value); },
                       [&](const SparklineWidget& w) { insertKeys(keys, w.value); },
                       [&](const ButtonWidget& w) {
                           insertKeys(keys, w.label);
                           // The renderer fills in placeholders in a button's address too, so the
                           // sources behind them must count as read.
                           if (const std::string* url = w.action.url()) insertKeys(keys, *url);
                       },
                       [](const BoxWidget&) {},
                       [](const SpriteWidget&) {},
                   },
                   widget);
    }
    return keys;
}

std::map<std::string, CustomScreen::SourceUse> CustomScreen::sourceUses() const {
    std::set<std::string, std::less<>> names;
    for (const auto& source : sources) names.insert(source.key);
    std::map<std::string, SourceUse> uses;
    for (const auto& key : referencedKeys()) {
        const auto resolved = Template::resolve(key, names);
        if (!resolved) continue;
        // One key may read a path of a source and another the whole of it; then both `whole` and
        // `paths` are set.
        SourceUse& use = uses[resolved->source];
        if (resolved->path) {
            use.paths.insert(*resolved->path);
        } else {
            use.whole = true;
        }
    }
    return uses;
}

std::set<std::string> CustomScreen::sparklineKeys() const {
    std::set<std::string> keys;
    for (const auto& widget : widgets) {
        if (const auto* sparkline = std::get_if<SparklineWidget>(&widget)) {
            auto found = Template::keys(sparkline->value);
            // sparklineSeries looks a history up under this same first key, so the two have to
            // choose alike.
            if (!found.empty()) keys.insert(std::move(found.front()));
        }
    }
    return keys;
}

std::vector<CustomScreen::SpriteWidget> CustomScreen::spriteSheets() const {
    std::vector<SpriteWidget> sprites;
    for (const auto& widget : widgets) {
        // A sheet used twice is listed twice, because the layout gives each sprite widget its own
        // run of asset ids.
        if (const auto* sprite = std::get_if<SpriteWidget>(&widget)) sprites.push_back(*sprite);
    }
    return sprites;
}

std::optional<double> CustomScreen::nextFrameDelay(double elapsed) const {
    std::optional<double> soonest;
    auto consider = [&](const std::vector<double>& frameDurations) {
        if (auto step = animationStep(frameDurations, elapsed)) {
            if (!soonest || step->remaining < *soonest) soonest = step->remaining;
        }
    };
    for (const auto& widget : widgets) {
        if (const auto* box = std::get_if<BoxWidget>(&widget)) consider(durations(box->frames));
        if (const auto* sprite = std::get_if<SpriteWidget>(&widget)) {
            consider(durations(sprite->frames));
        }
    }
    return soonest;
}

int64_t CustomScreen::nodeCount() const {
    int64_t count = 0;
    for (const auto& widget : widgets) {
        count += std::visit(
            Overloaded{
                [](const TextWidget&) -> int64_t { return 1; },
                [](const BoxWidget&) -> int64_t { return 1; },
                [](const SpriteWidget&) -> int64_t { return 1; },
                [](const BarWidget&) -> int64_t { return 2; },
                [](const ButtonWidget& w) -> int64_t {
                    return 1 + (w.icon ? 1 : 0) + (w.label.empty() ? 0 : 1);
                },
                [](const SparklineWidget& w) -> int64_t { return 2 * int64_t{w.points}; },
            },
            widget);
    }
    return count;
}

// Wraps elapsed into one cycle and walks the frames until the remainder falls inside one. With
// durations 2 and 3 and 13 s elapsed, the remainder is 3; frame 0 takes off 2, and the 1 left lies
// in frame 1 with 2 s to go.
std::optional<AnimationStep> animationStep(const std::vector<double>& durations, double elapsed) {
    if (durations.size() < 2) return std::nullopt;
    double total = 0;
    for (double d : durations) total += d;
    // Written as a negation so that a NaN total is turned away as well as zero or less.
    if (!(total > 0)) return std::nullopt;
    const double t = elapsed >= 0 ? elapsed : 0;  // also for NaN
    double r = std::fmod(t, total);
    for (size_t i = 0; i < durations.size(); ++i) {
        if (r < durations[i]) return AnimationStep{i, durations[i] - r};
        r -= durations[i];
    }
    // Rounding ran past the last frame: the cycle starts again.
    return AnimationStep{0, durations[0]};
}

}  // namespace tarn
