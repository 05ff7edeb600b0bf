#pragma once
// Runs scripts that ask media players what they play and move them. A run is
// bounded: one that has not ended within kTimeLimit is ended and reported as
// not finished, like one that could not start.
#include <chrono>
#include <optional>
#include <string>

namespace tarn {

struct ScriptRun {
    // None when the script could not run or did not end in time.
    std::optional<int> exitStatus;
    std::string output;       // standard output, as bytes
    std::string errorOutput;  // standard error, as bytes
};

class ScriptRunner {
public:
    static constexpr std::chrono::seconds kTimeLimit{10};

    virtual ~ScriptRunner() = default;
    // Blocks until the script has ended; call it off the main thread.
    virtual ScriptRun run(const std::string& script) = 0;
};

// Where no script host exists: every script fails to start.
class UnavailableScriptRunner final : public ScriptRunner {
public:
    ScriptRun run(const std::string&) override { return {}; }
};

}  // namespace tarn
