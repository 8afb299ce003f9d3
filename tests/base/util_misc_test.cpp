/*
 * Covers the Util helpers that lean on other services: section text, vibration, clipboard,
 * screenshots, preferences, object handles and the clearing of child objects. Several of those
 * services are found only while an instance of them exists, so tests call the helper once without
 * and once with one. Others keep static state, which the tests reset or clear around their checks.
 * The child test needs a running world and so uses a different fixture.
 */
#include <fstream>

#include "base_fixture.h"
#include "runtime/core/game_object.h"
#include "runtime/core/preferences.h"
#include "support/world_fixture.h"
#include "runtime/phone/android_sdk_manager.h"
#include "runtime/phone/capture_screen_util.h"
#include "runtime/phone/handheld.h"

namespace hestrel {
namespace {

using UtilMiscTest = test::BaseFixture;

TEST(UtilSections, ReadsTheItemsOfOneSection) {
  // Section a appears twice, and the items of both parts are joined in order. The blank line is
  // dropped, and each item ends with a single line feed.
  const std::string crlf = "[a]\r\nk=1\r\n\r\n[b]\r\nk=2\r\n[a]\r\nm=3\r\n";
  EXPECT_EQ(Util::GetAllSectionsItems(crlf, "a"), "k=1\nm=3\n");
  EXPECT_EQ(Util::GetAllSectionsItems(crlf, "b"), "k=2\n");
  EXPECT_EQ(Util::GetAllSectionsItems(crlf, "A"), "");  // case-sensitive
  // Lines ended by a line feed alone make one line: no section is found.
  EXPECT_EQ(Util::GetAllSectionsItems("[a]\nk=1\n", "a"), "");
  // "[" without "]" inside a section is an item.
  EXPECT_EQ(Util::GetAllSectionsItems("[a]\r\n  x[y  \r\n[c]\r\nz", "a"), "x[y\n");
  EXPECT_EQ(Util::GetAllSectionsItems("", "a"), "");
}

TEST_F(UtilMiscTest, VibrateFailureGoesStraightToTheEngineLogEvenWithLoggingOff) {
  Handheld::ResetForTest();
  Util::Vibrate();
  EXPECT_EQ(Handheld::vibrate_count(), 1);
  // With logging off, the failure text can reach the log only by a way that does not ask hasLog.
  Util::hasLog = false;
  Handheld::SetFailVibrate(true);
  Util::Vibrate();
  Handheld::ResetForTest();
  EXPECT_EQ(log_.texts(), std::vector<std::string>{"震动出错......................"});
}

TEST_F(UtilMiscTest, ClipboardNeedsTheAndroidBridge) {
  // Without a bridge the call is logged but the text goes nowhere. The block below limits the
  // bridge's life to the second call.
  Util::CopyToClipboard("lost");
  {
    AndroidSDKManager bridge;
    Util::CopyToClipboard("copied");
    EXPECT_EQ(bridge.clipboard(), "copied");
  }
  EXPECT_EQ(log_.Count("Util.CopyToClipboard"), 2);
  Util::GetUploadedImage();
  EXPECT_EQ(log_.Count("Util.GetUploadedImage"), 1);
}

TEST_F(UtilMiscTest, ScreenshotGoesToTheUserFolderWhenTheServiceExists) {
  int calls = 0;
  // With no service the callback is not run at all, so a caller must not wait for it.
  Util::CaptureScreenShot([&] { ++calls; });
  EXPECT_EQ(calls, 0);
  // Constructing the service is enough for Util to find it.
  CaptureScreenUtil service;
  Util::CaptureScreenShot([&] { ++calls; });
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(Util::HasFile(Util::userPath() + "CaptureScreenShot.png"));
}

TEST_F(UtilMiscTest, PlayerPrefsStringsAndSmallChecks) {
  PlayerPrefs::Reload();
  EXPECT_EQ(Util::GetFromPlayerPrefs("k"), "");
  Util::SaveToPlayerPrefs("k", "v");
  EXPECT_EQ(Util::GetFromPlayerPrefs("k"), "v");
  // Removes the key again, so that it is not left for other tests.
  PlayerPrefs::DeleteAll();

  EXPECT_TRUE(Util::CheckEnvironment());
  EXPECT_EQ(Util::CheckRuntimeFile(), 0);
  std::string empty, full = "x";
  EXPECT_TRUE(Util::IsNullOrEmpty(nullptr));
  EXPECT_TRUE(Util::IsNullOrEmpty(&empty));
  EXPECT_FALSE(Util::IsNullOrEmpty(&full));

  auto obj = std::make_unique<Object>("o");
  // The handle does not own the object: obj.reset() destroys it, and the handle then reports that.
  Handle<Object> h(obj.get());
  EXPECT_FALSE(Util::UObjectDestroyed(h));
  obj.reset();
  EXPECT_TRUE(Util::UObjectDestroyed(h));
  EXPECT_TRUE(Util::UObjectDestroyed(nullptr));
}

}  // namespace
}  // namespace hestrel


namespace hestrel {
namespace {

using UtilClearChild = test::WorldTest;

TEST_F(UtilClearChild, DestroysEveryChildAtOnceOrAtTheFrameEnd) {
  auto* parent = GameObject::Create("parent");
  std::vector<Handle<GameObject>> kids;
  for (int i = 0; i < 3; ++i) {
    auto* kid = GameObject::Create("kid");
    kid->transform()->SetParent(parent->transform());
    kids.emplace_back(kid);
  }
  Util::ClearChild(parent->transform(), /*flag=*/false);
  // The handles outlive the objects, so they can be asked both before and after the frame that
  // destroys the children.
  EXPECT_TRUE(kids[0].alive());  // deferred
  frames.Frame();
  for (auto& k : kids) EXPECT_FALSE(k.alive());

  auto* kid = GameObject::Create("kid");
  kid->transform()->SetParent(parent->transform());
  Handle<GameObject> h(kid);
  Util::ClearChild(parent->transform(), /*flag=*/true);
  EXPECT_FALSE(h.alive());
  EXPECT_EQ(parent->transform()->childCount(), 0);

  // Taken while the parent still exists, to get a handle that goes dead rather than one that was
  // null from the start.
  Handle<Transform> gone(parent->transform());
  DestroyImmediate(parent);
  Util::ClearChild(gone, true);  // destroyed: nothing
  Util::ClearChild(nullptr, false);
}

}  // namespace
}  // namespace hestrel
