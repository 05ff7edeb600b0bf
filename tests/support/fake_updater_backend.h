#pragma once
// The system's updater as a test drives it: records each call as a line in
// `calls` and reports whether a check can start when the test says.
#include <functional>
#include <string>
#include <vector>

#include "platform/updater_backend.h"

namespace tarn {

class FakeUpdaterBackend : public UpdaterBackend {
public:
    explicit FakeUpdaterBackend(std::vector<std::string>& calls) : calls_(calls) {}

    void start(bool runNow, MayCheck mayCheck) override {
        calls_.push_back(runNow ? "start" : "created");
        this->mayCheck = std::move(mayCheck);
    }
    bool offersAutomaticChecks() const override { return offersAutomatic; }
    bool checksAutomatically() const override { return automatic; }
    void setChecksAutomatically(bool on) override {
        calls_.push_back(on ? "auto true" : "auto false");
        automatic = on;
    }
    Connection observeCanCheck(std::function<void(bool)> report) override {
        this->report = std::move(report);
        this->report(canCheck);
        return Connection([this] { this->report = nullptr; });
    }
    void checkForUpdates() override { calls_.push_back("check"); }

    bool offersAutomatic = true;
    bool automatic = true;
    // What the first report says.
    bool canCheck = true;
    MayCheck mayCheck;
    std::function<void(bool)> report;

private:
    std::vector<std::string>& calls_;
};

}  // namespace tarn
