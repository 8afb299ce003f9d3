/*
 * Checks how the framework, script and game paths are derived from the engine's data path, and
 * which of them follow the module name. The constants are computed on first use and then kept, so
 * the order of setting the module name, calling Get and calling Reset decides what each test sees.
 */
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
  // This first use fixes GamePath for the default module, so the new name below has no effect
  // before Reset.
  AppConst::Get();
  AppInfo::Get().moduleName = "F";
  EXPECT_TRUE(AppConst::Get().GamePath.ends_with("/_GameModule/Hall"));  // not until Reset
  AppConst::Reset();
  EXPECT_TRUE(AppConst::Get().GamePath.ends_with("/_GameModule/F"));
  EXPECT_EQ(AppInfo::Get().InPackGameName, std::vector<std::string>{"Hall"});
}

TEST_F(AppConstTest, ResetRecomputesOnlyTheGamePathAndKeepsEveryWrite) {
  // What start-up and scripts have written must outlive a module load.
  auto& c = AppConst::Get();
  c.splashMode = 2;
  c.LuaBundleMode = false;
  // Differs from what the data path would give, so a recomputed root would be noticed.
  c.FrameworkRoot = "/elsewhere/Hestrel";
  AppInfo::Get().ChannelID = "30001";
  AppInfo::Get().moduleName = "Dice";
  AppConst::Reset();
  EXPECT_EQ(AppConst::Get().splashMode, 2);
  EXPECT_FALSE(AppConst::Get().LuaBundleMode);
  EXPECT_EQ(AppConst::Get().FrameworkRoot, "/elsewhere/Hestrel");
  EXPECT_EQ(AppConst::Get().GamePath, Application::dataPath() + "/_GameModule/Dice");
  EXPECT_EQ(AppInfo::Get().ChannelID, "30001");
}

TEST_F(AppConstTest, FirstUseTakesTheModuleNameOfThatMoment) {
  // No Get comes before this line, so no Reset is needed for the name to count.
  AppInfo::Get().moduleName = "Fish";  // before AppConst's first use
  EXPECT_EQ(AppConst::Get().GamePath, Application::dataPath() + "/_GameModule/Fish");
}

TEST(AppInfo, VersionReadsTwelveThirtyFour) { EXPECT_EQ(AppInfo::FullVersion(), "12.34"); }

}  // namespace
}  // namespace hestrel
