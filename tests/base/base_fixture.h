#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/client_folders.h"
#include "support/log_capture.h"

namespace hestrel::test {

// Fresh client folders under a temporary directory: packaged "pkg", data
// "data"; Util's paths and the constants recomputed from them.
class BaseFixture : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = EnterClientFolders(dir_); }
  void TearDown() override { LeaveClientFolders(saved_); }
  std::string Path(const std::string& rel) const { return (dir_.path() / rel).string(); }
  std::string Root() const { return Application::persistentDataPath() + "/"; }

  TempDir dir_;
  LogCapture log_;
  ApplicationPaths saved_;
};

}  // namespace hestrel::test
