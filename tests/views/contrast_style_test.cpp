// The app's style under a light, a dark and a white-on-black palette, measured
// on what it draws: check boxes, radio buttons and empty fields stand out at
// 3:1, a checked segment at 3:1 against an unchecked one with its text at
// 4.5:1, placeholders read at 4.5:1 and empty key slots stand out at 3:1.
// Under the high-contrast palettes, where controls have no face of their own,
// buttons and keys show their edges at 3:1, scroll bars their handles, and
// disabled texts read at 3:1 where the scheme would draw them in the ground's colour.
#include "views/contrast_style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <string>

#include "support/accessibility_checks.h"
#include "support/pane_fixture.h"
#include "views/key_canvas.h"
#include "views/key_tile.h"
#include "views/pane_kit.h"

namespace tarn {
namespace {

TEST(ContrastStyle, ControlsAndStatesStandOutUnderEveryScheme) {
    const QPalette light = paneApplication().palette();
    for (const auto& [name, palette] :
         {std::pair{"light", light}, std::pair{"dark", breezeDarkPalette()},
          std::pair{"high contrast", highContrastPalette()}}) {
        QApplication::setPalette(palette);
        QWidget window;
        window.setWindowTitle(name);
        auto* layout = new QHBoxLayout(&window);
        layout->addWidget(new QCheckBox("Latching"));
        layout->addWidget(new QRadioButton("One"));
        auto* field = new QLineEdit;
        field->setPlaceholderText("Name");
        layout->addWidget(field);
        auto* segments = new QButtonGroup(&window);
        for (const char* title : {"Symbols", "Emoji"}) {
            auto* segment = new QPushButton(title);
            segment->setCheckable(true);
            segments->addButton(segment);
            layout->addWidget(segment);
        }
        segments->buttons().front()->setChecked(true);
        for (const char* title : {"Left", "Right"}) {
            auto* segment = new QToolButton;
            segment->setText(title);
            segment->setCheckable(true);
            segment->setChecked(title[0] == 'L');
            layout->addWidget(segment);
        }
        window.show();

        const std::vector<TextContrast> controls = controlContrasts(window);
        EXPECT_EQ(controls.size(), 5u) << name;  // box, circle, field, two checked faces
        for (const TextContrast& control : controls)
            EXPECT_GE(control.ratio, 3) << name << ": " << control.description.toStdString();
        for (const TextContrast& text : textContrasts(window))
            EXPECT_GE(text.ratio, 4.5) << name << ": " << text.description.toStdString();
        const QPalette& applied = QApplication::palette();
        EXPECT_GE(contrastRatio(composited(applied.color(QPalette::PlaceholderText),
                                           applied.color(QPalette::Base)),
                                applied.color(QPalette::Base)),
                  4.5)
            << name;
    }
    QApplication::setPalette(light);
}

// A box's edge is drawn on whole pixels inside its rectangle whatever its
// size: an edge between two pixels is drawn half as strong in each, under 3:1
// on a dark ground, and one outside is cut off. Each side, at its middle,
// reaches 3:1 against the ground it is on.
TEST(ContrastStyle, BoxEdgesReachTheirColourAtEverySize) {
    const QPalette light = paneApplication().palette();
    for (const auto& [name, palette] :
         {std::pair{"light", light}, std::pair{"dark", breezeDarkPalette()},
          std::pair{"high contrast", highContrastPalette()}}) {
        QApplication::setPalette(palette);
        for (QStyle::PrimitiveElement element :
             {QStyle::PE_IndicatorCheckBox, QStyle::PE_IndicatorRadioButton})
            for (const QColor& ground : textGrounds(QApplication::palette()))
                for (int height = 11; height <= 20; ++height) {
                    QImage image(40, 40, QImage::Format_RGB32);
                    image.fill(ground);
                    QStyleOptionButton option;
                    option.palette = QApplication::palette();
                    option.state = QStyle::State_Enabled | QStyle::State_Off;
                    option.rect = QRect(5, 7, height + 1, height);
                    QPainter painter(&image);
                    // As a widget's painter, which cuts off what falls outside it.
                    painter.setClipRect(option.rect);
                    QApplication::style()->drawPrimitive(element, &option, &painter);
                    painter.end();
                    // Across each side at its middle, the strongest pixel.
                    const QRect box = option.rect;
                    const int midX = box.left() + height / 2, midY = box.center().y();
                    const std::pair<QPoint, QPoint> sides[] = {
                        {{midX, box.top() - 3}, {0, 1}},
                        {{midX, box.bottom() + 3}, {0, -1}},
                        {{box.left() - 3, midY}, {1, 0}},
                        {{box.left() + height + 2, midY}, {-1, 0}}};
                    for (const auto& [from, step] : sides) {
                        double strongest = 1;
                        for (int i = 0; i < 6; ++i)
                            strongest = std::max(
                                strongest,
                                contrastRatio(QColor(image.pixel(from + step * i)), ground));
                        EXPECT_GE(strongest, 3)
                            << name << ", element " << element << ", " << height
                            << " px high, ground " << ground.name().toStdString() << ", side from "
                            << from.x() << "," << from.y();
                    }
                }
    }
    QApplication::setPalette(light);
}

// The controls a pane shows by their edges: push buttons (a disabled Save
// too), a combo box, a tool button, segments of both kinds, and key tiles (a
// selected one, one with an action, a lit one and an empty slot).
struct EdgedControls {
    QWidget window;
    std::vector<QWidget*> controls;
    KeyCanvas* keys = nullptr;

    EdgedControls() {
        auto* layout = new QVBoxLayout(&window);
        auto* row = new QHBoxLayout;
        layout->addLayout(row);
        auto add = [&](QWidget* control) {
            row->addWidget(control);
            controls.push_back(control);
        };
        add(new QPushButton("Test Key"));
        auto* save = new QPushButton("Save");
        save->setEnabled(false);
        add(save);
        auto* profiles = new QComboBox;
        profiles->addItems({"Default", "Work"});
        add(profiles);
        auto* tool = new QToolButton;
        tool->setText("+");
        add(tool);
        for (const char* title : {"Symbols", "Emoji"}) {
            auto* segment = new QPushButton(title);
            segment->setCheckable(true);
            segment->setChecked(title[0] == 'S');
            add(segment);
        }
        for (const char* title : {"1", "2"}) {
            auto* segment = new QToolButton;
            segment->setText(title);
            segment->setCheckable(true);
            segment->setChecked(title[0] == '1');
            add(segment);
        }
        MacroGrid grid(4);
        for (MacroButton& key : grid) key.id = UUID::random();
        grid[0].label = "Mute";
        grid[0].action = MacroAction::media(MediaKey::mute);
        grid[1].label = "Play";
        grid[1].action = MacroAction::media(MediaKey::playPause);
        grid[2].label = "Lit";
        grid[2].action = MacroAction::media(MediaKey::mute);
        grid[2].isToggle = grid[2].isActive = true;
        keys = new KeyCanvas(
            Binding<std::optional<size_t>>{[] { return std::optional<size_t>(0); }, {}});
        keys->setButtons(grid);
        keys->setFixedSize(KeyCanvas::kMaxWidth + 2 * KeyTile::kMargin,
                           keys->heightForWidth(KeyCanvas::kMaxWidth + 2 * KeyTile::kMargin));
        layout->addWidget(keys);
    }

    // Each control's and each tile's edge as drawn.
    std::vector<TextContrast> edges() {
        QApplication::processEvents();
        std::vector<TextContrast> found;
        for (QWidget* control : controls)
            found.push_back(
                {describeControl(*control),
                 edgeContrast(window, QRect(control->mapTo(&window, QPoint()), control->size()))});
        for (size_t i = 0; i < keys->count(); ++i) {
            const QRect tile = keys->tileRect(i).translated(keys->mapTo(&window, QPoint()));
            found.push_back(
                {"key tile " + keys->tile(i).accessibleName(),
                 keys->tile(i).look().isEmpty ? dashContrast(tile) : edgeContrast(window, tile)});
        }
        return found;
    }

    // An empty slot's outline and plus, each as drawn.
    std::vector<TextContrast> emptySlots() {
        QApplication::processEvents();
        std::vector<TextContrast> found;
        for (size_t i = 0; i < keys->count(); ++i) {
            if (!keys->tile(i).look().isEmpty) continue;
            const QRect tile = keys->tileRect(i).translated(keys->mapTo(&window, QPoint()));
            found.push_back(
                {"the outline of " + keys->tile(i).accessibleName(), dashContrast(tile)});
            found.push_back({"the plus of " + keys->tile(i).accessibleName(), plusContrast(tile)});
        }
        return found;
    }

    // The plus by its arms: the pixel that stands out most from the ground
    // along the horizontal arm, clear of the centre.
    double plusContrast(const QRect& box) {
        const QImage drawn = window.grab(box).toImage();
        const QColor ground(drawn.pixel(drawn.width() / 2, 3));
        double strongest = 1;
        const int y = drawn.height() / 2;
        for (int x = drawn.width() / 2 - 8; x < drawn.width() / 2 - 2; ++x)
            for (int dy : {-1, 0, 1})
                strongest =
                    std::max(strongest, contrastRatio(QColor(drawn.pixel(x, y + dy)), ground));
        return strongest;
    }

    // A dashed edge by its dashes: along the top and bottom sides clear of
    // the corners, the median contrast of the pixels drawn against the
    // ground outside; 1 where dashes cover under a third of them.
    double dashContrast(const QRect& box) {
        const QImage drawn = window.grab(box.adjusted(-3, -3, 3, 3)).toImage();
        const QColor ground(drawn.pixel(1, 1));
        std::vector<double> dashes;
        int along = 0;
        for (int x = 3 + 12; x < 3 + box.width() - 12; ++x)
            for (int y : {3, 3 + box.height() - 1}) {
                ++along;
                const double ratio = contrastRatio(QColor(drawn.pixel(x, y)), ground);
                if (ratio > 1) dashes.push_back(ratio);
            }
        if (dashes.size() * 3 < static_cast<size_t>(along)) return 1;
        std::nth_element(dashes.begin(), dashes.begin() + static_cast<long>(dashes.size() / 2),
                         dashes.end());
        return dashes[dashes.size() / 2];
    }
};

// A push button, a combo box, a tool button and a key tile have no face of
// their own under a high-contrast scheme: their edges reach 3:1 against the
// ground, whether the scheme was given before the window was built or
// switched to while it shows, and a disabled button's too where the scheme's
// disabled text is as dark as its ground (as Qt reads a KDE high-contrast
// scheme with black buttons).
TEST(ContrastStyle, ButtonsAndKeysShowTheirEdgesUnderHighContrast) {
    const QPalette light = paneApplication().palette();
    for (const auto& [name, palette] :
         {std::pair{"high contrast", highContrastPalette()},
          std::pair{"KDE high contrast, black buttons", kdeHighContrastPalette()}})
        for (const bool whileShown : {false, true}) {
            const char* when = whileShown ? "switched to while shown" : "given at start";
            if (!whileShown) QApplication::setPalette(palette);
            EdgedControls shown;
            shown.window.show();
            if (whileShown) QApplication::setPalette(palette);
            const std::vector<TextContrast> edges = shown.edges();
            EXPECT_EQ(edges.size(), shown.controls.size() + 4);
            for (const TextContrast& edge : edges)
                EXPECT_GE(edge.ratio, 3)
                    << name << ", " << when << ": " << edge.description.toStdString();
            QApplication::setPalette(light);
        }
}

// Under the light and dark schemes a button's face sets it apart, and its
// edge is the style's own, in every state.
TEST(ContrastStyle, ButtonEdgesAreTheStylesOwnUnderLightAndDarkSchemes) {
    const QPalette light = paneApplication().palette();
    auto* style = qobject_cast<QProxyStyle*>(QApplication::style());
    ASSERT_TRUE(style);
    for (const auto& [name, palette] :
         {std::pair{"light", light}, std::pair{"dark", breezeDarkPalette()}}) {
        QApplication::setPalette(palette);
        EXPECT_FALSE(ContrastStyle::facelessControls(QApplication::palette())) << name;
        for (QStyle::State state :
             {QStyle::State_Enabled | QStyle::State_Raised, QStyle::State(QStyle::State_Raised),
              QStyle::State_Enabled | QStyle::State_Sunken,
              QStyle::State_Enabled | QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange}) {
            QStyleOptionButton option;
            option.palette = QApplication::palette();
            option.palette.setCurrentColorGroup(state & QStyle::State_Enabled ? QPalette::Active
                                                                              : QPalette::Disabled);
            option.state = state;
            option.rect = QRect(2, 2, 80, 24);
            auto drawnBy = [&option](const QStyle& by) {
                QImage image(84, 28, QImage::Format_RGB32);
                image.fill(option.palette.color(QPalette::Window));
                QPainter painter(&image);
                by.drawPrimitive(QStyle::PE_PanelButtonCommand, &option, &painter);
                return image;
            };
            EXPECT_TRUE(drawnBy(*style) == drawnBy(*style->baseStyle()))
                << name << ", state " << state;
        }
        // Keys keep the device's border.
        MacroButton key;
        key.action = MacroAction::media(MediaKey::mute);
        const QColor ground = QApplication::palette().color(QPalette::Window);
        const KeyTileLook look = KeyTileLook::of(key);
        QImage image(100, 80, QImage::Format_RGB32);
        image.fill(ground);
        QPainter painter(&image);
        paintKeyTile(painter, QRectF(10, 10, 80, 60), look, KeyTileImage::of(key), false,
                     QApplication::palette());
        painter.end();
        // Along the top edge, the pixel that stands out most.
        double strongest = 1;
        for (int x = 25; x < 75; ++x)
            strongest = std::max(strongest, contrastRatio(QColor(image.pixel(x, 10)), ground));
        EXPECT_NEAR(strongest, contrastRatio(QColor(QRgb(look.border)), ground), 0.05) << name;
    }
    QApplication::setPalette(light);
    EXPECT_TRUE(ContrastStyle::facelessControls(highContrastPalette()));
}

// Runs `check` under each scheme, given at start and switched to from the
// light one while its window shows: `check` shows its window and then calls
// `switched()`.
void underEachScheme(std::initializer_list<std::pair<const char*, QPalette>> schemes,
                     const std::function<void(const std::string& what,
                                              const std::function<void()>& switched)>& check) {
    const QPalette light = paneApplication().palette();
    for (const auto& [name, palette] : schemes)
        for (const bool whileShown : {false, true}) {
            QApplication::setPalette(whileShown ? light : palette);
            check(
                std::string(name) + (whileShown ? ", switched to while shown" : ", given at start"),
                [&palette = palette, whileShown] {
                    if (whileShown) QApplication::setPalette(palette);
                    QApplication::processEvents();
                });
        }
    QApplication::setPalette(light);
}

void expectAtLeast(const std::vector<TextContrast>& found, size_t count, double least,
                   const std::string& what) {
    EXPECT_EQ(found.size(), count) << what;
    for (const TextContrast& one : found)
        EXPECT_GE(one.ratio, least) << what << ": " << one.description.toStdString();
}

// An empty slot has no face: its dashed outline and its plus each reach 3:1
// against the grid's ground under every scheme.
TEST(ContrastStyle, EmptySlotsStandOutUnderEveryScheme) {
    underEachScheme({{"light", paneApplication().palette()},
                     {"dark", breezeDarkPalette()},
                     {"high contrast", highContrastPalette()},
                     {"KDE high contrast, black buttons", kdeHighContrastPalette()}},
                    [](const std::string& what, const std::function<void()>& switched) {
                        EdgedControls shown;
                        shown.window.show();
                        switched();
                        expectAtLeast(shown.emptySlots(), 2, 3, what);
                    });
}

// Disabled text may be dimmer than enabled text, but shows: where a scheme
// would draw it in its ground's colour (Qt's reading of a KDE high-contrast
// scheme with black buttons), a disabled label, button and tool button read
// at 3:1; a scheme's own dim disabled text stays as the scheme has it.
TEST(ContrastStyle, DisabledTextsShowWhereTheSchemeWouldHideThem) {
    underEachScheme({{"high contrast", highContrastPalette()},
                     {"KDE high contrast, black buttons", kdeHighContrastPalette()}},
                    [](const std::string& what, const std::function<void()>& switched) {
                        QWidget window;
                        auto* layout = new QHBoxLayout(&window);
                        layout->addWidget(new QLabel("Behavior"));
                        layout->addWidget(new QPushButton("Resend to Tarn"));
                        layout->addWidget(new QPushButton("Test Key"));
                        auto* picker = new QToolButton;
                        picker->setText("Home");
                        picker->setAutoRaise(true);
                        layout->addWidget(picker);
                        for (QWidget* control : window.findChildren<QWidget*>())
                            control->setEnabled(false);
                        window.show();
                        switched();
                        // As drawn: small antialiased strokes keep 3:1 too.
                        expectAtLeast(disabledTextContrasts(window, Glyphs::asDrawn), 4, 3, what);
                    });
    const QPalette light = paneApplication().palette();
    for (const auto& [name, palette] :
         {std::pair{"light", light}, std::pair{"dark", breezeDarkPalette()}}) {
        QApplication::setPalette(palette);
        for (QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            EXPECT_EQ(QApplication::palette().color(QPalette::Disabled, role),
                      palette.color(QPalette::Disabled, role))
                << name << ", role " << role;
    }
    QApplication::setPalette(light);
}

// Under high contrast a scroll bar's handle stands at 3:1 against its
// groove, in a list and both bars of a scrolling area.
TEST(ContrastStyle, ScrollBarHandlesStandOutUnderHighContrast) {
    underEachScheme({{"high contrast", highContrastPalette()},
                     {"KDE high contrast, black buttons", kdeHighContrastPalette()}},
                    [](const std::string& what, const std::function<void()>& switched) {
                        QWidget window;
                        auto* layout = new QHBoxLayout(&window);
                        auto* list = new QListWidget;
                        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                        for (int i = 0; i < 60; ++i) list->addItem(QString("Command %1").arg(i));
                        layout->addWidget(list);
                        auto* area = new QScrollArea;
                        auto* page = new QWidget;
                        page->setFixedSize(900, 900);
                        area->setWidget(page);
                        layout->addWidget(area);
                        window.resize(420, 240);
                        window.show();
                        switched();
                        expectAtLeast(scrollBarContrasts(window), 3, 3, what);
                    });
}

}  // namespace
}  // namespace tarn
