// The Now Playing pane over a manager with fake services, offscreen.
#include "views/now_playing_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

#include "device/device_manager.h"
#include "support/pane_fixture.h"

namespace tarn {
namespace {

// The fixture members outlive each view, because a view is a local of its test body and is
// destroyed before them. That keeps valid the field and update references handed to the view's
// constructor.
class NowPlayingViewTest : public ::testing::Test {
protected:
    // Edits the manager's fields in place, then calls onChange once, so several assignments in one
    // edit reach the view as a single update. Fields that the edit leaves alone keep their values
    // from earlier calls in the same test.
    void change(const std::function<void(NowPlayingUpdates::Fields&)>& edit) {
        NowPlayingUpdates& nowPlaying = fixture.manager().nowPlayingUpdates();
        edit(nowPlaying.fields());
        nowPlaying.onChange();
    }
    // Matches an entry's whole text exactly, wherever it stands in the traffic log, so other
    // entries before or after it don't matter.
    bool logged(const std::string& text) {
        const auto& lines = fixture.manager().diagnostics().traffic();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const auto& entry) { return entry.text == text; });
    }

    // Declared first so that it is initialised before the fixture; Qt needs the application object
    // before a widget can be built.
    QApplication& app = paneApplication();
    PaneFixture fixture;
};

TEST_F(NowPlayingViewTest, TransportNeedsTheDeviceButRefreshDoesNot) {
    NowPlayingView view(fixture.manager().fields(), fixture.manager().nowPlayingUpdates());
    view.show();
    EXPECT_EQ(view.player().text(), "No player");
    EXPECT_EQ(view.track().text().toStdString(), NowPlayingState().title);  // unchanged
    EXPECT_EQ(view.position().text(), "0:00 · -0:00");
    EXPECT_TRUE(
        view.playbackSection().footer().text().startsWith("Tarn shows whatever the desktop"));
    for (QToolButton* button :
         {&view.previousButton(), &view.playPauseButton(), &view.nextButton()})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    EXPECT_TRUE(view.refreshButton().isEnabled());
    view.refreshButton().click();  // reads without a device; nothing to read here

    // Only a linked device enables them; connecting is not enough.
    fixture.setConnecting();
    EXPECT_FALSE(view.playPauseButton().isEnabled());
    fixture.setConnected();
    for (QToolButton* button :
         {&view.previousButton(), &view.playPauseButton(), &view.nextButton()})
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
    EXPECT_EQ(view.previousButton().accessibleName(), "Previous");
    EXPECT_EQ(view.nextButton().accessibleName(), "Next");
    // Has to come after setConnected(), since click() does nothing on a disabled QAbstractButton
    // and no command would be logged.
    view.nextButton().click();
    EXPECT_TRUE(logged("Media control: next"));
    // The same view must follow the link down as well as up, without being rebuilt.
    fixture.setDisconnected();
    EXPECT_FALSE(view.nextButton().isEnabled());
}

TEST_F(NowPlayingViewTest, RowsAndMiddleButtonFollowThePlayer) {
    NowPlayingView view(fixture.manager().fields(), fixture.manager().nowPlayingUpdates());
    view.show();
    change([](NowPlayingUpdates::Fields& fields) {
        fields.nowPlaying.source = NowPlayingState::Source::spotify();
        fields.nowPlaying.title = "Song";
        fields.nowPlaying.artist = "Band";
        fields.nowPlaying.elapsed = 62.7;
        fields.nowPlaying.duration = 205;
        fields.nowPlaying.isPlaying = true;
        fields.nowPlayingRoute = MediaPlaybackService::Route::musicAndSpotify;
    });
    EXPECT_EQ(view.player().text(), "Spotify");
    EXPECT_EQ(view.track().text(), "Song");
    EXPECT_EQ(view.artist().text(), "Band");
    // The fraction is dropped after the subtraction, not before. 62.7 s elapsed shows as 1:02, and
    // 205 - 62.7 = 142.3 s left shows as 2:22; subtracting a truncated 62 would give 143 s, or
    // 2:23.
    EXPECT_EQ(view.position().text(), "1:02 · -2:22");
    // A screen reader reads each value with its row's label.
    for (auto [value, row] : {std::pair<QLabel*, const char*>{&view.player(), "Player"},
                              {&view.track(), "Track"},
                              {&view.artist(), "Artist"},
                              {&view.position(), "Position"}}) {
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(value);
        EXPECT_EQ(read->text(QAccessible::Name), value->text());
        QStringList labels;
        for (const auto& [label, relation] : read->relations(QAccessible::Label))
            labels << label->text(QAccessible::Name);
        // Comparing with a one-element list also fails when a value has no label, or more than
        // one.
        EXPECT_EQ(labels, QStringList{row});
    }
    // The footer depends on the route: with musicAndSpotify it explains the limit instead of the
    // general text a fresh view starts with.
    EXPECT_TRUE(
        view.playbackSection().footer().text().startsWith("The desktop isn't letting Tarn"));
    EXPECT_EQ(view.playPauseButton().text(), "Pause");
    EXPECT_EQ(view.playPauseButton().accessibleName(), "Pause");
    EXPECT_EQ(view.playPauseButton().property("symbol").toString(), "pause.fill");

    // Song, artist and times stay as set above, so the button's change comes from this flag alone.
    change([](NowPlayingUpdates::Fields& fields) { fields.nowPlaying.isPlaying = false; });
    EXPECT_EQ(view.playPauseButton().text(), "Play");
    EXPECT_EQ(view.playPauseButton().property("symbol").toString(), "play.fill");

    // Pressing it flips the state at once, and the button with it.
    fixture.setConnected();
    view.playPauseButton().click();
    // Reads the manager's own fields, not the view, to show that the press changed the shared
    // state. Playback was paused by the edit above, so the toggle has to give true.
    EXPECT_TRUE(fixture.manager().nowPlayingUpdates().fields().nowPlaying.isPlaying);
    EXPECT_EQ(view.playPauseButton().text(), "Pause");
    // The command is the toggle playPause, although the button read "Play" when it was pressed.
    EXPECT_TRUE(logged("Media control: playPause"));
}

TEST_F(NowPlayingViewTest, RefusedPlayerIsExplainedUntilTheFieldClears) {
    NowPlayingView view(fixture.manager().fields(), fixture.manager().nowPlayingUpdates());
    view.show();
    EXPECT_FALSE(view.blockedSection().isVisible());

    change([](NowPlayingUpdates::Fields& fields) { fields.nowPlayingBlockedBy = "Music"; });
    // An ASSERT because the button loop below would prove nothing in a hidden section: children of
    // a hidden widget all report isVisible() as false.
    ASSERT_TRUE(view.blockedSection().isVisible());
    EXPECT_EQ(view.blockedTitle().text(), "Tarn isn't allowed to control Music");
    // The expected colour is worked out from the view's own palette, so the check holds in a light
    // or a dark theme.
    EXPECT_EQ(view.blockedTitle().palette().color(QPalette::WindowText).rgb(),
              readableColor(kWarningOrange, view.palette()).rgb());
    // No settings page to send the user to on this desktop.
    for (auto* button : view.blockedSection().findChildren<QAbstractButton*>())
        EXPECT_FALSE(button->isVisible()) << button->text().toStdString();
    // findChildren() returns hidden labels too, so the phrase must be absent from the section, not
    // merely out of sight.
    for (auto* label : view.blockedSection().findChildren<QLabel*>())
        EXPECT_FALSE(label->text().contains("System Settings")) << label->text().toStdString();

    change([](NowPlayingUpdates::Fields& fields) { fields.nowPlayingBlockedBy.reset(); });
    EXPECT_FALSE(view.blockedSection().isVisible());
}

}  // namespace
}  // namespace tarn
