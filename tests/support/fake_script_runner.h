#pragma once
// Answers every script with the same canned run and records the scripts.
#include <string>
#include <vector>

#include "platform/script_runner.h"

namespace tarn {

class FakeScriptRunner : public ScriptRunner {
public:
    ScriptRun run(const std::string& script) override {
        scripts.push_back(script);
        return answer;
    }
    ScriptRun answer;
    std::vector<std::string> scripts;
};

}  // namespace tarn
