/*
 * Works out component type names and passes a behaviour's requests for routines, timed calls and
 * enabling to the World its object is in. Without a world, set_enabled just stores the flag,
 * StartRoutine reports an error, and timed calls are dropped silently. The base per-frame
 * callbacks take a behaviour off lists it has no use for. Named messages need no world: they are
 * looked up in a table the behaviour owns.
 */
#include "runtime/core/component.h"

#include <cxxabi.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

#include "runtime/core/game_object.h"
#include "runtime/core/report.h"
#include "runtime/core/world.h"

namespace hestrel {

Component::~Component() = default;

Transform* Component::transform() const { return game_object_ ? game_object_->transform() : nullptr; }

std::string Component::TypeName() const {
  const char* mangled = typeid(*this).name();
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  // Falls back to the mangled name when demangling fails. The demangled buffer comes from malloc,
  // hence the free below, which accepts null.
  std::string name = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  // Unqualified: "hestrel::ui::Image" -> "Image".
  if (auto pos = name.rfind("::"); pos != std::string::npos) name.erase(0, pos + 2);
  return name;
}

// Must not be called first from a constructor: typeid would see the base class still being built,
// and that name would be kept.
const std::string& Component::CachedTypeName() const {
  if (type_name_.empty()) type_name_ = TypeName();
  return type_name_;
}

Behaviour::~Behaviour() = default;

namespace {
World* WorldOf(const Component* c) { return c->gameObject() ? c->gameObject()->world() : nullptr; }
}  // namespace

void Behaviour::set_enabled(bool on) {
  if (World* w = WorldOf(this))
    w->SetEnabled(this, on);
  else
    enabled_ = on;
}

namespace {

// The function a virtual call through `callback` reaches on `b`. Itanium C++
// ABI (GCC and Clang): a pointer to a virtual member function holds one
// plus the function's offset in the vtable, then the `this` adjustment.
template <class Callback>
const void* VirtualTarget(const void* b, Callback callback) {
  struct Rep {
    std::uintptr_t ptr;
    std::ptrdiff_t adj;
  };
  // Stops the build where member pointers have another size, as the copy below would then misread
  // them.
  static_assert(sizeof(Rep) == sizeof(Callback));
  Rep rep;
  std::memcpy(&rep, &callback, sizeof rep);
  // An even value is the plain address of a non-virtual function.
  if ((rep.ptr & 1) == 0) return reinterpret_cast<const void*>(rep.ptr);
  const char* vtable = nullptr;
  // `adj` leads to the subobject the callback belongs to, whose first bytes are its vtable
  // pointer.
  std::memcpy(&vtable, static_cast<const char*>(b) + rep.adj, sizeof vtable);
  const void* fn = nullptr;
  // An offset of 16 bytes is stored as 17, so one is taken off before reading the slot.
  std::memcpy(&fn, vtable + (rep.ptr - 1), sizeof fn);
  return fn;
}

}  // namespace

// Compares where the callback lands on this object and on a type that overrides nothing. A type
// without its own Update matches and is dropped the first time the base runs; one that overrides
// Update and calls the base differs and stays listed.
void Behaviour::LeaveToBase(CallbackKind kind, Callback callback) {
  World* w = WorldOf(this);
  if (!w) return;
  struct Plain final : Behaviour {};  // overrides nothing
  static const Plain plain;
  if (VirtualTarget(this, callback) != VirtualTarget(&plain, callback)) return;
  w->DropFromPhase(this, kind);
}

void Behaviour::Update() { LeaveToBase(kUpdateCallback, &Behaviour::Update); }
void Behaviour::LateUpdate() { LeaveToBase(kLateUpdateCallback, &Behaviour::LateUpdate); }
void Behaviour::FixedUpdate() { LeaveToBase(kFixedUpdateCallback, &Behaviour::FixedUpdate); }
void Behaviour::OnGUI() { LeaveToBase(kOnGUICallback, &Behaviour::OnGUI); }

RoutineHandle Behaviour::StartRoutine(Routine routine, std::string name) {
  World* w = WorldOf(this);
  if (!w) {
    detail::ReportError("Routine couldn't be started: the behaviour is on no object");
    return {};
  }
  return w->StartRoutine(this, std::move(routine), std::move(name), nullptr);
}

void Behaviour::StopRoutine(const RoutineHandle& routine) {
  // Goes through the world in the routine's own state, so this behaviour need not be on an object.
  // An empty handle does nothing.
  auto s = routine.state();
  if (s && s->world) s->world->StopRoutine(s.get());
}

void Behaviour::StopRoutine(std::string_view name) {
  if (World* w = WorldOf(this)) w->StopRoutines(this, name, false);
}

void Behaviour::StopAllRoutines() {
  if (World* w = WorldOf(this)) w->StopRoutines(this, {}, true);
}

void Behaviour::Invoke(std::string name, float delay, std::function<void()> fn, float repeat) {
  if (World* w = WorldOf(this)) w->AddInvoke(this, std::move(name), delay, std::move(fn), repeat);
}

void Behaviour::CancelInvoke(std::string_view name) {
  if (World* w = WorldOf(this)) w->CancelInvokes(this, name, false);
}

void Behaviour::CancelInvoke() {
  if (World* w = WorldOf(this)) w->CancelInvokes(this, {}, true);
}

bool Behaviour::IsInvoking(std::string_view name) const {
  World* w = WorldOf(this);
  return w && w->IsInvoking(this, name);
}

// The table is made on first use, so behaviours without messages carry only a null pointer.
// Registering a name again replaces its handler, and an empty handler makes ReceiveMessage return
// false.
void Behaviour::OnMessage(std::string name, MessageHandler handler) {
  if (!handlers_) handlers_ = std::make_unique<std::unordered_map<std::string, MessageHandler>>();
  (*handlers_)[std::move(name)] = std::move(handler);
}

bool Behaviour::ReceiveMessage(std::string_view name, const std::any& arg) {
  if (!handlers_) return false;
  auto it = handlers_->find(std::string(name));
  if (it == handlers_->end() || !it->second) return false;
  auto fn = it->second;  // the handler may replace itself
  fn(arg);
  return true;
}

}  // namespace hestrel
