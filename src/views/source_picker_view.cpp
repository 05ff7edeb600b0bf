/*
 * Lets the user choose where a value comes from and hands the choice to one shared SourcePicker. A
 * single page exists at a time: showTab() deletes the old one and has makeTab() build the next,
 * while the interval and decimals fields stay and write into the picker as they change. The web
 * and command pages also start tries through SourceTries, whose results arrive in a shared
 * TryState and are drawn by SampleView. The view works embedded or as a popup; popUp() must have
 * run before it refits itself to its anchor.
 */
#include "views/source_picker_view.h"

#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>

#include "base/signal.h"
#include "base/unicode.h"
#include "editor/screen_editor_model.h"
#include "platform/linux/qt_text.h"
#include "screens/pushed_values.h"
#include "views/accessible_controls.h"
#include "views/pane_kit.h"
#include "views/symbol_icons.h"

namespace tarn {
namespace {

// The default font at 85 per cent of its size: 10 points become 8.5.
QFont caption() {
    QFont font;
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

// Wraps by default, so a long explanation grows downwards and does not widen the picker; pickRow()
// turns that off for its one-line details.
QLabel* secondaryText(const QString& text, bool small = true) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    if (small) label->setFont(caption());
    setTextColor(*label, secondaryLabelColor);
    return label;
}

// Shows a sample: one line with "Insert", a tree of a JSON answer whose
// pickable leaves report their path, or a failure.
class SampleView : public QWidget {
public:
    using Pick = std::function<void(const std::optional<std::string>&)>;

    // pick receives nullopt from the "Insert" button, meaning the output without a path, or the
    // path stored on the clicked leaf of a tree.
    explicit SampleView(Pick pick) : pick_(std::move(pick)) {
        setObjectName("sample");
        layout_ = new QVBoxLayout(this);
        layout_->setContentsMargins(0, 0, 0, 0);
        layout_->setSpacing(4);
    }

    // Does nothing for a sample equal to the one shown. TryTab::update() calls this at each
    // keystroke, and a rebuild would fold the tree and lose its scroll position. The name hides
    // QWidget::show() inside this class.
    void show(const Sample& sample) {
        if (shown_ && *shown_ == sample) return;
        shown_ = sample;
        // takeAt() gives up the layout item but does not delete its widget, so both are deleted
        // here.
        while (auto* item = layout_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // A sample of another kind than the three below leaves the view empty.
        if (const auto* text = std::get_if<Sample::Text>(&sample.value)) {
            auto* row = new QWidget;
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            auto* line = new QLabel(qs(text->line));
            line->setObjectName("sampleLine");
            line->setFont(monospacedFont());
            rowLayout->addWidget(line, 1);
            auto* insert = new QPushButton("Insert");
            insert->setObjectName("sampleInsert");
            insert->setAccessibleName("Insert Sample");
            QObject::connect(insert, &QPushButton::clicked, this, [this] { pick_(std::nullopt); });
            rowLayout->addWidget(insert);
            layout_->addWidget(row);
        } else if (const auto* json = std::get_if<Sample::Json>(&sample.value)) {
            layout_->addWidget(secondaryText("Click the value to show:"));
            auto* tree = new QTreeWidget;
            tree->setObjectName("sampleTree");
            tree->setAccessibleName("Sample");
            tree->setColumnCount(2);
            tree->setHeaderHidden(true);
            tree->setFixedHeight(200);
            tree->header()->setStretchLastSection(true);
            // The root gets no row of its own; its children become the top level. They are
            // dereferenced as they are, so a Json sample must have a container at its root.
            for (const auto& child : *json->root.children) tree->addTopLevelItem(item(child));
            // Names as wide as the longest one shown, up to two thirds of the
            // tree; a longer one is elided and whole in its tooltip.
            auto fitNames = [tree] {
                // Fits the column to its contents first and then caps it. The 24 equals the
                // picker's left and right margins of 12 each; if kWidth were 384, the cap would be
                // (384 - 24) * 2 / 3 = 240.
                tree->resizeColumnToContents(0);
                const int most = (SourcePickerView::kWidth - 24) * 2 / 3;
                if (tree->columnWidth(0) > most) tree->setColumnWidth(0, most);
            };
            fitNames();
            // Opening a branch brings in deeper, further indented names, so the column is measured
            // again.
            QObject::connect(tree, &QTreeWidget::itemExpanded, tree, fitNames);
            QObject::connect(tree, &QTreeWidget::itemClicked, this,
                             [this](QTreeWidgetItem* clicked) {
                                 // The path sits on column 0 whichever column was clicked.
                                 // Containers and leaves that cannot be picked have none, and a
                                 // click on them reports nothing.
                                 auto path = clicked->data(0, Qt::UserRole);
                                 if (path.isValid()) pick_(path.toString().toStdString());
                             });
            layout_->addWidget(tree);
        } else if (const auto* failure = std::get_if<Sample::Failure>(&sample.value)) {
            auto* row = new QWidget;
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->setContentsMargins(0, 0, 0, 0);
            auto* icon = new QLabel;
            icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
            rowLayout->addWidget(icon);
            auto* message = new QLabel(qs(failure->message));
            message->setObjectName("sampleFailure");
            message->setWordWrap(true);
            setTextColor(*message, kWarningOrange);
            rowLayout->addWidget(message, 1);
            layout_->addWidget(row);
        }
    }

private:
    // Builds a row and, by recursion, the rows under it. Whether the row can be picked is carried
    // by the path in UserRole, which is what the click handler looks for.
    static QTreeWidgetItem* item(const JSONTreeNode& node) {
        auto* row = new QTreeWidgetItem({qs(node.name), qs(node.preview)});
        row->setFont(0, monospacedFont());
        row->setToolTip(0, qs(node.name));
        if (node.children) {
            // A container opens; it is never picked itself.
            row->setFlags(Qt::ItemIsEnabled);
            for (const auto& child : *node.children) row->addChild(item(child));
            // An empty object or array gets the arrow too, so it still reads as a container.
            row->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        } else {
            // Replaces the name set as tooltip above, which containers keep.
            row->setToolTip(0, qs(node.tooltip()));
            row->setToolTip(1, qs(node.tooltip()));
            if (node.isPickable()) {
                row->setData(0, Qt::UserRole, qs(node.path));
                // Enabled but not selectable: a click reports the path without leaving the row
                // highlighted.
                row->setFlags(Qt::ItemIsEnabled);
            } else {
                // Shown greyed, and without a path.
                row->setFlags(Qt::NoItemFlags);
            }
        }
        return row;
    }

    Pick pick_;
    QVBoxLayout* layout_;
    // The sample the widgets were built from; empty until the first show(), which therefore builds
    // them.
    std::optional<Sample> shown_;
};

// Gives widget a vertical layout without margins, so that nested pages and rows line up with the
// picker's own edges.
QVBoxLayout* stack(QWidget* widget, int spacing) {
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// A flat button: the title, then the detail in the secondary colour.
QPushButton* pickRow(const std::string& title, const std::string& detail, bool mono) {
    auto* button = new QPushButton;
    button->setFlat(true);
    // Its text is in the labels it holds.
    button->setAccessibleName(qs(title));
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(4, 3, 4, 3);
    auto* titleLabel = new QLabel(qs(title));
    if (mono) titleLabel->setFont(monospacedFont());
    layout->addWidget(titleLabel);
    layout->addStretch(1);
    auto* detailLabel = secondaryText(qs(detail), false);
    detailLabel->setWordWrap(false);
    layout->addWidget(detailLabel);
    // A push button sizes itself by its own text and icon, both missing here, and not by the
    // layout inside it. Without this minimum the row could be too low for its labels.
    button->setMinimumHeight(layout->sizeHint().height());
    return button;
}

// The page of values the screen already has. It keeps no copy of them: fill() asks the picker for
// the rows again each time and ties each button to its row's key.
class ExistingTab : public QWidget {
public:
    ExistingTab(ScreenEditorModel& model, SourcePicker& picker) : model_(model), picker_(picker) {
        auto* layout = stack(this, 4);
        empty_ =
            secondaryText("This screen has no values yet. Add one from the other tabs.", false);
        empty_->setObjectName("existingEmpty");
        layout->addWidget(empty_);
        auto* scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setMaximumHeight(240);
        scroll->setFrameShape(QFrame::NoFrame);
        list_ = new QWidget;
        rows_ = stack(list_, 2);
        scroll->setWidget(list_);
        layout->addWidget(scroll);
        fill();
        // The list follows the document and its preview.
        watch_ = model_.onChange.connect([this](ScreenEditorModel::Field field) {
            // Changes to other fields are ignored, since a rebuild replaces the buttons and so
            // drops the keyboard focus on one of them.
            if (field == ScreenEditorModel::Field::document ||
                field == ScreenEditorModel::Field::screen)
                fill();
        });
    }

private:
    // Rebuilds the list from nothing. The layout also holds the stretch added at the end, whose
    // widget() is null; deleting that is harmless, and the stretch is added anew after the rows.
    void fill() {
        while (auto* item = rows_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        const auto rows = picker_.existingRows();
        // With no rows the hint stands in for the list.
        empty_->setVisible(rows.empty());
        for (const auto& row : rows) {
            auto* button = pickRow(row.title, row.detail, true);
            button->setObjectName(qs("existing:" + row.key));
            // The key is copied because rows is gone once fill() returns.
            QObject::connect(button, &QPushButton::clicked, this,
                             [this, key = row.key] { picker_.pickExisting(key); });
            rows_->addWidget(button);
        }
        // Keeps a short list at the top of the scroll area instead of spreading its rows.
        rows_->addStretch(1);
    }

    ScreenEditorModel& model_;
    SourcePicker& picker_;
    QLabel* empty_;
    QWidget* list_;
    QVBoxLayout* rows_;
    // Held for as long as the page: the callback captures this, so the connection must not outlive
    // it.
    Connection watch_;
};

// Builds the page of built-in readings from a fixed list, one line each. The click handlers keep a
// reference to picker, so it must live as long as the page; it is a member of the view that holds
// the page.
QWidget* builtinTab(SourcePicker& picker) {
    auto* tab = new QWidget;
    auto* layout = stack(tab, 2);
    for (const auto& reading : SourcePicker::builtinRows()) {
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 2, 0, 2);
        auto* title = new QWidget;
        auto* titleLayout = new QHBoxLayout(title);
        titleLayout->setContentsMargins(0, 0, 0, 0);
        // Without an icon there is no placeholder, and the title starts at the left edge.
        if (QIcon icon = symbolIcon(reading.symbol); !icon.isNull()) {
            auto* image = new QLabel;
            setSymbolPixmap(*image, reading.symbol, 16);
            titleLayout->addWidget(image);
        }
        titleLayout->addWidget(new QLabel(qs(reading.title)), 1);
        // One width for each title, with or without an icon, so the details line up in a column.
        title->setFixedWidth(150);
        rowLayout->addWidget(title);
        auto* detail = secondaryText(qs(reading.detail));
        rowLayout->addWidget(detail, 1);
        const std::string name(reading.title);
        // A reading without paths has one thing to insert and gets a plain button. One with paths
        // gets a menu: the reading itself first, then its paths. For paths "a" and "b" the entries
        // pick nullopt, "a" and "b".
        if (reading.paths.empty()) {
            auto* insert = new QPushButton("Insert");
            insert->setObjectName(qs("builtin:" + name));
            insert->setAccessibleName(qs("Insert " + name));
            QObject::connect(
                insert, &QPushButton::clicked, tab,
                [&picker, source = reading.source] { picker.pickBuiltin(source, std::nullopt); });
            rowLayout->addWidget(insert);
        } else {
            auto* insert = new QToolButton;
            insert->setText("Insert");
            insert->setObjectName(qs("builtin:" + name));
            insert->setAccessibleName(qs("Insert " + name));
            // A click anywhere on the button opens the menu; it has no action of its own.
            insert->setPopupMode(QToolButton::InstantPopup);
            auto* menu = new QMenu(insert);
            QObject::connect(
                menu->addAction(qs(reading.title)), &QAction::triggered, tab,
                [&picker, source = reading.source] { picker.pickBuiltin(source, std::nullopt); });
            // The dot belongs to the menu's text alone; the picker is given the path without it.
            // The path is copied into a string the handler owns.
            for (auto path : reading.paths) {
                QObject::connect(menu->addAction(qs("." + std::string(path))), &QAction::triggered,
                                 tab, [&picker, source = reading.source, path = std::string(path)] {
                                     picker.pickBuiltin(source, path);
                                 });
            }
            insert->setMenu(menu);
            rowLayout->addWidget(insert);
        }
        layout->addWidget(row);
    }
    layout->addSpacing(4);
    layout->addWidget(
        secondaryText("Read by Tarn itself: nothing runs and nothing needs allowing."));
    return tab;
}

// The Web and Command tabs: a field, a try button and the sample of the tries.
class TryTab : public QWidget {
public:
    enum class Kind { web, command };

    // Each page starts with its own TryState, so nothing from an earlier page's tries appears. The
    // sample view is created before update() is called at the end, because update() draws into it.
    TryTab(Kind kind, SourcePicker& picker, SourceTries& tries)
        : kind_(kind), picker_(picker), tries_(tries), state_(std::make_shared<TryState>()) {
        auto* layout = stack(this, 8);
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        const bool web = kind == Kind::web;
        rowLayout->addWidget(new QLabel(web ? "Address" : "Command"));
        field_ = new QLineEdit;
        field_->setObjectName(web ? "address" : "command");
        field_->setAccessibleName(web ? "Address" : "Command");
        field_->setPlaceholderText(web ? WebTab::kPrompt
                                       : "sysctl -n vm.loadavg | awk '{print $2}'");
        if (!web) field_->setFont(monospacedFont());
        rowLayout->addWidget(field_, 1);
        button_ = new QPushButton(web ? "Fetch" : "Test");
        button_->setObjectName(web ? "fetch" : "test");
        rowLayout->addWidget(button_);
        layout->addWidget(row);

        // The command page skips this block, which leaves headers_ null; headerLines() then
        // returns an empty string.
        if (web) {
            auto* disclosure = new QToolButton;
            disclosure->setObjectName("headersDisclosure");
            disclosure->setText("Headers");
            disclosure->setCheckable(true);
            disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            disclosure->setArrowType(Qt::RightArrow);
            disclosure->setAutoRaise(true);
            layout->addWidget(disclosure);
            auto* box = new QWidget;
            auto* boxLayout = stack(box, 4);
            headers_ = new QPlainTextEdit;
            headers_->setObjectName("headers");
            headers_->setAccessibleName("Headers");
            headers_->setFont(monospacedFont());
            headers_->setFixedHeight(44);
            boxLayout->addWidget(headers_);
            boxLayout->addWidget(secondaryText(
                "One per line, as Name: value. A token here is saved in the screen file."));
            // Folded away at first. Folding merely hides the box: header lines already typed still
            // go with a fetch or a pick.
            box->setVisible(false);
            layout->addWidget(box);
            QObject::connect(disclosure, &QToolButton::toggled, box, [box, disclosure](bool open) {
                box->setVisible(open);
                disclosure->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
            });
        } else {
            layout->addWidget(secondaryText(
                "Runs with /bin/sh on this computer, every time the page refreshes. The value is "
                "the first line it prints, or a value in the JSON it prints."));
        }

        sample_ = new SampleView([this](const std::optional<std::string>& path) { pick(path); });
        layout->addWidget(sample_);

        // Runs when the state reports a change, to bring in a new sample and the button's busy
        // state.
        state_->changed = [this] { update(); };
        // Typing changes whether the button is enabled, while the sample of the last try stays in
        // view.
        QObject::connect(field_, &QLineEdit::textChanged, this, [this] { update(); });
        // Return starts a try even while one runs; only the button waits.
        QObject::connect(field_, &QLineEdit::returnPressed, this, [this] { start(); });
        QObject::connect(button_, &QPushButton::clicked, this, [this] { start(); });
        update();
    }

private:
    std::string text() const { return field_->text().toStdString(); }
    std::string headerLines() const {
        return headers_ ? headers_->toPlainText().toStdString() : std::string();
    }

    // Decides whether the button is enabled. An address must resolve to a URL; a command must hold
    // more than spaces and tabs, so "  " alone does not count. The trimmed text serves this test
    // alone, and start() passes on what was typed.
    bool canStart() const {
        if (kind_ == Kind::web) return WebTab::resolvedURL(text()).has_value();
        return !unicode::trimSpacesAndTabs(text()).empty();
    }

    // Hands the state over together with the current text; the outcome comes back through
    // state_->changed. Return gets here without asking canStart(), so the text may be one for
    // which the button is disabled, an empty one included.
    void start() {
        if (kind_ == Kind::web)
            tries_.fetch(state_, text(), headerLines());
        else
            tries_.run(state_, text());
    }

    // Picks with the field as it is now, not as it was for the try.
    void pick(const std::optional<std::string>& path) {
        // A try takes the header lines as raw text, but a pick stores them parsed into fields. A
        // path of nullopt picks the output without a path.
        if (kind_ == Kind::web)
            picker_.pickWeb(text(), WebTab::headerFields(headerLines()), path);
        else
            picker_.pickCommand(text(), path);
    }

    // Brings the button and the sample in line with the field and the state; safe to call
    // repeatedly, as SampleView skips an unchanged sample. The name hides QWidget::update(), so a
    // plain repaint has to be asked for by its qualified name.
    void update() {
        button_->setEnabled(canStart() && !state_->isBusy);
        sample_->show(state_->sample);
    }

    Kind kind_;
    SourcePicker& picker_;
    SourceTries& tries_;
    // Shared with tries_, which receives it at each start.
    std::shared_ptr<TryState> state_;
    QLineEdit* field_;
    QPushButton* button_;
    // Set on the web page only.
    QPlainTextEdit* headers_ = nullptr;
    SampleView* sample_;
};

// Builds the page for a value that a script sets from outside. The typed name drives both the
// command line to copy and whether "Insert" is enabled. As in builtinTab(), picker is held by
// reference and must outlive the page.
QWidget* pushedTab(SourcePicker& picker) {
    auto* tab = new QWidget;
    auto* layout = stack(tab, 8);
    auto* nameRow = new QWidget;
    auto* nameLayout = new QHBoxLayout(nameRow);
    nameLayout->setContentsMargins(0, 0, 0, 0);
    nameLayout->addWidget(new QLabel("Name"));
    auto* name = new QLineEdit;
    name->setObjectName("name");
    name->setAccessibleName("Name");
    name->setPlaceholderText("build.status");
    nameLayout->addWidget(name, 1);
    layout->addWidget(nameRow);

    auto* commandRow = new QWidget;
    auto* commandLayout = new QHBoxLayout(commandRow);
    commandLayout->setContentsMargins(0, 0, 0, 0);
    auto* commandLine = new QLabel(qs(SourcePicker::pushCommandLine("")));
    commandLine->setObjectName("pushCommand");
    commandLine->setFont(monospacedFont());
    commandLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    commandLayout->addWidget(commandLine, 1);
    auto* copy = new QPushButton("Copy");
    copy->setObjectName("copy");
    commandLayout->addWidget(copy);
    layout->addWidget(commandRow);
    layout->addWidget(secondaryText(
        "Nothing runs: the value is whatever a script of yours last set with that line."));

    auto* insertRow = new QHBoxLayout;
    insertRow->addStretch(1);
    auto* insert = new QPushButton("Insert");
    insert->setObjectName("pushInsert");
    insert->setAccessibleName("Insert Pushed Value");
    // The field starts empty and sends no textChanged for that, so the button has to be disabled
    // by hand.
    insert->setEnabled(false);
    insertRow->addWidget(insert);
    layout->addLayout(insertRow);

    // The copied captures are pointers to widgets inside tab, which is also the connection's
    // context, so they go together.
    QObject::connect(name, &QLineEdit::textChanged, tab, [=](const QString& text) {
        const std::string typed = text.toStdString();
        // The line follows the name even while it is not valid; only inserting depends on that
        // check.
        commandLine->setText(qs(SourcePicker::pushCommandLine(typed)));
        insert->setEnabled(PushedValues::isValidName(typed));
    });
    QObject::connect(copy, &QPushButton::clicked, tab, [commandLine] {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(commandLine->text());
    });
    QObject::connect(insert, &QPushButton::clicked, tab, [&picker, name] {
        // Exactly as typed, untrimmed.
        picker.pickPushed(name->text().toStdString());
    });
    return tab;
}

}  // namespace

// Builds the parts that stay, then the first page. tabs_, content_ and intervalRow_ must all exist
// before showTab() runs, as it uses each of them.
SourcePickerView::SourcePickerView(ScreenEditorModel& model, SourceTries& tries,
                                   SourcePicker::Insert insert, QWidget* parent)
    : QWidget(parent), picker_(model, std::move(insert)), model_(model), tries_(tries) {
    setObjectName("sourcePicker");
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    tabs_ = new QTabBar;
    tabs_->setObjectName("tabs");
    tabs_->setExpanding(true);
    exposeSelectedTab(*tabs_);
    // A tab's index is cast to and from SourcePicker::Tab below, so kTabs must list the tabs in
    // the order of their enum values.
    for (auto tab : SourcePicker::kTabs) tabs_->addTab(qs(SourcePicker::title(tab)));
    layout->addWidget(tabs_);

    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(content_);

    // One widget around the divider and the fields, so that showTab() can hide them together. It
    // is not part of the page, so what was entered survives a change of tab.
    intervalRow_ = new QWidget;
    auto* intervalLayout = stack(intervalRow_, 10);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    intervalLayout->addWidget(divider);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Refresh every"));
    every_ = new QLineEdit;
    every_->setObjectName("every");
    every_->setAccessibleName("Refresh every");
    every_->setPlaceholderText("default");
    every_->setFixedWidth(70);
    row->addWidget(every_);
    row->addWidget(secondaryText("seconds", false));
    row->addStretch(1);
    auto* decimalsLabel = new QLabel("Decimals");
    row->addWidget(decimalsLabel);
    decimals_ = new QComboBox;
    decimals_->setObjectName("decimals");
    decimals_->addItem("As it comes");
    // The number is stored as item data, and "As it comes" has none. Index 3 therefore shows "2"
    // and gives 2, while index 0 gives nullopt.
    for (int i = 0; i <= 4; ++i) decimals_->addItem(QString::number(i), i);
    row->addWidget(decimals_);
    labelControl(*decimalsLabel, *decimals_);
    intervalLayout->addLayout(row);
    layout->addWidget(intervalRow_);
    layout->addStretch(1);

    // Stored as typed, without parsing or checking it here.
    connect(every_, &QLineEdit::textChanged, this,
            [this](const QString& text) { picker_.every = text.toStdString(); });
    connect(decimals_, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QVariant value = decimals_->itemData(index);
        picker_.decimals = value.isValid() ? std::optional(value.toInt()) : std::nullopt;
    });
    // Selected before currentChanged is connected, and the page is then built by a direct call.
    // Connected earlier, the signal could build the same page twice.
    tabs_->setCurrentIndex(static_cast<int>(SourcePicker::Tab::builtin));
    showTab(SourcePicker::Tab::builtin);
    connect(tabs_, &QTabBar::currentChanged, this,
            [this](int index) { showTab(static_cast<SourcePicker::Tab>(index)); });
}

SourcePickerView::~SourcePickerView() = default;

// Turns the view into a popup beside anchor, which must not be null. Changing a window flag hides
// a widget, so show() has to come after it; the flag also makes isWindow() true, on which the
// frame and the refitting depend.
void SourcePickerView::popUp(QWidget* anchor) {
    setWindowFlag(Qt::Popup, true);
    // Read as the button that opens it, a dialog a screen reader finds
    // among the application's windows; the keyboard starts on its tabs.
    exposeAsPopup(*this);
    setAccessibleName(anchor->accessibleName());
    tabs_->setFocus();
    // Remembered so that event() can place the popup again when its content changes size.
    anchor_ = anchor;
    fitPopup(*this, *anchor, PopupPlace::beside);
    show();
}

// Draws the style's frame around the popup. Embedded in another widget, the view paints nothing of
// its own.
void SourcePickerView::paintEvent(QPaintEvent*) {
    // As a popup, an outline keeps it apart from the window under it.
    if (!isWindow()) return;
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Frame, &option, &painter, this);
}

bool SourcePickerView::event(QEvent* event) {
    // The base class handles the event in the usual way and its answer is what is returned;
    // refitting is merely added and does not consume the event.
    const bool handled = QWidget::event(event);
    // A tab or a sample of another size: the popup follows it.
    if (followsContent(*event) && isWindow() && isVisible() && anchor_)
        fitPopup(*this, *anchor_, PopupPlace::beside);
    return handled;
}

// Replaces the page with a new one for tab. The picker learns of the tab first, before the new
// page is built and can use it.
void SourcePickerView::showTab(SourcePicker::Tab tab) {
    picker_.tab = tab;
    // A tab's fields and sample go with it.
    delete page_;
    page_ = makeTab(tab);
    // Also gives the page its parent, as makeTab() returns it without one. The deleted page has
    // already left the layout by itself.
    content_->addWidget(page_);
    // Built after the interval row beneath it, it still comes first.
    tabAfter(*tabs_, *page_);
    // Existing and pushed values hide the interval and decimals; the fields keep their contents
    // and so do the picker's every and decimals.
    intervalRow_->setVisible(tab == SourcePicker::Tab::builtin || tab == SourcePicker::Tab::web ||
                             tab == SourcePicker::Tab::command);
}

// Builds a fresh page for tab, owned by the caller. The web and command tabs share one class and
// differ by its Kind.
QWidget* SourcePickerView::makeTab(SourcePicker::Tab tab) {
    switch (tab) {
        case SourcePicker::Tab::existing:
            return new ExistingTab(model_, picker_);
        case SourcePicker::Tab::builtin:
            return builtinTab(picker_);
        case SourcePicker::Tab::web:
            return new TryTab(TryTab::Kind::web, picker_, tries_);
        case SourcePicker::Tab::command:
            return new TryTab(TryTab::Kind::command, picker_, tries_);
        case SourcePicker::Tab::pushed:
            return pushedTab(picker_);
    }
    // Reached only by a value outside the cases above. An empty widget keeps the result non-null,
    // which showTab() relies on when it dereferences the page.
    return new QWidget;
}

}  // namespace tarn
