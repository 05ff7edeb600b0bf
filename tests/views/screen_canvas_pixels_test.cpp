// The editor's canvas by its pixels, drawn on an X server of our own at 720
// points. The suite needs its process to itself (CTest runs it so).
#include <gtest/gtest.h>

#include <QImage>

#include "screen_canvas_fixture.h"
#include "support/pane_fixture.h"

namespace tarn {
namespace {

class ScreenCanvasPixels : public ScreenCanvasFixture {
protected:
    void SetUp() override {
        if (!startXvfbApplication())
            GTEST_SKIP() << "needs Xvfb and a process of its own (ctest runs it so)";
        makeCanvas();
        model->setSelection(ScreenEditorModel::Selection::widget(idAt(2)));
        draw();
    }
    void draw() { image = canvas->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    QRgb pixel(qreal x, qreal y) const { return image.pixel(int(x), int(y)) & 0xFFFFFF; }
    template <typename Test>
    int count(const QRect& area, Test test) const {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) n += test(pixel(x, y));
        return n;
    }

    QImage image;
};

TEST_F(ScreenCanvasPixels, PageBackgroundAndStatusBand) {
    ASSERT_EQ(image.size(), QSize(720, 480));
    EXPECT_DOUBLE_EQ(canvas->scale(), 1.5);
    // Between the grid (ends at 286) and the page dots (from 292).
    EXPECT_EQ(pixel(360, 289 * 1.5), 0x0A0B0Cu);

    // Hatched over the top 42 points, clear below.
    const auto notBackground = [](QRgb c) { return c != 0x0A0B0Cu; };
    EXPECT_GT(count(QRect(20, 2, 680, 39), notBackground), 2000);
    EXPECT_EQ(count(QRect(20, 43, 680, 8), notBackground), 0);

    model->updatePage("Change Background", std::nullopt, [](ScreenDocument& document) {
        document.background = JSONValue(std::string("#336699"));
    });
    draw();
    EXPECT_EQ(pixel(360, 289 * 1.5), 0x336699u);
}

TEST_F(ScreenCanvasPixels, TilesAndFreeCells) {
    const QColor accent = canvas->palette().color(QPalette::Highlight);
    const QRectF card = *canvas->tileRect(idAt(2));
    EXPECT_EQ(pixel(card.left() - 1, card.center().y()), accent.rgb() & 0xFFFFFF);
    EXPECT_EQ(pixel(card.left() - 2, card.center().y()), accent.rgb() & 0xFFFFFF);
    EXPECT_NE(pixel(card.left() - 3, card.center().y()), accent.rgb() & 0xFFFFFF);
    const QRectF bar = *canvas->tileRect(idAt(0));
    EXPECT_NE(pixel(bar.left() - 1, bar.center().y()), accent.rgb() & 0xFFFFFF);  // not selected

    // The bar's content is inset 15 points; its fill ends at 73 % of it.
    const QRectF content = bar.adjusted(15, 15, -15, -15);
    const qreal end = content.left() + 0.73 * content.width();
    EXPECT_EQ(pixel(end - 3, content.center().y()), 0xFFB020u);
    EXPECT_EQ(pixel(end + 3, content.center().y()), 0x15171Au);

    // A free cell's outline is dashed: ink and gaps along its top edge.
    const QRectF cell = canvas->cellRect({2, 0, 1, 1});
    int ink = 0, gaps = 0;
    for (int x = int(cell.left()) + 20; x < int(cell.right()) - 20; ++x)
        (pixel(x, cell.top()) == 0x0A0B0Cu ? gaps : ink) += 1;
    EXPECT_GT(ink, 20);
    EXPECT_GT(gaps, 20);

    // The play glyph above the label.
    const QRectF button = *canvas->tileRect(idAt(1));
    const QRect icon(QPointF(button.center().x() - 20, button.top() + 15).toPoint(),
                     QPointF(button.center().x() + 20, button.center().y() - 8).toPoint());
    EXPECT_GT(count(icon, [](QRgb c) { return qGray(c) > 180; }), 30);
}

}  // namespace
}  // namespace tarn
