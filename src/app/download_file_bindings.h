#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// DownloadFile, DownloadHandlerEx, and the web request's `downloadHandler`
// (after web::RegisterWebRequestBindings).
void RegisterDownloadFileBindings(script::TypeRegistry& registry);

}  // namespace hestrel
