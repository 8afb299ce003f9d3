#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel {

// Hestrel.EncryptionFile and Hestrel.XXTeaFile.
void RegisterEncryptionFileBindings(script::TypeRegistry& registry);

}  // namespace hestrel
