// The checks that drive windows as a screen reader does, on a small window
// with a fault of each kind next to its sound twin.
#include "support/accessibility_checks.h"

#include <gtest/gtest.h>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/files.h"
#include "support/pane_fixture.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

TEST(AccessibilityChecks, UnnamedControlsAreTheShownEnabledOnesNothingNames) {
    paneApplication();
    QWidget window;
    window.setWindowTitle("Checks");
    auto* layout = new QVBoxLayout(&window);
    auto add = [&layout](QWidget* widget) {
        layout->addWidget(widget);
        return widget;
    };
    add(new QPushButton("Save"));
    auto* iconOnly = new QToolButton;
    iconOnly->setObjectName("iconOnly");
    iconOnly->setToolTip("Rotate");  // a tooltip is no name
    add(iconOnly);
    auto* named = new QToolButton;
    named->setAccessibleName("Mirror");
    add(named);
    auto* label = new QLabel("Title");
    add(label);
    label->setBuddy(add(new QLineEdit));
    add(new QLineEdit)->setObjectName("bare");
    auto* picker = new QComboBox;
    picker->setObjectName("picker");
    picker->addItem("5 minutes");  // its current item is no name either
    add(picker);
    auto* namedPicker = new QComboBox;
    namedPicker->setObjectName("namedPicker");
    namedPicker->addItem("5 minutes");
    namedPicker->setAccessibleName("Idle timeout");  // read as "5 minutes" all the same
    add(namedPicker);
    auto* pickerLabel = new QLabel("Change every");
    add(pickerLabel);
    auto* labelledPicker = new QComboBox;
    labelledPicker->addItem("1 minute");
    pickerLabel->setBuddy(add(labelledPicker));
    add(new QCheckBox("Latching"));
    add(new QToolButton)->hide();
    add(new QToolButton)->setEnabled(false);
    add(new QScrollArea);
    window.show();

    EXPECT_EQ(unnamedControls(window).join("\n").toStdString(),
              "QToolButton #iconOnly (tooltip 'Rotate') of window 'Checks'\n"
              "QLineEdit #bare of window 'Checks'\n"
              "QComboBox #picker '5 minutes' of window 'Checks'\n"
              "QComboBox #namedPicker named 'Idle timeout' '5 minutes' of window 'Checks'");
    EXPECT_EQ(reachableControls(window).size(), 9);
}

// Revoke buttons read alike unless each is named by its row: not every
// screen reader speaks the label a button is the buddy of.
TEST(AccessibilityChecks, ControlsSharingANameAreFound) {
    paneApplication();
    QWidget window;
    window.setWindowTitle("Checks");
    auto* layout = new QVBoxLayout(&window);
    for (const char* screen : {"Clock", "Weather"}) {
        layout->addWidget(new QPushButton("Revoke"));
        auto* row = new QWidget;
        auto* rowLayout = new QHBoxLayout(row);
        auto* title = new QLabel(screen);
        auto* tied = new QPushButton("Revoke");
        title->setBuddy(tied);
        rowLayout->addWidget(title);
        rowLayout->addWidget(tied);
        layout->addWidget(row);
        auto* named = new QPushButton("Insert");
        named->setAccessibleName(QStringLiteral("Insert ") + screen);
        layout->addWidget(named);
    }
    window.show();
    EXPECT_EQ(sameNamedControls(window).join("\n").toStdString(),
              "'Revoke' names 4: QPushButton 'Revoke' of window 'Checks'; QPushButton 'Revoke' "
              "of window 'Checks'; QPushButton 'Revoke' of window 'Checks'; QPushButton 'Revoke' "
              "of window 'Checks'");
}

// A model of two settings, each shown twice: by a control that acts on
// `clicked` only and by one that acts on its new state.
struct TwoSettings {
    bool on = false;
    int choice = 0;
};

TEST(AccessibilityChecks, TogglesThatActOnClicksOnlyAreFound) {
    paneApplication();
    TwoSettings clickedOnly, sound;
    QWidget window;
    window.setWindowTitle("Checks");
    auto* layout = new QVBoxLayout(&window);
    auto* faultyBox = new QCheckBox("Faulty box");
    QObject::connect(faultyBox, &QCheckBox::clicked, [&](bool on) { clickedOnly.on = on; });
    auto* soundBox = new QCheckBox("Sound box");
    QObject::connect(soundBox, &QCheckBox::toggled, [&](bool on) { sound.on = on; });
    layout->addWidget(faultyBox);
    layout->addWidget(soundBox);
    auto group = [&](const QString& name, TwoSettings& settings, bool onClicks) {
        auto* buttons = new QButtonGroup(&window);
        for (int id = 0; id < 2; ++id) {
            auto* button = new QRadioButton(name + QString::number(id));
            button->setChecked(id == 0);
            buttons->addButton(button, id);
            layout->addWidget(button);
        }
        if (onClicks)
            QObject::connect(buttons, &QButtonGroup::idClicked,
                             [&settings](int id) { settings.choice = id; });
        else
            QObject::connect(buttons, &QButtonGroup::idToggled, [&settings](int id, bool on) {
                if (on) settings.choice = id;
            });
    };
    group("Faulty choice ", clickedOnly, true);
    group("Sound choice ", sound, false);
    window.show();

    const ToggleCheck check = checkTogglesActLikeClicks(window, [&] {
        return QStringLiteral("%1%2 %3%4")
            .arg(clickedOnly.on)
            .arg(clickedOnly.choice)
            .arg(sound.on)
            .arg(sound.choice);
    });
    ASSERT_EQ(check.unlikeClicks.size(), 2) << check.unlikeClicks.join("\n").toStdString();
    EXPECT_EQ(check.unlikeClicks[0].toStdString(),
              "QCheckBox 'Faulty box' of window 'Checks': what is read changes only when clicked");
    EXPECT_EQ(check.unlikeClicks[1].toStdString(),
              "QRadioButton 'Faulty choice 1' of window 'Checks': what is read changes only when "
              "clicked");
    // Both boxes, and the unchecked button of each group.
    EXPECT_EQ(check.toggled, 4);
    // Each control is put back as it was.
    EXPECT_FALSE(sound.on);
    EXPECT_EQ(sound.choice, 0);
    EXPECT_FALSE(soundBox->isChecked());

    // Visited again, a window checks only the controls it has new.
    ToggledControls done;
    EXPECT_EQ(checkTogglesActLikeClicks(window, [] { return QString(); }, &done).toggled, 4);
    auto* later = new QCheckBox("Later box");
    layout->addWidget(later);
    later->show();
    EXPECT_EQ(checkTogglesActLikeClicks(window, [] { return QString(); }, &done).toggled, 1);
}

// Under a dark scheme: the placeholder colour that scheme leaves black, the
// scheme's own text, a button's text on its panel and a badge's on its own
// translucent ground.
TEST(AccessibilityChecks, TextContrastIsMeasuredOnWhatTheTextIsDrawnOn) {
    paneApplication();
    QWidget window;
    window.setWindowTitle("Checks");
    window.setPalette(breezeDarkPalette());
    auto* layout = new QVBoxLayout(&window);
    auto* faint = new QLabel("Connected");
    faint->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(faint);
    layout->addWidget(new QLabel("Plain"));
    layout->addWidget(new QPushButton("Save"));
    auto* badge = new QLabel("On Device");
    badge->setStyleSheet("QLabel { color: #202326; background: rgba(252, 252, 252, 0.5); }");
    layout->addWidget(badge);
    auto* hidden = new QLabel("Hidden");
    layout->addWidget(hidden);
    hidden->hide();
    window.show();

    const std::vector<TextContrast> texts = textContrasts(window);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_LT(texts[0].ratio, 1.5) << texts[0].description.toStdString();
    EXPECT_NEAR(texts[1].ratio, 15.39, 0.01);  // #fcfcfc on #202326
    // #fcfcfc on the face the style paints, lighter than the button's #292c30
    // (13.6:1) at its top.
    EXPECT_LT(texts[2].ratio, 13);
    EXPECT_GT(texts[2].ratio, 9);
    EXPECT_EQ(texts[3].description.toStdString(),
              "'On Device' (#202326 on #8e9091) QLabel in window 'Checks'");
}

TEST(AccessibilityChecks, AFilesFingerprintFollowsTheirBytes) {
    TempDir folder;
    std::filesystem::create_directories(folder.path() / "tarn");
    const auto fingerprint = [&] { return filesFingerprint({folder.path(), folder.path() / "none"}); };
    ASSERT_TRUE(files::writeAtomically(folder.path() / "tarn" / "settings.json", "{}"));
    const QString first = fingerprint();
    EXPECT_EQ(fingerprint(), first);
    ASSERT_TRUE(files::writeAtomically(folder.path() / "tarn" / "settings.json", "{\"a\": 1}"));
    EXPECT_NE(fingerprint(), first);
}

}  // namespace
}  // namespace tarn
