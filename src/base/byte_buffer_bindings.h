#pragma once

namespace hestrel::script {
class TypeRegistry;
}

namespace hestrel {

// Hestrel.ByteBuffer for scripts.
void RegisterByteBufferBindings(script::TypeRegistry& registry);

}  // namespace hestrel
