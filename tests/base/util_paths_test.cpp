/*
 * Checks the folders, platform names and network state that Util derives from Application. Each
 * test sets the Application value first and then asks Util, since the answers follow from it.
 */
#include "base_fixture.h"

namespace hestrel {
namespace {

using UtilPathsTest = test::BaseFixture;

TEST_F(UtilPathsTest, WritableFoldersHangOffThePersistentRoot) {
  EXPECT_EQ(Util::dataPath(), Root() + "Data/");
  EXPECT_EQ(Util::userPath(), Root() + "UserData/");
  EXPECT_EQ(Util::logPath(), Root() + "outLog.txt");
  EXPECT_EQ(Util::captureScreenPath(), Root() + "UserData/CaptureScreenShot.png");
  // Neither folder is made here; writers make them.
  EXPECT_FALSE(std::filesystem::exists(Util::dataPath()));
}

TEST_F(UtilPathsTest, PackagedFolderIsAFileUrlExceptOnAndroid) {
  // The expected value is built from the same Application path, so the test checks only the prefix
  // and the closing slash.
  const std::string packaged = Application::streamingAssetsPath() + "/";
  EXPECT_EQ(Util::wwwPath(), "file:///" + packaged);
  Application::SetPlatform(RuntimePlatform::Android);
  // Comes after the platform change, so that the paths asked for next are those for Android.
  Util::ResetPaths();
  EXPECT_EQ(Util::wwwPath(), packaged);
}

TEST_F(UtilPathsTest, PlatformNames) {
  // A platform without a name of its own, such as LinuxPlayer, gives "UNKNOWN", while WebPlayer
  // shares the Windows name.
  const std::pair<RuntimePlatform, const char*> cases[] = {
      {RuntimePlatform::OSXEditor, "OSX"},       {RuntimePlatform::OSXPlayer, "OSX"},
      {RuntimePlatform::WindowsPlayer, "WIN32"}, {RuntimePlatform::WindowsEditor, "WIN32"},
      {RuntimePlatform::WebPlayer, "WIN32"},     {RuntimePlatform::IPhonePlayer, "IOS"},
      {RuntimePlatform::Android, "ANDROID"},     {RuntimePlatform::LinuxPlayer, "UNKNOWN"},
  };
  for (auto [platform, name] : cases) {
    Application::SetPlatform(platform);
    EXPECT_EQ(Util::GetPlatform(), name);
  }
}

TEST_F(UtilPathsTest, ReachabilityGivesNetAndWifi) {
  struct Case {
    NetworkReachability r;
    bool net, wifi;
  };
  // A carrier network counts as net but not as wifi.
  for (auto c : {Case{NetworkReachability::NotReachable, false, false},
                 Case{NetworkReachability::ReachableViaCarrierDataNetwork, true, false},
                 Case{NetworkReachability::ReachableViaLocalAreaNetwork, true, true}}) {
    Application::SetInternetReachability(c.r);
    EXPECT_EQ(Util::NetAvailable(), c.net);
    EXPECT_EQ(Util::IsWifi(), c.wifi);
  }
  // The value belongs to Application and outlives this test, so a connected state is left behind.
  Application::SetInternetReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
}

}  // namespace
}  // namespace hestrel
