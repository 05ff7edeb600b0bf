/*
 * Checks the shared pieces that pages are built from: splitting patch operations into batches,
 * fitting text to a width, replacing the page on the device, and the operations for the page
 * frame, status bar and dots. The batch tests build operation lists of a known count or wire size,
 * then compare batch sizes and, where order matters, the batches joined again. The page pieces are
 * applied to a NodeTree in the order a page would send them, as the bar and dots need the page
 * root to exist.
 */
#include "pages/screen_builder.h"

#include <gtest/gtest.h>

#include "emulator/node_tree.h"
#include "pages/page_vocabulary.h"

namespace tarn {
namespace {

// Ids run from 1000 upward and differ within one list, so a comparison after batching notices a
// lost or reordered operation.
std::vector<PatchOp> smallOps(size_t n) {
    std::vector<PatchOp> ops;
    for (size_t i = 0; i < n; ++i) ops.push_back(PatchOp::remove(static_cast<uint32_t>(1000 + i)));
    return ops;
}

std::vector<size_t> sizes(const std::vector<std::vector<PatchOp>>& batches) {
    std::vector<size_t> out;
    for (const auto& b : batches) out.push_back(b.size());
    return out;
}

std::vector<PatchOp> flattenBatches(const std::vector<std::vector<PatchOp>>& batches) {
    std::vector<PatchOp> out;
    for (const auto& b : batches) out.insert(out.end(), b.begin(), b.end());
    return out;
}

// A small operation followed by a text whose length puts the pair's patch
// frame at exactly `framed` bytes on the wire.
std::vector<PatchOp> pairFramedAt(size_t framed) {
    // Two operations are the least that can be split, so the pair shows on which side of the byte
    // limit a frame falls.
    auto pair = [](size_t length) {
        return std::vector<PatchOp>{PatchOp::remove(7),
                                    PatchOp::setText(8, std::string(length, 'a'))};
    };
    // Each character adds a byte, a few headers and COBS codes aside.
    const size_t estimate = framed - *ScreenBuilder::framedPatchSize(pair(0));
    // Every character takes at least one byte, so the right length cannot exceed the estimate;
    // growing length fields and COBS codes only push it down, and the search starts 40 below. The
    // subtractions are unsigned, so framed must be at least 40 more than the size of the pair with
    // an empty text.
    for (size_t length = estimate - 40; length <= estimate; ++length)
        if (ScreenBuilder::framedPatchSize(pair(length)) == framed) return pair(length);
    ADD_FAILURE() << "no text gives " << framed << " bytes";
    return {};
}

TEST(PatchBatches, CutsAtFiftyOperationsAndSixThousandBytes) {
    using ScreenBuilder::patchBatches;
    EXPECT_TRUE(patchBatches({}).empty());
    EXPECT_EQ(sizes(patchBatches(smallOps(50))), (std::vector<size_t>{50}));
    EXPECT_EQ(sizes(patchBatches(smallOps(51))), (std::vector<size_t>{50, 1}));
    EXPECT_EQ(sizes(patchBatches(smallOps(120))), (std::vector<size_t>{50, 50, 20}));

    // Both limits are inclusive: a frame of exactly 6000 bytes stays whole, and one byte more puts
    // the text in a second batch.
    EXPECT_EQ(sizes(patchBatches(pairFramedAt(6000))), (std::vector<size_t>{1 + 1}));
    EXPECT_EQ(sizes(patchBatches(pairFramedAt(6001))), (std::vector<size_t>{1, 1}));
}

TEST(PatchBatches, GivesAnOversizedOperationABatchOfItsOwnInOrder) {
    struct Case {
        const char* name;
        PatchOp big;
    };
    // Either kind of operation must still be passed on, neither dropped nor merged with its
    // neighbours. The second has no measurable size, because a property list of 17 entries does
    // not encode.
    const Case kCases[] = {
        {"over 6000 bytes", PatchOp::setText(9, std::string(7000, 'b'))},
        {"not encodable", PatchOp::setProps(5, std::vector<PropEntry>(17, intProp("x", 1)))},
    };
    for (const auto& c : kCases) {
        auto ops = smallOps(3);
        ops.push_back(c.big);
        for (auto& op : smallOps(2)) ops.push_back(op);
        auto batches = ScreenBuilder::patchBatches(ops);
        EXPECT_EQ(sizes(batches), (std::vector<size_t>{3, 1, 2})) << c.name;
        // The sizes alone would not show a swap inside a batch, so the joined batches are compared
        // with the input too.
        EXPECT_EQ(flattenBatches(batches), ops) << c.name;
    }
}

TEST(PatchBatches, MeasuresTheFrameAsItTravels) {
    // COBS adds a code byte per zero and per 254 bytes without one, and the
    // delimiter follows: a long text without zeros costs two more bytes.
    struct Case {
        size_t textLength;
        size_t overhead;
    };
    // The smaller overhead is the leading code byte and the delimiter. A run of 600 characters
    // holds two full stretches of 254 (508 bytes), which adds two more codes and gives 4.
    for (const auto& c : {Case{100, 2}, Case{600, 4}}) {
        // No byte of this id is zero, so the id does not break up a COBS run.
        std::vector<PatchOp> ops{PatchOp::setText(0x01010101, std::string(c.textLength, 'a'))};
        auto encoded = Frame{0, PatchPayload{ops}}.encode();
        ASSERT_TRUE(encoded);
        EXPECT_EQ(ScreenBuilder::framedPatchSize(ops), encoded->size() + c.overhead);
    }
    std::vector<PropEntry> props(17, intProp("x", 1));
    EXPECT_EQ(ScreenBuilder::framedPatchSize(std::vector<PatchOp>{PatchOp::setProps(5, props)}),
              std::nullopt);
}

TEST(Chunked, SplitsIntoSlicesInOrder) {
    std::vector<int> items(101);
    for (int i = 0; i < 101; ++i) items[i] = i;
    auto slices = chunked(items, 50);
    ASSERT_EQ(slices.size(), 3u);
    EXPECT_EQ(slices[0].size(), 50u);
    EXPECT_EQ(slices[1].front(), 50);
    EXPECT_EQ(slices[2], std::vector<int>{100});
    // An exact multiple gives two full slices and no empty one after them.
    EXPECT_EQ(chunked(std::vector<int>(100), 50).size(), 2u);
    EXPECT_TRUE(chunked(std::vector<int>{}, 50).empty());
}

TEST(TextFit, ShortensWithAnEllipsisToFit) {
    struct Case {
        const char* text;
        int size;
        int maxWidth;
        const char* fitted;
    };
    // Widths at 14 px: "Hello" 37, "W" 16; the font has no "…", so "..." it is.
    const Case kCases[] = {
        {"Hello", 14, 0, ""},
        {"Hello", 14, -5, ""},
        {"Hello", 14, 37, "Hello"},
        {"Caf\u00E9 \u201CZo\u00EB\u201D", 14, 400, "Cafe \"Zoe\""},  // folded, else unchanged
        {"Hello world", 14, 47, "Hello..."},  // no space before the ellipsis
        {"Hello", 14, 36, "Hel..."},
        {"W", 14, 15, ""},
        {"", 14, 10, ""},
    };
    // The width is an inclusive limit: "Hello" is 37 px wide and stays whole at 37, but is cut at
    // 36. When not even one letter fits with the ellipsis, the result is empty, not a bare "...".
    for (const auto& c : kCases)
        EXPECT_EQ(ScreenBuilder::textFit(c.text, c.size, c.maxWidth), c.fitted)
            << c.text << " in " << c.maxWidth;
}

TEST(PageReplacement, RemovesThePageRootFirst) {
    const Frame small{7, PatchPayload{smallOps(3)}};
    const Frame full{7, PatchPayload{smallOps(64)}};
    const Frame limit{7, PatchPayload{smallOps(63)}};
    const Frame image{7, AssetBeginPayload{2, 10, "rgb565le:1x5"}};
    const Frame removal{40, PatchPayload{{PatchOp::remove(100)}}};
    // Works on a copy, and only for a frame that holds a patch; std::get throws for other
    // payloads.
    auto withRemoval = [](const Frame& f) {
        Frame out = f;
        auto& ops = std::get<PatchPayload>(out.p).ops;
        ops.insert(ops.begin(), PatchOp::remove(100));
        return out;
    };
    struct Case {
        const char* name;
        std::vector<Frame> frames;
        bool builtIn;
        std::vector<Frame> expected;
    };
    // The removal joins the first frame only if that is a patch with room for one more operation,
    // 63 + 1 = 64, and the built-in page is held. A merged frame keeps its own number 7, while a
    // separate removal takes the 40 passed in.
    const Case kCases[] = {
        {"merged", {small, image}, true, {withRemoval(small), image}},
        {"63 operations merge", {limit}, true, {withRemoval(limit)}},
        {"64 operations do not", {full}, true, {removal, full}},
        {"no built-in page held", {small}, false, {removal, small}},
        {"first frame not a patch", {image, small}, true, {removal, image, small}},
        {"no frames", {}, true, {removal}},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(ScreenBuilder::pageReplacementFrames(c.frames, 40, c.builtIn), c.expected)
            << c.name;
}

TEST(PagePieces, BuildAValidPageFrameStatusBarAndDots) {
    auto ops = ScreenBuilder::pageFrameOps();
    auto bar = ScreenBuilder::statusBarOps(101, 102, 0, "9:41 AM");
    auto dots = ScreenBuilder::pageDots(PageIndicator{3, 1, false}, 110, 2);
    ops.insert(ops.end(), bar.begin(), bar.end());
    ops.insert(ops.end(), dots.begin(), dots.end());

    NodeTree tree;
    // apply returns nullopt when the operation is accepted; the first refusal ends the test before
    // the nodes are looked up.
    for (const auto& op : ops) ASSERT_EQ(tree.apply(op), std::nullopt);
    EXPECT_EQ(tree.find(NodeId::pageRoot)->children,
              (std::vector<uint32_t>{101, 102, 110, 111, 112}));
    EXPECT_EQ(tree.find(101)->text, "9:41 AM");
    EXPECT_EQ(tree.find(102)->props.at("x"), PropValue::int32(450));
    EXPECT_EQ(tree.find(102)->props.at("w"), PropValue::int32(18));
    EXPECT_EQ(tree.find(102)->props.at("textColor"), PropValue::color(0xFFB020));

    // Each dot takes two operations, a create and then its properties, so indexes 2 and 3 belong
    // to the second dot: id 110 + 1, child position 2 + 1 behind the two status bar nodes.
    EXPECT_EQ(dots[2], PatchOp::create(111, "cont", 100, 3));
    EXPECT_EQ(dots[3],
              PatchOp::setProps(111, {intProp("x", 230), intProp("y", 304), intProp("w", 20),
                                      intProp("h", 8), colorProp("bg", 0xFFB020),
                                      intProp("borderWidth", 0), intProp("radius", 4)}));
    // Read by position: the background is the fifth property, after x, y, w and h. The first dot
    // is not active, so it has the muted colour.
    EXPECT_EQ(std::get<PatchOp::SetProps>(dots[1].op).props[4], colorProp("bg", 0x2A2E34));
    EXPECT_TRUE(ScreenBuilder::pageDots(PageIndicator{3, 1, true}, 110, 2).empty());
    EXPECT_TRUE(ScreenBuilder::pageDots(PageIndicator{3, std::nullopt, false}, 110, 2).empty());
}

TEST(Palette, NamesTheDesignColours) {
    EXPECT_EQ(Palette::named("surface-alt"), 0x1E2126u);
    EXPECT_EQ(Palette::named("accent"), 0xFFB020u);
    EXPECT_EQ(Palette::named("down"), 0xE5484Du);
    // Names match exactly, including case and hyphen; any other spelling gives nullopt, not a
    // default colour.
    EXPECT_EQ(Palette::named("Accent"), std::nullopt);
    EXPECT_EQ(Palette::named("surfaceAlt"), std::nullopt);
}

}  // namespace
}  // namespace tarn
