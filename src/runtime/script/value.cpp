/*
 * Answers questions about script values: whether an engine object behind a reference is gone, what
 * a number is as a double, and what to call a value in an error text.
 */
#include "runtime/script/value.h"

#include "runtime/script/class_info.h"

namespace hestrel::script {

// Only the Engine kind keeps a liveness slot in `keep`, so the kind is tested before SlotDead
// reads it. An engine reference with no slot counts as not destroyed.
bool ObjectRef::destroyed() const { return kind == BoxKind::Engine && keep && SlotDead(keep); }

double Value::number() const {
  return std::visit(
      [](const auto& x) -> double {
        using X = std::decay_t<decltype(x)>;
        // bool is arithmetic in C++ and has to be excluded by name; true gives 0.0, like nil or a
        // string.
        if constexpr (std::is_arithmetic_v<X> && !std::is_same_v<X, bool>) return static_cast<double>(x);
        else return 0.0;
      },
      v_);
}

const char* KindName(ValueKind k) {
  switch (k) {
    case ValueKind::Nil: return "nil";
    case ValueKind::Bool: return "boolean";
    case ValueKind::Int8: return "int8";
    case ValueKind::UInt8: return "uint8";
    case ValueKind::Int16: return "int16";
    case ValueKind::UInt16: return "uint16";
    case ValueKind::Int32: return "int32";
    case ValueKind::UInt32: return "uint32";
    case ValueKind::Int64: return "int64";
    case ValueKind::UInt64: return "uint64";
    case ValueKind::Float: return "float";
    case ValueKind::Double: return "double";
    case ValueKind::String: return "string";
    case ValueKind::Bytes: return "bytes";
    case ValueKind::Object: return "object";
    case ValueKind::Function: return "function";
    case ValueKind::Table: return "table";
    case ValueKind::Array: return "array";
  }
  return "?";
}

std::string KindName(const Value& v) {
  // An object without a class reads "object"; a dead Engine.Camera reads "destroyed
  // Engine.Camera".
  if (auto* r = v.get_if<ObjectRef>()) {
    std::string name = r->cls ? r->cls->full_name : "object";
    return r->destroyed() ? "destroyed " + name : name;
  }
  return KindName(v.kind());
}

}  // namespace hestrel::script
