#pragma once

namespace hestrel::script {
class TypeRegistry;
}  // namespace hestrel::script

namespace hestrel {

// Hestrel.AppConst (every field read and write, Reset) and AppInfo (global:
// the identity, partly settable).
void RegisterAppConstBindings(script::TypeRegistry& registry);

}  // namespace hestrel
