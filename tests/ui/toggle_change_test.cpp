/*
 * Checks a component that recolours a label and its shadow when a toggle switches, and puts back
 * the colours it found when the toggle goes off. Build sets up the objects, and the first frame
 * then starts the component, which is when it stores the original colours and begins to listen.
 * Anything that must be in place at the start therefore goes between Build and that frame. After
 * it, a change of the toggle acts at once, without another frame.
 */
#include "ui/toggle_change.h"

#include <gtest/gtest.h>

#include "runtime/core/game_object.h"
#include "runtime/toolkit/mesh_effect.h"
#include "runtime/toolkit/text.h"
#include "runtime/toolkit/toggle.h"
#include "support/world_fixture.h"

namespace hestrel {
namespace {

const Color kSrcText = Color::red(), kSrcShadow = Color::black(), kDstText = Color::green(),
            kDstShadow = Color::blue();

// A toggle with the switch, and its label (red, black shadow) as a child.
class ToggleChangeTest : public test::WorldTest {
 protected:
  // With with_label false the label still exists but is not handed to the component, so its
  // colours can still be checked. The toggle and shadow pointers are not cleared here: a test that
  // builds again without one of them must null it first.
  void Build(bool with_label = true, bool with_shadow = true, bool with_toggle = true) {
    auto* go = GameObject::Create("toggle");
    if (with_toggle) toggle = go->AddComponent<Toggle>();
    auto* text_go = GameObject::Create("label");
    text_go->transform()->SetParent(go->transform());
    label = text_go->AddComponent<Text>();
    label->color = kSrcText;
    if (with_shadow) {
      shadow = text_go->AddComponent<Shadow>();
      shadow->effectColor = kSrcShadow;
    }
    change = go->AddComponent<ToggleChange>();
    if (with_label) change->_text = label;
    change->_dstTxtColor = kDstText;
    change->_dstShadowColor = kDstShadow;
  }
  void ExpectColours(const Color& text, const Color& shadow_colour) {
    EXPECT_EQ(label->color, text);
    if (shadow) {
      EXPECT_EQ(shadow->effectColor, shadow_colour);
    }
  }
  Toggle* toggle = nullptr;
  Text* label = nullptr;
  Shadow* shadow = nullptr;
  ToggleChange* change = nullptr;
};

TEST_F(ToggleChangeTest, FollowsTheToggle) {
  Build();
  frames.Frame();  // start: off, the colours it found
  ExpectColours(kSrcText, kSrcShadow);
  struct Step {
    bool on;
    Color text, shadow;
  };
  const Step steps[] = {{true, kDstText, kDstShadow}, {false, kSrcText, kSrcShadow}, {true, kDstText, kDstShadow}};
  for (const Step& s : steps) {
    toggle->set_isOn(s.on);
    ExpectColours(s.text, s.shadow);
  }
  // The shadow's new colour reaches the mesh.
  label->set_text("a");
  // The shadow effect draws a copy of each glyph in its own colour, so both colours must occur
  // equally often. The last step left the toggle on.
  int shadowed = 0, plain = 0;
  for (const UIVertex& v : label->mesh().vertices) {
    shadowed += v.color == Color32(kDstShadow);
    plain += v.color == Color32(kDstText);
  }
  EXPECT_EQ(shadowed, plain);
  EXPECT_GT(shadowed, 0);
}

TEST_F(ToggleChangeTest, StartsInTheTogglesState) {
  Build();
  // No event is sent, so the new colours can only come from the component reading the toggle's
  // state as it starts.
  toggle->SetIsOnWithoutNotify(true);
  frames.Frame();
  ExpectColours(kDstText, kDstShadow);
  toggle->set_isOn(false);
  ExpectColours(kSrcText, kSrcShadow);  // the colours from before the start
}

TEST_F(ToggleChangeTest, AMissingPartLogsAndFollowsNothing) {
  struct Case {
    const char* name;
    bool label, shadow, toggle;
  };
  const Case cases[] = {{"no label", false, true, true}, {"no shadow", true, false, true}, {"no toggle", true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log keeps the lines of earlier cases, so the count is compared with the one just before
    // this case.
    const int before = log.Count("ToggleTextColor Error No GetComponent ");
    toggle = nullptr;
    shadow = nullptr;
    Build(c.label, c.shadow, c.toggle);
    frames.Frame();
    EXPECT_EQ(log.Count("ToggleTextColor Error No GetComponent "), before + 1);
    if (toggle) {
      EXPECT_EQ(toggle->onValueChanged.listenerCount(), 0);
      toggle->set_isOn(true);
    }
    ExpectColours(kSrcText, kSrcShadow);
  }
}

TEST_F(ToggleChangeTest, GoneLabelOrSwitch) {
  Build();
  frames.Frame();
  // A destroyed switch is no longer called.
  DestroyImmediate(change);
  // White is neither the stored nor the new colour, so a call from the destroyed component would
  // show.
  label->color = Color::white();
  toggle->set_isOn(true);
  EXPECT_EQ(label->color, Color::white());

  // A gone label: nothing to colour.
  Build();
  frames.Frame();
  DestroyImmediate(label->gameObject());
  toggle->set_isOn(true);
  // Called directly as well, since both the event and the method must cope with a destroyed label.
  // The component stays subscribed.
  change->Change(false);
  EXPECT_EQ(toggle->onValueChanged.listenerCount(), 1);
}

}  // namespace
}  // namespace hestrel
