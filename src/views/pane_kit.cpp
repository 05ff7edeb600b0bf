/*
 * Supplies what the panes share: readable colours, texts and icons that follow the palette, form
 * rows and sections, self-shortening labels and popups that stay on the screen. Colours are
 * measured against the backgrounds the current style paints, then pulled toward the text colour
 * until the contrast suffices. A PaletteFollower, a child of its widget, stores a closure and runs
 * it again when palette or style change. FormPage stacks FormSections, whose labelled rows drop
 * the control below the label when space runs short. The ground cache and the application's
 * palette filter are static and unlocked, so all of it belongs on the GUI thread.
 */
#include "views/pane_kit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOption>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

#include "views/accessible_controls.h"
#include "views/symbol_icons.h"

namespace tarn {

namespace {

// Runs from 0 for black to 1 for white, as WCAG defines it: each channel is made linear before it
// is weighted, and the weights add up to 1. Alpha is ignored.
double relativeLuminance(const QColor& color) {
    auto channel = [](double value) {
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = color.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

// An amount of 0 gives `from`, 1 gives `to`. The result is opaque whatever alpha the two had, and
// the mix is made on the stored channel values, not on linear light.
QColor mixed(const QColor& from, const QColor& to, double amount) {
    const QColor a = from.toRgb(), b = to.toRgb();
    auto mix = [amount](double x, double y) { return x + (y - x) * amount; };
    return QColor::fromRgbF(static_cast<float>(mix(a.redF(), b.redF())),
                            static_cast<float>(mix(a.greenF(), b.greenF())),
                            static_cast<float>(mix(a.blueF(), b.blueF())));
}

}  // namespace

// What a translucent colour looks like on an opaque ground: black at half alpha over white becomes
// a middle grey. Contrast can be measured only on such a flattened colour.
QColor composited(const QColor& color, const QColor& ground) {
    return mixed(ground, QColor(color.red(), color.green(), color.blue()), color.alphaF());
}

// The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
// give 1, black and white (1 + 0.05) / (0 + 0.05) = 21.
double contrastRatio(const QColor& first, const QColor& second) {
    const double a = relativeLuminance(first), b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Moves `color` toward `toward` until it reaches `ratio` on the worst of the grounds. A colour
// that already does so comes back untouched; if even `toward` falls short, `toward` is the answer,
// as the best on offer.
QColor contrastingColor(const QColor& color, const QColor& toward, const QList<QColor>& grounds,
                        double ratio) {
    auto lowest = [&grounds](const QColor& candidate) {
        // No pair of colours exceeds 21, so it is a neutral start. With no grounds it stays, and a
        // ratio up to 21 counts as met.
        double value = 21;
        for (const QColor& ground : grounds)
            value = std::min(value, contrastRatio(candidate, ground));
        return value;
    };
    if (lowest(color) >= ratio) return color;
    if (lowest(toward) < ratio) return toward;
    // The two tests above make `low` a mix that fails and `high` one that passes, and the loop
    // keeps it so. It tries 0.5 first, then 0.25 or 0.75; twelve halvings leave a gap of 1/4096.
    // Returning `high` gives a mix that has passed.
    double low = 0, high = 1;
    for (int step = 0; step < 12; ++step) {
        const double middle = (low + high) / 2;
        (lowest(mixed(color, toward, middle)) >= ratio ? high : low) = middle;
    }
    return mixed(color, toward, high);
}

// Lists the backgrounds text may stand on: three plain palette colours and the colours the style
// really draws. The plain ones are read anew on each call; the drawn ones are cached by style,
// button colour and window colour, so a change of Base alone needs no new painting.
QList<QColor> textGrounds(const QPalette& palette) {
    QStyle* style = QApplication::style();
    QList<QColor> grounds{palette.color(QPalette::Window), palette.color(QPalette::Base),
                          palette.color(QPalette::Button)};
    if (!style) return grounds;
    // What the style paints from these: a button's face (often a gradient)
    // and a tab page. Kept for the last few palettes: labels ask often.
    struct Painted {
        const QStyle* style;
        QRgb button, window;
        QList<QColor> grounds;
    };
    static std::vector<Painted> painted;
    const QRgb button = palette.color(QPalette::Button).rgba();
    const QRgb window = palette.color(QPalette::Window).rgba();
    for (const Painted& known : painted)
        if (known.style == style && known.button == button && known.window == window)
            return grounds + known.grounds;
    QList<QColor> faces;
    QImage image(48, 32, QImage::Format_ARGB32_Premultiplied);
    for (QStyle::PrimitiveElement element :
         {QStyle::PE_PanelButtonCommand, QStyle::PE_FrameTabWidget}) {
        // Starting from the window colour leaves opaque pixels where the style paints with
        // translucency or not at all.
        image.fill(palette.color(QPalette::Window));
        QStyleOption option;
        option.palette = palette;
        option.rect = image.rect();
        option.state = QStyle::State_Enabled | QStyle::State_Raised | QStyle::State_Active;
        QPainter painter(&image);
        style->drawPrimitive(element, &option, &painter);
        painter.end();
        // The inside, clear of the frame and its rounded corners.
        for (int y = 4; y < image.height() - 4; ++y) {
            const QColor face = QColor::fromRgba(image.pixel(image.width() / 2, y));
            if (face.alpha() == 255 && !faces.contains(face)) faces << face;
        }
    }
    // Drops the entry that was added first, so the cache holds eight at the most.
    if (painted.size() >= 8) painted.erase(painted.begin());
    painted.push_back({style, button, window, faces});
    return grounds + faces;
}

QColor readableColor(const QColor& color, const QPalette& palette) {
    // Over the 4.5:1 that WCAG AA asks of text, so that the strokes of small
    // antialiased text, which reach its colour almost nowhere, keep it.
    constexpr double kReadable = 5;
    // Flattened on the window colour first, because the contrast arithmetic ignores alpha. Should
    // even the palette's WindowText miss the ratio on some ground, WindowText itself is returned.
    return contrastingColor(composited(color, palette.color(QPalette::Window)),
                            palette.color(QPalette::WindowText), textGrounds(palette), kReadable);
}

QColor secondaryLabelColor(const QPalette& palette) {
    // Halfway from the text to the window, and nearer the text where that
    // is too faint to read.
    return readableColor(
        mixed(palette.color(QPalette::WindowText), palette.color(QPalette::Window), 0.5), palette);
}

namespace {

class PaletteFollower;

// The one filter on the application for the followers that take only its
// palette changes: it sees every object's events, and hands a window's
// ApplicationPaletteChange to the followers in that window.
class ApplicationPaletteChanges final : public QObject {
public:
    // The filter is made with the first follower that needs it. It is the application's child, so
    // the pointer turns null when the application goes.
    static void add(PaletteFollower& follower) {
        QPointer<ApplicationPaletteChanges>& changes = current();
        if (!changes) changes = new ApplicationPaletteChanges(*qApp);
        changes->followers_.push_back(&follower);
    }
    // Followers may outlive the application's filter; the pointer is null then and there is
    // nothing to leave.
    static void remove(PaletteFollower& follower) {
        if (ApplicationPaletteChanges* changes = current())
            std::erase(changes->followers_, &follower);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ApplicationPaletteChanges(QCoreApplication& application) : QObject(&application) {
        application.installEventFilter(this);
    }
    // Gone with the application; a later one gets a filter of its own.
    static QPointer<ApplicationPaletteChanges>& current() {
        static QPointer<ApplicationPaletteChanges> changes;
        return changes;
    }

    // Not owned. Each follower takes itself out in its destructor, so no pointer here goes stale.
    std::vector<PaletteFollower*> followers_;
};

// Calls its widget's `apply` again after a change of palette or style; its
// own changes to the widget (a palette, a style sheet) are not changes.
class PaletteFollower : public QObject {
public:
    // Whether the widget's own palette and style changes count, or only the
    // application's: a style sheet changes its widget's palette as it
    // polishes, and takes no palette from its parent.
    enum class Changes { widget, application };
    // Being a child of the widget, the follower dies with it, which keeps the reference valid. The
    // key becomes its object name, by which follow() finds it again.
    PaletteFollower(QWidget& widget, const char* key, Changes changes, std::function<void()> apply)
        : QObject(&widget), widget_(widget), changes_(changes), apply_(std::move(apply)) {
        setObjectName(QLatin1String(key));
        if (changes == Changes::widget)
            widget.installEventFilter(this);
        else
            ApplicationPaletteChanges::add(*this);
    }
    ~PaletteFollower() override {
        if (changes_ == Changes::application) ApplicationPaletteChanges::remove(*this);
    }
    void setApply(std::function<void()> apply) { apply_ = std::move(apply); }
    // `apply_` usually sets a palette or style sheet, and Qt sends the resulting change event
    // straight back to the filter below. The flag stops that from recursing without end.
    void run() {
        if (applying_) return;
        applying_ = true;
        apply_();
        applying_ = false;
    }
    // The window passes the new palette on only after its
    // ApplicationPaletteChange.
    void runAfterApplicationChange(const QObject* window) {
        // Queued, so that `apply_` reads the palette after the window has handed it down. The
        // follower is the call's context: if it is destroyed first, the call is dropped.
        if (window == widget_.window())
            QMetaObject::invokeMethod(
                this, [this] { run(); }, Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
            case QEvent::PaletteChange:
            case QEvent::StyleChange:
                run();
                break;
            case QEvent::ApplicationPaletteChange:
                // Passing the widget's own window makes the comparison there succeed.
                runAfterApplicationChange(widget_.window());
                break;
            default:
                break;
        }
        // The filter only watches; the widget still gets the event.
        return false;
    }

private:
    QWidget& widget_;
    Changes changes_;
    std::function<void()> apply_;
    bool applying_ = false;
};

// Sees the events of every object, and each follower compares `watched` with its own window. The
// followers' work is queued, so no closure runs inside this loop and the list cannot change under
// it.
bool ApplicationPaletteChanges::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ApplicationPaletteChange)
        for (PaletteFollower* follower : followers_) follower->runAfterApplicationChange(watched);
    return false;
}

// A widget has one follower per key: calling again with the same key replaces the closure instead
// of adding a second that would fight the first. The follower found keeps the kind of changes it
// was made for, whatever `changes` says now. Either way the closure runs once before this returns.
void follow(QWidget& widget, const char* key, PaletteFollower::Changes changes,
            std::function<void()> apply) {
    // Direct children only, or a follower with the same key on a nested widget would be taken for
    // this one's.
    auto* follower =
        widget.findChild<PaletteFollower*>(QLatin1String(key), Qt::FindDirectChildrenOnly);
    if (follower)
        follower->setApply(std::move(apply));
    else
        follower = new PaletteFollower(widget, key, changes, std::move(apply));
    follower->run();
}

// The roles in which labels, input fields and buttons draw their text.
constexpr QPalette::ColorRole kTextRoles[] = {QPalette::WindowText, QPalette::Text,
                                              QPalette::ButtonText};

}  // namespace

// `apply` is kept for the life of the widget, so whatever it captures by reference must last as
// long.
void followPalette(QWidget& widget, const char* key, std::function<void()> apply) {
    follow(widget, key, PaletteFollower::Changes::widget, std::move(apply));
}

// The palette the widget would have without one of its own. A window does not take its parent's,
// so it starts from the application's palette for its class.
QPalette inheritedPalette(const QWidget& widget) {
    if (widget.isWindow() || !widget.parentWidget()) return QApplication::palette(&widget);
    return widget.parentWidget()->palette();
}

PaletteColor fixedColor(const QColor& color) {
    return [color](const QPalette&) { return color; };
}

// Wraps a colour rule without evaluating it, so the contrast is worked out again for each palette
// it is asked about.
PaletteColor readableTone(PaletteColor color) {
    return [color = std::move(color)](const QPalette& palette) {
        return readableColor(color(palette), palette);
    };
}

void setTextColor(QWidget& widget, const QColor& color) {
    setTextColor(widget, fixedColor(color));
}

// A second call replaces the first colour, since both use one key. The colour is handed over as a
// function of the palette, so a tone such as secondaryLabelColor is derived afresh after a theme
// change.
void setTextColor(QWidget& widget, PaletteColor color) {
    followPalette(widget, "textColor", [&widget, color = std::move(color)] {
        // Worked out from the text colours it inherits, not from its own.
        QPalette palette = widget.palette();
        const QPalette inherited = inheritedPalette(widget);
        // Resets the text roles first. readableColor() pulls toward WindowText, and without the
        // reset that would be the colour this function set the time before, so the result would
        // drift from one change to the next.
        for (QPalette::ColorGroup group :
             {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            for (QPalette::ColorRole role : kTextRoles)
                palette.setColor(group, role, inherited.color(group, role));
        const QColor readable = readableColor(color(palette), palette);
        // Without a group, setColor() fills all of them, so the disabled state shows the same
        // colour.
        for (QPalette::ColorRole role : kTextRoles) palette.setColor(role, readable);
        widget.setPalette(palette);
    });
}

// `sheet` is called again after each palette change of the application, so colours it reads from a
// palette are current ones.
void setPaletteStyleSheet(QWidget& widget, std::function<QString()> sheet) {
    follow(widget, "styleSheet", PaletteFollower::Changes::application,
           [&widget, sheet = std::move(sheet)] {
               // Cleared first: the same sheet again would keep the old palette.
               const QString made = sheet();
               if (widget.styleSheet() == made) widget.setStyleSheet(QString());
               widget.setStyleSheet(made);
           });
}

// Uses the widget's one style sheet slot: it replaces a sheet set earlier through
// setPaletteStyleSheet(), and a later one replaces this.
void hideMenuIndicator(QWidget& button) {
    setPaletteStyleSheet(button, [] {
        return QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }");
    });
}

// The name is copied into a string because the view may point at text that is gone when the
// palette changes. The closure draws the pixmap anew from the label's palette; both overloads use
// one key, so the last call decides the icon.
void setSymbolPixmap(QLabel& label, std::string_view symbol, int side, PaletteColor color) {
    followPalette(label, "symbol",
                  [&label, symbol = std::string(symbol), side, color = std::move(color)] {
                      label.setPixmap(tintedSymbol(symbol, side, color(label.palette())));
                  });
}

void setSymbolPixmap(QLabel& label, std::string_view symbol, int side) {
    followPalette(label, "symbol", [&label, symbol = std::string(symbol), side] {
        label.setPixmap(symbolIcon(symbol).pixmap(side, side));
    });
}

QFont monospacedFont() {
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

// Stays translucent, so what it looks like depends on what it is drawn over. Unlike the secondary
// colour it is not adjusted for contrast.
QColor tertiaryLabelColor(const QPalette& palette) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.26f);
    return color;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Plain text keeps a "<" in the message from being read as markup.
    label->setTextFormat(Qt::PlainText);
    setTextColor(*label, secondaryLabelColor);
    return label;
}

QLabel* failureLabel(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont callout = label->font();
    // Slightly smaller than body text: 10 points become 9.
    callout.setPointSizeF(callout.pointSizeF() * 0.9);
    label->setFont(callout);
    setTextColor(*label, kFailureRed);
    return label;
}

// A combo box normally asks for room for its longest entry. An explicit minimum of twelve "x" plus
// the frame and arrow the style adds overrides that, so a long name cannot hold a narrow column
// open.
void letNarrow(QComboBox& box) {
    QStyleOptionComboBox option;
    option.initFrom(&box);
    const QFontMetrics metrics = box.fontMetrics();
    const QSize text(metrics.horizontalAdvance(QLatin1Char('x')) * 12, metrics.height());
    box.setMinimumWidth(
        box.style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, &box).width());
}

// Equal text returns early, because setText() would move the cursor to the end while the user
// types. The blocker keeps a change made by code from being reported as if it came from the user.
void syncText(QLineEdit& field, const QString& text) {
    if (field.text() == text) return;
    const QSignalBlocker blocker(field);
    field.setText(text);
}

// As above; here setPlainText() would also throw away the field's own undo history.
void syncText(QPlainTextEdit& field, const QString& text) {
    if (field.toPlainText() == text) return;
    const QSignalBlocker blocker(field);
    field.setPlainText(text);
}

// Puts the group's tab stops directly behind `first` in the order they already have. The focus
// chain is a ring, so walking from the group leads back to it. The stops are collected before
// anything is moved, because setTabOrder() rewires the very chain the loop walks.
void tabAfter(QWidget& first, QWidget& group) {
    // Every stop in the group's own order; a widget lending its focus to
    // another is no stop itself.
    QList<QWidget*> stops;
    QWidget* w = &group;
    do {
        if ((w == &group || group.isAncestorOf(w)) && (w->focusPolicy() & Qt::TabFocus) &&
            !w->focusProxy())
            stops << w;
        w = w->nextInFocusChain();
    } while (w != &group);
    QWidget* previous = &first;
    // Links pairwise: with stops a and b the order becomes first, a, b.
    for (QWidget* stop : stops) {
        QWidget::setTabOrder(previous, stop);
        previous = stop;
    }
}

// Starts hidden and stays so until a message arrives. The icon is as tall as a line of text and
// sits at the top, so it lines up with the first line of a wrapped message.
WarningLine::WarningLine(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* icon = new QLabel(this);
    const int side = fontMetrics().height();
    setSymbolPixmap(*icon, "exclamationmark.triangle", side);
    layout->addWidget(icon, 0, Qt::AlignTop);
    text_ = new QLabel(this);
    text_->setTextFormat(Qt::PlainText);
    // A long message wraps in a narrow column rather than widening it.
    text_->setWordWrap(true);
    setTextColor(*text_, kWarningOrange);
    layout->addWidget(text_, 1);
    hide();
}

// An empty message hides the whole line, icon included, so it takes no space in the layout.
void WarningLine::setMessage(const QString& message) {
    text_->setText(message);
    setVisible(!message.isEmpty());
}

QString WarningLine::message() const {
    return text_->text();
}

// Stacks a bold header, a framed group that takes the rows, and a footer. Header and footer are
// hidden while empty, since a visible empty label would still cost its height and the spacing.
FormSection::FormSection(const QString& header, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    header_ = new QLabel(header, this);
    QFont bold = header_->font();
    bold.setBold(true);
    header_->setFont(bold);
    header_->setVisible(!header.isEmpty());
    layout->addWidget(header_);
    group_ = new QFrame(this);
    group_->setFrameShape(QFrame::StyledPanel);
    rows_ = new QVBoxLayout(group_);
    rows_->setContentsMargins(10, 8, 10, 8);
    rows_->setSpacing(8);
    layout->addWidget(group_);
    footer_ = new QLabel(this);
    footer_->setWordWrap(true);
    footer_->setTextFormat(Qt::PlainText);
    setTextColor(*footer_, secondaryLabelColor);
    footer_->hide();
    layout->addWidget(footer_);
}

void FormSection::addRow(QWidget* row) {
    rows_->addWidget(row);
}

namespace {

// A label at the leading edge and its control at the trailing edge; where the
// two do not fit side by side, the control goes under the label and may take
// the row's whole width.
class FormRowLayout : public QLayout {
public:
    // Expects two items, the label first and the control second; the size functions treat anything
    // less as empty. With `below` the control goes under the label at every width.
    FormRowLayout(QWidget* row, bool below) : QLayout(row), below_(below) {
        setContentsMargins(0, 0, 0, 0);
    }
    // A layout owns its items and must delete them. The widgets in them belong to the row and are
    // not touched.
    ~FormRowLayout() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }

    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    // value() gives null past the end, which is how Qt's loops over a layout learn to stop.
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override {
        return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
    }

    QSize sizeHint() const override {
        if (items_.size() < 2) return {};
        const QSize label = items_[0]->sizeHint(), control = items_[1]->sizeHint();
        if (below_)
            return {std::max(label.width(), control.width()),
                    label.height() + kLineSpacing + control.height()};
        return {label.width() + kSpacing + control.width(),
                std::max(label.height(), control.height())};
    }
    // The width is that of the wider item, not the sum, because the control can move under the
    // label. This is what lets a pane shrink below the side-by-side width.
    QSize minimumSize() const override {
        if (items_.size() < 2) return {};
        const QSize label = items_[0]->minimumSize(), control = items_[1]->minimumSize();
        return {std::max(label.width(), control.width()),
                std::max(label.height(), control.height())};
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        if (items_.size() < 2) return 0;
        return placed(QRect(0, 0, width, 0)).second.bottom() + 1;
    }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        if (items_.size() < 2) return;
        const auto [label, control] = placed(rect);
        items_[0]->setGeometry(label);
        items_[1]->setGeometry(control);
    }

private:
    static constexpr int kSpacing = 6;
    static constexpr int kLineSpacing = 4;

    // Decides between the two arrangements for the given width. With a label of 100 and a control
    // of 150 the pair needs 256 with the spacing: at 256 they share the line, each centred in the
    // height, and at 255 the control goes below.
    std::pair<QRect, QRect> placed(const QRect& rect) const {
        const QSize label = items_[0]->sizeHint();
        QSize control = items_[1]->sizeHint();
        if (!below_ && label.width() + kSpacing + control.width() <= rect.width()) {
            const int height = std::max({label.height(), control.height(), rect.height()});
            return {QRect(rect.left(), rect.top() + (height - label.height()) / 2, label.width(),
                          label.height()),
                    QRect(rect.right() + 1 - control.width(),
                          rect.top() + (height - control.height()) / 2, control.width(),
                          control.height())};
        }
        // Below the label, a control whose policy lets it grow takes the whole row; others keep
        // their hinted width, cut to the row.
        const bool grows = items_[1]->expandingDirections() & Qt::Horizontal ||
                           (items_[1]->widget() &&
                            items_[1]->widget()->sizePolicy().horizontalPolicy() &
                                QSizePolicy::GrowFlag);
        control.setWidth(grows ? rect.width() : std::min(control.width(), rect.width()));
        // The minimum is applied last and wins, so in a very narrow row the control may reach past
        // the edge rather than be squeezed.
        control.setWidth(std::max(control.width(), items_[1]->minimumSize().width()));
        // A control that wraps gets the height for the width it has just been given, not for its
        // hint.
        if (items_[1]->hasHeightForWidth())
            control.setHeight(items_[1]->heightForWidth(control.width()));
        const QRect labelRect(rect.topLeft(), QSize(std::min(label.width(), rect.width()),
                                                    label.height()));
        return {labelRect, QRect(rect.left(), labelRect.bottom() + 1 + kLineSpacing,
                                 control.width(), control.height())};
    }

    QList<QLayoutItem*> items_;
    bool below_;
};

}  // namespace

QLabel* FormSection::addRow(const QString& label, QWidget* control) {
    return addRow(label, control, false);
}

QLabel* FormSection::addRowBelow(const QString& label, QWidget* control) {
    return addRow(label, control, true);
}

// Returns the row's label, which stays owned by the row, so that a caller can change it later.
QLabel* FormSection::addRow(const QString& label, QWidget* control, bool below) {
    auto* row = new QWidget(group_);
    auto* layout = new FormRowLayout(row, below);
    auto* title = new QLabel(label, row);
    layout->addWidget(title);
    layout->addWidget(control);
    rows_->addWidget(row);
    // The row's label is the label of a control that has none of its own; a
    // row of several controls names each itself.
    const auto* button = qobject_cast<QAbstractButton*>(control);
    // A tab stop gets the label as its name, except a button with text of its own: a "Refresh"
    // button keeps being called that. A plain container is no tab stop and is left without a name.
    if ((control->focusPolicy() & Qt::TabFocus) && !(button && !button->text().isEmpty()))
        labelControl(*title, *control);
    // A value shown reads with its row's label, and keeps its own text as its name.
    else if (qobject_cast<QLabel*>(control))
        title->setBuddy(control);
    return title;
}

// A name the control already has wins. The label's text is copied once, so changing the label
// later does not rename the control.
void labelControl(QLabel& label, QWidget& control) {
    label.setBuddy(&control);
    if (control.accessibleName().isEmpty()) control.setAccessibleName(label.text());
}

void FormSection::setFooter(const QString& footer) {
    footer_->setText(footer);
    footer_->setVisible(!footer.isEmpty());
}

// Without frame and margins the rows line up with the header and footer.
void FormSection::setPlain() {
    group_->setFrameShape(QFrame::NoFrame);
    rows_->setContentsMargins(0, 0, 0, 0);
}

// The label always holds the whole text; shortening happens in paintEvent() alone, so text() gives
// callers the full string.
ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // Tells a check of the window that this label shortens itself.
    setProperty("elides", true);
    setWholeText(text);
}

// The hints depend on the text, so the layout is told. The new text may leave the size as it was
// and bring no resize event, hence the direct tooltip update.
void ElidedLabel::setWholeText(const QString& text) {
    setText(text);
    updateGeometry();
    followWidth();
}

// Asks for the whole text on one line, so nothing is cut while there is room.
QSize ElidedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    return {fontMetrics().horizontalAdvance(text()) + margins.left() + margins.right(),
            QLabel::sizeHint().height()};
}

// Can shrink to the width of three ellipses, or to the text if that is shorter: with an ellipsis
// of 10 pixels and no margins, a long text needs 30 and a text of 18 needs 18.
QSize ElidedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return {std::min(sizeHint().width(),
                     fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) * 3 +
                         margins.left() + margins.right()),
            QLabel::minimumSizeHint().height()};
}

bool ElidedLabel::isElided() const {
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    followWidth();
}

// Draws in place of QLabel, which would clip the text at the edge without an ellipsis. Going
// through the style keeps the disabled look and right-to-left alignment.
void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect box = contentsRect();
    const QString shown =
        isElided() ? fontMetrics().elidedText(text(), Qt::ElideRight, box.width()) : text();
    style()->drawItemText(&painter, box, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shown, foregroundRole());
}

// The tooltip appears only when part of the text is hidden; otherwise it would repeat what is on
// show.
void ElidedLabel::followWidth() {
    setToolTip(isElided() ? text() : QString());
}

QRect popupGeometry(const QRect& anchor, QSize size, const QRect& available, PopupPlace place) {
    // Limiting the size first also keeps the bounds of the clamps at the end in order, which
    // std::clamp requires.
    size = size.boundedTo(available.size());
    QPoint at;
    if (place == PopupPlace::below) {
        at = {anchor.left(), anchor.bottom() + 1};
        // Flips above only when it would run off the bottom and fits above. On a screen 800 high,
        // an anchor from 680 to 700 and a popup of 200 would end at 900, so the popup goes to 480.
        if (at.y() + size.height() > available.bottom() + 1 &&
            anchor.top() - size.height() >= available.top())
            at.setY(anchor.top() - size.height());
    } else {
        at = {anchor.right() + 1, anchor.top()};
        if (at.x() + size.width() > available.right() + 1 &&
            anchor.left() - size.width() >= available.left())
            at.setX(anchor.left() - size.width());
    }
    // When neither side has room, the popup is pushed back onto the screen and may cover its
    // anchor.
    at.setX(std::clamp(at.x(), available.left(), available.right() + 1 - size.width()));
    at.setY(std::clamp(at.y(), available.top(), available.bottom() + 1 - size.height()));
    return {at, size};
}

bool followsContent(const QEvent& event) {
    // A layout request comes once the layout has taken new content in; a
    // child shown grows the window at once, with a resize only.
    return event.type() == QEvent::LayoutRequest || event.type() == QEvent::Resize;
}

void fitPopup(QWidget& popup, const QWidget& anchor, PopupPlace place) {
    const QScreen* screen = anchor.screen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    QSize size = popup.sizeHint();
    // Wrapped content needs its height worked out for the width it will really get, so the width
    // is brought within the popup's limits first.
    if (popup.hasHeightForWidth()) {
        const int width = std::clamp(size.width(), popup.minimumWidth(), popup.maximumWidth());
        size.setHeight(popup.heightForWidth(width));
    }
    size = size.expandedTo(popup.minimumSize()).boundedTo(popup.maximumSize());
    const QRect anchorRect(anchor.mapToGlobal(QPoint(0, 0)), anchor.size());
    const QRect geometry = popupGeometry(anchorRect, size, available, place);
    // A popup that calls this on its own resize would go round in circles; leaving an unchanged
    // geometry alone ends that.
    if (geometry != popup.geometry()) popup.setGeometry(geometry);
}

FormPage::FormPage(QWidget* parent) : QScrollArea(parent) {
    // Tab goes from field to field; the page follows the focus.
    setFocusPolicy(Qt::NoFocus);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    sections_ = new QVBoxLayout(content);
    sections_->setContentsMargins(20, 20, 20, 20);
    sections_->setSpacing(18);
    // Takes up the spare height, so the sections stay at the top of the page.
    sections_->addStretch(1);
    setWidget(content);
}

FormSection& FormPage::addSection(const QString& header) {
    auto* section = new FormSection(header, widget());
    // Goes in just before the closing stretch: with two sections the layout holds three items, and
    // the new one lands at index 2.
    sections_->insertWidget(sections_->count() - 1, section);
    return *section;
}

// A child of its anchor, so it is destroyed with it. As a Qt::Popup it closes by itself on a click
// outside; hideEvent() then carries that back to the bound flag.
AnchoredPopup::AnchoredPopup(QWidget& anchor, Binding<bool> isOpen)
    : QFrame(&anchor, Qt::Popup), anchor_(anchor), isOpen_(std::move(isOpen)) {
    setFrameShape(QFrame::StyledPanel);
    exposeAsPopup(*this);
}

// Brings the popup in line with the flag and does nothing when they already agree. A binding
// without a getter counts as closed.
void AnchoredPopup::refresh() {
    const bool open = isOpen_.get && isOpen_.get();
    if (open == isVisible()) return;
    if (!open) {
        hide();
        return;
    }
    // Placed before it is shown, so it does not appear somewhere else first.
    fitPopup(*this, anchor_, PopupPlace::below);
    show();
}

bool AnchoredPopup::event(QEvent* event) {
    // The base class goes first, so that the layout has settled by the time the new size is
    // measured.
    const bool handled = QFrame::event(event);
    if (followsContent(*event) && isVisible()) fitPopup(*this, anchor_, PopupPlace::below);
    return handled;
}

void AnchoredPopup::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    // Runs however the popup was hidden. When refresh() hid it the flag is already false and is
    // not written again; after a click outside it is still true and is cleared here.
    if (isOpen_.get && isOpen_.get() && isOpen_.set) isOpen_.set(false);
}

// The two stretches centre the contents vertically. Both out pointers may be null: without
// `titleOut` the heading is simply not reported, without `descriptionOut` no description label is
// made. The labels belong to the returned view.
QWidget* emptyStateView(std::string_view symbol, const QString& title, QLabel** titleOut,
                        QLabel** descriptionOut, QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* layout = new QVBoxLayout(view);
    layout->addStretch(1);
    auto* icon = new QLabel(view);
    setSymbolPixmap(*icon, symbol, 40, secondaryLabelColor);
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* heading = new QLabel(title, view);
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.4);
    heading->setFont(font);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    if (titleOut) *titleOut = heading;
    if (descriptionOut) {
        // Starts empty; the caller fills it through the pointer.
        auto* description = secondaryLabel({}, view);
        description->setAlignment(Qt::AlignCenter);
        layout->addWidget(description);
        *descriptionOut = description;
    }
    layout->addStretch(1);
    return view;
}

}  // namespace tarn
