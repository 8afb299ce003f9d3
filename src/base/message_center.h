#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/script_callable.h"

namespace hestrel {

// A native message handler: gets the whole argument array.
using CSFunction = std::function<void(const MessageArgs&)>;

// A handler by message name: native or script. Both fields stay writable.
struct MessageFunc {
  std::shared_ptr<ScriptCallable> luaFunc;
  CSFunction csFunc;

  static std::shared_ptr<MessageFunc> Native(CSFunction f);
  static std::shared_ptr<MessageFunc> Script(std::shared_ptr<ScriptCallable> f);

  // The native handler when set; else the script function when set and live,
  // with the array's elements as its arguments; else nothing.
  void Call(const MessageArgs& args) const;
};

using MessageFuncRef = std::shared_ptr<MessageFunc>;

struct MessageItem {
  std::string msg;
  MessageArgs args;
};

struct MessageNames {
  static constexpr std::string_view Socket = "Socket";
  static constexpr std::string_view Download = "Download";
  static constexpr std::string_view Extract = "Extract";
  static constexpr std::string_view Call = "Call";
};

// The process-wide queue of named messages. Any thread posts; the main
// thread drains it once per frame and calls each handler there, with the
// lock released. Messages named "Socket" bind lazily to
// NotificationToLua::OnSocketMessage.
class MessageCenter {
 public:
  // Sets the handler of `msg`, replacing any earlier one; a null handler is
  // stored too, and silences that name.
  static void Register(std::string msg, MessageFuncRef func);
  static void Post(std::string msg, MessageArgs args = {});
  // Runs `func` with `args` on the main thread at the next drain: a "Call"
  // message of the two.
  static void Call(MessageFuncRef func, MessageArgs args = {});
  // Handles every queued message, including those posted while it runs. A
  // handler that throws ends the drain there: its message is gone, the ones
  // behind it wait for the next drain, and the exception reaches the caller.
  static void DealMessage();

  static std::size_t PendingCount();
  // Empty queue and table with only the built-in "Call"; for tests.
  static void ResetForTest();
};

}  // namespace hestrel
