/*
 * Builds a form page once, with a section for refused access, the playback rows and a row of
 * transport keys, and rewrites its texts whenever one of two change signals fires. The constructor
 * makes the widgets, sends the clicks to the Now Playing manager and finishes with a first
 * redraw(). From then on redraw() reads the device's state and the manager's fields and pushes
 * them into the widgets. Data runs one way: the widgets give back nothing but clicks, so redraw()
 * can run any number of times.
 */
#include "views/now_playing_view.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "device/device_state.h"
#include "device/now_playing_updates.h"
#include "media/now_playing_pane_model.h"
#include "platform/linux/qt_text.h"
#include "views/pane_kit.h"
#include "views/symbol_icons.h"

namespace tarn {
namespace {

using NowPlayingModel = NowPlayingPaneModel;

// Mouse selection lets a value, such as a long track title, be copied from its row.
QLabel* valueLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// The button's text doubles as the record of the look it has: the same title returns early and
// spares the icon work on every redraw. Two looks with different symbols therefore need different
// titles, or the second symbol would not appear.
void showButton(QToolButton& button, const NowPlayingModel::Button& look) {
    const QString title = qs(look.title);
    if (button.text() == title) return;
    button.setText(title);
    button.setAccessibleName(title);
    button.setToolTip(title);
    button.setIcon(symbolIcon(look.symbol));
    // An icon cannot be asked for its symbol's name, so the name is kept beside it.
    button.setProperty("symbol", qs(look.symbol));
}

}  // namespace

NowPlayingView::NowPlayingView(const DeviceState& device, NowPlayingUpdates& nowPlaying,
                               QWidget* parent)
    : FormPage(parent), device_(device), nowPlaying_(nowPlaying) {
    blocked_ = &addSection();
    auto* warning = new QWidget(blocked_);
    auto* warningLayout = new QHBoxLayout(warning);
    warningLayout->setContentsMargins(0, 0, 0, 0);
    auto* warningIcon = new QLabel(warning);
    warningIcon->setPixmap(tintedSymbol("exclamationmark.triangle.fill", 16, kWarningOrange));
    warningLayout->addWidget(warningIcon);
    blockedTitle_ = new QLabel(warning);
    setTextColor(*blockedTitle_, kWarningOrange);
    blockedTitle_->setWordWrap(true);
    // The stretch gives the title all the width the icon leaves, and it wraps within that.
    warningLayout->addWidget(blockedTitle_, 1);
    blocked_->addRow(warning);
    blocked_->addRow(secondaryLabel(qs(NowPlayingModel::blockedExplanation), blocked_));
    // No settings page to send the user to: this desktop has no switch for it.

    playback_ = &addSection(QStringLiteral("Playback"));
    player_ = valueLabel(playback_);
    track_ = valueLabel(playback_);
    artist_ = valueLabel(playback_);
    position_ = valueLabel(playback_);
    // Fixed-width digits keep the row still as the seconds tick.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The system's fixed-width font brings its own size; taking the label's keeps this row as tall
    // as its neighbours.
    digits.setPointSizeF(position_->font().pointSizeF());
    position_->setFont(digits);
    playback_->addRow(QStringLiteral("Player"), player_);
    playback_->addRow(QStringLiteral("Track"), track_);
    playback_->addRow(QStringLiteral("Artist"), artist_);
    playback_->addRow(QStringLiteral("Position"), position_);

    FormSection& controls = addSection();
    controls.setFooter(qs(NowPlayingModel::transportFooter));
    transport_ = new QWidget(&controls);
    auto* group = new QHBoxLayout(transport_);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(2);
    // The click handler copies `control`, since it runs long after this lambda's arguments are
    // gone.
    auto addButton = [&](MediaControl control) {
        auto* button = new QToolButton(transport_);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        connect(button, &QToolButton::clicked, this,
                [this, control] { nowPlaying_.mediaControl(control); });
        group->addWidget(button);
        return button;
    };
    previous_ = addButton(MediaControl::previous);
    // Gets its title and icon from redraw(), as they depend on whether something is playing.
    playPause_ = addButton(MediaControl::playPause);
    next_ = addButton(MediaControl::next);
    showButton(*previous_, NowPlayingModel::previousButton);
    showButton(*next_, NowPlayingModel::nextButton);
    // A fixed policy has no grow flag, so the form row keeps the keys at their own size even when
    // it puts them under the label.
    transport_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    controls.addRow(QStringLiteral("Transport"), transport_);
    refresh_ = new QPushButton(QStringLiteral("Refresh"), &controls);
    // Returns at once: the manager's task holds it weakly, and the rows
    // follow its fields when the reading lands.
    connect(refresh_, &QPushButton::clicked, this, [this] { nowPlaying_.refreshTask(); });
    controls.addRow(QStringLiteral("Metadata"), refresh_);

    deviceChanged_ = device_.onChange.connect([this] { redraw(); });
    nowPlayingChanged_ = nowPlaying_.onChange.connect([this] { redraw(); });
    // Uses the widget pointers set above, so it must stay behind them.
    redraw();
}

void NowPlayingView::redraw() {
    const NowPlayingUpdates::Fields& fields = nowPlaying_.fields();
    const NowPlayingState playing = fields.nowPlaying;

    // While nothing is blocked the section is hidden and its title keeps the last text, which
    // nobody sees.
    blocked_->setVisible(fields.nowPlayingBlockedBy.has_value());
    if (fields.nowPlayingBlockedBy)
        blockedTitle_->setText(qs(NowPlayingModel::blockedTitle(*fields.nowPlayingBlockedBy)));

    player_->setText(qs(NowPlayingModel::playerName(playing.source)));
    track_->setText(qs(playing.title));
    artist_->setText(qs(playing.artist));
    position_->setText(qs(NowPlayingModel::positionText(playing)));
    playback_->setFooter(qs(NowPlayingModel::playbackFooter(fields.nowPlayingRoute)));

    showButton(*playPause_, NowPlayingModel::playPauseButton(playing.isPlaying));
    // Disabling the holder disables its three keys together. The Refresh button sits outside it
    // and stays usable without a device.
    transport_->setEnabled(device_.state.isConnected());
}

}  // namespace tarn
