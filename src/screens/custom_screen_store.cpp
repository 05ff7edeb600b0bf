/*
 * Keeps the set of custom screens in step with a folder of JSON files, one page per file, with the
 * page's id taken from the file name. A reload lists and sorts the folder, reads the files through
 * a cache of parsed versions, and settles for each file whether its new screen, its last good one
 * or nothing is shown. It then brings the approvals up to date, replaces the held state and runs
 * the callbacks. Watcher events lead to a delayed reload, while creating or trashing a file
 * reloads at once. The shown screens and their fingerprints are replaced in the same reload,
 * because approval checks read them together.
 */
#include "screens/custom_screen_store.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unistd.h>

#include <algorithm>

#include "base/paths.h"
#include "base/telemetry.h"
#include "base/unicode.h"
#include "platform/trash.h"
#include "screens/screen_parser.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr Duration kReloadDelay = 150ms;
const std::string kCouldNotBeRead = "could not be read";

bool endsWithJSON(std::string_view name) {
    const std::string lower = unicode::asciiLowerCase(name);
    return lower.size() >= 5 && lower.compare(lower.size() - 5, 5, ".json") == 0;
}

// Refuses what could reach outside the folder.
std::optional<CustomScreenStore::Error> badName(std::string_view name) {
    // An empty name would stand for the folder itself, and a NUL would cut the path short in
    // system calls. The test for ".." covers the whole name, so "a..b" is refused too.
    if (name.empty() || name.find('/') != std::string_view::npos ||
        name.find("..") != std::string_view::npos || name.find('\0') != std::string_view::npos) {
        return CustomScreenStore::Error{"“" + std::string(name) +
                                        "” is not a file name in the Screens folder"};
    }
    return std::nullopt;
}

CustomScreenStore::Error systemError(std::string_view what, const fs::path& path, int code) {
    return {std::string(what) + " " + path.string() + ": " + ::strerror(code)};
}

// The order a file manager shows: letter case ignored, runs of digits
// compared by value; exact bytes break ties. The root collation, since the
// POSIX locale's collation sorts by code point.
void sortLikeAFileManager(std::vector<std::string>& names) {
    // Secondary strength ignores letter case but still tells accents apart. With numeric collation
    // "page2.json" comes before "page10.json". "B.json" and "b.json" compare equal, so the byte
    // comparison puts "B.json" first.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status)) {
        collator->setStrength(icu::Collator::SECONDARY);
        collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    }
    // Reached both when the collator could not be created, where the pointer must not be used, and
    // when numeric ordering could not be switched on.
    if (U_FAILURE(status)) {
        std::sort(names.begin(), names.end());
        return;
    }
    std::stable_sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        UErrorCode error = U_ZERO_ERROR;
        const UCollationResult order = collator->compareUTF8(a, b, error);
        if (U_FAILURE(error) || order == UCOL_EQUAL) return a < b;
        return order == UCOL_LESS;
    });
}

std::string plural(size_t count, std::string_view word) {
    return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

int countOf(const CustomScreen& screen, bool sources) {
    return static_cast<int>(sources ? screen.sources.size() : screen.widgets.size());
}

Result<Unit, CustomScreenStore::Error> trashFile(const fs::path& file) {
    auto moved = trash::moveToTrash(file);
    if (!moved) return fail(moved.error());
    return Unit{};
}

}  // namespace

// Reads at most the size cap. A failure other than exceeding the cap gives the same fixed text,
// without the system's reason.
Result<std::string, std::string> readScreenFile(const fs::path& path) {
    constexpr size_t limit = CustomScreenStore::kFileSizeLimit;
    auto bytes = files::readRegular(path, limit);
    if (bytes) return std::move(*bytes);
    if (bytes.error().code != EFBIG) return fail(kCouldNotBeRead);
    // The size found now, when the file is still over the cap: it may have
    // grown while read.
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    // Had the file shrunk below the cap since the read, quoting its size would contradict the
    // message, so the text without a size is used then.
    if (!ec && size > limit)
        return fail("too large to read: " + std::to_string(size) + " bytes, the limit is " +
                    std::to_string(limit) + " bytes");
    return fail("too large to read: over " + std::to_string(limit) + " bytes, the limit");
}

fs::path CustomScreenStore::defaultFolder() {
    return paths::dataDirectory() / "Screens";
}

// Sources are left out when there are none: “Home” · 3 widgets, but “Home” · 3 widgets · 1 source.
std::string CustomScreenStore::summary(const CustomScreen& screen) {
    std::string text = "“" + screen.title + "” · " + plural(screen.widgets.size(), "widget");
    if (!screen.sources.empty()) text += " · " + plural(screen.sources.size(), "source");
    return text;
}

CustomScreenStore::CustomScreenStore(fs::path folder, ScreenTrust& trust, Services services)
    : moveToTrashAction(trashFile),
      folder_(std::move(folder)),
      trust_(trust),
      services_(std::move(services)) {}

CustomScreenStore::~CustomScreenStore() = default;

void CustomScreenStore::log(const std::string& line) const {
    onLog(line);
}

void CustomScreenStore::start() {
    createFolder();
    reload();
    if (!services_.makeWatcher) return;
    // The callback may run after the store is gone, so it checks the lifetime before it touches
    // any member.
    watcher_ = services_.makeWatcher(folder_, [this, life = guard_.lifetime()] {
        if (life.alive()) scheduleReload();
    });
    if (watcher_) watcher_->start();
}

void CustomScreenStore::createFolder() {
    std::error_code ec;
    // Looks at the link itself, so even a dangling symbolic link counts as present and is left
    // alone. The sample is written only on the path that creates the folder, so a user who empties
    // the folder does not get it back.
    if (fs::exists(fs::symlink_status(folder_, ec))) return;
    std::string problem;
    // A false result without an error means the directory was already there, so the error code
    // decides.
    if (!fs::create_directories(folder_, ec) && ec) {
        problem = ec.message();
    } else {
        const std::string& sample = ScreenTemplate::catalog().front().json;
        auto written = files::writeAtomically(folder_ / "system.json", sample);
        if (!written) problem = written.error().description();
    }
    if (!problem.empty()) log("Screens: could not create " + folder_.string() + ": " + problem);
}

void CustomScreenStore::reload() {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.starts_with('.') ||
            unicode::asciiLowerCase(it->path().extension().string()) != ".json")
            continue;
        names.push_back(std::move(name));
    }
    if (ec) names.clear();  // a folder that cannot be listed counts as empty
    sortLikeAFileManager(names);

    // These pointers reach into screens_, which therefore must not change until the shown screens
    // have been copied into newScreens.
    std::map<std::string, const CustomScreen*> lastGood;
    for (const CustomScreen& screen : screens_) lastGood.emplace(screen.id, &screen);

    struct Outcome {
        FileReport report;
        const CustomScreen* shown = nullptr;
        ScreenTrust::Fingerprints fingerprints;
        bool isDuplicate = false;
    };
    std::vector<Outcome> outcomes(names.size());
    std::set<std::string> acceptedIDs;  // case-folded
    // A screen the user already has (shown before, or approved) keeps its page
    // name against a newcomer whose name differs only in letter case, so those
    // files are read first; otherwise the first file in file order keeps it.
    const auto isKnown = [&](const std::string& id) {
        return lastGood.contains(id) || trust_.approved().contains(id);
    };
    // Say "clock" is shown and Clock.json is added. Clock.json sorts first, but the first pass
    // takes only clock.json, which claims the folded name "clock"; the second pass then finds
    // Clock.json to be a duplicate. Outcomes are stored by file index, so screens and reports keep
    // file order whatever the reading order.
    for (const bool knownPass : {true, false}) {
        for (size_t index = 0; index < names.size(); ++index) {
            const std::string& name = names[index];
            const std::string id = fs::path(name).stem().string();
            if (isKnown(id) != knownPass) continue;
            Outcome& outcome = outcomes[index];
            FileReport& report = outcome.report;
            report.fileName = name;
            const FileVersion* version = nullptr;
            if (acceptedIDs.contains(unicode::foldCase(id))) {
                outcome.isDuplicate = true;
                report.issues.push_back(
                    {name, "", "another file already provides a page named “" + id + "”"});
                report.editorProblem = ScreenNotEditable{"", kCouldNotBeRead};
            } else if (auto bytes = readScreenFile(folder_ / name); !bytes) {
                report.issues.push_back({name, "", bytes.error()});
                report.editorProblem = ScreenNotEditable{"", kCouldNotBeRead};
            } else {
                // Points into the version cache. Each name is read once per reload, so the entry
                // is not replaced while this pointer is in use.
                version = &read(name, id, std::move(*bytes));
                report.issues = version->issues;
                report.editorProblem = version->editorProblem;
            }

            const CustomScreen* shown = nullptr;
            // A file that can no longer be read or parsed keeps the page it gave before. The
            // fingerprints then come from the previous reload, so they describe the older screen
            // and not the broken file.
            if (version && version->screen) {
                shown = &*version->screen;
                outcome.fingerprints = version->fingerprints;
            } else if (auto it = lastGood.find(id); it != lastGood.end()) {
                shown = it->second;
                outcome.fingerprints = shownFingerprints_[id];
            }
            outcome.shown = shown;
            // Speaks of the file as it is now. A broken file with an older page has isLoaded false
            // and isShowingLastGoodVersion true, and its title and counts are those of the older
            // page.
            report.isLoaded = version && version->screen;
            report.isShowingLastGoodVersion = !report.isLoaded && shown != nullptr;
            report.summary = shown ? summary(*shown) : "Not loaded";
            if (shown) {
                report.title = shown->title;
                report.widgetCount = countOf(*shown, false);
                report.sourceCount = countOf(*shown, true);
                // Only a file with something to show claims its name. One that fails with no
                // earlier page leaves the name free for another file.
                acceptedIDs.insert(unicode::foldCase(shown->id));
            }
        }
    }

    std::vector<CustomScreen> newScreens;
    std::vector<FileReport> newReports;
    std::map<std::string, ScreenTrust::Fingerprints> fingerprints;
    std::set<std::string> keptIDs;  // whose approvals stay
    for (Outcome& outcome : outcomes) {
        if (outcome.shown) {
            newScreens.push_back(*outcome.shown);
            fingerprints[outcome.shown->id] = outcome.fingerprints;
            keptIDs.insert(outcome.shown->id);
        } else if (outcome.isDuplicate) {
            // A newcomer never takes another file's approval with it.
            keptIDs.insert(fs::path(outcome.report.fileName).stem().string());
        }
        newReports.push_back(std::move(outcome.report));
    }
    const std::set<std::string> present(names.begin(), names.end());
    // Forgets the cached bytes and parse results of files that have left the folder.
    std::erase_if(versions_, [&](const auto& entry) { return !present.contains(entry.first); });

    bool observed = false;
    if (newReports != reports_) {
        reports_ = std::move(newReports);
        observed = true;
    }
    ++generation_;

    // Has to run on every reload, even when the screens changed and the result goes unused,
    // because it also records the dates the next reload compares with.
    const std::set<std::string> sheets = changedSheets(newScreens);
    trust_.approveAllOnFirstRun(newScreens);
    trust_.upgrade(fingerprints);
    // An unlistable folder also gives an empty list, so pruning is skipped then; otherwise a
    // passing read failure would cost every page its approval.
    if (!names.empty()) trust_.prune(keptIDs);

    const int failing = static_cast<int>(
        std::count_if(reports_.begin(), reports_.end(), [](const auto& r) { return !r.isLoaded; }));
    // Compares counts, not files. Going from 2 failures to 0 and back to 2 warns again, because
    // the zero is remembered, while a different pair of failing files stays quiet.
    if (failing != reportedErrorCount_) {
        reportedErrorCount_ = failing;
        if (failing != 0) {
            Telemetry::log(Telemetry::Level::warning, "screens", "Screen files failed validation",
                           {{"files.failed", failing},
                            {"files.loaded", static_cast<int64_t>(newScreens.size())}});
        }
    }

    // Set before the callbacks run, so a handler that asks for approvals sees fingerprints
    // matching the new screens.
    shownFingerprints_ = std::move(fingerprints);
    // With changed screens the callbacks run in the order onAnyChange, onReload, onChange, and the
    // return leaves out the separate sheet notice.
    if (newScreens != screens_) {
        screens_ = std::move(newScreens);
        onAnyChange();
        std::string line = "Screens: " + std::to_string(screens_.size()) + " loaded from " +
                           plural(names.size(), "file");
        if (failing != 0) line += ", " + std::to_string(failing) + " with errors";
        log(line);
        onReload();
        onChange();
        return;
    }
    if (observed) onAnyChange();
    onReload();
    if (failing != 0) {
        log("Screens: " + std::to_string(failing) + (failing == 1 ? " file has" : " files have") +
            " errors; see Custom Screens below");
    }
    // The screens are the same but an image they draw may not be, so the ids of the screens using
    // a changed sheet are gathered.
    std::set<std::string> ids;
    for (const CustomScreen& screen : screens_) {
        for (const auto& sprite : screen.spriteSheets()) {
            if (sheets.contains(sprite.sheet)) ids.insert(screen.id);
        }
    }
    if (ids.empty()) return;
    std::string sheetList;
    for (const std::string& sheet : sheets) sheetList += (sheetList.empty() ? "" : ", ") + sheet;
    log("Screens: " + sheetList + " changed");
    onSheetChange(ids);
}

std::set<std::string> CustomScreenStore::changedSheets(const std::vector<CustomScreen>& screens) {
    std::map<std::string, FileTime> dates;
    for (const CustomScreen& screen : screens) {
        for (const auto& sprite : screen.spriteSheets()) {
            if (dates.contains(sprite.sheet)) continue;
            std::error_code ec;
            FileTime date = fs::last_write_time(folder_ / sprite.sheet, ec);
            // A missing sheet gets the lowest time, so both its disappearance and its return count
            // as changes.
            dates[sprite.sheet] = ec ? FileTime::min() : date;
        }
    }
    std::set<std::string> changedNames;
    for (const auto& [sheet, date] : dates) {
        auto it = sheetDates_.find(sheet);
        // A sheet seen for the first time is not a change. Since the dates are replaced as a
        // whole, a sheet no screen used at the last reload counts as first seen again.
        if (it != sheetDates_.end() && it->second != date) changedNames.insert(sheet);
    }
    sheetDates_ = std::move(dates);
    return changedNames;
}

void CustomScreenStore::scheduleReload() {
    // The task is kept so that creating or trashing a file can cancel a pending reload before
    // running its own.
    reloadTask_ = services_.scheduler.after(kReloadDelay, [this, life = guard_.lifetime()] {
        if (life.alive()) reload();
    });
}

// The pointer leads into screens_ and is good only until a reload replaces that list. Null when no
// shown screen has the id.
const CustomScreen* CustomScreenStore::screen(std::string_view id) const {
    for (const CustomScreen& screen : screens_) {
        if (screen.id == id) return &screen;
    }
    return nullptr;
}

std::vector<CustomScreen> CustomScreenStore::approvedScreens() const {
    std::vector<CustomScreen> approved;
    for (const CustomScreen& screen : screens_) {
        if (isApproved(screen)) approved.push_back(screen);
    }
    return approved;
}

bool CustomScreenStore::isApproved(const CustomScreen& candidate) const {
    const CustomScreen* held = screen(candidate.id);
    auto it = shownFingerprints_.find(candidate.id);
    // A candidate equal to the shown screen is judged by the stored fingerprint; a different one
    // with the same id is judged on its own content. Comparing addresses first spares
    // approvedScreens a full comparison for each screen.
    if (held && it != shownFingerprints_.end() && (held == &candidate || *held == candidate))
        return trust_.isApproved(candidate.id, it->second.current);
    return trust_.isApproved(candidate);
}

const CustomScreenStore::FileVersion& CustomScreenStore::read(const std::string& name,
                                                              const std::string& id,
                                                              std::string bytes) {
    auto it = versions_.find(name);
    // Identical bytes under the same name reuse the earlier result, so an unchanged file is not
    // parsed again.
    if (it != versions_.end() && it->second.bytes == bytes) return it->second;
    FileVersion version;
    auto result = ScreenParser::parse(bytes, id, name);
    version.screen = std::move(result.screen);
    version.issues = std::move(result.issues);
    if (services_.editorCheck) version.editorProblem = services_.editorCheck(bytes);
    if (version.screen) version.fingerprints = ScreenTrust::fingerprints(*version.screen);
    // Moved last, since the parser and the editor check still need the bytes above.
    version.bytes = std::move(bytes);
    // Replaces the earlier version even when the new one has no screen; the last good screen then
    // survives only in screens_.
    return versions_[name] = std::move(version);
}

Result<fs::path, CustomScreenStore::Error> CustomScreenStore::filePath(
    std::string_view name) const {
    if (auto problem = badName(name)) return fail(*problem);
    std::string file(name);
    // "clock" becomes "clock.json", while "clock.JSON" stays as it is. The file need not exist.
    if (!endsWithJSON(file)) file += ".json";
    return folder_ / file;
}

Result<std::string, CustomScreenStore::Error> CustomScreenStore::createFromTemplate(
    const ScreenTemplate& screenTemplate) {
    return createFile(screenTemplate.id, screenTemplate.json);
}

Result<std::string, CustomScreenStore::Error> CustomScreenStore::createFile(std::string_view base,
                                                                            std::string_view data) {
    if (auto problem = badName(base)) return fail(*problem);
    std::error_code ec;
    fs::create_directories(folder_, ec);
    if (ec) return fail(systemError("Cannot create", folder_, ec.value()));

    std::vector<std::string> existing;
    for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (endsWithJSON(name)) existing.push_back(std::move(name));
    }
    if (ec) existing.clear();
    // Should another program take the chosen name before the open below, or the listing have
    // failed and hidden a clash, the open fails and the error is returned without a second try.
    const std::string id = ScreenTemplate::uniqueName(base, existing);

    // Exclusive creation: an existing file is never overwritten.
    const fs::path file = folder_ / (id + ".json");
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return fail(systemError("Cannot write", file, errno));
    size_t done = 0;
    int error = 0;
    while (done < data.size()) {
        // One write may take only part of the data: of 10000 bytes, 4096 may go first, and the
        // next call starts at offset 4096 with 5904 left.
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved at once, because the close and unlink below may overwrite errno.
            error = errno;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    ::close(fd);
    // Removes the partial file, which a reload would otherwise pick up as a page.
    if (error != 0) {
        ::unlink(file.c_str());
        return fail(systemError("Cannot write", file, error));
    }

    // Reloading here means the screens are current when the id is returned. The id comes back even
    // if the new file fails to parse; its report then holds the issues.
    reloadTask_.cancel();
    reload();
    return id;
}

Result<Unit, CustomScreenStore::Error> CustomScreenStore::moveToTrash(std::string_view fileName) {
    if (auto problem = badName(fileName)) return fail(*problem);
    // The name is used exactly as given; unlike filePath, no extension is added.
    auto moved = moveToTrashAction(folder_ / fs::path(std::string(fileName)));
    if (!moved) return moved;
    // Comes after the move, so a failed move keeps the approval, and before the reload, which
    // consults the approvals. It cannot be left to pruning, which is skipped when this was the
    // last file.
    trust_.revoke(fs::path(std::string(fileName)).stem().string());
    reloadTask_.cancel();
    reload();
    return Unit{};
}

}  // namespace tarn
