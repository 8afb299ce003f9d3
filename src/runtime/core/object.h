#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace hestrel {

class Object;

namespace detail {
// Shared between an engine object and every handle to it. The object clears
// `object` when it dies, so a handle can always tell "destroyed" from "alive".
struct ObjectSlot {
  Object* object = nullptr;
};
}  // namespace detail

// Base of every engine object: scene objects, components and assets. Owned by
// its scene (or its asset cache); everyone else refers to it through Handle<T>.
class Object {
 public:
  Object();
  explicit Object(std::string name);
  virtual ~Object();

  Object& operator=(const Object&) = delete;

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }

  // Unique for the process lifetime; never reused.
  std::int64_t instance_id() const { return instance_id_; }

  const std::shared_ptr<detail::ObjectSlot>& slot() const { return slot_; }

  // Destroy of an object outside the scene (an asset): the asset keeper set
  // with SetAssetDestroyer drops it and it answers "destroyed". False for an
  // object that is no asset (or with no keeper set).
  bool DestroyAsset();
  using AssetDestroyer = bool (*)(Object& object);
  static void SetAssetDestroyer(AssetDestroyer destroyer);
  // For asset keepers: from here on the asset answers "destroyed", though
  // whoever shares it keeps its memory.
  static void ExpireAsset(Object& asset) { asset.Expire(); }

 protected:
  // A copy is a new object: same name, fresh identity and liveness slot.
  Object(const Object& other) : Object(other.name_) {}

  // Handles answer "destroyed" from here on, though the memory may live on
  // until the end of the frame (so a callback that destroys its own object
  // can still return safely).
  void Expire() { slot_->object = nullptr; }

 private:
  std::string name_;
  std::int64_t instance_id_;
  std::shared_ptr<detail::ObjectSlot> slot_;
};

// A non-owning reference that answers "destroyed" once the object is gone.
// Copy it freely; dereference it only on the main thread.
template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}
  Handle(T* object) : slot_(object ? object->slot() : nullptr) {}  // NOLINT: implicit by design

  template <class U>
    requires std::is_convertible_v<U*, T*>
  Handle(const Handle<U>& other) : slot_(other.raw_slot()) {}  // NOLINT

  T* get() const {
    return slot_ && slot_->object ? static_cast<T*>(slot_->object) : nullptr;
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  bool alive() const { return get() != nullptr; }
  explicit operator bool() const { return alive(); }

  // True for a handle that once pointed at an object that has since died.
  bool destroyed() const { return slot_ && !slot_->object; }

  // Identity: two handles are equal when they were made from the same object,
  // dead or alive; a dead handle also equals null, as engine objects do.
  bool operator==(const Handle& other) const {
    if (slot_ == other.slot_) return true;
    return !alive() && !other.alive();
  }
  bool same_object(const Handle& other) const { return slot_ == other.slot_; }

  const std::shared_ptr<detail::ObjectSlot>& raw_slot() const { return slot_; }

 private:
  std::shared_ptr<detail::ObjectSlot> slot_;
};

// Narrowing cast that keeps the liveness slot.
template <class T, class U>
Handle<T> handle_cast(const Handle<U>& h) {
  return Handle<T>(dynamic_cast<T*>(h.get()));
}

}  // namespace hestrel
