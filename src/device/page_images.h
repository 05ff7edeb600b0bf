#pragma once
// Keeps the device's image slots filled for what its pages show (the home
// keys' emoji and app icons, the sprite frames of the custom screen on show),
// sending an image only when the slot does not already hold it, and keeps the
// neighbour pages and grids that a device paging by itself holds in step.
// Main thread only; a collaborator of the device manager over its state.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/scheduler.h"
#include "device/device_feature.h"
#include "device/device_link.h"
#include "device/device_state.h"
#include "device/key_grid_pages.h"
#include "device/screen_navigator.h"
#include "pages/sprite_sheet.h"
#include "platform/bitmap_renderer.h"
#include "screens/custom_screen.h"

namespace tarn {

struct AssetDescriptor;

class PageImages final : public DeviceFeature {
public:
    // The pages a device paging by itself holds beside the one on show, as
    // the page refresh builds them.
    class HeldPages {
    public:
        // The frames that build a screen's page with this status-bar clock text.
        virtual std::vector<Frame> pageFrames(const DeviceScreen& screen,
                                              const std::string& clockText) = 0;
        // What the page needs besides its frames.
        virtual void sendHeldExtras(const DeviceScreen& screen) = 0;
        // The area of a page where the device starts no swipe.
        virtual PageGuardPayload swipeGuard(const std::optional<DeviceScreen>& screen) = 0;
        // The page shows key grids, which the device may hold beside it.
        virtual bool hasKeyGrids(const DeviceScreen& screen) = 0;

    protected:
        ~HeldPages() = default;
    };

    static constexpr int keyImageChunk = 1024;
    static constexpr int spriteChunk = 4096;
    static constexpr int spriteSlots = 8;
    static constexpr uint32_t firstSpriteAsset = 32;

    // The device's image memory as the app last filled it: the identity of
    // each key image slot (0 to 35) and the frame in each sprite slot (0 to
    // 7); and every key image drawn so far, by identity.
    struct Fields {
        std::map<int, std::string> deviceEmojiBySlot;
        std::map<std::string, std::vector<uint8_t>> renderedEmoji;
        std::map<int, SpriteSheet::FrameKey> deviceSpriteBySlot;
    };

    PageImages(DeviceState& state, DeviceLink& link, const Clock& clock, ProfileStore& profiles,
               KeyGridPages& grids, BitmapRenderer& renderer, const ScreenNavigator& navigator,
               HeldPages& pages)
        : state_(state),
          link_(link),
          clock_(clock),
          profiles_(profiles),
          grids_(grids),
          renderer_(renderer),
          navigator_(navigator),
          pages_(pages) {}

    const Fields& fields() const { return fields_; }
    // Tests arrange the fields directly.
    Fields& fields() { return fields_; }

    // The bitmaps of that grid of the active profile that the device lacks.
    void sendKeyImages(int grid);
    // The frames of the screen's sprite sheets, in slots 0 to 7 in order,
    // unless the device holds them already.
    void sendSpriteSheets(const CustomScreen& screen);
    // The five call reactions' emoji as assets 96 to 100; an emoji that
    // cannot be drawn is left out.
    void sendReactionIcons();
    // The page before (previous) or after (next) the active one, into that slot.
    void sendHeldPage(PageSlot slot);
    // The grid above (up) or below (down) the current one, into that slot.
    void sendHeldGrid(PageSlot slot);
    // Sends the screen again into the neighbour slot that holds it.
    void refreshHeldPage(const DeviceScreen& screen);

    // The key image and sprite slots the device holds are unknown again.
    void imagesLost() override;
    void linkDown() override { imagesLost(); }

    // "app:" and the identifier for a key showing its app's icon, else its
    // emoji; none for a key without a bitmap.
    static std::optional<std::string> imageIdentity(const MacroButton& button);
    // A sprite sheet named by a screen file, strictly inside the folder: no
    // absolute path, no "..", no link that leads outside.
    static std::optional<std::filesystem::path> sheetPath(const std::filesystem::path& folder,
                                                          const std::string& name);

private:
    // False when the bytes do not make the image, which is then not sent.
    bool sendImage(const std::vector<uint8_t>& bytes, const AssetDescriptor& descriptor);
    void sendToSlot(PageSlot slot, std::vector<Frame> frames, PageGuardPayload guard);
    std::string clockText() const;

    DeviceState& state_;
    DeviceLink& link_;
    const Clock& clock_;
    ProfileStore& profiles_;
    KeyGridPages& grids_;
    BitmapRenderer& renderer_;
    const ScreenNavigator& navigator_;
    HeldPages& pages_;
    Fields fields_;
};

}  // namespace tarn
