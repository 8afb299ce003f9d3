#pragma once

// The engine's math types as script values. conversions.h marks them (so
// that no file can convert one unmarked); this header stays for the files
// that name the math types and their conversions together.

#include "runtime/core/math.h"
#include "runtime/script/convert.h"
