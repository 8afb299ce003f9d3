#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/script/script_fwd.h"

namespace hestrel {

// Hestrel.NumberRoller (text, the settings, the rolls) and its unit entry
// Hestrel.NumberRoller_UnitConfig.
void RegisterNumberRollerBindings(script::TypeRegistry& registry);

namespace script {
class Value;
}

// A script's amount: a number (truncated toward zero) or decimal text, which
// carries values past 2^53 exactly. NaN counts as 0 and a number past the
// 64-bit range as its nearest end, each with a warning; anything else is an
// error.
std::int64_t RollerAmount(const script::Value& v, std::string_view what);

}  // namespace hestrel
