#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace kesh {

// A first-in-first-out queue over one vector that keeps its storage. A
// deque gives a block back every few items and takes a new one, an
// allocation per handful of pushes; this one starts over at the front of
// the same storage whenever it runs empty, and gives the storage back only
// when it held more than ShrinkAbove items. Items taken from the front are
// moved out (or reset), so what they held is released at once.
template <class T, std::size_t ShrinkAbove = 4096>
class VectorQueue {
 public:
  using const_iterator = typename std::vector<T>::const_iterator;

  bool empty() const { return _head == _items.size(); }
  std::size_t size() const { return _items.size() - _head; }
  std::size_t capacity() const { return _items.capacity(); }
  T& operator[](std::size_t i) { return _items[_head + i]; }
  T& front() { return _items[_head]; }
  const T& front() const { return _items[_head]; }
  T& back() { return _items.back(); }
  const_iterator begin() const { return _items.begin() + static_cast<std::ptrdiff_t>(_head); }
  const_iterator end() const { return _items.end(); }

  void push_back(T item) {
    // A queue that never quite runs empty would grow without end: the
    // taken half goes once it is the larger one.
    if (_head > 64 && _head * 2 > _items.size()) {
      _items.erase(_items.begin(), _items.begin() + static_cast<std::ptrdiff_t>(_head));
      _head = 0;
    }
    _items.push_back(std::move(item));
  }
  void pop_front() {
    _items[_head++] = T();
    if (empty()) clear();
  }
  T take_front() {
    T item = std::move(_items[_head++]);
    if (empty()) clear();
    return item;
  }
  // Moves every item, in order, onto the end of out; the queue is left empty.
  template <class Out>
  void drain(Out& out) {
    for (std::size_t i = _head; i < _items.size(); ++i) out.push_back(std::move(_items[i]));
    clear();
  }
  void clear() {
    _items.clear();
    _head = 0;
    if (_items.capacity() > ShrinkAbove) std::vector<T>().swap(_items);
  }

 private:
  std::vector<T> _items;
  std::size_t _head = 0;
};

}  // namespace kesh
