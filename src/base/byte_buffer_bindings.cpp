#include "base/byte_buffer_bindings.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/byte_buffer.h"
#include "runtime/script/type_registry.h"

namespace hestrel {

namespace {

using script::ScriptBytes;
using script::Value;
using Bytes = ByteBuffer::Bytes;

// A script number as an integer of the wire: truncated toward zero, then the
// low bits of the width, so -1 writes all ones and 65535 fits a short. NaN and
// the infinities write 0.
std::uint64_t LowBits(double d) {
  if (!std::isfinite(d)) return 0;
  const double t = std::trunc(d);
  constexpr double k2p63 = 9223372036854775808.0;
  constexpr double k2p64 = 18446744073709551616.0;
  if (t >= -k2p63 && t < k2p63) return static_cast<std::uint64_t>(static_cast<std::int64_t>(t));
  // Beyond 64 bits: the value modulo 2^64. fmod is exact, and so is the
  // sum, as such values are multiples of 2^11.
  double m = std::fmod(t, k2p64);
  if (m < 0) m += k2p64;
  return static_cast<std::uint64_t>(m);  // now in [0, 2^64)
}

// A binary string or a byte array gives a reader; nil a writer.
std::shared_ptr<ByteBuffer> NewFrom(const Value& bytes) {
  if (bytes.is_nil()) return std::make_shared<ByteBuffer>();
  if (const auto* s = bytes.get_if<std::string>()) return std::make_shared<ByteBuffer>(Bytes(s->begin(), s->end()));
  if (const auto* b = bytes.get_if<ScriptBytes>()) return std::make_shared<ByteBuffer>(b->data);
  if (const Bytes* b = script::ByteArrayIn(bytes)) return std::make_shared<ByteBuffer>(*b);
  throw script::ArgError(1, "string or byte array expected, got " + script::KindName(bytes));
}

}  // namespace

void RegisterByteBufferBindings(script::TypeRegistry& registry) {
  registry.Class<ByteBuffer>("Hestrel.ByteBuffer")
      .Constructor([]() { return std::make_shared<ByteBuffer>(); })
      .Constructor([](const Value& bytes) { return NewFrom(bytes); })
      .Method("WriteByte", [](ByteBuffer& b, double v) { b.WriteByte(static_cast<std::uint8_t>(LowBits(v))); })
      .Method("WriteShort", [](ByteBuffer& b, double v) { b.WriteShort(static_cast<std::uint16_t>(LowBits(v))); })
      .Method("WriteInt", [](ByteBuffer& b, double v) { b.WriteInt(static_cast<std::int32_t>(LowBits(v))); })
      .Method("WriteLong", [](ByteBuffer& b, double v) { b.WriteLong(static_cast<std::int64_t>(LowBits(v))); })
      .Method("WriteFloat", [](ByteBuffer& b, float v) { b.WriteFloat(v); })
      .Method("WriteDouble", [](ByteBuffer& b, double v) { b.WriteDouble(v); })
      .Method("WriteString", [](ByteBuffer& b, std::string_view v) { b.WriteString(v); })
      // Binary strings and byte arrays (what ReadBytes and ToBytes give).
      .Method("WriteBytes", [](ByteBuffer& b, const Bytes& v) { b.WriteBytes(v); })
      .Method("WriteBuffer", [](ByteBuffer& b, const ScriptBytes& v) { b.WriteBytes(v.data); })
      .Method("ReadByte", &ByteBuffer::ReadByte)
      .Method("ReadShort", &ByteBuffer::ReadShort)
      .Method("ReadInt", &ByteBuffer::ReadInt)
      .Method("ReadLong", &ByteBuffer::ReadLong)
      .Method("ReadFloat", &ByteBuffer::ReadFloat)
      .Method("ReadDouble", &ByteBuffer::ReadDouble)
      .Method("ReadString", &ByteBuffer::ReadString)
      .Method("ReadBytes", &ByteBuffer::ReadBytes)
      .Method("ReadBuffer", [](ByteBuffer& b) { return ScriptBytes(b.ReadBytes()); })
      .Method("ToBytes", &ByteBuffer::ToBytes)
      .Method("Flush", &ByteBuffer::Flush)
      .Method("Close", &ByteBuffer::Close);
}

}  // namespace hestrel
