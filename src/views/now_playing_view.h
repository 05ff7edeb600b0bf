#pragma once
// The main window's Now Playing pane: a player's refused access while the
// manager reports it, the Playback rows, and the transport keys (sent through
// the device, so usable only while it is connected) with a manual refresh.
// It keeps nothing of its own and redraws from the link's and the Now
// Playing feature's fields as either changes.
#include "base/signal.h"
#include "views/pane_kit.h"

class QLabel;
class QToolButton;
class QPushButton;

namespace tarn {

struct DeviceState;
class NowPlayingUpdates;

class NowPlayingView : public FormPage {
public:
    NowPlayingView(const DeviceState& device, NowPlayingUpdates& nowPlaying,
                   QWidget* parent = nullptr);

    FormSection& blockedSection() const { return *blocked_; }
    QLabel& blockedTitle() const { return *blockedTitle_; }
    FormSection& playbackSection() const { return *playback_; }
    QLabel& player() const { return *player_; }
    QLabel& track() const { return *track_; }
    QLabel& artist() const { return *artist_; }
    QLabel& position() const { return *position_; }
    // The middle one carries its symbol name in the property "symbol".
    QToolButton& previousButton() const { return *previous_; }
    QToolButton& playPauseButton() const { return *playPause_; }
    QToolButton& nextButton() const { return *next_; }
    QWidget& transport() const { return *transport_; }
    QPushButton& refreshButton() const { return *refresh_; }

private:
    void redraw();

    const DeviceState& device_;
    NowPlayingUpdates& nowPlaying_;
    FormSection* blocked_;
    QLabel* blockedTitle_;
    FormSection* playback_;
    QLabel* player_;
    QLabel* track_;
    QLabel* artist_;
    QLabel* position_;
    QWidget* transport_;
    QToolButton* previous_;
    QToolButton* playPause_;
    QToolButton* next_;
    QPushButton* refresh_;
    Connection deviceChanged_;
    Connection nowPlayingChanged_;
};

}  // namespace tarn
