/*
 * Checks scene changes and the small behaviours that scenes carry, by running the world and
 * looking at it after an exact number of frames. The fixture plays the start scene through its
 * hand-over first, so a test begins with the main object active. The recorded scene name is a
 * static that outlives a test, which is why it is cleared on both sides.
 */
#include "app/scene_manager.h"

#include "app/scene_behaviours.h"
#include "startup_fixture.h"

namespace hestrel {
namespace {

class SceneManagerTest : public test::StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    app::SceneManager::curSceneName.reset();
    world.RegisterScene("Lobby", [] { GameObject::Create("lobby root"); });
    Scene s = Build();
    FrameOfHandOver(s);
    // The hand-over frame only activated the main object; this one more frame lets its start step
    // run before a test begins to count.
    frames.Frame();
  }
  void TearDown() override {
    app::SceneManager::curSceneName.reset();
    StartupTest::TearDown();
  }
};

TEST_F(SceneManagerTest, ChangeSceneCallsBackOneFrameAfterTheLoad) {
  struct Case {
    bool async;
    int frames_to_callback;
  };
  // At once: the load happens at the next frame's start and the callback a
  // frame later. In the background: two frames of loading, then one frame.
  for (auto c : {Case{false, 1}, Case{true, 3}}) {
    SCOPED_TRACE(c.async ? "async" : "sync");
    int called_at = 0;
    const auto from = world.time().frame_count;
    // The callback writes to a local by reference, so it must run before this loop pass ends; six
    // frames cover the slower case of three. A result of 0 means it was never called.
    app::SceneManager::ChangeScene("Lobby", c.async, [&] { called_at = static_cast<int>(world.time().frame_count - from); });
    EXPECT_EQ(app::SceneManager::GetCurSceneName(), "Lobby");  // recorded at once
    frames.Frames(6);
    EXPECT_EQ(called_at, c.frames_to_callback);
    EXPECT_EQ(world.active_scene_name(), "Lobby");
    EXPECT_NE(GameObject::Find("lobby root"), nullptr);
  }
}

TEST_F(SceneManagerTest, CurrentNameFallsBackToTheActiveScene) {
  EXPECT_EQ(app::SceneManager::GetCurSceneName(), world.active_scene_name());
  // An empty name counts as unset, just like the reset value, and also gives the active scene.
  app::SceneManager::curSceneName = "";
  EXPECT_EQ(app::SceneManager::GetCurSceneName(), world.active_scene_name());
  // The name is recorded on request, before the load is known to work. An unknown scene logs an
  // error and skips the callback, yet its name stays the current one.
  app::SceneManager::ChangeScene("Nowhere", true, [] { FAIL(); });
  frames.Frames(4);
  EXPECT_TRUE(log.HasError("Nowhere"));
  EXPECT_EQ(app::SceneManager::GetCurSceneName(), "Nowhere");
}

TEST_F(SceneManagerTest, OneGlobalNodeSurvivesAnyNumberOfReloads) {
  // Each load of the scene brings its own copy of the node, inactive.
  world.RegisterScene("Login", [] {
    auto* node = GameObject::Create("GlobalPrefab");
    node->SetActive(false);
    auto* check = GameObject::Create("check")->AddComponent<CheckGlobalNode>();
    check->GlobalNodePre = node;
    check->GlobalObjName = "GlobalNode";
  });
  for (int load = 0; load < 3; ++load) {
    world.LoadScene("Login");
    frames.Frames(2);
  }
  int globals = 0, prefabs = 0;
  for (GameObject* go : world.objects()) {
    globals += go->name() == "GlobalNode";
    prefabs += go->name() == "GlobalPrefab";
  }
  EXPECT_EQ(globals, 1);
  // The copy that stays has been renamed by now, so a count of zero covers it too.
  EXPECT_EQ(prefabs, 0);  // every later copy destroyed itself
  GameObject* node = GameObject::Find("GlobalNode");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->scene(), kDontDestroyOnLoadScene);
}

TEST_F(SceneManagerTest, DelayDestroyAndRotate) {
  auto* doomed = GameObject::Create("doomed");
  doomed->AddComponent<DelayDestroy>()->Delay = 0.5f;
  // A handle, because the object is destroyed before the last check and a raw pointer could not be
  // asked about it.
  Handle<GameObject> h(doomed);
  auto* spinner = GameObject::Create("spinner");
  spinner->transform()->set_eulerAngles(Vector3(10, 20, 0));
  spinner->AddComponent<Rotate>();
  // The delay of 0.5 s is 15 frames. After 14 frames 13/30 s have counted, so the object still
  // lives; after 17 it is 16/30 s, just past the delay.
  frames.Frames(14);  // the start frame plus 13/30 s
  EXPECT_TRUE(h.alive());
  frames.Frames(3);
  EXPECT_FALSE(h.alive());
  // 17 frames of 1/30 s at 100 degrees a second, from 20 degrees.
  EXPECT_NEAR(spinner->transform()->eulerAngles().y, 20 + 100.0 * 17 / 30, 1e-2);
  EXPECT_NEAR(spinner->transform()->eulerAngles().x, 10, 1e-3);
}

}  // namespace
}  // namespace hestrel

#include <fstream>

#include "runtime/phone/capture_screen_util.h"
#include "runtime/toolkit/raw_image.h"
#include "runtime/toolkit/rect_transform.h"

namespace hestrel {
namespace {

TEST_F(SceneManagerTest, ADownloadedLoadingPictureReplacesThePackagedOne) {
  struct Case {
    const char* name;
    const char* file;  // "png", "garbage" or "" (none)
    bool with_target;
    float width, height;  // the target's size afterwards
  };
  const Case cases[] = {
      {"picture in the user folder", "png", true, 64, 32},
      {"no picture", "", true, 100, 100},
      {"a file that is no picture", "garbage", true, 100, 100},
      {"no target", "png", false, 100, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Util::userPath() + "loading.jpg";
    // The cases share one path, so a picture left by the case before would spoil those that want
    // none.
    std::filesystem::remove(path);
    if (std::string(c.file) == "png") {
      // The screen's size decides the size of the shot, and 64 x 32 differs from the target's
      // untouched 100 x 100 in both directions.
      Screen::SetSize(64, 32);
      CaptureScreenUtil shooter;
      shooter.CaptureScreenShot(path, {});  // a 64 x 32 PNG, whatever its name says
      Screen::Reset();
    } else if (std::string(c.file) == "garbage") {
      std::ofstream(path) << "not a picture";
    }
    auto* target = GameObject::Create("Loading");
    auto* rect = target->AddComponent<RectTransform>();
    auto* image = target->AddComponent<RawImage>();
    auto* reset = GameObject::Create("reset")->AddComponent<OnResetImageInUserPath>();
    if (c.with_target) reset->Target = target;
    frames.Frame();
    ASSERT_EQ(target->transform(), rect);
    EXPECT_FLOAT_EQ(rect->sizeDelta().x, c.width);
    EXPECT_FLOAT_EQ(rect->sizeDelta().y, c.height);
    // A width of 64 also marks the one case in which a texture is expected.
    EXPECT_EQ(image->texture != nullptr, c.width == 64);
    if (image->texture) {
      EXPECT_EQ(image->texture->width(), 64);
    }
    // The log is emptied after each case, so this counts the warnings of the present case alone.
    EXPECT_EQ(log.Count(LogLevel::Warning, "not a picture"), std::string(c.file) == "garbage" ? 1 : 0);
    log.Clear();
  }
}

}  // namespace
}  // namespace hestrel
