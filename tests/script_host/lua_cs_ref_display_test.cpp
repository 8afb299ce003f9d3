#include <gtest/gtest.h>

#include "script_host/lua_cs_ref_display.h"

namespace hestrel::test {
namespace {

using Held = LuaCSRefDisplay::HeldObject;

TEST(LuaCSRefDisplayTest, CountsDestroyedObjectsByTypeMostFirst) {
  const std::vector<Held> held = {
      {"Engine.GameObject", true}, {"Engine.Transform", true}, {"Engine.Transform", true},
      {"Engine.Transform", false}, {"Hestrel.ByteBuffer", false}, {"Engine.GameObject", false},
  };
  EXPECT_EQ(LuaCSRefDisplay::BuildText(held, true), "Engine.Transform : 2\nEngine.GameObject : 1\n");
  EXPECT_EQ(LuaCSRefDisplay::BuildText(held, false),
            "Engine.Transform : 3\nEngine.GameObject : 2\nHestrel.ByteBuffer : 1\n");
}

TEST(LuaCSRefDisplayTest, NothingDestroyedGivesNoText) {
  EXPECT_EQ(LuaCSRefDisplay::BuildText({{"Engine.Transform", false}}, true), "");
  EXPECT_EQ(LuaCSRefDisplay::BuildText({}, false), "");
}

}  // namespace
}  // namespace hestrel::test
