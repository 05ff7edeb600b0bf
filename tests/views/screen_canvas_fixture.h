#pragma once
// One editor model over a small screen and its canvas at 720 points (scale
// 1.5): a bar reading 73 %, a button with the play icon, a selected card, and
// three free cells in a 3 x 2 grid.
#include <memory>

#include "editor/editor_model_fixture.h"
#include "views/screen_canvas.h"

namespace tarn {

constexpr const char* kCanvasScreen = R"({"title": "Demo", "grid": {"cols": 3, "rows": 2}, "widgets": [
  {"type": "bar", "at": [0, 0], "value": "73%"},
  {"type": "button", "at": [1, 0], "icon": "play", "label": "Go",
   "action": {"kind": "openURL", "url": "https://example.com"}},
  {"type": "card", "at": [0, 1, 1, 1], "caption": "CPU", "value": "12"}
]})";

struct ScreenCanvasFixture : EditorModelFixture {
    std::unique_ptr<ScreenCanvas> canvas;

    void makeCanvas() {
        open(kCanvasScreen);
        canvas = std::make_unique<ScreenCanvas>(*model);
        canvas->resize(720, 480);
    }
};

}  // namespace tarn
