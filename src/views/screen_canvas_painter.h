#pragma once
// Draws the editor's page as the canvas shows it, for the canvas and for
// measuring how long a page takes.
class QPainter;
class QPalette;
class QRectF;

#include "screens/template.h"

namespace tarn {

class ScreenEditorModel;
struct ScreenRect;

// A page rectangle in the canvas's points.
QRectF canvasRect(const ScreenRect& rect, double scale);

// The whole page from the painter's origin, 480 x 320 times scale points.
void paintScreenCanvas(QPainter& painter, const ScreenEditorModel& model,
                       const Template::Values& values, double scale, const QPalette& palette);

}  // namespace tarn
