#include "support/accessibility_checks.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QButtonGroup>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <fstream>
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
    if (!control.accessibleName().trimmed().isEmpty()) return control.accessibleName();
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(&control);
    if (!interface) return {};
    const auto labels = interface->relations(QAccessible::Label);
    for (const auto& [label, relation] : labels)
        if (label && !label->text(QAccessible::Name).trimmed().isEmpty())
            return label->text(QAccessible::Name);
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

}  // namespace tarn
