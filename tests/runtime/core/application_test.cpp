/*
 * Checks the process-wide settings behind Application and Screen. They are static, so a value set
 * in one test is still there in the next; tests that change something put it back or reset it
 * before they end.
 */
#include "runtime/core/application.h"

#include <gtest/gtest.h>

#include <thread>

#include "runtime/core/screen.h"
#include "support/temp_dir.h"

namespace hestrel {
namespace {

TEST(Application, PathsAreAbsoluteWithoutTrailingSeparator) {
  auto saved = Application::Paths();
  test::TempDir dir;
  // Both arguments end in a separator, which the getters must not show. With just two paths given,
  // the cache path is derived as Temp under the persistent one.
  Application::SetPaths(dir.path() / "pkg/", dir.path() / "data" / "sub/");
  EXPECT_EQ(Application::streamingAssetsPath(), (dir.path() / "pkg").generic_string());
  EXPECT_EQ(Application::dataPath(), Application::streamingAssetsPath());
  EXPECT_EQ(Application::persistentDataPath(), (dir.path() / "data/sub").generic_string());
  EXPECT_EQ(Application::temporaryCachePath(), (dir.path() / "data/sub/Temp").generic_string());
  // The test itself does not create data/sub, so the Application calls above must have done it.
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "data/sub"));
  EXPECT_EQ(Application::currentDirectory(), std::filesystem::current_path().generic_string());

  // A relative path is resolved against the current directory and normalised, while an empty one
  // stays empty instead of turning into the current directory.
  Application::SetPaths(ApplicationPaths{"rel/./x/", "", "", "", ""});
  EXPECT_EQ(Application::dataPath(), (std::filesystem::current_path() / "rel/x").generic_string());
  EXPECT_EQ(Application::persistentDataPath(), "");
  Application::SetPaths(saved);
}

TEST(Application, PlatformAndReachabilityAreSettable) {
  EXPECT_EQ(Application::platform(), RuntimePlatform::LinuxPlayer);
  EXPECT_FALSE(Application::isEditor());
  Application::SetPlatform(RuntimePlatform::Android);
  EXPECT_TRUE(Application::isMobilePlatform());
  Application::SetPlatform(RuntimePlatform::OSXEditor);
  EXPECT_TRUE(Application::isEditor());
  Application::SetPlatform(RuntimePlatform::LinuxPlayer);

  EXPECT_EQ(Application::internetReachability(), NetworkReachability::ReachableViaLocalAreaNetwork);
  Application::SetInternetReachability(NetworkReachability::NotReachable);
  EXPECT_EQ(Application::internetReachability(), NetworkReachability::NotReachable);
  Application::SetInternetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
}

TEST(Application, KnowsTheMainThread) {
  EXPECT_TRUE(Application::IsMainThread());
  // Starts as true so that the check fails unless the thread really wrote false; join() puts that
  // write before the read.
  bool on_worker = true;
  std::thread([&] { on_worker = Application::IsMainThread(); }).join();
  EXPECT_FALSE(on_worker);
}

TEST(Screen, KeepsWhatIsSetAndRefusesEmptySizes) {
  Screen::Reset();
  EXPECT_EQ(Screen::width(), 1280);
  Screen::SetSize(720, 1280);
  // One bad dimension rejects the whole call: the height stays 1280 and does not become 10.
  Screen::SetSize(0, 10);
  EXPECT_EQ(Screen::width(), 720);
  EXPECT_EQ(Screen::height(), 1280);
  Screen::SetSleepTimeout(SleepTimeout::NeverSleep);
  Screen::SetMultiTouchEnabled(false);
  EXPECT_EQ(Screen::sleepTimeout(), -1);
  EXPECT_FALSE(Screen::multiTouchEnabled());
  Screen::Reset();
  EXPECT_TRUE(Screen::multiTouchEnabled());
}

}  // namespace
}  // namespace hestrel
