/*
 * Puts the components that fit the UI to the screen on small hand-built objects and compares the
 * sizes, scales, orientations and sorting orders they leave behind. A test sets the static Screen
 * or DeviceSensors state, builds its objects, steps frames and then reads the objects, the log and
 * two lists that the fixture fills through NotificationToLua. Order matters: screen size and
 * component fields have to be set before the frame in which a component starts. Later frames show
 * which components watch for changes and which act only once. The last tests also drive component
 * members from Lua.
 */
#include "ui/screen_adaptation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/notification_to_lua.h"
#include "base/util.h"
#include "runtime/core/device_sensors.h"
#include "runtime/core/screen.h"
#include "runtime/core/transform.h"
#include "runtime/media/particle_system.h"
#include "runtime/media/renderer.h"
#include "runtime/toolkit/canvas.h"
#include "runtime/toolkit/event_system.h"
#include "runtime/toolkit/rect_transform.h"
#include "ui_script_fixture.h"

namespace hestrel {
namespace {

// The notification hooks are static, so a test sees calls from whatever component is alive in the
// scene, not just from the one it built last. Tests therefore clear the lists or destroy old
// objects before they count entries.
class ScreenAdaptation : public test::UiScriptTest {
 protected:
  void SetUp() override {
    UiScriptTest::SetUp();
    NotificationToLua::OnAdaptScreenListener = [this](float inset) { insets.push_back(inset); };
    NotificationToLua::OnSupportScreenRotate = [this](int type) { rotates.push_back(type); };
  }
  // The hooks hold a pointer to this fixture and must be emptied before it is gone, or a later
  // notification would call into a destroyed object. Screen and sensor state is static too and
  // would carry over into the next test without the two resets.
  void TearDown() override {
    NotificationToLua::OnAdaptScreenListener = nullptr;
    NotificationToLua::OnSupportScreenRotate = nullptr;
    Screen::Reset();
    DeviceSensors::Reset();
    UiScriptTest::TearDown();
  }
  // In the order reported. A reported 0 is an entry as well, so the size counts reports and not
  // just screens that need an inset.
  std::vector<float> insets;
  std::vector<int> rotates;
};

// One object of each size component per screen size, read after their
// start; the particle scales are relative to the recorded 2.
TEST_F(ScreenAdaptation, ScreenSizesAgainstMatchInsetAndScales) {
  // factor, particle and elf multiply the scale an object had before its start, while node is the
  // final scale itself. For 1024x768, a ratio of 1.33333, factor is 1.775 / 1.33333 * 640 / 768 =
  // 1.109375, node is 0.75 / 0.5625 = 1.33333, particle is 1.33333 / 1.775 = 0.75117 and elf is
  // 1.33333 / 1.77778 = 0.75.
  struct Case {
    int w, h;
    float match, inset;
    double factor;
    float node, particle, elf;
  };
  // The rows lie on both sides of the limits. 1920x1080 (1.77778) expects match 1 and 1136x640
  // (1.775) expects 0, so the switch falls between these two close ratios. In the rows factor and
  // node stop at 1 from below, particle and elf from above: 1136x720 would give a factor of 1.125
  // * 640 / 768 = 0.9375 and is held at 1. 1791x828 has nearly the ratio of 2436x1125 and still
  // gets no inset.
  const std::vector<Case> cases = {
      {1920, 1080, 1, 0.00000f, 1.0015649, 1.0000000f, 1.0000000f, 1.0000000f},
      {2436, 1125, 1, 139.13043f, 1.2199061, 1.0000000f, 1.0000000f, 1.0000000f},
      {1791, 828, 1, 0.00000f, 1.2186160, 1.0000000f, 1.0000000f, 1.0000000f},
      {2160, 1080, 1, 0.00000f, 1.1267606, 1.0000000f, 1.0000000f, 1.0000000f},
      {1136, 640, 0, 0.00000f, 1.0000000, 1.0015649f, 1.0000000f, 0.9984375f},
      {1136, 720, 0, 0.00000f, 1.0000000, 1.1267606f, 0.8888889f, 0.8875000f},
      {1024, 768, 0, 0.00000f, 1.1093750, 1.3333333f, 0.7511737f, 0.7500000f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    Screen::SetSize(c.w, c.h);
    insets.clear();
    GameObject* root = GameObject::Create("root");
    auto* scaler = root->AddComponent<CanvasScaler>();
    // 0.5 is neither of the expected values, so a manager that did nothing would fail in every
    // row.
    scaler->matchWidthOrHeight = 0.5f;
    root->AddComponent<CanvasScalerManager>();
    GameObject* bar = GameObject::Create("bar");
    auto* rect = bar->AddComponent<RectTransform>();
    // The -5 must give way to the negated inset, even when that is 0, while the height of 30 must
    // survive.
    rect->set_sizeDelta({-5, 30});
    bar->AddComponent<AdaptScreenListener>();
    GameObject* bg = GameObject::Create("bg");
    bg->transform()->set_localScale({2, 3, 1});
    bg->AddComponent<ScreenScaleFactor>();
    GameObject* node = GameObject::Create("node");
    node->transform()->set_localScale({5, 5, 5});
    node->AddComponent<ScaleNode2Canva>();
    // The particle system sits on an inactive child and the scaling component goes on the parent,
    // so the component has to search below itself with inactive objects included. The child's
    // transform is returned because its scale is the one the test reads.
    auto Effect = [](const char* name) {
      GameObject* fx = GameObject::Create(name);
      GameObject* sparks = GameObject::Create("sparks");
      sparks->transform()->SetParent(fx->transform());
      sparks->AddComponent<ParticleSystem>();
      sparks->transform()->set_localScale({2, 2, 2});
      sparks->SetActive(false);
      return std::pair{fx, sparks->transform()};
    };
    auto [fx, sparks] = Effect("fx");
    fx->AddComponent<UIParticleScale>();
    auto [elf, elf_sparks] = Effect("elf");
    elf->AddComponent<Elf_UIParticleScale>();
    frames.Frame();

    EXPECT_EQ(scaler->matchWidthOrHeight, c.match);
    ASSERT_EQ(insets.size(), 1u) << "reported at start, 0 included";
    EXPECT_NEAR(insets[0], c.inset, 1e-4);
    EXPECT_NEAR(rect->sizeDelta().x, -c.inset, 1e-4);
    EXPECT_EQ(rect->sizeDelta().y, 30);
    EXPECT_NEAR(bg->transform()->localScale().x, 2 * c.factor, 1e-5);
    EXPECT_NEAR(bg->transform()->localScale().y, 3 * c.factor, 1e-5);
    EXPECT_NEAR(node->transform()->localScale().z, c.node, 1e-5) << "the earlier 5 is not kept";
    EXPECT_NEAR(sparks->localScale().x, 2 * c.particle, 1e-5) << "inactive particles too";
    EXPECT_NEAR(elf_sparks->localScale().y, 2 * c.elf, 1e-5);
    // Objects left alive would see the next row's SetSize as a change, and an old bar would add a
    // second inset to that row's list.
    for (GameObject* go : {root, bar, bg, node, fx, elf}) DestroyImmediate(go);
  }
}

// Turning the phone swaps width and height: each tracker recomputes once,
// in the next frame; the once-at-start components don't.
TEST_F(ScreenAdaptation, ARotationRecomputesOnceInTheNextFrame) {
  Screen::SetSize(2436, 1125);
  GameObject* bar = GameObject::Create("bar");
  bar->AddComponent<RectTransform>();
  bar->AddComponent<AdaptScreenListener>();
  GameObject* node = GameObject::Create("node");
  node->AddComponent<ScaleNode2Canva>();
  GameObject* elf = GameObject::Create("elf");
  GameObject* sparks = GameObject::Create("sparks");
  sparks->transform()->SetParent(elf->transform());
  sparks->AddComponent<ParticleSystem>();
  elf->AddComponent<Elf_UIParticleScale>();
  frames.Frames(3);
  EXPECT_EQ(insets, (std::vector<float>{139.13043f}));
  Screen::SetSize(1125, 2436);
  EXPECT_EQ(insets.size(), 1u);
  frames.Frame();
  EXPECT_EQ(insets, (std::vector<float>{139.13043f, 0}));
  // Height over width, relative to 0.5625: 2436 / 1125 = 2.16533, and divided by 0.5625 that is
  // about 3.8495.
  EXPECT_NEAR(node->transform()->localScale().x, (2436.0f / 1125) / 0.5625f, 1e-4);
  // A marker that differs from the calculated scale, so a recompute in one of the next three
  // frames would overwrite it and show.
  node->transform()->set_localScale({7, 7, 7});
  frames.Frames(3);
  EXPECT_EQ(insets.size(), 2u);
  EXPECT_EQ(node->transform()->localScale().x, 7) << "no change, no recompute";
  // At 2436x1125 the elf factor is held at 1. A recompute for 1125x2436 would give 0.46182 /
  // 1.77778, about 0.26, so a scale of 1 shows that none took place.
  EXPECT_EQ(sparks->transform()->localScale().x, 1) << "once at start only";
}

// No division by zero: the screen refuses an empty size (and the trackers
// keep the last one); a background height of 0 set by a script and a
// negative inset from a scene's design height are refused with a log line.
TEST_F(ScreenAdaptation, EmptySizesAndNegativeInsetsAreRefused) {
  Screen::SetSize(1024, 768);
  GameObject* bg = GameObject::Create("bg");
  bg->AddComponent<ScreenScaleFactor>();
  GameObject* bar = GameObject::Create("bar");
  bar->AddComponent<RectTransform>();
  bar->AddComponent<AdaptScreenListener>();
  frames.Frame();
  ASSERT_EQ(insets.size(), 1u);
  // Two frames follow each refused size, so a tracker that reacted to it would get the chance to
  // do so. The warning is expected once per size, not once per frame.
  for (auto [w, h] : std::vector<std::pair<int, int>>{{0, 640}, {1136, 0}, {0, 0}, {-4, 640}}) {
    log.Clear();
    Screen::SetSize(w, h);
    frames.Frames(2);
    EXPECT_EQ(log.Count(LogLevel::Warning, "not positive"), 1) << w << "x" << h;
  }
  EXPECT_EQ(insets.size(), 1u);
  EXPECT_NEAR(bg->transform()->localScale().x, 1.109375f, 1e-6);

  log.Clear();
  ASSERT_EQ(Run("Engine.GameObject.Find('bg'):GetComponent('ScreenScaleFactor').BgResolution_Height = 0"), "");
  // One pixel less makes the size differ, which is what makes the component calculate again and
  // meet the 0. With the former height of 768 the new scale would be about 1.10793, so an
  // unchanged 1.109375 shows that the refused calculation wrote nothing.
  Screen::SetSize(1024, 767);
  frames.Frame();
  EXPECT_EQ(log.Count(LogLevel::Warning, "ScreenScaleFactor: a resolution of 0 refused"), 1);
  EXPECT_NEAR(bg->transform()->localScale().x, 1.109375f, 1e-6) << "kept";

  GameObject* odd = GameObject::Create("odd");
  auto* rect = odd->AddComponent<RectTransform>();
  rect->set_sizeDelta({-3, 0});
  // Set before the first frame, so the start itself meets the negative height. A refused inset
  // must reach neither side: the listener isn't called and the -3 stays in the rect.
  odd->AddComponent<AdaptScreenListener>()->DESIGN_HEIGHT = -640;
  // Drops what the older bar reported for 1024x767. It has no reason to report again, because the
  // size stays the same from here on.
  insets.clear();
  frames.Frame();
  EXPECT_EQ(log.Count(LogLevel::Warning, "AdaptScreenListener: negative inset"), 1);
  EXPECT_TRUE(insets.empty());
  EXPECT_EQ(rect->sizeDelta().x, -3);
}

// A code that names a fixed side applies it at start and leaves it. Code 0 and the unlisted 9
// first choose a side from the allowed ones and the way the device is held, then hand over to
// AutoRotation half a second later.
TEST_F(ScreenAdaptation, SupportScreenRotatePolicies) {
  using O = SupportScreenRotate_Orientations;
  using S = ScreenOrientation;
  // p, pud, ll and lr are the allowed sides; type is the number expected by OnSupportScreenRotate,
  // 1 for portrait and 0 for landscape. mixed marks the rows that allow both kinds or none: a line
  // is logged, type is 0 and the orientation is left untouched at start.
  struct Case {
    const char* name;
    int code;
    bool p, pud, ll, lr;
    DeviceOrientation device;
    S at_start;
    int type;
    bool mixed;
    S after;  // half a second later
  };
  // When the device isn't held at a side of the allowed kind, the start falls back to Portrait or
  // LandscapeLeft: held flat with only PortraitUpsideDown allowed still starts in Portrait. The
  // fixed rows allow the portrait sides too, even beside LandscapeRight, to show that these flags
  // don't count with a fixed code.
  const std::vector<Case> cases = {
      {"fixed portrait", static_cast<int>(O::Portrait), true, true, false, false, DeviceOrientation::LandscapeLeft,
       S::Portrait, 1, false, S::Portrait},
      {"fixed upside down", static_cast<int>(O::PortraitUpsideDown), true, true, false, false,
       DeviceOrientation::Unknown, S::PortraitUpsideDown, 1, false, S::PortraitUpsideDown},
      {"fixed landscape right", static_cast<int>(O::LandscapeRight), true, true, false, false,
       DeviceOrientation::Unknown, S::LandscapeRight, 0, false, S::LandscapeRight},
      {"portrait sides, held upside down", 0, true, true, false, false, DeviceOrientation::PortraitUpsideDown,
       S::PortraitUpsideDown, 1, false, S::AutoRotation},
      {"portrait sides, held flat", 0, false, true, false, false, DeviceOrientation::FaceUp, S::Portrait, 1, false,
       S::AutoRotation},
      {"landscape sides, held right", 0, false, false, false, true, DeviceOrientation::LandscapeRight,
       S::LandscapeRight, 0, false, S::AutoRotation},
      {"landscape sides, held portrait", 0, false, false, true, true, DeviceOrientation::Portrait, S::LandscapeLeft,
       0, false, S::AutoRotation},
      {"both kinds", 0, true, false, true, false, DeviceOrientation::Portrait, S::Unknown, 0, true,
       S::AutoRotation},
      {"none", 0, false, false, false, false, DeviceOrientation::Portrait, S::Unknown, 0, true, S::AutoRotation},
      {"an unknown code is auto rotation", 9, true, true, false, false, DeviceOrientation::Unknown, S::Portrait, 1,
       false, S::AutoRotation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen::Reset();
    // No policy sets Unknown, and the four autorotate flags start off, so values read later were
    // either written by the component or, in the mixed rows, left alone.
    Screen::SetOrientation(S::Unknown);
    for (bool on : {false}) {
      Screen::SetAutorotateToPortrait(on);
      Screen::SetAutorotateToPortraitUpsideDown(on);
      Screen::SetAutorotateToLandscapeLeft(on);
      Screen::SetAutorotateToLandscapeRight(on);
    }
    DeviceSensors::SetOrientation(c.device);
    rotates.clear();
    log.Clear();
    GameObject* go = GameObject::Create("rotate");
    // The inactive object holds the component back until its fields are filled; SetActive(true)
    // then lets it start with all of them in place.
    go->SetActive(false);
    auto* r = go->AddComponent<SupportScreenRotate>();
    r->Orientation = static_cast<O>(c.code);
    r->Portrait = c.p;
    r->PortraitUpsideDown = c.pud;
    r->LandscapeLeft = c.ll;
    r->LandscapeRight = c.lr;
    go->SetActive(true);
    // With steps of 0.1 the four frames up to the first _initFinish check stay under half a
    // second, and the seven up to the second check are past it.
    frames.set_step(0.1);
    frames.Frame();
    EXPECT_EQ(Screen::orientation(), c.at_start);
    EXPECT_EQ(rotates, (std::vector<int>{c.type}));
    EXPECT_EQ(log.Count("允许横竖屏自动切换，乱七八糟，不做处理!!!"), c.mixed ? 1 : 0);
    frames.Frames(3);
    EXPECT_FALSE(r->_initFinish) << "not before half a second";
    frames.Frames(3);
    EXPECT_EQ(Screen::orientation(), c.after);
    bool auto_rotation = c.after == S::AutoRotation;
    // A fixed side never gets to the hand-over, so _initFinish stays false and the four flags stay
    // off although the row allows portrait sides.
    EXPECT_EQ(r->_initFinish, auto_rotation);
    EXPECT_EQ(Screen::autorotateToPortrait(), auto_rotation && c.p);
    EXPECT_EQ(Screen::autorotateToPortraitUpsideDown(), auto_rotation && c.pud);
    EXPECT_EQ(Screen::autorotateToLandscapeLeft(), auto_rotation && c.ll);
    EXPECT_EQ(Screen::autorotateToLandscapeRight(), auto_rotation && c.lr);
    DestroyImmediate(go);
  }
}

// Script members: InitOrder written by a script applies in the next frame;
// UIDepth's fields count only at start.
TEST_F(ScreenAdaptation, SortingOrdersFromScripts) {
  GameObject* panel = GameObject::Create("panel");
  // panel has no Canvas, so the component must add one with overrideSorting and a
  // GraphicRaycaster. framed brings its own and must get neither the override nor a raycaster.
  auto* reset = panel->AddComponent<SortLayerReset>();
  reset->InitOrder = 4;
  GameObject* framed = GameObject::Create("framed");
  auto* own = framed->AddComponent<Canvas>();
  framed->AddComponent<SortLayerReset>()->InitOrder = 2;
  GameObject* badge = GameObject::Create("badge");
  // isUI stays at its default of true, which puts the order on an added Canvas. world_fx below
  // turns it off, and the order goes to the renderers of its children instead.
  badge->AddComponent<UIDepth>()->order = 30;
  GameObject* world_fx = GameObject::Create("world_fx");
  GameObject* child = GameObject::Create("child");
  child->transform()->SetParent(world_fx->transform());
  auto* on = child->AddComponent<Renderer>();
  GameObject* off_go = GameObject::Create("off");
  off_go->transform()->SetParent(world_fx->transform());
  auto* off = off_go->AddComponent<Renderer>();
  off_go->SetActive(false);
  auto* depth = world_fx->AddComponent<UIDepth>();
  depth->isUI = false;
  depth->order = 12;
  frames.Frame();

  Canvas* canvas = panel->GetComponent<Canvas>();
  ASSERT_NE(canvas, nullptr);
  EXPECT_TRUE(canvas->overrideSorting);
  EXPECT_EQ(canvas->sortingOrder, 4);
  EXPECT_NE(panel->GetComponent<GraphicRaycaster>(), nullptr);
  EXPECT_EQ(own->sortingOrder, 2);
  EXPECT_FALSE(own->overrideSorting) << "an own canvas is only given the order";
  EXPECT_EQ(framed->GetComponent<GraphicRaycaster>(), nullptr);
  EXPECT_TRUE(badge->GetComponent<Canvas>()->overrideSorting);
  EXPECT_EQ(badge->GetComponent<Canvas>()->sortingOrder, 30);
  EXPECT_EQ(badge->GetComponent<GraphicRaycaster>(), nullptr);
  EXPECT_EQ(on->sortingOrder, 12);
  EXPECT_EQ(off->sortingOrder, 0) << "active renderers only";

  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    // Written past the component, so that setting InitOrder to 4 again, the value last applied,
    // can be seen to change nothing.
    canvas->sortingOrder = 99;
    ASSERT_EQ(RunAs(caller, R"lua(
      local r = Engine.GameObject.Find('panel'):GetComponent('SortLayerReset')
      check(4, r.InitOrder)
      r.InitOrder = 4
      local d = Engine.GameObject.Find('badge'):GetComponent('UIDepth')
      check(true, d.isUI)
      d.order = d.order + 1
      local s = Hestrel.ScreenScaleFactor
      check(true, r == Engine.GameObject.Find('panel'):GetComponent('SortLayerReset'))
    )lua"),
              "");
    frames.Frame();
    EXPECT_EQ(canvas->sortingOrder, 99) << "the value already applied does nothing";
    ASSERT_EQ(RunAs(caller, "local r = Engine.GameObject.Find('panel'):GetComponent('SortLayerReset') "
                            "r.InitOrder = 7 check(7, r.InitOrder)"),
              "");
    EXPECT_EQ(canvas->sortingOrder, 99) << "not before the next frame";
    frames.Frame();
    EXPECT_EQ(canvas->sortingOrder, 7);
    EXPECT_EQ(reset->_lastOrder, 7);
    // Also restores the state for the next caller, whose script begins by checking that InitOrder
    // is 4.
    ASSERT_EQ(RunAs(caller, "Engine.GameObject.Find('panel'):GetComponent('SortLayerReset'):ResetSortLayer(4)"), "");
    EXPECT_EQ(canvas->sortingOrder, 4) << "at once";
    EXPECT_EQ(panel->GetComponents<Canvas>().size(), 1u);
  }
  // Three callers added 1 each to the initial 30.
  EXPECT_EQ(badge->GetComponent<UIDepth>()->order, 33);
  EXPECT_EQ(badge->GetComponent<Canvas>()->sortingOrder, 30) << "later writes take no effect";
}

TEST_F(ScreenAdaptation, ScreenScaleFactorFieldsFromScripts) {
  Screen::SetSize(1024, 768);
  GameObject* bg = GameObject::Create("bg");
  auto* f = bg->AddComponent<ScreenScaleFactor>();
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    // The previous caller left 960 here, and the script first checks for 768.
    f->BgResolution_Height = 768;
    ASSERT_EQ(RunAs(caller, R"lua(
      local f = Engine.GameObject.Find('bg'):GetComponent('ScreenScaleFactor')
      check(1136, f.DesignResolution_Width) check(640, f.DesignResolution_Height)
      check(1136, f.BgResolution_Width) check(768, f.BgResolution_Height)
      f.BgResolution_Height = 960
    )lua"),
              "");
    EXPECT_EQ(f->BgResolution_Height, 960);
  }
  // The size changes, so the new background height counts.
  Screen::SetSize(1024, 767);
  frames.Frames(2);
  // The arguments are design size, background size and screen size. As the expected value comes
  // from Factor itself, this checks that the script's 960 was used, not the formula.
  EXPECT_NEAR(bg->transform()->localScale().x, ScreenScaleFactor::Factor(1136, 640, 1136, 960, 1024, 767), 1e-6);
}

}  // namespace
}  // namespace hestrel
