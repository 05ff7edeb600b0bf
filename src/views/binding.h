#pragma once
// Binding moved down to base so that view models without a toolkit take it too.
#include "base/binding.h"
