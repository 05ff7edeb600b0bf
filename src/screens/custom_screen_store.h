#pragma once
// The Screens folder: the screen files the user writes, with the sprite-sheet
// images they name beside them. The store creates the folder with a sample
// file, reads every screen file, keeps the last screen a file produced while
// the file is broken (in memory only), publishes one report per file,
// re-reads the folder 0.15 s after the last of a burst of changes on disk,
// and offers the file operations of the panes.
//
// File names handed to the file operations are plain names inside the folder:
// an empty name, or one holding "/" or "..", is refused, so nothing outside
// the folder is created or moved. Main thread only.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "base/lifetime.h"
#include "base/result.h"
#include "base/scheduler.h"
#include "base/signal.h"
#include "platform/folder_watcher.h"
#include "screens/custom_screen.h"
#include "screens/screen_not_editable.h"
#include "screens/screen_template.h"
#include "screens/screen_trust.h"

namespace tarn {

class CustomScreenStore {
public:
    using FileTime = std::filesystem::file_time_type;
    using Error = files::FileError;
    // Why the editor cannot open a file's bytes; none when it can.
    using EditorCheck = std::function<std::optional<ScreenNotEditable>(std::string_view bytes)>;
    using MoveToTrash = std::function<Result<Unit, Error>(const std::filesystem::path& file)>;

    // One screen file's state after the last reload.
    struct FileReport {
        std::string fileName;  // "system.json"
        bool isLoaded = false;
        // Not loaded, but its screen from an earlier reload is still shown.
        bool isShowingLastGoodVersion = false;
        std::string summary;  // of the screen shown, or "Not loaded"
        std::vector<ScreenIssue> issues;
        std::optional<ScreenNotEditable> editorProblem;
        std::optional<std::string> title;
        int widgetCount = 0;
        int sourceCount = 0;

        bool operator==(const FileReport&) const = default;
    };

    struct Services {
        Scheduler& scheduler;
        // Makes the watcher of start(); none leaves the folder unwatched.
        FolderWatcherFactory makeWatcher{};
        // None: every file counts as editable.
        EditorCheck editorCheck{};
    };

    // A screen file larger than this is not read; it stays in the folder and
    // its report says why.
    static constexpr uint64_t kFileSizeLimit = 1024 * 1024;

    // $XDG_DATA_HOME/Tarn/Screens.
    static std::filesystem::path defaultFolder();
    // “Title” · 3 widgets · 1 source
    static std::string summary(const CustomScreen& screen);

    // Empty until start() or reload(). Moves files to the Trash by default.
    CustomScreenStore(std::filesystem::path folder, ScreenTrust& trust, Services services);
    virtual ~CustomScreenStore();
    CustomScreenStore(const CustomScreenStore&) = delete;
    CustomScreenStore& operator=(const CustomScreenStore&) = delete;

    const std::vector<CustomScreen>& screens() const { return screens_; }
    const std::vector<FileReport>& reports() const { return reports_; }
    int generation() const { return generation_; }
    int reportedErrorCount() const { return reportedErrorCount_; }
    const std::filesystem::path& folder() const { return folder_; }
    ScreenTrust& trust() const { return trust_; }

    // For views: after screens() or reports() changed; after every reload.
    Signal<> onAnyChange;
    Signal<> onReload;
    // Main thread: after a reload that changed screens(); a line for the
    // diagnostics; the ids of unchanged screens whose sprite sheets changed.
    Signal<> onChange;
    Signal<const std::string&> onLog;
    Signal<const std::set<std::string>&> onSheetChange;
    // How a file is removed; replaceable by the owner.
    MoveToTrash moveToTrashAction;

    // Creates the folder when missing, reads it, and watches it. Once.
    virtual void start();
    // Makes the folder with the sample "system.json" when nothing is there.
    void createFolder();
    // Reads the whole folder again, at once.
    void reload();
    // Reloads 0.15 s after the last call.
    void scheduleReload();

    // Exact id (letter case counts).
    const CustomScreen* screen(std::string_view id) const;
    // The screens the device may show: those the user approved as they are now.
    std::vector<CustomScreen> approvedScreens() const;
    // ScreenTrust::isApproved, from the fingerprint worked out once per file
    // version when the screen is one of screens().
    bool isApproved(const CustomScreen& screen) const;
    // The file of a name in the folder, ".json" added unless it ends so (any case).
    Result<std::filesystem::path, Error> filePath(std::string_view name) const;

    // Writes a new file under a free name made from the base, never over an
    // existing file, reloads, and returns the new screen's id.
    Result<std::string, Error> createFromTemplate(const ScreenTemplate& screenTemplate);
    Result<std::string, Error> createFile(std::string_view base, std::string_view data);
    // Moves the file (a name with its extension) to the Trash, revokes the
    // screen's approval and reloads. A file that cannot be moved keeps its approval.
    Result<Unit, Error> moveToTrash(std::string_view fileName);

private:
    // What one version of a file gave; read again only when its bytes change.
    struct FileVersion {
        std::string bytes;
        std::optional<CustomScreen> screen;
        std::vector<ScreenIssue> issues;
        std::optional<ScreenNotEditable> editorProblem;
        ScreenTrust::Fingerprints fingerprints;
    };
    const FileVersion& read(const std::string& name, const std::string& id, std::string bytes);
    std::set<std::string> changedSheets(const std::vector<CustomScreen>& screens);
    void log(const std::string& line) const;

    std::filesystem::path folder_;
    ScreenTrust& trust_;
    Services services_;
    std::vector<CustomScreen> screens_;
    std::vector<FileReport> reports_;
    std::map<std::string, FileVersion> versions_;             // by file name
    std::map<std::string, ScreenTrust::Fingerprints> shownFingerprints_;  // by id of screens_
    int generation_ = 0;
    int reportedErrorCount_ = 0;
    std::map<std::string, FileTime> sheetDates_;
    std::unique_ptr<FolderWatcher> watcher_;
    TaskHandle reloadTask_;
    LifetimeGuard guard_;
};

// A screen file's bytes. Only a regular file is read (a link is followed only
// to one), opened without blocking so that a pipe cannot stall the main
// thread, and never more than the size cap: a device or a huge file is
// refused with the reason.
Result<std::string, std::string> readScreenFile(const std::filesystem::path& path);

}  // namespace tarn
