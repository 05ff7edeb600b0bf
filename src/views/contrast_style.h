#pragma once
// The app's style: the desktop's own (Fusion where it names none) with what
// identifies a control drawn in colours taken from the palette and moved just
// far enough to reach 3:1 against what surrounds it, whatever the colour
// scheme: the boxes of check boxes and radio buttons, the frames of text
// fields, the face of a checked toggle (a segment, a modifier), the groove
// and handle of a slider and the outline of a popup or menu. Fusion
// derives those from the window colour, which leaves them at 1.1:1 under a
// dark scheme and undrawn under a white-on-black one. Placeholders read at
// 4.5:1 on a field, disabled text that would vanish into its ground shows at
// 3:1, and an alternate view ground that would leave text under 4.5:1 is the
// view's own. Where the scheme gives controls no face of their own (a
// high-contrast one), the edges of buttons and combo boxes and the handles of
// scroll bars reach 3:1 too.
#include <QProxyStyle>

namespace tarn {

class ContrastStyle : public QProxyStyle {
public:
    ContrastStyle();

    // The outline of a box or a field: 3:1 against the window and a field's base.
    static QColor frameColor(const QPalette& palette);
    // A checked toggle's face: the selection colour, 3:1 against an unchecked face.
    static QColor checkedFaceColor(const QPalette& palette);
    // Text and symbols on that face, 4.5:1.
    static QColor onCheckedFaceColor(const QPalette& palette);
    // Whether the palette gives controls no face of their own: its window,
    // views and buttons are one colour, as a high-contrast scheme has them.
    // A button then shows only by its edge. Decided on the active colours, so
    // that a disabled control of a scheme is drawn as that scheme's.
    static bool facelessControls(const QPalette& palette);
    // The edge of a button, combo box or key where controls are faceless: 3:1
    // against the one ground, from the palette's current colour group.
    static QColor facelessEdgeColor(const QPalette& palette);
    // The colour of a faint shape (an empty slot's outline) moved just far
    // enough to reach 3:1 against the window.
    static QColor visibleShapeColor(const QColor& faint, const QPalette& palette);
    // The palette with a placeholder colour that reads on a field, disabled
    // text that shows on its ground, and an alternate view ground that text
    // reads on.
    static QPalette withReadableTexts(QPalette palette);

    void polish(QPalette& palette) override;
    using QProxyStyle::polish;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
};

// Makes ContrastStyle the application's style, over the style Qt chose, and
// keeps the application palette's texts readable as the palette changes.
void useContrastStyle();

}  // namespace tarn
