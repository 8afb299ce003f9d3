#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// The conversions, digests, codecs and formats of Hestrel.Util for scripts
// (the class is opened, or re-opened when the paths and logs are there).
void RegisterUtilCodecBindings(script::TypeRegistry& registry);

}  // namespace hestrel
