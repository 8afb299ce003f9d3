#pragma once

// Native code's references to script functions and tables
// (script_ref_types.h), with the bodies of their call templates. A file that
// calls a script function includes this header, and it is enough.

#include "runtime/script/script_ref_types.h"
#include "runtime/script/script_call.h"  // IWYU pragma: export
#include "runtime/script/delegates.h"    // IWYU pragma: export (results that are callbacks)
