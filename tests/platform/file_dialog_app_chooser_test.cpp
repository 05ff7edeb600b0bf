#include "platform/linux/file_dialog_app_chooser.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QFileDialog>
#include <QTimer>
#include <functional>

#include "base/files.h"
#include "support/temp_dir.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

TEST(WithoutAppExtension, RemovesEveryOccurrence) {
    const std::pair<std::string, std::string> cases[] = {
        {"Mail.app", "Mail"}, {"My.apple", "Myle"}, {"A.app.app", "A"},
        {"Mail", "Mail"},     {".app", ""},         {"Notes.App", "Notes.App"},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(withoutAppExtension(name), expected) << name;
}

class FileDialogAppChooserTest : public ::testing::Test {
protected:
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

TEST_F(FileDialogAppChooserTest, AFileGivesItsDesktopIdOnlyInsideTheApplicationFolders) {
    const std::string mail = "[Desktop Entry]\nType=Application\nName=Mail.app\nExec=mail\n";
    struct Case {
        std::string file;
        std::string text;
        ChosenApp expected;
    };
    const Case cases[] = {
        {"home/applications/org.example.Mail.desktop", mail, {"org.example.Mail", "Mail"}},
        {"system/applications/kde/org.example.Calc.desktop",
         "[Desktop Entry]\nType=Application\nName=Calc\nExec=calc\n",
         {"kde-org.example.Calc", "Calc"}},
        {"elsewhere/org.example.Mail.desktop", mail, {"", "Mail"}},
        {"home/applications/site.desktop",
         "[Desktop Entry]\nType=Link\nName=Site\nURL=x\n",
         {"", "Site"}},
        {"home/applications/tool.desktop",
         "[Desktop Entry]\nType=Application\nExec=tool\n",
         {"tool", "tool"}},
        {"home/applications/notes.txt", "plain text", {"", "notes.txt"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileDialogAppChooser::appAt(write(c.file, c.text)), c.expected) << c.file;

    // Reached through a link to the folder, the file still lies inside it.
    fs::create_directory_symlink(dir.path() / "home", dir.path() / "alias");
    EXPECT_EQ(
        FileDialogAppChooser::appAt(dir.path() / "alias/applications/org.example.Mail.desktop")
            .identifier,
        "org.example.Mail");
}

// Runs `act` on the dialog once it is up.
void whenDialogOpens(std::function<void(QFileDialog&)> act) {
    QTimer::singleShot(0, [act = std::move(act)] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
}

class FileDialogTest : public FileDialogAppChooserTest {
protected:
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

TEST_F(FileDialogTest, StartsInTheFirstApplicationFolder) {
    write("home/applications/org.example.Mail.desktop",
          "[Desktop Entry]\nType=Application\nName=Mail\nExec=mail\n");
    const QString folder = QString::fromStdString((dir.path() / "home/applications").string());
    FileDialogAppChooser chooser;

    whenDialogOpens([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Choose the app this key opens.");
        EXPECT_EQ(dialog.directory().absolutePath(), folder);
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(dialog.nameFilters(), QStringList{"Applications (*.desktop)"});
        dialog.selectFile(folder + "/org.example.Mail.desktop");
        static_cast<QDialog&>(dialog).accept();
    });
    EXPECT_EQ(chooser.choose("Choose the app this key opens.", false),
              (std::vector<ChosenApp>{{"org.example.Mail", "Mail"}}));

    whenDialogOpens([](QFileDialog& dialog) {
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFiles);
        dialog.reject();
    });
    EXPECT_TRUE(chooser.choose("Choose apps.", true).empty());
}

}  // namespace
}  // namespace tarn
