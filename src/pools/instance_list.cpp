#include "pools/instance_list.h"

namespace hestrel::pools {

void InstanceList::push_back(Transform* t) {
  index_.emplace(t->instance_id(), slots_.size());
  slots_.push_back({Handle<Transform>(t), t->instance_id(), true});
}

bool InstanceList::remove(const Transform* t) { return t && remove_id(t->instance_id()); }

std::int64_t InstanceList::front_id() const {
  SkipHoles();
  return slots_[head_].id;
}

bool InstanceList::remove_id(std::int64_t id) {
  auto it = index_.find(id);
  if (it == index_.end()) return false;
  Slot& s = slots_[it->second];
  s.used = false;
  s.item = nullptr;
  index_.erase(it);
  if (index_.empty()) {
    clear();
  } else if (slots_.size() - index_.size() > index_.size() + 16) {
    Compact();
  }
  return true;
}

void InstanceList::SkipHoles() const {
  while (head_ < slots_.size() && !slots_[head_].used) ++head_;
}

Handle<Transform> InstanceList::front() const {
  SkipHoles();
  return slots_[head_].item;
}

Handle<Transform> InstanceList::pop_front() {
  SkipHoles();
  Slot& s = slots_[head_];
  Handle<Transform> out = std::move(s.item);
  s.used = false;
  index_.erase(s.id);
  ++head_;
  if (index_.empty()) clear();
  return out;
}

Handle<Transform> InstanceList::at(int i) {
  if (slots_.size() != index_.size()) Compact();
  return slots_.at(static_cast<std::size_t>(i)).item;
}

void InstanceList::clear() {
  slots_.clear();
  index_.clear();
  head_ = 0;
}

void InstanceList::Compact() {
  std::size_t out = 0;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (!slots_[i].used) continue;
    if (out != i) slots_[out] = std::move(slots_[i]);
    index_[slots_[out].id] = out;
    ++out;
  }
  slots_.resize(out);
  head_ = 0;
}

std::vector<Handle<Transform>> InstanceList::items() const {
  std::vector<Handle<Transform>> out;
  out.reserve(index_.size());
  for_each([&](const Handle<Transform>& h) { out.push_back(h); });
  return out;
}

}  // namespace hestrel::pools
