#pragma once
// What the editor's status line shows, worked out without a view: the tone of
// the node counter and which of the parser's findings concern the selection.
#include <cstdint>
#include <vector>

#include "screens/custom_screen.h"

namespace tarn {

class ScreenEditorModel;

// The nodes the device holds for a page's widgets.
inline constexpr int64_t kEditorNodeLimit = 108;

enum class NodeCounterTone { secondary, orange, red };

// Grey up to 90, orange up to the limit, red past it.
NodeCounterTone nodeCounterTone(int64_t count);

// The preview's count, else the last one the model saw.
int64_t editorNodeCount(const ScreenEditorModel& model);

// The selected widget's or the header's issues (errors and warnings); with
// the page or nothing selected, only the file's errors.
std::vector<ScreenIssue> visibleIssues(const ScreenEditorModel& model);

}  // namespace tarn
