/*
 * Checks the handles through which native code holds Lua functions and tables, and the delegates
 * through which native members call scripts. Calls go through a ScriptFunction that was looked up
 * first or through the state by dotted name, and a script failure arrives as a ScriptError with
 * the Lua stack back at its earlier depth. Lifetime is measured by counting registry slots against
 * a baseline taken at the start of the test. A handle can also be dead, after a failed lookup, a
 * Dispose or the closing of its state, and calling a disposed or orphaned function throws.
 */
#include "bridge_fixture.h"

namespace bridge_test {

// For script_ref_alone_test.cpp, which sees script_ref.h only.
ScriptFunction AloneTestAdder() {
  // The state is static because a ScriptFunction goes dead when its state closes. A plain local
  // would close on return and leave the caller with a dead handle.
  static ScriptState state;
  state.DoString("function Add(a, b) return a + b end");
  return state.GetFunction("Add");
}

namespace {

using ReferenceTest = BridgeTest;

TEST_F(ReferenceTest, ScriptFunctionCallsWithTypedArgumentsAndCollectsResults) {
  ASSERT_EQ(Run("function Join(a, b, c) return a .. ':' .. tostring(b) .. ':' .. tostring(c), b end"), "");
  ScriptFunction join = state->GetFunction("Join");
  ASSERT_TRUE(join.IsAlive());
  // The function returns two values, the joined text and b, so two results are collected. The int
  // 3 passed as b comes back as a double.
  auto results = join.CallCollect(std::string("x"), 3, true);
  ASSERT_TRUE(results.has_value());
  ASSERT_EQ(results->size(), 2u);
  EXPECT_EQ((*results)[0].get<std::string>(), "x:3:true");
  EXPECT_EQ((*results)[1].get<double>(), 3.0);
  // CallAs converts the first result to the requested type, and the second one, b, is not looked
  // at.
  EXPECT_EQ(join.CallAs<std::string>("a", 1.5, false), "a:1.5:false");

  ASSERT_EQ(Run("function Nothing() end"), "");
  EXPECT_FALSE(state->GetFunction("Nothing").CallCollect().has_value()) << "no results gives nullopt";
}

// Each call makes room for what it passes: more than the interpreter can
// hold is a clear error, never a corrupted stack.
TEST_F(ReferenceTest, CallsGrowTheStackForTheirArguments) {
  // select('#', ...) returns the number of arguments received, nils included, so a lost argument
  // would change the count.
  ASSERT_EQ(Run("function Count(...) return select('#', ...) end"), "");
  lua_State* L = state->lua();
  int depth = lua_gettop(L);
  // Lua promises a C function just 20 free stack slots unless it asks for more, so both sizes need
  // the stack to grow.
  for (int n : {100, 5000}) {
    std::vector<Value> args(n, Value(1.0));
    auto out = state->CallFunction("Count", args);
    ASSERT_TRUE(out.has_value()) << n;
    EXPECT_EQ(out->front().get<double>(), n);
    state->GetFunction("Count").CallValues(nullptr, args);
  }
  std::vector<Value> too_many(100000, Value(1.0));
  try {
    state->CallFunction("Count", too_many);
    FAIL() << "no error";
  } catch (const ScriptError& e) {
    EXPECT_NE(std::string(e.what()).find("stack overflow"), std::string::npos) << e.what();
  }
  EXPECT_THROW(state->GetFunction("Count").CallValues(nullptr, too_many), ScriptError);
  // Compares the depth with the one taken before the calls, so neither the successful calls nor
  // the two refused ones may leave values behind.
  EXPECT_EQ(lua_gettop(L), depth);
  ASSERT_EQ(Run("function Nest(t) local n = 0 while type(t) == 'table' do n = n + 1 t = t[1] end return n end"), "");
  // Depth is tried as well as count. The number 1.0 is wrapped in 300 one-element arrays, and Nest
  // follows t[1] until it meets something that is no table, which takes 300 steps.
  Value nested(1.0);
  for (int i = 0; i < 300; ++i) {
    TypedArray a;
    a.items.push_back(nested);
    nested = Value(std::move(a));
  }
  auto depth_out = state->CallFunction("Nest", std::vector<Value>{nested});
  ASSERT_TRUE(depth_out.has_value());
  EXPECT_EQ(depth_out->front().get<double>(), 300);
}

TEST_F(ReferenceTest, ScriptErrorsReachNativeCodeWithATraceback) {
  ASSERT_EQ(Run("function Boom() local t = nil return t.x end"), "");
  ScriptFunction boom = state->GetFunction("Boom");
  try {
    boom.Call();
    FAIL() << "no error";
  } catch (const ScriptError& e) {
    std::string what = e.what();
    EXPECT_NE(what.find("attempt to index"), std::string::npos) << what;
    EXPECT_NE(what.find("stack traceback"), std::string::npos) << what;
    EXPECT_NE(what.find("case:1"), std::string::npos) << what;
  }
  EXPECT_EQ(lua_gettop(state->lua()), 0) << "the stack is left clean";
}

// error() may raise any value: native code still gets a message that says
// what was raised, with the traceback, from a chunk and from a function.
TEST_F(ReferenceTest, ErrorObjectsThatAreNotStringsStillGiveAMessage) {
  // Each raised expression is pasted into an error() call. A table with __tostring is still
  // described by its type, so the metamethod isn't consulted. In "42, 0" the second value is the
  // level, and 0 asks for no position, so the text can begin with 42.
  struct Case {
    const char* raised;
    const char* message;  // the start of the error text
  };
  const std::vector<Case> cases = {
      {"{}", "(error object is a table value)"},
      {"nil", "(error object is a nil value)"},
      {"true", "(error object is a boolean value)"},
      {"setmetatable({}, {__tostring = function() return 'x' end})", "(error object is a table value)"},
      {"42, 0", "42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raised);
    const std::string code = std::string("error(") + c.raised + ")";
    ASSERT_EQ(Run("function Raise() " + code + " end"), "");
    // The same error() call runs directly as a chunk and then inside a function called from native
    // code, so both ways in have to build the same message.
    for (bool from_chunk : {true, false}) {
      try {
        if (from_chunk) state->DoString(code);
        else state->GetFunction("Raise").Call();
        // Records the failure without leaving the test, so the remaining cases still run.
        ADD_FAILURE() << "no error";
      } catch (const ScriptError& e) {
        const std::string what = e.what();
        // rfind with position 0 can match only at the very start, which makes this a prefix test.
        EXPECT_EQ(what.rfind(c.message, 0), 0u) << what;
        EXPECT_NE(what.find("stack traceback"), std::string::npos) << what;
      }
      EXPECT_EQ(lua_gettop(state->lua()), 0);
    }
  }
}

// A lookup that fails at any step shown here gives a dead handle and doesn't throw, whether the
// name is missing, the value has the wrong type or the path leads into a number. Callers have to
// ask IsAlive.
TEST_F(ReferenceTest, DottedLookupsFindFunctionsAndTables) {
  ASSERT_EQ(Run("A = {B = {c = function() return 7 end, name = 'bee'}} plain = 3"), "");
  EXPECT_TRUE(state->GetFunction("A.B.c").IsAlive());
  EXPECT_FALSE(state->GetFunction("A.B.missing").IsAlive());
  EXPECT_FALSE(state->GetFunction("A.B.name").IsAlive()) << "a string is no function";
  EXPECT_FALSE(state->GetFunction("plain.x").IsAlive()) << "a number is not walked into";
  EXPECT_FALSE(state->GetFunction("Test.Counter.nope").IsAlive()) << "a class table's error is a miss";
  EXPECT_TRUE(state->GetFunction("Test.Counter.Make").IsAlive()) << "static members are found";
  ScriptTable b = state->GetTable("A.B");
  ASSERT_TRUE(b.IsAlive());
  EXPECT_EQ(b.GetString("name").value_or(""), "bee");
  EXPECT_FALSE(b.GetString("c").has_value());
  EXPECT_EQ(b.GetFunction("c").CallAs<int>(), 7);
  EXPECT_FALSE(b.GetFunction("name").IsAlive());
  EXPECT_FALSE(state->GetTable("A.B.c").IsAlive());
}

TEST_F(ReferenceTest, CallFunctionConvertsBothWays) {
  ASSERT_EQ(Run("M = {} function M.f(a, b, c) return a + 1, b, c == nil end"), "");
  // The empty Value travels as nil, so the script's c == nil comes back as true, and 41 + 1 comes
  // back as the double 42.
  std::vector<Value> args = {Value(std::int32_t{41}), Value("s"), Value()};
  auto out = state->CallFunction("M.f", args);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(out->size(), 3u);
  EXPECT_EQ((*out)[0].get<double>(), 42.0);
  EXPECT_EQ((*out)[1].get<std::string>(), "s");
  EXPECT_EQ((*out)[2].get<bool>(), true);
  // A missing function gives nullopt, while one that runs and raises an error throws, so callers
  // can tell the two apart.
  EXPECT_FALSE(state->CallFunction("M.none", {}).has_value());
  ASSERT_EQ(Run("function M.bad() error('bad thing') end"), "");
  EXPECT_THROW(state->CallFunction("M.bad", {}), ScriptError);
}

TEST_F(ReferenceTest, ReleasedFunctionsReturnTheRegistryToItsBaseline) {
  int baseline = state->RegistryRefCount();
  ASSERT_EQ(Run("function F() end T = {}"), "");
  {
    ScriptFunction f = state->GetFunction("F");
    ScriptFunction copy = f;
    ScriptTable t = state->GetTable("T");
    // f and copy together hold one slot and t holds another, which makes baseline + 2. Leaving the
    // block releases whatever is still held.
    EXPECT_EQ(state->RegistryRefCount(), baseline + 2) << "copies share one slot";
    f.Dispose();
    EXPECT_FALSE(copy.IsAlive()) << "Dispose kills every copy";
    EXPECT_THROW(copy.Call(), ScriptError);
  }
  EXPECT_EQ(state->RegistryRefCount(), baseline);
  // Functions handed to native members and then dropped.
  ASSERT_EQ(Run("emitter:Keep(function() end) emitter:KeepTable({}) emitter.onInt = function() end"), "");
  EXPECT_GT(state->RegistryRefCount(), baseline);
  // The native members were the last holders of these values, so emptying them brings the count
  // down without a collection.
  emitter.fn = {};
  emitter.table = {};
  emitter.on_int = {};
  EXPECT_EQ(state->RegistryRefCount(), baseline);
  // Delegate objects are released when collected.
  ASSERT_EQ(Run("emitter.onInt = Test.IntHandler(function() end, {})"), "");
  // Clearing the native member isn't enough here, because the delegate object made by the script
  // is garbage that keeps its references until the collection below.
  emitter.on_int = {};
  lua_gc(state->lua(), LUA_GCCOLLECT, 0);
  EXPECT_EQ(state->RegistryRefCount(), baseline);
}

TEST_F(ReferenceTest, ReferencesGoDeadWhenTheStateCloses) {
  ASSERT_EQ(Run("function F() end"), "");
  ScriptFunction f = state->GetFunction("F");
  state.reset();
  EXPECT_FALSE(f.IsAlive());
  EXPECT_THROW(f.Call(), ScriptError);
}

// The cases build on each other through the globals got and obj and through the handler left in
// the emitter, so their order matters. Setting obj.n to 0 before firing 2 and 3 makes the sum 5
// whatever was fired earlier.
TEST_F(ReferenceTest, DelegatesWithAndWithoutSelf) {
  static const std::vector<LuaCase> cases = {
      {"plain function", "got = nil emitter.onInt = function(v) got = v end"},
      {"fire", "emitter:Fire(5) assert(got == 5)"},
      {"with self", "obj = {n = 0} emitter.onInt = Test.IntHandler(function(self, v) self.n = self.n + v end, obj)"},
      {"fire with self", "obj.n = 0 emitter:Fire(2) emitter:Fire(3) assert(obj.n == 5)"},
      {"without self table", "emitter.onInt = Test.IntHandler.New(function(v) got = v * 10 end) emitter:Fire(4) assert(got == 40)"},
      {"nil clears", "emitter.onInt = nil emitter:Fire(1)"},
      {"wrong kind", "emitter.onInt = 3", "(function or Test.IntHandler expected, got number)"},
      {"wrong delegate type", "emitter.onInt = Test.TextHandler(function() end)",
       "(function or Test.IntHandler expected, got Test.TextHandler)"},
      {"delegate needs a function", "Test.IntHandler(3)", "bad argument #1 to 'Test.IntHandler' (function expected, got number)"},
      {"self must be a table", "Test.IntHandler(function() end, 3)", "bad argument #2 to 'Test.IntHandler' (table expected, got number)"},
      {"results come back", "emitter:SetText(function(s) return s .. '?' end)"},
  };
  RUN_LUA_CASES(cases);
  // The last case stored its script function in on_text, which native code now calls directly and
  // gets the script's result from.
  ASSERT_TRUE(emitter.on_text);
  EXPECT_EQ(emitter.on_text("why"), "why?");
}

TEST_F(ReferenceTest, AScriptErrorInsideADelegateCrossesBackAsAScriptError) {
  // script -> native Fire -> delegate -> script error -> native exception ->
  // script error of the Fire call, with nothing unwound through C++ by Lua.
  std::string err = Run("emitter.onInt = function(v) error('inner ' .. v) end emitter:Fire(9)");
  EXPECT_NE(err.find("Test.Emitter.Fire"), std::string::npos) << err;
  EXPECT_NE(err.find("inner 9"), std::string::npos) << err;
  EXPECT_EQ(Run("emitter.onInt = function(v) got = v end emitter:Fire(1) assert(got == 1)"), "");
}

}  // namespace
}  // namespace bridge_test
