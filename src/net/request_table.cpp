#include "net/request_table.h"

#include <algorithm>

namespace kesh {

const ResultHandler* RequestTable::Find(std::uint16_t serial) const {
  if (!_slots.empty()) {
    const Slot& slot = _slots[serial & (_slots.size() - 1)];
    if (slot.used && slot.serial == serial) return &slot.handler;
  }
  if (_aside.empty()) return nullptr;
  auto found = _aside.find(serial);
  return found == _aside.end() ? nullptr : &found->second;
}

bool RequestTable::Add(std::uint16_t serial, ResultHandler&& handler) {
  if (Contains(serial)) return false;
  if (_slots.empty()) _slots.resize(MinSlots);
  // Room for twice the number in flight, so the window's serials rarely
  // meet an older one in their slot.
  if ((_count + 1) * 2 > _slots.size() && _slots.size() < MaxSlots) Grow();
  Slot& slot = _slots[serial & (_slots.size() - 1)];
  if (slot.used) {
    _aside.emplace(serial, std::move(handler));
  } else {
    slot.handler = std::move(handler);
    slot.serial = serial;
    slot.used = true;
  }
  ++_count;
  return true;
}

void RequestTable::Grow() {
  std::vector<Slot> old(_slots.size() * 2);
  old.swap(_slots);
  const std::size_t mask = _slots.size() - 1;
  // Serials apart in the old slots are apart in the new ones.
  for (Slot& from : old) {
    if (from.used) _slots[from.serial & mask] = std::move(from);
  }
  // Entries set aside may have a free slot now.
  for (auto it = _aside.begin(); it != _aside.end();) {
    Slot& to = _slots[it->first & mask];
    if (to.used) {
      ++it;
      continue;
    }
    to.handler = std::move(it->second);
    to.serial = it->first;
    to.used = true;
    it = _aside.erase(it);
  }
}

bool RequestTable::Take(std::uint16_t serial, ResultHandler& handler) {
  if (!_slots.empty()) {
    Slot& slot = _slots[serial & (_slots.size() - 1)];
    if (slot.used && slot.serial == serial) {
      handler = std::move(slot.handler);
      slot.handler = nullptr;
      slot.used = false;
      --_count;
      return true;
    }
  }
  if (_aside.empty()) return false;
  auto found = _aside.find(serial);
  if (found == _aside.end()) return false;
  handler = std::move(found->second);
  _aside.erase(found);
  --_count;
  return true;
}

std::vector<std::pair<std::uint16_t, ResultHandler>> RequestTable::TakeAll() {
  std::vector<std::pair<std::uint16_t, ResultHandler>> all;
  all.reserve(_count);
  for (Slot& slot : _slots) {
    if (!slot.used) continue;
    all.emplace_back(slot.serial, std::move(slot.handler));
    slot.handler = nullptr;
    slot.used = false;
  }
  for (auto& [serial, handler] : _aside) all.emplace_back(serial, std::move(handler));
  _aside.clear();
  _count = 0;
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return all;
}

}  // namespace kesh
