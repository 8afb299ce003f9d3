#pragma once

namespace hestrel {

// Adds the script bindings of this folder to the exported classes and its
// components to the template factory; call it before the script host's
// object wakes up.
void AddUiClassRegistrations();

}  // namespace hestrel
