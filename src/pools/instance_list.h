#pragma once

// The pools' lists of instances: spawn order kept, membership, removal and
// the oldest entry in constant time. A removed entry leaves a hole that the
// list closes once holes outnumber entries (or before a read by position), so
// a frame that spawns and despawns thousands of instances stays linear.

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/core/object.h"
#include "runtime/core/transform.h"

namespace hestrel::pools {

// An instance's name as the pools' messages give it: its object's name.
inline std::string InstanceName(const Transform* t) {
  return t && t->gameObject() ? t->gameObject()->name() : std::string("null");
}

// Instance id -> slot, open addressing: no allocation per entry, so the
// lists cost nothing on the heap once they have grown.
class IdIndex {
 public:
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Nullptr when absent.
  const std::size_t* find(std::int64_t id) const;
  void insert(std::int64_t id, std::size_t slot);  // id not present
  void assign(std::int64_t id, std::size_t slot);  // id present
  bool erase(std::int64_t id);
  void clear();

 private:
  static constexpr std::int64_t kEmpty = 0;  // instance ids start at 1
  static constexpr std::int64_t kGone = -1;
  struct Cell {
    std::int64_t id = kEmpty;
    std::size_t slot = 0;
  };
  std::size_t Probe(std::int64_t id) const;
  void Grow();

  std::vector<Cell> cells_;
  std::size_t size_ = 0;
  std::size_t used_ = 0;  // live and gone cells
};

class InstanceList {
 public:
  int size() const { return static_cast<int>(index_.size()); }
  bool empty() const { return index_.empty(); }

  // `t` must not be in the list yet.
  void push_back(Transform* t);
  bool contains(const Transform* t) const { return t && index_.find(t->instance_id()) != nullptr; }
  // False when `t` is not in the list.
  bool remove(const Transform* t);
  // The oldest entry (it may have been destroyed since it was added); the
  // list must not be empty.
  Handle<Transform> front() const;
  Handle<Transform> pop_front();
  // Drops the oldest entry whatever became of it.
  void drop_front() { pop_front(); }
  std::int64_t front_id() const;
  bool remove_id(std::int64_t id);
  // By position in spawn order.
  Handle<Transform> at(int i);
  void clear();

  // Calls fn(const Handle<Transform>&) for each entry, oldest first.
  template <class Fn>
  void for_each(Fn&& fn) const {
    for (std::size_t i = head_; i < slots_.size(); ++i)
      if (slots_[i].used) fn(slots_[i].item);
  }
  std::vector<Handle<Transform>> items() const;

 private:
  struct Slot {
    Handle<Transform> item;
    std::int64_t id = 0;
    bool used = false;
  };
  void SkipHoles() const;
  void Compact();

  std::vector<Slot> slots_;
  mutable std::size_t head_ = 0;  // no used slot before it
  IdIndex index_;
};

}  // namespace hestrel::pools
