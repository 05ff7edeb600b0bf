// The whole-page refresh: its frame order on the emulated device, the
// repairs of the active screen, the handlers of screen and profile changes
// and full-screen pictures.
#include <fstream>

#include "base/unicode.h"
#include "emulator_link_fixture.h"
#include "pages/clock_pages.h"
#include "pages/notification_toast.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using S = DeviceScreen;

MacroButton emojiKey(const std::string& label, char32_t emoji) {
    MacroButton key;
    key.label = label;
    key.emoji = unicode::toUtf8(emoji);
    key.action = MacroAction::typeText("x");
    return key;
}

std::string slotName(PageSlot slot) {
    switch (slot) {
        case PageSlot::current:
            return "current";
        case PageSlot::previous:
            return "previous";
        case PageSlot::next:
            return "next";
        case PageSlot::chrome:
            return "chrome";
        case PageSlot::up:
            return "up";
        case PageSlot::down:
            return "down";
    }
    return "?";
}

// What a frame is for, as the refresh orders them.
std::string role(const Frame& frame) {
    if (auto* patch = frame.get<PagePatchPayload>())
        return patch->slot == PageSlot::current ? "page" : slotName(patch->slot);
    if (frame.get<PatchPayload>()) return "page";
    if (auto* guard = frame.get<PageGuardPayload>()) return "guard " + slotName(guard->slot);
    switch (frame.messageType()) {
        case MessageType::pageIndicator:
            return "page dots";
        case MessageType::gridIndicator:
            return "grid dots";
        case MessageType::assetBegin:
        case MessageType::assetChunk:
        case MessageType::assetEnd:
            return "images";
        default:
            return std::string(messageTypeName(frame.messageType()));
    }
}

class PageRefreshTest : public EmulatorLinkTest {
protected:
    // Three grids of emoji keys, the middle one current.
    void useGrids() {
        MacroProfile profile = services.profiles.activeProfile();
        profile.grids.clear();
        for (int g = 0; g < 3; ++g) {
            MacroGrid grid;
            for (int k = 0; k < 12; ++k)
                grid.push_back(emojiKey(std::to_string(g) + "." + std::to_string(k),
                                        static_cast<char32_t>(0x1F600 + 12 * g + k)));
            profile.grids.push_back(grid);
        }
        profile.currentGrid = 1;
        services.profiles.applyEdit(profile, "Edit");
    }

    // The roles of the frames the device received from `from` on, without
    // pings and with repeats folded.
    std::vector<std::string> roles(size_t from = 0) const {
        std::vector<std::string> out;
        const auto& records = device->received();
        for (size_t i = from; i < records.size(); ++i) {
            if (records[i].frame.messageType() == MessageType::ping) continue;
            std::string r = role(records[i].frame);
            if (out.empty() || out.back() != r) out.push_back(std::move(r));
        }
        return out;
    }

    // The device acknowledges everything queued.
    void settle() { services.scheduler.advance(10ms); }
};

TEST_F(PageRefreshTest, FirstRefreshAfterTheHelloSendsEverythingInItsOrder) {
    useGrids();
    services.scheduler.runPending();
    link();  // firmware 0.6.1: paging, chrome, grids
    ASSERT_TRUE(manager().fields().session.paging.holdsGrids);
    settle();

    EXPECT_THAT(roles(), ElementsAre("helloAck", "orientation", "chrome", "page", "page dots",
                                     "grid dots", "images", "guard current", "previous",
                                     "guard previous", "next", "guard next", "images", "up",
                                     "guard up", "images", "down", "guard down"));
    EXPECT_TRUE(device->sent(MessageType::rejected).empty());
    EXPECT_EQ(device->tree(PageSlot::current).find(301)->text, "1.1");
    EXPECT_EQ(device->tree(PageSlot::chrome).find(1)->text,
              ScreenBuilder::timeText(services.scheduler.wallNow()));
    const auto grids = device->received(MessageType::gridIndicator);
    EXPECT_EQ(*grids.back().get<GridIndicatorPayload>(), (GridIndicatorPayload{3, 1, 0}));

    // The status bar is not sent again; the toast goes back on top of the page.
    manager().toasts().fields().toast = NotificationToast::make("Hello");
    const size_t before = device->received().size();
    manager().navigator().showHome();
    settle();
    const auto again = roles(before);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again.front(), "page");
    EXPECT_EQ(std::count(again.begin(), again.end(), "chrome"), 0);
    const auto* root = device->tree(PageSlot::current).find(100);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->children.back(), 9000u);
    EXPECT_TRUE(device->sent(MessageType::rejected).empty());

    // Away from home the grid indicator reports no grids and the current grid.
    manager().navigator().show(S::calculator());
    settle();
    EXPECT_EQ(*device->received(MessageType::gridIndicator).back().get<GridIndicatorPayload>(),
              (GridIndicatorPayload{0, 1, 0}));
    EXPECT_TRUE(device->sent(MessageType::rejected).empty());
}

TEST_F(PageRefreshTest, EveryBuiltInPageIsAcceptedByTheDevice) {
    link(withFirmware("0.2.0"));  // the app draws status bars and dots itself
    manager().teamsCall().state.inCall = true;
    for (const S& screen :
         {S::stocks(), S::calculator(), S::nowPlaying(), S::call(), S::screensaver(), S::home()}) {
        manager().navigator().show(screen);
        settle();
        EXPECT_TRUE(device->sent(MessageType::rejected).empty()) << screen.key();
        EXPECT_TRUE(device->tree(PageSlot::current).contains(100)) << screen.key();
    }
}

struct CallEnd {
    std::optional<S> returnTo;
    S expected;
};

TEST_F(PageRefreshTest, TheCallPageWithoutACallFallsBack) {
    for (const CallEnd& c : {CallEnd{S::calculator(), S::calculator()}, CallEnd{{}, S::home()}}) {
        auto& screens = manager().navigator().fields();
        screens.activeScreen = S::call();
        screens.lastInteractiveScreen = S::call();
        manager().calls().fields().callReturnScreen = c.returnTo;
        manager().refreshScreen();
        EXPECT_EQ(screens.activeScreen, c.expected) << c.expected.key();
        EXPECT_EQ(screens.lastInteractiveScreen, c.expected) << c.expected.key();
    }
    // While the call goes on the page stays.
    manager().teamsCall().state.inCall = true;
    manager().navigator().fields().activeScreen = S::call();
    manager().refreshScreen();
    EXPECT_EQ(manager().navigator().fields().activeScreen, S::call());
}

TEST_F(PageRefreshTest, CustomScreensComeAndGoWithTheirApproval) {
    link(withFirmware("0.5.0"));  // paging and chrome, no grids
    settle();
    ASSERT_EQ(manager().pages().renderedPageCount(), 4u);

    // A screen that runs a command waits for approval: nothing changes.
    CustomScreenStore& store = services.customScreens;
    std::filesystem::create_directories(store.folder());
    std::ofstream(store.folder() / "weather.json")
        << R"({"title": "Weather", "sources": {"t": {"shell": "echo 21", "every": 60}},
              "widgets": [{"type": "text", "x": 10, "y": 40, "text": "{{t}} C"}]})";
    size_t before = device->received().size();
    store.reload();
    settle();
    ASSERT_EQ(store.screens().size(), 1u);
    const std::string id = store.screens()[0].id;
    EXPECT_FALSE(store.isApproved(store.screens()[0]));
    // Only the neighbours of home go again.
    EXPECT_THAT(roles(before), ElementsAre("previous", "guard previous", "next", "guard next"));

    // Approved, it joins the order: home is drawn again for its dots.
    before = device->received().size();
    store.trust().approve(store.screens()[0]);
    settle();
    EXPECT_EQ(manager().pages().renderedPageCount(), 5u);
    EXPECT_EQ(roles(before).front(), "page");
    EXPECT_EQ(device->pageIndicator()->pages, 5);

    manager().navigator().show(S::custom(id));
    settle();
    EXPECT_EQ(manager().navigator().fields().activeScreen, S::custom(id));
    ASSERT_TRUE(manager().customUpdates().fields().layout);
    EXPECT_EQ(manager().customUpdates().fields().layout->labels[0].text, "-- C");  // no value yet
    EXPECT_TRUE(device->tree(PageSlot::current).contains(CustomScreenRenderer::widgetNode(0)));
    EXPECT_TRUE(device->sent(MessageType::rejected).empty());

    // Revoked, the next refresh falls back to home.
    store.trust().revoke(id);
    settle();
    EXPECT_EQ(manager().navigator().fields().activeScreen, S::home());
    EXPECT_EQ(manager().navigator().fields().lastInteractiveScreen, S::home());
    EXPECT_FALSE(manager().customUpdates().fields().layout);
    EXPECT_EQ(manager().pages().renderedPageCount(), 4u);
    EXPECT_EQ(systemLines().back(), "Screens: " + id + " no longer approved");
}

TEST_F(PageRefreshTest, ABurstOfProfileEditsRedrawsHomeOnce) {
    link(withFirmware("0.2.0"));
    settle();
    auto pageRemovals = [this] {
        size_t n = 0;
        for (const Frame& frame : device->received(MessageType::patch))
            n += frame.get<PatchPayload>()->ops.front() == PatchOp::remove(100);
        return n;
    };
    const size_t drawn = pageRemovals();
    for (int i = 0; i < 10; ++i) {
        MacroProfile profile = services.profiles.activeProfile();
        profile.grids[0][0].label = "Edit " + std::to_string(i);
        services.profiles.applyEdit(profile, "Edit");
        services.scheduler.advance(30ms);
    }
    services.scheduler.advance(269ms);  // 299 ms after the last edit
    EXPECT_EQ(pageRemovals(), drawn);
    services.scheduler.advance(1ms);
    settle();
    EXPECT_EQ(pageRemovals(), drawn + 1);
    EXPECT_EQ(device->tree(PageSlot::current).find(300)->text, "Edit 9");

    // Another page on show: home is not drawn (it is held by no slot here).
    manager().navigator().show(S::stocks());
    settle();
    const size_t onStocks = device->received().size();
    services.profiles.applyEdit(services.profiles.activeProfile(), "Edit");
    services.scheduler.advance(400ms);
    for (size_t i = onStocks; i < device->received().size(); ++i)
        EXPECT_EQ(device->received()[i].frame.messageType(), MessageType::ping);
}

TEST_F(PageRefreshTest, APageTurnOfTheDeviceSendsTheNewPageOnce) {
    link();  // firmware 0.6.1 runs the swipes itself
    settle();
    FakeStockService& quotes = *services.stockService;
    // Whole pages sent to the page on show from `from` on.
    auto pagesFrom = [this](size_t from) {
        size_t n = 0;
        const auto& records = device->received();
        for (size_t i = from; i < records.size(); ++i) {
            const auto* patch = records[i].frame.get<PagePatchPayload>();
            n += patch && patch->slot == PageSlot::current &&
                 patch->ops.front() == PatchOp::remove(100);
        }
        return n;
    };
    auto answer = [&](const StockService::Lookup& lookup) {
        ASSERT_FALSE(quotes.refreshes.empty());
        StockService::Lookups lookups;
        for (const std::string& symbol : quotes.refreshes.back().symbols) lookups[symbol] = lookup;
        quotes.refreshes.back().done(lookups);
        settle();
    };

    // Home to stocks; the refresh the page starts reaches no quote service.
    size_t from = device->received().size();
    device->swipe(SwipeDirection::left);
    settle();
    ASSERT_EQ(manager().navigator().fields().activeScreen, S::stocks());
    answer(StockService::Unreachable{});
    EXPECT_EQ(pagesFrom(from), 1u);

    // On to the calculator and back: stocks is shown again, and drawn once.
    device->swipe(SwipeDirection::left);
    settle();
    ASSERT_EQ(manager().navigator().fields().activeScreen, S::calculator());
    from = device->received().size();
    device->swipe(SwipeDirection::right);
    settle();
    ASSERT_EQ(manager().navigator().fields().activeScreen, S::stocks());
    answer(StockService::NotFound{});
    EXPECT_EQ(pagesFrom(from), 1u);

    // A quote that did change is drawn.
    from = device->received().size();
    manager().refreshStocks();
    StockQuote priced = StockStore::placeholder("AAPL");
    priced.price = 190.5;
    quotes.refreshes.back().done({{"AAPL", priced}});
    settle();
    EXPECT_EQ(pagesFrom(from), 1u);
    EXPECT_TRUE(device->sent(MessageType::rejected).empty());
}

TEST_F(DeviceManagerTest, AFullScreenPictureIsImageAssetTwo) {
    connect();
    const uint16_t first = manager().fields().nextSequence;
    manager().queueFullScreenImage(std::vector<uint8_t>(480 * 320 * 2, 0x55));
    // 75 chunks of 4096 bytes, a begin and an end.
    EXPECT_EQ(static_cast<uint16_t>(manager().fields().nextSequence - first), 77);
    const auto& queued = manager().link().queue().frames;
    ASSERT_FALSE(queued.empty());
    EXPECT_EQ(queued.back().messageType(), MessageType::assetEnd);
    EXPECT_EQ(queued.back().get<AssetEndPayload>()->id, 2u);
}

}  // namespace
}  // namespace tarn
