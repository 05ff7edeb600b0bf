#pragma once
// The generated tables behind MontserratMetrics (montserrat_font_tables.cpp).
#include "pages/montserrat_metrics.h"

namespace tarn::montserrat_tables {

extern const MontserratFontData size14;
extern const MontserratFontData size18;
extern const MontserratFontData size24;
extern const MontserratFontData size34;

}  // namespace tarn::montserrat_tables
