#pragma once

#include <gtest/gtest.h>

#include "base/app_const.h"
#include "base/util.h"
#include "runtime/core/application.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace hestrel::test {

// Fresh client folders under a temporary directory: packaged "pkg", data
// "data"; Util's paths and the constants recomputed from them.
class BaseFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Application::Paths();
    std::filesystem::create_directories(dir_.path() / "pkg");
    Application::SetPaths(dir_.path() / "pkg", dir_.path() / "data");
    AppInfo::ResetForTest();
    AppConst::ResetForTest();
    Util::ResetPaths();
    Util::hasLog = true;
  }
  void TearDown() override {
    Util::hasLog = true;
    Util::SetTickSource({});
    Application::SetPlatform(RuntimePlatform::LinuxPlayer);
    Application::SetPaths(saved_);
    AppInfo::ResetForTest();
    AppConst::ResetForTest();
    Util::ResetPaths();
  }
  std::string Path(const std::string& rel) const { return (dir_.path() / rel).string(); }
  std::string Root() const { return Application::persistentDataPath() + "/"; }

  TempDir dir_;
  LogCapture log_;
  ApplicationPaths saved_;
};

}  // namespace hestrel::test
