#pragma once
// The visual editor's reading of a screen file. So far it answers what the
// screen store asks: whether the editor can open a file, and if not, why. A
// file must read without errors, be a JSON object with a "grid" object, and
// place only cards, buttons, bars, sparklines and texts by cell ("at" with 2
// or 4 whole numbers), without "frames". The first failing check is the one
// reported. Pure.
#include <string_view>

#include "base/json_value.h"
#include "base/result.h"
#include "screens/screen_not_editable.h"

namespace tarn {

struct ScreenDocument {
    using NotEditable = ScreenNotEditable;

    JSONObject object;  // the file's top-level object, as written

    static Result<ScreenDocument, NotEditable> parse(std::string_view bytes);
    // The refusal of parse, none when the editor can open the bytes.
    static std::optional<NotEditable> editorProblem(std::string_view bytes);
};

}  // namespace tarn
