/*
 * Works out plain values for a screen file's row, menu and approval sheet from the file's report,
 * its parsed screen and the approvals. sourceFailures picks one file's failures out of the full
 * map, in the form screenFileRow takes to join them with the report's issues in the notes. The
 * functions keep no state and ask about approval on each call, so a result is a snapshot that must
 * be built again after an approval changes.
 */
#include "editor/screen_file_row_model.h"

#include <filesystem>

#include "screens/screen_trust.h"

namespace tarn {

namespace {

// 1 gives "1 widget", 0 gives "0 widgets". Only an s is appended, so the noun must form its plural
// that way.
std::string counted(int count, const char* noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

// A titled clock.json with 3 widgets and 1 source gives "clock.json · 3 widgets · 1 source"; with
// no sources the last part is left out. Without a title no counts appear.
std::string detailOf(const CustomScreenStore::FileReport& report) {
    if (report.title) {
        std::string text = report.fileName + " · " + counted(report.widgetCount, "widget");
        if (report.sourceCount > 0) text += " · " + counted(report.sourceCount, "source");
        return text;
    }
    return report.isLoaded ? report.fileName : report.fileName + " · not loaded";
}

std::vector<ScreenFileRowNote> notesOf(const CustomScreenStore::FileReport& report,
                                       const std::vector<SourceFailure>& failures) {
    std::vector<ScreenFileRowNote> notes;
    if (report.isShowingLastGoodVersion)
        notes.push_back({"The device shows the last version that loaded.",
                         "clock.arrow.circlepath", RowColor::secondary});
    for (const ScreenIssue& issue : report.issues) {
        if (issue.severity == ScreenIssue::Severity::warning)
            notes.push_back({issue.text(), "exclamationmark.triangle", RowColor::orange});
        else
            notes.push_back({issue.text(), "exclamationmark.octagon", RowColor::red});
    }
    for (const auto& [key, message] : failures)
        notes.push_back({"{{" + key + "}}: " + message, "antenna.radiowaves.left.and.right.slash",
                         RowColor::orange});
    return notes;
}

}  // namespace

// Only the last extension goes: "cpu.load.json" gives "cpu.load". The result is matched against
// the active screen's id and the keys of the failures map, so it must be formed the same way as
// those.
std::string screenIDOfFile(const std::string& fileName) {
    return std::filesystem::path(fileName).stem().string();
}

ScreenFileRowModel screenFileRow(const CustomScreenStore::FileReport& report,
                                 const CustomScreen* screen, const ScreenTrust& trust,
                                 const DeviceScreen& activeScreen,
                                 const std::vector<SourceFailure>& failures) {
    ScreenFileRowModel row;
    row.fileName = report.fileName;
    row.title = report.title.value_or(report.fileName);
    // The row holds its own copy of the screen and does not need the pointer afterwards. A null
    // screen is never pending.
    if (screen && !trust.isApproved(*screen)) row.pendingScreen = *screen;
    row.isOnDevice =
        activeScreen.isCustom() && activeScreen.customID() == screenIDOfFile(report.fileName);
    // Load errors are tested first, so they win the status even when a screen for the file also
    // waits for approval. The waiting state then still shows in detailLine, which tests
    // pendingScreen alone.
    if (!report.isLoaded) {
        row.statusSymbol = "xmark.octagon.fill";
        row.statusColor = RowColor::red;
        row.statusHelp = "This file has errors";
        row.statusName = "Has errors";
    } else if (row.pendingScreen) {
        row.statusSymbol = "hand.raised.fill";
        row.statusColor = RowColor::orange;
        row.statusHelp = "Waiting for your approval: not on the device, and nothing in it runs";
        row.statusName = "Waiting for approval";
    } else {
        // Colour and help keep their defaults here: secondary, and no help text.
        row.statusSymbol = "rectangle.on.rectangle";
        row.statusName = "Page on the device";
    }
    row.detail = detailOf(report);
    row.detailLine = row.pendingScreen ? "Waiting for approval · " + row.detail : row.detail;
    row.notes = notesOf(report, failures);
    row.allowHelp = "See what " + report.fileName + " runs, and allow it";
    // screenFileActions leaves out Edit on the same editorProblem test, so the two must stay in
    // step.
    row.editHelp = report.editorProblem
                       ? "Opens as text: the editor cannot take this file (" +
                             report.editorProblem->text() + ")"
                       : "Open " + report.fileName + " in the screen editor";
    row.actionsLabel = "Actions for " + report.fileName;
    return row;
}

std::vector<SourceFailure> sourceFailures(
    const std::map<std::string, std::map<std::string, std::string>>& failures,
    const std::string& fileName) {
    auto it = failures.find(screenIDOfFile(fileName));
    if (it == failures.end()) return {};
    // A map iterates in ascending key order already.
    return {it->second.begin(), it->second.end()};
}

std::vector<ScreenFileAction> screenFileActions(const CustomScreenStore::FileReport& report,
                                                const CustomScreen* screen,
                                                const ScreenTrust& trust) {
    using Kind = ScreenFileAction::Kind;
    const bool approved = screen && trust.isApproved(*screen);
    const ScreenFileAction divider{Kind::divider, "", ""};
    std::vector<ScreenFileAction> actions;
    // Stays in the menu but disabled until the screen is approved; a null screen counts as not
    // approved.
    actions.push_back({Kind::showOnDevice, "Show on Device", "rectangle.on.rectangle", approved});
    if (screen && !screen->permissions().empty())
        actions.push_back(
            {Kind::review, approved ? "What It Runs…" : "Review and Allow…", "hand.raised"});
    actions.push_back(divider);
    if (!report.editorProblem) actions.push_back({Kind::edit, "Edit", "square.grid.3x3"});
    actions.push_back({Kind::editAsText, "Edit as Text", "curlybraces"});
    actions.push_back({Kind::duplicate, "Duplicate", "plus.square.on.square"});
    actions.push_back({Kind::reveal, "Reveal in File Manager", "folder"});
    actions.push_back(divider);
    // The two flags are enabled and destructive, in that order.
    actions.push_back({Kind::trash, "Move to Trash…", "trash", true, true});
    return actions;
}

// The file name in both titles is rebuilt from the id: "clock" gives "clock.json".
ScreenPermissionsTexts screenPermissionsTexts(const CustomScreen& screen, const ScreenTrust& trust) {
    if (trust.isApproved(screen))
        return {true, "What “" + screen.id + ".json” Runs",
                "You allowed this screen. Revoking takes its page off the device until you allow "
                "it again."};
    return {false, "Allow “" + screen.id + ".json”?",
            "Until you allow it, this screen is not a page on the device and nothing in it runs. "
            "Only allow files you wrote or trust."};
}

// The switch has no default, so a Kind added without a case of its own gets "terminal", the same
// as shell, from the last line.
std::string permissionSymbol(CustomScreen::Permission::Kind kind) {
    switch (kind) {
        case CustomScreen::Permission::Kind::shell: return "terminal";
        case CustomScreen::Permission::Kind::url: return "network";
        case CustomScreen::Permission::Kind::action: return "hand.tap";
    }
    return "terminal";
}

}  // namespace tarn
