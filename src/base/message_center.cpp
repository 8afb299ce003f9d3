/*
 * Keeps one process-wide table of handlers by name and one queue of messages, both behind a single
 * lock. Posting only appends; the drain takes one message at a time, finds its handler under the
 * lock and runs it after letting go, so other threads can post while a handler runs. A deferred
 * call travels the same queue, carrying its function and arguments to the built-in handler that
 * Reset installs.
 */
#include "base/message_center.h"

#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>

#include "base/notification_to_lua.h"

namespace hestrel {

namespace {

// The built-in "Call" handler: a[0] is the handler, a[1] its argument array.
void RunCall(const MessageArgs& a) {
  // The pointer form of any_cast gives null instead of throwing, and matches the exact type only,
  // so the first element must have been stored as a MessageFuncRef.
  const MessageFuncRef* func = a.empty() ? nullptr : std::any_cast<MessageFuncRef>(&a[0]);
  if (!func || !*func) throw std::invalid_argument("MessageCenter: a \"Call\" message needs a MessageFunc first");
  const MessageArgs* args = a.size() > 1 ? std::any_cast<MessageArgs>(&a[1]) : nullptr;
  (*func)->Call(args ? *args : MessageArgs{});
}

struct State {
  std::recursive_mutex critical;  // guards map and quene
  std::map<std::string, MessageFuncRef, std::less<>> map;
  std::deque<MessageItem> quene;

  State() { Reset(); }
  void Reset() {
    map.clear();
    quene.clear();
    map[std::string(MessageNames::Call)] = MessageFunc::Native(RunCall);
  }
};

State& state() {
  static State s;
  return s;
}

}  // namespace

MessageFuncRef MessageFunc::Native(CSFunction f) {
  auto func = std::make_shared<MessageFunc>();
  func->csFunc = std::move(f);
  return func;
}

MessageFuncRef MessageFunc::Script(std::shared_ptr<ScriptCallable> f) {
  auto func = std::make_shared<MessageFunc>();
  func->luaFunc = std::move(f);
  return func;
}

void MessageFunc::Call(const MessageArgs& args) const {
  if (csFunc) {
    CSFunction copy = csFunc;  // the handler may rewrite its own fields
    copy(args);
  } else if (luaFunc && luaFunc->IsAlive()) {
    // Holds its own reference during the call, since the script may clear luaFunc and drop the
    // last other owner.
    auto keep = luaFunc;
    keep->Call(args);
  }
}

void MessageCenter::Register(std::string msg, MessageFuncRef func) {
  std::lock_guard lock(state().critical);
  state().map.insert_or_assign(std::move(msg), std::move(func));
}

void MessageCenter::Post(std::string msg, MessageArgs args) {
  MessageItem item{std::move(msg), std::move(args)};
  std::lock_guard lock(state().critical);
  state().quene.push_back(std::move(item));
}

void MessageCenter::Call(MessageFuncRef func, MessageArgs args) {
  Post(std::string(MessageNames::Call), MessageArgs{std::move(func), std::move(args)});
}

void MessageCenter::DealMessage() {
  for (;;) {
    MessageItem item;
    MessageFuncRef handler;
    {
      std::lock_guard lock(state().critical);
      auto& s = state();
      if (s.quene.empty()) return;
      item = std::move(s.quene.front());
      s.quene.pop_front();
      if (auto it = s.map.find(item.msg); it != s.map.end()) {
        handler = it->second;
      } else if (item.msg == MessageNames::Socket && NotificationToLua::HasSocketMessage()) {
        // The binding is stored, so later messages of this name find it in the map and the slot is
        // not read again until the entry is replaced or reset.
        handler = MessageFunc::Script(NotificationToLua::OnSocketMessage);
        s.map.emplace(item.msg, handler);
      }
    }
    // A message with no handler, or a null one, has already left the queue and is dropped.
    if (handler) handler->Call(item.args);
  }
}

std::size_t MessageCenter::PendingCount() {
  std::lock_guard lock(state().critical);
  return state().quene.size();
}

void MessageCenter::ResetForTest() {
  std::lock_guard lock(state().critical);
  state().Reset();
}

}  // namespace hestrel
