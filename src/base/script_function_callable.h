#pragma once

#include <any>
#include <functional>
#include <memory>
#include <typeindex>
#include <vector>

#include "base/script_callable.h"
#include "runtime/script/script_ref.h"
#include "runtime/script/value.h"

namespace hestrel {

// A script function as the message queue and the event slots call it: the
// argument array's elements become the function's arguments.
class ScriptFunctionCallable : public ScriptCallable {
 public:
  explicit ScriptFunctionCallable(script::ScriptFunction fn, script::ScriptTable self = {})
      : fn_(std::move(fn)), self_(std::move(self)) {}
  bool IsAlive() const override { return fn_.IsAlive(); }
  // A script error reaches the caller as script::ScriptError.
  void Call(const MessageArgs& args) override;

  const script::ScriptFunction& function() const { return fn_; }

 private:
  script::ScriptFunction fn_;
  script::ScriptTable self_;
};

// A native value held in a MessageArgs element as the script sees it: script
// values as they are; booleans, numbers, strings and bytes converted; nested
// arrays as tables; registered classes through their converters. A kind
// nobody converts arrives as nil.
script::Value ToScriptValue(const std::any& value);
// Teaches ToScriptValue a native kind, e.g. std::shared_ptr<SomeClass>.
void AddScriptValueConverter(std::type_index type, std::function<script::Value(const std::any&)> convert);

// Calls `fn` with the values as its arguments, `self` first when given.
void CallScriptFunction(const script::ScriptFunction& fn, const script::ScriptTable* self,
                        const std::vector<script::Value>& args);

}  // namespace hestrel
