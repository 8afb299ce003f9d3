/*
 * Keeps instances in spawn order in a vector of slots, with a hash index from instance id to slot.
 * Removal marks a slot unused and drops its id from the index, so the index size is the true
 * count. Slots move only in Compact, which must rewrite the index for each entry it keeps.
 */
#include "pools/instance_list.h"

namespace hestrel::pools {

namespace {
std::size_t Hash(std::int64_t id) {
  auto x = static_cast<std::uint64_t>(id) * 0x9E3779B97F4A7C15ull;
  // The mask keeps only low bits, so the high ones are folded into them.
  return static_cast<std::size_t>(x ^ (x >> 29));
}
}  // namespace

std::size_t IdIndex::Probe(std::int64_t id) const {
  // The cell holding `id`, else the first empty one on its path.
  const std::size_t mask = cells_.size() - 1;
  // Ends because insert keeps at least half the cells empty; the table itself must not be empty,
  // or the mask would be meaningless.
  for (std::size_t i = Hash(id) & mask;; i = (i + 1) & mask)
    if (cells_[i].id == id || cells_[i].id == kEmpty) return i;
}

const std::size_t* IdIndex::find(std::int64_t id) const {
  if (cells_.empty()) return nullptr;
  const Cell& c = cells_[Probe(id)];
  return c.id == id ? &c.slot : nullptr;
}

void IdIndex::insert(std::int64_t id, std::size_t slot) {
  if ((used_ + 1) * 2 > cells_.size()) Grow();
  const std::size_t mask = cells_.size() - 1;
  std::size_t i = Hash(id) & mask;
  while (cells_[i].id != kEmpty && cells_[i].id != kGone) i = (i + 1) & mask;
  // A reused gone cell was already counted in used_.
  if (cells_[i].id == kEmpty) ++used_;
  cells_[i] = {id, slot};
  ++size_;
}

void IdIndex::assign(std::int64_t id, std::size_t slot) { cells_[Probe(id)].slot = slot; }

bool IdIndex::erase(std::int64_t id) {
  if (cells_.empty()) return false;
  Cell& c = cells_[Probe(id)];
  if (c.id != id) return false;
  // Marked gone rather than empty: an empty cell would end the search for ids placed further along
  // the same path.
  c.id = kGone;
  --size_;
  return true;
}

void IdIndex::clear() {
  for (Cell& c : cells_) c.id = kEmpty;
  size_ = used_ = 0;
}

// With 8 live ids in 16 cells, the ninth insert finds 18 > 16 and grows to 64, the first power of
// two from 36 up. The inserts below cannot grow the table again.
void IdIndex::Grow() {
  std::vector<Cell> old = std::move(cells_);
  // Twice the live entries, at least 16: gone cells are dropped on the way.
  std::size_t n = 16;
  while (n < (size_ + 1) * 4) n *= 2;
  cells_.assign(n, Cell{});
  size_ = used_ = 0;
  for (const Cell& c : old)
    if (c.id != kEmpty && c.id != kGone) insert(c.id, c.slot);
}

void InstanceList::push_back(Transform* t) {
  index_.insert(t->instance_id(), slots_.size());
  slots_.push_back({Handle<Transform>(t), t->instance_id(), true});
}

bool InstanceList::remove(const Transform* t) { return t && remove_id(t->instance_id()); }

std::int64_t InstanceList::front_id() const {
  SkipHoles();
  return slots_[head_].id;
}

bool InstanceList::remove_id(std::int64_t id) {
  const std::size_t* at = index_.find(id);
  if (!at) return false;
  Slot& s = slots_[*at];
  s.used = false;
  s.item = nullptr;
  index_.erase(id);
  if (index_.empty()) {
    // With 10 entries left, the 27th hole triggers the compaction.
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
  // The id comes from the slot, so this works even when the instance has been destroyed.
  index_.erase(s.id);
  ++head_;
  if (index_.empty()) clear();
  return out;
}

Handle<Transform> InstanceList::at(int i) {
  // Without holes, position equals slot: for A, hole, C, at(1) gives C. A negative or too large
  // position throws std::out_of_range.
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
    // Never overwrites an unread entry, since out does not pass i.
    if (out != i) slots_[out] = std::move(slots_[i]);
    index_.assign(slots_[out].id, out);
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
