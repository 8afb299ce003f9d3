/*
 * Serves the interpreter's allocations from per-size free lists, so small blocks that the
 * collector frees can be reused without going back to malloc. Alloc is the lua_Alloc callback with
 * the pool as its user data; it sends sizes up to kMaxBlock through Take and Give and larger ones
 * to the C heap. No header records a block's size, so the osize passed in must be right, and the
 * pool must outlive the state that uses it.
 */
#include "runtime/script/lua_alloc.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define HESTREL_POOL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HESTREL_POOL_ASAN 1
#endif
#endif

#if defined(HESTREL_POOL_ASAN)
#include <sanitizer/asan_interface.h>
// A kept block stays poisoned but for its link, so a use after the
// interpreter freed it is still reported.
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace hestrel::script {

LuaBlockPool::~LuaBlockPool() {
  for (FreeBlock*& head : lists_) {
    while (head) {
      POOL_UNPOISON(head, sizeof(FreeBlock));
      FreeBlock* next = head->next;
      std::free(head);
      head = next;
    }
  }
}

std::size_t LuaBlockPool::kept_blocks() const {
  std::size_t n = 0;
  for (std::size_t c : counts_) n += c;
  return n;
}

// May return null when malloc fails; Alloc passes that on.
void* LuaBlockPool::Take(std::size_t cls) {
  if (FreeBlock* b = lists_[cls]) {
    POOL_UNPOISON(b, (cls + 1) * kGrain);
    lists_[cls] = b->next;
    --counts_[cls];
    return b;
  }
  return std::malloc((cls + 1) * kGrain);
}

void LuaBlockPool::Give(void* p, std::size_t cls) {
  // Caps each class at about kKeepBytes of idle memory, so larger classes keep fewer blocks.
  if (counts_[cls] >= kKeepBytes / ((cls + 1) * kGrain)) {
    std::free(p);
    return;
  }
  auto* b = static_cast<FreeBlock*>(p);
  b->next = lists_[cls];
  lists_[cls] = b;
  ++counts_[cls];
  POOL_POISON(reinterpret_cast<char*>(b) + sizeof(FreeBlock), (cls + 1) * kGrain - sizeof(FreeBlock));
}

void* LuaBlockPool::Alloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
  auto& pool = *static_cast<LuaBlockPool*>(ud);
  // The two calls the collector makes most: a new small block, a freed one.
  if (!ptr) {
    if (nsize == 0) return nullptr;
    return nsize <= kMaxBlock ? pool.Take(ClassOf(nsize)) : std::malloc(nsize);
  }
  bool old_small = osize <= kMaxBlock;
  if (nsize == 0) {
    if (old_small) pool.Give(ptr, ClassOf(osize));
    else std::free(ptr);
    return nullptr;
  }
  if (nsize <= kMaxBlock) {
    std::size_t cls = ClassOf(nsize);
    // The block already has its class's full size, so nothing needs to move.
    if (old_small && ClassOf(osize) == cls) return ptr;
    void* p = pool.Take(cls);
    // The old block is left untouched, because Lua still owns it when a resize fails.
    if (!p) return nullptr;
    std::memcpy(p, ptr, std::min(osize, nsize));
    if (old_small) pool.Give(ptr, ClassOf(osize));
    else std::free(ptr);
    return p;
  }
  if (!old_small) return std::realloc(ptr, nsize);  // a large block grows in place
  void* p = std::malloc(nsize);
  if (!p) return nullptr;
  // Here osize <= kMaxBlock < nsize, so the whole old block fits.
  std::memcpy(p, ptr, osize);
  pool.Give(ptr, ClassOf(osize));
  return p;
}

}  // namespace hestrel::script
