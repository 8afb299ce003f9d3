/*
 * Exposes the event slots to scripts as static properties and registers the delegate types under
 * their script names. Storing a script value converts it to a typed function and wraps both in a
 * thunk inside the native slot; raising the slot runs the thunk, which adapts the native arguments
 * and calls the script. Reading the slot looks for that thunk and returns the stored value. The
 * socket slot goes its own way, because it holds a callable object for the message queue.
 */
#include "base/notification_to_lua_bindings.h"

#include <memory>
#include <string>
#include <type_traits>

#include "base/notification_to_lua.h"
#include "base/script_function_callable.h"
#include "runtime/script/convert.h"
#include "runtime/script/type_registry.h"

namespace hestrel {

namespace {

using script::ScriptBytes;
using script::Value;

// A native argument as the script delegate takes it: bytes as one binary
// string, everything else as it is.
template <class S, class N>
std::remove_cvref_t<S> Adapt(const N& n) {
  // The branch is chosen at compile time, so a byte vector never has to convert in the plain
  // return. A string argument is returned as a copy, which lives until the delegate call ends.
  if constexpr (std::is_same_v<std::remove_cvref_t<S>, ScriptBytes>) return ScriptBytes(n);
  else return n;
}

// One slot as scripts see it. The slot holds a thunk over the script's
// delegate, so that reading the slot gives back what the script stored.
template <class NativeSig, class ScriptSig>
struct SlotBinding;

// The two packs are expanded side by side in Thunk, so both signatures need the same number of
// parameters: void(B, int) with DataInt pairs bytes with bytes and int with int.
template <class... NA, class... SA>
struct SlotBinding<void(NA...), void(SA...)> {
  using NativeFn = std::function<void(NA...)>;
  using ScriptFn = std::function<void(SA...)>;
  // Keeps the script's original value for reading back next to the converted function used for
  // calls.
  struct Entry {
    Value value;
    ScriptFn fn;
  };
  // Copies of the slot share one entry. The copy made by Raise therefore keeps the function alive
  // even when the script clears the slot during the call.
  struct Thunk {
    std::shared_ptr<Entry> entry;
    void operator()(NA... a) const { entry->fn(Adapt<SA>(a)...); }
  };

  // target matches the exact thunk type, which belongs to this pair of signatures, so Get and Set
  // must be instantiated with the same pair.
  static Value Get(const NativeFn& slot) {
    if (const Thunk* t = slot.template target<Thunk>()) return t->entry->value;
    return {};  // empty, or set by native code
  }
  static void Set(NativeFn& slot, const Value& v) {
    if (v.is_nil()) {
      slot = nullptr;
      return;
    }
    // Converted before the slot is touched, so an exception here leaves the earlier subscriber in
    // place.
    ScriptFn fn = script::Convert<ScriptFn>::FromValue(v, 1);
    slot = Thunk{std::make_shared<Entry>(Entry{v, std::move(fn)})};
  }
};

// The delegate types, by the script signature each one takes.
using Plain = void();
using Int = void(int);
using Float = void(float);
using Str = void(const std::string&);
using Str2 = void(const std::string&, const std::string&);
using Str3 = void(const std::string&, const std::string&, const std::string&);
using Data = void(const ScriptBytes&);
using DataInt = void(const ScriptBytes&, int);

}  // namespace

// NAME serves as both the C++ member and the script property, so renaming a slot renames it for
// scripts too. Commas inside a signature's parentheses do not split the macro argument. Set takes
// the slot by non-const reference, so a native signature that differs from the slot's type does
// not compile.
#define HESTREL_SLOT(NAME, NATIVE_SIG, SCRIPT_SIG)                                                         \
  StaticProperty(                                                                                          \
      #NAME, [] { return SlotBinding<NATIVE_SIG, SCRIPT_SIG>::Get(NotificationToLua::NAME); },             \
      [](const Value& v) { SlotBinding<NATIVE_SIG, SCRIPT_SIG>::Set(NotificationToLua::NAME, v); })

void RegisterNotificationToLuaBindings(script::TypeRegistry& registry) {
  using S = const std::string&;
  using B = const Bytes&;
  registry.Class<NotificationToLua>("NotificationToLua")
      .Ctor<>()
      .HESTREL_SLOT(OnSupportScreenRotate, void(int), Int)
      .HESTREL_SLOT(OnAdaptScreenListener, void(float), Float)
      .HESTREL_SLOT(OnPhoneLocationResponseResult, void(S, S, S), Str3)
      .HESTREL_SLOT(OnBaiduLocationResponseResult, void(S, S), Str2)
      .HESTREL_SLOT(OnBaiduCDTansformResponseResult, void(S, S), Str2)
      .HESTREL_SLOT(OnBaiduDistanceResponseResult, void(S, S), Str2)
      .HESTREL_SLOT(OnIOSPurchesResult, void(S), Str)
      .HESTREL_SLOT(OnIOSPurchesFailed, void(S), Str)
      .HESTREL_SLOT(OnPause, void(), Plain)
      .HESTREL_SLOT(OnResume, void(), Plain)
      .HESTREL_SLOT(OnMenuBack, void(), Plain)
      .HESTREL_SLOT(OnPickPhotoBack, void(S), Str)
      .HESTREL_SLOT(OnPickPhotoBytesBack, void(B), Data)
      .HESTREL_SLOT(OnPickIOSPhotoBack, void(B, int), DataInt)
      .HESTREL_SLOT(OnCloudMessageReceived, void(S, S, S), Str3)
      .HESTREL_SLOT(OnUrlOpenApplicationCallback, void(), Plain)
      .StaticProperty(
          "OnSocketMessage",
          []() -> Value {
            // An empty slot, or a callable of another class, fails the cast and reads as nil.
            auto* s = dynamic_cast<ScriptFunctionCallable*>(NotificationToLua::OnSocketMessage.get());
            return s && s->function() ? Value(s->function()) : Value();
          },
          [](script::ScriptFunction fn) {
            // Nil stores a null pointer, not a callable around an empty function, so
            // HasSocketMessage sees an unset slot.
            NotificationToLua::OnSocketMessage = fn ? std::make_shared<ScriptFunctionCallable>(std::move(fn)) : nullptr;
          })
      .HESTREL_SLOT(OnGetDisScreenShotBack, void(B), Data)
      .HESTREL_SLOT(OnClickFloatActionButton, void(S), Str)
      .HESTREL_SLOT(OnAppRateCallBack, void(S), Str)
      .HESTREL_SLOT(OnFirebaseMsgReceived, void(S), Str);

  // The delegate types by name. The first name of a signature is its class
  // (unless another module registered the signature first); every other
  // name of it is an alias: the same class table under that name.
  registry.Delegate<Int>("NotificationToLua.DelegateOnSupportScreenRotate");
  registry.Delegate<Float>("NotificationToLua.DelegateOnAdaptScreenListener");
  registry.Delegate<Str3>("NotificationToLua.DelegateOnPhoneLocationResponseResult");
  // First of three names with the Str2 signature: unless it was registered before, this one
  // becomes the class and the next two its aliases, so the order of these lines matters.
  registry.Delegate<Str2>("NotificationToLua.DelegateOnBaiduLocationResponseResult");
  registry.Delegate<Str2>("NotificationToLua.DelegateOnBaiduCDTansformResponseResult");
  registry.Delegate<Str2>("NotificationToLua.DelegateOnBaiduDistanceResponseResult");
  registry.Delegate<Str>("NotificationToLua.DelegateOnIOSPurchesResult");
  registry.Delegate<Str>("NotificationToLua.DelegateOnIOSPurchesFailed");
  registry.Delegate<Plain>("NotificationToLua.DelegateOnPause");
  registry.Delegate<Plain>("NotificationToLua.DelegateOnResume");
  registry.Delegate<Plain>("NotificationToLua.DelegateOnMenuBack");
  registry.Delegate<Str>("NotificationToLua.DelegatePickPhotoBack");
  // Registered by the script signature, not the native one, so a delegate made under this name
  // takes a binary string.
  registry.Delegate<Data>("NotificationToLua.DelegatePickPhotoBytesBack");
  registry.Delegate<DataInt>("NotificationToLua.DelegatePickIOSPhotoBack");
  registry.Delegate<Str3>("NotificationToLua.DelegateCloudMessageReceived");
  registry.Delegate<Plain>("NotificationToLua.DelegateOnUrlOpenApplication");
  registry.Delegate<Data>("NotificationToLua.DelegateOnGetDisScreenShotBack");
  registry.Delegate<Str>("NotificationToLua.DelegateOnClickFloatActionButton");
  registry.Delegate<Str>("NotificationToLua.DelegateOnAppRateCallBack");
  registry.Delegate<Str>("NotificationToLua.DelegateFirebaseMsgReceived");
}

#undef HESTREL_SLOT

}  // namespace hestrel
