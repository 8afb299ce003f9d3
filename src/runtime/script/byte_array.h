#pragma once

#include <cstdint>
#include <vector>

#include "runtime/script/lua.h"
#include "runtime/script/value.h"

namespace hestrel::script {

class ScriptState;

// The native byte array scripts get wherever a member gives bytes
// (ByteBuffer.ReadBytes and ToBytes, Util.ReadBytes, ...): `Engine.ByteArray`,
// with `Length` (and `#`), its bytes by position 1..Length (read and
// written as numbers 0..255) and `ToBinaryString()`. Every parameter that
// takes bytes takes it, as it takes a binary string. Bound into every state.
struct ByteArray {
  std::vector<std::uint8_t> data;
};

// Reading and making them: ByteArrayAt, ByteArrayIn, PushByteArray and
// ByteArrayValue in conversions.h.
bool IsByteArrayClass(const ClassInfo* cls);

namespace detail {
// Called once by every new state.
void InstallByteArray(ScriptState& state);
}  // namespace detail

}  // namespace hestrel::script
