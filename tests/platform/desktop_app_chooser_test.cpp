/*
 * Checks how desktop entries become a list of applications and how the dialog lets the user pick
 * from it. Entries are written into temporary folders that stand for the user's and the system's
 * data folders. The listing is read directly, without a window; the dialog tests schedule their
 * clicks first and then call the blocking chooser.
 */
#include "platform/linux/desktop_app_chooser.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QIcon>
#include <QImage>
#include <QListWidget>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>
#include <functional>

#include "base/files.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

// The match may sit in the middle of a name, so "My.apple" loses ".app" and becomes "Myle". It is
// case-sensitive, so "Notes.App" stays, and a name may end up empty.
TEST(WithoutAppExtension, RemovesEveryOccurrence) {
    const std::pair<std::string, std::string> cases[] = {
        {"Mail.app", "Mail"}, {"My.apple", "Myle"}, {"A.app.app", "A"},
        {"Mail", "Mail"},     {".app", ""},         {"Notes.App", "Notes.App"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(withoutAppExtension(name), expected) << name;
}

// The smallest entry that gets listed. Extra text goes in as whole lines, each with its own line
// end.
std::string chooserEntryText(const std::string& name, const std::string& extra = "") {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=true\n" + extra;
}

class DesktopAppChooserTest : public ::testing::Test {
protected:
    // Both variables are overwritten, so the applications installed on the machine cannot show up
    // in the lists.
    void SetUp() override {
        ::setenv("XDG_DATA_HOME", (dir.path() / "home").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (dir.path() / "system").c_str(), 1);
    }
    fs::path write(const std::string& relative, const std::string& text) {
        EXPECT_TRUE(files::writeAtomically(dir.path() / relative, text).ok());
        return dir.path() / relative;
    }
    TempDir dir;
};

TEST_F(DesktopAppChooserTest, ListsTheApplicationsAMenuWouldShowByName) {
    // The listing strips ".app" from the name, so "Mail" is expected below.
    write("home/applications/org.example.Mail.desktop",
          chooserEntryText("Mail.app", "Icon=mail-send\n"));
    // The user's own entry stands for the system's.
    write("system/applications/org.example.Mail.desktop", chooserEntryText("System Mail"));
    // The subfolder becomes part of the id, joined with a dash: "kde-org.example.Calc".
    write("system/applications/kde/org.example.Calc.desktop",
          chooserEntryText("calc", "Icon=/opt/calc.png\n"));
    write("system/applications/org.example.Zebra.desktop", chooserEntryText("Zebra"));
    // Without a Name line, the entry is listed under its file name, "tool".
    write("system/applications/tool.desktop", "[Desktop Entry]\nType=Application\nExec=tool\n");
    // None of these is listed: a user's entry hiding a system one, an entry
    // kept out of menus, a link, one whose program is missing, a file of
    // another kind.
    write("home/applications/org.example.Old.desktop", chooserEntryText("Old", "Hidden=true\n"));
    write("system/applications/org.example.Old.desktop", chooserEntryText("Old"));
    write("system/applications/helper.desktop", chooserEntryText("Helper", "NoDisplay=true\n"));
    write("system/applications/site.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=x\n");
    write("system/applications/gone.desktop",
          chooserEntryText("Gone", "TryExec=/nonexistent/gone\n"));
    write("system/applications/notes.txt", chooserEntryText("Notes"));

    using Entry = DesktopAppChooser::Entry;
    // Sorted by name without regard to case: calc, Mail, tool, Zebra. A plain byte order would put
    // Mail and Zebra first.
    EXPECT_EQ(DesktopAppChooser::applications(),
              (std::vector<Entry>{{{"kde-org.example.Calc", "calc"}, "/opt/calc.png"},
                                  {{"org.example.Mail", "Mail"}, "mail-send"},
                                  {{"tool", "tool"}, ""},
                                  {{"org.example.Zebra", "Zebra"}, ""}}));
}

// Runs `act` on the dialog once it is up.
void whenDialogOpens(std::function<void(QDialog&, QListWidget&)> act) {
    QTimer::singleShot(0, [act = std::move(act)] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* list = dialog->findChild<QListWidget*>(QStringLiteral("applications"));
        ASSERT_NE(list, nullptr);
        act(*dialog, *list);
    });
}

// Adds the QApplication that widgets need; the listing test above does without one.
class DesktopAppDialogTest : public DesktopAppChooserTest {
protected:
    // The offscreen platform lets the dialogs run without a display. The final 0 keeps a platform
    // that the environment already names. An application that exists already is reused, and the
    // teardown then deletes nothing.
    static void SetUpTestSuite() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int argc = 0;
        if (!QCoreApplication::instance()) app = new QApplication(argc, nullptr);
    }
    static void TearDownTestSuite() {
        delete app;
        app = nullptr;
    }
    static inline QApplication* app = nullptr;
};

TEST_F(DesktopAppDialogTest, ShowsNamesAndIconsAndGivesBackThePickedApps) {
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const fs::path icon = dir.path() / "mail.png";
    ASSERT_TRUE(red.save(QString::fromStdString(icon.string())));
    write("home/applications/org.example.Mail.desktop",
          chooserEntryText("Mail", "Icon=" + icon.string() + "\n"));
    // An icon name that no theme knows must not keep the entry out of the list.
    write("home/applications/org.example.Calc.desktop",
          chooserEntryText("Calculator", "Icon=no-such-icon\n"));
    // An icon path that is a FIFO is not waited on.
    const fs::path fifo = dir.path() / "zed.png";
    // Opening a FIFO for reading blocks until someone writes to it, and nobody does here, so a
    // chooser that tried would freeze.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    write("home/applications/org.example.Zed.desktop",
          chooserEntryText("Zed", "Icon=" + fifo.string() + "\n"));
    DesktopAppChooser chooser;

    whenDialogOpens([&](QDialog& dialog, QListWidget& list) {
        EXPECT_EQ(dialog.windowTitle(), "Choose the app this key opens.");
        ASSERT_EQ(list.count(), 3);
        EXPECT_EQ(list.item(2)->text(), "Zed");
        EXPECT_EQ(list.item(0)->text(), "Calculator");
        EXPECT_EQ(list.item(1)->text(), "Mail");
        // The middle pixel is red only if the picture was really loaded from the path in the
        // entry.
        EXPECT_EQ(list.item(1)->icon().pixmap(16, 16).toImage().pixelColor(8, 8), QColor(Qt::red));
        EXPECT_EQ(list.selectionMode(), QAbstractItemView::SingleSelection);
        // It opens on the first app, chosen: Open takes it as it is.
        QPushButton* open = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
        EXPECT_EQ(list.currentRow(), 0);
        EXPECT_EQ(list.selectedItems(), QList<QListWidgetItem*>{list.item(0)});
        EXPECT_TRUE(open->isEnabled());
        // Moves from the preselected Calculator to Mail, so the result proves that the current
        // choice is returned and not the default.
        list.setCurrentRow(1);
        EXPECT_TRUE(open->isEnabled());
        open->click();
    });
    EXPECT_EQ(chooser.choose("Choose the app this key opens.", false),
              (std::vector<ChosenApp>{{"org.example.Mail", "Mail"}}));

    // Return at once picks the first app.
    whenDialogOpens([](QDialog& dialog, QListWidget& list) {
        EXPECT_EQ(dialog.focusWidget(), &list);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(&list, &press);
        // If Return did not close the dialog, this does, and the test fails on the comparison
        // below instead of hanging.
        if (dialog.isVisible()) dialog.reject();
    });
    EXPECT_EQ(chooser.choose("Choose the app this key opens.", false),
              (std::vector<ChosenApp>{{"org.example.Calc", "Calculator"}}));

    // Among several, none is chosen for the user.
    whenDialogOpens([](QDialog& dialog, QListWidget& list) {
        EXPECT_EQ(list.selectionMode(), QAbstractItemView::ExtendedSelection);
        EXPECT_TRUE(list.selectedItems().isEmpty());
        // Selected from the bottom up, yet the result is expected in the order of the list:
        // Calculator, then Mail.
        list.item(1)->setSelected(true);
        list.item(0)->setSelected(true);
        dialog.accept();
    });
    EXPECT_EQ(
        chooser.choose("Choose apps.", true),
        (std::vector<ChosenApp>{{"org.example.Calc", "Calculator"}, {"org.example.Mail", "Mail"}}));

    // Dismissing the dialog gives an empty list, not an error.
    whenDialogOpens([](QDialog& dialog, QListWidget&) { dialog.reject(); });
    EXPECT_TRUE(chooser.choose("Choose apps.", true).empty());
}

}  // namespace
}  // namespace tarn
