#pragma once
// The quote type lives with the page builders, which draw it.
#include "pages/stock_quote.h"
