#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// DownloadFile, DownloadHandlerEx and the engine's web request
// (Engine.WebRequest, Engine.DownloadHandlerScript) they return.
void RegisterDownloadFileBindings(script::TypeRegistry& registry);

}  // namespace hestrel
