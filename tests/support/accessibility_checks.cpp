/*
 * Checks a live widget tree for accessibility: which controls lack a name or share one, whether
 * toggling through the accessibility interface has the same effect as a click, and how strongly
 * text, edges, handles and checked faces stand out. The first group walks the tree and asks Qt for
 * each control's accessible interface. The contrast group instead renders parts of the window into
 * images and compares pixels, apart from item views, whose colours come from model and palette.
 * The measuring functions return one described ratio per finding and leave the threshold to the
 * caller. Test palettes at the end supply colours to measure under. The checks run on widgets that
 * are already shown, since hidden ones are skipped, and some change a widget for a moment and then
 * put it back.
 */
#include "support/accessibility_checks.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QBrush>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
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

// Decides by class first and by focus policy last, so the order of the tests matters. QScrollBar
// is a QAbstractSlider and would pass the list of control classes if it were not turned away
// before it.
bool isReachableControl(QWidget& widget) {
    if (qobject_cast<QScrollBar*>(&widget) || qobject_cast<QTabBar*>(&widget) ||
        qobject_cast<QTabWidget*>(&widget) || qobject_cast<QMenu*>(&widget))
        return false;
    QWidget* parent = widget.parentWidget();
    // The line edit inside a spin box or an editable combo box is part of that control, so
    // counting it would report the same control twice.
    if (parent && (qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QComboBox*>(parent)))
        return false;
    // A combo box's drop-down list lives in a popup window whose parent is the combo box. For a
    // window without a parent the cast gets null and gives null, so the test falls through.
    if (qobject_cast<QComboBox*>(widget.window()->parentWidget())) return false;
    // These classes count whatever their focus policy, so a button set to Qt::NoFocus is still
    // listed.
    if (qobject_cast<QAbstractButton*>(&widget) || qobject_cast<QAbstractSlider*>(&widget) ||
        qobject_cast<QComboBox*>(&widget) || qobject_cast<QLineEdit*>(&widget) ||
        qobject_cast<QAbstractSpinBox*>(&widget) || qobject_cast<QAbstractItemView*>(&widget) ||
        qobject_cast<QTextEdit*>(&widget) || qobject_cast<QPlainTextEdit*>(&widget))
        return true;
    // A scroll area only holds controls; its viewport is no control either.
    if (qobject_cast<QAbstractScrollArea*>(&widget)) return false;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(parent); area && area->viewport() == &widget)
        return false;
    // Catches custom widgets by the Tab bit alone: Qt::StrongFocus contains it, Qt::ClickFocus
    // does not.
    return (widget.focusPolicy() & Qt::TabFocus) != 0;
}

// Both flags take the ancestors into account: a widget on a hidden page is not visible, and one in
// a disabled group box is not enabled.
bool isShownAndEnabled(const QWidget& widget) {
    return widget.isVisible() && widget.isEnabled();
}

// Handling one event can post others, such as a layout request after a widget is shown, so the
// queue is worked through three times. The fixed count keeps a widget that goes on posting events
// from holding the test up.
void settle() {
    for (int round = 0; round < 3; ++round) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// Lists root first and then its descendants in the order of findChildren(). shownState() writes
// one digit per button in this order, so two states compare position by position.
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
    // With two checkable buttons, the first one checked, a stack on page 1 and 12 visible
    // descendants, this builds "10 1 12 shown". Root itself is not among the visible widgets
    // counted, as findChildren() leaves it out.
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
    // The members of a group may have different parents, so the group is asked before the
    // siblings. checkedButton() is null while none of them is checked.
    if (QButtonGroup* group = button.group()) return group->checkedButton();
    if (!button.parentWidget()) return nullptr;
    // Auto-exclusivity works among buttons with the same parent, so deeper descendants must not be
    // taken for partners.
    for (auto* sibling : button.parentWidget()->findChildren<QAbstractButton*>(
             Qt::FindDirectChildrenOnly))
        if (sibling->autoExclusive() && sibling->isChecked()) return sibling;
    return nullptr;
}

}  // namespace

// Returns whether the control offers the action and it was sent, not whether anything changed.
// Callers that need the effect have to compare the state before and after.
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

// Tries the sources in a fixed order that depends on the class: push and tool buttons by their
// interface name alone, other buttons by a name set on the widget, then a label, then the
// interface name. An empty result means the control counts as unnamed.
QString accessibleNameOf(QWidget& control) {
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(&control);
    if (!interface) return {};
    // Not every screen reader speaks the label of a button, only its name;
    // a choice among several (a tint) is read by its own name, its label
    // being the group's.
    if (qobject_cast<QPushButton*>(&control) || qobject_cast<QToolButton*>(&control))
        return interface->text(QAccessible::Name).trimmed();
    if (qobject_cast<QAbstractButton*>(&control) && !control.accessibleName().trimmed().isEmpty())
        return control.accessibleName().trimmed();
    // Each entry pairs a related interface with the relation it has. The first one with text that
    // is not blank wins, so a label left empty does not hide a later one.
    const auto labels = interface->relations(QAccessible::Label);
    for (const auto& [label, relation] : labels)
        if (label && !label->text(QAccessible::Name).trimmed().isEmpty())
            return label->text(QAccessible::Name);
    // Here a combo box's name is its current item, whatever name it is
    // given: only a label says what it picks.
    if (qobject_cast<QComboBox*>(&control)) return {};
    return interface->text(QAccessible::Name).trimmed();
}

// The single list that the name checks work from. Hidden and disabled controls are left out, so a
// dialog has to be brought into each of its states to be covered in full.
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

// Groups by exact name, so names that differ in case are not counted as shared. Controls without a
// name are left to unnamedControls(). The map sorts by name, which keeps the order of the findings
// steady between runs.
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

// Builds the text that lets a reader find the control in a failure message, leaving out what is
// empty. A button might give: QPushButton #save 'Save' in QDialog of window 'Settings'.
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
    // Stops at the nearest ancestor that is not a plain QWidget, since such a container says
    // nothing about the place. Comparing with a QByteArray compares the characters; two bare char
    // pointers would compare addresses.
    for (QWidget* parent = control.parentWidget(); parent; parent = parent->parentWidget())
        if (parent->metaObject()->className() != QByteArray("QWidget")) {
            description += " in " + QString::fromLatin1(parent->metaObject()->className());
            break;
        }
    description += " of window '" + control.window()->windowTitle() + "'";
    return description;
}

// Writes one line for each regular file, holding its path and a hash of its bytes, so a test can
// tell whether an action added, removed or changed a file. std::hash need only agree within one
// run of the program, so the result must not be stored and compared later.
QString filesFingerprint(const std::vector<std::filesystem::path>& folders) {
    QString fingerprint;
    std::error_code error;
    for (const std::filesystem::path& folder : folders) {
        std::vector<std::filesystem::path> paths;
        // The error_code overloads report a folder that cannot be opened through `error` instead
        // of throwing, and the loop then ends at once. Such a folder adds no lines.
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->is_regular_file(error)) paths.push_back(it->path());
        // Directories are walked in an unspecified order, so without the sort two equal folders
        // could give different fingerprints.
        std::sort(paths.begin(), paths.end());
        for (const std::filesystem::path& path : paths) {
            std::ifstream in(path, std::ios::binary);
            std::ostringstream bytes;
            // For an empty file this sets the fail bit of `bytes`, as nothing was inserted, but
            // str() still returns the empty string and the file keeps its line.
            bytes << in.rdbuf();
            fingerprint += QStringLiteral("%1 %2\n")
                               .arg(QString::fromStdString(path.string()))
                               .arg(std::hash<std::string>{}(bytes.str()));
        }
    }
    return fingerprint;
}

// Runs each button through the same change twice, once by the accessible toggle action and once by
// click(), putting the state back after each, and compares what the two left behind. `done` may be
// null; when given, it carries the buttons already tried from one call to the next, so a button
// met in several windows or states is tried once.
ToggleCheck checkTogglesActLikeClicks(QWidget& root, const std::function<QString()>& observe,
                                      ToggledControls* done) {
    ToggleCheck check;
    using Result = std::pair<QString, QString>;  // what observe() reads, what root shows
    auto result = [&root, &observe] { return Result{observe(), shownState(root)}; };
    // Toggling can make the interface rebuild itself and delete buttons further down the list.
    // QPointer turns null then, where a plain pointer would dangle.
    QList<QPointer<QAbstractButton>> buttons;
    for (QAbstractButton* button : checkableButtons(root)) buttons << button;
    for (const QPointer<QAbstractButton>& button : buttons) {
        // Checked again at its turn, because an earlier button may have deleted, hidden or
        // disabled this one since the list was made.
        if (!button || !isShownAndEnabled(*button)) continue;
        const bool exclusive = isExclusive(*button);
        // Clicking the checked button of an exclusive set leaves it checked, so there is no change
        // to compare.
        if (exclusive && button->isChecked()) continue;
        if (done) {
            // Drops the buttons deleted since the last call, so the search below compares with
            // live ones only.
            std::erase_if(*done, [](const QPointer<QAbstractButton>& gone) { return !gone; });
            if (std::find(done->begin(), done->end(), button) != done->end()) continue;
            done->push_back(button);
        }
        // Must be read before the change: once the button is toggled, the checked one of the set
        // is the button itself. The description is taken early as well, because the button may be
        // gone when a finding is written.
        const QPointer<QAbstractButton> partner = exclusive ? checkedPartner(*button) : nullptr;
        const QString description = describeControl(*button);
        // Puts the set back the way it was, by the same means it was changed.
        auto putBack = [&](const std::function<void(QAbstractButton&)>& act) {
            // A plain checkable button is undone by acting on it a second time. In an exclusive
            // set that would do nothing, so the partner checked earlier is acted on instead, which
            // unchecks this one; with a null partner nothing is done.
            if (QAbstractButton* back = exclusive ? partner.data() : button.data()) act(*back);
            settle();
        };

        // Serves only to word the findings; the verdict compares the two later results with each
        // other.
        const Result before = result();
        if (!toggleThroughAccessibility(*button)) {
            check.unlikeClicks << description + ": no toggle action";
            continue;
        }
        settle();
        const Result afterToggle = result();
        putBack([](QAbstractButton& back) { toggleThroughAccessibility(back); });
        // The toggle or its undoing may have removed or hidden the button. It is then left without
        // a click and is not counted in `toggled`.
        if (!button || !isShownAndEnabled(*button)) continue;
        button->click();
        settle();
        const Result afterClick = result();
        putBack([](QAbstractButton& back) { back.click(); });
        ++check.toggled;
        // What observe() reads is compared first, and a difference in what is shown is reported
        // only when the readings agree. If the reading was "a", stays "a" after the toggle and
        // becomes "b" after the click, it changes "only when clicked"; had the toggle given "c",
        // "unlike when clicked".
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

// Undoes the sRGB curve for each channel and weighs the results by how bright the eye finds them.
// The weights add up to 1, so black gives 0 and white gives 1. Alpha is ignored, so a translucent
// colour has to go through over() first.
double luminance(const QColor& color) {
    auto linear = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
           0.0722 * linear(color.blueF());
}

// Runs from 1 for equal colours to 21 for black and white, (1 + 0.05) / (0 + 0.05), and does not
// depend on the order of the arguments. The code around it uses 1 for "nothing found" and 21 as
// the top of the scale.
double contrast(const QColor& a, const QColor& b) {
    const double first = luminance(a), second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// Gives the opaque colour seen when `top` lies on `ground`, whose own alpha is not used. Black at
// alpha 0.5 over white gives 0.5 in each channel.
QColor over(const QColor& top, const QColor& ground) {
    const double alpha = top.alphaF();
    auto mix = [alpha](double t, double g) { return t * alpha + g * (1 - alpha); };
    return QColor::fromRgbF(static_cast<float>(mix(top.redF(), ground.redF())),
                            static_cast<float>(mix(top.greenF(), ground.greenF())),
                            static_cast<float>(mix(top.blueF(), ground.blueF())));
}

// What the window draws in `rect` (the window's coordinates).
QImage drawnIn(QWidget& window, const QRect& rect) {
    QImage image(rect.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    window.render(&image, QPoint(), QRegion(rect));
    return image;
}

// What the window draws in `rect` with the widget's glyphs whole, in their colour.
QImage drawnWithWholeGlyphs(QWidget& window, const QRect& rect, QWidget& widget) {
    const bool ownFont = widget.testAttribute(Qt::WA_SetFont);
    const QFont font = widget.font();
    QFont whole = font;
    whole.setStyleStrategy(QFont::NoAntialias);
    widget.setFont(whole);
    QImage image = drawnIn(window, rect);
    // Setting the saved font on a widget that only inherited it would pin it there. A default
    // QFont clears the widget's own font, so it follows its parent again.
    widget.setFont(ownFont ? font : QFont());
    return image;
}

// The part of the widget the window shows, in the window's coordinates.
QRect shownRect(QWidget& widget) {
    const QRect visible = widget.visibleRegion().boundingRect();
    if (visible.isEmpty()) return {};
    return QRect(widget.mapTo(widget.window(), visible.topLeft()), visible.size());
}

// The contrast of what `with` draws over `without`: the colour of the pixel
// that differs most, against the ground of every pixel that differs; an
// antialiased edge thus counts its ground, and a gradient its worst part.
// Nothing drawn measures 1.
struct Measured {
    double ratio = 1;
    QColor drawn, ground;
};
// Takes two passes, since the drawn colour must be known before its worst ground can be sought.
// For black text on white, a grey edge pixel differs from white by less than a black one does, so
// black is taken as the colour drawn. Both images must have the same size, as they are read at the
// same coordinates.
Measured drawnOver(const QImage& with, const QImage& without) {
    Measured found;
    double most = 0;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x) {
            const QRgb a = with.pixel(x, y), b = without.pixel(x, y);
            if (a == b) continue;
            const double c = contrast(QColor(a), QColor(b));
            if (c > most) {
                most = c;
                found.drawn = QColor(a);
            }
        }
    // contrast() is never below 1, so `most` is still 0 only if no pixel differs. `drawn` then
    // stays an invalid colour, which measureTexts() uses to tell "nothing drawn" from "drawn
    // faintly".
    if (most == 0) return found;
    // Starts from the top of the scale so that the loop can only lower it to the worst ground
    // found.
    found.ratio = 21;
    for (int y = 0; y < with.height(); ++y)
        for (int x = 0; x < with.width(); ++x) {
            const QRgb a = with.pixel(x, y), b = without.pixel(x, y);
            if (a == b) continue;
            const double c = contrast(found.drawn, QColor(b));
            if (c < found.ratio) {
                found.ratio = c;
                found.ground = QColor(b);
            }
        }
    return found;
}

QString where(QWidget& widget) {
    return QString::fromLatin1(widget.metaObject()->className()) + " in window '" +
           widget.window()->windowTitle() + "'";
}

// A segment or a modifier: a button showing its state by its face.
bool showsStateByFace(const QAbstractButton& button) {
    if (!button.isCheckable()) return false;
    if (auto* tool = qobject_cast<const QToolButton*>(&button))
        return !tool->autoRaise() && tool->arrowType() == Qt::NoArrow;
    return qobject_cast<const QPushButton*>(&button) != nullptr;
}

// Clips the area to the image, so callers may pass one that reaches beyond it. An area with no
// pixel in the image gives white, and a tie goes to the lowest pixel value, as the map is sorted
// by it.
QRgb mostCommon(const QImage& image, const QRect& area) {
    std::map<QRgb, int> counts;
    for (int y = std::max(0, area.top()); y <= std::min(image.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(image.width() - 1, area.right()); ++x)
            ++counts[image.pixel(x, y)];
    if (counts.empty()) return qRgb(255, 255, 255);
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

}  // namespace

// Measures how well the border of `box`, given in window coordinates, stands out from what
// surrounds it. The ground is the most common colour in a ring outside the box, and the result is
// the median over points along the four sides.
double edgeContrast(QWidget& window, const QRect& box) {
    const QRect around = box.adjusted(-3, -3, 3, 3);
    const QImage image = drawnIn(window, around);
    const QRect inner(3, 3, box.width(), box.height());
    std::map<QRgb, int> counts;
    // Counts only pixels at least two outside the box, as the row right next to it may hold a
    // blended edge. A box of 20 by 20 gives an image of 26 by 26 and a ring of 676 - 484 = 192
    // pixels.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (!inner.adjusted(-1, -1, 1, 1).contains(x, y)) ++counts[image.pixel(x, y)];
    const QColor ground(
        std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
            return a.second < b.second;
        })->first);
    std::vector<double> edge;
    // Looks three pixels inward from the side and keeps the strongest contrast, so a border drawn
    // a pixel or two inside the box is still found.
    auto deepest = [&](int x, int y, int dx, int dy) {
        double most = 1;
        for (int depth = 0; depth < 3; ++depth)
            most = std::max(most,
                            contrast(QColor(image.pixel(x + dx * depth, y + dy * depth)), ground));
        edge.push_back(most);
    };
    // Leaves out three pixels at each end, where rounded corners show the ground. A side of 20
    // pixels is sampled at 14 places.
    for (int x = inner.left() + 3; x <= inner.right() - 3; ++x) {
        deepest(x, inner.top(), 0, 1);
        deepest(x, inner.bottom(), 0, -1);
    }
    for (int y = inner.top() + 3; y <= inner.bottom() - 3; ++y) {
        deepest(inner.left(), y, 1, 0);
        deepest(inner.right(), y, -1, 0);
    }
    // Happens when neither side is at least 7 pixels long, which leaves no place to sample between
    // the corners.
    if (edge.empty()) return 1;
    // The median keeps a few odd pixels from deciding, while a border missing along more than half
    // of the samples counts as missing. With an even count this takes the upper of the two middle
    // values.
    std::nth_element(edge.begin(), edge.begin() + static_cast<long>(edge.size() / 2), edge.end());
    return edge[edge.size() / 2];
}

namespace {

// A slider's option as it paints itself.
QStyleOptionSlider sliderOption(QSlider& slider) {
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = option.sliderValue = slider.value();
    // A horizontal slider runs backwards when exactly one of inverted appearance and right-to-left
    // layout holds, as the two cancel out. A vertical one has its minimum at the bottom unless
    // inverted, which the style calls upside down.
    option.upsideDown =
        slider.orientation() == Qt::Horizontal
            ? slider.invertedAppearance() != (slider.layoutDirection() == Qt::RightToLeft)
            : !slider.invertedAppearance();
    option.subControls = QStyle::SC_All;
    return option;
}

// The rectangle is in the slider's own coordinates, so it must be translated before it is used on
// an image of the window.
QRect sliderPart(QSlider& slider, QStyle::SubControl part) {
    const QStyleOptionSlider option = sliderOption(slider);
    return slider.style()->subControlRect(QStyle::CC_Slider, &option, part, &slider);
}

// How a slider's groove stands out of the slider's ground: along the groove's
// middle line, clear of the handle, the median contrast against the colour
// most common in the slider's top rows.
double grooveContrast(QWidget& window, QSlider& slider) {
    const QRect groove = sliderPart(slider, QStyle::SC_SliderGroove);
    const QRect handle = sliderPart(slider, QStyle::SC_SliderHandle);
    const QImage image = drawnIn(window, QRect(slider.mapTo(&window, QPoint()), slider.size()));
    const bool horizontal = slider.orientation() == Qt::Horizontal;
    // Two rows along the top of a horizontal slider, or two columns along the left of a vertical
    // one, stand for the ground.
    const QRect outside = horizontal ? QRect(groove.left(), 0, groove.width(), 2)
                                     : QRect(0, groove.top(), 2, groove.height());
    const QColor ground(mostCommon(image, outside));
    std::vector<double> along;
    const int length = horizontal ? groove.width() : groove.height();
    for (int i = 2; i < length - 2; ++i) {
        const QPoint at = horizontal ? QPoint(groove.left() + i, groove.center().y())
                                     : QPoint(groove.center().x(), groove.top() + i);
        // The handle is grown by two pixels so that its border does not count as groove.
        if (handle.adjusted(-2, -2, 2, 2).contains(at) || !image.rect().contains(at)) continue;
        along.push_back(contrast(QColor(image.pixel(at)), ground));
    }
    if (along.empty()) return 1;
    std::nth_element(along.begin(), along.begin() + static_cast<long>(along.size() / 2),
                     along.end());
    return along[along.size() / 2];
}

// A popup's outline against the window ground it lies over, and against its
// own ground inside where that does not stand out by itself: the outermost
// ring of pixels, the median of its sides.
double outlineContrast(QWidget& popup) {
    // A popup is a window of its own and renders alone, so what lies beneath it is not in the
    // image. The palette's window colour stands in for it below.
    const QImage image = drawnIn(popup, popup.rect());
    // Too small to sample clear of the corners; the top of the scale keeps such a popup from being
    // reported as faint. From 16 pixels on, each side gives at least 4 samples, so the median
    // below has values to work on.
    if (image.width() < 16 || image.height() < 16) return 21;
    const QColor inside(mostCommon(image, image.rect().adjusted(4, 4, -4, -4)));
    const QColor under = QApplication::palette().color(QPalette::Window);
    const bool insideStandsOut = contrast(inside, under) >= 3;
    std::vector<double> edge;
    auto at = [&](int x, int y) {
        const QColor drawn(image.pixel(x, y));
        // If the popup's inside differs clearly from the window colour, the outline only has to
        // part from that colour. Otherwise it alone separates two similar grounds and is judged by
        // the weaker of its two contrasts.
        edge.push_back(insideStandsOut ? contrast(drawn, under)
                                       : std::min(contrast(drawn, inside), contrast(drawn, under)));
    };
    for (int x = 6; x < image.width() - 6; ++x) {
        at(x, 0);
        at(x, image.height() - 1);
    }
    for (int y = 6; y < image.height() - 6; ++y) {
        at(0, y);
        at(image.width() - 1, y);
    }
    std::nth_element(edge.begin(), edge.begin() + static_cast<long>(edge.size() / 2), edge.end());
    return edge[edge.size() / 2];
}

// Reads the selected state that the widget reports to assistive tools, for buttons that are not
// checkable and so have no checked state to ask for.
bool isSelectedChoice(QWidget& widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&widget);
    return accessible && accessible->state().selected;
}

// The text (and symbol) of a label or button taken away while `measure` runs.
template <typename Measure>
void withoutText(QWidget& widget, const Measure& measure) {
    if (auto* label = qobject_cast<QLabel*>(&widget)) {
        const QString text = label->text();
        label->setText(QString());
        measure();
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(&widget)) {
        const QString text = button->text();
        const QIcon icon = button->icon();
        button->setText(QString());
        button->setIcon(QIcon());
        measure();
        button->setText(text);
        button->setIcon(icon);
    }
}

}  // namespace

namespace {

// Renders each text twice, with and without it, and measures the pixels that differ, so the real
// ground under the glyphs is used, whatever painted it. `enabled` picks the widgets whose state
// equals it, which keeps normal and disabled texts in separate results.
std::vector<TextContrast> measureTexts(QWidget& root, Glyphs glyphs, bool enabled) {
    std::vector<TextContrast> found;
    QWidget& window = *root.window();
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    widgets.prepend(&root);
    for (QWidget* widget : widgets) {
        if (!widget->isVisible() || widget->isEnabled() != enabled) continue;
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget)) text = label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) text = button->text();
        if (text.trimmed().isEmpty()) {
            if (auto* view = qobject_cast<QAbstractItemView*>(widget)) {
                // Items that carry a colour of their own, on the view's ground.
                QAbstractItemModel* model = view->model();
                if (!model) continue;
                // Items are not rendered: the ground is the viewport's palette colour for its
                // background role, so rows scrolled out of view are measured as well.
                const QColor ground = view->viewport()->palette().color(
                    QPalette::Active, view->viewport()->backgroundRole());
                // Covers the first column of the top-level rows and stops after 200, which bounds
                // the work on a long list.
                for (int row = 0; row < std::min(model->rowCount(), 200); ++row) {
                    const QModelIndex index = model->index(row, 0);
                    const QVariant brush = model->data(index, Qt::ForegroundRole);
                    if (!brush.isValid()) continue;
                    // An item's colour may be translucent, so it is blended with the ground before
                    // it is compared.
                    const QColor drawn = over(brush.value<QBrush>().color(), ground);
                    found.push_back({"'" + model->data(index, Qt::DisplayRole).toString().left(60) +
                                         "' (" + drawn.name() + " on " + ground.name() + ") " +
                                         where(*view),
                                     contrast(drawn, ground)});
                }
            }
            continue;
        }
        const QRect rect = shownRect(*widget);
        if (rect.isEmpty()) continue;
        const QImage with = glyphs == Glyphs::whole ? drawnWithWholeGlyphs(window, rect, *widget)
                                                    : drawnIn(window, rect);
        QImage without;
        withoutText(*widget, [&] { without = drawnIn(window, rect); });
        const Measured measured = drawnOver(with, without);
        // A widget scrolled partly out of view may show none of its text.
        const bool whole = widget->visibleRegion().boundingRect() == widget->rect();
        // Nothing differed between the two images. A widget that is partly hidden may rightly show
        // no text, so it is skipped, but one in full view is kept with a ratio of 1, since its
        // text cannot be seen at all.
        if (measured.ratio == 1 && !measured.drawn.isValid() && !whole) continue;
        found.push_back({"'" + text.left(60) + "' (" + measured.drawn.name() + " on " +
                             measured.ground.name() + ") " + where(*widget),
                         measured.ratio});
    }
    return found;
}

// The option a scroll bar paints itself with.
QStyleOptionSlider scrollBarOption(QScrollBar& bar) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.upsideDown = bar.invertedAppearance();
    // initFrom() fills in what is common to widgets and knows no orientation, while styles read
    // this flag to lay out the parts of the bar.
    if (bar.orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    return option;
}

}  // namespace

std::vector<TextContrast> textContrasts(QWidget& root, Glyphs glyphs) {
    return measureTexts(root, glyphs, true);
}

std::vector<TextContrast> disabledTextContrasts(QWidget& root, Glyphs glyphs) {
    return measureTexts(root, glyphs, false);
}

// Compares the face of each handle with the groove around it. Bars that are partly covered are
// left out, as are those with equal minimum and maximum, which have nothing to scroll.
std::vector<TextContrast> scrollBarContrasts(QWidget& root) {
    std::vector<TextContrast> found;
    QWidget& window = *root.window();
    for (QScrollBar* bar : root.findChildren<QScrollBar*>()) {
        if (!bar->isVisible() || bar->visibleRegion().boundingRect() != bar->rect() ||
            bar->maximum() == bar->minimum())
            continue;
        const QStyleOptionSlider option = scrollBarOption(*bar);
        const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                          QStyle::SC_ScrollBarSlider, bar);
        const QRect groove = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                          QStyle::SC_ScrollBarGroove, bar);
        // The image covers just the bar, so the rectangles from the style, which are in the bar's
        // coordinates, can be used on it unchanged.
        const QImage image = drawnIn(window, QRect(bar->mapTo(&window, QPoint()), bar->size()));
        std::map<QRgb, int> counts;
        for (int y = groove.top(); y <= groove.bottom(); ++y)
            for (int x = groove.left(); x <= groove.right(); ++x)
                if (!handle.adjusted(-1, -1, 1, 1).contains(x, y) && image.rect().contains(x, y))
                    ++counts[image.pixel(x, y)];
        // The handle can fill the whole groove, which leaves no ground to compare with.
        if (counts.empty()) continue;
        const QColor ground(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                return a.second < b.second;
                            })->first);
        const QColor face(mostCommon(image, handle.adjusted(3, 3, -3, -3)));
        found.push_back({"the handle of " + describeControl(*bar) + " (" + face.name() + " on " +
                             ground.name() + ")",
                         contrast(face, ground)});
    }
    return found;
}

// Works in two stages. The loop measures controls that stand out by an edge and only collects the
// buttons that show their state by their face. These are compared afterwards, when the checked and
// unchecked ones under each parent are known.
std::vector<TextContrast> controlContrasts(QWidget& root) {
    std::vector<TextContrast> found;
    QWidget& window = *root.window();
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    widgets.prepend(&root);
    // For each parent the first vector holds the buttons that are on and the second those that are
    // off.
    std::map<QWidget*, std::pair<std::vector<QAbstractButton*>, std::vector<QAbstractButton*>>>
        toggles, choices;
    if (root.isWindow() && root.windowType() == Qt::Popup && isShownAndEnabled(root))
        found.push_back({"the outline of " + describeControl(root), outlineContrast(root)});
    for (QWidget* widget : widgets) {
        if (!isShownAndEnabled(*widget) || shownRect(*widget).isEmpty()) continue;
        const QPoint at = widget->mapTo(&window, QPoint());
        QRect box;
        // Check boxes and radio buttons are QAbstractButtons too, so they must be handled before
        // the button branches. Only their indicator is measured, as the label beside it has no
        // edge.
        if (auto* check = qobject_cast<QCheckBox*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(check);
            box = check->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, check);
        } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(radio);
            box = radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
        } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
            // A combo box's or spin box's field is framed by what holds it.
            if (!field->hasFrame() || qobject_cast<QComboBox*>(field->parentWidget()) ||
                qobject_cast<QAbstractSpinBox*>(field->parentWidget()))
                continue;
            box = field->rect();
        } else if (auto* area = qobject_cast<QPlainTextEdit*>(widget)) {
            box = area->rect();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget);
                   button && showsStateByFace(*button)) {
            auto& [on, off] = toggles[button->parentWidget()];
            (button->isChecked() ? on : off).push_back(button);
            continue;
        } else if (button && !button->isCheckable() && !qobject_cast<QPushButton*>(button) &&
                   !qobject_cast<QToolButton*>(button)) {
            // A choice among its own kind, marked as chosen by its face.
            auto& [on, off] = choices[button->parentWidget()];
            (isSelectedChoice(*button) ? on : off).push_back(button);
            continue;
        } else if (auto* slider = qobject_cast<QSlider*>(widget)) {
            found.push_back(
                {"the groove of " + describeControl(*widget), grooveContrast(window, *slider)});
            // The groove and the handle give separate findings, since a handle may stand out on a
            // groove that cannot be seen.
            found.push_back(
                {"the handle of " + describeControl(*widget),
                 edgeContrast(window,
                              sliderPart(*slider, QStyle::SC_SliderHandle).translated(at))});
            continue;
        } else {
            continue;
        }
        // `box` is in the widget's own coordinates, whereas edgeContrast() expects those of the
        // window.
        const double ratio = edgeContrast(window, box.translated(at));
        found.push_back({"the edge of " + describeControl(*widget), ratio});
    }
    // A checked face against an unchecked one beside it.
    auto face = [&window](QAbstractButton& button) {
        const QRect rect(button.mapTo(&window, QPoint()), button.size());
        const QImage image = drawnIn(window, rect);
        // Going four pixels in leaves out the border, and taking the most common colour leaves out
        // the glyphs as long as they cover less than the face does.
        return QColor(mostCommon(image, image.rect().adjusted(4, 4, -4, -4)));
    };
    for (const auto& [kind, sets] : {std::pair{"checked", &toggles}, {"chosen", &choices}})
        for (auto& [parent, sides] : *sets) {
            auto& [on, off] = sides;
            // A comparison needs both states under the same parent, so a set that is wholly on or
            // wholly off gives no finding.
            if (on.empty() || off.empty()) continue;
            // The first unchecked button stands for the others with the same parent, and each
            // checked one is compared with it.
            const QColor unchecked = face(*off.front());
            for (QAbstractButton* button : on) {
                const QColor checked = face(*button);
                found.push_back({QString::fromLatin1(kind) + " " + checked.name() + " against " +
                                     unchecked.name() + ": " + describeControl(*button),
                                 contrast(checked, unchecked)});
            }
        }
    return found;
}

// Measures the outer edge of push buttons, tool buttons and combo boxes. Unlike
// controlContrasts(), it includes disabled ones and marks them in the description.
std::vector<TextContrast> buttonEdgeContrasts(QWidget& root) {
    std::vector<TextContrast> found;
    QWidget& window = *root.window();
    QList<QWidget*> widgets = root.findChildren<QWidget*>();
    widgets.prepend(&root);
    for (QWidget* widget : widgets) {
        // Whole, for its edge to be measured.
        if (!widget->isVisible() || widget->visibleRegion().boundingRect() != widget->rect())
            continue;
        // Flat and auto-raise buttons are meant to show no frame at rest, so measuring one would
        // report an edge that is not there to find.
        if (auto* push = qobject_cast<QPushButton*>(widget); push && push->isFlat()) continue;
        if (auto* tool = qobject_cast<QToolButton*>(widget); tool && tool->autoRaise()) continue;
        if (!qobject_cast<QPushButton*>(widget) && !qobject_cast<QToolButton*>(widget) &&
            !qobject_cast<QComboBox*>(widget))
            continue;
        found.push_back(
            {"the edge of " + describeControl(*widget) + (widget->isEnabled() ? "" : ", disabled"),
             edgeContrast(window, QRect(widget->mapTo(&window, QPoint()), widget->size()))});
    }
    return found;
}

QPalette breezeDarkPalette() {
    struct Role {
        QPalette::ColorRole role;
        QRgb normal;    // active and inactive
        QRgb disabled;
    };
    // The values are written as RRGGBB without an alpha byte. QColor's constructor from QRgb
    // ignores alpha and makes the colour opaque, so the missing byte does not make them
    // transparent.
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
    // Set apart from the table, whose entries come out opaque, because this colour is translucent:
    // black at alpha 128 of 255, about half. All three groups get it.
    palette.setColor(QPalette::All, QPalette::PlaceholderText, QColor(0, 0, 0, 128));
    return palette;
}

QPalette kdeHighContrastPalette() {
    QPalette palette = highContrastPalette();
    // Qt's KDE theme makes the disabled colours from the button's: darker
    // for a light one, lighter for a dark one, and black stays black.
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::Highlight,
          QPalette::HighlightedText, QPalette::Base, QPalette::Window, QPalette::Button})
        palette.setColor(QPalette::Disabled, role, Qt::black);
    return palette;
}

// Pairs a light alternate row colour with the near-white text of the dark palette. Text 0xfcfcfc
// on 0xf7f7f7 has a contrast of about 1.04, so a view that paints alternate rows from this role
// shows up in the measures.
QPalette darkPaletteWithoutAlternateBase() {
    QPalette palette = breezeDarkPalette();
    palette.setColor(QPalette::All, QPalette::AlternateBase, QColor(0xf7, 0xf7, 0xf7));
    return palette;
}

QPalette highContrastPalette() {
    const QColor black(Qt::black), white(Qt::white);
    // The arguments are window text, button, light, dark, mid, text, bright text, base and window:
    // the three text roles are white and the rest black.
    QPalette palette(white, black, black, black, black, white, white, black, black);
    palette.setColor(QPalette::Highlight, QColor(0x1a, 0xeb, 0xff));
    palette.setColor(QPalette::HighlightedText, black);
    palette.setColor(QPalette::Link, QColor(0xff, 0xff, 0x00));
    palette.setColor(QPalette::ToolTipBase, black);
    palette.setColor(QPalette::ToolTipText, white);
    // The constructor gives the three colour groups the same colours, so without this loop
    // disabled text would look just like enabled text.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, QColor(0x3f, 0xf2, 0x3f));
    return palette;
}

}  // namespace tarn
