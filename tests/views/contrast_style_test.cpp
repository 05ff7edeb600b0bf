// The app's style under a light, a dark and a white-on-black palette, measured
// on what it draws: check boxes, radio buttons and empty fields stand out at
// 3:1, a checked segment at 3:1 against an unchecked one with its text at
// 4.5:1, and placeholders read at 4.5:1.
#include "views/contrast_style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QToolButton>

#include "support/accessibility_checks.h"
#include "support/pane_fixture.h"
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

}  // namespace
}  // namespace tarn
