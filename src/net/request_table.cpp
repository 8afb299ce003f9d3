/*
 * Keeps each pending handler in the slot its serial's low bits select, or in the side map when
 * another serial holds that slot. Add puts an entry in one of the two places; Find and Take look
 * in the slot first and in the map second. The key and handler arrays have equal length, a power
 * of two, and stay empty until the first Add.
 */
#include "net/request_table.h"

#include <algorithm>

namespace kesh {

const ResultHandler* RequestTable::Find(std::uint16_t serial) const {
  // SlotOf masks with the size minus one, so on empty arrays it would give an index past the end.
  if (!_keys.empty()) {
    const std::size_t at = SlotOf(serial);
    if (_keys[at] == Key(serial)) return &_handlers[at];
  }
  if (_aside.empty()) return nullptr;
  auto found = _aside.find(serial);
  return found == _aside.end() ? nullptr : &found->second;
}

bool RequestTable::Add(std::uint16_t serial, ResultHandler&& handler) {
  if (Contains(serial)) return false;
  if (_keys.empty()) {
    _keys.resize(MinSlots);
    _handlers.resize(MinSlots);
  }
  // Room for twice the number in flight, so the window's serials rarely
  // meet an older one in their slot.
  if ((_count + 1) * 2 > _keys.size() && _keys.size() < MaxSlots) Grow();
  // Worked out after Grow, since the slot depends on the table's size: serial 69 maps to slot 5 of
  // 64 but to slot 69 of 128.
  const std::size_t at = SlotOf(serial);
  if (_keys[at] != 0) {
    _aside.emplace(serial, std::move(handler));
  } else {
    _handlers[at] = std::move(handler);
    _keys[at] = Key(serial);
  }
  ++_count;
  return true;
}

// With 64 slots the 33rd entry brings this on, as 33 * 2 exceeds 64. Entries only move, so _count
// stays.
void RequestTable::Grow() {
  std::vector<std::uint32_t> keys(_keys.size() * 2);
  std::vector<ResultHandler> handlers(_keys.size() * 2);
  keys.swap(_keys);
  handlers.swap(_handlers);
  // Serials apart in the old slots are apart in the new ones.
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == 0) continue;
    const std::size_t at = SlotOf(static_cast<std::uint16_t>(keys[i]));
    _keys[at] = keys[i];
    _handlers[at] = std::move(handlers[i]);
  }
  // Entries set aside may have a free slot now.
  for (auto it = _aside.begin(); it != _aside.end();) {
    const std::size_t at = SlotOf(it->first);
    if (_keys[at] != 0) {
      ++it;
      continue;
    }
    _handlers[at] = std::move(it->second);
    _keys[at] = Key(it->first);
    it = _aside.erase(it);
  }
}

bool RequestTable::Take(std::uint16_t serial, ResultHandler& handler) {
  if (!_keys.empty()) {
    const std::size_t at = SlotOf(serial);
    if (_keys[at] == Key(serial)) {
      handler = std::move(_handlers[at]);
      // A moved-from std::function has an unspecified value; clearing it lets go of whatever the
      // handler captured.
      _handlers[at] = nullptr;
      _keys[at] = 0;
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
  for (std::size_t i = 0; i < _keys.size(); ++i) {
    if (_keys[i] == 0) continue;
    all.emplace_back(static_cast<std::uint16_t>(_keys[i]), std::move(_handlers[i]));
    _handlers[i] = nullptr;
    _keys[i] = 0;
  }
  for (auto& [serial, handler] : _aside) all.emplace_back(serial, std::move(handler));
  _aside.clear();
  _count = 0;
  // Slot order is not serial order: with 64 slots, serial 64 sits in slot 0, ahead of serial 5.
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  return all;
}

}  // namespace kesh
