#include "base/message_center_bindings.h"

#include <memory>
#include <string>
#include <typeindex>

#include "base/message_center.h"
#include "base/script_function_callable.h"
#include "runtime/script/convert.h"
#include "runtime/script/guarded_entry.h"
#include "runtime/script/script_state.h"
#include "runtime/script/type_registry.h"

namespace hestrel {

namespace {

using script::ScriptFunction;
using script::ScriptTable;
using script::Value;

// What scripts hold for a native handler.
struct CSFunctionObject {
  CSFunction fn;
};

// A native handler over a script function: the array's elements become the
// function's arguments, self first when given.
CSFunction FromScript(ScriptFunction fn, ScriptTable self) {
  if (!fn) return {};
  auto callable = std::make_shared<ScriptFunctionCallable>(std::move(fn), std::move(self));
  return [callable](const MessageArgs& args) { callable->Call(args); };
}

std::shared_ptr<CSFunctionObject> WrapNative(const CSFunction& fn) {
  if (!fn) return nullptr;
  return std::make_shared<CSFunctionObject>(CSFunctionObject{fn});
}

MessageArgs Pack(lua_State* L, int first) {
  MessageArgs args;
  for (int i = first, top = lua_gettop(L); i <= top; ++i) args.emplace_back(script::ToValue(L, i));
  return args;
}

// Runs `work` for the script member `member`; false with `error` set when it
// threw. The entry functions below call it in a frame of their own so that no
// C++ object is alive when the error is raised.
template <class F>
bool Guarded(const char* member, std::string& error, F&& work) {
  return script::GuardedEntry(
      [&] {
        work();
        return true;
      },
      [&](std::exception_ptr failure) {
        try {
          std::rethrow_exception(failure);
        } catch (const script::ArgError& e) {
          error = "bad argument #" + std::to_string(e.index()) + " to '" + member + "' (" + e.what() + ")";
        } catch (const std::exception& e) {
          error = std::string(member) + ": " + e.what();
        } catch (...) {
          error = std::string(member) + ": unknown failure";
        }
        return false;
      });
}

MessageFuncRef FuncArg(lua_State* L) {
  MessageFuncRef func = script::Convert<std::shared_ptr<MessageFunc>>::Get(L, 1);
  if (!func) throw script::ArgError(1, "MessageFunc expected, got nil");
  return func;
}

bool PostWork(lua_State* L, std::string& error) {
  return Guarded("MessageCenter.Post", error, [L] {
    if (lua_type(L, 1) != LUA_TSTRING) throw script::ArgError(1, std::string("string expected, got ") + luaL_typename(L, 1));
    std::size_t n = 0;
    const char* name = lua_tolstring(L, 1, &n);
    MessageCenter::Post(std::string(name, n), Pack(L, 2));
  });
}

bool CallWork(lua_State* L, std::string& error) {
  return Guarded("MessageCenter.Call", error, [L] {
    MessageFuncRef func = FuncArg(L);  // the function is checked before the values
    MessageCenter::Call(std::move(func), Pack(L, 2));
  });
}

// Exactly two arguments, as the one overload alone would let more through.
bool RegisterWork(lua_State* L, std::string& error) {
  return Guarded("MessageCenter.Register", error, [L] {
    const int n = lua_gettop(L);
    if (n != 2) throw script::ArgError(n < 2 ? n + 1 : 3, "2 arguments expected, got " + std::to_string(n));
    const std::string name = script::Convert<std::string>::Get(L, 1);
    MessageCenter::Register(name, script::Convert<std::shared_ptr<MessageFunc>>::Get(L, 2));
  });
}

bool FuncCallWork(lua_State* L, std::string& error) {
  return Guarded("MessageFunc.Call", error, [L] { FuncArg(L)->Call(Pack(L, 2)); });
}

// The error carries the script's position, as the bound members' do.
template <bool (*Work)(lua_State*, std::string&)>
int Entry(lua_State* L) {
  std::string& error = script::ScriptState::From(L)->pending_error();
  if (Work(L, error)) return 0;
  return script::RaiseWithPosition(L, error);
}

}  // namespace

void RegisterMessageCenterBindings(script::TypeRegistry& registry) {
  registry.Class<CSFunctionObject>("CSFunction")
      .Constructor([](ScriptFunction fn) {
        if (!fn) throw script::ArgError(1, "function expected, got nil");
        return std::make_shared<CSFunctionObject>(CSFunctionObject{FromScript(std::move(fn), {})});
      })
      .Constructor([](ScriptFunction fn, ScriptTable self) {
        if (!fn) throw script::ArgError(1, "function expected, got nil");
        return std::make_shared<CSFunctionObject>(CSFunctionObject{FromScript(std::move(fn), std::move(self))});
      });

  registry.Class<MessageFunc>("MessageFunc")
      // Exactly one argument: a script function, or a native handler (nil
      // gives a handler that does nothing).
      .Constructor([](ScriptFunction fn) {
        return fn ? MessageFunc::Script(std::make_shared<ScriptFunctionCallable>(std::move(fn)))
                  : MessageFunc::Native({});
      })
      .Constructor([](std::shared_ptr<CSFunctionObject> cs) { return MessageFunc::Native(cs ? cs->fn : CSFunction{}); })
      .Property(
          "luaFunc",
          [](MessageFunc& f) -> Value {
            auto* s = dynamic_cast<ScriptFunctionCallable*>(f.luaFunc.get());
            return s && s->function() ? Value(s->function()) : Value();
          },
          [](MessageFunc& f, ScriptFunction fn) {
            f.luaFunc = fn ? std::make_shared<ScriptFunctionCallable>(std::move(fn)) : nullptr;
          })
      .Property(
          "csFunc", [](MessageFunc& f) { return WrapNative(f.csFunc); },
          [](MessageFunc& f, const Value& v) {
            if (v.is_nil()) {
              f.csFunc = nullptr;
            } else if (auto* fn = v.get_if<ScriptFunction>()) {
              f.csFunc = FromScript(*fn, {});
            } else if (auto cs = script::Convert<std::shared_ptr<CSFunctionObject>>::FromValue(v, 1)) {
              f.csFunc = cs->fn;
            }
          });

  registry.Class<MessageCenter>("MessageCenter")
      .StaticMethod("Register",
                    [](const std::string& name, std::shared_ptr<MessageFunc> func) {
                      MessageCenter::Register(name, std::move(func));
                    })
      .StaticMethod("DealMessage", [] { MessageCenter::DealMessage(); });

  // A handler posted from native code reaches a script as its object.
  AddScriptValueConverter(std::type_index(typeid(MessageFuncRef)), [](const std::any& v) {
    return script::Convert<std::shared_ptr<MessageFunc>>::ToValue(std::any_cast<const MessageFuncRef&>(v));
  });
}

void InstallMessageCenterEntries(script::ScriptState& state, const script::TypeRegistry& registry) {
  const script::ClassInfo* center = registry.Find("MessageCenter");
  const script::ClassInfo* func = registry.Find("MessageFunc");
  state.AddFunction(*center, "Register", &Entry<RegisterWork>, true);
  state.AddFunction(*center, "Post", &Entry<PostWork>, true);
  state.AddFunction(*center, "Call", &Entry<CallWork>, true);
  state.AddFunction(*func, "Call", &Entry<FuncCallWork>, false);
}

}  // namespace hestrel
