#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// Hestrel.ThreadDownloadFile for scripts.
void RegisterThreadDownloadFileBindings(script::TypeRegistry& registry);

}  // namespace hestrel
