#pragma once
// Source tries for views whose tests never run one: every service is a fake.
#include "base/scheduler.h"
#include "editor/source_picker.h"
#include "screens/screen_data_fetcher.h"
#include "support/fake_builtin_reader.h"
#include "support/fake_http_client.h"
#include "support/fake_process_runner.h"

namespace tarn {

struct IdleSourceTries {
    explicit IdleSourceTries(Scheduler& scheduler) : tries(fetcher, scheduler) {}

    FakeProcessRunner processes;
    FakeHttpClient http;
    FakeBuiltinReader builtins;
    ScreenDataFetcher fetcher{processes, http, builtins};
    SourceTries tries;
};

}  // namespace tarn
