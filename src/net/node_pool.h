#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace kesh {

// Keeps the nodes a node-based container frees, so a table that gains and
// loses an entry per message (the pending requests) reuses them instead of
// going to the heap each time. One thread only; keeps at most MaxKept
// nodes, which it frees with itself. Every node it hands out has one size:
// the first asked for; other sizes go straight to the heap.
class NodePool {
 public:
  static constexpr std::size_t MaxKept = 256;
  NodePool() = default;
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;
  ~NodePool() {
    for (void* node : _kept) ::operator delete(node);
  }

  void* Take(std::size_t bytes) {
    if (_size == 0) _size = bytes;
    if (bytes == _size && !_kept.empty()) {
      void* node = _kept.back();
      _kept.pop_back();
      return node;
    }
    return ::operator new(bytes);
  }
  void Give(void* node, std::size_t bytes) {
    if (bytes == _size && _kept.size() < MaxKept) {
      _kept.push_back(node);
      return;
    }
    ::operator delete(node);
  }
  std::size_t Kept() const { return _kept.size(); }

 private:
  std::size_t _size = 0;
  std::vector<void*> _kept;
};

// An allocator for one element at a time from a NodePool (arrays go to the
// heap). The pool must outlive every container that uses it.
template <class T>
class PoolAllocator {
 public:
  using value_type = T;
  explicit PoolAllocator(NodePool& pool) : _pool(&pool) {}
  template <class U>
  PoolAllocator(const PoolAllocator<U>& other) : _pool(other.Pool()) {}

  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    if (n == 1) return static_cast<T*>(_pool->Take(sizeof(T)));
    return std::allocator<T>().allocate(n);
  }
  void deallocate(T* p, std::size_t n) {
    if (n == 1) {
      _pool->Give(p, sizeof(T));
      return;
    }
    std::allocator<T>().deallocate(p, n);
  }
  NodePool* Pool() const { return _pool; }

  template <class U>
  bool operator==(const PoolAllocator<U>& other) const {
    return _pool == other.Pool();
  }

 private:
  NodePool* _pool;
};

}  // namespace kesh
