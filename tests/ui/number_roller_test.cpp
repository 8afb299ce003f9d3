/*
 * Drives a number label through direct writes and timed rolls and compares what the label shows,
 * first from C++ and then from Lua scripts. Both fixtures put the text and the roller on one
 * object. Writing text shows the formatted value at once while the roller keeps the exact digits;
 * a roll stores its start and target and changes the label from the next frame on. The checks
 * therefore run frames between starting a roll and reading the label.
 */
#include "ui/number_roller.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "runtime/core/game_object.h"
#include "runtime/core/world.h"
#include "runtime/toolkit/text.h"
#include "support/world_fixture.h"
#include "ui_script_fixture.h"

namespace hestrel {
namespace {

using I64 = std::int64_t;
constexpr I64 kMax = std::numeric_limits<I64>::max(), kMin = std::numeric_limits<I64>::min();

// A counter: a label and a roller on one object, frames of 0.25 s.
class NumberRollerTest : public test::WorldTest {
 protected:
  void SetUp() override {
    frames.set_step(0.25);
    auto* go = GameObject::Create("counter");
    label = go->AddComponent<Text>();
    roller = go->AddComponent<NumberRoller>();
  }
  // The label's text after each of `n` frames.
  std::vector<std::string> Shown(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
      // The frame runs before the read, so the first entry is the text after one frame, not the
      // text standing at the call.
      frames.Frame();
      out.push_back(label->text());
    }
    return out;
  }
  Text* label = nullptr;
  NumberRoller* roller = nullptr;
};

TEST_F(NumberRollerTest, ShowsGroupedOrWithItsUnit) {
  struct Case {
    bool split, unit;
    std::string value, shown;
  };
  // A unit needs a text longer than its limit; 8 characters stay grouped or plain. 123456789 is
  // divided by 1e6 to 123.456789 and rounded to 123.46M. The largest value divided by 1e12 is
  // about 9223372.037, where single-precision numbers lie 1 apart, hence 9223372.00T.
  const Case cases[] = {
      {true, false, "1234567", "1,234,567"},
      {true, false, "-1234567", "-1,234,567"},
      {true, false, "999", "999"},
      {true, false, "-100", "-100"},
      {true, false, "0", "0"},
      {true, false, "-9223372036854775808", "-9,223,372,036,854,775,808"},
      {false, false, "1234567", "1234567"},
      // Units go by the text's length, 9 to 15 digits and on.
      {true, true, "12345678", "12,345,678"},
      {false, true, "12345678", "12345678"},
      {true, true, "123456789", "123.46M"},
      {true, true, "1234567890", "1234.57M"},
      {true, true, "12345678901", "12345.68M"},
      {true, true, "123456789012", "123.46B"},
      {true, true, "1234567890123", "1234.57B"},
      {true, true, "12345678901234", "12345.68B"},
      {true, true, "123456789012345", "123.46T"},
      {true, true, "1234567890123456", "1234.57T"},
      {true, true, "9223372036854775807", "9223372.00T"},  // single precision
      // The minus sign counts.
      {true, true, "-1234567", "-1,234,567"},
      {true, true, "-12345678", "-12.35M"},
      {true, true, "-12345678901", "-12.35B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    roller->_useSplit = c.split;
    roller->_useUnit = c.unit;
    roller->set_text(c.value);
    EXPECT_EQ(label->text(), c.shown);
    EXPECT_EQ(roller->text(), c.value) << "the exact value is kept";
  }
}

TEST_F(NumberRollerTest, TextThatIsNoNumberIsShownAsItIs) {
  for (const char* s : {"abc", "", "12a", "1.5", "99999999999999999999"}) {
    SCOPED_TRACE(s);
    roller->set_text(s);
    EXPECT_EQ(label->text(), s);
  }
  EXPECT_EQ(log.Count("is not a whole number"), 5);
  roller->RollTo(7, 0);
  EXPECT_EQ(Shown(1).back(), "7") << "rolled from 0";
}

TEST_F(NumberRollerTest, BindsItsOwnLabelAtTheFirstWrite) {
  // Nothing is bound until a write needs a label. A label assigned beforehand wins, and clearing
  // the binding makes the next write find the text on the roller's own object again.
  EXPECT_FALSE(roller->_bindText);
  auto* other = GameObject::Create("other")->AddComponent<Text>();
  roller->_bindText = other;
  roller->set_text("5");
  EXPECT_EQ(other->text(), "5");
  EXPECT_EQ(label->text(), "");
  roller->_bindText = nullptr;
  roller->set_text("6");
  EXPECT_EQ(label->text(), "6");
  EXPECT_EQ(roller->_bindText.get(), label);
}

TEST_F(NumberRollerTest, RollsThroughWholeNumbersToTheTarget) {
  roller->set_text("0");
  // Two seconds at 0.25 s a frame is an eighth of the way each time: 12.5 shows as 12 and 37.5 as
  // 37. The eighth frame reaches 100 and the ninth has nothing left to change.
  roller->RollTo(100, 2);
  EXPECT_EQ(roller->GetFinalNum(), 100);
  EXPECT_EQ(label->text(), "0") << "nothing before the next frame";
  EXPECT_EQ(Shown(9), (std::vector<std::string>{"12", "25", "37", "50", "62", "75", "87", "100", "100"}));
  EXPECT_FALSE(roller->_beginRoll);
  EXPECT_EQ(roller->_t, 1);

  // Downward and through zero, truncating toward zero.
  roller->RollTo(-100, 1);
  EXPECT_EQ(Shown(4), (std::vector<std::string>{"50", "0", "-50", "-100"}));
}

TEST_F(NumberRollerTest, RollByAddsToTheRunningTarget) {
  roller->set_text("0");
  roller->RollBy(10, 1);
  // No frame has run, so the label still reads 0; the second call adds to the pending target of
  // 10.
  roller->RollBy(10, 1);
  EXPECT_EQ(roller->GetFinalNum(), 20);
  EXPECT_EQ(Shown(4).back(), "20");

  // Mid-roll: from the value shown now toward the old target plus the delta.
  roller->RollTo(120, 1);
  EXPECT_EQ(Shown(2).back(), "70");
  // The restart covers 70 to 130 in a fresh second, 60 over four frames, so the label gains 15 a
  // frame: 85, 100, 115, 130.
  roller->RollBy(10, 1);
  EXPECT_EQ(roller->_baseNum, 70);
  EXPECT_EQ(Shown(2), (std::vector<std::string>{"85", "100"}));
  EXPECT_EQ(Shown(2).back(), "130");
  EXPECT_EQ(roller->GetFinalNum(), 130) << "the current value once done";
}

TEST_F(NumberRollerTest, RollsOfNoTimeEndOnTheNextFrame) {
  struct Case {
    const char* name;
    float time;
    float time_scale;
  };
  // A time scale of 0 makes the frame time 0, so progress taken as elapsed over duration would be
  // 0/0 in the frozen case. NaN fails every ordered comparison and has to count as no time as
  // well.
  const Case cases[] = {
      {"time 0", 0, 1},
      {"time 0, frozen frame time", 0, 0},
      {"negative time", -1, 1},
      {"NaN time", std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    roller->set_text("0");
    Time::set_timeScale(c.time_scale);
    roller->RollTo(100, c.time);
    EXPECT_EQ(Shown(1).back(), "100");
    EXPECT_FALSE(roller->_beginRoll);
  }
  Time::set_timeScale(1);

  roller->RollFromTo(5, 5, 3);
  EXPECT_EQ(label->text(), "100") << "nothing before the next frame";
  EXPECT_EQ(Shown(1).back(), "5");
  EXPECT_FALSE(roller->_beginRoll);

  // A frozen frame time holds an ordinary roll.
  Time::set_timeScale(0);
  roller->RollTo(50, 1);
  EXPECT_EQ(Shown(3).back(), "5");
  Time::set_timeScale(1);
}

// The whole 64-bit range: no overflow, every shown value between the ends.
TEST_F(NumberRollerTest, RollsAcrossTheWholeRange) {
  // Grouping is off because std::stoll stops at the first comma and would read -9,223 as -9.
  roller->_useSplit = false;
  // The distance between the ends is 2^64 - 1, which a signed 64-bit subtraction cannot hold.
  roller->RollFromTo(kMin, kMax, 1);
  I64 last = kMin;
  for (const std::string& s : Shown(4)) {
    const I64 n = std::stoll(s);
    EXPECT_GE(n, last);
    last = n;
  }
  EXPECT_EQ(last, kMax);
  roller->RollBy(1, 1);
  EXPECT_EQ(roller->GetFinalNum(), kMax) << "saturated";
  roller->RollFromTo(kMax, kMin, 1);
  EXPECT_EQ(Shown(4).back(), std::to_string(kMin));
}

// The same counter reached from Lua. The loops over test::kCallers reuse one object, so what one
// caller leaves behind is the next caller's starting state.
class NumberRollerScript : public test::UiScriptTest {
 protected:
  void SetUp() override {
    UiScriptTest::SetUp();
    auto* go = GameObject::Create("counter");
    label = go->AddComponent<Text>();
    roller = go->AddComponent<NumberRoller>();
    ASSERT_EQ(Run("function roller() return find('counter'):GetComponent('NumberRoller') end"), "");
  }
  Text* label = nullptr;
  NumberRoller* roller = nullptr;
};

TEST_F(NumberRollerScript, ScriptsRollAndReadTheValue) {
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    roller->_beginRoll = false;
    ASSERT_EQ(RunAs(caller, R"lua(
      local r = roller()
      r.text = 1234567
      check('1234567', r.text)
      check(true, r._useSplit)
      r:RollTo(100, 2)
      check(100, r:GetFinalNum())
    )lua"), "");
    EXPECT_EQ(label->text(), "1,234,567");
    frames.Frames(8);
    EXPECT_EQ(label->text(), "100");
    // Nothing is rolling at first, so the two calls count on from 100 to 120. RollFromTo then
    // replaces that roll before a frame has run, and its zero time lands on 5 in one frame.
    ASSERT_EQ(RunAs(caller, R"lua(
      local r = roller()
      check('100', r.text)
      r:RollBy(10, 1) r:RollBy(10, 1)
      check(120, r:GetFinalNum())
      r:RollFromTo(-5, 5, 0)
    )lua"), "");
    frames.Frame();
    EXPECT_EQ(label->text(), "5");
  }
}

TEST_F(NumberRollerScript, UnitsFromScripts) {
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    roller->_useUnitConfig = NumberRoller::DefaultUnits();
    // The tolerance of 1e5 leaves room for single precision, whose values near 1e12 are 65536
    // apart.
    ASSERT_EQ(RunAs(caller, R"lua(
      local r = roller()
      local units = r._useUnitConfig
      check(3, #units)
      check('T', units[3].unitName) check(true, math.abs(units[3].unitBase - 1e12) < 1e5) check(14, units[3].howmanyUse)
      r._useUnit = true
      r.text = '123456789'
      r._useUnitConfig = { Hestrel.NumberRoller_UnitConfig('K', 1000, 3), { unitName = 'W', unitBase = 10000, howmanyUse = 5 } }
      check('W', r._useUnitConfig[2].unitName)
    )lua"), "");
    // The label was formatted under the default list; assigning a new list does not format it
    // again until the next write.
    EXPECT_EQ(label->text(), "123.46M");
    // Five characters exceed the limit of 3 but not that of 5, so K applies to 12345 / 1000. Six
    // characters exceed both, and the later unit W wins with 123456 / 10000.
    ASSERT_EQ(RunAs(caller, "roller().text = 12345"), "");
    EXPECT_EQ(label->text(), "12.35K");
    ASSERT_EQ(RunAs(caller, "roller().text = 123456"), "");
    EXPECT_EQ(label->text(), "12.35W");
    ASSERT_EQ(RunAs(caller, "local r = roller() r._useUnit = false r._useSplit = false"), "");
  }
}

// Amounts past 2^53 as decimal text stay exact; numbers past the 64-bit
// range take its end; NaN counts as 0; each with a log line.
TEST_F(NumberRollerScript, AmountsAtTheEdges) {
  roller->_useSplit = false;
  struct Case {
    const char* roll;
    const char* shown;
    const char* logged;
  };
  // 9007199254740993 is 2^53 + 1, which a double cannot hold, so it must travel as text. 2^60 is a
  // power of two and exact as a number. -7.9 loses its fraction and gives -7, not -8.
  const Case cases[] = {
      {"r.text = '9007199254740993' r:RollBy('1', 0)", "9007199254740994", nullptr},
      {"r:RollTo(2^60, 0)", "1152921504606846976", nullptr},
      {"r:RollTo(2^70, 0)", "9223372036854775807", "past the 64-bit range"},
      {"r:RollTo(-2^70, 0)", "-9223372036854775808", "past the 64-bit range"},
      {"r:RollTo(0/0, 0)", "0", "is NaN"},
      {"r.text = 0/0", "0", "is NaN"},
      {"r:RollFromTo(-1234567, -7.9, 0)", "-7", nullptr},
      {"r.text = -42", "-42", nullptr},
  };
  for (test::Caller caller : test::kCallers) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(test::Name(caller)) + ": " + c.roll);
      // The log grows across cases and callers, so the check is on an increase of one.
      const int before = c.logged ? log.Count(c.logged) : 0;
      ASSERT_EQ(RunAs(caller, std::string("local r = roller() ") + c.roll), "");
      frames.Frame();
      EXPECT_EQ(label->text(), c.shown);
      if (c.logged) {
        EXPECT_EQ(log.Count(c.logged), before + 1);
      }
    }
  }
}

TEST_F(NumberRollerScript, BadAmountsAreScriptErrors) {
  // The last case expects no error: the write after clearing _bindText binds the label again, and
  // its 3 is the text checked at the end.
  const std::vector<test::LuaCase> cases = {
      {"nil target", "roller():RollTo(nil, 1)", "must be a number or decimal text"},
      {"a table", "roller():RollBy({}, 1)", "must be a number or decimal text"},
      {"text that is no number", "roller():RollFromTo('12x', 1, 1)", "is not a whole number"},
      {"text write of a table", "roller().text = {}", "must be a number or decimal text"},
      {"the label as given", "local r = roller() r._bindText = nil r.text = 3 check(true, r._bindText ~= nil)"},
  };
  test::RunLuaCases(*state_, cases, {test::LuaMode::Main, test::LuaMode::Coroutine});
  EXPECT_EQ(roller->text(), "3");
}

}  // namespace
}  // namespace hestrel
