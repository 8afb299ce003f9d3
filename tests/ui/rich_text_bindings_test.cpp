/*
 * Drives one rich-text label from Lua and checks what crosses the binding: property values, link
 * clicks handed to a Lua function, and a handler that raises an error. SetUp makes the label and a
 * global Lua function that finds it by name, so scripts and C++ checks work on the same object.
 * Clicks start on the C++ side and their effects are read back through script globals.
 */
#include <gtest/gtest.h>

#include "rich_text_fixture.h"
#include "ui_script_fixture.h"

namespace hestrel {
namespace {

class RichTextBindingsTest : public test::UiScriptTest, public test::RichTextLabels {
 protected:
  void SetUp() override {
    UiScriptTest::SetUp();
    label_ = Label({100, 400});
    label_->gameObject()->set_name("label");
    ASSERT_EQ(Run("function label() return Engine.GameObject.Find('label'):GetComponent('RichText') end"), "");
  }
  RichText* label_ = nullptr;
};

TEST_F(RichTextBindingsTest, ScriptsSetTheTextAndReadTheLayout) {
  for (auto caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    // The same label serves every caller, so the script puts the font size, overflow mode, gap and
    // line values back as it goes. Four glyphs of 20 with gaps of 8 are 4 * 20 + 3 * 8 = 104 wide
    // unwrapped, 76 for the three that fit in 100, and 80 once the gap is 0.
    EXPECT_EQ(RunAs(caller, R"(
      local l = label()
      l.text = "aaaa"
      check("aaaa", l.text)
      check(76, l.preferredWidth)
      check(80, l.preferredHeight)
      l.fontSize = 0
      check(1, l.fontSize)
      l.fontSize = 40
      l.maxChars = -5
      check(0, l.maxChars)
      l.maxChars = 1000
      l.horizontalOverflow = 1
      check(104, l.preferredWidth)
      l.horizontalOverflow = 0
      l.offCharX = 0
      l.lineHeght = 50
      l.lineSpacing = 2
      check(80, l.preferredWidth)
      check(50, l.preferredHeight)
      l.offCharX = 8 l.lineHeght = 40 l.lineSpacing = 0
      l.color = Engine.Color(1, 0, 0, 1)
      check(1, l.color.r)
      check(-1, l.flexibleWidth)
      check(0, l.minHeight)
    )"),
              "");
  }
}

TEST_F(RichTextBindingsTest, ALinkClickReachesTheScriptWithItsArgument) {
  for (auto caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    ASSERT_EQ(RunAs(caller, R"(
      clicked = nil
      local l = label()
      l.text = "<url=shop:42>buy</url>"
      l.onLinkClick = function(arg) clicked = arg end
    )"),
              "");
    // The three glyphs of the link span x -50..26 and y 160..200, so this point is on it and x =
    // 40 below is past it.
    EXPECT_TRUE(label_->ClickLinkAt({-45, 170}));
    EXPECT_EQ(Run("check('shop:42', clicked)"), "");
    // A click off the link reaches nothing; nil clears the handler.
    EXPECT_EQ(Run("clicked = nil"), "");
    EXPECT_FALSE(label_->ClickLinkAt({40, 170}));
    EXPECT_EQ(RunAs(caller, "check(nil, clicked) label().onLinkClick = nil"), "");
    EXPECT_FALSE(label_->ClickLinkAt({-45, 170}));
  }
}

TEST_F(RichTextBindingsTest, AHandlerThatFailsIsReportedAndTheLabelLives) {
  ASSERT_EQ(Run("local l = label() l.text = '<url=x>a</url>' l.onLinkClick = function() error('boom') end"), "");
  label_->ClickLinkAt({-45, 170});
  EXPECT_EQ(log.Count("boom"), 1);
  EXPECT_EQ(Run("check('<url=x>a</url>', label().text)"), "");
}

}  // namespace
}  // namespace hestrel
