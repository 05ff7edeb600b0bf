#pragma once
// Draws the editor's page as the canvas shows it, for the canvas and for
// measuring how long a page takes.
class QPainter;
class QPalette;

#include "screens/template.h"

namespace tarn {

class ScreenEditorModel;

// The whole page from the painter's origin, 480 x 320 times scale points.
void paintScreenCanvas(QPainter& painter, const ScreenEditorModel& model,
                       const Template::Values& values, double scale, const QPalette& palette);

}  // namespace tarn
