#include "runtime/script/lua_alloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "runtime/script/script_state.h"

namespace bridge_test {
namespace {

using hestrel::script::LuaBlockPool;

void* Realloc(LuaBlockPool& pool, void* p, std::size_t osize, std::size_t nsize) {
  return LuaBlockPool::Alloc(&pool, p, osize, nsize);
}

void Fill(void* p, std::size_t n, unsigned char seed) {
  auto* b = static_cast<unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(seed + i);
}

bool Holds(const void* p, std::size_t n, unsigned char seed) {
  auto* b = static_cast<const unsigned char*>(p);
  for (std::size_t i = 0; i < n; ++i)
    if (b[i] != static_cast<unsigned char>(seed + i)) return false;
  return true;
}

TEST(LuaBlockPoolTest, AFreedSmallBlockIsTheNextOneOfItsClass) {
  LuaBlockPool pool;
  void* a = Realloc(pool, nullptr, 0, 84);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(Realloc(pool, a, 84, 0), nullptr);
  EXPECT_EQ(pool.kept_blocks(), 1u);
  // 81..88 bytes share a class; 80 does not.
  void* b = Realloc(pool, nullptr, 0, 81);
  EXPECT_EQ(b, a);
  EXPECT_EQ(pool.kept_blocks(), 0u);
  void* c = Realloc(pool, nullptr, 0, 80);
  EXPECT_NE(c, a);
  Realloc(pool, b, 81, 0);
  Realloc(pool, c, 80, 0);
}

// Growing and shrinking across classes and across the small limit keeps the
// bytes both sizes share.
TEST(LuaBlockPoolTest, ResizingKeepsTheContents) {
  struct Case {
    std::size_t from, to;
  };
  const Case cases[] = {{8, 16}, {40, 44}, {200, 24}, {24, 1000}, {1000, 3000}, {3000, 100}, {256, 257}, {257, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
    LuaBlockPool pool;
    void* p = Realloc(pool, nullptr, 0, c.from);
    ASSERT_NE(p, nullptr);
    Fill(p, c.from, 7);
    void* q = Realloc(pool, p, c.from, c.to);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(Holds(q, std::min(c.from, c.to), 7));
    Fill(q, c.to, 9);  // the whole new size is usable
    Realloc(pool, q, c.to, 0);
  }
}

TEST(LuaBlockPoolTest, AListKeepsABoundedAmountAndLargeBlocksAreNotKept) {
  LuaBlockPool pool;
  constexpr std::size_t kSize = 64;
  constexpr std::size_t kMany = LuaBlockPool::kKeepBytes / kSize + 100;
  std::vector<void*> blocks;
  for (std::size_t i = 0; i < kMany; ++i) blocks.push_back(Realloc(pool, nullptr, 0, kSize));
  for (void* p : blocks) Realloc(pool, p, kSize, 0);
  EXPECT_EQ(pool.kept_blocks(), LuaBlockPool::kKeepBytes / kSize);

  LuaBlockPool other;
  void* big = Realloc(other, nullptr, 0, LuaBlockPool::kMaxBlock + 1);
  Realloc(other, big, LuaBlockPool::kMaxBlock + 1, 0);
  EXPECT_EQ(other.kept_blocks(), 0u);
}

// A bridge state runs on the pool: a script that makes and drops many
// small objects works, and closing the state with blocks on the lists
// frees them (the sanitizer build reports a leak otherwise).
TEST(LuaBlockPoolTest, AStateRunsOnIt) {
  hestrel::script::ScriptState state;
  state.DoString(R"(
    local keep = {}
    for i = 1, 20000 do
      local t = {i, tostring(i), function() return i end}
      if i % 100 == 0 then keep[#keep + 1] = t end
    end
    collectgarbage()
    assert(#keep == 200 and keep[200][1] == 20000 and keep[200][2] == "20000" and keep[200][3]() == 20000)
  )");
  void* ud = nullptr;
  EXPECT_EQ(lua_getallocf(state.lua(), &ud), &LuaBlockPool::Alloc);
  EXPECT_GT(static_cast<LuaBlockPool*>(ud)->kept_blocks(), 0u);
}

}  // namespace
}  // namespace bridge_test
