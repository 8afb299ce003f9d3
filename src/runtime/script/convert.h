#pragma once

// Everything that converts between script values and native types, and
// calls script functions with them. Include this; the parts are:
//   conversions.h  Convert<T>, one decayed native type
//   arg_rules.h    Arg<P> and Ret<R>, parameters and results as declared
//   delegates.h    make_delegate, delegate objects, std::function parameters
//   script_call.h  the bodies of ScriptFunction's call templates

#include "runtime/script/arg_rules.h"      // IWYU pragma: export
#include "runtime/script/conversions.h"    // IWYU pragma: export
#include "runtime/script/delegates.h"      // IWYU pragma: export
#include "runtime/script/lua_call.h"       // IWYU pragma: export
#include "runtime/script/script_call.h"    // IWYU pragma: export
