/*
 * Checks the class descriptions held by the registry and the run-time call path built on them.
 * PickOverload chooses a signature for a list of converted Values, and the chosen overload's
 * values function performs the call with those Values and an optional self. Several tests send the
 * same arguments through a script as well and expect the same choice on both paths. Classes added
 * by a test are registered first and bound with BindClass before a script names them.
 */
#include "bridge_fixture.h"

#include <set>

namespace bridge_test {
namespace {

using RegistryTest = BridgeTest;

TEST_F(RegistryTest, ClassesAndMembersAreFoundByName) {
  const ClassInfo* leaf = registry.Find("Test.Leaf");
  ASSERT_NE(leaf, nullptr);
  EXPECT_EQ(leaf->name, "Leaf");
  EXPECT_EQ(leaf->kind, ClassKind::Engine);
  ASSERT_NE(leaf->base, nullptr);
  EXPECT_EQ(leaf->base->full_name, "Test.Node");
  EXPECT_EQ(registry.Find("Test.Nope"), nullptr);
  EXPECT_EQ(registry.FindType(TypeIdOf<Leaf>()), leaf);

  // FindMethod looks at the class itself, whereas FindMethodInChain goes on to its bases. The
  // method found that way keeps the full name of the class that declared it.
  EXPECT_EQ(leaf->FindMethod("Hit"), nullptr) << "declared on the base";
  const MethodInfo* hit = leaf->FindMethodInChain("Hit");
  ASSERT_NE(hit, nullptr);
  EXPECT_EQ(hit->full_name, "Test.Node.Hit");

  const ClassInfo* counter = registry.Find("Test.Counter");
  // Pick's five C++ signatures, read from the member pointers.
  const MethodInfo* pick = counter->FindMethod("Pick");
  // A multiset compares the signatures without regard to the order of declaration, yet still
  // notices one that is registered twice.
  std::multiset<std::vector<ParamKind>> signatures;
  for (const OverloadInfo& o : pick->overloads) {
    std::vector<ParamKind> kinds;
    for (const auto& p : o.params) {
      kinds.push_back(p.kind);
      if (p.kind == ParamKind::Object) {
        EXPECT_EQ(p.type, TypeIdOf<Counter>());
      }
    }
    signatures.insert(kinds);
    EXPECT_EQ(o.result.kind, ParamKind::String);
  }
  // The number of parameters is part of each signature, so the two forms that take an Int32 stay
  // distinct entries.
  EXPECT_EQ(signatures, (std::multiset<std::vector<ParamKind>>{{ParamKind::Int32},
                                                                {ParamKind::String},
                                                                {ParamKind::Int32, ParamKind::Int32},
                                                                {ParamKind::Object},
                                                                {ParamKind::Double, ParamKind::String}}));
  EXPECT_TRUE(counter->FindMethod("Make")->is_static);
  const PropertyInfo* doubled = counter->FindProperty("Doubled");
  EXPECT_TRUE(doubled->readable());
  EXPECT_FALSE(doubled->writable());
  EXPECT_FALSE(counter->FindProperty("Sink")->readable());
  EXPECT_TRUE(counter->FindProperty("instances")->is_static);
  EXPECT_EQ(counter->ctors.overloads.size(), 2u);
  EXPECT_EQ(registry.Find("Test.IntHandler")->kind, ClassKind::Delegate);
}

// The fit rule of the run-time paths: equal count, the same kind or a
// widening, nil for references, objects by class chain; first fit wins.
TEST_F(RegistryTest, OverloadFitOverConvertedValues) {
  const MethodInfo& pick = *registry.Find("Test.Counter")->FindMethod("Pick");
  Counter c;
  // The reference is built by hand around a local Counter and marked as borrowed with no owner,
  // since the object belongs to this function. It serves both as self for each call and as an
  // argument in one case.
  ObjectRef self{registry.Find("Test.Counter"), &c, nullptr, BoxKind::Borrowed};
  struct Case {
    const char* name;
    std::vector<Value> args;
    const char* expect;  // nullptr: no fit
  };
  // This path is stricter than a call from a script. Pick(1) in Lua reaches the int overload, but
  // a Value that holds the double 3.0 fits nothing, even though it is a whole number. An int16 of
  // 3 widens to int32 and gives "int", while an int64 of 3 would have to narrow and is refused.
  const std::vector<Case> cases = {
      {"int32", {Value(std::int32_t{3})}, "int"},
      {"int16 widens to int32", {Value(std::int16_t{3})}, "int"},
      {"a plain script number is a double", {Value(3.0)}, nullptr},
      {"int64 does not narrow", {Value(std::int64_t{3})}, nullptr},
      {"string", {Value("s")}, "string"},
      {"nil fits the reference", {Value()}, "Counter"},
      {"object", {Value(self)}, "Counter"},
      {"two ints", {Value(std::int32_t{1}), Value(std::int32_t{2})}, "int,int"},
      {"float widens to double", {Value(1.5f), Value("s")}, "double,string"},
      {"int widens to double", {Value(std::int32_t{1}), Value("s")}, "double,string"},
      {"bytes are no string", {Value(ScriptBytes(std::string_view("x")))}, nullptr},
      {"count", {Value(std::int32_t{1}), Value(std::int32_t{2}), Value(std::int32_t{3})}, nullptr},
  };
  for (const Case& k : cases) {
    const OverloadInfo* o = PickOverload(pick, k.args);
    if (!k.expect) {
      EXPECT_EQ(o, nullptr) << k.name;
      continue;
    }
    ASSERT_NE(o, nullptr) << k.name;
    // The invoker receives its own OverloadInfo as the first argument, then self, then the
    // arguments that were just matched.
    Value r = o->values(*o, &self, k.args);
    EXPECT_EQ(r.get<std::string>(), k.expect) << k.name;
  }
}

// When several signatures fit, the first declared wins, on the native path
// (an int32 also widens to double) and on the script path (a number fits
// both) alike.
struct Ties {};

TEST_F(RegistryTest, TheFirstDeclaredOfSeveralFittingOverloadsWins) {
  // Two registrations of one name in the same chain add up as overloads, in the order of the
  // calls. The names IntFirst and DoubleFirst carry the same two signatures in opposite order.
  registry.Class<Ties>("Test.Ties")
      .StaticMethod("IntFirst", [](int) { return std::string("int"); })
      .StaticMethod("IntFirst", [](double) { return std::string("double"); })
      .StaticMethod("DoubleFirst", [](double) { return std::string("double"); })
      .StaticMethod("DoubleFirst", [](int) { return std::string("int"); });
  const ClassInfo& ties = *registry.Find("Test.Ties");
  state->BindClass(ties);
  // An int32 of 1 matches int exactly and double by widening. DoubleFirst still answers "double",
  // so an exact match gets no preference over an earlier one that fits.
  const std::vector<Value> one = {Value(std::int32_t{1})};
  for (const auto& [name, expect] : {std::pair{"IntFirst", "int"}, std::pair{"DoubleFirst", "double"}}) {
    SCOPED_TRACE(name);
    const OverloadInfo* o = PickOverload(*ties.FindMethod(name), one);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->values(*o, nullptr, one).get<std::string>(), expect);
    EXPECT_EQ(Run(std::string("assert(Test.Ties.") + name + "(1) == '" + expect + "')"), "");
  }
}

// Objects, byte arrays and delegate objects fit a parameter by their class,
// alike on the script's path (the Lua stack) and on the run-time path (the
// same argument converted to a Value first).
struct Takes {};

TEST_F(RegistryTest, ArgumentsOfABoundClassPickTheirOverloadOnBothPaths) {
  // The bool overload is declared first on purpose. Lua treats any value as true or false, so a
  // fit test based on truthiness would let bool win for the objects below, because the first fit
  // is taken.
  registry.Class<Takes>("Test.Takes")
      .StaticMethod("Take", [](bool) { return std::string("bool"); })
      .StaticMethod("Take", [](std::vector<std::uint8_t>) { return std::string("bytes"); })
      .StaticMethod("Take", [](std::function<void(int)>) { return std::string("IntHandler"); })
      .StaticMethod("Take", [](Counter*) { return std::string("Counter"); });
  state->BindClass(*registry.Find("Test.Takes"));
  const MethodInfo& take = *registry.Find("Test.Takes")->FindMethod("Take");
  struct Case {
    const char* arg;     // a Lua expression
    const char* expect;  // nullptr: no overload takes it
  };
  // Test.TextHandler is a delegate like Test.IntHandler and world is an object like the Counter,
  // yet neither fits. The class decides, not the broader kind.
  const Case cases[] = {
      {"Engine.ByteArray('ab')", "bytes"},
      {"Test.IntHandler(function() end)", "IntHandler"},
      {"Test.Counter.Make(1)", "Counter"},
      {"true", "bool"},
      {"Test.TextHandler(function(s) return s end)", nullptr},
      {"world", nullptr},  // an object of another class
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.arg);
    std::string call = std::string("Test.Takes.Take(") + k.arg + ")";
    for (hestrel::test::LuaMode mode : hestrel::test::kEveryLuaMode) {
      // Without an expected name the comparison is against an empty string, but the call itself
      // has to fail first, and the error text is checked for the refusal.
      std::string err =
          hestrel::test::RunLua(*state, std::string("assert(") + call + " == '" + (k.expect ? k.expect : "") + "')", mode);
      if (k.expect) EXPECT_EQ(err, "") << hestrel::test::ModeName(mode);
      else EXPECT_NE(err.find("no overload of 'Test.Takes.Take' takes ("), std::string::npos) << err;
    }
    // Returning the expression from a function lets CallFunction turn the same argument into a
    // Value, which is what the run-time path works on.
    ASSERT_EQ(Run(std::string("function Arg() return ") + k.arg + " end"), "");
    std::optional<std::vector<Value>> arg = state->CallFunction("Arg", {});
    ASSERT_TRUE(arg && arg->size() == 1u);
    const OverloadInfo* o = PickOverload(take, *arg);
    if (!k.expect) {
      EXPECT_EQ(o, nullptr);
      continue;
    }
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->values(*o, nullptr, *arg).get<std::string>(), k.expect);
  }
}

// Goes through constructor, property and static method using Values, with no script involved until
// the end. The object made by the constructor then serves as self for the property calls.
TEST_F(RegistryTest, InvokersOverValuesCallStaticsCtorsAndProperties) {
  const ClassInfo& counter = *registry.Find("Test.Counter");
  std::vector<Value> seven = {Value(std::int32_t{7})};
  const OverloadInfo* ctor = PickOverload(counter.ctors, seven);
  ASSERT_NE(ctor, nullptr);
  Value made = ctor->values(*ctor, nullptr, seven);
  // ref points into made, so made has to stay alive and unchanged while ref is used.
  const ObjectRef* ref = made.get_if<ObjectRef>();
  ASSERT_NE(ref, nullptr);
  EXPECT_EQ(ref->cls, &counter);
  EXPECT_EQ(static_cast<Counter*>(ref->ptr)->value, 7);

  const PropertyInfo& value = *counter.FindProperty("value");
  // Writes 9 through the property, so value reads 9 and Doubled 18. A string is rejected with
  // ArgError.
  value.value_set(value, ref, Value(std::int32_t{9}));
  EXPECT_EQ(value.value_get(value, ref).get<std::int32_t>(), 9);
  EXPECT_THROW(value.value_set(value, ref, Value("x")), ArgError);
  const PropertyInfo& doubled = *counter.FindProperty("Doubled");
  EXPECT_EQ(doubled.value_get(doubled, ref).get<std::int32_t>(), 18);

  const MethodInfo& sum = *counter.FindMethod("Sum");
  TypedArray xs;
  xs.items = {Value(std::int32_t{1}), Value(std::int32_t{2})};
  std::vector<Value> args = {Value(std::move(xs))};
  // Sum is static, so self is null, and its first overload is called directly without
  // PickOverload. The array {1, 2} gives 3.
  EXPECT_EQ(sum.overloads[0].values(sum.overloads[0], nullptr, args).get<std::int32_t>(), 3);

  // The result pushed into a script is the same object.
  PushValue(state->lua(), made);
  lua_setglobal(state->lua(), "made");
  EXPECT_EQ(Run("assert(made.value == 9) made.value = 1"), "");
  // The script wrote 1 to its made.value, and the native pointer sees it, which proves that the
  // push passed on the object and not a copy.
  EXPECT_EQ(static_cast<Counter*>(ref->ptr)->value, 1);
}

TEST_F(RegistryTest, GeneralConversionOfScriptValues) {
  // The doubled backslash leaves the escape for Lua to read, which gives a three-byte string with
  // a zero in the middle. The fourth entry is nil and leaves a hole in the table.
  ASSERT_EQ(Run("v = {3, 'a\\0b', true, nil, Test.Counter(2), function() end, {}, Test.Vec2(1, 2)}"), "");
  lua_State* L = state->lua();
  lua_getglobal(L, "v");
  std::vector<ValueKind> kinds;
  // The bound is a fixed 8 because Lua's length of a table with a hole may stop at the hole.
  for (int i = 1; i <= 8; ++i) {
    lua_rawgeti(L, -1, i);
    kinds.push_back(ToValue(L, -1).kind());
    if (i == 2) {
      // The expected string is built with an explicit length, since a plain literal would end at
      // the zero byte.
      EXPECT_EQ(ToValue(L, -1).get<std::string>(), std::string("a\0b", 3));
    }
    if (i == 8) {
      Value v = ToValue(L, -1);
      // The stack entry is popped before the Value is converted, and the continue then skips the
      // pop at the end of the loop, so each round still pops exactly once and v is back on top.
      lua_pop(L, 1);
      // A value type converts to a copy.
      EXPECT_EQ(Convert<Vec2>::FromValue(v, 1), (Vec2{1, 2}));
      continue;
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  std::vector<ValueKind> expect = {ValueKind::Double, ValueKind::String,   ValueKind::Bool,  ValueKind::Nil,
                                   ValueKind::Object, ValueKind::Function, ValueKind::Table, ValueKind::Object};
  EXPECT_EQ(kinds, expect);
}

}  // namespace
}  // namespace bridge_test
