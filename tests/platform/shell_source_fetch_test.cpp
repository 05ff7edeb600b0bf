// Shell sources of custom screens run through the real /bin/sh.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <regex>
#include <thread>

#include "platform/linux/posix_process_runner.h"
#include "screens/screen_data_fetcher.h"
#include "support/fake_builtin_reader.h"
#include "support/fake_http_client.h"
#include "support/manual_scheduler.h"
#include "support/temp_dir.h"

using namespace std::chrono_literals;

namespace tarn {
namespace {

using Failure = ScreenDataFetcher::Failure;
namespace fs = std::filesystem;

// Live (not zombie) processes of a process group.
std::vector<pid_t> groupMembers(pid_t group) {
    std::vector<pid_t> members;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    while (dirent* entry = ::readdir(proc.get())) {
        // atoi gives 0 for names that are not numbers, which drops the other entries of /proc.
        pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        // A process can end between the listing and this read. The line is then empty, has no
        // parenthesis, and the entry is skipped.
        std::getline(stat, line);
        // The command name stands in parentheses and may itself hold spaces or parentheses, so the
        // fields are counted from the last one. In "42 (a) b) S 1 42" the rest is "S 1 42": state,
        // parent, group.
        auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 2));
        std::string state;
        pid_t parent = 0, pgrp = 0;
        rest >> state >> parent >> pgrp;
        // A zombie has already ended and just waits for its parent to collect it, so it does not
        // count as alive.
        if (pgrp == group && state != "Z") members.push_back(pid);
    }
    return members;
}

class ShellSourceFetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
            const char* value = ::getenv(name);
            // An empty optional marks a variable that was not set, so TearDown can unset it again
            // and not leave it as an empty string.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    // The fetch answers through the manual scheduler, so this loop has to keep running pending
    // tasks until the result is there. The 20 s cap lies above the default timeout of 10 s: a late
    // answer still arrives, and a lost one fails the test without hanging it.
    ScreenDataFetcher::FetchResult fetch(const std::string& command,
                                         std::set<std::string> paths = {}, double timeout = 10) {
        ScreenDataFetcher fetcher(runner, http, builtins, timeout);
        // The id "s" is the key of the whole value in the result; a JSON path follows it after a
        // dot, as in "s.a.b".
        CustomScreen::DataSource source{"s", CustomScreen::DataSource::Shell{command}, 5, {}};
        std::optional<ScreenDataFetcher::FetchResult> result;
        auto handle = fetcher.fetch(source, paths, true, [&](auto r) { result = std::move(r); });
        auto end = std::chrono::steady_clock::now() + 20s;
        while (!result && std::chrono::steady_clock::now() < end) {
            scheduler.runPending();
            std::this_thread::sleep_for(2ms);
        }
        EXPECT_TRUE(result) << "no answer for " << command;
        return result ? std::move(*result) : fail(Failure{"no answer"});
    }

    // The whole value, or the failure's message.
    std::string wholeValue(const std::string& command) {
        auto result = fetch(command);
        // The two prefixes keep a failure of the whole fetch apart from a failure stored under the
        // one key.
        if (!result.ok()) return "failure:" + result.error().message;
        const auto& value = result->at("s");
        if (const auto* failure = std::get_if<Failure>(&value))
            return "key failure:" + failure->message;
        return std::get<std::string>(value);
    }

    bool folderEmpty(const std::filesystem::path& folder) {
        return std::filesystem::is_empty(folder);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
    TempDir runtime;
    ManualScheduler scheduler;
    // Takes the scheduler by reference, so it has to be declared after it.
    PosixProcessRunner runner{scheduler};
    FakeHttpClient http;
    FakeBuiltinReader builtins;
};

TEST_F(ShellSourceFetchTest, OutputsAndEveryKindOfEnd) {
    // On success the value is the first line that is not blank, trimmed. On failure standard
    // output is ignored and the first such line of standard error follows the exit code; if there
    // is none, the bare status remains, which for a killed shell is the signal number, 9. The byte
    // 351 octal is not valid UTF-8 and becomes U+FFFD.
    struct Case {
        std::string command, expected;
    } cases[] = {
        {"printf '\\n\\n  21.5 °C\\nmore\\n'", "21.5 °C"},
        {"printf '\\n  \\n'", "failure:printed nothing"},
        {"true", "failure:printed nothing"},
        {"echo out; printf '\\nboom\\nmore\\n' >&2; exit 3", "failure:exit 3: boom"},
        {"echo out; exit 3", "failure:exit status 3"},
        {"echo ' ' >&2; exit 3", "failure:exit status 3"},
        {"kill -KILL $$", "failure:exit status 9"},
        {"echo hi | tr a-z A-Z", "HI"},
        {"echo \"$PATH\"", "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"},
        // Standard input is the null device: nothing to read, no terminal.
        {"read line; echo \"[$line]\"", "[]"},
        {"printf 'caf\\351\\n'", "caf\uFFFD"},
        // A background child that keeps the output open does not hold up the result.
        {"sleep 5 & echo early", "early"},
    };
    for (const auto& c : cases) {
        auto started = std::chrono::steady_clock::now();
        EXPECT_EQ(wholeValue(c.command), c.expected) << c.command;
        // Three seconds is less than the five that the background sleep takes, so waiting for it
        // would fail here.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << c.command;
        EXPECT_TRUE(folderEmpty(runtime.path())) << c.command;
    }
}

TEST_F(ShellSourceFetchTest, JsonPathsAndTheOutputLimit) {
    auto json = fetch(R"(echo '{"a": {"b": [10, 20]}}')", {"a.b[1]", "a.b", "a", "a.c", "x"});
    ASSERT_TRUE(json.ok());
    // A list of plain values is joined with spaces, and a path that fails puts its failure under
    // its own key without touching the others.
    EXPECT_EQ(json->at("s.a.b[1]"), ScreenDataFetcher::KeyResult("20"));
    EXPECT_EQ(json->at("s.a.b"), ScreenDataFetcher::KeyResult("10 20"));
    EXPECT_EQ(json->at("s.a"),
              ScreenDataFetcher::KeyResult(Failure{"\"a\" is an object or a list, not a value"}));
    EXPECT_EQ(json->at("s.a.c"), ScreenDataFetcher::KeyResult(Failure{"no \"c\" under \"a\""}));
    EXPECT_EQ(json->at("s.x"),
              ScreenDataFetcher::KeyResult(Failure{"no \"x\" at the top of the JSON"}));

    // 70,000 bytes of JSON: only the first 65,536 are read.
    auto longer =
        fetch(R"(printf '{"v": "'; head -c 70000 /dev/zero | tr '\0' x; printf '"}\n')", {"v"});
    ASSERT_TRUE(longer.ok());
    // The cut falls inside the long string, so the closing quote and brace are lost and the text
    // no longer parses. The raw value is still there in full, up to the limit.
    EXPECT_EQ(std::get<std::string>(longer->at("s")).size(), 65536u);
    EXPECT_EQ(longer->at("s.v"), ScreenDataFetcher::KeyResult(Failure{"the output is not JSON"}));
}

TEST_F(ShellSourceFetchTest, OutputFilesArePrivateFreshAndAlwaysRemoved) {
    // The command sees its own two files while it runs.
    std::string listed = wholeValue("cd \"$XDG_RUNTIME_DIR\" && stat -c '%a %n' * | tr '\\n' ' '");
    // The back reference requires both files to carry the same id. The shell's star sorts .err
    // before .out, and tr turns the last newline into the space at the end.
    std::regex names(
        "600 tarn-source-([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})\\.err "
        "600 tarn-source-\\1\\.out");
    EXPECT_TRUE(std::regex_match(listed, names)) << listed;
    EXPECT_TRUE(folderEmpty(runtime.path()));

    // Without a runtime folder: a private one in the temporary folder, removed too.
    TempDir temporary;
    ::unsetenv("XDG_RUNTIME_DIR");
    ::setenv("TMPDIR", temporary.path().c_str(), 1);
    // The link of descriptor 1 leads to the file that takes the output, so its parent is the
    // folder made for this command.
    std::string folder =
        wholeValue("d=$(dirname \"$(readlink /proc/$$/fd/1)\"); stat -c '%a %n' \"$d\"");
    EXPECT_EQ(folder.substr(0, 4), "700 ") << folder;
    // Position 4 comes right after "700 ", so the path begins with the temporary folder.
    EXPECT_EQ(folder.find(temporary.path().string() + "/tarn-"), 4u) << folder;
    EXPECT_TRUE(folderEmpty(temporary.path()));

    ::setenv("TMPDIR", (temporary.path() / "missing").c_str(), 1);
    // With nowhere to put the output, the fetch fails with its own message and the text never
    // appears.
    EXPECT_EQ(wholeValue("echo never"),
              "failure:could not create a temporary file for the command's output");
}

TEST_F(ShellSourceFetchTest, TimeOutEndsEveryProcessOfTheGroup) {
    // It lies in the folder that is checked for leftovers, so the test removes it before that
    // check.
    auto pidFile = runtime.path() / "pid";
    // A pipeline, a background child and one that ignores SIGTERM.
    std::string command = "echo $$ > '" + pidFile.string() +
                          "'; sleep 30 & (trap '' TERM; sleep 30) & sleep 30 | cat";
    auto started = std::chrono::steady_clock::now();
    auto result = fetch(command, {}, 1);
    auto took = std::chrono::steady_clock::now() - started;
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message, "timed out after 1 s");
    EXPECT_GE(took, 1s);
    EXPECT_LT(took, 10s);  // far short of the 30 s its processes would take

    std::ifstream in(pidFile);
    pid_t group = 0;
    ASSERT_TRUE(in >> group);
    // The result may arrive a moment before the last process is gone, so the group is polled for a
    // while and not checked once.
    auto end = std::chrono::steady_clock::now() + 5s;
    while (!groupMembers(group).empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(groupMembers(group).empty());
    std::filesystem::remove(pidFile);
    EXPECT_TRUE(folderEmpty(runtime.path()));

    auto fraction = fetch("sleep 5", {}, 0.3);
    ASSERT_FALSE(fraction.ok());
    // The limit is written as short as it goes: 0.3 here, and 1 without decimals above.
    EXPECT_EQ(fraction.error().message, "timed out after 0.3 s");
}

TEST_F(ShellSourceFetchTest, ABackgroundChildEndsWithTheCommand) {
    // The shell's own id is the group's.
    auto result = fetch("sleep 100 & echo $$");
    ASSERT_TRUE(result.ok());
    // The first line of output is the shell's process id, which is needed to look for the sleep
    // left behind.
    const pid_t group = std::stoi(std::get<std::string>(result->at("s")));
    // Two seconds against a sleep of 100: the child has to be ended, it cannot have finished by
    // itself.
    auto end = std::chrono::steady_clock::now() + 2s;
    while (!groupMembers(group).empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(groupMembers(group).empty());
}

TEST_F(ShellSourceFetchTest, AFloodOfOutputStopsAtTheFileSizeLimit) {
    // Twice the 65,536 bytes that are read, 131,072, so the limit on the file does not cut into
    // what is used.
    constexpr long kLimit = 2 * 65536;
    auto started = std::chrono::steady_clock::now();
    auto flood = fetch("yes");
    ASSERT_FALSE(flood.ok());
    // Just the start is compared, because the rest depends on whether anything was printed to
    // standard error.
    EXPECT_TRUE(flood.error().message.starts_with("exit ")) << flood.error().message;
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);

    // The shell tells how far the file grew once yes was stopped.
    const auto sizeFile = runtime.path() / "size";
    // The limit stops yes while the shell goes on. Its output file is full by then, so the size
    // goes to a file of its own. stat needs -L to measure the file behind the descriptor's link
    // and not the link.
    auto size =
        wholeValue("yes; s=$(stat -L -c %s /proc/$$/fd/1); echo $s > '" + sizeFile.string() + "'");
    // The command ends with a successful echo, so this time the flood's first line is the value
    // and not a failure.
    EXPECT_EQ(size, "y");
    long grown = 0;
    EXPECT_TRUE(std::ifstream(sizeFile) >> grown);
    EXPECT_EQ(grown, kLimit);
    fs::remove(sizeFile);
    EXPECT_TRUE(folderEmpty(runtime.path()));
}

}  // namespace
}  // namespace tarn
