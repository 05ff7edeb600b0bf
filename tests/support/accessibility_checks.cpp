#include "support/accessibility_checks.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QBrush>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QToolButton>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <utility>

namespace tarn {
namespace {

bool isReachableControl(QWidget& widget) {
    if (qobject_cast<QScrollBar*>(&widget) || qobject_cast<QTabBar*>(&widget) ||
        qobject_cast<QTabWidget*>(&widget) || qobject_cast<QMenu*>(&widget))
        return false;
    QWidget* parent = widget.parentWidget();
    if (parent && (qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QComboBox*>(parent)))
        return false;
    if (qobject_cast<QComboBox*>(widget.window()->parentWidget())) return false;
    if (qobject_cast<QAbstractButton*>(&widget) || qobject_cast<QAbstractSlider*>(&widget) ||
        qobject_cast<QComboBox*>(&widget) || qobject_cast<QLineEdit*>(&widget) ||
        qobject_cast<QAbstractSpinBox*>(&widget) || qobject_cast<QAbstractItemView*>(&widget) ||
        qobject_cast<QTextEdit*>(&widget) || qobject_cast<QPlainTextEdit*>(&widget))
        return true;
    // A scroll area only holds controls; its viewport is no control either.
    if (qobject_cast<QAbstractScrollArea*>(&widget)) return false;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(parent); area && area->viewport() == &widget)
        return false;
    return (widget.focusPolicy() & Qt::TabFocus) != 0;
}

bool isShownAndEnabled(const QWidget& widget) {
    return widget.isVisible() && widget.isEnabled();
}

void settle() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

QList<QAbstractButton*> checkableButtons(QWidget& root) {
    QList<QAbstractButton*> buttons;
    auto consider = [&buttons](QWidget* widget) {
        auto* button = qobject_cast<QAbstractButton*>(widget);
        if (button && button->isCheckable() && isShownAndEnabled(*button)) buttons << button;
    };
    consider(&root);
    for (QWidget* widget : root.findChildren<QWidget*>()) consider(widget);
    return buttons;
}

// What the window shows: its checkable buttons, stacked pages and how many
// widgets are visible (a section shown or hidden by the change).
QString shownState(QWidget& root) {
    QString state;
    for (QAbstractButton* button : checkableButtons(root)) state += button->isChecked() ? '1' : '0';
    int visible = 0;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisible()) continue;
        ++visible;
        if (auto* stack = qobject_cast<QStackedWidget*>(widget))
            state += QStringLiteral(" %1").arg(stack->currentIndex());
    }
    return state + QStringLiteral(" %1 shown").arg(visible);
}

bool isExclusive(QAbstractButton& button) {
    return (button.group() && button.group()->exclusive()) || button.autoExclusive();
}

// The button of the exclusive set that holds `button` that is checked.
QAbstractButton* checkedPartner(QAbstractButton& button) {
    if (QButtonGroup* group = button.group()) return group->checkedButton();
    if (!button.parentWidget()) return nullptr;
    for (auto* sibling : button.parentWidget()->findChildren<QAbstractButton*>(
             Qt::FindDirectChildrenOnly))
        if (sibling->autoExclusive() && sibling->isChecked()) return sibling;
    return nullptr;
}

}  // namespace

bool doAccessibleAction(QWidget& control, const QString& action) {
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(&control);
    if (!interface) return false;
    QAccessibleActionInterface* actions = interface->actionInterface();
    if (!actions || !actions->actionNames().contains(action)) return false;
    actions->doAction(action);
    return true;
}

bool toggleThroughAccessibility(QWidget& control) {
    return doAccessibleAction(control, QAccessibleActionInterface::toggleAction());
}

QString accessibleNameOf(QWidget& control) {
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(&control);
    if (!interface) return {};
    const auto labels = interface->relations(QAccessible::Label);
    for (const auto& [label, relation] : labels)
        if (label && !label->text(QAccessible::Name).trimmed().isEmpty())
            return label->text(QAccessible::Name);
    // Here a combo box's name is its current item, whatever name it is
    // given: only a label says what it picks.
    if (qobject_cast<QComboBox*>(&control)) return {};
    return interface->text(QAccessible::Name).trimmed();
}

QList<QWidget*> reachableControls(QWidget& root) {
    QList<QWidget*> controls;
    auto consider = [&controls](QWidget* widget) {
        if (isShownAndEnabled(*widget) && isReachableControl(*widget)) controls << widget;
    };
    consider(&root);
    for (QWidget* widget : root.findChildren<QWidget*>()) consider(widget);
    return controls;
}

QStringList unnamedControls(QWidget& root) {
    QStringList unnamed;
    for (QWidget* control : reachableControls(root))
        if (accessibleNameOf(*control).isEmpty()) unnamed << describeControl(*control);
    return unnamed;
}

QStringList sameNamedControls(QWidget& root) {
    std::map<QString, QStringList> byName;
    for (QWidget* control : reachableControls(root))
        if (const QString name = accessibleNameOf(*control); !name.isEmpty())
            byName[name] << describeControl(*control);
    QStringList shared;
    for (const auto& [name, controls] : byName)
        if (controls.size() > 1)
            shared << QStringLiteral("'%1' names %2: %3").arg(name).arg(controls.size()).arg(
                          controls.join("; "));
    return shared;
}

QString describeControl(QWidget& control) {
    QString text;
    if (auto* button = qobject_cast<QAbstractButton*>(&control)) text = button->text();
    if (auto* combo = qobject_cast<QComboBox*>(&control)) text = combo->currentText();
    if (auto* field = qobject_cast<QLineEdit*>(&control)) text = field->placeholderText();
    QString description = QString::fromLatin1(control.metaObject()->className());
    if (!control.objectName().isEmpty()) description += " #" + control.objectName();
    if (!control.accessibleName().isEmpty()) description += " named '" + control.accessibleName() + "'";
    if (!text.isEmpty()) description += " '" + text + "'";
    if (!control.toolTip().isEmpty()) description += " (tooltip '" + control.toolTip() + "')";
    for (QWidget* parent = control.parentWidget(); parent; parent = parent->parentWidget())
        if (parent->metaObject()->className() != QByteArray("QWidget")) {
            description += " in " + QString::fromLatin1(parent->metaObject()->className());
            break;
        }
    description += " of window '" + control.window()->windowTitle() + "'";
    return description;
}

QString filesFingerprint(const std::vector<std::filesystem::path>& folders) {
    QString fingerprint;
    std::error_code error;
    for (const std::filesystem::path& folder : folders) {
        std::vector<std::filesystem::path> paths;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->is_regular_file(error)) paths.push_back(it->path());
        std::sort(paths.begin(), paths.end());
        for (const std::filesystem::path& path : paths) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            fingerprint += QStringLiteral("%1 %2\n")
                               .arg(QString::fromStdString(path.string()))
                               .arg(std::hash<std::string>{}(bytes.str()));
        }
    }
    return fingerprint;
}

ToggleCheck checkTogglesActLikeClicks(QWidget& root, const std::function<QString()>& observe,
                                      ToggledControls* done) {
    ToggleCheck check;
    using Result = std::pair<QString, QString>;  // what observe() reads, what root shows
    auto result = [&root, &observe] { return Result{observe(), shownState(root)}; };
    QList<QPointer<QAbstractButton>> buttons;
    for (QAbstractButton* button : checkableButtons(root)) buttons << button;
    for (const QPointer<QAbstractButton>& button : buttons) {
        if (!button || !isShownAndEnabled(*button)) continue;
        const bool exclusive = isExclusive(*button);
        if (exclusive && button->isChecked()) continue;
        if (done) {
            std::erase_if(*done, [](const QPointer<QAbstractButton>& gone) { return !gone; });
            if (std::find(done->begin(), done->end(), button) != done->end()) continue;
            done->push_back(button);
        }
        const QPointer<QAbstractButton> partner = exclusive ? checkedPartner(*button) : nullptr;
        const QString description = describeControl(*button);
        // Puts the set back the way it was, by the same means it was changed.
        auto putBack = [&](const std::function<void(QAbstractButton&)>& act) {
            if (QAbstractButton* back = exclusive ? partner.data() : button.data()) act(*back);
            settle();
        };

        const Result before = result();
        if (!toggleThroughAccessibility(*button)) {
            check.unlikeClicks << description + ": no toggle action";
            continue;
        }
        settle();
        const Result afterToggle = result();
        putBack([](QAbstractButton& back) { toggleThroughAccessibility(back); });
        if (!button || !isShownAndEnabled(*button)) continue;
        button->click();
        settle();
        const Result afterClick = result();
        putBack([](QAbstractButton& back) { back.click(); });
        ++check.toggled;
        if (afterToggle.first != afterClick.first)
            check.unlikeClicks << description + ": what is read changes " +
                                      (afterToggle.first == before.first ? "only when clicked"
                                                                         : "unlike when clicked");
        else if (afterToggle.second != afterClick.second)
            check.unlikeClicks << description + ": shows " + before.second + ", toggled " +
                                      afterToggle.second + ", clicked " + afterClick.second;
    }
    return check;
}

namespace {

double luminance(const QColor& color) {
    auto linear = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
           0.0722 * linear(color.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double first = luminance(a), second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor over(const QColor& top, const QColor& ground) {
    const double alpha = top.alphaF();
    auto mix = [alpha](double t, double g) { return t * alpha + g * (1 - alpha); };
    return QColor::fromRgbF(static_cast<float>(mix(top.redF(), ground.redF())),
                            static_cast<float>(mix(top.greenF(), ground.greenF())),
                            static_cast<float>(mix(top.blueF(), ground.blueF())));
}

// What the widget is drawn on: the grounds of the widgets that fill their
// background, from the nearest up to the first opaque one.
QColor groundOf(const QWidget& widget) {
    std::vector<QColor> layers;
    for (const QWidget* at = &widget; at; at = at->parentWidget()) {
        const bool styled = !at->styleSheet().isEmpty() &&
                            at->styleSheet().contains(QLatin1String("background"));
        if (!(at->autoFillBackground() || at->isWindow() || styled) ||
            at->backgroundRole() == QPalette::NoRole)
            continue;
        layers.push_back(at->palette().color(QPalette::Active, at->backgroundRole()));
        if (layers.back().alpha() == 255) break;
    }
    QColor ground = Qt::white;
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) ground = over(*layer, ground);
    return ground;
}

// A button that draws its own panel draws its text on the button colour.
bool drawsPanel(const QAbstractButton& button) {
    if (auto* push = qobject_cast<const QPushButton*>(&button)) return !push->isFlat();
    if (auto* tool = qobject_cast<const QToolButton*>(&button)) return !tool->autoRaise();
    return false;
}

QString where(QWidget& widget) {
    return QString::fromLatin1(widget.metaObject()->className()) + " in window '" +
           widget.window()->windowTitle() + "'";
}

}  // namespace

std::vector<TextContrast> textContrasts(QWidget& root) {
    std::vector<TextContrast> found;
    auto measure = [&found](const QString& text, const QColor& color, const QColor& ground,
                            QWidget& widget) {
        if (text.trimmed().isEmpty()) return;
        const QColor drawn = over(color, ground);
        found.push_back({"'" + text.left(60) + "' (" + drawn.name() + " on " + ground.name() +
                             ") " + where(widget),
                         contrast(drawn, ground)});
    };
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    widgets.prepend(&root);
    for (QWidget* widget : widgets) {
        if (!isShownAndEnabled(*widget)) continue;
        const QPalette& palette = widget->palette();
        const QColor color = palette.color(QPalette::Active, widget->foregroundRole());
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            measure(label->text(), color, groundOf(*label), *label);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            const QColor ground = drawsPanel(*button)
                                      ? palette.color(QPalette::Active, QPalette::Button)
                                      : groundOf(*button);
            measure(button->text(), color, ground, *button);
        } else if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
            QAbstractItemModel* model = view->model();
            if (!model) continue;
            const QColor ground = groundOf(*view->viewport());
            for (int row = 0; row < std::min(model->rowCount(), 200); ++row) {
                const QModelIndex index = model->index(row, 0);
                const QVariant brush = model->data(index, Qt::ForegroundRole);
                if (!brush.isValid()) continue;
                measure(model->data(index, Qt::DisplayRole).toString(),
                        brush.value<QBrush>().color(), ground, *view);
            }
        }
    }
    return found;
}

QPalette breezeDarkPalette() {
    struct Role {
        QPalette::ColorRole role;
        QRgb normal;    // active and inactive
        QRgb disabled;
    };
    constexpr Role kRoles[] = {
        {QPalette::WindowText, 0xfcfcfc, 0x525860}, {QPalette::Button, 0x292c30, 0x292c30},
        {QPalette::Light, 0x151618, 0x151618},      {QPalette::Midlight, 0x1f2124, 0x1f2124},
        {QPalette::Dark, 0x525860, 0x525860},       {QPalette::Mid, 0x373b40, 0x373b40},
        {QPalette::Text, 0xfcfcfc, 0x525860},       {QPalette::BrightText, 0xffffff, 0xffffff},
        {QPalette::ButtonText, 0xfcfcfc, 0x525860}, {QPalette::Base, 0x141618, 0x292c30},
        {QPalette::Window, 0x202326, 0x292c30},     {QPalette::Shadow, 0x767676, 0x767676},
        {QPalette::Highlight, 0x3daee9, 0x373b40},  {QPalette::HighlightedText, 0xfcfcfc, 0x1f2124},
        {QPalette::Link, 0x1d99f3, 0x1d99f3},       {QPalette::LinkVisited, 0x9b59b6, 0x9b59b6},
        {QPalette::AlternateBase, 0x1d1f22, 0x1d1f22}, {QPalette::ToolTipBase, 0x292c30, 0x292c30},
        {QPalette::ToolTipText, 0xfcfcfc, 0xfcfcfc},
    };
    QPalette palette;
    for (const Role& role : kRoles) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            palette.setColor(group, role.role, QColor(role.normal));
        palette.setColor(QPalette::Disabled, role.role, QColor(role.disabled));
    }
    palette.setColor(QPalette::All, QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    return palette;
}

}  // namespace tarn
