// The macro keys pane of a device manager linked to the emulated device over
// a pseudo-terminal: what its edits and "Resend to Tarn" draw on the panel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>

#include "base/undo_manager.h"
#include "device/emulator_link.h"
#include "pages/page_vocabulary.h"
#include "support/pane_fixture.h"
#include "support/temp_dir.h"
#include "views/key_inspector.h"
#include "views/macros_view.h"

namespace tarn {
namespace {

class MacrosOnEmulatorTest : public ::testing::Test {
protected:
    ~MacrosOnEmulatorTest() override { delete window; }

    // Each home build starts by removing the page shown before; a device
    // that pages takes it as a patch of its current slot.
    size_t homeBuilds() {
        return link.emulator->call([](EmulatedDevice& d) {
            const PatchOp removal = PatchOp::remove(NodeId::pageRoot);
            size_t builds = 0;
            for (const auto& record : d.received()) {
                const std::vector<PatchOp>* ops = nullptr;
                if (const auto* patch = record.frame.get<PatchPayload>()) ops = &patch->ops;
                if (const auto* paged = record.frame.get<PagePatchPayload>();
                    paged && paged->slot == PageSlot::current)
                    ops = &paged->ops;
                if (ops && !ops->empty() && ops->front() == removal) ++builds;
            }
            return builds;
        });
    }
    bool panelShows(const std::string& text) {
        return link.emulator->call([&text](EmulatedDevice& d) {
            const NodeTree& tree = d.tree(PageSlot::current);
            for (uint32_t id = 0; id < 4096; ++id)
                if (const NodeTree::Node* node = tree.find(id); node && node->text == text)
                    return true;
            return false;
        });
    }

    QApplication& app = paneApplication();
    TempDir dir;
    EmulatorLink link;
    std::shared_ptr<UndoManager> undo = std::make_shared<UndoManager>();
    QMainWindow* window = nullptr;
};

TEST_F(MacrosOnEmulatorTest, LabelTypingRedrawsHomeOnceAfterThePauseAndResendRedrawsIt) {
    ASSERT_EQ(link.start(dir.path(), {}), "");
    ASSERT_TRUE(link.drain());
    window = new QMainWindow;
    auto* view = new MacrosView(*link.manager, undo);
    window->setCentralWidget(view);
    window->show();
    ASSERT_TRUE(view->resendButton().isEnabled());
    ASSERT_NE(view->keyInspector(), nullptr);

    // Four edits with no time passing between them.
    const size_t before = homeBuilds();
    QLineEdit& label = view->keyInspector()->labelField();
    label.selectAll();
    QTest::keyClicks(&label, "Mail");
    ASSERT_EQ(link.manager->profiles().activeProfile().grids[0][0].label, "Mail");
    EXPECT_TRUE(link.pumpUntil([&] { return panelShows("Mail"); }));
    EXPECT_FALSE(link.pumpUntil([&] { return homeBuilds() > before + 1; },
                                std::chrono::milliseconds(600)));
    EXPECT_EQ(homeBuilds(), before + 1);

    view->resendButton().click();
    EXPECT_TRUE(link.pumpUntil([&] { return homeBuilds() == before + 2; }));
    ASSERT_TRUE(link.drain());
    EXPECT_TRUE(panelShows("Mail"));
}

}  // namespace
}  // namespace tarn
