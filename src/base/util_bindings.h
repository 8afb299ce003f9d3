#pragma once

namespace hestrel::script {
class TypeRegistry;
}  // namespace hestrel::script

namespace hestrel {

// Hestrel.Util's paths, log functions, file helpers and device helpers (the
// class is opened, or re-opened next to the codecs).
void RegisterUtilBindings(script::TypeRegistry& registry);

}  // namespace hestrel
