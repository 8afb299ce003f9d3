#pragma once

#include <cstddef>

#include "runtime/script/lua.h"

namespace hestrel::script {

// The allocator of a bridge state. Scripts make many small short-lived
// blocks (value boxes, strings, closures): freed ones up to kMaxBlock bytes
// go on a list of their size class and the next allocation of that class
// takes one back without asking malloc. Each list keeps at most kKeepBytes;
// beyond that blocks go back to malloc, so a burst of garbage does not pin
// memory for the life of the state. Larger blocks go to malloc directly.
// The interpreter passes every block's exact old size, which picks its list.
class LuaBlockPool {
 public:
  static constexpr std::size_t kGrain = 8;  // Lua blocks need no more alignment
  static constexpr std::size_t kMaxBlock = 256;
  static constexpr std::size_t kKeepBytes = std::size_t{256} << 10;

  LuaBlockPool() = default;
  LuaBlockPool(const LuaBlockPool&) = delete;
  LuaBlockPool& operator=(const LuaBlockPool&) = delete;
  ~LuaBlockPool();  // after lua_close: frees what the lists keep

  // lua_Alloc; `ud` is the pool.
  static void* Alloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize);

  // Blocks the lists keep, for tests.
  std::size_t kept_blocks() const;

 private:
  struct FreeBlock {
    FreeBlock* next;
  };
  static constexpr std::size_t kClasses = kMaxBlock / kGrain;
  static std::size_t ClassOf(std::size_t n) { return (n + kGrain - 1) / kGrain - 1; }

  void* Take(std::size_t cls);
  void Give(void* p, std::size_t cls);

  FreeBlock* lists_[kClasses] = {};
  std::size_t counts_[kClasses] = {};
};

}  // namespace hestrel::script
