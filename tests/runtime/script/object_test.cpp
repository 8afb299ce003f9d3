/*
 * Runs short Lua chunks against native classes bound into a script state and checks what a script
 * sees of them: overload choice, members and statics, object identity, lifetime, and the wording
 * of errors. Most tests are tables of cases, each with a label, a chunk and, where the chunk has
 * to fail, text expected in the error. The others call Run, which gives back the error text and an
 * empty string on success. Globals set by one chunk stay visible to later chunks of the same test,
 * so the order of cases can matter. A test that adds or reopens a class registers it first, binds
 * it next and then runs scripts on it.
 */
#include "bridge_fixture.h"

namespace bridge_test {
namespace {

using ObjectTest = BridgeTest;

// The argument count and then the kinds rule overloads out: Pick(1.5, 'x') leaves the two forms
// with two parameters, and the string excludes (int, int). Pick refuses three arguments because no
// signature has that count, while Add ignores an extra one and reports a missing one by its
// position.
TEST_F(ObjectTest, OverloadsAreChosenByCountAndKinds) {
  // A dot call hands its first argument over as self. In c.Add(1) the number 1 therefore becomes
  // self, and the error is about self although the real argument is missing too.
  static const std::vector<LuaCase> cases = {
      {"number", "assert(Test.Counter():Pick(1) == 'int')"},
      {"string", "assert(Test.Counter():Pick('a') == 'string')"},
      {"two numbers", "assert(Test.Counter():Pick(1, 2) == 'int,int')"},
      {"object", "local c = Test.Counter() assert(c:Pick(c) == 'Counter')"},
      {"nil fits the object overload", "assert(Test.Counter():Pick(nil) == 'Counter')"},
      {"number then string", "assert(Test.Counter():Pick(1.5, 'x') == 'double,string')"},
      {"no fit", "Test.Counter():Pick(true)", "no overload of 'Test.Counter.Pick' takes (boolean)"},
      {"no fit by count", "Test.Counter():Pick(1, 2, 3)", "no overload of 'Test.Counter.Pick' takes (number, number, number)"},
      {"constructor overloads", "assert(Test.Counter().value == 0 and Test.Counter(5).value == 5 and Test.Counter.New(6).value == 6)"},
      {"constructor no fit", "Test.Counter('x')", "no overload of 'Test.Counter.New' takes (string)"},
      {"missing argument", "Test.Counter():Add()", "bad argument #1 to 'Test.Counter.Add' (number expected, got no value)"},
      {"extra arguments are ignored", "assert(Test.Counter(1):Add(1, 'extra') == 2)"},
      {"self of the wrong class", "local c = Test.Counter() c.Add(world, 1)",
       "bad self to 'Test.Counter.Add' (Test.Counter expected, got Test.World)"},
      {"dot call without self", "local c = Test.Counter() c.Add(1)",
       "bad self to 'Test.Counter.Add' (Test.Counter expected, got number)"},
  };
  RUN_LUA_CASES(cases);
}

// A number written to an integer field loses its fraction: 7.9 is stored as 7, so Doubled reads
// 14. Writing the Sink property shows up in the read-only field sink, which is how the case sees a
// property that can't be read. Same(nil) is refused because its parameter is a reference and has
// to name an object.
TEST_F(ObjectTest, MembersFieldsAndStatics) {
  static const std::vector<LuaCase> cases = {
      {"method and field", "local c = Test.Counter(2) assert(c:Add(3) == 5 and c.value == 5)"},
      {"field write", "local c = Test.Counter() c.value = 7.9 assert(c.value == 7 and c.Doubled == 14)"},
      {"field write of the wrong kind", "Test.Counter().value = 'x'",
       "bad value for 'Test.Counter.value' (number expected, got string)"},
      {"read-only property", "Test.Counter().Doubled = 1", "'Test.Counter.Doubled' is read-only"},
      {"read-only field", "Test.Counter().sink = 1", "'Test.Counter.sink' is read-only"},
      {"write-only property", "local c = Test.Counter() c.Sink = 4 assert(c.sink == 4) local x = c.Sink",
       "'Test.Counter.Sink' is write-only"},
      {"unknown read", "local x = Test.Counter().nope", "'Test.Counter' has no member 'nope'"},
      {"unknown write", "Test.Counter().nope = 1", "'Test.Counter' has no member 'nope'"},
      {"method is not assignable", "Test.Counter().Add = 1", "'Test.Counter.Add' is a method"},
      {"const static is read-only", "Test.Counter.kLimit = 1", "'Test.Counter.kLimit' is read-only"},
      {"static property", "Test.Counter.note = 'hi' assert(Test.Counter.note == 'hi')"},
      {"unknown static", "local x = Test.Counter.nope", "'Test.Counter' has no static member 'nope'"},
      {"unknown static write", "Test.Counter.nope = 1", "'Test.Counter' has no static member 'nope'"},
      {"shared result", "local c = Test.Counter.Make(4) assert(c.value == 4)"},
      {"move-only result", "assert(Test.MoveOnly.Make(8).value == 8)"},
      {"copy result", "local c = Test.Counter(4) local d = Test.Counter.Copy(c) d.value = 1 assert(c.value == 4)"},
      {"reference argument", "local c = Test.Counter() assert(c:Same(c) and not c:Same(Test.Counter()))"},
      {"reference argument nil", "Test.Counter():Same(nil)", "bad argument #1 to 'Test.Counter.Same' (Test.Counter expected, got nil)"},
      {"tostring names the class", "assert(tostring(Test.Counter()) == 'Test.Counter')"},
  };
  RUN_LUA_CASES(cases);
  // The counter is a native static that outlives this state, so the value is saved before the
  // script overwrites it with 40 and put back at the end. Otherwise later counts would start from
  // a made-up number.
  int before = Counter::instances;
  EXPECT_EQ(Run("Test.Counter.instances = 40 assert(Test.Counter.instances == 40)"), "");
  EXPECT_EQ(Counter::instances, 40) << "the static write reaches the native field";
  Counter::instances = before;
}

TEST_F(ObjectTest, ScriptOwnedObjectsDieWithTheirUserdata) {
  // Starting from zero makes the counts below absolute, whatever other tests left behind.
  Counter::instances = 0;
  ASSERT_EQ(Run("keep = Test.Counter(1) for i = 1, 10 do local c = Test.Counter(i) end"), "");
  // Eleven counters were made, one in keep and ten as loop locals. A forced full collection makes
  // the moment of destruction predictable: the ten go and the count is 1.
  lua_gc(state->lua(), LUA_GCCOLLECT, 0);
  EXPECT_EQ(Counter::instances, 1);
  ASSERT_EQ(Run("keep = nil"), "");
  lua_gc(state->lua(), LUA_GCCOLLECT, 0);
  EXPECT_EQ(Counter::instances, 0);
}

// Both rawequal and table lookup ignore any __eq metamethod, so these cases pass only if the
// second push of a node yields the very same userdata. Two boxes that merely compared equal would
// fail.
TEST_F(ObjectTest, OneUserdataPerObjectGivesIdentityAndTableKeys) {
  static const std::vector<LuaCase> cases = {
      {"same node twice", "local a = world:Make('a') assert(rawequal(a, a:Self()))"},
      {"as a table key", "local a = world:Make('a') local t = {[a] = 1} assert(t[a:Self()] == 1)"},
      {"different nodes", "local a, b = world:Make('a'), world:Make('b') assert(a ~= b)"},
      {"derived class", "local l = world:MakeLeaf('l') assert(l:Kind() == 'leaf' and l.depth == 3 and l:Hit() == 1)"},
      {"base method through the chain", "local l = world:MakeLeaf('l') assert(l.hits == 0 and l.name == 'l')"},
      {"pushed as base, seen as derived", "local l = world:MakeLeaf('x') assert(l:Self().depth == 3)"},
      {"handle argument", "assert(Test.World.Handle(world:Make('h')) == true)"},
  };
  RUN_LUA_CASES(cases);
}

// The first case leaves n and l as globals that refer to destroyed nodes, and the cases after it
// rely on that, so it has to stay first. A pointer parameter receives null for a dead object, but
// a reference parameter has nothing to bind to and raises an error instead.
TEST_F(ObjectTest, DestroyedObjectsAnswerDestroyed) {
  static const std::vector<LuaCase> cases = {
      {"setup", "n = world:Make('gone') l = world:MakeLeaf('leaf') world:Destroy(n) world:Destroy(l)"},
      {"tostring says destroyed", "assert(tostring(n) == 'destroyed (Test.Node)')"},
      {"still not nil", "assert(n ~= nil)"},
      {"method call names class and member", "n:Hit()", "attempt to use 'Test.Node.Hit' on a destroyed Test.Node"},
      {"derived object, base member", "l:Hit()", "'Test.Node.Hit' on a destroyed"},
      {"field read", "local x = n.hits", "attempt to use 'Test.Node.hits' on a destroyed Test.Node"},
      {"field write", "n.hits = 1", "attempt to use 'Test.Node.hits' on a destroyed Test.Node"},
      {"pointer argument gets null", "assert(Test.World.IsNull(n))"},
      {"handle argument is dead", "assert(Test.World.Handle(n) == false)"},
      {"reference argument refuses", "Test.World.Name(n)", "(Test.Node expected, got destroyed Test.Node)"},
      {"nil pointer", "assert(Test.World.IsNull(nil))"},
  };
  RUN_LUA_CASES(cases);
}

TEST_F(ObjectTest, AReferenceToADestroyedObjectGivesNoPointer) {
  // A leaf is used so that the lookup can be tried both as the base Node and as the derived Leaf.
  ASSERT_EQ(Run("n = world:MakeLeaf('n')"), "");
  ScriptTable globals = state->GetTable("_G");
  // Calling rawget on the globals table is a way to fetch a script global as a converted Value,
  // here one that holds an ObjectRef.
  auto got = state->CallFunction("rawget", std::vector<Value>{Value(globals), Value("n")});
  ASSERT_TRUE(got && !got->empty());
  // The pointer leads into the Value held by got, so got has to outlive ref.
  const ObjectRef* ref = got->front().get_if<ObjectRef>();
  ASSERT_NE(ref, nullptr);
  EXPECT_NE(RefAs<Node>(*ref), nullptr);
  world.Destroy(world.nodes.back().get());
  // The same ref gave a pointer before the destruction, so liveness is checked at each RefAs and
  // not fixed when the reference was made.
  EXPECT_EQ(RefAs<Node>(*ref), nullptr);
  EXPECT_EQ(RefAs<Leaf>(*ref), nullptr);
}

TEST_F(ObjectTest, AddressReuseAfterDestroyGivesAFreshUserdata) {
  // A new object at a dead one's address must not come back as the old userdata.
  ASSERT_EQ(Run("old = world:Make('old')"), "");
  Node* old = world.nodes.back().get();
  // The old node is freed before the new one is allocated, which gives the allocator the chance to
  // reuse its address. Assigning the new node directly would allocate it while the old one still
  // held that address, and the two could not coincide.
  world.nodes.back().reset();
  world.nodes.back() = std::make_unique<Node>("new");
  Node* fresh = world.nodes.back().get();
  Convert<Node*>::Push(state->lua(), fresh);
  lua_setglobal(state->lua(), "fresh");
  (void)old;
  // The checks hold whether or not the address was in fact reused, so the test doesn't depend on
  // the allocator.
  EXPECT_EQ(Run("assert(tostring(old) == 'destroyed (Test.Node)') assert(fresh.name == 'new') assert(fresh ~= old)"), "");
}

// The base class lets a push that gets a plain Owned* find the shared_ptr that already owns the
// object.
struct Owned : std::enable_shared_from_this<Owned> {
  int n = 3;
};

// One box per object, whatever pointer kind reaches the script first: the
// box keeps the object alive once any push brings its owner.
TEST_F(ObjectTest, OneBoxPerObjectTakesOverItsOwner) {
  registry.Class<Owned>("Test.Owned").Field("n", &Owned::n);
  state->Bind(registry);
  lua_State* L = state->lua();

  auto counter = std::make_shared<Counter>(5);
  // The plain pointer goes first on purpose: it brings no owner, and the shared_ptr pushed next
  // for the same address has to hand its ownership to the existing box.
  Convert<Counter*>::Push(L, counter.get());
  lua_setglobal(L, "plain");
  Convert<std::shared_ptr<Counter>>::Push(L, counter);
  lua_setglobal(L, "shared");
  counter.reset();  // the script's box is the owner now
  EXPECT_EQ(Run("assert(rawequal(plain, shared)) assert(shared.value == 5 and plain:Add(1) == 6)"), "");

  // An object that knows its owner is co-owned even from a plain pointer.
  auto owned = std::make_shared<Owned>();
  Convert<Owned*>::Push(L, owned.get());
  lua_setglobal(L, "owned");
  // This drops the last native owner. The field can still be read and written below because the
  // push of the plain pointer took a share.
  owned.reset();
  EXPECT_EQ(Run("assert(owned.n == 3) owned.n = 4 assert(owned.n == 4)"), "");
  ASSERT_EQ(Run("plain, shared, owned = nil, nil, nil"), "");
  lua_gc(L, LUA_GCCOLLECT, 0);
}

TEST_F(ObjectTest, NativeExceptionsBecomeScriptErrorsNamingTheMember) {
  // Level 0 makes error() rethrow e without a position in front, so Run returns the text pcall
  // caught. Had Fail succeeded, the assert would raise a different message and the search below
  // would miss.
  std::string err = Run("local ok, e = pcall(function() world:Make('x'):Fail() end) assert(not ok) error(e, 0)");
  EXPECT_NE(err.find("Test.Node.Fail: it broke"), std::string::npos) << err;
  // The script goes on after a caught failure, and the state stays usable.
  EXPECT_EQ(Run("local ok = pcall(function() world:Make('y'):Fail() end) assert(world:Make('z'):Hit() == 1)"), "");
}

struct Plain {
  int n = 1;
};
struct Deep {};

TEST_F(ObjectTest, NamespacesAreMadeOnDemand) {
  TypeRegistry more;
  more.Class<Plain>("PlainGlobal").Ctor<>().Field("n", &Plain::n);
  more.Class<Deep>("IO.Deep.Inner.Thing").Ctor<>();
  state->Bind(more);
  EXPECT_EQ(Run("assert(PlainGlobal().n == 1) assert(IO.Deep.Inner.Thing() ~= nil) "
                "assert(type(IO.Deep) == 'table' and getmetatable(IO.Deep) == nil)"),
            "");
  // A name taken by a value that is no table is refused at bind time.
  TypeRegistry clash;
  clash.Class<Plain>("plain_value.Thing");
  ASSERT_EQ(Run("plain_value = 5"), "");
  EXPECT_THROW(state->Bind(clash), ScriptError);
  // Locals are destroyed before the fixture's members, so without this the state would close after
  // more and clash were gone.
  state.reset();  // before the registries it was bound to
}

TEST_F(ObjectTest, ReopenedClassAddsAndReplacesMembers) {
  // Reopening a class under its name replaces a method of the same name instead of adding an
  // overload. Add now subtracts, so 10 becomes 9, and Triple then gives 27.
  registry.Class<Counter>("Test.Counter")
      .Method("Add", [](Counter& c, int d) { return c.value -= d; })
      .Method("Triple", [](const Counter& c) { return c.value * 3; });
  state->BindClass(*registry.Find("Test.Counter"));
  EXPECT_EQ(Run("local c = Test.Counter(10) assert(c:Add(1) == 9) assert(c:Triple() == 27)"), "");
  const MethodInfo* add = registry.Find("Test.Counter")->FindMethod("Add");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->overloads.size(), 1u);
}

// Index 1 holds self, so the number is read from index 2: n:Twice(4) gives 8.
int RawDouble(lua_State* L) {
  lua_pushnumber(L, lua_tonumber(L, 2) * 2);
  return 1;
}
int RawGetter(lua_State* L) {
  lua_pushliteral(L, "raw");
  return 1;
}

TEST_F(ObjectTest, RawMembersJoinABoundClass) {
  const ClassInfo& node = *registry.Find("Test.Node");
  state->AddFunction(node, "Twice", RawDouble, false);
  state->AddFunction(node, "Kind", RawDouble, false);  // replaces the registered one
  state->AddVar(node, "tag", RawGetter, nullptr, false);
  EXPECT_EQ(Run("local n = world:Make('r') assert(n:Twice(4) == 8 and n:Kind(1) == 2 and n.tag == 'raw')"), "");
  // A derived class inherits the raw members, unless it defines its own.
  EXPECT_EQ(Run("local l = world:MakeLeaf('r') assert(l:Twice(1) == 2 and l:Kind() == 'leaf')"), "");
}

}  // namespace
}  // namespace bridge_test
