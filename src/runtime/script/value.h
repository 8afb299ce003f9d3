#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "runtime/script/script_ref_types.h"

namespace hestrel::script {

struct ClassInfo;

// Bytes handed to or from scripts as one binary-safe script string.
struct ScriptBytes {
  std::vector<std::uint8_t> data;

  ScriptBytes() = default;
  explicit ScriptBytes(std::vector<std::uint8_t> d) : data(std::move(d)) {}
  explicit ScriptBytes(std::string_view s) : data(s.begin(), s.end()) {}
  std::string_view view() const {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
  }
  bool operator==(const ScriptBytes&) const = default;
};

enum class BoxKind : std::uint8_t {
  Value,     // a copy of a value type, stored inline
  Shared,    // owned (or co-owned) through a shared_ptr
  Engine,    // an engine object, reached through its liveness slot
  Borrowed,  // a native object that outlives the scripts (singletons)
};

// A native object as a script value: its class, its address as that class,
// and what keeps it (the object, its liveness slot, or nothing).
struct ObjectRef {
  const ClassInfo* cls = nullptr;
  void* ptr = nullptr;
  std::shared_ptr<void> keep;
  BoxKind kind = BoxKind::Borrowed;

  bool destroyed() const;
  bool operator==(const ObjectRef& o) const { return ptr == o.ptr && cls == o.cls; }
};

class Value;

// A typed array from a script table: the element's kind and the elements.
struct TypedArray {
  const ClassInfo* element = nullptr;  // null for primitive elements
  std::vector<Value> items;
};

// Every kind of value the bridge converts, as one type for the run-time paths
// (CallFunction, collected results, the reflection invokers). The kinds keep
// their native width, so {"int", 3} and a plain 3 stay apart.
enum class ValueKind : std::uint8_t {
  Nil, Bool, Int8, UInt8, Int16, UInt16, Int32, UInt32, Int64, UInt64, Float, Double,
  String, Bytes, Object, Function, Table, Array,
};

class Value {
 public:
  using Storage = std::variant<std::monostate, bool, std::int8_t, std::uint8_t, std::int16_t,
                               std::uint16_t, std::int32_t, std::uint32_t, std::int64_t,
                               std::uint64_t, float, double, std::string, ScriptBytes, ObjectRef,
                               ScriptFunction, ScriptTable, std::shared_ptr<TypedArray>>;

  Value() = default;
  template <class T>
    requires std::is_constructible_v<Storage, T&&> && (!std::is_same_v<std::decay_t<T>, Value>) &&
             (!std::is_same_v<std::decay_t<T>, const char*>)
  Value(T&& v) : v_(std::forward<T>(v)) {}  // NOLINT: implicit by design
  Value(const char* s) : v_(std::string(s)) {}  // NOLINT
  Value(TypedArray a) : v_(std::make_shared<TypedArray>(std::move(a))) {}  // NOLINT

  ValueKind kind() const { return static_cast<ValueKind>(v_.index()); }
  bool is_nil() const { return kind() == ValueKind::Nil; }
  bool is_number() const { return kind() >= ValueKind::Int8 && kind() <= ValueKind::Double; }
  // Any numeric kind as a double.
  double number() const;

  template <class T>
  const T* get_if() const { return std::get_if<T>(&v_); }
  template <class T>
  const T& get() const { return std::get<T>(v_); }
  const TypedArray* array() const {
    auto* p = std::get_if<std::shared_ptr<TypedArray>>(&v_);
    return p ? p->get() : nullptr;
  }
  const Storage& storage() const { return v_; }

 private:
  Storage v_;
};

// "nil", "int32", "Engine.Transform", ... for error texts.
std::string KindName(const Value& v);
const char* KindName(ValueKind k);

}  // namespace hestrel::script
