#include "views/contrast_style.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <QStyleOptionToolButton>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "views/pane_kit.h"

namespace tarn {
namespace {

// A little over WCAG's 3:1 for controls and 4.5:1 for text, so that rounding
// to whole channel values keeps them.
constexpr double kControl = 3.1;
constexpr double kText = 4.6;

// A button that shows a state of its own by its face: a segment or a
// modifier. Disclosures show theirs by an arrow, toolbar buttons are flat.
bool isToggle(const QWidget* widget) {
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    if (!button || !button->isCheckable()) return false;
    if (qobject_cast<const QCheckBox*>(button) || qobject_cast<const QRadioButton*>(button))
        return false;
    if (const auto* tool = qobject_cast<const QToolButton*>(button))
        return !tool->autoRaise() && tool->arrowType() == Qt::NoArrow;
    return true;
}

bool checkedToggle(const QStyleOption* option, const QWidget* widget) {
    return (option->state & QStyle::State_On) && isToggle(widget);
}

QColor focusColor(const QPalette& palette) {
    return contrastingColor(palette.color(QPalette::Highlight), palette.color(QPalette::WindowText),
                            textGrounds(palette), kControl);
}

// A check box's or radio button's box, its mark in the text colour.
void drawIndicator(const QStyleOption& option, QPainter& painter, bool round) {
    const QPalette& palette = option.palette;
    const bool focused = option.state & QStyle::State_HasFocus;
    const qreal side = std::min(option.rect.width(), option.rect.height()) - 1;
    // On pixel centres and inside the rectangle whatever its size: an edge
    // between two pixels is drawn half as strong in each, and falls under 3:1
    // on a dark ground; one past the rectangle is cut off.
    const QRectF box(
        QPointF(option.rect.x() + 0.5,
                option.rect.y() + std::floor((option.rect.height() - side - 1) / 2) + 0.5),
        QSizeF(side, side));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A circle's 1 px antialiased edge reaches its colour almost nowhere.
    const qreal width = (round ? 2 : 1) + (focused ? 1 : 0);
    painter.setPen(QPen(focused ? focusColor(palette) : ContrastStyle::frameColor(palette), width));
    painter.setBrush(
        palette.color(option.state & QStyle::State_Enabled ? QPalette::Base : QPalette::Window));
    if (round) {
        painter.drawEllipse(box);
    } else {
        painter.drawRoundedRect(box, 2, 2);
    }
    const QColor mark = palette.color(QPalette::Text);
    if (option.state & QStyle::State_On) {
        if (round) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(mark);
            painter.drawEllipse(box.center(), side * 0.25, side * 0.25);
        } else {
            QPainterPath check;
            check.moveTo(box.left() + side * 0.22, box.top() + side * 0.52);
            check.lineTo(box.left() + side * 0.42, box.top() + side * 0.72);
            check.lineTo(box.left() + side * 0.78, box.top() + side * 0.30);
            painter.setPen(
                QPen(mark, std::max(1.5, side / 7), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(check);
        }
    } else if (option.state & QStyle::State_NoChange) {
        painter.setPen(QPen(mark, std::max(1.5, side / 7), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(box.left() + side * 0.25, box.center().y()),
                         QPointF(box.right() - side * 0.25, box.center().y()));
    }
    painter.restore();
}

// A field's or button's rounded edge, a pixel wide on pixel centres: one
// between two pixels is drawn half as strong in each.
void drawRoundedEdge(QPainter& painter, const QRect& rect, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    painter.restore();
}

// A popup's or menu's edge, a whole pixel wide.
void drawWindowOutline(const QStyleOption& option, QPainter& painter) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(ContrastStyle::frameColor(option.palette), 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(option.rect.adjusted(0, 0, -1, -1));
    painter.restore();
}

// A slider: its groove a line in the outline colour, the part up to the
// handle in the checked colour, and a round handle of the button's face
// ringed in the outline colour; each 3:1 against what is around it.
void drawSlider(const QProxyStyle& style, const QStyleOptionSlider& slider, QPainter& painter,
                const QWidget* widget) {
    const QPalette& palette = slider.palette;
    const bool horizontal = slider.orientation == Qt::Horizontal;
    const QRect groove =
        style.subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderGroove, widget);
    const QRect handle =
        style.subControlRect(QStyle::CC_Slider, &slider, QStyle::SC_SliderHandle, widget);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (slider.subControls & QStyle::SC_SliderGroove) {
        constexpr int kThickness = 4;
        QRect line = horizontal ? QRect(groove.left(), groove.center().y() - kThickness / 2 + 1,
                                        groove.width(), kThickness)
                                : QRect(groove.center().x() - kThickness / 2 + 1, groove.top(),
                                        kThickness, groove.height());
        painter.fillRect(line, ContrastStyle::frameColor(palette));
        // Filled from where the values begin up to the handle.
        const bool fromEnd = horizontal ? slider.upsideDown : !slider.upsideDown;
        QRect filled = line;
        if (horizontal) {
            if (fromEnd)
                filled.setLeft(handle.center().x());
            else
                filled.setRight(handle.center().x());
        } else {
            if (fromEnd)
                filled.setTop(handle.center().y());
            else
                filled.setBottom(handle.center().y());
        }
        painter.fillRect(filled, ContrastStyle::checkedFaceColor(palette));
    }
    if (slider.subControls & QStyle::SC_SliderHandle) {
        const bool focused = slider.state & QStyle::State_HasFocus;
        const int side = std::min(handle.width(), handle.height()) - 2;
        // A 2 px ring on whole pixels.
        const QRectF ring(handle.center().x() - side / 2 + 1, handle.center().y() - side / 2 + 1,
                          side - 2, side - 2);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(focused ? focusColor(palette) : ContrastStyle::frameColor(palette), 2));
        painter.setBrush(palette.color(QPalette::Button));
        painter.drawEllipse(ring);
    }
    painter.restore();
}

// A scroll bar's handle where controls are faceless: the style outlines it
// in a shade of the window, which a black groove swallows. Filled in the
// edge colour, clear of the groove's sides.
void drawFacelessHandle(const QStyle& style, const QStyleOptionSlider& bar, QPainter& painter,
                        const QWidget* widget) {
    QRect handle =
        style.subControlRect(QStyle::CC_ScrollBar, &bar, QStyle::SC_ScrollBarSlider, widget);
    handle = bar.orientation == Qt::Horizontal ? handle.adjusted(1, 2, -1, -2)
                                               : handle.adjusted(2, 1, -2, -1);
    if (handle.isEmpty()) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ContrastStyle::facelessEdgeColor(bar.palette));
    painter.drawRoundedRect(QRectF(handle), 2, 2);
    painter.restore();
}

QIcon tintedIcon(const QIcon& icon, QSize size, qreal scale, const QColor& color) {
    QImage image =
        icon.pixmap(size, scale).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter tint(&image);
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(image.rect(), color);
    tint.end();
    return QIcon(QPixmap::fromImage(image));
}

// The app's palette gets readable texts whenever it changes.
class ReadableTextKeeper : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) keep();
        return false;
    }

public:
    static void keep() {
        const QPalette palette = QApplication::palette();
        const QPalette readable = ContrastStyle::withReadableTexts(palette);
        if (readable != palette) QApplication::setPalette(readable);
    }
};

}  // namespace

ContrastStyle::ContrastStyle() = default;

QColor ContrastStyle::frameColor(const QPalette& palette) {
    return contrastingColor(palette.color(QPalette::Window), palette.color(QPalette::WindowText),
                            textGrounds(palette), kControl);
}

bool ContrastStyle::facelessControls(const QPalette& palette) {
    // Near enough that no face painted from them stands out.
    constexpr double kOneGround = 1.05;
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    return contrastRatio(window, palette.color(QPalette::Active, QPalette::Base)) < kOneGround &&
           contrastRatio(window, palette.color(QPalette::Active, QPalette::Button)) < kOneGround;
}

QColor ContrastStyle::facelessEdgeColor(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    // A scheme's disabled text may be as dark as its ground: a disabled
    // button's edge then leans toward the active text.
    QColor toward = palette.color(QPalette::WindowText);
    if (contrastRatio(toward, window) < kControl)
        toward = palette.color(QPalette::Active, QPalette::WindowText);
    // Not frameColor(): the grounds it reads are painted as buttons, by this.
    return contrastingColor(
        window, toward, {window, palette.color(QPalette::Base), palette.color(QPalette::Button)},
        kControl);
}

QColor ContrastStyle::checkedFaceColor(const QPalette& palette) {
    // Against the unchecked face the style paints, and what is around it.
    return contrastingColor(palette.color(QPalette::Highlight), palette.color(QPalette::WindowText),
                            textGrounds(palette), kControl);
}

QColor ContrastStyle::onCheckedFaceColor(const QPalette& palette) {
    const QColor face = checkedFaceColor(palette);
    const QColor text = palette.color(QPalette::HighlightedText);
    if (contrastRatio(text, face) >= kText) return text;
    return contrastRatio(Qt::black, face) > contrastRatio(Qt::white, face) ? QColor(Qt::black)
                                                                           : QColor(Qt::white);
}

QColor ContrastStyle::visibleShapeColor(const QColor& faint, const QPalette& palette) {
    const QColor window = palette.color(QPalette::Window);
    return contrastingColor(composited(faint, window), palette.color(QPalette::WindowText),
                            {window}, kControl);
}

QPalette ContrastStyle::withReadableTexts(QPalette palette) {
    constexpr QPalette::ColorGroup kGroups[] = {QPalette::Active, QPalette::Inactive,
                                                QPalette::Disabled};
    for (QPalette::ColorGroup group : kGroups) {
        const QColor base = palette.color(group, QPalette::Base);
        const QColor placeholder =
            contrastingColor(composited(palette.color(group, QPalette::PlaceholderText), base),
                             palette.color(group, QPalette::Text), {base}, kText);
        if (placeholder != palette.color(group, QPalette::PlaceholderText))
            palette.setColor(group, QPalette::PlaceholderText, placeholder);
    }
    // Disabled text may be dimmer than the rest, but not gone: Qt makes a
    // KDE scheme's disabled text from its buttons, black on black where they
    // are black. A scheme's own dim disabled text (Fusion's 1.6:1, Breeze
    // Dark's 1.9:1) stays as it is.
    constexpr double kVanishing = 1.5;
    // Over 3:1, so that the strokes of small antialiased text keep 3:1.
    constexpr double kDisabledText = 3.5;
    const QList<QColor> disabledGrounds{palette.color(QPalette::Disabled, QPalette::Window),
                                        palette.color(QPalette::Disabled, QPalette::Base),
                                        palette.color(QPalette::Disabled, QPalette::Button)};
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        const QColor text = palette.color(QPalette::Disabled, role);
        const bool vanishes = std::any_of(
            disabledGrounds.begin(), disabledGrounds.end(),
            [&text](const QColor& ground) { return contrastRatio(text, ground) < kVanishing; });
        if (vanishes)
            palette.setColor(QPalette::Disabled, role,
                             contrastingColor(text, palette.color(QPalette::Active, role),
                                              disabledGrounds, kDisabledText));
    }
    // A scheme that names no alternate view ground leaves Qt's light one
    // under its text, which may be light too.
    const QColor alternate = palette.color(QPalette::Active, QPalette::AlternateBase);
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    auto lowest = [&palette](const QColor& ground) {
        return std::min(
            contrastRatio(palette.color(QPalette::Active, QPalette::Text), ground),
            contrastRatio(palette.color(QPalette::Active, QPalette::WindowText), ground));
    };
    if (lowest(alternate) < kText && lowest(base) > lowest(alternate))
        for (QPalette::ColorGroup group : kGroups)
            palette.setColor(group, QPalette::AlternateBase, palette.color(group, QPalette::Base));
    return palette;
}

void ContrastStyle::polish(QPalette& palette) {
    QProxyStyle::polish(palette);
    palette = withReadableTexts(palette);
}

void ContrastStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                  QPainter* painter, const QWidget* widget) const {
    switch (element) {
        case PE_IndicatorCheckBox:
        case PE_IndicatorItemViewItemCheck:
            return drawIndicator(*option, *painter, false);
        case PE_IndicatorRadioButton:
            return drawIndicator(*option, *painter, true);
        case PE_FrameLineEdit:
            return drawRoundedEdge(*painter, option->rect,
                                   option->state & State_HasFocus ? focusColor(option->palette)
                                                                  : frameColor(option->palette));
        case PE_Frame:
            // A text area's frame, as a field's.
            if (widget && (widget->inherits("QPlainTextEdit") || widget->inherits("QTextEdit")))
                return drawPrimitive(PE_FrameLineEdit, option, painter, widget);
            // A popup's outline, which keeps it apart from the window under it.
            if (widget && widget->isWindow()) return drawWindowOutline(*option, *painter);
            break;
        case PE_FrameMenu:
            return drawWindowOutline(*option, *painter);
        case PE_PanelMenu:
            // The style draws a menu's edge with its ground.
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            if (widget && widget->isWindow()) drawWindowOutline(*option, *painter);
            return;
        case PE_PanelButtonCommand:
            if (checkedToggle(option, widget)) {
                painter->save();
                painter->setRenderHint(QPainter::Antialiasing);
                painter->setPen(Qt::NoPen);
                painter->setBrush(checkedFaceColor(option->palette));
                painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
                if (option->state & State_HasFocus) {
                    painter->setPen(QPen(onCheckedFaceColor(option->palette), 1, Qt::DotLine));
                    painter->setBrush(Qt::NoBrush);
                    painter->drawRoundedRect(QRectF(option->rect).adjusted(2.5, 2.5, -2.5, -2.5), 2,
                                             2);
                }
                painter->restore();
                return;
            }
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            // A button's or combo box's edge, over the style's own.
            if (facelessControls(option->palette))
                drawRoundedEdge(
                    *painter, option->rect,
                    (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange)
                        ? focusColor(option->palette)
                        : facelessEdgeColor(option->palette));
            return;
        default:
            break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void ContrastStyle::drawControl(ControlElement element, const QStyleOption* option,
                                QPainter* painter, const QWidget* widget) const {
    if (checkedToggle(option, widget)) {
        const QColor text = onCheckedFaceColor(option->palette);
        const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        if (element == CE_PushButtonLabel) {
            if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
                QStyleOptionButton on(*button);
                on.palette.setColor(QPalette::ButtonText, text);
                if (!on.icon.isNull()) on.icon = tintedIcon(on.icon, on.iconSize, scale, text);
                return QProxyStyle::drawControl(element, &on, painter, widget);
            }
        } else if (element == CE_ToolButtonLabel) {
            if (const auto* button = qstyleoption_cast<const QStyleOptionToolButton*>(option)) {
                QStyleOptionToolButton on(*button);
                on.palette.setColor(QPalette::ButtonText, text);
                if (!on.icon.isNull()) on.icon = tintedIcon(on.icon, on.iconSize, scale, text);
                return QProxyStyle::drawControl(element, &on, painter, widget);
            }
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void ContrastStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                       QPainter* painter, const QWidget* widget) const {
    if (control == CC_Slider) {
        if (const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option)) {
            if (slider->subControls & SC_SliderTickmarks) {
                QStyleOptionSlider ticks(*slider);
                ticks.subControls = SC_SliderTickmarks;
                QProxyStyle::drawComplexControl(control, &ticks, painter, widget);
            }
            return drawSlider(*this, *slider, *painter, widget);
        }
    }
    if (control == CC_ScrollBar && facelessControls(option->palette)) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
            bar && (bar->subControls & SC_ScrollBarSlider))
            drawFacelessHandle(*this, *bar, *painter, widget);
        return;
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

void useContrastStyle() {
    if (dynamic_cast<ContrastStyle*>(QApplication::style())) return;
    QApplication::setStyle(new ContrastStyle);
    auto* keeper = new ReadableTextKeeper;
    keeper->setParent(qApp);
    qApp->installEventFilter(keeper);
    ReadableTextKeeper::keep();
}

}  // namespace tarn
