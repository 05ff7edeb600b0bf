#include "app/settings_view.h"

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/advanced_settings.h"
#include "app/auto_switch_settings.h"
#include "app/device_settings.h"
#include "app/general_settings.h"
#include "base/settings.h"
#include "platform/linux/qt_text.h"
#include "views/accessible_controls.h"
#include "views/pane_kit.h"
#include "views/symbol_icons.h"

namespace tarn {
namespace {

// Holds one tab's content. The tab widget sizes itself to the largest of its
// pages, whatever their size policies; here only the tab shown has a height.
class SettingsTabPage : public QWidget {
public:
    explicit SettingsTabPage(QWidget* content) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    }
    void setShown(bool shown) {
        shown_ = shown;
        updateGeometry();
    }
    QSize sizeHint() const override { return heightless(QWidget::sizeHint()); }
    QSize minimumSizeHint() const override { return heightless(QWidget::minimumSizeHint()); }
    bool hasHeightForWidth() const override { return shown_ && QWidget::hasHeightForWidth(); }
    int heightForWidth(int width) const override {
        return shown_ ? QWidget::heightForWidth(width) : 0;
    }

private:
    QSize heightless(QSize size) const { return shown_ ? size : QSize(size.width(), 0); }

    bool shown_ = true;
};

}  // namespace

SettingsView::SettingsView(Services services, QWidget* parent)
    : QWidget(parent, Qt::Window), settingsFile_(services.settingsFile) {
    setWindowTitle(QStringLiteral("Settings"));
    exposeAsWindow(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window takes its content's height and does not stretch.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Said where the person changes settings, not only on a terminal: what
    // is changed here is gone when Tarn quits.
    unsaved_ = failureLabel(this);
    unsaved_->setFixedWidth(kWidth);
    unsaved_->setContentsMargins(12, 8, 12, 8);
    unsaved_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    unsaved_->setVisible(false);
    layout->addWidget(unsaved_);
    tabs_ = new QTabWidget(this);
    tabs_->setFixedWidth(kWidth);
    exposeSelectedTab(*tabs_->tabBar());
    general_ = new GeneralSettings(services.updater, services.loginItems, services.build);
    auto addTab = [this](QWidget* content, std::string_view symbol, const QString& title) {
        tabs_->addTab(new SettingsTabPage(content), symbolIcon(symbol), title);
    };
    addTab(general_, "gearshape", QStringLiteral("General"));
    addTab(new DeviceSettings(services.manager, services.scheduler), "display",
           QStringLiteral("Device"));
    addTab(new AutoSwitchSettings(services.profiles, services.autoSwitcher), "arrow.triangle.swap",
           QStringLiteral("Auto-Switching"));
    addTab(new AdvancedSettings(services.teamsCall, services.screens, services.processes,
                                services.toolInstaller),
           "gearshape.2", QStringLiteral("Advanced"));
    layout->addWidget(tabs_);
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { fitTab(index); });
    fitTab(tabs_->currentIndex());

    // Ctrl+W closes it like any window; Escape too, as a settings window does.
    auto* close = new QAction(this);
    close->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_W), QKeySequence(Qt::Key_Escape)});
    close->setShortcutContext(Qt::WindowShortcut);
    connect(close, &QAction::triggered, this, &QWidget::close);
    addAction(close);

    // Ctrl+Tab goes through the tabs wherever the focus is: a combo box
    // would keep the key from the tab widget.
    auto step = [this](const QKeySequence& keys, int by) {
        auto* action = new QAction(this);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, by] {
            const int count = tabs_->count();
            tabs_->setCurrentIndex((tabs_->currentIndex() + by + count) % count);
        });
        addAction(action);
    };
    step(QKeySequence(Qt::CTRL | Qt::Key_Tab), 1);
    step(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1);

    if (settingsFile_) {
        saveProblemShown_ =
            settingsFile_->saveProblemChanged.connect([this] { showSaveProblem(); });
        showSaveProblem();
    }
}

void SettingsView::showSaveProblem() {
    const auto& problem = settingsFile_->saveProblem();
    if (problem) {
        unsaved_->setText(QStringLiteral("Changes are not saved to %1: %2.")
                              .arg(qs(settingsFile_->file().filename().string()), qs(*problem)));
        unsaved_->setToolTip(qs(settingsFile_->file().string()));
    }
    if (unsaved_->isVisibleTo(this) == problem.has_value()) return;
    unsaved_->setVisible(problem.has_value());
    layout()->activate();
    adjustSize();
}

SettingsView::~SettingsView() = default;

void SettingsView::open() {
    // A window opened anew starts on General; one still open keeps its tab.
    if (!isVisible()) tabs_->setCurrentIndex(0);
    show();
    raise();
    activateWindow();
}

void SettingsView::fitTab(int index) {
    // Only the tab shown counts towards the window's height.
    for (int i = 0; i < tabs_->count(); ++i)
        static_cast<SettingsTabPage*>(tabs_->widget(i))->setShown(i == index);
    // The layouts keep the size hints they read last; read them again now.
    tabs_->updateGeometry();
    layout()->activate();
    adjustSize();
}

}  // namespace tarn
