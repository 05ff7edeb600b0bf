#pragma once
// A Shortcuts catalog for views that hand one on, fed by a fake process
// runner: empty until a test loads a listing.
#include "macros/desktop_action_runner.h"
#include "macros/shortcuts_catalog.h"
#include "support/fake_process_runner.h"
#include "support/fake_screenshot_tool.h"
#include "support/fake_workspace.h"
#include "support/manual_scheduler.h"

namespace tarn {

struct ShortcutsCatalogFixture {
    FakeProcessRunner processes;
    FakeWorkspace workspace;
    FakeScreenshotTool screenshots;
    ManualScheduler clock;
    DesktopActionRunner runner{processes, workspace, screenshots, clock};
    ShortcutsCatalog catalog{runner};
};

}  // namespace tarn
