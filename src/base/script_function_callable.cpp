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
  return std::any_cast<T>(&v);
}

}  // namespace

void AddScriptValueConverter(std::type_index type, std::function<Value(const std::any&)> convert) {
  std::lock_guard lock(converters().mutex);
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
  if (auto* x = As<MessageArgs>(v)) {
    script::TypedArray a;
    for (const auto& item : *x) a.items.push_back(ToScriptValue(item));
    return Value(std::move(a));
  }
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
  lua_State* L = fn.state();
  if (!L) return;
  script::ScriptState* state = script::ScriptState::From(L);
  const int base = lua_gettop(L);
  const int n = static_cast<int>(args.size()) + (self && *self ? 1 : 0);
  if (!lua_checkstack(L, n + 3)) throw script::ScriptError("too many arguments for a script call");
  lua_rawgeti(L, LUA_REGISTRYINDEX, state->link()->traceback_ref);
  fn.Push(L);
  try {
    if (self && *self) self->Push(L);
    for (const Value& v : args) script::PushValue(L, v);
  } catch (...) {
    lua_settop(L, base);
    throw;
  }
  if (lua_pcall(L, n, 0, base + 1) != 0) {
    std::string message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "script error";
    lua_settop(L, base);
    throw script::ScriptError(message);
  }
  lua_settop(L, base);
}

void ScriptFunctionCallable::Call(const MessageArgs& args) {
  std::vector<Value> values;
  values.reserve(args.size());
  for (const auto& a : args) values.push_back(ToScriptValue(a));
  CallScriptFunction(fn_, &self_, values);
}

}  // namespace hestrel
