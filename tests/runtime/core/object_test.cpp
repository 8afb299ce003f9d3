/*
 * Checks that handles follow an object's lifetime: once it dies, a typed handle and one converted
 * to the base type both stop being alive, and handles to two different living objects compare
 * unequal.
 */
#include "runtime/core/object.h"

#include <gtest/gtest.h>

#include <memory>

namespace hestrel {
namespace {

struct Thing : Object {
  using Object::Object;
};

TEST(Handle, AnswersDestroyedOnceTheObjectDies) {
  auto thing = std::make_unique<Thing>("a");
  Handle<Thing> h(thing.get());
  Handle<Object> base = h;
  EXPECT_TRUE(h.alive());
  EXPECT_EQ(h->name(), "a");
  // Both handles still exist here, so neither of them keeps the object alive.
  thing.reset();
  EXPECT_FALSE(h.alive());
  EXPECT_TRUE(h.destroyed());
  EXPECT_EQ(h.get(), nullptr);
  EXPECT_FALSE(base.alive());
  EXPECT_TRUE(h == Handle<Thing>());  // a dead handle equals null
}

TEST(Handle, IdentityFollowsTheObject) {
  Thing a("a"), b("b");
  EXPECT_TRUE(Handle<Thing>(&a) == Handle<Thing>(&a));
  EXPECT_FALSE(Handle<Thing>(&a) == Handle<Thing>(&b));
  EXPECT_NE(a.instance_id(), b.instance_id());
}

}  // namespace
}  // namespace hestrel
