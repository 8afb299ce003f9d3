// A camera shown through a raw image: set up in a scene or in an object
// template that a script instantiates, with the toolkit's own bindings.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

#include "app/resource_manager.h"
#include "app/resource_manager_bindings.h"
#include "app/template_components.h"
#include "runtime/assets/asset_bindings.h"
#include "runtime/assets/asset_bundle.h"
#include "runtime/core/game_object.h"
#include "runtime/core/screen.h"
#include "runtime/script/engine_bindings.h"
#include "runtime/script/script_routines.h"
#include "runtime/toolkit/camera.h"
#include "runtime/toolkit/raw_image.h"
#include "runtime/toolkit/rect_transform.h"
#include "runtime/toolkit/render_texture.h"
#include "runtime/toolkit/toolkit_bindings.h"
#include "support/bundle_maker.h"
#include "support/script_callers.h"
#include "support/script_test.h"
#include "support/world_fixture.h"
#include "ui/screen_adaptation.h"

namespace hestrel {
namespace {

// Adds nothing of its own: ScriptRoutines takes a component, and this gives it one on an object
// the tests leave alone.
class RoutineHost : public Behaviour {};

// Joins the world fixture, which steps frames and records the log, to a script state. Each test
// builds its own objects; the bindings, the routines, the static screen size and the resource
// manager are set up and undone here.
class CameraRawImageTest : public test::ScriptTest<test::WorldTest> {
 protected:
  void SetUp() override {
    // Differs from the 1136 by 640 texture in width and in shape (about 2.17 against 1.775), so a
    // camera still measuring the screen fails the size and aspect checks.
    Screen::SetSize(2436, 1125);
    // All four sets of bindings go into the registry before BindScript runs; the routines take the
    // script state, so they come after it.
    script::RegisterEngineBindings(registry_);
    RegisterToolkitBindings(registry_);
    RegisterAssetBindings(registry_);
    RegisterResourceManagerBindings(registry_);
    BindScript();
    routines_ = std::make_unique<script::ScriptRoutines>(*state_, GameObject::Create("host")->AddComponent<RoutineHost>());
    ASSERT_EQ(Run(test::kLuaCheck), "");
    // The JSON template below names its components by type, so those names are registered before a
    // test instantiates it.
    RegisterTemplateComponents();
    RegisterScreenAdaptationTemplateComponents();
  }
  void TearDown() override {
    // The routines were built on the script state, so they go before the base class's own
    // TearDown.
    routines_.reset();
    // Bundles and the screen size are held statically and would otherwise carry over into the next
    // test in the same process.
    ResourceManager::ResetForTest();
    Screen::Reset();
    ScriptTest::TearDown();
  }
  // An inactive object with component T (a graphic on a rectangle).
  template <class T>
  T* Inactive(const char* name) {
    GameObject* go = GameObject::Create(name);
    // Switched off before the component is added, so a later active state shows that the link
    // turned the object on.
    go->SetActive(false);
    // A graphic gets its rectangle first; for a Camera this branch is dropped at compile time.
    if constexpr (std::is_base_of_v<Graphic, T>) go->AddComponent<RectTransform>();
    return go->AddComponent<T>();
  }
  std::unique_ptr<script::ScriptRoutines> routines_;
};

TEST_F(CameraRawImageTest, AtStartTheCameraRendersIntoTheTextureTheImageShows) {
  auto* camera = Inactive<Camera>("Cam");
  auto* image = Inactive<RawImage>("View");
  auto* link = GameObject::Create("Link")->AddComponent<CameraRawImage>();
  link->camera = camera;
  link->rawImage = image;
  EXPECT_EQ(camera->targetTexture, nullptr) << "nothing before start";
  // The link starts in this frame: the check above sees the state before it, those below the
  // result.
  frames.Frame();
  EXPECT_TRUE(camera->gameObject()->activeSelf());
  EXPECT_TRUE(image->gameObject()->activeSelf());
  ASSERT_NE(camera->targetTexture, nullptr);
  EXPECT_EQ(image->texture, camera->targetTexture) << "one texture, shared";
  const RenderTexture& t = *camera->targetTexture;
  EXPECT_EQ(t.width(), 1136);
  EXPECT_EQ(t.height(), 640);
  EXPECT_EQ(t.depth(), 16);
  EXPECT_EQ(t.format(), RenderTextureFormat::ARGB32);
  EXPECT_EQ(t.GetPixel32(0, 0).a, 0) << "clear until drawn";
  EXPECT_EQ(camera->pixelWidth(), 1136) << "the target's size, not the screen's";
  EXPECT_EQ(camera->pixelHeight(), 640);
  EXPECT_FLOAT_EQ(camera->aspect(), 1136.0f / 640.0f);
  // No size was given to this rectangle, so 1136 by 640 has to come from the texture.
  image->SetNativeSize();
  EXPECT_EQ(image->rectTransform()->rect().size(), Vector2(1136, 640));

  // Compared by identity after three more frames: a new texture of the same size would pass the
  // size checks but fail this one.
  const auto first = camera->targetTexture;
  frames.Frames(3);
  EXPECT_EQ(camera->targetTexture, first) << "at start only";
  EXPECT_EQ(log.Count(CameraRawImage::kMissingWarning), 0);
}

TEST_F(CameraRawImageTest, WithoutTheCameraOrTheImageNothingChanges) {
  // Both objects exist in each pass and only the link's fields differ, so a half that is assigned
  // must also stay inactive and without a texture.
  for (auto [withCamera, withImage] : {std::pair{false, true}, std::pair{true, false}, std::pair{false, false}}) {
    SCOPED_TRACE(std::string(withCamera ? "camera" : "no camera") + ", " + (withImage ? "image" : "no image"));
    log.Clear();
    auto* camera = Inactive<Camera>("Cam");
    auto* image = Inactive<RawImage>("View");
    auto* link = GameObject::Create("Link")->AddComponent<CameraRawImage>();
    if (withCamera) link->camera = camera;
    if (withImage) link->rawImage = image;
    frames.Frame();
    EXPECT_EQ(log.Count(LogLevel::Warning, CameraRawImage::kMissingWarning), 1);
    EXPECT_FALSE(camera->gameObject()->activeSelf());
    EXPECT_FALSE(image->gameObject()->activeSelf());
    EXPECT_EQ(camera->targetTexture, nullptr);
    EXPECT_EQ(image->texture, nullptr);
    EXPECT_EQ(camera->pixelWidth(), 2436) << "still the screen";
    // Destroyed at once, so no link or pair from this pass is left when the next one steps its
    // frame.
    DestroyImmediate(link->gameObject());
    DestroyImmediate(camera->gameObject());
    DestroyImmediate(image->gameObject());
  }
}

TEST_F(CameraRawImageTest, TemplatePathsAndADestroyedCamera) {
  GameObject* root = GameObject::Create("Root");
  GameObject* cam = GameObject::Create("Cam");
  cam->transform()->SetParent(root->transform());
  cam->AddComponent<Camera>();
  // Inactive while the component is added, so both paths are set before the link can start. The
  // camera path resolves to a child of Root and the image path to nothing; finding one half must
  // not give the camera a texture.
  root->SetActive(false);
  auto* link = root->AddComponent<CameraRawImage>();
  link->cameraPath = "Cam";
  link->rawImagePath = "Missing/View";
  root->SetActive(true);
  frames.Frame();
  EXPECT_EQ(log.Count(CameraRawImage::kMissingWarning), 1) << "a path to nothing";
  EXPECT_EQ(cam->GetComponent<Camera>()->targetTexture, nullptr);

  auto* camera = Inactive<Camera>("Gone");
  auto* image = Inactive<RawImage>("View");
  auto* late = GameObject::Create("Late")->AddComponent<CameraRawImage>();
  late->camera = camera;
  late->rawImage = image;
  // The field was set while the camera lived, so at start the link refers to a destroyed object,
  // which has to count as missing. The log is not cleared in between: a total of 2 also shows that
  // the first link does not warn again.
  DestroyImmediate(camera->gameObject());
  frames.Frame();
  EXPECT_EQ(log.Count(CameraRawImage::kMissingWarning), 2) << "a destroyed camera";
  EXPECT_EQ(image->texture, nullptr);
}

// Uses no fixture, so it resets the temporary pool and restores the static size limit itself.
TEST(RenderTextureSize, KeptWithinWhatATextureMayBe) {
  const int before = Texture2D::maxSize();
  Texture2D::SetMaxSize(64);
  // The width 100 is cut to the limit of 64 and the height 0 is raised to 1. The store is 64 * 1 *
  // 4 = 256 bytes, four for each pixel even in R8.
  RenderTexture wide(100, 0, 24, RenderTextureFormat::R8);
  EXPECT_EQ(wide.width(), 64);
  EXPECT_EQ(wide.height(), 1);
  EXPECT_EQ(wide.pixels().size(), 64u * 1 * 4) << "a picture to sample, not an empty one";
  // The texture made is limited to 64 by 64, so the pool must match requests by the limited size;
  // looking for a stored 500 by 500 would miss it.
  RenderTexture* a = RenderTexture::GetTemporary(500, 500);
  RenderTexture::ReleaseTemporary(a);
  EXPECT_EQ(RenderTexture::GetTemporary(500, 500), a) << "an oversized request still finds its pooled texture";
  RenderTexture::ReleaseTemporary(a);
  RenderTexture::ResetForTest();
  Texture2D::SetMaxSize(before);
}

// The set-up a script instantiates: the camera and the screen under the
// linking object, both inactive until it starts.
constexpr const char* kMirror = R"({"name": "Mirror",
  "components": [{"type": "CameraRawImage", "camera": "Eye", "rawImage": "Frame/Screen"}],
  "children": [
    {"name": "Eye", "active": false, "components": [{"type": "Camera", "orthographicSize": 3}]},
    {"name": "Frame", "children": [{"name": "Screen", "active": false,
      "components": [{"type": "RectTransform"}, {"type": "RawImage"}]}]}]})";

// Runs once for each script caller. The variable mirror is a Lua global because the second chunk
// has to find the object the first one made. The link starts in the frame between the two chunks.
TEST_F(CameraRawImageTest, ScriptsInstantiateItAndSeeTheTexture) {
  ResourceManager::AddBundle("prefab", AssetBundle::LoadFromMemory(test::MakeBundle({{"Mirror.prefab", kMirror}})),
                             false);
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    ASSERT_EQ(test::RunAs(*state_, caller, R"lua(
      mirror = Hestrel.ResourceManager.LoadAsset('prefab', 'Mirror'):Instantiate()
      local screen = mirror.transform:Find('Frame/Screen'):GetComponent('RawImage')
      check(nil, screen.texture)
      check(false, screen.gameObject.activeSelf)
    )lua"), "");
    frames.Frame();
    // A script may read the render texture and clear it with nil, but assigning it back raises an
    // error, which pcall turns into false.
    ASSERT_EQ(test::RunAs(*state_, caller, R"lua(
      local screen = mirror.transform:Find('Frame/Screen'):GetComponent('RawImage')
      check(true, screen.gameObject.activeSelf)
      check(true, mirror.transform:Find('Eye').gameObject.activeSelf)
      local t = screen.texture
      check(1136, t.width)
      check(640, t.height)
      check(16, t.depth)
      check(Engine.RenderTextureFormat.ARGB32, t.format)
      screen:SetNativeSize()
      check(1136, screen.rectTransform.sizeDelta.x)
      local ok = pcall(function() screen.texture = t end)
      check(false, ok)
      screen.texture = nil
      check(nil, screen.texture)
      Engine.Object.Destroy(mirror)
    )lua"), "");
    // Gives Destroy a frame before the next caller makes its own mirror.
    frames.Frame();
  }
  EXPECT_EQ(log.Count(CameraRawImage::kMissingWarning), 0);
}

}  // namespace
}  // namespace hestrel
