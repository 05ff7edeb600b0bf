// Custom screen pages against the emulated device: whole pages apply without
// a refused operation, and the changes of a new layout bring the device's
// nodes to exactly what a fresh page with the new values would hold.
#include <gtest/gtest.h>

#include <iostream>

#include "emulator/emulated_device.h"
#include "pages/screen_builder.h"
#include "screens/custom_screen_renderer.h"
#include "screens/screen_parser.h"
#include "screens/screen_template.h"
#include "screens/twenty_widget_screen.h"
#include "support/emulated_line.h"
#include "support/manual_scheduler.h"

namespace tarn {
namespace {

namespace R = CustomScreenRenderer;

class Device {
public:
    Device() {
        device_.transmit = [this](std::vector<uint8_t> bytes) {
            for (auto& event : parser_.feed(bytes)) {
                const auto* frame = std::get_if<Frame>(&event);
                if (const auto* refused = frame ? frame->get<RejectedPayload>() : nullptr)
                    refusals.push_back(refused->reason);
            }
        };
    }

    // Sends the operations as the device manager does: in patch batches.
    void send(const std::vector<PatchOp>& ops) {
        for (auto& batch : ScreenBuilder::patchBatches(ops))
            sendOverLine(device_, Frame{seq_++, PatchPayload{batch}});
    }

    const NodeTree& tree() const { return device_.tree(PageSlot::current); }

    std::vector<std::string> refusals;

private:
    ManualScheduler clock_;
    EmulatedDevice device_{clock_};
    FrameParser parser_;
    uint16_t seq_ = 1;
};

void dumpNode(const NodeTree& tree, uint32_t id, int depth, std::string& out) {
    const auto* node = tree.find(id);
    out += std::string(depth * 2, ' ') + std::to_string(id) + " " + node->kind;
    for (const auto& [key, value] : node->props) {
        // Shown again after hiding is the same as never hidden, and a
        // border of width 0 draws nothing whatever its colour.
        if (key == "hidden" && value == PropValue::boolean(false)) continue;
        if (key == "borderColor" && node->props.contains("borderWidth") &&
            node->props.at("borderWidth") == PropValue::int32(0))
            continue;
        out += " " + key + "=";
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::string>) {
                    out += v;
                } else {
                    out += std::to_string(v);
                }
            },
            value.value);
    }
    out += " \"" + node->text + "\"\n";
    for (uint32_t child : node->children) dumpNode(tree, child, depth + 1, out);
}

// Every node below the root with its kind, properties and text.
std::string dump(const NodeTree& tree) {
    std::string out;
    dumpNode(tree, NodeTree::kRoot, 0, out);
    return out;
}

NodeTree applied(const std::vector<PatchOp>& ops) {
    NodeTree tree;
    for (const auto& op : ops) EXPECT_EQ(tree.apply(op), std::nullopt) << op.id();
    return tree;
}

// Only the lines that differ, for a readable failure.
void expectSameLines(const std::string& actual, const std::string& expected) {
    auto split = [](const std::string& text) {
        std::vector<std::string> lines;
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find('\n', at);
            lines.push_back(text.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    };
    const auto a = split(actual);
    const auto e = split(expected);
    EXPECT_EQ(a.size(), e.size());
    for (size_t i = 0; i < std::min(a.size(), e.size()); ++i) EXPECT_EQ(a[i], e[i]) << "line " << i;
}

// Every key the screen reads, with a reading, and a history for each sparkline.
Template::Values valuesFor(const CustomScreen& screen, const std::string& reading) {
    Template::Values values;
    for (const auto& key : screen.referencedKeys()) values[key] = reading;
    for (const auto& key : screen.sparklineKeys())
        values[Template::historyKey(key)] = "3 1 4 1 5 9 2 6 " + reading;
    return values;
}

// Applies the changes one by one and fails for any that sets what the node
// already holds.
void expectOnlyChanges(NodeTree& tree, const std::vector<PatchOp>& ops) {
    for (const auto& op : ops) {
        const auto* node = tree.find(op.id());
        ASSERT_NE(node, nullptr) << op.id();
        if (const auto* set = std::get_if<PatchOp::SetProps>(&op.op)) {
            for (const auto& entry : set->props) {
                auto it = node->props.find(entry.key);
                EXPECT_TRUE(it == node->props.end() || it->second != entry.value)
                    << op.id() << " " << entry.key << " sent unchanged";
            }
        } else if (const auto* text = std::get_if<PatchOp::SetText>(&op.op)) {
            EXPECT_NE(node->text, text->text) << op.id() << " text sent unchanged";
        } else {
            ADD_FAILURE() << "a change other than properties or text for " << op.id();
        }
        EXPECT_EQ(tree.apply(op), std::nullopt) << op.id();
    }
}

std::vector<std::pair<std::string, std::string>> changesOf(const CustomScreen& screen) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& key : screen.referencedKeys())
        for (const char* reading : {"97.5", "0"}) out.emplace_back(key, reading);
    return out;
}

struct Sample {
    std::string name;
    CustomScreen screen;
};

std::vector<Sample> samples() {
    std::vector<Sample> out;
    for (const auto& t : ScreenTemplate::catalog()) {
        auto result = ScreenParser::parse(t.json, t.id, t.id + ".json");
        EXPECT_TRUE(result.screen) << t.id;
        if (result.screen) out.push_back({t.id, *result.screen});
    }
    out.push_back({"twenty widgets", sample::twentyWidgetScreen()});
    return out;
}

TEST(CustomScreenPage, EveryTemplateAppliesAndFollowsEachValue) {
    const PageIndicator indicators[] = {{.count = 7, .active = 5, .drawnByDevice = false},
                                        {.count = 7, .active = 5, .drawnByDevice = true}};
    for (const auto& sample : samples()) {
        for (const auto& indicator : indicators) {
            SCOPED_TRACE(sample.name + (indicator.drawnByDevice ? ", device chrome" : ""));
            const auto before = valuesFor(sample.screen, "42");
            Device device;
            device.send(R::pageOps(sample.screen, before, indicator, "9:41 AM"));
            EXPECT_EQ(device.refusals, std::vector<std::string>{});
            R::Layout held;
            R::layout(sample.screen, before, 0, held, 0);
            EXPECT_TRUE(R::diff(held, held).empty());

            // One value at a time, each key changed on its own, also to a
            // reading that hides what its condition shows.
            for (const auto& [key, reading] : changesOf(sample.screen)) {
                SCOPED_TRACE(key + " to " + reading);
                auto after = before;
                after[key] = reading;
                R::Layout next;
                R::layout(sample.screen, after, 0, next, 0);
                NodeTree changed = device.tree();
                expectOnlyChanges(changed, R::diff(held, next));
                const NodeTree fresh =
                    applied(R::pageOps(sample.screen, after, indicator, "9:41 AM"));
                expectSameLines(dump(changed), dump(fresh));
            }
        }
    }
}

size_t wireBytes(const std::vector<PatchOp>& ops) {
    size_t total = 0;
    for (const auto& batch : ScreenBuilder::patchBatches(ops))
        total += ScreenBuilder::framedPatchSize(batch).value();
    return total;
}

TEST(CustomScreenPage, OneValueChangeCostsAFractionOfThePage) {
    const auto screen = sample::twentyWidgetScreen();
    ASSERT_EQ(screen.widgets.size(), 20u);
    ASSERT_LE(screen.nodeCount(), 108);  // within what the reader accepts
    const auto before = sample::twentyWidgetValues();
    auto after = before;
    after["cpu"] = "61.8";  // text, colour and bar of one stat card change

    const PageIndicator indicator{.count = 7, .active = 5, .drawnByDevice = true};
    const size_t page = wireBytes(R::pageOps(screen, before, indicator, "9:41 AM"));
    R::Layout held;
    R::Layout next;
    R::layout(screen, before, 0, held, 0);
    R::layout(screen, after, 0, next, 0);
    const auto changes = R::diff(held, next);
    const size_t change = wireBytes(changes);

    std::cout << "whole page " << page << " bytes; one value " << change << " bytes in "
              << changes.size() << " operations (" << 100.0 * change / page << " %)\n";
    EXPECT_GE(changes.size(), 4u);  // text, its colour, the fill's width and colour
    EXPECT_LT(change * 20, page);
}

}  // namespace
}  // namespace tarn
