#include "base/app_const.h"

#include "base_fixture.h"

namespace hestrel {
namespace {

using AppConstTest = test::BaseFixture;

TEST_F(AppConstTest, RootsComeFromTheEngineDataPath) {
  const std::string data = Application::dataPath();
  EXPECT_EQ(AppConst::Get().FrameworkRoot, data + "/_GameCenter/Hestrel");
  EXPECT_EQ(AppConst::Get().ClientLuaRoot, data + "/_GameCenter/ClientLua");
  EXPECT_EQ(AppConst::Get().GamePath, data + "/_GameModule/Hall");
}

TEST_F(AppConstTest, ResetFollowsTheModuleButInPackGameNameKeepsHall) {
  AppConst::Get();
  AppInfo::Get().moduleName = "F";
  EXPECT_TRUE(AppConst::Get().GamePath.ends_with("/_GameModule/Hall"));  // not until Reset
  AppConst::Reset();
  EXPECT_TRUE(AppConst::Get().GamePath.ends_with("/_GameModule/F"));
  EXPECT_EQ(AppInfo::Get().InPackGameName, std::vector<std::string>{"Hall"});
}

TEST_F(AppConstTest, WritesAreSeenByLaterReaders) {
  AppConst::Get().splashMode = 2;
  AppInfo::Get().ChannelID = "30001";
  EXPECT_EQ(AppConst::Get().splashMode, 2);
  EXPECT_EQ(AppInfo::Get().ChannelID, "30001");
}

TEST(AppInfo, VersionReadsTwelveThirtyFour) { EXPECT_EQ(AppInfo::FullVersion(), "12.34"); }

}  // namespace
}  // namespace hestrel
