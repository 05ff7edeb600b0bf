// The key inspector as a screen reader reads it over the desktop's
// accessibility bus (see atspi_reader.h).
#include <gtest/gtest.h>

#include <QComboBox>
#include <QMainWindow>

#include "support/fake_app_chooser.h"
#include "support/shortcuts_catalog_fixture.h"
#include "views/atspi_reader.h"
#include "views/key_inspector.h"

namespace tarn {
namespace {

// AT-SPI's numbers for a combo box and for the labelled-by relation.
constexpr uint32_t kComboBoxRole = 11;
constexpr uint32_t kLabelledBy = 2;

using namespace atspi;

TEST(KeyInspectorOverAtSpi, TheActionPickerIsAnnouncedByItsLabelAndKeepsItsValue) {
    if (const char* missing = missingSession()) GTEST_SKIP() << missing;

    PaneFixture fixture;
    ShortcutsCatalogFixture shortcuts;
    FakeAppChooser chooser;
    MacroButton key;
    key.action = MacroAction::media(MediaKey::playPause);
    QMainWindow window;
    DeviceManager& manager = fixture.manager();
    auto* inspector =
        new KeyInspector(manager.profiles(), manager.keyPresses(), manager.screenshots(),
                         {manager.fields(), manager.navigator(), manager.customScreens()}, 4, key,
                         shortcuts.catalog, chooser);
    window.setCentralWidget(inspector);
    window.setWindowTitle(QStringLiteral("Macros"));
    window.resize(420, 700);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // The accessibility bus, as a screen reader finds it.
    QDBusConnection bus = connectToAccessibilityBus("screen-reader");
    ASSERT_TRUE(bus.isConnected());
    AtSpiReader reader(bus);

    // The registry lists the application once Qt's bridge has embedded it.
    const Ref registry{kRegistryService, kRegistryRoot};
    std::vector<Ref> combos;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            combos.clear();
            for (const Ref& app : reader.children(registry)) reader.collect(app, kComboBoxRole, combos);
            return !combos.empty();
        },
        30000))
        << "no combo box in any application the registry lists";

    const QString value = inspector->actionPicker().currentText();
    ASSERT_EQ(value, QStringLiteral("Media Key"));
    QStringList heard;
    bool announced = false;
    for (const Ref& combo : combos) {
        QStringList labels;
        for (const Ref& label : reader.related(combo, kLabelledBy)) labels << reader.name(label);
        const QString name = reader.name(combo);
        heard << name + " labelled by [" + labels.join(", ") + "]";
        // Qt names a combo box by its current item here: the label comes
        // through the relation, and the name still reads the value.
        if (labels.contains("Action") && name == value) announced = true;
    }
    EXPECT_TRUE(announced) << heard.join("; ").toStdString();
    bus.disconnectFromBus("screen-reader");
}

}  // namespace
}  // namespace tarn
