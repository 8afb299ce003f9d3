// Includes script_ref.h and nothing else of the bridge: its call templates
// must compile and link from it alone.
#include "runtime/script/script_ref.h"

#include <gtest/gtest.h>

namespace bridge_test {

hestrel::script::ScriptFunction AloneTestAdder();  // in reference_test.cpp

namespace {

TEST(ScriptRefAloneTest, ItsCallTemplatesNeedNoOtherBridgeHeader) {
  hestrel::script::ScriptFunction add = AloneTestAdder();
  ASSERT_TRUE(add.IsAlive());
  EXPECT_EQ(add.CallAs<int>(2, 3), 5);
  auto all = add.CallCollect(1, 1);
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(all->size(), 1u);
  EXPECT_NO_THROW(add.Call(4, 4));
}

}  // namespace
}  // namespace bridge_test
