#pragma once
// The device's side of the link, without the line itself: bytes from the app
// go in through receive(), bytes for the app come out through transmit. It
// greets with hello when the app opens the line, acknowledges every app frame
// (unless told to delay, withhold or refuse chosen ones), keeps the node tree
// of each page slot and refuses operations a real device would refuse (a
// refused frame is still acknowledged afterwards), assembles image assets,
// runs the page swipes of firmware that pages by itself, takes firmware
// updates and restarts into them, and records what it
// receives with the time. Confined to its scheduler's thread.
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/scheduler.h"
#include "emulator/firmware_receiver.h"
#include "emulator/image_assets.h"
#include "emulator/node_tree.h"
#include "emulator/snapshot_answer.h"
#include "link/frame.h"
#include "link/frame_parser.h"

namespace tarn {

struct EmulatorOptions {
    std::string firmware = "0.6.1";
    uint16_t protocolVersion = TarnUSB::protocolVersion;
    uint16_t panelWidth = 480;
    uint16_t panelHeight = 320;
    uint32_t psram = 4 * 1024 * 1024;
    NodeTree::Limits limits;
    // Send hello each time the app opens the line, as the device does when
    // the host raises DTR; not while it restarts after a firmware image.
    bool helloOnOpen = true;
    FirmwareMode firmwareMode;
};

// The way the finger moves across the panel.
enum class SwipeDirection { left, right, up, down };

class EmulatedDevice {
public:
    struct Record {
        MonoTime at;
        Frame frame;
    };
    using FrameFilter = std::function<bool(const Frame&)>;
    static constexpr int kAlways = -1;

    EmulatedDevice(Scheduler& scheduler, EmulatorOptions options = {});
    EmulatedDevice(const EmulatedDevice&) = delete;
    EmulatedDevice& operator=(const EmulatedDevice&) = delete;

    // Bytes toward the app.
    std::function<void(std::vector<uint8_t>)> transmit;
    // Told of every frame received and every piece dropped, for printing.
    std::function<void(const Record&)> onReceived;
    std::function<void(const std::string&)> onDropped;
    // Told of every frame sent.
    std::function<void(const Frame&)> onSent;
    std::function<void(bool open)> onLine;
    // The panel's frame buffer (RGB565, row by row) that a snapshot copies:
    // the drawn panel where the painter is at hand, else what a test sets;
    // none: a black panel.
    std::function<std::vector<uint16_t>()> framebuffer;

    // The line: the app opened or closed its end.
    void lineOpened();
    void lineClosed();
    bool lineOpen() const { return lineOpen_; }
    // Bytes the app wrote.
    void receive(std::span<const uint8_t> bytes);
    // A restart: node trees, image assets and pending acknowledgements are
    // lost; what was recorded stays.
    void reboot();
    // How the next firmware updates are answered.
    void setFirmwareMode(FirmwareMode mode) { options_.firmwareMode = std::move(mode); }
    // Between accepting a firmware image and coming back, the device answers nothing.
    bool restarting() const { return restarting_; }

    // Frames of the device, each with the device's next sequence number.
    void sendHello();
    void sendTouch(uint16_t x, uint16_t y, TouchPhase phase);
    void tap(uint16_t x, uint16_t y);
    // A finger drawn 200 px across the panel: a touch down, three moves and
    // the release. Left and right swipes run along the bottom edge, below the
    // keys and the pages' guarded areas; when the page on that side is held
    // (a `next` page for a swipe to the left), the device slides to it as
    // firmware that pages by itself does: the slots shift, the generation
    // goes up by one and a pageTurn frame follows the touch. A swipe that
    // starts inside the shown page's guard only reports the touch. Up and
    // down swipes only report the touch: the app turns the grids.
    void swipe(SwipeDirection direction);
    void sendButton(uint16_t id, ButtonPhase phase);
    void sendLog(DeviceLogLevel level, std::string text);
    void sendPayload(Frame::Payload payload);
    // Raw bytes on the line, such as noise or a damaged frame.
    void sendGarbage(std::span<const uint8_t> bytes);

    // How app frames matching the filter are answered, for the next `times`
    // matches (or always). The first rule that matches applies.
    void delayAcks(FrameFilter which, Duration delay, int times = kAlways);
    void withholdAcks(FrameFilter which, int times = kAlways);
    void refuse(FrameFilter which, std::string reason, int times = kAlways);
    void clearAckRules();
    // How the following snapshot requests are answered.
    void setSnapshotFault(SnapshotFault fault) { snapshotFault_ = fault; }
    // Sends the acknowledgements withheld so far.
    void releaseWithheldAcks();
    static FrameFilter ofType(MessageType type);
    static FrameFilter anyFrame();

    // What came in: every frame, the HID reports alone, the pieces dropped.
    const std::vector<Record>& received() const { return received_; }
    std::vector<Frame> received(MessageType type) const;
    const std::vector<Record>& hidReports() const { return hidReports_; }
    const std::vector<std::string>& dropped() const { return dropped_; }
    // What went out, as frames (garbage is not listed).
    const std::vector<Frame>& sent() const { return sent_; }
    std::vector<Frame> sent(MessageType type) const;

    const NodeTree& tree(PageSlot slot) const { return trees_[rawValue(slot)]; }
    const ImageAssets& assets() const { return assets_; }
    // The page dots the device was last told to draw, none since the restart.
    const std::optional<PageIndicatorPayload>& pageIndicator() const { return pageIndicator_; }
    // The page generation, raised by each page swipe the device runs; 0 after a restart.
    uint16_t pageGeneration() const { return generation_; }
    const EmulatorOptions& options() const { return options_; }

private:
    enum class AckMode { delay, withhold, refuse };
    struct AckRule {
        FrameFilter which;
        AckMode mode;
        Duration delay{};
        std::string reason;
        int times = kAlways;
    };
    struct Refusal {
        uint16_t index = 0;
        std::string reason;
    };

    void handle(const Frame& frame);
    std::optional<Refusal> apply(const Frame& frame);
    std::optional<Refusal> applyOps(PageSlot slot, const std::vector<PatchOp>& ops);
    void sendRejected(uint16_t seq, const Refusal& refusal);
    void sendAck(uint16_t seq);
    bool turnPage(PageSlot to, uint16_t x, uint16_t y);
    void write(const Frame& frame);
    void answerFirmware(const Frame& frame);
    void answerSnapshot(uint16_t id);

    Scheduler& scheduler_;
    EmulatorOptions options_;
    FrameParser parser_;
    bool lineOpen_ = false;
    uint16_t nextSequence_ = 1;
    std::array<NodeTree, 6> trees_;
    ImageAssets assets_;
    std::optional<PageIndicatorPayload> pageIndicator_;
    std::array<PageGuardPayload, 6> guards_{};
    uint16_t generation_ = 0;
    std::vector<AckRule> rules_;
    std::vector<uint16_t> withheld_;
    std::vector<TaskHandle> delayed_;
    std::vector<Record> received_;
    std::vector<Record> hidReports_;
    std::vector<std::string> dropped_;
    std::vector<Frame> sent_;
    FirmwareReceiver firmware_;
    bool restarting_ = false;
    TaskHandle restart_;
    SnapshotFault snapshotFault_ = SnapshotFault::none;
};

}  // namespace tarn
