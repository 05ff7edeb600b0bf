/*
 * Drives the picker's real widgets against a screen document on disk, with commands run by the
 * real shell and web fetches answered on the loopback address. A typical test fills fields found
 * by object name, presses a button and pumps events until a sample or a failure label appears. The
 * outcome is read in two places: the text handed to the insert callback and the sources stored in
 * the document. The two must agree on the key, since an inserted {{key}} refers to the source of
 * that name. Other tests cover the popup's place and size, its focus order and its accessible
 * state.
 */
#include "views/source_picker_view.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTest>
#include <QTreeWidget>

#include "base/files.h"
#include "base/json_value.h"
#include "editor/screen_editor_model.h"
#include "platform/linux/posix_process_runner.h"
#include "platform/linux/curl_http_client.h"
#include "platform/linux/qt_scheduler.h"
#include "screens/screen_data_fetcher.h"
#include "support/fake_builtin_reader.h"
#include "support/loopback_http_server.h"
#include "support/pane_fixture.h"
#include "support/temp_dir.h"
#include "support/window_geometry_checks.h"

namespace tarn {
namespace {

// The real runner, counting the runs that have ended and handed back their result.
class CountingProcessRunner : public ProcessRunner {
public:
    explicit CountingProcessRunner(Scheduler& scheduler) : runner_(scheduler) {}
    // Wraps the completion so that the count rises after done has returned. A test that sees the
    // new count therefore knows that the caller's handler has already run.
    Result<TaskHandle, LaunchError> run(ProcessRequest request, Completion done) override {
        return runner_.run(std::move(request), [this, done](ProcessResult result) {
            done(std::move(result));
            ++ended;
        });
    }
    // Launches and started processes go straight through and are not counted.
    Result<Unit, LaunchError> launch(ProcessRequest request, Completion ended) override {
        return runner_.launch(std::move(request), std::move(ended));
    }
    Result<std::shared_ptr<RunningProcess>, LaunchError> start(ProcessRequest request,
                                                               OutputHandler output,
                                                               Completion ended) override {
        return runner_.start(std::move(request), std::move(output), std::move(ended));
    }
    int ended = 0;

private:
    PosixProcessRunner runner_;
};

// Member order matters here. Each object holds references to ones declared above it, so
// construction runs downwards, and the view, declared last, is destroyed before the model, the
// tries and the list its callback writes to. The application comes first because widgets cannot
// exist without it.
struct SourcePickerViewTest : ::testing::Test {
    QApplication& app = paneApplication();
    TempDir dir;
    QtScheduler scheduler;
    CountingProcessRunner processes{scheduler};
    CurlHttpClient http;
    FakeBuiltinReader builtins;
    ScreenDataFetcher fetcher{processes, http, builtins};
    // Tries get half a second, which bounds the commands used below: "sleep 0.2" finishes in time,
    // "sleep 5" does not.
    SourceTries tries{fetcher, scheduler, 0.5};
    std::unique_ptr<ScreenEditorModel> model;
    std::vector<std::string> inserted;
    std::unique_ptr<SourcePickerView> view;

    // The work is done here and not in a constructor because the ASSERT macros return from the
    // function, which a constructor does not allow.
    void SetUp() override {
        const auto file = dir.path() / "demo.json";
        ASSERT_TRUE(files::writeAtomically(file, R"({"grid": {"cols": 1, "rows": 1}, "widgets": []})"));
        model = std::make_unique<ScreenEditorModel>(file, nullptr, scheduler);
        ASSERT_TRUE(model->document());
        view = std::make_unique<SourcePickerView>(
            *model, tries, [this](const std::string& text) { inserted.push_back(text); });
        view->show();
    }

    // Gives null when no child has both this object name and this type. The tests rely on that to
    // tell whether a sample widget exists at all.
    template <typename T>
    T* find(const char* name) const {
        return view->findChild<T*>(name);
    }
    // Relies on the enum values being the same as the tab indices.
    void showTab(SourcePicker::Tab tab) { find<QTabBar>("tabs")->setCurrentIndex(static_cast<int>(tab)); }
    // A missing field ends this helper but not the test that called it, since ASSERT returns from
    // the current function alone.
    void type(const char* field, const QString& text) {
        auto* edit = find<QLineEdit>(field);
        ASSERT_TRUE(edit) << field;
        edit->setText(text);
    }
    // The expectations compare this text exactly, so the order of the keys matters as well as
    // their values.
    std::string sources() const { return JSONValue(model->document()->sources).compactSerialized(); }
    // The "(none)" text keeps a missing label apart from one that exists but is empty, so waiting
    // for anything else means waiting for the label.
    std::string failure() const {
        auto* label = find<QLabel>("sampleFailure");
        return label ? label->text().toStdString() : "(none)";
    }
    // Walks down from the top level one name at a time, a null item standing for the root. For
    // {"a", "c", "2"} it finds "a", then its child "c", then the array element "2". Each match is
    // expanded so that its children get a place on screen and can be clicked. The first name
    // without a match gives null.
    QTreeWidgetItem* leaf(QTreeWidget* tree, const QStringList& names) {
        QTreeWidgetItem* item = nullptr;
        for (const auto& name : names) {
            QTreeWidgetItem* next = nullptr;
            const int count = item ? item->childCount() : tree->topLevelItemCount();
            for (int i = 0; i < count && !next; ++i) {
                auto* candidate = item ? item->child(i) : tree->topLevelItem(i);
                if (candidate->text(0) == name) next = candidate;
            }
            if (!next) return nullptr;
            item = next;
            item->setExpanded(true);
        }
        return item;
    }
    void click(QTreeWidget* tree, QTreeWidgetItem* item) {
        // Scrolling comes first because the item's rectangle is in viewport coordinates and would
        // otherwise lie outside the visible part. The click goes to the viewport, which is the
        // widget that receives an item view's mouse events.
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    }
};

TEST_F(SourcePickerViewTest, OpensOnBuiltInWithTheDefaultInterval) {
    EXPECT_EQ(view->width(), SourcePickerView::kWidth);
    EXPECT_EQ(find<QTabBar>("tabs")->tabText(find<QTabBar>("tabs")->currentIndex()), "Built-in");
    EXPECT_EQ(find<QLineEdit>("every")->text(), "");
    EXPECT_EQ(find<QLineEdit>("every")->placeholderText(), "default");
    EXPECT_EQ(find<QComboBox>("decimals")->currentText(), "As it comes");

    type("every", "30");
    // Index 0 is "As it comes", and index 2 ends up as "decimals":1 in the stored source.
    find<QComboBox>("decimals")->setCurrentIndex(2);
    find<QPushButton>("builtin:CPU")->click();
    EXPECT_EQ(inserted, std::vector<std::string>{"{{cpu}}"});
    EXPECT_EQ(sources(), R"({"cpu":{"builtin":"cpu","every":30,"decimals":1}})");
}

TEST_F(SourcePickerViewTest, CommandTriesRunTheRealShell) {
    showTab(SourcePicker::Tab::command);
    auto* test = find<QPushButton>("test");
    // Spaces and tabs alone count as no command.
    type("command", "  \t");
    EXPECT_FALSE(test->isEnabled());

    type("command", "echo 42");
    test->click();
    // The result can arrive only through the event loop, which has not run since the click, so the
    // button is sure to be caught in its disabled state.
    EXPECT_FALSE(test->isEnabled());  // while it runs
    ASSERT_TRUE(spin([&] { return find<QLabel>("sampleLine"); }));
    EXPECT_EQ(find<QLabel>("sampleLine")->text(), "42");
    EXPECT_TRUE(test->isEnabled());
    find<QPushButton>("sampleInsert")->click();
    EXPECT_EQ(inserted, std::vector<std::string>{"{{echo}}"});
    // The key comes from the command's first word. With the interval left empty and the decimals
    // untouched, neither "every" nor "decimals" is written.
    EXPECT_EQ(sources(), R"({"echo":{"shell":"echo 42"}})");

    type("command", R"(printf '{"a":{"c":[1,2,3]}}')");
    test->click();
    ASSERT_TRUE(spin([&] { return find<QTreeWidget>("sampleTree"); }));
    auto* tree = find<QTreeWidget>("sampleTree");
    auto* item = leaf(tree, {"a", "c", "2"});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text(1), "3");
    // Array elements are addressed by index, so the last of [1,2,3] has the path a.c.2 and the
    // value 3.
    EXPECT_EQ(item->toolTip(0), "a.c.2");
    click(tree, item);
    // Clicking a leaf inserts at once, without the insert button. The earlier {{echo}} is still in
    // the list, hence back().
    EXPECT_EQ(inserted.back(), "{{printf.a.c.2}}");

    type("command", "sleep 5");
    test->click();
    ASSERT_TRUE(spin([&] { return failure() != "(none)"; }));
    EXPECT_EQ(failure(), "timed out after 0.5 s");
}

TEST_F(SourcePickerViewTest, WebTriesAgainstALoopbackServer) {
    // Keeps the socket of a request that gets no immediate answer, so that the test decides when
    // that try ends. It is declared before the server because the handler refers to it.
    QTcpSocket* held = nullptr;
    LoopbackServer server([&](QTcpSocket* socket, const SeenRequest& request) {
        if (request.path == "/json")
            LoopbackServer::reply(socket, 200, R"({"b": 2, "a": {"has space": 1}})");
        else
            held = socket;
    });
    showTab(SourcePicker::Tab::web);
    auto* fetch = find<QPushButton>("fetch");
    // Host, port and path are those of the valid address below; the scheme alone keeps the button
    // disabled.
    type("address", QString::fromStdString("ftp://127.0.0.1:" + std::to_string(server.port()) + "/json"));
    EXPECT_FALSE(fetch->isEnabled());

    type("address", QString::fromStdString(server.url("/json")));
    find<QPlainTextEdit>("headers")->setPlainText("X-Token: abc");
    fetch->click();
    ASSERT_TRUE(spin([&] { return find<QTreeWidget>("sampleTree"); }));
    EXPECT_EQ(server.seen.at(0).header("x-token"), "abc");
    auto* tree = find<QTreeWidget>("sampleTree");
    // The body lists "b" first, yet the tree shows "a" first. An object's value column gives its
    // number of members, here "{ 1 }".
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "a");
    EXPECT_EQ(tree->topLevelItem(0)->text(1), "{ 1 }");
    auto* spaced = leaf(tree, {"a", "has space"});
    ASSERT_TRUE(spaced);
    // A key with a space cannot be written in a placeholder, so its leaf is disabled and its
    // tooltip gives the reason.
    EXPECT_FALSE(spaced->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(spaced->toolTip(0), "a.has space cannot be written in a {{key}}");
    click(tree, leaf(tree, {"b"}));
    // 127.0.0.1 suggests "0", which the model cleans to "value".
    ASSERT_EQ(inserted, std::vector<std::string>{"{{value.b}}"});
    EXPECT_EQ(sources(),
              R"({"value":{"url":")" + server.url("/json") + R"(","headers":{"X-Token":"abc"}}})");

    // The tree stays until the failing try ends.
    type("address", QString::fromStdString(server.url("/missing")));
    fetch->click();
    // Once the server holds the socket, the request is known to be under way and unanswered, which
    // is the moment at which the old tree must still be there.
    ASSERT_TRUE(spin([&] { return held != nullptr; }));
    EXPECT_TRUE(find<QTreeWidget>("sampleTree"));
    LoopbackServer::reply(held, 404, "no");
    ASSERT_TRUE(spin([&] { return failure() != "(none)"; }));
    EXPECT_EQ(failure(), "HTTP 404");
    EXPECT_FALSE(find<QTreeWidget>("sampleTree"));

    // Leaving the tab discards its fields and sample.
    showTab(SourcePicker::Tab::command);
    // Coming back to the tab shows whether anything survived the switch.
    showTab(SourcePicker::Tab::web);
    EXPECT_EQ(find<QLineEdit>("address")->text(), "");
    EXPECT_EQ(find<QPlainTextEdit>("headers")->toPlainText(), "");
    EXPECT_EQ(failure(), "(none)");
}

// From a value field's {} button at the right edge of a maximised window the
// picker opens on the screen, and it follows the size of what it shows.
TEST_F(SourcePickerViewTest, PopsUpOnTheScreenAndFollowsItsSample) {
    QWidget window;
    auto* anchor = new QPushButton("{}", &window);
    anchor->setAccessibleName("Insert Value into Caption");
    anchor->setFixedSize(24, 24);
    window.showMaximized();
    QApplication::processEvents();
    // The window has its maximised width only after it has been shown and events have run, so the
    // anchor is placed now. Its right edge then meets the window's, where a popup has least room.
    anchor->move(window.width() - anchor->width(), 60);
    // SetUp has already shown the view, so it is hidden to let popUp open it afresh.
    view->hide();
    view->popUp(anchor);
    QApplication::processEvents();
    // Read as the button that opened it, with the keyboard on its tabs.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(view.get())->text(QAccessible::Name),
              "Insert Value into Caption");
    EXPECT_EQ(QApplication::focusWidget(), find<QTabBar>("tabs"));
    const QRect available = view->screen()->availableGeometry();
    EXPECT_TRUE(available.contains(view->frameGeometry())) << view->frameGeometry().x();
    expectWindowFits(*view, "Built-in");

    showTab(SourcePicker::Tab::command);
    type("command", R"(printf '{"a":{"b":1},"c":[1,2,3],"d":"x"}')");
    find<QPushButton>("test")->click();
    // The popup takes a new size once its layouts have settled.
    auto fitted = [&] { return view->height() == view->sizeHint().height(); };
    ASSERT_TRUE(spin([&] { return find<QTreeWidget>("sampleTree"); }));
    // Matching the size hint is not enough, as the popup may also match it before it has grown for
    // the tree. The height must pass 300 as well.
    ASSERT_TRUE(spin([&] { return fitted() && view->height() > 300; })) << view->height();
    const int withTree = view->height();
    EXPECT_TRUE(available.contains(view->frameGeometry()));
    expectWindowFits(*view, "a tree");

    type("command", "echo 42");
    find<QPushButton>("test")->click();
    ASSERT_TRUE(spin([&] { return find<QLabel>("sampleLine"); }));
    // Shrinking counts only when it is more than 150 pixels, so a popup that kept the tree's space
    // would fail.
    EXPECT_TRUE(spin([&] { return fitted() && view->height() < withTree - 150; }))
        << view->height() << " after " << withTree;
    expectWindowFits(*view, "a line");
}

// On every tab, Tab goes from the tab bar through the tab's fields, then to
// the interval row beneath them, as they read from top to bottom; a screen
// reader hears which tab is the one shown.
TEST_F(SourcePickerViewTest, TabGoesInReadingOrderAndTheShownTabReadsSelected) {
    auto* tabs = find<QTabBar>("tabs");
    view->activateWindow();
    for (SourcePicker::Tab tab : SourcePicker::kTabs) {
        // Only the data pointer is passed on, so the title has to be null-terminated.
        const QString title = QString::fromUtf8(SourcePicker::title(tab).data());
        showTab(tab);
        QApplication::processEvents();
        std::vector<QWidget*> stops;
        // The focus chain is a ring, so the walk ends on returning to the tab bar. It also holds
        // widgets that the Tab key skips, and the filter drops those that are hidden, disabled,
        // without a Tab focus policy or forwarding their focus to another widget.
        for (QWidget* w = tabs->nextInFocusChain(); w != tabs; w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(view.get()) && w->isEnabled() &&
                !w->focusProxy())
                stops.push_back(w);
        ASSERT_FALSE(stops.empty()) << title.toStdString();
        // The interval row is checked as the last stop only on tabs that show it.
        if (find<QComboBox>("decimals")->isVisibleTo(view.get())) {
            EXPECT_EQ(stops.back(), find<QComboBox>("decimals")) << title.toStdString();
        }
        // Each stop's bottom edge must not lie above the previous stop's top. After a stop with
        // its top at 100, a neighbour spanning 100 to 124 passes, while one that ends at 90 means
        // focus jumped upwards.
        int lastTop = tabs->mapTo(view.get(), QPoint()).y();
        for (QWidget* stop : stops) {
            const QRect at(stop->mapTo(view.get(), QPoint()), stop->size());
            // Beside the one before it, or below it.
            EXPECT_GE(at.bottom(), lastTop)
                << title.toStdString() << ": " << stop->metaObject()->className() << " "
                << stop->objectName().toStdString();
            lastTop = at.top();
        }

        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(tabs);
        // With equal counts, child i can be taken as tab i in the loop below.
        ASSERT_EQ(bar->childCount(), tabs->count());
        for (int i = 0; i < tabs->count(); ++i) {
            const QAccessible::State state = bar->child(i)->state();
            EXPECT_TRUE(state.selectable);
            EXPECT_EQ(state.selected, i == static_cast<int>(tab))
                << title.toStdString() << " " << i;
        }
    }
}

TEST_F(SourcePickerViewTest, SampleTreeShowsALongKeyWhole) {
    const QString key = "temperature_of_the_second_sensor_celsius";
    ASSERT_EQ(key.size(), 40);
    showTab(SourcePicker::Tab::command);
    type("command", "printf '{\"" + key + "\": {\"now\": 21}, \"max\": 30}'");
    find<QPushButton>("test")->click();
    ASSERT_TRUE(spin([&] { return find<QTreeWidget>("sampleTree"); }));
    auto* tree = find<QTreeWidget>("sampleTree");
    // Without the recursive flag this searches the top level alone, which is where the key is.
    const auto found = tree->findItems(key, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    // The cast is needed because QTreeView makes sizeHintForColumn protected, while the base class
    // has it public.
    EXPECT_GE(tree->columnWidth(0), static_cast<QAbstractItemView*>(tree)->sizeHintForColumn(0));
    // Were it elided, the whole key is its tooltip.
    EXPECT_EQ(found.front()->toolTip(0), key);
}

TEST_F(SourcePickerViewTest, ATryOutlivesItsTab) {
    showTab(SourcePicker::Tab::command);
    // The command ends within the half second allowed, so this is a normal result arriving late
    // and not a timeout.
    type("command", "sleep 0.2; echo late");
    find<QPushButton>("test")->click();
    // No events run between the click and this switch, so the tab is gone before the result can be
    // delivered.
    showTab(SourcePicker::Tab::pushed);
    // The result has no tab to show it; the run still ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return processes.ended == 1; }, 20000));
    showTab(SourcePicker::Tab::command);
    EXPECT_FALSE(find<QLabel>("sampleLine"));
    EXPECT_FALSE(find<QLabel>("sampleFailure"));
}

TEST_F(SourcePickerViewTest, PushedNamesAndTheCommandLine) {
    // The interval is typed on the first tab and must still apply after the switch, unlike a tab's
    // own fields, which are discarded.
    type("every", "45");
    showTab(SourcePicker::Tab::pushed);
    auto* insert = find<QPushButton>("pushInsert");
    EXPECT_EQ(find<QLabel>("pushCommand")->text(), "tarn set <name> <value>");
    EXPECT_FALSE(insert->isEnabled());
    type("name", "has space");
    EXPECT_FALSE(insert->isEnabled());
    // The letter itself is allowed, so it is the length of 65 that is refused.
    type("name", QString(65, 'a'));
    EXPECT_FALSE(insert->isEnabled());
    type("name", "build.status");
    EXPECT_EQ(find<QLabel>("pushCommand")->text(), "tarn set build.status <value>");
    find<QPushButton>("copy")->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "tarn set build.status <value>");
    insert->click();
    // The key takes the part after the dot, "status", while the stored source keeps the whole
    // pushed name.
    EXPECT_EQ(inserted, std::vector<std::string>{"{{status}}"});
    EXPECT_EQ(sources(), R"({"status":{"push":"build.status","every":45}})");
}

}  // namespace
}  // namespace tarn
