#pragma once
// The app-update controller as the menus see it. There is no update service
// yet: checks stay unavailable, and nothing is started in a test run.
namespace tarn {

class AppUpdater {
public:
    explicit AppUpdater(bool start) : started_(start) {}

    bool canCheckForUpdates() const { return canCheckForUpdates_; }
    bool checksAutomatically() const { return checksAutomatically_; }
    bool started() const { return started_; }

private:
    bool canCheckForUpdates_ = false;
    bool checksAutomatically_ = false;
    bool started_;
};

}  // namespace tarn
