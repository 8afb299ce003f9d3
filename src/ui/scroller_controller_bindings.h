#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// Hestrel.ScrollerController, Hestrel.CellView and the scroller they use,
// Hestrel.EnhancedScroller.
void RegisterScrollerControllerBindings(script::TypeRegistry& registry);

}  // namespace hestrel
