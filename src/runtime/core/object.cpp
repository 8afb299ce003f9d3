/*
 * Gives each engine object an id and a shared slot pointing back to it, and routes asset
 * destruction to one process-wide callback.
 */
#include "runtime/core/object.h"

#include <atomic>

namespace hestrel {

namespace {
std::atomic<std::int64_t> next_instance_id{1};
std::atomic<Object::AssetDestroyer> asset_destroyer{nullptr};
}  // namespace

bool Object::DestroyAsset() {
  // Loaded once, so the callback tested is the one called even if another thread swaps it.
  AssetDestroyer destroyer = asset_destroyer.load();
  return destroyer && destroyer(*this);
}

void Object::SetAssetDestroyer(AssetDestroyer destroyer) { asset_destroyer = destroyer; }

Object::Object() : Object(std::string{}) {}

Object::Object(std::string name)
    : name_(std::move(name)),
      instance_id_(next_instance_id.fetch_add(1, std::memory_order_relaxed)),
      slot_(std::make_shared<detail::ObjectSlot>()) {
  slot_->object = this;
}

Object::~Object() { slot_->object = nullptr; }

}  // namespace hestrel
