/*
 * Tests the lobby's visual effects: easing curves, a shower of coins, a parallax driven by tilt, a
 * blur pass and mesh reduction. The scene tests set up objects in C++, drive them by script or
 * direct call, and where time matters step frames of a fixed length, so that results can be worked
 * out by hand. The coin tests share one effect object, which the fixture also gives to the script
 * as the global `E`, together with a counter that the arrival function raises. The mesh tests
 * build on the same fixture with a generated grid whose texture coordinates tell which vertex they
 * belong to.
 */
#include "ui/lobby_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/assets/asset_kinds.h"
#include "runtime/core/device_sensors.h"
#include "runtime/core/transform.h"
#include "runtime/core/world.h"
#include "runtime/mesh/mesh.h"
#include "runtime/toolkit/render_texture.h"
#include "ui/hall_coin_effect.h"
#include "ui/lobby_effects_bindings.h"
#include "ui_script_fixture.h"

namespace hestrel {
namespace {

// The curves have to be exact at the ends, where a motion starts and stops. Between them the
// elastic curve gives 0.25 * -0.5 + 1 = 0.875 at 0.25, and the back curves leave the range from 0
// to 1: about 1.088 at 0.5 on the way out and -0.064 at 0.25 on the way in.
TEST(HallEaseFunc, ValuesFollowTheLobbysCurves) {
  struct Case {
    const char* name;
    float (*f)(float);
    float t;
    double want;
  };
  const double pi = 3.14159265358979323846;
  const std::vector<Case> cases = {
      {"QuadEaseIn", Hall_EaseFunc::QuadEaseIn, 0.5f, 0.125},  // a cubic
      {"QuadEaseOut", Hall_EaseFunc::QuadEaseOut, 0.5f, 0.75},
      {"ElasticEaseOut", Hall_EaseFunc::ElasticEaseOut, 0, 0},
      {"ElasticEaseOut", Hall_EaseFunc::ElasticEaseOut, 1, 1},
      {"ElasticEaseOut", Hall_EaseFunc::ElasticEaseOut, 0.25f, std::pow(2.0, -2) * std::sin(0.175 * 2 * pi / 0.3) + 1},
      {"ExpoEaseOut", Hall_EaseFunc::ExpoEaseOut, 1, 1},
      {"ExpoEaseOut", Hall_EaseFunc::ExpoEaseOut, 0.5f, 1 - std::pow(2.0, -5)},
      {"BackEaseOut", Hall_EaseFunc::BackEaseOut, 0, 0},
      {"BackEaseOut", Hall_EaseFunc::BackEaseOut, 1, 1},
      {"BackEaseOut", Hall_EaseFunc::BackEaseOut, 0.5f, 0.25 * (2.70158 * -0.5 + 1.70158) + 1},  // overshoots
      {"BackEaseIn", Hall_EaseFunc::BackEaseIn, 0.25f, 0.0625 * (2.70158 * 0.25 - 1.70158)},  // pulls back
      {"BackEaseIn", Hall_EaseFunc::BackEaseIn, 1, 1},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.f(c.t), c.want, 1e-5) << c.name << "(" << c.t << ")";
  EXPECT_GT(Hall_EaseFunc::BackEaseOut(0.5f), 1);
  EXPECT_LT(Hall_EaseFunc::BackEaseIn(0.25f), 0);
  // The back curves pass outside 0 to 1, and a clamp would flatten that: here it would give 4
  // instead of 5.
  EXPECT_EQ(Hall_EaseFunc::Lerp(2, 4, 1.5f), 5) << "not clamped";
}

// A coin that bursts 0.5 s (speed 2) and flies 1 s (speed 1).
constexpr const char* kCoin = R"({"name": "coin", "components": [{"type": "Hall_CoinMotion",
    "_scale1": [1, 1, 1], "_scale2": [2, 2, 2], "_scale3": [3, 3, 3],
    "_expandSpeed": 2, "_expandLenghtMin": 50, "_expandLenghtMax": 80, "_moveSpeed": 1}]})";

// Holds one coin effect with its base and aim nodes. `coin_` owns the template while the effect is
// given a bare pointer to it, so the template has to live as long as a shower runs.
class LobbyEffectsScript : public test::UiScriptTest {
 protected:
  void SetUp() override {
    UiScriptTest::SetUp();
    RegisterLobbyTemplateComponents();
    frames.set_step(0.125);  // exact in binary: the phases end on frame edges
    // The burst's direction and distance are random; a fixed seed makes every run the same.
    Random::InitState(7);
    coin_ = std::make_unique<ObjectTemplate>("coin", kCoin);
    GameObject* root = GameObject::Create("Shower");
    // With the effect off the origin, world and local positions differ: the base at world x 100 is
    // at local 0, and the aim at 400 is at local 300. Mixing up the two spaces would show in the
    // coin's path.
    root->transform()->set_position({100, 0, 0});
    effect_ = root->AddComponent<HallCoinEffect>();
    base_ = GameObject::Create("Base")->transform();
    base_->set_position({100, -200, 0});
    aim_ = GameObject::Create("Aim")->transform();
    aim_->set_position({400, 300, 0});
    effect_->coinPrefab = coin_.get();
    ASSERT_EQ(Run("E = Engine.GameObject.Find('Shower'):GetComponent('HallCoinEffect') "
                  "E.baseNode = find('Base') E.aimNode = find('Aim') arrived = 0 "
                  "function arrive() arrived = arrived + 1 end"),
              "");
  }
  void TearDown() override {
    // The sensors, temporary textures and recorded blits are static state, so they are reset
    // before the next test.
    DeviceSensors::Reset();
    RenderTexture::ResetForTest();
    Graphics::ClearBlits();
    UiScriptTest::TearDown();
  }
  std::vector<Hall_CoinMotion*> Coins() const { return effect_->gameObject()->GetComponentsInChildren<Hall_CoinMotion>(); }
  // Reads the global straight from the script's table. A missing or non-numeric value gives -1,
  // which cannot be mistaken for zero calls.
  double Arrived() {
    auto v = state_->CallFunction("rawget", std::vector<script::Value>{script::Value(state_->GetTable("_G")),
                                                                     script::Value(std::string("arrived"))});
    return v && !v->empty() && v->front().is_number() ? v->front().number() : -1;
  }

  std::unique_ptr<ObjectTemplate> coin_;
  HallCoinEffect* effect_ = nullptr;
  Transform* base_ = nullptr;
  Transform* aim_ = nullptr;
};

TEST_F(LobbyEffectsScript, ACoinShowerCreatesItsCoinsAndCallsOnce) {
  struct Step {
    int frame;  // since the call
    int live;   // coins in flight after it
    double arrived;
  };
  // A coin every 0.25 s (two frames) from 0.25 s on; each lives 0.5 s of
  // burst and 1 s of flight from the frame after it was made.
  const std::vector<Step> steps = {{1, 0, 0}, {2, 1, 0}, {4, 2, 0},  {10, 5, 0}, {13, 5, 0},
                                   {14, 4, 1}, {16, 3, 1}, {21, 1, 1}, {22, 0, 1}, {30, 0, 1}};
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    ASSERT_EQ(Run("arrived = 0"), "");
    ASSERT_EQ(RunAs(caller, "E:ActiveEffect(5, 0.25, arrive)"), "");
    int frame = 0;
    // Frames in the table count from the call, so the inner loop runs just the difference. Coins
    // appear at 2, 4, 6, 8 and 10 and live 12 frames, so they go at 14, 16, 18, 20 and 22; at 21
    // the one made at 10 is left.
    for (const Step& s : steps) {
      for (; frame < s.frame; ++frame) frames.Frame();
      EXPECT_EQ(static_cast<int>(Coins().size()), s.live) << "frame " << s.frame;
      // The function fires when the first coin gets home, at frame 14, and is not called again as
      // the other four arrive.
      EXPECT_EQ(Arrived(), s.arrived) << "frame " << s.frame;
    }
    EXPECT_EQ(effect_->coinsLeft(), 0);
  }
  ASSERT_EQ(Run("E:ActiveEffect(0, 0.25, arrive) E:ActiveEffect(-2, 0.25, arrive)"), "");
  frames.Frames(30);
  EXPECT_TRUE(Coins().empty()) << "no coins for a count of 0 or less";
}

TEST_F(LobbyEffectsScript, ACoinBurstsOntoTheUpperHalfCircleThenFlies) {
  effect_->ActiveEffect(1, 0.125f, {});
  // The interval of 0.125 s is one frame, so the single coin exists after it, still at the base.
  frames.Frame();
  ASSERT_EQ(Coins().size(), 1u);
  Hall_CoinMotion* coin = Coins()[0];
  Transform* t = coin->transform();
  // The effect's own space: the base at (0, -200), the aim at (300, 300).
  EXPECT_EQ(t->localPosition(), Vector3(0, -200, 0));
  const Vector3 burst = coin->_curAimPos;
  // The distance from the base, whose local y is -200, is what the prefab limits to 50 and 80.
  const float radius = std::hypot(burst.x - 0, burst.y + 200);
  EXPECT_GE(burst.y, -200.0f) << "upper half circle";
  EXPECT_GE(radius, 50 - 1e-3f);
  EXPECT_LE(radius, 80 + 1e-3f);
  EXPECT_EQ(burst.z, 0);

  const Vector3 base(0, -200, 0);
  const Vector3 aim(300, 300, 0);
  struct Step {
    int frames;
    bool flying;
    float t;
  };
  // A frame adds 2 * 0.125 = 0.25 to `_t` in the burst and 0.125 in flight. Three frames bring it
  // to 0.75; the fourth reaches 1, which switches the phase and sets `_t` back to 0. Four flying
  // frames then make 0.5.
  for (Step s : {Step{2, false, 0.5f}, Step{1, false, 0.75f}, Step{1, true, 0}, Step{1, true, 0.125f},
                 Step{3, true, 0.5f}}) {
    frames.Frames(s.frames);
    ASSERT_EQ(coin->_expand, s.flying);
    EXPECT_FLOAT_EQ(coin->_t, s.t);
    const float e = s.flying ? Hall_EaseFunc::BackEaseIn(s.t) : Hall_EaseFunc::BackEaseOut(s.t);
    // The switching frame places nothing, so the coin still stands where 0.75 left it. The flight
    // is nevertheless measured from the burst point itself.
    if (s.flying && s.t == 0) {
      EXPECT_EQ(t->localPosition(), base + (burst - base) * Hall_EaseFunc::BackEaseOut(0.75f)) << "no move this frame";
      continue;
    }
    const Vector3 want = s.flying ? burst + (aim - burst) * e : base + (burst - base) * e;
    EXPECT_NEAR(t->localPosition().x, want.x, 1e-3f);
    EXPECT_NEAR(t->localPosition().y, want.y, 1e-3f);
    // The prefab's scales are 1, 2 and 3, so each phase adds its eased share to 1 or to 2. In
    // flight at 0.5 that share is about -0.088, which leaves the coin at 1.912, smaller than when
    // the flight began.
    const float scale = s.flying ? 2 + e : 1 + e;
    EXPECT_NEAR(t->localScale().x, scale, 1e-5f);
  }
  // Four more steps of 0.125 take the flight from 0.5 to 1.
  frames.Frames(4);
  EXPECT_TRUE(Coins().empty()) << "arrived after 1 s of flight, and destroyed";
}

TEST_F(LobbyEffectsScript, ASecondShowerTakesOverTheCount) {
  effect_->ActiveEffect(4, 0.25f, {});
  frames.Frames(2);  // one coin
  ASSERT_EQ(Run("E:ActiveEffect(2, 0.5, arrive)"), "");
  // The second call sets the count to its own 2 instead of adding to what the first had left.
  EXPECT_EQ(effect_->coinsLeft(), 2);
  frames.Frames(4);  // each routine makes one coin at 0.5 s
  EXPECT_EQ(effect_->coinsLeft(), 0) << "both routines lower the same count";
  // Forty frames are well over the 12 a coin lives, so all have landed. The first shower was given
  // no function, which leaves a single call.
  frames.Frames(40);
  EXPECT_EQ(Arrived(), 1) << "the second shower's function, once";
}

TEST_F(LobbyEffectsScript, ShowerFailures) {
  ASSERT_EQ(Run("E.baseNode = nil"), "");
  // A missing node is reported to the caller at once, whereas the unsuitable prefab below shows up
  // later, when the routine makes its first coin.
  EXPECT_NE(Run("E:ActiveEffect(3, 0.25, arrive)").find("base or aim node"), std::string::npos);
  ASSERT_EQ(Run("E.baseNode = find('Base')"), "");
  ObjectTemplate bare("bare", R"({"name": "bare"})");
  effect_->coinPrefab = &bare;
  ASSERT_EQ(Run("E:ActiveEffect(3, 0.25, arrive)"), "");
  // Ten frames cover five intervals, so a routine that carried on would log the error more than
  // once.
  frames.Frames(10);
  EXPECT_EQ(log.Count("has no Hall_CoinMotion"), 1) << "at the first coin, not retried";
  EXPECT_EQ(effect_->transform()->childCount(), 0);
  // Two lookups of the same component have to compare equal in the script.
  EXPECT_EQ(Run("check(true, E == Engine.GameObject.Find('Shower'):GetComponent('HallCoinEffect'))"), "");
}

// The parallax after the readings have settled, as a table of tilts held
// from a start at forward tilt -0.5.
TEST_F(LobbyEffectsScript, ParallaxFollowsTheTilt) {
  // Offsets follow the change from the starting tilt. Forward -0.2 is a change of 0.3, cut to 0.2,
  // and 15 * 0.2 / 0.15 = 20. Forward -0.8 is a change of -0.3, cut to -0.2, and the reversal
  // turns -20 into 20.
  struct Case {
    Vector3 tilt;
    bool reverseX, reverseY;
    Vector2 want;  // offset from the start position
  };
  const float w = 30, h = 15;
  const std::vector<Case> cases = {
      {{0, -0.5f, 0}, false, false, {0, 0}},                // held as at start
      {{0.6f, -0.5f, 0}, false, false, {w, 0}},             // past the sideways clamp
      {{-0.6f, -0.5f, 0}, false, false, {-w, 0}},
      {{0.6f, -0.5f, 0}, true, false, {-w, 0}},
      {{0, -0.2f, 0}, false, false, {0, h * 0.2f / 0.15f}},  // forward clamp: 4/3 of the range
      {{0, -0.8f, 0}, false, true, {0, h * 0.2f / 0.15f}},
      {{0, -0.9f, 0}, false, false, {0, -h * 0.2f / 0.15f}},
  };
  for (const Case& c : cases) {
    DeviceSensors::SetAcceleration({0, -0.5f, 0});
    GameObject* go = GameObject::Create("Bg");
    go->transform()->set_localPosition({10, 20, 5});
    auto* g = go->AddComponent<GravityEffect>();
    g->rangeWidth = w;
    g->rangeHeight = h;
    g->isReverseX = c.reverseX;
    g->isReverseY = c.reverseY;
    // The first frame fixes the resting position and the forward tilt that counts as level, so it
    // has to run before the tilt changes.
    frames.Frame();  // start
    DeviceSensors::SetAcceleration(c.tilt);
    // Each frame closes 0.3 of the remaining gap until the dead zone is reached. The cases that
    // move lie well past their clamps, so the small remainder does not alter the offset.
    frames.Frames(40);
    const Vector3 p = go->transform()->localPosition();
    EXPECT_NEAR(p.x - 10, c.want.x, 1e-4) << c.tilt.x << "," << c.tilt.y;
    EXPECT_NEAR(p.y - 20, c.want.y, 1e-4) << c.tilt.x << "," << c.tilt.y;
    EXPECT_EQ(p.z, 5);
    DestroyImmediate(go);
  }
}

TEST_F(LobbyEffectsScript, ParallaxSmoothsEachFrameAndIgnoresSmallChanges) {
  DeviceSensors::SetAcceleration({0, 0, 0});
  GameObject* go = GameObject::Create("Bg");
  auto* g = go->AddComponent<GravityEffect>();
  g->rangeWidth = 30;
  g->rangeHeight = -4;  // taken as 0
  frames.Frame();
  DeviceSensors::SetAcceleration({0.2f, 1, 0});
  frames.Frame();
  EXPECT_NEAR(g->_currAccelX, 0.06f, 1e-6) << "a third of the way: smooth 0.3";
  // The full sideways range is reached at 0.3, so a smoothed 0.06 gives 30 * 0.06 / 0.3 = 6.
  EXPECT_NEAR(go->transform()->localPosition().x, 6, 1e-4);
  EXPECT_EQ(go->transform()->localPosition().y, 0) << "no vertical range";
  const float x = g->_currAccelX;
  // The dead zone is measured from the smoothed value, not from the last reading: going from 0.2
  // to 0.069 is a large jump for the sensor, yet it is just 0.009 away from where the smoothing
  // stands.
  DeviceSensors::SetAcceleration({x + 0.009f, 0, 0});
  frames.Frames(5);
  EXPECT_EQ(g->_currAccelX, x) << "inside the dead zone";

  // No accelerometer: no parallax and no error.
  DeviceSensors::RemoveAccelerometer();
  GameObject* still = GameObject::Create("Still");
  still->transform()->set_localPosition({3, 4, 0});
  still->AddComponent<GravityEffect>()->rangeWidth = 30;
  frames.Frames(3);
  // An effect that still ran would write its own position over this one.
  still->transform()->set_localPosition({7, 8, 0});  // moved by something else
  frames.Frames(3);
  EXPECT_EQ(still->transform()->localPosition(), Vector3(7, 8, 0));
  EXPECT_EQ(log.Count("Exception"), 0);
}

TEST_F(LobbyEffectsScript, BlurShrinksTheImageAndBlursThereAndBack) {
  auto* blur = GameObject::Create("Camera")->AddComponent<GaussBlur>();
  RenderTexture source(1080, 1920);
  RenderTexture target(1080, 1920);
  blur->OnRenderImage(&source, &target);
  EXPECT_TRUE(Graphics::blits().empty()) << "no material: nothing";

  Material material("blur");
  blur->_Material = &material;
  blur->BlurRadius = 2.5f;
  blur->OnRenderImage(&source, &target);
  const auto& blits = Graphics::blits();
  // One copy in, two passes for each of three rounds and one copy out: 1 + 3 * 2 + 1 = 8.
  ASSERT_EQ(blits.size(), 8u) << "in, three times there and back, out";
  const RenderTexture* a = blits[0].destination;
  const RenderTexture* b = blits[1].destination;
  // The size is shifted down by 2: 1080 / 4 = 270 and 1920 / 4 = 480.
  EXPECT_EQ(a->width(), 270);
  EXPECT_EQ(a->height(), 480);
  EXPECT_EQ(b->width(), 270);
  EXPECT_EQ(b->depth(), 0);
  EXPECT_EQ(blits[0].source, &source);
  EXPECT_EQ(blits[0].material, nullptr);
  for (int i = 0; i < 3; ++i) {
    // Each round goes from `a` to `b` and back, so the result is in `a` after any number of
    // rounds, and that is what the last copy reads.
    EXPECT_EQ(blits[1 + 2 * i].source, a);
    EXPECT_EQ(blits[1 + 2 * i].destination, b);
    EXPECT_EQ(blits[2 + 2 * i].source, b);
    EXPECT_EQ(blits[2 + 2 * i].destination, a);
    EXPECT_EQ(blits[1 + 2 * i].material, &material);
    EXPECT_EQ(blits[1 + 2 * i].pass, -1) << "every pass";
  }
  EXPECT_EQ(blits[7].source, a);
  EXPECT_EQ(blits[7].destination, &target);
  EXPECT_EQ(material.GetFloat("_BlurRadius"), 2.5f);
  EXPECT_EQ(RenderTexture::temporaryCount(), 0) << "both released";

  // A shift past the size leaves 1 x 1, not an empty texture.
  Graphics::ClearBlits();
  // Shifting a 32-bit int by 40 is undefined in C++, so the size cannot come from a bare shift
  // here.
  blur->downSample = 40;
  blur->OnRenderImage(&source, &target);
  EXPECT_EQ(Graphics::blits()[0].destination->width(), 1);
  EXPECT_EQ(Graphics::blits()[0].destination->height(), 1);
  ASSERT_EQ(Run("local b = Engine.GameObject.Find('Camera'):GetComponent('GaussBlur') "
                "b.iteration = 1 b.downSample = 1 b.BlurRadius = 4 check(1, b.iteration)"),
            "");
  Graphics::ClearBlits();
  blur->OnRenderImage(&source, &target);
  // A single round needs 1 + 2 + 1 blits, and a shift of 1 halves 1080 to 540.
  EXPECT_EQ(Graphics::blits().size(), 4u);
  EXPECT_EQ(Graphics::blits()[0].destination->width(), 540);
}

// A cols x rows grid of quads in the XY plane.
Mesh Grid(int cols, int rows) {
  Mesh m;
  for (int y = 0; y <= rows; ++y)
    for (int x = 0; x <= cols; ++x) {
      // The wavy height keeps the surface from being flat, where inner vertices could go without
      // changing the shape.
      m.vertices.emplace_back(static_cast<float>(x), static_cast<float>(y), std::sin(x * 0.7f) * std::cos(y * 0.5f));
      // Multiplying by the grid's size gives x and y back, which the check for stray coordinates
      // relies on.
      m.uv.emplace_back(static_cast<float>(x) / cols, static_cast<float>(y) / rows);
    }
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < cols; ++x) {
      // A row holds cols + 1 vertices, hence the stride. In Grid(9, 9) the quad at x 2, y 1 has i
      // = 12 and splits into the triangles 12, 13, 22 and 13, 23, 22, which share an edge.
      const int i = y * (cols + 1) + x;
      m.triangles.insert(m.triangles.end(), {i, i + 1, i + cols + 1, i + 1, i + cols + 2, i + cols + 1});
    }
  return m;
}

// Adds helpers that build a model part with simplifier data and read back how many vertices its
// renderer shows.
class MeshReduceTest : public LobbyEffectsScript {
 protected:
  // A child with simplifier data of `mesh` and, when asked, a skinned renderer.
  MeshSimplify* Part(GameObject* parent, const char* name, const Mesh* mesh, bool renderer = true) {
    GameObject* go = GameObject::Create(name);
    go->transform()->SetParent(parent->transform(), false);
    auto* s = go->AddComponent<MeshSimplify>();
    if (mesh) s->ComputeData(*mesh);
    if (renderer) {
      auto* r = go->AddComponent<SkinnedMeshRenderer>();
      // The renderer gets a copy of its own, so reducing it leaves the caller's mesh whole.
      if (mesh) r->sharedMesh = std::make_shared<Mesh>(*mesh);
    }
    return s;
  }
  static int Vertices(MeshSimplify* s) {
    auto* r = s->gameObject()->GetComponent<SkinnedMeshRenderer>();
    // -1 means there is no renderer or no mesh, since 0 is a real result for an empty one.
    return r && r->sharedMesh ? r->sharedMesh->vertexCount() : -1;
  }
};

TEST_F(MeshReduceTest, ComputeMeshReducesEverySkinnedMeshUnderTheObject) {
  const Mesh big = Grid(40, 30);  // 1271 vertices, 2400 triangles
  const Mesh small = Grid(9, 9);  // 100 vertices
  GameObject* root = GameObject::Create("Model");
  // The root stays inactive while parts are added, because the manager collects its list on
  // activation and the parts have to be in place by then.
  root->SetActive(false);
  MeshSimplify* body = Part(root, "Body", &big);
  MeshSimplify* head = Part(root, "Head", &small);
  MeshSimplify* noRenderer = Part(root, "Prop", &small, false);
  MeshSimplify* hidden = Part(root, "Hidden", &small);
  hidden->gameObject()->SetActive(false);
  auto* mgr = root->AddComponent<MeshReduceMgr>();
  root->SetActive(true);  // created: collects the active parts, not its own
  // These are Body, Head and Prop; Hidden is inactive and left out. Prop is collected even though
  // it has no renderer, and is passed over later, when meshes are computed.
  ASSERT_EQ(mgr->msList.size(), 3u);
  ASSERT_EQ(Run("R = Engine.GameObject.Find('Model'):GetComponent('MeshReduceMgr')"), "");

  ASSERT_EQ(Run("R:ComputeMesh(1)"), "");
  EXPECT_EQ(body->simplifiedMesh, nullptr) << "already at 1: nothing";

  struct Case {
    double progress;
    // These are shares of 1271 and 100, rounded with halves going to the even number: 635.5 gives
    // 636, while 12.5 gives 12.
    int body, head;  // the vertex counts asked
  };
  for (test::Caller caller : test::kCallers) {
    for (const Case c : {Case{0.5, 636, 50}, Case{0.25, 318, 25}, Case{0.125, 159, 12}}) {
      SCOPED_TRACE(std::string(test::Name(caller)) + " " + std::to_string(c.progress));
      ASSERT_EQ(RunAs(caller, "R:ComputeMesh(" + std::to_string(c.progress) + ")"), "");
      EXPECT_NEAR(mgr->curMeshProgress, c.progress, 1e-6);
      struct Asked {
        MeshSimplify* part;
        int vertices, cols, rows;
      };
      for (auto [part, asked, cols, rows] : {Asked{body, c.body, 40, 30}, Asked{head, c.head, 9, 9}}) {
        const int got = Vertices(part);
        EXPECT_LE(got, asked);
        // The reduction may undershoot a little but not overshoot: for 636 asked, 541 to 636
        // vertices pass.
        EXPECT_GE(got, asked * 0.85) << "close to the share asked";
        ASSERT_NE(part->simplifiedMesh, nullptr);
        EXPECT_EQ(part->simplifiedMesh->vertexCount(), got);
        EXPECT_NO_THROW(part->simplifiedMesh->Validate());
        EXPECT_EQ(part->simplifiedMesh->uv.size(), static_cast<std::size_t>(got)) << "texture coordinates kept";
        int strays = 0;  // vertices whose texture coordinates are another vertex's
        for (int v = 0; v < got && v < static_cast<int>(part->simplifiedMesh->uv.size()); ++v) {
          const Vector3 p = part->simplifiedMesh->vertices[v];
          const Vector2 uv = part->simplifiedMesh->uv[v];
          // Since Grid made uv.x * cols equal to x, and likewise for y, a vertex that took
          // another's coordinates, or moved without its own, is counted.
          strays += std::abs(uv.x * cols - p.x) > 1e-3f || std::abs(uv.y * rows - p.y) > 1e-3f;
        }
        EXPECT_EQ(strays, 0);
      }
      EXPECT_EQ(noRenderer->simplifiedMesh, nullptr) << "no skinned renderer: skipped";
      EXPECT_EQ(Vertices(hidden), 100) << "not collected";
    }
    // Going back to 1 makes 0.5 a change again for the next caller; asking for the current
    // progress would do nothing.
    ASSERT_EQ(Run("R:ComputeMesh(1)"), "");
  }
  EXPECT_EQ(Vertices(body), 1271) << "back to the whole mesh";
}

TEST_F(MeshReduceTest, OutOfRangeProgressAndMissingData) {
  const Mesh grid = Grid(10, 10);  // 121 vertices
  const Mesh empty;
  GameObject* root = GameObject::Create("Model");
  root->SetActive(false);
  MeshSimplify* part = Part(root, "Part", &grid);
  MeshSimplify* noData = Part(root, "NoData", nullptr);
  MeshSimplify* hollow = Part(root, "Hollow", &empty);
  MeshSimplify* gone = Part(root, "Gone", &grid);
  auto* mgr = root->AddComponent<MeshReduceMgr>();
  root->SetActive(true);
  // Destroyed after it was collected, so the list still has an entry for it, which counts as null
  // when the meshes are computed.
  DestroyImmediate(gone->gameObject());

  // Nothing is computed or logged by this call, so the error counts below come from the next one
  // alone.
  mgr->ComputeMesh(1.5f);
  EXPECT_EQ(part->simplifiedMesh, nullptr) << "clamped to 1: the progress it has";
  mgr->ComputeMesh(-2);
  EXPECT_EQ(mgr->curMeshProgress, 0);
  EXPECT_EQ(Vertices(part), 0) << "clamped to 0: an empty mesh";
  EXPECT_EQ(Vertices(hollow), 0) << "no vertices: an empty mesh, no crash";
  EXPECT_EQ(log.Count(MeshReduceMgr::kNoDataError), 1) << "the entry without data";
  EXPECT_EQ(log.Count("null mesh simplifier entry"), 1);
  (void)noData;

  GameObject* lone = GameObject::Create("Lone");
  auto* alone = lone->AddComponent<MeshReduceMgr>();
  alone->ComputeMesh(0.5f);
  EXPECT_EQ(alone->curMeshProgress, 1) << "an empty list changes nothing";
  // The empty list logs the same error as a part without data, which makes the second.
  EXPECT_EQ(log.Count(MeshReduceMgr::kNoDataError), 2);
}

// Exact halves are where this differs from rounding up: 2.5 goes down to 2, while 3.5 goes up to
// 4. The vertex counts expected in the mesh tests depend on it.
TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  for (auto [v, want] : std::vector<std::pair<double, int>>{{2.5, 2}, {3.5, 4}, {0.5, 0}, {1.5, 2}, {2.4, 2}, {2.6, 3}})
    EXPECT_EQ(RoundHalfEven(v), want) << v;
}

}  // namespace
}  // namespace hestrel
