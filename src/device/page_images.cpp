/*
 * Fills the device's image slots and the neighbour pages and grids it holds beside the one on
 * show. For a key image or sprite the code works out what the slot should hold, compares that with
 * the record in Fields, then encodes and queues the frames and updates the record. Held pages and
 * held grids both leave through sendToSlot, which marks them with their slot and the current
 * paging generation. The slot records hold good only until imagesLost clears them, while the drawn
 * key images stay cached.
 */
#include "device/page_images.h"

#include "base/paths.h"
#include "media/artwork_service.h"
#include "pages/call_page.h"
#include "pages/clock_pages.h"
#include "pages/emoji_icon_renderer.h"
#include "pages/screen_builder.h"
#include "pages/sprite_sheet.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using Direction = LogEntry::Direction;

// Keeps app icons apart from emoji in the maps they share. imageIdentity adds it, and
// sendKeyImages tests for it to choose the renderer and strips it again.
constexpr std::string_view kAppPrefix = "app:";

// The emoji of each call reaction, in the order of TeamsReaction.
constexpr const char* kReactionEmoji[] = {
    "\U0001F44D",    // thumbs up
    "\u2764\uFE0F",  // red heart
    "\U0001F44F",    // clapping hands
    "\U0001F602",    // face with tears of joy
    "\U0001F62E",    // face with open mouth
};

// Compares whole path components, so "/a/bc" does not count as within "/a/b" as a text prefix
// would. A path equal to the folder does count.
bool isWithin(const fs::path& path, const fs::path& folder) {
    auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

}  // namespace

std::optional<std::string> PageImages::imageIdentity(const MacroButton& button) {
    // The app icon wins over the emoji when a key has both. A key that asks for an icon but has an
    // empty app ID falls through to its emoji.
    if (const AppTarget* app = button.action.app(); button.appIcon && app && !app->appID.empty())
        return std::string(kAppPrefix) + app->appID;
    if (button.emoji && !button.emoji->empty()) return button.emoji;
    return std::nullopt;
}

std::optional<fs::path> PageImages::sheetPath(const fs::path& folder, const std::string& name) {
    const fs::path relative(name);
    // A root name needs its own test: on Windows "C:x" is not absolute, yet joining it to a folder
    // on another drive would drop that folder.
    if (name.empty() || relative.is_absolute() || relative.has_root_name()) return std::nullopt;
    // Refused even where it would lead back inside, as in "a/../b".
    for (const auto& part : relative)
        if (part == "..") return std::nullopt;
    std::error_code ec;
    // Both sides are made canonical, so links are resolved before the comparison. The weak form
    // accepts a file that does not exist, so a result here does not mean the sheet can be read.
    const fs::path base = fs::weakly_canonical(folder, ec);
    if (ec) return std::nullopt;
    const fs::path resolved = fs::weakly_canonical(base / relative, ec);
    // isWithin accepts the folder itself, so a name such as "." has to be ruled out by the
    // equality test.
    if (ec || !isWithin(resolved, base) || resolved == base) return std::nullopt;
    return resolved;
}

std::string PageImages::clockText() const {
    return ScreenBuilder::timeText(clock_.wallNow());
}

bool PageImages::sendImage(const std::vector<uint8_t>& bytes, const AssetDescriptor& descriptor) {
    // Encoding needs one sequence number per frame up front. They are taken from the link even
    // when encode then yields nothing.
    std::vector<uint16_t> sequences(ArtworkService::frameCount(bytes.size(), descriptor.chunkSize));
    for (auto& seq : sequences) seq = link_.takeSequence();
    auto frames = ArtworkService::encode(bytes, descriptor, sequences);
    if (frames.empty()) return false;
    link_.enqueue(std::move(frames));
    return true;
}

void PageImages::sendKeyImages(int grid) {
    const MacroProfile& profile = profiles_.activeProfile();
    if (grid < 0 || static_cast<size_t>(grid) >= profile.grids.size()) return;
    const MacroGrid keys = profile.grids[static_cast<size_t>(grid)];
    const int group = grids_.imageGroup(grid);
    for (int i = 0; i < static_cast<int>(keys.size()) && i < ScreenBuilder::homeKeyCount; ++i) {
        // The image the page refers to: an uninstalled app's key shows its emoji.
        const MacroButton key = grids_.shownButton(keys[static_cast<size_t>(i)]);
        auto identity = imageIdentity(key);
        // An unassigned key is skipped even if it has an emoji. Its slot record stays, as the
        // device still holds the old image and can reuse it.
        if (!identity || key.action.kind() == MacroAction::Kind::unassigned) continue;
        // Each group has its own run of homeKeyCount slots: key 3 of group 2 lands in slot 2 *
        // homeKeyCount + 3. The bound on i keeps a long grid out of the next group's run.
        const int slot = i + ScreenBuilder::homeKeyCount * group;
        if (auto held = fields_.deviceEmojiBySlot.find(slot);
            held != fields_.deviceEmojiBySlot.end() && held->second == *identity)
            continue;
        // Cached by identity, so one emoji on several keys is drawn once, and a reconnected device
        // is filled again without redrawing.
        auto rendered = fields_.renderedEmoji.find(*identity);
        if (rendered == fields_.renderedEmoji.end()) {
            auto image = identity->starts_with(kAppPrefix)
                             ? renderer_.appIconBitmap(identity->substr(kAppPrefix.size()))
                             : renderer_.emojiBitmap(*identity);
            // A failed drawing is not cached, so the next call tries it again. The log counts keys
            // from 1.
            if (!image) {
                link_.log(Direction::system,
                          "Could not draw " + *identity + " for key " + std::to_string(i + 1));
                continue;
            }
            rendered = fields_.renderedEmoji.emplace(*identity, std::move(*image)).first;
        }
        // The slot is recorded once the frames are queued, not when the device confirms them. If
        // encoding fails the old record stays, so the next call sends again.
        if (sendImage(rendered->second, {.id = ScreenBuilder::homeKeyAssetID(group, i),
                                         .width = EmojiIconRenderer::iconSize,
                                         .height = EmojiIconRenderer::iconSize,
                                         .chunkSize = keyImageChunk,
                                         .hasAlpha = true}))
            fields_.deviceEmojiBySlot[slot] = *identity;
    }
}

// No record is kept of these assets, so each call sends them all. The drawings share the cache
// with the key images.
void PageImages::sendReactionIcons() {
    for (uint32_t i = 0; i < std::size(kReactionEmoji); ++i) {
        const std::string emoji = kReactionEmoji[i];
        auto rendered = fields_.renderedEmoji.find(emoji);
        if (rendered == fields_.renderedEmoji.end()) {
            auto image = renderer_.emojiBitmap(emoji);
            // The asset ID comes from the index, so a skipped emoji leaves a gap and the others
            // keep their IDs: without the one at index 2, the next is still asset 99.
            if (!image) continue;
            rendered = fields_.renderedEmoji.emplace(emoji, std::move(*image)).first;
        }
        sendImage(rendered->second, {.id = ScreenBuilder::firstReactionAsset + i,
                                     .width = EmojiIconRenderer::iconSize,
                                     .height = EmojiIconRenderer::iconSize,
                                     .chunkSize = keyImageChunk,
                                     .hasAlpha = true});
    }
}

void PageImages::sendSpriteSheets(const CustomScreen& screen) {
    const fs::path folder = paths::dataDirectory() / "Screens";
    int first = 0;
    for (const auto& sheet : screen.spriteSheets()) {
        const int count = sheet.count;
        const auto path = sheetPath(folder, sheet.sheet);
        // Part of each frame's key, so a sheet edited under the same name is sent again. It stays
        // empty when the path is refused or the time cannot be read.
        std::optional<fs::file_time_type> modified;
        if (path) {
            std::error_code ec;
            auto time = fs::last_write_time(*path, ec);
            if (!ec) modified = time;
        }
        std::vector<SpriteSheet::FrameKey> keys;
        for (int k = 0; k < count; ++k) keys.push_back({sheet.sheet, k, modified});

        // Sheets past the eighth slot are left out, and so is every one after them.
        if (count < 0 || first + count > spriteSlots) {
            // The skipped count is still added, which shuts out the later sheets too. With counts
            // 3, 6 and 2, the second would end at 9 and is skipped, and the third then starts at
            // 9. A negative count adds nothing.
            first += std::max(count, 0);
            continue;
        }
        // One differing frame is enough to send the whole sheet again. A sheet with no frames
        // counts as held and is not read.
        bool held = true;
        for (int k = 0; k < count && held; ++k) {
            auto it = fields_.deviceSpriteBySlot.find(first + k);
            held = it != fields_.deviceSpriteBySlot.end() &&
                   it->second == keys[static_cast<size_t>(k)];
        }
        if (!held) {
            // A refused path ends in the same log line as an unreadable file. The slot records are
            // left alone, so the next call tries again.
            auto frames = path ? renderer_.spriteFrames(*path, count) : std::nullopt;
            if (!frames) {
                link_.log(Direction::system,
                          "Could not read sprite sheet " + sheet.sheet + " for " + screen.id);
            } else {
                for (size_t j = 0; j < frames->size(); ++j) {
                    const int slot = first + static_cast<int>(j);
                    if (sendImage((*frames)[j],
                                  {.id = firstSpriteAsset + static_cast<uint32_t>(slot),
                                   .width = SpriteSheet::frameWidth,
                                   .height = SpriteSheet::frameHeight,
                                   .chunkSize = spriteChunk,
                                   .hasAlpha = true}))
                        fields_.deviceSpriteBySlot[slot] = keys[j];
                }
                link_.log(Direction::system, "Sent " + std::to_string(frames->size()) +
                                                 " sprite frames from " + sheet.sheet);
            }
        }
        // Advances by the declared count even when the sheet could not be read, so later sheets
        // keep their slots.
        first += count;
    }
}

// Turns ordinary page frames into the replacement of one held slot. The generation is read once so
// that the patches and the guard agree on it. The guard is queued last, in the same batch, and is
// sent even when there are no page frames.
void PageImages::sendToSlot(PageSlot slot, std::vector<Frame> frames, PageGuardPayload guard) {
    const uint16_t gen = state_.session.paging.generation;
    auto replaced =
        ScreenBuilder::pageReplacementFrames(std::move(frames), link_.takeSequence(), false);
    for (Frame& frame : replaced) {
        // The new frame is built in full before it is assigned, so patch stays valid while its ops
        // are moved out. The sequence number is kept, and other payloads pass through unchanged.
        if (auto* patch = std::get_if<PatchPayload>(&frame.p))
            frame = Frame{frame.q, PagePatchPayload{slot, gen, std::move(patch->ops)}};
    }
    guard.slot = slot;
    guard.gen = gen;
    replaced.push_back(Frame{link_.takeSequence(), guard});
    link_.enqueue(std::move(replaced));
}

void PageImages::sendHeldPage(PageSlot slot) {
    const auto order = navigator_.screenOrder();
    auto [before, after] = DevicePaging::neighbours(navigator_.fields().activeScreen, order);
    const std::optional<DeviceScreen> page = slot == PageSlot::previous ? before : after;
    if (slot == PageSlot::previous)
        state_.session.paging.previous = page;
    else
        state_.session.paging.next = page;
    // The record above is written before this test, so refreshHeldPage compares against the latest
    // neighbours even if nothing could be sent.
    if (!state_.session.paging.isOn || !state_.serialPort || slot == PageSlot::current) return;

    std::vector<Frame> frames;
    // Extras are queued ahead of the frames that need them. Without a neighbour the empty list
    // still goes to the slot, replacing what it held.
    if (page) {
        pages_.sendHeldExtras(*page);
        frames = pages_.pageFrames(*page, clockText());
    }
    sendToSlot(slot, std::move(frames), pages_.swipeGuard(page));
}

void PageImages::refreshHeldPage(const DeviceScreen& screen) {
    if (!state_.session.paging.isOn || !state_.state.isCompatible()) return;
    // Two separate tests, so a screen recorded in both slots is refreshed in both. sendHeldPage
    // works the neighbour out afresh rather than taking this screen.
    if (state_.session.paging.previous == screen) sendHeldPage(PageSlot::previous);
    if (state_.session.paging.next == screen) sendHeldPage(PageSlot::next);
}

void PageImages::sendHeldGrid(PageSlot slot) {
    if (!state_.session.paging.holdsGrids || !state_.serialPort) return;
    if (slot != PageSlot::up && slot != PageSlot::down) return;

    const MacroProfile& profile = profiles_.activeProfile();
    const int count = static_cast<int>(profile.grids.size());
    // The inner max keeps the clamp bounds in order when the profile has no grids. With 3 grids
    // and a stored index of 7, current is 2: up gets grid 1, and down gets none because 3 is out
    // of range.
    const int current =
        std::clamp(static_cast<int>(profile.currentGrid), 0, std::max(count - 1, 0));
    std::optional<int> target;
    if (pages_.hasKeyGrids(navigator_.fields().activeScreen)) {
        const int candidate = slot == PageSlot::up ? current - 1 : current + 1;
        if (candidate >= 0 && candidate < count) target = candidate;
    }
    std::optional<int>& held =
        slot == PageSlot::up ? state_.session.paging.up : state_.session.paging.down;
    // Read before the record is overwritten. Without a target, a slot that was already empty gets
    // nothing, while a filled one is sent an empty replacement.
    const bool wasEmpty = !held.has_value();
    held = target;

    std::vector<Frame> frames;
    if (!target) {
        if (wasEmpty) return;
    } else {
        // Queued first, so the images are on their way before the patches that show them.
        sendKeyImages(*target);
        const PageIndicator indicator =
            navigator_.pageIndicator(navigator_.fields().activeScreen, navigator_.screenOrder());
        auto groups = grids_.homeGridPatches(*target, clockText(), indicator);
        frames = grids_.makePatchFrames({groups.begin(), groups.end()});
    }
    sendToSlot(slot, std::move(frames), PageGuardPayload{});
}

// Must run whenever the device may have lost its images, or the send methods would skip slots that
// are now empty. The drawn key images do not depend on the device and are kept.
void PageImages::imagesLost() {
    fields_.deviceEmojiBySlot.clear();
    fields_.deviceSpriteBySlot.clear();
}

}  // namespace tarn
