#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// Hestrel.RichText: the label's properties, its layout read-outs and
// onLinkClick, which takes a script function called with the link argument.
void RegisterRichTextBindings(script::TypeRegistry& registry);

}  // namespace hestrel
