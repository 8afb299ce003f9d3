// "Cs_" classes through RegisterClass. The trampoline pool is process-wide:
// each test starts it afresh, so none depends on another.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/core/math.h"
#include "runtime/script/engine_types.h"
#include "runtime/script/script_routines.h"
#include "script_host/exported_classes.h"
#include "script_host/host_fixture.h"
#include "script_host/manual_wrap.h"
#include "support/script_callers.h"
#include "script_host/trampoline_cases.h"
#include "support/script_test.h"
#include "support/world_fixture.h"

namespace hestrel::test {
namespace {

// A class scripts reach only through RegisterClass.
struct Sample {
  Sample() = default;
  explicit Sample(std::int32_t c) : count(c) {}
  explicit Sample(std::string l) : label(std::move(l)) {}

  std::int32_t count = 0;
  float ratio = 0;
  std::string label;
  static inline std::string motto = "keep";

  std::int32_t Twice() const { return count * 2; }
};

// 19 trampolines: __call, New, 7 methods, 3 fields (6), 1 static field (2),
// 1 read-only property, __tostring.
constexpr std::size_t kSampleMembers = 19;

const script::TypeRegistry& Library() {
  static script::TypeRegistry lib;
  static const bool made = [] {
    lib.Class<Sample>("Demo.Sample")
        .Ctor<>()
        .Ctor<std::int32_t>()
        .Ctor<std::string>()
        // The fit rule: the first overload the converted arguments fit.
        .Method("Kind", [](Sample&, std::int32_t) { return std::string("int32"); })
        .Method("Kind", [](Sample&, float) { return std::string("float"); })
        .Method("Kind", [](Sample&, double) { return std::string("double"); })
        .Method("Kind", [](Sample&, const std::string&) { return std::string("string"); })
        .Method("Join",
                [](Sample&, const std::vector<std::string>& parts) {
                  std::string out;
                  for (const auto& p : parts) out += (out.empty() ? "" : "+") + p;
                  return out;
                })
        .Method("Size", [](Sample&, const std::vector<std::uint8_t>& b) {
          std::int32_t zeros = 0;
          for (auto x : b) zeros += x == 0;
          return static_cast<double>(b.size()) + zeros * 1000.0;
        })
        .Method("Chars", [](Sample&, const std::vector<char16_t>& units) { return static_cast<double>(units.size()); })
        .Method("Sum",
                [](Sample&, const std::vector<Vector3>& points) {
                  float x = 0;
                  for (const auto& p : points) x += p.x;
                  return x;
                })
        .Method("Fail", [](Sample&) -> int { throw std::runtime_error("boom"); })
        .StaticMethod("Echo", [](const std::string& s) { return s + "!"; })
        .Field("count", &Sample::count)
        .Field("ratio", &Sample::ratio)
        .Field("label", &Sample::label)
        .StaticField("motto", &Sample::motto)
        .Property("Twice", &Sample::Twice);
    return true;
  }();
  (void)made;
  return lib;
}

class RoutineHost : public Behaviour {};

class CsClassTest : public WorldTest {
 protected:
  static void SetUpTestSuite() { ManualWrap::AddLibrary(Library()); }
  void SetUp() override {
    TryCatch::ResetPool();
    state = std::make_unique<script::ScriptState>();
    BindExportedClasses(*state);
    ManualWrap::lua = state.get();
    host = GameObject::Create("host")->AddComponent<RoutineHost>();
    routines = std::make_unique<script::ScriptRoutines>(*state, host);
    ASSERT_EQ(Run(kLuaCheck), "");
  }
  void TearDown() override {
    routines.reset();
    state.reset();
    ManualWrap::lua = nullptr;
    TryCatch::ResetPool();
  }

  std::string Run(const std::string& code) { return RunLua(*state, code); }
  std::string RunAs(Caller caller, const std::string& chunk) { return test::RunAs(*state, caller, chunk); }

  std::unique_ptr<script::ScriptState> state;
  std::unique_ptr<script::ScriptRoutines> routines;
  RoutineHost* host = nullptr;
  LogCapture log;
};

const TrampolineCase kCases[] = {
    {"the class table constructs", "check('Demo.Sample', tostring(S()))"},
    {"New with the class table first", "check('x', S:New('x').label)"},
    {"constructor by the fit rule", "check(7, S({'int', 7}).count) check('', S().label)"},
    {"a plain number fits no int constructor", "check(nil, S(7))", "(Demo.Sample.__call)"},
    {"{'int', 3} arrives as a 32-bit integer", "check('int32', S():Kind({'int', 3}))"},
    {"{'float', 3} as a float", "check('float', S():Kind({'float', 3}))"},
    {"a plain 3 as a script number", "check('double', S():Kind(3))"},
    {"a narrower integer widens to the first that takes it",
     "local s = S() check('int32', s:Kind({'short', 3})) check('int32', s:Kind({'byte', 3})) check('int32', s:Kind({'ushort', 3})) "
     "check('float', s:Kind({'long', 3})) check('float', s:Kind({'uint', 3})) check('double', s:Kind({'double', 3}))"},
    {"an integer word out of range", "S():Kind({'byte', 300})", "(Demo.Sample.Kind)"},
    {"each integer word keeps its own range", "S():Kind({'short', 40000})", "(Demo.Sample.Kind)"},
    {"strings pick the string overload", "check('string', S():Kind('a'))"},
    {"stringArray", "check('a+b', S():Join({'stringArray', {'a', 'b'}}))"},
    {"a plain string table is a typed argument with an unknown word", "check(nil, S():Join({'a', 'b'}))",
     "(Demo.Sample.Join)"},
    {"an unknown type word", "S():Kind({'nope', 1})", "(Demo.Sample.Kind)"},
    {"byteBuffer and LuaByteBuffer", "check(1003, S():Size({'byteBuffer', 'a\\0b'})) check(2, S():Size({'LuaByteBuffer', 'ab'}))"},
    {"a byte array as it is", "check(2002, S():Size(Engine.ByteArray('\\0\\0')))"},
    {"charBuffer counts UTF-16 units", "check(2, S():Chars({'charBuffer', 'h\\195\\169'}))"},
    {"a typed array of a class", "check(5, S():Sum({'Engine.Vector3[]', {Engine.Vector3(2, 0, 0), Engine.Vector3(3, 0, 0)}}))"},
    {"a typed array element of another class", "S():Sum({'Engine.Vector3[]', {Engine.Vector2(2, 0)}})", "(Demo.Sample.Sum)"},
    {"an unknown array type", "S():Sum({'Demo.Nope[]', {}})", "(Demo.Sample.Sum)"},
    {"a static method", "check('hi!', S.Echo('hi'))"},
    {"an instance method through the class table", "check('double', S.Kind(S(), 3))"},
    {"a static field", "check('keep', S.motto) S.motto = 'moved' check('moved', S.motto) S.motto = 'keep'"},
    {"fields read and write", "local s = S() s.count = {'int', 4} s.label = 'z' s.ratio = {'float', 0.5} "
                             "check(4, s.count) check('z', s.label) check(0.5, s.ratio)"},
    {"a field keeps its kind", "local s = S() s.count = 4 check(0, s.count)", "(Demo.Sample.count)"},
    {"a read-only property", "local s = S({'int', 6}) check(12, s.Twice)"},
    {"a read-only property refuses a write", "S().Twice = 1", "", "is read-only"},
    {"a failing method logs and returns nothing", "check(0, select('#', S():Fail())) after = true", "(boom)(Demo.Sample.Fail)"},
};

TEST_F(CsClassTest, MembersFromEveryCaller) {
  const std::size_t before = TryCatch::list().size();
  log.Clear();
  ManualWrap::RegisterClass("Demo_Sample");
  EXPECT_EQ(TryCatch::list().size(), before + kSampleMembers);
  EXPECT_EQ(Messages(log, "[Log]"), std::vector<std::string>{"register class Demo_Sample"});
  ASSERT_EQ(Run("S = Cs_Demo_Sample"), "");
  for (const TrampolineCase& c : kCases) {
    for (Caller caller : kCallers) {
      log.Clear();
      ExpectOutcome(c, caller, RunAs(caller, c.code), log);
    }
  }
}

TEST_F(CsClassTest, LookupsAreCachedMissesIncluded) {
  EXPECT_EQ(ManualWrap::GetType("Demo.Later"), nullptr);
  static script::TypeRegistry later;
  struct Later {};
  later.Class<Later>("Demo.Later").Ctor<>();
  ManualWrap::AddLibrary(later);
  EXPECT_EQ(ManualWrap::GetType("Demo.Later"), nullptr);  // the miss stays cached
  EXPECT_EQ(ManualWrap::GetType("Demo.Sample"), Library().Find("Demo.Sample"));
  EXPECT_EQ(ManualWrap::GetType("Engine.Vector3"), ExportedClasses().Find("Engine.Vector3"));

  const std::size_t before = TryCatch::list().size();
  log.Clear();
  ManualWrap::RegisterClass("Demo_Later");
  ManualWrap::RegisterClass("Demo_Nope");
  EXPECT_EQ(TryCatch::list().size(), before);
  EXPECT_TRUE(log.texts().empty());
  EXPECT_EQ(Run("check(nil, rawget(_G, 'Cs_Demo_Later')) check(nil, rawget(_G, 'Cs_Demo_Nope'))"), "");
}

TEST_F(CsClassTest, RegisteringTwiceMakesNewTrampolines) {
  const std::size_t before = TryCatch::list().size();
  ManualWrap::RegisterClass("Demo_Sample");
  ManualWrap::RegisterClass("Demo_Sample");
  EXPECT_EQ(TryCatch::list().size(), before + 2 * kSampleMembers);
  EXPECT_EQ(Run("check('int32', Cs_Demo_Sample():Kind({'int', 1}))"), "");
}

TEST_F(CsClassTest, MembersBeyondThePoolAreLoggedAndNotCallable) {
  log.Clear();
  while (TryCatch::list().size() + kSampleMembers <= TryCatch::kPoolSize) ManualWrap::RegisterClass("Demo_Sample");
  EXPECT_TRUE(Messages(log, "[Error]").empty());
  const std::size_t free = TryCatch::kPoolSize - TryCatch::list().size();
  ManualWrap::RegisterClass("Demo_Sample");
  EXPECT_EQ(Messages(log, "[Error]").size(), kSampleMembers - free);
  for (const auto& line : Messages(log, "[Error]"))
    EXPECT_EQ(line, "TryCatch has no more LuaCSFunction, Please add more\xEF\xBC\x81");
}

}  // namespace
}  // namespace hestrel::test
