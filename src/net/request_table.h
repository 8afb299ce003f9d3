#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "net/node_pool.h"
#include "net/result.h"

namespace kesh {

// The pending requests of a session, by serial. Serials are handed out in
// sequence, so the ones in flight sit in a short window: each takes the
// slot of its low bits in a small table, which grows with the number in
// flight (up to MaxSlots). A serial whose slot is taken by an older one
// that stays unanswered waits in a side map instead, so one stuck request
// does not make the table grow to the whole serial space. Loop thread only.
class RequestTable {
 public:
  static constexpr std::size_t MinSlots = 64;
  static constexpr std::size_t MaxSlots = 4096;

  std::size_t Size() const { return _count; }
  bool Contains(std::uint16_t serial) const { return Find(serial) != nullptr; }

  // False, with nothing changed (the handler left as it is), when the
  // serial is pending already.
  bool Add(std::uint16_t serial, ResultHandler&& handler);
  // Removes the serial's entry and gives its handler; false when the serial
  // is not pending.
  bool Take(std::uint16_t serial, ResultHandler& handler);
  // Every entry, in serial order; the table is left empty.
  std::vector<std::pair<std::uint16_t, ResultHandler>> TakeAll();

 private:
  // A slot's key: its serial with the used bit, 0 when free. The keys lie
  // apart from the handlers, so a lookup reads one small array.
  static constexpr std::uint32_t Used = 1u << 16;
  static std::uint32_t Key(std::uint16_t serial) { return Used | serial; }
  std::size_t SlotOf(std::uint16_t serial) const { return serial & (_keys.size() - 1); }
  const ResultHandler* Find(std::uint16_t serial) const;
  void Grow();

  std::vector<std::uint32_t> _keys;
  std::vector<ResultHandler> _handlers;
  std::size_t _count = 0;
  NodePool _nodes;  // before the side map, which it outlives
  using Entry = std::pair<const std::uint16_t, ResultHandler>;
  std::map<std::uint16_t, ResultHandler, std::less<std::uint16_t>, PoolAllocator<Entry>> _aside{
      PoolAllocator<Entry>(_nodes)};
};

}  // namespace kesh
