/*
 * Turns a custom screen and the current template values into patch operations for the device.
 * layout() sends each widget through a WidgetWriter, which emits the operations and records in a
 * Layout the parts that values or time can change. diff() compares two such layouts and emits only
 * changed properties, so both must come from the same screen: node ids follow from a widget's
 * index, and diff() neither creates nor removes nodes. pageOps() draws the whole page from
 * nothing, and buttonAt() finds a touched button in a layout's button list.
 */
#include "screens/custom_screen_renderer.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "base/overloaded.h"
#include "base/url.h"
#include "pages/device_icon.h"
#include "pages/montserrat_metrics.h"
#include "pages/page_vocabulary.h"
#include "pages/screen_builder.h"

namespace tarn {

// The address is judged after the placeholders are filled in, since only then is it complete. A
// failed rendering or a result that is not a web address gives an openURL action with an empty
// address; an action without placeholders comes back as it was.
MacroAction resolvingPlaceholders(const MacroAction& action, const Template::Values& values) {
    const std::string* url = action.url();
    if (!url || Template::keys(*url).empty()) return action;
    const auto rendered = Template::renderForURL(*url, values);
    if (!rendered) return MacroAction::openURL("");
    const auto parsed = Url::parse(*rendered);
    if (!parsed || !parsed->isWeb()) return MacroAction::openURL("");
    return MacroAction::openURL(*rendered);
}

namespace CustomScreenRenderer {
namespace {

using namespace PropKey;

constexpr int kIconFontSize = 24;
constexpr uint32_t kFirstSpriteAsset = 32;
constexpr int kSpriteWidth = 120;
constexpr int kSpriteHeight = 112;
constexpr Color kDefaultBarColor = Palette::accent;

std::vector<PropEntry> rectProps(const Rect& rect) {
    return {intProp(x, rect.x), intProp(y, rect.y), intProp(w, rect.w), intProp(h, rect.h)};
}

std::vector<PropEntry> rectProps(const Rect& rect, std::initializer_list<PropEntry> more) {
    auto props = rectProps(rect);
    props.insert(props.end(), more);
    return props;
}

// Emits one widget's operations into `ops`.
class WidgetWriter {
public:
    WidgetWriter(const Template::Values& values, Layout& layout, std::vector<PatchOp>& ops,
                 double elapsed)
        : values_(values), layout_(layout), ops_(ops), elapsed_(elapsed) {}

    uint32_t node = 0;
    uint16_t place = 0;
    size_t index = 0;
    bool hidden = false;
    uint32_t spriteBase = 0;

    void operator()(const CustomScreen::TextWidget& text) {
        std::string s = Template::render(text.text, values_);
        if (s.empty()) s = "--";
        int width = text.width ? *text.width : std::max(kPanelWidth - text.x, 1);
        int left = text.x;
        // Alignment is done by moving the node and shrinking it to the measured text. With x 20,
        // width 200 and text 80 wide, centring puts it at 20 + 60 = 80 and right alignment at 140.
        // The position thus depends on the text, which is why x and width go into the layout.
        if (text.alignment != CustomScreen::Alignment::left) {
            const int measured =
                std::max(std::min(MontserratMetrics::width(s, text.fontSize), width), 1);
            left += text.alignment == CustomScreen::Alignment::center ? (width - measured) / 2
                                                                      : width - measured;
            width = measured;
        }
        std::optional<Color> picked;
        if (text.rule) picked = pickColor(s, values_, *text.rule);
        const Color color = picked.value_or(text.color);

        create(node, NodeKind::label, NodeId::pageRoot, place);
        ops_.push_back(PatchOp::setProps(
            node, {intProp(x, left), intProp(y, text.y), intProp(w, width),
                   intProp(h, std::max(text.height, 1)), colorProp(textColor, color),
                   intProp(fontSize, text.fontSize)}));
        ops_.push_back(PatchOp::setText(node, s));
        layout_.labels.push_back({node, s, left, width, color});
    }

    void operator()(const CustomScreen::BoxWidget& box) {
        Rect rect = box.rect;
        Color background = box.background;
        // Without an animation the box keeps its own rect and background, whatever a lone frame
        // says, and needs no entry in the layout's boxes because neither can change.
        if (const auto frame = boxFrame(box, elapsed_)) {
            rect = frame->rect;
            background = frame->background;
            layout_.boxes.push_back({node, rect, background});
        }
        create(node, NodeKind::cont, NodeId::pageRoot, place);
        ops_.push_back(PatchOp::setProps(
            node,
            rectProps(rect, {colorProp(bg, background), colorProp(borderColor, box.border),
                             intProp(borderWidth, box.borderWidth), intProp(radius, box.radius)})));
    }

    void operator()(const CustomScreen::BarWidget& bar) {
        create(node, NodeKind::cont, NodeId::pageRoot, place);
        ops_.push_back(PatchOp::setProps(
            node, rectProps(bar.rect,
                            {colorProp(bg, bar.track), colorProp(borderColor, bar.border),
                             intProp(borderWidth, bar.borderWidth), intProp(radius, bar.radius)})));
        const Rect fill = barFill(bar, values_);
        const Color color = barColor(bar, values_).color;
        const uint32_t fillNode = node + 1;
        create(fillNode, NodeKind::cont, node, 0);
        ops_.push_back(PatchOp::setProps(
            fillNode, rectProps(fill, {colorProp(bg, color), colorProp(borderColor, color),
                                       intProp(borderWidth, 0),
                                       intProp(radius, std::max(bar.radius - bar.inset, 0))})));
        layout_.boxes.push_back({fillNode, fill, color});
    }

    void operator()(const CustomScreen::ButtonWidget& button) {
        create(node, NodeKind::btn, NodeId::pageRoot, place);
        ops_.push_back(PatchOp::setProps(
            node,
            rectProps(button.rect,
                      {colorProp(bg, button.background), colorProp(borderColor, button.border),
                       intProp(borderWidth, button.borderWidth), intProp(radius, button.radius)})));
        const int innerW = std::max(button.rect.w - 2 * button.borderWidth, 1);
        const int innerH = std::max(button.rect.h - 2 * button.borderWidth, 1);

        // Whether there is a label depends on the template, not on what it renders to: a label
        // that comes out empty shows dashes. So the button keeps the same nodes whatever the
        // values are.
        std::optional<std::string> label;
        if (!button.label.empty()) {
            label = Template::render(button.label, values_);
            if (label->empty()) label = "--";
        }
        const int labelHeight = label ? ScreenBuilder::lineHeight(button.fontSize) : 0;
        const int iconHeight = button.icon ? ScreenBuilder::lineHeight(kIconFontSize) : 0;
        const int gap = label && button.icon ? 4 : 0;
        // Icon, gap and label are centred as one block. With 60 inside, line heights of 28 and 16
        // and the gap of 4, spare is 12, the icon starts at 6 and the label at 38. A block too
        // tall starts at 0 and runs over the bottom; a spare of -1 also gives 0, by integer
        // division.
        const int spare = innerH - iconHeight - gap - labelHeight;
        const int top = spare < -1 ? 0 : spare / 2;

        if (button.icon) {
            const std::string glyph = button.icon->glyph();
            int iconWidth = std::min(MontserratMetrics::width(glyph, kIconFontSize), innerW);
            if (iconWidth <= 0) iconWidth = 1;
            create(node + 1, NodeKind::label, node, 0);
            ops_.push_back(PatchOp::setProps(
                node + 1, {intProp(x, (innerW - iconWidth) / 2), intProp(y, top),
                           intProp(w, iconWidth), intProp(h, std::max(iconHeight, 1)),
                           colorProp(textColor, button.color), intProp(fontSize, kIconFontSize)}));
            ops_.push_back(PatchOp::setText(node + 1, glyph));
        }
        if (label) {
            const int labelWidth =
                std::max(std::min(MontserratMetrics::width(*label, button.fontSize), innerW), 1);
            const int left = (innerW - labelWidth) / 2;
            create(node + 2, NodeKind::label, node, button.icon ? 1 : 0);
            ops_.push_back(PatchOp::setProps(
                node + 2,
                {intProp(x, left), intProp(y, top + iconHeight + gap), intProp(w, labelWidth),
                 intProp(h, std::max(labelHeight, 1)), colorProp(textColor, button.color),
                 intProp(fontSize, button.fontSize)}));
            ops_.push_back(PatchOp::setText(node + 2, *label));
            // Colour 0 is not the one drawn. A button's text colour does not depend on values, and
            // equal zeros keep diff() from sending one.
            layout_.labels.push_back({node + 2, *label, left, labelWidth, 0});
        }
        // The touch list holds visible buttons only, with addresses already filled in from this
        // layout's values, so after a value changes a press needs the newer layout's list.
        if (!hidden) {
            std::string title = label         ? *label
                                : button.icon ? std::string(button.icon->displayName())
                                              : std::string("Button");
            layout_.buttons.push_back(
                {button.rect, resolvingPlaceholders(button.action, values_), std::move(title)});
        }
    }

    void operator()(const CustomScreen::SpriteWidget& sprite) {
        int cell = 0;
        if (const auto animated = spriteCell(sprite.frames, elapsed_)) {
            cell = *animated;
        } else if (!sprite.frames.empty()) {
            cell = sprite.frames.front().cell;
        }
        // Asset ids run on from sprite to sprite: after one sprite with 4 cells, cell 1 of the
        // next is 32 + 4 + 1 = 37.
        const auto asset = static_cast<uint32_t>(kFirstSpriteAsset + spriteBase + cell);
        if (sprite.frames.size() >= 2) layout_.sprites.push_back({node, asset});
        create(node, NodeKind::image, NodeId::pageRoot, place);
        ops_.push_back(PatchOp::setProps(
            node, {intProp(x, sprite.x), intProp(y, sprite.y), intProp(w, kSpriteWidth),
                   intProp(h, kSpriteHeight), intProp(assetId, static_cast<int32_t>(asset))}));
    }

    void operator()(const CustomScreen::SparklineWidget& sparkline) {
        create(node, NodeKind::cont, NodeId::pageRoot, place);
        ops_.push_back(PatchOp::setProps(
            node, rectProps(sparkline.rect, {colorProp(bg, sparkline.background),
                                             intProp(borderWidth, 0), intProp(radius, 0)})));
        // The number and order of bars depend only on `points`, so bar j keeps its node id from
        // one layout to the next and diff() can move it.
        const auto bars = sparklineBars(values_, sparkline);
        for (size_t j = 0; j < bars.size(); ++j) {
            const uint32_t id = sparklineBarNode(index, j);
            create(id, NodeKind::cont, node, static_cast<uint16_t>(j));
            ops_.push_back(PatchOp::setProps(
                id, rectProps(bars[j], {colorProp(bg, sparkline.color), intProp(borderWidth, 0),
                                        intProp(radius, 0)})));
            layout_.boxes.push_back({id, bars[j], sparkline.color});
        }
    }

private:
    void create(uint32_t id, std::string_view kind, uint32_t parent, uint16_t at) {
        ops_.push_back(PatchOp::create(id, std::string(kind), parent, at));
    }

    const Template::Values& values_;
    Layout& layout_;
    std::vector<PatchOp>& ops_;
    double elapsed_;
};

template <typename Frames>
std::optional<size_t> animatedFrame(const Frames& frames, double elapsed) {
    std::vector<double> durations;
    durations.reserve(frames.size());
    for (const auto& frame : frames) durations.push_back(frame.duration);
    const auto step = animationStep(durations, elapsed);
    if (!step) return std::nullopt;
    return step->frame;
}

template <typename Element>
std::map<uint32_t, const Element*> byID(const std::vector<Element>& elements) {
    std::map<uint32_t, const Element*> out;
    for (const auto& element : elements) out.emplace(element.id, &element);
    return out;
}

// Calls change(old, new) for each element of `next` whose id `old` also has.
template <typename Element, typename Change>
void eachMatched(const std::vector<Element>& old, const std::vector<Element>& next, Change change) {
    const auto before = byID(old);
    // An id found in only one of the lists is passed over, so `change` never gets an element
    // without its counterpart.
    for (const auto& element : next) {
        if (auto it = before.find(element.id); it != before.end()) change(*it->second, element);
    }
}

}  // namespace

uint32_t widgetNode(size_t index) {
    // Three ids per widget, the most that a button needs: widget 4 has 1012, its icon 1013 and its
    // label 1014, and widget 5 starts at 1015.
    return static_cast<uint32_t>(1000 + 3 * index);
}

uint32_t sparklineBarNode(size_t index, size_t bar) {
    // Sparkline bars can outnumber those three ids, so they have a range of their own with 64 per
    // widget. That is enough for 32 points, which make 63 bars; more points would run into the
    // next widget's ids.
    return static_cast<uint32_t>(20000 + 64 * index + bar);
}

// Entries are appended to `layout` and never cleared, so it should come in empty. Each widget
// makes one child of the page node, hidden or not, which keeps places consecutive from firstIndex
// and lets a later diff show or hide it with one property.
std::vector<PatchOp> layout(const CustomScreen& screen, const Template::Values& values,
                            uint16_t firstIndex, Layout& layout, double elapsed) {
    std::vector<PatchOp> ops;
    WidgetWriter writer(values, layout, ops, elapsed);
    uint32_t spriteBase = 0;
    for (size_t i = 0; i < screen.widgets.size(); ++i) {
        const auto& widget = screen.widgets[i];
        writer.index = i;
        writer.node = widgetNode(i);
        writer.place = static_cast<uint16_t>(firstIndex + i);
        writer.spriteBase = spriteBase;
        writer.hidden = false;
        if (auto it = screen.conditions.find(i); it != screen.conditions.end()) {
            const bool truthy =
                Template::isTruthy(Template::render(it->second.templateText, values));
            // Hidden when the truth of the text equals hidesWhenTrue: a true "hidden" condition
            // hides, and so does a false "visible" one.
            writer.hidden = truthy == it->second.hidesWhenTrue;
            layout.presences.push_back({writer.node, writer.hidden});
        }
        std::visit(writer, widget);
        if (writer.hidden) ops.push_back(PatchOp::setProps(writer.node, {boolProp(hidden, true)}));
        // Cells of hidden sprites count too, so asset ids follow the order of spriteSheets() and
        // do not shift with the conditions.
        if (const auto* sprite = std::get_if<CustomScreen::SpriteWidget>(&widget))
            spriteBase += static_cast<uint32_t>(sprite->count);
    }
    return ops;
}

std::vector<PatchOp> pageOps(const CustomScreen& screen, const Template::Values& values,
                             const PageIndicator& indicator, const std::string& clockText) {
    std::vector<PatchOp> ops{
        PatchOp::setProps(NodeId::root, {colorProp(bg, screen.background)}),
        PatchOp::create(NodeId::pageRoot, std::string(NodeKind::cont), NodeId::root, 0),
        PatchOp::setProps(NodeId::pageRoot,
                          rectProps({0, 0, kPanelWidth, kPanelHeight},
                                    {colorProp(bg, screen.background), intProp(borderWidth, 0),
                                     intProp(radius, 0)})),
    };
    // Places are handed out in turn: two for the clock and USB nodes when they are drawn here,
    // then one per dot, then the widgets. With a header and 3 dots the first widget gets place 5.
    uint16_t headerCount = 0;
    if (!indicator.drawnByDevice) {
        auto header = ScreenBuilder::statusBarOps(kClockNode, kUsbNode, 0, clockText);
        ops.insert(ops.end(), header.begin(), header.end());
        headerCount = 2;
    }
    auto dots = ScreenBuilder::pageDots(indicator, kFirstDotNode, headerCount);
    ops.insert(ops.end(), dots.begin(), dots.end());
    const auto firstIndex = static_cast<uint16_t>(headerCount + indicator.dots().size());
    Layout unused;
    auto widgets = layout(screen, values, firstIndex, unused, 0);
    ops.insert(ops.end(), std::make_move_iterator(widgets.begin()),
               std::make_move_iterator(widgets.end()));
    return ops;
}

std::vector<PatchOp> diff(const Layout& old, const Layout& next) {
    std::vector<PatchOp> ops;
    eachMatched(old.boxes, next.boxes, [&](const Box& before, const Box& after) {
        std::vector<PropEntry> changed;
        if (before.rect.x != after.rect.x) changed.push_back(intProp(x, after.rect.x));
        if (before.rect.y != after.rect.y) changed.push_back(intProp(y, after.rect.y));
        if (before.rect.w != after.rect.w) changed.push_back(intProp(w, after.rect.w));
        if (before.rect.h != after.rect.h) changed.push_back(intProp(h, after.rect.h));
        // Border colour is not compared, although a bar fill's follows its background, since the
        // fill's border is 0 wide.
        if (before.background != after.background)
            changed.push_back(colorProp(bg, after.background));
        if (!changed.empty()) ops.push_back(PatchOp::setProps(after.id, std::move(changed)));
    });
    eachMatched(old.sprites, next.sprites, [&](const Sprite& before, const Sprite& after) {
        if (before.assetID != after.assetID)
            ops.push_back(PatchOp::setProps(
                after.id, {intProp(assetId, static_cast<int32_t>(after.assetID))}));
    });
    eachMatched(old.presences, next.presences, [&](const Presence& before, const Presence& after) {
        if (before.isHidden != after.isHidden)
            ops.push_back(PatchOp::setProps(after.id, {boolProp(hidden, after.isHidden)}));
    });
    eachMatched(old.labels, next.labels, [&](const Label& before, const Label& after) {
        if (before.color != after.color)
            ops.push_back(PatchOp::setProps(after.id, {colorProp(textColor, after.color)}));
        // A new text can shift a centred or right-aligned label, so x and width are compared apart
        // from the text and sent as a pair.
        if (before.x != after.x || before.width != after.width)
            ops.push_back(
                PatchOp::setProps(after.id, {intProp(x, after.x), intProp(w, after.width)}));
        if (before.text != after.text) ops.push_back(PatchOp::setText(after.id, after.text));
    });
    return ops;
}

std::optional<Button> buttonAt(uint16_t x, uint16_t y, const std::vector<Button>& buttons) {
    // Searched from the end because later widgets are drawn over earlier ones. The right and
    // bottom edges are left out: a button at x 10 with width 50 takes 10 to 59, so one at x 60
    // begins without overlap.
    for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
        const Rect& r = it->rect;
        if (r.x <= x && x < r.x + r.w && r.y <= y && y < r.y + r.h) return *it;
    }
    return std::nullopt;
}

std::optional<Color> pickColor(std::string_view text, const Template::Values& values,
                               const CustomScreen::ColorRule& rule) {
    const std::string value = rule.by ? Template::render(*rule.by, values) : std::string(text);
    const size_t first = value.find_first_not_of(" \t");
    const std::string_view trimmed =
        first == std::string::npos
            ? std::string_view()
            : std::string_view(value).substr(first, value.find_last_not_of(" \t") - first + 1);
    // Lower-cased as the reader lower-cases the texts it matches.
    const std::string key = Template::apply(Template::Formatter::lower, trimmed, std::nullopt);
    for (const auto& match : rule.matches)
        if (match.text == key) return match.color;
    const auto number = Template::leadingNumber(value);
    if (!number) return std::nullopt;
    // Looks from the highest stop down: with stops at 0, 50 and 80 a reading of 72 takes the
    // colour at 50. Below the lowest stop there is none, and the text widget falls back to its own
    // colour.
    for (auto it = rule.stops.rbegin(); it != rule.stops.rend(); ++it)
        if (it->at <= *number) return it->color;
    return std::nullopt;
}

namespace {

std::optional<double> barReading(const CustomScreen::BarWidget& bar,
                                 const Template::Values& values) {
    return Template::leadingNumber(Template::render(bar.value, values));
}

}  // namespace

BarColor barColor(const CustomScreen::BarWidget& bar, const Template::Values& values) {
    double percent = 0;
    // The >= 0 test also fails for NaN, so a missing, negative or undefined reading counts as 0
    // percent. Too high a reading is held at 100.
    if (const auto n = barReading(bar, values); n && bar.max > 0 && *n / bar.max >= 0)
        percent = std::min(*n / bar.max, 1.0) * 100;
    if (bar.stops.empty()) return {kDefaultBarColor, percent};
    // For 150 of max 200 the percentage is 75, which with stops at 0, 70 and 90 picks the one at
    // 70. Unlike in pickColor, a value below the lowest stop takes that stop's colour.
    for (auto it = bar.stops.rbegin(); it != bar.stops.rend(); ++it)
        if (percent >= it->at) return {it->color, percent};
    return {bar.stops.front().color, percent};
}

Rect barFill(const CustomScreen::BarWidget& bar, const Template::Values& values) {
    double fraction = 0;
    if (const auto n = barReading(bar, values); n && bar.max > 0)
        fraction = std::clamp(*n / bar.max, 0.0, 1.0);
    // With width 104 and inset 2 the inside is 100, so a reading of 75 percent fills 75. The fill
    // stays at least 1 wide even at zero.
    const int innerW = std::max(bar.rect.w - 2 * bar.inset, 1);
    const int innerH = std::max(bar.rect.h - 2 * bar.inset, 1);
    const int width = std::max(static_cast<int>(std::round(innerW * fraction)), 1);
    return {bar.inset, bar.inset, width, innerH};
}

std::optional<CustomScreen::BoxFrame> boxFrame(const CustomScreen::BoxWidget& box, double elapsed) {
    const auto frame = animatedFrame(box.frames, elapsed);
    if (!frame) return std::nullopt;
    return box.frames[*frame];
}

std::optional<int> spriteCell(const std::vector<CustomScreen::SpriteFrame>& frames,
                              double elapsed) {
    const auto frame = animatedFrame(frames, elapsed);
    if (!frame) return std::nullopt;
    return frames[*frame].cell;
}

std::vector<double> sparklineSeries(const CustomScreen::SparklineWidget& sparkline,
                                    const Template::Values& values) {
    auto rendered = Template::numbers(Template::render(sparkline.value, values));
    // Two or more numbers in the rendered text are a series of their own. Otherwise the history
    // stored under the first key is used, and if that holds no numbers, the single reading or
    // nothing.
    if (rendered.size() >= 2) return rendered;
    const auto keys = Template::keys(sparkline.value);
    if (keys.empty()) return rendered;
    std::vector<double> history;
    if (auto it = values.find(Template::historyKey(keys.front())); it != values.end())
        history = Template::numbers(it->second);
    return history.empty() ? rendered : history;
}

std::vector<Rect> sparklineBars(const Template::Values& values,
                                const CustomScreen::SparklineWidget& sparkline) {
    const int points = sparkline.points;
    if (points <= 0) return {};
    const auto series = sparklineSeries(sparkline, values);
    const size_t k = std::min(series.size(), static_cast<size_t>(points));
    const std::vector<double> shown(series.end() - static_cast<std::ptrdiff_t>(k), series.end());

    double lo = 0;
    double hi = 0;
    if (!shown.empty()) {
        lo = *std::min_element(shown.begin(), shown.end());
        hi = *std::max_element(shown.begin(), shown.end());
    }
    // Fixed limits replace the readings' own one by one. If that leaves hi at or below lo, as with
    // min 50 and readings no higher than 40, the line is drawn flat at half height.
    lo = sparkline.min.value_or(lo);
    hi = sparkline.max.value_or(hi);

    // The line is 2 thick, so levels run from 0 to the height less 2: in a rect 32 high the lowest
    // line is at 30 and covers 30 and 31.
    const int height = std::max(sparkline.rect.h - 2, 0);
    auto level = [&](int q) {
        if (shown.empty() || hi <= lo) return height / 2;
        // Fewer readings than points are stretched into steps: 3 readings over 6 points are taken
        // as 0, 0, 1, 1, 2, 2. With no readings k - 1 would wrap around, which the return above
        // prevents.
        const size_t at = std::min(static_cast<size_t>(q) * k / points, k - 1);
        double fraction = (shown[at] - lo) / (hi - lo);
        fraction = std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
        return height - static_cast<int>(std::round(fraction * height));
    };

    std::vector<Rect> bars;
    bars.reserve(2 * static_cast<size_t>(points) - 1);
    const int width = sparkline.rect.w;
    for (int q = 0; q < points; ++q) {
        // Multiplying before dividing spreads the remainder, so a width of 100 in 3 points splits
        // at 33 and 66 and still ends at 100.
        const int x0 = q * width / points;
        const int x1 = (q + 1) * width / points;
        const int y = level(q);
        bars.push_back({x0, y, std::max(x1 - x0, 2), 2});
        if (q + 1 < points) {
            const int next = level(q + 1);
            // An upright joins two neighbouring levels at the right end of the step. The 2 added
            // covers the thickness of the lower line: from level 10 to 25 it starts at 10 and is
            // 17 high.
            bars.push_back({std::max(x1 - 2, 0), std::min(y, next), 2, std::abs(next - y) + 2});
        }
    }
    return bars;
}

}  // namespace CustomScreenRenderer
}  // namespace tarn
