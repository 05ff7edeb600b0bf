// The two drawn canvases as a screen reader hears them over the desktop's
// accessibility bus (see atspi_reader.h): as the arrows move the selection,
// the key or widget that takes it is announced by name, and reads as a
// selected, focused item of the canvas.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QVBoxLayout>

#include "editor/editor_model_fixture.h"
#include "views/atspi_reader.h"
#include "views/key_canvas.h"
#include "views/screen_canvas.h"

namespace tarn {

namespace {

using namespace atspi;

// A window holding one canvas, on the bus, with a screen reader listening.
class CanvasListening : protected ListeningReader {
protected:
    void listen() {
        if (const char* missing = missingSession()) GTEST_SKIP() << missing;
        startListening(QStringLiteral("object:state-changed:focused"));
    }
    ~CanvasListening() { window.reset(); }

    void show(QWidget* canvas, const QString& title) {
        window = std::make_unique<QMainWindow>();
        window->setWindowTitle(title);
        // A field before the canvas, for Tab to come from.
        auto* central = new QWidget;
        auto* column = new QVBoxLayout(central);
        field = new QLineEdit;
        field->setAccessibleName(QStringLiteral("Before"));
        column->addWidget(field);
        column->addWidget(canvas, 1);
        window->setCentralWidget(central);
        window->resize(760, 560);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        canvas->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return canvas->hasFocus(); }));
    }

    // Presses the key and returns the name of the object announced focused
    // next, or nothing. The bridge takes up the screen reader's registration
    // in its own time: with `undo`, the key is pressed again (after `undo`)
    // until the first announcement comes, for at most 30 seconds.
    QString announcedAfter(QWidget& canvas, Qt::Key key, Qt::Key undo = Qt::Key_unknown) {
        const size_t before = listener->focused().size();
        const auto heard = [&] { return listener->focused().size() > before; };
        QTest::keyClick(&canvas, key);
        for (int tries = 1; undo != Qt::Key_unknown && !heard() && tries < 15; ++tries) {
            if (QTest::qWaitFor(heard, 2000)) break;
            QTest::keyClick(&canvas, undo);
            QTest::keyClick(&canvas, key);
        }
        if (!QTest::qWaitFor(heard, 15000)) return {};
        last = listener->focused().back();
        return reader->name(last);
    }

    std::unique_ptr<QMainWindow> window;
    QLineEdit* field = nullptr;
    Ref last;
};

struct KeyCanvasOverAtSpi : ::testing::Test, CanvasListening {
    void SetUp() override { listen(); }
};

struct ScreenCanvasOverAtSpi : EditorModelFixture, CanvasListening {
    void SetUp() override { listen(); }
};

TEST_F(KeyCanvasOverAtSpi, KeysAreAnnouncedAsTheArrowsSelectThem) {
    std::vector<MacroButton> keys(6);
    keys[0].label = "Mute";
    keys[0].action = MacroAction::media(MediaKey::mute);
    keys[1].label = "Docs";
    keys[1].action = MacroAction::openURL("");  // not set up: a badge
    // No label: it reads as what it does.
    keys[5].action = MacroAction::openApp({"io.mpv.Mpv", "mpv"});
    std::optional<size_t> selection;
    auto* canvas = new KeyCanvas({[&] { return selection; }, [&](auto p) { selection = p; }});
    canvas->setButtons(keys);
    show(canvas, "Macros");
    const Ref grid = object("Keys");
    EXPECT_EQ(reader->roleName(grid).toStdString(), "list");
    ASSERT_EQ(reader->children(grid).size(), keys.size());

    // Right, then Right and Left again until the bridge sends what is asked.
    ASSERT_EQ(announcedAfter(*canvas, Qt::Key_Right, Qt::Key_Left).toStdString(), "Docs, slot 2");
    EXPECT_EQ(reader->roleName(last).toStdString(), "list item");
    EXPECT_EQ(reader->description(last).toStdString(), "This key's action is not set up yet");
    const std::vector<Ref> tiles = reader->children(grid);
    EXPECT_EQ(last, tiles[1]);
    EXPECT_TRUE(has(reader->states(last), kSelected));
    EXPECT_TRUE(has(reader->states(last), kFocused));
    EXPECT_FALSE(has(reader->states(tiles[0]), kSelected));

    EXPECT_EQ(announcedAfter(*canvas, Qt::Key_Down).toStdString(), "Open mpv, slot 6");
    EXPECT_EQ(announcedAfter(*canvas, Qt::Key_Up).toStdString(), "Docs, slot 2");
    EXPECT_EQ(announcedAfter(*canvas, Qt::Key_Left).toStdString(), "Mute, slot 1");
    EXPECT_TRUE(reader->description(last).isEmpty());
    EXPECT_FALSE(has(reader->states(tiles[1]), kSelected));
    EXPECT_TRUE(has(reader->states(tiles[0]), kSelected));

    // Tab into the grid and out again: the grid, then its key, once each.
    auto lastHeard = [&](const Ref& wanted) {
        return QTest::qWaitFor(
            [&] { return !listener->focused().empty() && listener->focused().back() == wanted; },
            15000);
    };
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !listener->focused().empty() &&
                   reader->name(listener->focused().back()) == "Before";
        },
        15000));
    const Ref before = listener->focused().back();
    const size_t from = listener->focused().size();
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(lastHeard(tiles[0]));
    QTest::keyClick(canvas, Qt::Key_Backtab);
    ASSERT_TRUE(lastHeard(before));
    QStringList heard;
    const std::vector<Ref> focused = listener->focused();
    for (size_t i = from; i < focused.size(); ++i) heard << reader->name(focused[i]);
    EXPECT_EQ(heard.join(" | ").toStdString(), "Keys | Mute, slot 1 | Before");
}

TEST_F(ScreenCanvasOverAtSpi, WidgetsAreAnnouncedAsTheArrowsSelectThem) {
    open(R"({"title": "Demo", "header": {"title": "Top"}, "grid": {"cols": 2, "rows": 2},
        "widgets": [{"type": "card", "at": [0, 0], "caption": "CPU", "value": "12"},
                    {"type": "bar", "at": [1, 0], "caption": "Disk", "value": "40%"},
                    {"type": "text", "at": [0, 1, 2, 1], "text": "Hello"}]})");
    auto* canvas = new ScreenCanvas(*model);
    show(canvas, "cards.json");
    const Ref page = object("Screen layout");
    EXPECT_EQ(reader->roleName(page).toStdString(), "list");

    QStringList heard;
    heard << announcedAfter(*canvas, Qt::Key_Down, Qt::Key_Up);
    const Ref text = last;
    for (Qt::Key key : {Qt::Key_Up, Qt::Key_Right, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up})
        heard << announcedAfter(*canvas, key);
    EXPECT_EQ(heard.join(" | ").toStdString(),
              "Text “Hello” | Card “CPU” | Bar “Disk” | Text “Hello” | Bar “Disk” | Header");
    EXPECT_EQ(reader->roleName(last).toStdString(), "list item");
    EXPECT_TRUE(has(reader->states(last), kSelected));
    EXPECT_TRUE(has(reader->states(last), kFocused));
    EXPECT_FALSE(has(reader->states(text), kSelected));
    EXPECT_FALSE(has(reader->states(text), kFocused));
}

// The layout reads row by row, each from the left: a free cell on the right
// of a row after the widget on its left, a widget spanning a row after the
// row above it.
TEST_F(ScreenCanvasOverAtSpi, TheLayoutReadsInReadingOrder) {
    open(R"({"title": "Demo", "header": {"title": "Top"}, "grid": {"cols": 3, "rows": 3},
        "widgets": [{"type": "card", "at": [0, 0], "caption": "CPU", "value": "12"},
                    {"type": "text", "at": [0, 1, 2, 1], "text": "Hello"},
                    {"type": "bar", "at": [2, 1, 1, 2], "caption": "Disk", "value": "40%"}]})");
    auto* canvas = new ScreenCanvas(*model);
    show(canvas, "order.json");
    const Ref page = object("Screen layout");
    QStringList read;
    for (const Ref& part : reader->children(page)) read << reader->name(part);
    EXPECT_EQ(read.join(" | ").toStdString(),
              "Header | Card “CPU” | Add a widget in column 2, row 1 | "
              "Add a widget in column 3, row 1 | Text “Hello” | Bar “Disk” | "
              "Add a widget in column 1, row 3 | Add a widget in column 2, row 3");
}

}  // namespace
}  // namespace tarn
