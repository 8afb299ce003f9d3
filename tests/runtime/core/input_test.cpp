/*
 * Checks how Input turns events into state that is read once per frame. Events change the state at
 * once; EndFrame() then drops the down and up flags but keeps held keys and the pointer position.
 * A table of event sequences covers a key, and separate tests cover pointer buttons and the lookup
 * of key codes by name.
 */
#include "runtime/core/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hestrel {
namespace {

// Input is static, so it is reset on both sides of a test to keep pressed keys from leaking
// between tests.
class InputTest : public ::testing::Test {
 protected:
  void SetUp() override { Input::Reset(); }
  void TearDown() override { Input::Reset(); }
};

// Events are fed, then one frame reads the state, then EndFrame().
struct KeyCase {
  std::string name;
  std::vector<std::string> steps;  // "press", "release", "tap", "frame"
  bool held, down, up;             // as read after the steps
};

TEST_F(InputTest, KeyStateFollowsEventsAndFrames) {
  const std::vector<KeyCase> cases{
      {"press shows down and held", {"press"}, true, true, false},
      {"down lasts one frame", {"press", "frame"}, true, false, false},
      {"release shows up", {"press", "frame", "release"}, false, false, true},
      {"up lasts one frame", {"press", "frame", "release", "frame"}, false, false, false},
      {"tap shows down and up at once", {"tap"}, false, true, true},
      {"release without press is nothing", {"release"}, false, false, false},
      {"second press while held is no new down", {"press", "frame", "press"}, true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp() runs once for the whole table, so each row has to clear what the row before it left
    // pressed.
    Input::Reset();
    // For press, frame, release: the press sets held and down, EndFrame() clears down, and the
    // release clears held and sets up, which reads as false, false, true.
    for (const auto& s : c.steps) {
      if (s == "press") Input::PressKey(KeyCode::Escape);
      if (s == "release") Input::ReleaseKey(KeyCode::Escape);
      if (s == "tap") Input::TapKey(KeyCode::Escape);
      if (s == "frame") Input::EndFrame();
    }
    EXPECT_EQ(Input::GetKey(KeyCode::Escape), c.held);
    EXPECT_EQ(Input::GetKeyDown(KeyCode::Escape), c.down);
    EXPECT_EQ(Input::GetKeyUp(KeyCode::Escape), c.up);
    EXPECT_FALSE(Input::GetKeyUp(KeyCode::Return));  // other keys untouched
  }
}

TEST_F(InputTest, PointerButtonsAreKeysAndPositionIsKept) {
  Input::MovePointer(10.5f, 20);
  Input::PressPointer(0);
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_TRUE(Input::GetKey(KeyCode::Mouse0));
  EXPECT_FALSE(Input::GetMouseButton(1));
  EXPECT_FALSE(Input::GetMouseButton(7));  // out of range: never pressed
  // Must be ignored without disturbing button 0, whose release is checked below.
  Input::PressPointer(7);
  Input::EndFrame();
  Input::ReleasePointer(0);
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_FLOAT_EQ(Input::mousePosition().x, 10.5f);
  EXPECT_FLOAT_EQ(Input::mousePosition().y, 20);
  Input::EndFrame();
  EXPECT_FLOAT_EQ(Input::mousePosition().x, 10.5f);  // position outlives the frame
}

TEST_F(InputTest, KeyCodesByName) {
  EXPECT_EQ(KeyCodeFromName("Escape"), KeyCode::Escape);
  EXPECT_EQ(KeyCodeFromName("Q"), KeyCode::Q);
  EXPECT_EQ(KeyCodeFromName("Alpha7"), KeyCode::Alpha7);
  EXPECT_EQ(KeyCodeFromName("F3"), KeyCode::F3);
  EXPECT_EQ(KeyCodeFromName("Mouse1"), KeyCode::Mouse1);
  // Case matters, and an unknown or empty name gives None.
  EXPECT_EQ(KeyCodeFromName("escape"), KeyCode::None);
  EXPECT_EQ(KeyCodeFromName(""), KeyCode::None);
}

}  // namespace
}  // namespace hestrel
