#include "base/message_center_bindings.h"

#include <memory>
#include <string>
#include <typeindex>

#include "base/message_center.h"
#include "base/script_function_callable.h"
#include "runtime/script/call_forms.h"
#include "runtime/script/convert.h"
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

// The script's values, each as one element of the message's arguments.
MessageArgs Pack(const script::VarArgs& values) {
  MessageArgs args;
  args.reserve(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) args.emplace_back(values[i]);
  return args;
}

MessageFuncRef Required(MessageFuncRef func) {
  if (!func) throw script::ArgError(1, "MessageFunc expected, got nil");
  return func;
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
      .Method("Call", [](MessageFunc& f, script::VarArgs values) { f.Call(Pack(values)); })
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
      // Exactly two arguments, a name and a handler (nil silences the name):
      // a lone overload would let a missing handler through as nil.
      .StaticMethod("Register",
                    [](script::VarArgs args) {
                      args.ExpectCount(2);
                      MessageCenter::Register(args.Get<std::string>(0), args.Get<MessageFuncRef>(1));
                    })
      // A name (a string, not a number) and any values, each one argument of
      // the handler.
      .StaticMethod("Post",
                    [](script::StringOnly name, script::VarArgs values) {
                      MessageCenter::Post(std::string(name.text), Pack(values));
                    })
      // The handler is checked before the values are read.
      .StaticMethod("Call",
                    [](MessageFuncRef func, script::VarArgs values) {
                      MessageCenter::Call(Required(std::move(func)), Pack(values));
                    })
      .StaticMethod("DealMessage", [] { MessageCenter::DealMessage(); });

  // A handler posted from native code reaches a script as its object.
  AddScriptValueConverter(std::type_index(typeid(MessageFuncRef)), [](const std::any& v) {
    return script::Convert<std::shared_ptr<MessageFunc>>::ToValue(std::any_cast<const MessageFuncRef&>(v));
  });
}

}  // namespace hestrel
