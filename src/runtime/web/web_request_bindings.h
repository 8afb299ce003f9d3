#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel::web {

// Engine.WebRequest and Engine.DownloadHandlerScript. The app adds the
// request's `downloadHandler`, which gives its own handler class.
void RegisterWebRequestBindings(script::TypeRegistry& registry);

}  // namespace hestrel::web
