#pragma once

#include <any>
#include <vector>

namespace hestrel {

// An array of values handed between threads and to handlers: numbers,
// strings, booleans, script references and native objects, each as itself.
using MessageArgs = std::vector<std::any>;

// A script function held by native code, as this layer calls it. The script
// bridge supplies the implementation; tests supply fakes.
class ScriptCallable {
 public:
  virtual ~ScriptCallable() = default;
  // False once the function was released or its script state closed.
  virtual bool IsAlive() const = 0;
  // Calls the function with the elements of `args` as separate arguments,
  // dropping its results. Main thread only.
  virtual void Call(const MessageArgs& args) = 0;
};

}  // namespace hestrel
