/*
 * Shows which apps switch to the active profile and lets the user link, unlink and resume. Control
 * runs in a circle: handlers write to the profile store or the switcher, their change signals call
 * follow(), and follow() copies the current state back into the widgets. The linked rows are
 * rebuilt only when their content differs from shownLinks_, while the Add App menu is rebuilt at
 * each opening. Choosing apps in a dialog is queued on the anchor, as the popup may be gone by
 * then.
 */
#include "views/profile_apps_popover.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include "macros/profile_apps_rows.h"
#include "macros/profile_auto_switcher.h"
#include "macros/profile_store.h"
#include "platform/app_chooser.h"
#include "platform/linux/qt_text.h"
#include "platform/running_apps.h"
#include "views/app_icon_view.h"
#include "views/pane_kit.h"
#include "views/symbol_icons.h"

namespace tarn {
namespace {

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}


}  // namespace

ProfileAppsPopover::ProfileAppsPopover(QWidget& anchor, Binding<bool> isOpen,
                                       ProfileStore& profiles, ProfileAutoSwitcher& switcher,
                                       RunningApps& running, AppChooser& chooser)
    : AnchoredPopup(anchor, std::move(isOpen)),
      profiles_(profiles),
      switcher_(switcher),
      running_(running),
      chooser_(chooser) {
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->setContentsMargins(14, 14, 14, 14);

    auto* headerStack = new QVBoxLayout;
    headerStack->setSpacing(2);
    auto* title = new QLabel(tr("Auto-Switch"));
    // A screen reader meets the popup by its title.
    setAccessibleName(title->text());
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    headerStack->addWidget(title);
    header_ = secondaryLabel({});
    // QLabel would otherwise guess the format, and text that looks like markup would be rendered
    // as such.
    header_->setTextFormat(Qt::PlainText);
    headerStack->addWidget(header_);
    layout->addLayout(headerStack);

    linkedLayout_ = new QVBoxLayout;
    linkedLayout_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(linkedLayout_);
    // This label stays in the layout for good and is only shown or hidden; rows for linked apps
    // are inserted above it.
    empty_ = new QLabel(tr("No apps linked"));
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setContentsMargins(0, 6, 0, 6);
    setTextColor(*empty_, tertiaryLabelColor);
    linkedLayout_->addWidget(empty_);

    addApp_ = new QToolButton;
    addApp_->setText(tr("Add App"));
    addApp_->setPopupMode(QToolButton::InstantPopup);
    menu_ = new QMenu(addApp_);
    addApp_->setMenu(menu_);
    // Filling the menu just before it shows makes it reflect the apps running and the links held
    // at that moment.
    connect(menu_, &QMenu::aboutToShow, this, [this] { buildMenu(); });
    layout->addWidget(addApp_, 0, Qt::AlignLeading);

    layout->addWidget(divider());

    auto* toggleStack = new QVBoxLayout;
    toggleStack->setSpacing(2);
    fallback_ = new QCheckBox(tr("Use for all other apps"));
    connect(fallback_, &QCheckBox::toggled, this, [this](bool on) {
        ProfileStore& store = profiles_;
        // Ticking makes the active profile the fallback, and unticking leaves no fallback at all.
        // The active profile is read at the time of the click, since it can change while the popup
        // is open.
        store.setFallbackProfile(on ? std::optional(store.activeID()) : std::nullopt);
        follow();  // a refused change puts the box back
    });
    toggleStack->addWidget(fallback_);
    note_ = secondaryLabel({});
    note_->setTextFormat(Qt::PlainText);
    QFont caption = note_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    note_->setFont(caption);
    toggleStack->addWidget(note_);
    layout->addLayout(toggleStack);

    paused_ = new QWidget;
    auto* pausedLayout = new QHBoxLayout(paused_);
    pausedLayout->setContentsMargins(0, 0, 0, 0);
    auto* pauseIcon = new QLabel;
    // The icon is as tall as a line of text, so it follows the font size.
    const int side = pauseIcon->fontMetrics().height();
    setSymbolPixmap(*pauseIcon, "pause.circle", side, readableTone(fixedColor(kWarningOrange)));
    auto* pausedText = new QLabel(tr("Auto-switching is paused"));
    setTextColor(*pausedText, kWarningOrange);
    pausedLayout->addWidget(pauseIcon, 0, Qt::AlignVCenter);
    pausedLayout->addWidget(pausedText, 0, Qt::AlignVCenter);
    pausedLayout->addStretch(1);
    resume_ = new QPushButton(tr("Resume"));
    QFont small = resume_->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    resume_->setFont(small);
    // The row is not hidden here; follow() does that when the switcher reports the pause change.
    connect(resume_, &QPushButton::clicked, this, [this] { switcher_.setPaused(false); });
    pausedLayout->addWidget(resume_, 0, Qt::AlignVCenter);
    layout->addWidget(paused_);

    storeChanged_ = profiles_.onAnyChange.connect([this] { follow(); });
    switcherChanged_ = switcher_.onPauseChange.connect([this] { follow(); });
    // Fills the labels, rows and checkbox for the first time, as they were created without
    // content.
    follow();
}

ProfileAppsPopover::~ProfileAppsPopover() = default;

void ProfileAppsPopover::showEvent(QShowEvent* event) {
    AnchoredPopup::showEvent(event);
    // The keyboard starts inside, on its first control. The rows, built
    // last, close the popup's round of Tab, which goes on from them to Add App.
    if (!removeButtons_.empty()) return removeButtons_.front()->setFocus(Qt::PopupFocusReason);
    // The focus chain is a ring, so the walk ends on returning to the popup. It also runs through
    // other widgets of the window, hence the ancestor test. isVisibleTo() passes over controls in
    // hidden parts, such as Resume while switching is not paused.
    for (QWidget* w = nextInFocusChain(); w != this; w = w->nextInFocusChain())
        if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) &&
            w->isEnabled()) {
            w->setFocus(Qt::PopupFocusReason);
            break;
        }
}

// Safe to read as one full update: it takes everything from the store and the switcher and depends
// on no earlier call for the header, checkbox, note or paused row.
void ProfileAppsPopover::follow() {
    const ProfileStore& store = profiles_;
    header_->setText(qs(profile_apps::header(store)));
    followLinkedApps();
    {
        // Without the blocker, setChecked would run the toggled handler. Moving from the fallback
        // profile to another one unticks the box, and that alone would then erase the fallback
        // setting.
        const QSignalBlocker blocker(fallback_);
        fallback_->setChecked(profile_apps::isFallback(store));
    }
    note_->setText(qs(profile_apps::fallbackNote(store)));
    paused_->setVisible(switcher_.isPaused());
}

// Rows are made again only when the links change; the old ones go after the
// click that removed one of them has finished.
void ProfileAppsPopover::followLinkedApps() {
    const auto& apps = profiles_.activeProfile().linkedApps;
    std::vector<std::string> links;
    // The line break keeps ID and name apart, so "ab" with "c" differs from "a" with "bc". As the
    // name is part of the key, a renamed app also causes a rebuild, and so does a new order.
    for (const AppTarget& app : apps) links.push_back(app.appID + '\n' + app.name);
    // Store changes that leave the links alone stop here, which keeps the existing rows and the
    // keyboard focus in them.
    if (links == shownLinks_) return;
    shownLinks_ = std::move(links);
    if (linked_) {
        // Hiding takes the old rows out of the layout at once, while their deletion waits for the
        // event loop.
        linked_->hide();
        linked_->deleteLater();
    }
    // These pointers belong to the rows being discarded, and showEvent() would otherwise give
    // focus to one of them.
    removeButtons_.clear();
    empty_->setVisible(apps.empty());
    if (apps.empty()) return;
    linked_ = new QWidget;
    auto* rows = new QVBoxLayout(linked_);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(6);
    for (const AppTarget& app : apps) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        row->addWidget(new AppIconView(app));
        // An app without a name is listed by its ID.
        auto* name = new QLabel(qs(app.name.empty() ? app.appID : app.name));
        name->setTextFormat(Qt::PlainText);
        // Ignoring the text's own width keeps a long name from pushing the remove button out of
        // the fixed-width popup; the label takes the space left over.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(name, 1);
        auto* remove = new QPushButton;
        remove->setFlat(true);
        followPalette(*remove, "symbol", [remove] {
            remove->setIcon(QIcon(
                tintedSymbol("minus.circle.fill", 16, secondaryLabelColor(remove->palette()))));
        });
        remove->setToolTip(tr("Stop switching to this profile for ") + qs(app.name));
        remove->setAccessibleName(tr("Remove ") + qs(app.name));
        // The ID is copied because the handler runs long after this loop, and unlinking changes
        // the very list that app refers to.
        connect(remove, &QPushButton::clicked, this, [this, id = app.appID] {
            ProfileStore& store = profiles_;
            store.unlinkApp(id, store.activeID());
        });
        row->addWidget(remove);
        removeButtons_.push_back(remove);
        rows->addLayout(row);
    }
    linkedLayout_->insertWidget(0, linked_);
}

void ProfileAppsPopover::buildMenu() {
    // Removes the actions of the last opening together with their handlers; otherwise entries
    // would pile up.
    menu_->clear();
    const ProfileStore& store = profiles_;
    if (!running_.isAvailable()) {
        // A disabled entry serves as plain text here. The Choose entry below is added regardless,
        // so apps can still be linked when the session cannot list them.
        menu_->addAction(tr("This session does not let Tarn list the running apps."))
            ->setEnabled(false);
        menu_->addSeparator();
    }
    const auto entries =
        profile_apps::appsToOffer(store, running_.runningApplications(), switcher_.ownAppID());
    for (const auto& entry : entries) {
        QAction* item = menu_->addAction(menuText(entry.title));
        if (auto icon = appIconImage(entry.target.appID))
            item->setIcon(QIcon(QPixmap::fromImage(icon->scaled(
                AppIconView::iconSide, AppIconView::iconSide, Qt::KeepAspectRatio,
                Qt::SmoothTransformation))));
        // The target is copied into the handler because entries is local to this method and gone
        // when the user picks an item.
        connect(item, &QAction::triggered, this, [this, target = entry.target] {
            ProfileStore& profiles = profiles_;
            profiles.linkApp(target, profiles.activeID());
        });
    }
    // Added only after app entries. With none, a second separator would follow directly on the one
    // below the notice, or the menu would begin with one.
    if (!entries.empty()) menu_->addSeparator();
    connect(menu_->addAction(tr("Choose\u2026")), &QAction::triggered, this,
            [this] { chooseApps(); });
}

void ProfileAppsPopover::chooseApps() {
    // The panel's event loop must not run under the menu or this popup: they
    // close as it opens, and the popup goes with its menu. The anchor owns the
    // chooser and outlives them; the panel opens once the menu has returned.
    QMetaObject::invokeMethod(
        parentWidget(),
        [&store = profiles_, &chooser = chooser_] {
            // The panel is modal, but the front app may still switch profiles meanwhile.
            const UUID profileID = store.activeID();
            const auto chosen = chooser.choose(profile_apps::chooserMessage(store), true);
            // Links to the profile noted before the panel opened, so a switch from one profile to
            // another during the choice does not redirect the chosen apps to the second one.
            profile_apps::linkChosen(store, chosen, profileID);
        },
        Qt::QueuedConnection);
}

}  // namespace tarn
