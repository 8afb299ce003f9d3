/*
 * Turns native message arguments into script values and calls a script function with them. Each
 * element is tried against the built-in kinds first, then against a shared table of converters
 * that other modules fill by type. The table has its own lock, so converters can be added while
 * another thread looks one up.
 */
#include "base/script_function_callable.h"

#include <map>
#include <mutex>
#include <string>

#include "base/message_center.h"
#include "runtime/script/convert.h"
#include "runtime/script/errors.h"
#include "runtime/script/script_state.h"

namespace hestrel {

namespace {

using script::Value;

struct Converters {
  std::mutex mutex;
  std::map<std::type_index, std::function<Value(const std::any&)>> by_type;
};

Converters& converters() {
  static Converters c;
  return c;
}

template <class T>
const T* As(const std::any& v) {
  // Matches the stored type exactly, with no numeric conversion: a long is not found as an int or
  // a long long, even where the sizes agree. That is why each number type has its own test below.
  return std::any_cast<T>(&v);
}

}  // namespace

void AddScriptValueConverter(std::type_index type, std::function<Value(const std::any&)> convert) {
  std::lock_guard lock(converters().mutex);
  // A second converter for the same type replaces the first.
  converters().by_type[type] = std::move(convert);
}

Value ToScriptValue(const std::any& v) {
  if (!v.has_value()) return {};
  if (auto* x = As<Value>(v)) return *x;
  if (auto* x = As<bool>(v)) return *x;
  if (auto* x = As<int>(v)) return static_cast<std::int32_t>(*x);
  if (auto* x = As<long>(v)) return static_cast<std::int64_t>(*x);
  if (auto* x = As<long long>(v)) return static_cast<std::int64_t>(*x);
  if (auto* x = As<unsigned>(v)) return static_cast<std::uint32_t>(*x);
  if (auto* x = As<std::uint8_t>(v)) return *x;
  if (auto* x = As<std::int16_t>(v)) return *x;
  if (auto* x = As<std::uint16_t>(v)) return *x;
  if (auto* x = As<float>(v)) return *x;
  if (auto* x = As<double>(v)) return *x;
  if (auto* x = As<std::string>(v)) return *x;
  if (auto* x = As<const char*>(v)) return *x ? Value(std::string(*x)) : Value();
  if (auto* x = As<script::ScriptBytes>(v)) return *x;
  if (auto* x = As<std::vector<std::uint8_t>>(v)) return script::ScriptBytes(*x);
  if (auto* x = As<script::ScriptFunction>(v)) return *x ? Value(*x) : Value();
  if (auto* x = As<script::ScriptTable>(v)) return *x ? Value(*x) : Value();
  // Converts nested arrays by recursion. An empty element becomes a nil item and keeps its place,
  // so three elements stay three items.
  if (auto* x = As<MessageArgs>(v)) {
    script::TypedArray a;
    for (const auto& item : *x) a.items.push_back(ToScriptValue(item));
    return Value(std::move(a));
  }
  // The converter is copied out under the lock and run after it, so it may call ToScriptValue
  // itself without locking the same mutex twice.
  std::function<Value(const std::any&)> convert;
  {
    std::lock_guard lock(converters().mutex);
    if (auto it = converters().by_type.find(std::type_index(v.type())); it != converters().by_type.end())
      convert = it->second;
  }
  return convert ? convert(v) : Value();
}

void CallScriptFunction(const script::ScriptFunction& fn, const script::ScriptTable* self,
                        const std::vector<Value>& args) {
  if (fn) fn.CallValues(self, args);
}

void ScriptFunctionCallable::Call(const MessageArgs& args) {
  std::vector<Value> values;
  values.reserve(args.size());
  // One value is pushed per element, nil included, so an unknown kind does not shift the arguments
  // after it.
  for (const auto& a : args) values.push_back(ToScriptValue(a));
  CallScriptFunction(fn_, &self_, values);
}

}  // namespace hestrel
