#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// Hestrel.UIGridView and its enums Hestrel.Arrangement, Hestrel.HorizontalAlign
// and Hestrel.VerticalAlign.
void RegisterGridViewBindings(script::TypeRegistry& registry);

}  // namespace hestrel
