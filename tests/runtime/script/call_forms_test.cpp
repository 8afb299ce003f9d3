// Several results, a trailing VarArgs and class aliases, as a script author
// meets them: from the main chunk, a plain coroutine and a routine. And the
// same members over converted values, as the run-time binders call them.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/script/call_forms.h"
#include "runtime/script/script_routines.h"
#include "runtime/script/script_state.h"
#include "runtime/script/type_registry.h"
#include "support/script_callers.h"
#include "support/world_fixture.h"

namespace {

using namespace hestrel;
using namespace hestrel::script;

// Scripts hold crates through a shared_ptr made by the registered constructor, which lets one
// object be returned twice and still be recognised as the same one.
struct Crate {
  int size = 0;
};

// Has no members, because its one task is to claim a script name that is already an alias of
// Crate.
struct Other {};

// Adds nothing to Behaviour; it is the component that ScriptRoutines is created with.
class Host : public Behaviour {};

// Joins the kind names with commas. The separator goes in front of each item but the first, so no
// arguments give "" and (true, 's', nil) gives "boolean,string,nil".
std::string Describe(const VarArgs& rest) {
  std::string out;
  for (std::size_t i = 0; i < rest.size(); ++i) out += (i ? "," : "") + KindName(rest[i]);
  return out;
}

// Registers the whole script surface of these tests. Nothing is visible to Lua until a state binds
// the registry.
void RegisterForms(TypeRegistry& registry) {
  registry.Class<Crate>("Forms.Crate")
      .Alias("Forms.Box")
      .Alias("Legacy.Shipping.Crate")
      .Constructor([](int size) { return std::make_shared<Crate>(Crate{size}); })
      .Field("size", &Crate::size)
      // Instance members: the receiver does not count among the arguments.
      .Method("Grow", [](Crate& c, VarArgs by) {
        // As<int>() converts all the remaining arguments: a crate of size 3 after Grow(1, 1, 1)
        // has size 6, and with no arguments the size stays as it was.
        for (int d : by.As<int>()) c.size += d;
        return c.size;
      })
      .Method("Split", [](Crate& c, int part) { return std::make_pair(c.size / part, c.size % part); });
  registry.Static("Forms")
      .StaticMethod("Three", [](const std::string& s) { return std::make_tuple(s, static_cast<int>(s.size()), s.empty()); })
      .StaticMethod("Nothing", [] { return std::tuple<>(); })
      // A nil in the middle still counts.
      .StaticMethod("Lookup", [](bool found) { return std::make_tuple(found, found ? Value("it") : Value(), 7); })
      // Objects keep their identity inside a tuple.
      .StaticMethod("Both", [](std::shared_ptr<Crate> c) { return std::make_tuple(c, c); })
      .StaticMethod("Count", [](VarArgs rest) { return static_cast<int>(rest.size()); })
      .StaticMethod("Kinds", [](VarArgs rest) { return Describe(rest); })
      .StaticMethod("Sum",
                    [](const std::string& label, VarArgs rest) {
                      // The index counts from 0 within the rest, while errors count the script's
                      // arguments from 1. The label is argument 1, so rest index 1 is reported as
                      // argument 3.
                      double sum = 0;
                      for (std::size_t i = 0; i < rest.size(); ++i) sum += rest.Get<double>(i);
                      return label + "=" + std::to_string(static_cast<int>(sum));
                    })
      .StaticMethod("Pair",
                    [](VarArgs args) {
                      // The count is checked before the values are read, so a short call is
                      // reported as a wrong count and not as a missing number. Pair(1, 2) gives 1
                      // * 10 + 2 = 12.
                      args.ExpectCount(2);
                      return args.Get<int>(0) * 10 + args.Get<int>(1);
                    })
      // Several results from what the rest gave.
      .StaticMethod("Echo", [](VarArgs rest) { return std::make_pair(static_cast<int>(rest.size()), rest[0]); })
      .StaticMethod("Text", [](StringOnly s) { return std::string(s.text); })
      .StaticMethod("Fire", [](std::function<void(int)> f, int v) {
        // Calling an empty std::function throws std::bad_function_call, so an empty one is
        // skipped.
        if (f) f(v);
      });
  registry.Delegate<void(int)>("Forms.OnInt");
  registry.Delegate<void(int)>("Forms.OnNumber");  // the same signature: an alias
}

class CallFormsTest : public test::WorldTest {
 protected:
  // The names are registered before Bind, and the host component exists before the routines object
  // that takes it.
  CallFormsTest() {
    RegisterForms(registry);
    state.Bind(registry);
    host = GameObject::Create("Main")->AddComponent<Host>();
    routines = std::make_unique<ScriptRoutines>(state, host);
  }

  // Runs `chunk` in all three places; `error` "" means it must run clean.
  void Expect(const std::string& chunk, const std::string& error = "") {
    // The stack depth is compared after each run, failed ones included, so a call that leaves
    // values behind is caught even if its result was right. An expected error is searched for as a
    // part of the message, which lets a test leave out the script position when it is not the
    // point.
    for (test::Caller caller : test::kCallers) {
      int depth = lua_gettop(state.lua());
      std::string got = test::RunAs(state, caller, chunk);
      if (error.empty()) EXPECT_EQ(got, "") << chunk << " (" << test::Name(caller) << ")";
      else EXPECT_NE(got.find(error), std::string::npos) << chunk << " (" << test::Name(caller) << "): " << got;
      EXPECT_EQ(lua_gettop(state.lua()), depth) << chunk << " (" << test::Name(caller) << ")";
    }
  }

  // Members are destroyed in reverse order: the routines go first, then the state, then the
  // registry the state was bound to.
  TypeRegistry registry;
  ScriptState state;
  Host* host = nullptr;
  std::unique_ptr<ScriptRoutines> routines;
};

// Each tuple element becomes a separate Lua result. The checks use select('#'), which counts nils
// and tells no result at all from a single nil, where a plain assignment would show nil for both.
TEST_F(CallFormsTest, TupleResultsAreSeveralScriptResults) {
  Expect("local s, n, e = Forms.Three('abc') assert(s == 'abc' and n == 3 and e == false)");
  Expect("assert(select('#', Forms.Three('')) == 3) assert(select(3, Forms.Three('')) == true)");
  Expect("assert(select('#', Forms.Nothing()) == 0)");
  Expect("assert(select('#', Forms.Lookup(false)) == 3) local f, v, n = Forms.Lookup(false) "
         "assert(f == false and v == nil and n == 7)");
  Expect("local f, v = Forms.Lookup(true) assert(f and v == 'it')");
  // rawequal ignores any __eq, so it proves that both results are the very object passed in and
  // not equal-looking ones.
  Expect("local c = Forms.Crate(1) local a, b = Forms.Both(c) assert(rawequal(a, c) and rawequal(b, c))");
  // 7 / 2 is 3 with 1 left over, returned in the order of the pair.
  Expect("local q, r = Forms.Crate(7):Split(2) assert(q == 3 and r == 1)");
  // In the middle of an expression list only the first one stays, as in Lua.
  Expect("local t = {Forms.Three('ab'), 'end'} assert(#t == 2 and t[1] == 'ab' and t[2] == 'end')");
  // The receiver is not counted: the bad value is argument 1 although the crate stands before it.
  Expect("Forms.Crate(7):Split('x')", "bad argument #1 to 'Forms.Crate.Split'");
}

TEST_F(CallFormsTest, ATrailingVarArgsTakesEveryArgumentLeft) {
  // An explicit nil is an argument like any other: Count() is 0 but Count(nil) is 1, and a
  // trailing nil still counts.
  Expect("assert(Forms.Count() == 0) assert(Forms.Count(nil) == 1) assert(Forms.Count(1, 'a', {}, nil) == 4)");
  // A Lua number arrives as a double even when it is whole, so the kind of 1 is 'double' and not
  // an integer type.
  Expect("assert(Forms.Kinds() == '') assert(Forms.Kinds(1) == 'double') "
         "assert(Forms.Kinds(true, 's', nil, Forms.Crate(1)) == 'boolean,string,nil,Forms.Crate')");
  Expect("assert(Forms.Sum('none') == 'none=0') assert(Forms.Sum('one', 4) == 'one=4') "
         "assert(Forms.Sum('many', 1, 2, 3, '4') == 'many=10')");
  // The three calls run from left to right on one crate: 1 with nothing added, then 1 + 2 = 3,
  // then 3 + 3 = 6.
  Expect("local c = Forms.Crate(1) assert(c:Grow() == 1 and c:Grow(2) == 3 and c:Grow(1, 1, 1) == 6)");
  // Echo reads the first of the rest even when there is none; the read past the end gives nil and
  // no error.
  Expect("local n, first = Forms.Echo('a', 'b') assert(n == 2 and first == 'a') "
         "local m, none = Forms.Echo() assert(m == 0 and none == nil)");
  Expect("assert(Forms.Pair(1, 2) == 12)");
  Expect("assert(Forms.Text('5') == '5')");
}

TEST_F(CallFormsTest, VarArgsErrorsNameTheArgumentAndTheScriptPosition) {
  // The label is argument 1 and the number argument 2, so 'x' is reported as 3. The prefix
  // "case:1:" is the chunk's name and line.
  Expect("Forms.Sum('t', 1, 'x')", "case:1: bad argument #3 to 'Forms.Sum' (number expected, got string)");
  Expect("Forms.Sum('t', 1, 2, {})", "bad argument #4 to 'Forms.Sum' (number expected, got table)");
  Expect("Forms.Sum()", "bad argument #1 to 'Forms.Sum' (string expected, got no value)");
  Expect("Forms.Crate(1):Grow(1, true)", "case:1: bad argument #2 to 'Forms.Crate.Grow' (number expected, got boolean)");
  // A wrong count points at the first argument that is missing or too many: one given reports 2,
  // three given report 3, none given reports 1.
  Expect("Forms.Pair(1)", "case:1: bad argument #2 to 'Forms.Pair' (2 arguments expected, got 1)");
  Expect("Forms.Pair(1, 2, 3)", "bad argument #3 to 'Forms.Pair' (2 arguments expected, got 3)");
  Expect("Forms.Pair()", "bad argument #1 to 'Forms.Pair' (2 arguments expected, got 0)");
  // StringOnly refuses a number, whereas a plain string parameter takes 5 as '5'. The accepted
  // counterpart is Forms.Text('5').
  Expect("Forms.Text(5)", "case:1: bad argument #1 to 'Forms.Text' (string expected, got number)");
}

// All names lead to one class table, and messages and tostring use the first registered name,
// whichever alias the script wrote.
TEST_F(CallFormsTest, AnAliasIsTheSameClassUnderAnotherName) {
  Expect("assert(rawequal(Forms.Box, Forms.Crate) and rawequal(Legacy.Shipping.Crate, Forms.Crate))");
  Expect("local a, b = Forms.Box(2), Forms.Crate.New(3) assert(getmetatable(a) == getmetatable(b)) "
         "assert(a.size == 2 and tostring(a) == 'Forms.Crate')");
  Expect("local c = Forms.Box(4) local x, y = Forms.Both(c) assert(rawequal(x, c))");
  // The two delegate names share a signature and therefore one entry, so a function wrapped under
  // the second name fits a parameter of the first.
  Expect("local got Forms.Fire(Forms.OnNumber(function(v) got = v end), 5) assert(got == 5) "
         "assert(rawequal(Forms.OnInt, Forms.OnNumber))");
  Expect("Forms.Box('x')", "bad argument #1 to 'Forms.Crate.New'");
  Expect("Forms.OnNumber(1)", "bad argument #1 to 'Forms.OnInt' (function expected, got number)");

  EXPECT_EQ(registry.Find("Forms.Box"), registry.Find("Forms.Crate"));
  EXPECT_EQ(registry.Find("Forms.OnNumber"), registry.Find("Forms.OnInt"));
  EXPECT_EQ(registry.Find("Forms.Box")->full_name, "Forms.Crate");
  // One class, however many names: the doc and the binders see it once.
  int crates = 0;
  // Counts by C++ type and not by name, so an alias stored as a class of its own would push the
  // total above 1.
  for (const ClassInfo* c : registry.classes()) crates += c->type == TypeIdOf<Crate>() ? 1 : 0;
  EXPECT_EQ(crates, 1);
}

TEST_F(CallFormsTest, AClassOfItsOwnTakesItsNameBackFromAnAlias) {
  // Naming a class as its own alias adds nothing, as the alias list checked further down shows.
  // Forms.Later is new, but the state was bound before it was added, so it appears in Lua only
  // after the next Bind. rawget keeps metamethods out of that check.
  registry.Class<Crate>("Forms.Crate").Alias("Forms.Crate").Alias("Forms.Later");
  ASSERT_EQ(test::RunLua(state, "assert(rawget(Forms, 'Later') == nil)"), "");
  state.Bind(registry);
  ASSERT_EQ(test::RunLua(state, "assert(rawequal(Forms.Later, Forms.Crate))"), "");
  // A real class outranks an alias: the name now leads to Other, and Crate's list drops it while
  // keeping its other two aliases.
  registry.Class<Other>("Forms.Later").Ctor<>();
  state.Bind(registry);
  state.Bind(registry);  // binding again leaves the name to its class
  EXPECT_EQ(registry.Find("Forms.Later")->type, TypeIdOf<Other>());
  EXPECT_EQ(registry.Find("Forms.Crate")->aliases,
            (std::vector<std::string>{"Forms.Box", "Legacy.Shipping.Crate"}));
  EXPECT_EQ(test::RunLua(state, "assert(not rawequal(Forms.Later, Forms.Crate)) "
                                "assert(tostring(Forms.Later()) == 'Forms.Later')"),
            "");
}

TEST_F(CallFormsTest, AVarArgsMethodHasNoOtherOverloads) {
  TypeRegistry fresh;
  // The builder is kept in a variable because both registrations must belong to one opening of the
  // class; only then does the second count as an overload. Both orders are tried, the VarArgs form
  // first and the VarArgs form last.
  auto first = fresh.Static("Fresh").StaticMethod("Rest", [](VarArgs) { return 0; });
  EXPECT_THROW(first.StaticMethod("Rest", [](int) { return 0; }), std::logic_error);
  auto second = fresh.Static("Fresh").StaticMethod("Plain", [](int) { return 0; });
  EXPECT_THROW(second.StaticMethod("Plain", [](VarArgs) { return 0; }), std::logic_error);
  // Re-opening a class replaces the member instead.
  EXPECT_NO_THROW(registry.Static("Forms").StaticMethod("Count", [](int) { return 0; }));
}

// The run-time paths: the fit rule lets a VarArgs take any count from its
// fixed parameters on, and several results come back as one array value.
TEST_F(CallFormsTest, OverConvertedValues) {
  const ClassInfo& forms = *registry.Find("Forms");
  // Does what a run-time binder does: pick an overload from values already converted, then call
  // it. The receiver is null because the members are static. No fitting overload becomes a
  // runtime_error here, while an argument that fits but fails to convert raises ArgError from
  // inside the call.
  auto call = [&](const char* name, std::vector<Value> args) -> Value {
    const MethodInfo& m = *forms.FindMethod(name);
    const OverloadInfo* o = PickOverload(m, args);
    if (!o) throw std::runtime_error("no fit");
    return o->values(*o, nullptr, args);
  };
  EXPECT_EQ(call("Count", {}).get<std::int32_t>(), 0);
  EXPECT_EQ(call("Count", {Value(1.0), Value("a"), Value()}).get<std::int32_t>(), 3);
  EXPECT_EQ(call("Sum", {Value("v")}).get<std::string>(), "v=0");
  // The rest may mix number types: a double 2 and an int32 3 both read as doubles and add up to 5.
  EXPECT_EQ(call("Sum", {Value("v"), Value(2.0), Value(std::int32_t{3})}).get<std::string>(), "v=5");
  EXPECT_THROW(call("Sum", {}), std::runtime_error) << "the fixed parameter is missing";
  // Written as try and catch because the index inside the error matters too: 'x' follows the label
  // and one number, so it is argument 3, counted from 1 as in the script messages.
  try {
    call("Sum", {Value("v"), Value(1.0), Value("x")});
    ADD_FAILURE() << "a string is no number";
  } catch (const ArgError& e) {
    EXPECT_EQ(e.index(), 3);
  }

  const Value three = call("Three", {Value("ab")});
  // ASSERT rather than EXPECT, since the lines below dereference the array and index into it.
  ASSERT_NE(three.array(), nullptr);
  ASSERT_EQ(three.array()->items.size(), 3u);
  EXPECT_EQ(three.array()->items[0].get<std::string>(), "ab");
  EXPECT_EQ(three.array()->items[1].get<std::int32_t>(), 2);
  EXPECT_EQ(three.array()->items[2].get<bool>(), false);

  const OverloadInfo& o = forms.FindMethod("Three")->overloads.front();
  // The count comes from the declared return type: three tuple elements give 3, a plain int 1 and
  // an empty tuple 0.
  EXPECT_EQ(o.result_count, 3);
  EXPECT_EQ(forms.FindMethod("Count")->overloads.front().result_count, 1);
  EXPECT_EQ(forms.FindMethod("Nothing")->overloads.front().result_count, 0);
  const OverloadInfo& sum = forms.FindMethod("Sum")->overloads.front();
  EXPECT_TRUE(sum.variadic);
  ASSERT_EQ(sum.params.size(), 1u) << "the rest is no parameter of its own";
  EXPECT_EQ(sum.params[0].kind, ParamKind::String);
}

}  // namespace
