/*
 * Builds the patch frames that draw the photo screensaver and the idle page and that later refresh
 * their clock text. A page function starts from pageFrameOps, appends its nodes parent before
 * child, and hands the list to patchFrame, which wraps it with the caller's sequence number. Both
 * pages give their time and date labels the same node ids, so screensaverClockFrame fits either
 * one without a rebuild.
 */
#include "pages/clock_pages.h"

#include <string_view>
#include <vector>

#include "pages/device_text_folding.h"
#include "pages/page_vocabulary.h"
#include "pages/screen_builder.h"

namespace tarn::ScreenBuilder {
namespace {

using namespace PropKey;

Frame patchFrame(uint16_t seq, std::vector<PatchOp> ops) {
    return Frame{seq, PatchPayload{std::move(ops)}};
}

}  // namespace

// Locales write day, month and day-period names in their own letters, which
// the device font may lack: folded like every other text it draws.
std::string timeText(WallTime date, const DateLocale& where) {
    return DeviceTextFolding::fold(timeFormatter().format(date, where));
}

// Capitals come before folding, while the letters are still the locale's own. The other way round,
// Turkish rules would turn a folded i into a dotted capital, a letter outside ASCII that nothing
// would fold any more.
std::string dateText(WallTime date, const DateLocale& where) {
    return DeviceTextFolding::fold(dateFormatter().formatUpperCased(date, where));
}

std::string idleNoteText(int minutes) {
    return "IDLE " + std::to_string(minutes) + "M";
}

Frame screensaverPage(uint16_t seq, WallTime date, const DateLocale& where) {
    auto ops = pageFrameOps();
    const uint32_t photo = NodeId::screensaverPhoto;
    const uint32_t band = NodeId::screensaverBand;
    ops.push_back(PatchOp::create(photo, std::string(NodeKind::image), NodeId::pageRoot, 0));
    ops.push_back(PatchOp::setProps(
        photo, {intProp(x, 0), intProp(y, 0), intProp(w, kPanelWidth), intProp(h, kPanelHeight),
                intProp(assetId, screensaverPhotoAsset)}));
    // The band hangs from the page root at the index after the photo's, not from the photo. The
    // three labels name it as their parent, so it is created before them.
    ops.push_back(PatchOp::create(band, std::string(NodeKind::cont), NodeId::pageRoot, 1));
    ops.push_back(PatchOp::setProps(
        band, {intProp(x, 0), intProp(y, 238), intProp(w, kPanelWidth), intProp(h, 82),
               colorProp(bg, Palette::bg), colorProp(borderColor, Palette::border),
               intProp(borderWidth, 1), intProp(radius, 0)}));
    addLabel(ops, LabelSpec{NodeId::clockTime, band, 0, 16, 8, 190, 42, Palette::text, 34},
             timeText(date, where));
    addLabel(ops, LabelSpec{NodeId::clockDate, band, 1, 16, 50, 260, 20, Palette::textDim, 14},
             dateText(date, where));
    addLabel(ops,
             LabelSpec{NodeId::screensaverWakeHint, band, 2, 352, 50, 116, 20, Palette::accent, 14},
             std::string(wakeHintText));
    return patchFrame(seq, std::move(ops));
}

Frame idlePage(uint16_t seq, WallTime date, int idleMinutes, const DateLocale& where) {
    auto ops = pageFrameOps();
    const uint32_t page = NodeId::pageRoot;
    addLabel(ops, LabelSpec{NodeId::clockTime, page, 0, 160, 88, 200, 48, Palette::text, 34},
             timeText(date, where));
    addLabel(ops, LabelSpec{NodeId::clockDate, page, 1, 158, 144, 250, 28, Palette::textDim, 18},
             dateText(date, where));
    addLabel(ops, LabelSpec{NodeId::idleNote, page, 2, 12, 294, 180, 18, Palette::textMute, 14},
             idleNoteText(idleMinutes));
    addLabel(ops, LabelSpec{NodeId::idleWakeHint, page, 3, 352, 294, 116, 18, Palette::accent, 14},
             std::string(wakeHintText));
    return patchFrame(seq, std::move(ops));
}

// Sends text alone, so the position, colour and size set when the page was built stay as they are.
Frame screensaverClockFrame(uint16_t seq, WallTime date, const DateLocale& where) {
    return patchFrame(seq, {PatchOp::setText(NodeId::clockTime, timeText(date, where)),
                            PatchOp::setText(NodeId::clockDate, dateText(date, where))});
}

Frame clockFrame(uint32_t node, uint16_t seq, WallTime date, const DateLocale& where) {
    return patchFrame(seq, {PatchOp::setText(node, timeText(date, where))});
}

}  // namespace tarn::ScreenBuilder
