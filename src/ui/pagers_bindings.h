#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// Hestrel.PageView, Hestrel.ScrollViewMove and Hestrel.DragEx: the pagers,
// the banner step mover and the drag forwarder.
void RegisterPagerBindings(script::TypeRegistry& registry);

// Hestrel.DropdownUI, Hestrel.CustomDropdown, Hestrel.Gradient and
// Hestrel.IgnoreRaycast.
void RegisterDropdownGraphicBindings(script::TypeRegistry& registry);

}  // namespace hestrel
