#pragma once

// The client's folders under a temporary directory, for suites that link the
// base library. Header-only.

#include <filesystem>

#include "base/app_const.h"
#include "base/util.h"
#include "runtime/core/application.h"
#include "support/temp_dir.h"

namespace hestrel::test {

// Points the packaged folder at "pkg" and the data folder at "data" under
// `dir`, and recomputes Util's paths and the constants from them. Gives the
// paths to put back.
inline ApplicationPaths EnterClientFolders(const TempDir& dir) {
  ApplicationPaths saved = Application::Paths();
  std::filesystem::create_directories(dir.path() / "pkg");
  Application::SetPaths(dir.path() / "pkg", dir.path() / "data");
  AppInfo::ResetForTest();
  AppConst::ResetForTest();
  Util::ResetPaths();
  Util::hasLog = true;
  return saved;
}

// Puts back `saved` and the process-wide settings a test may have changed.
inline void LeaveClientFolders(const ApplicationPaths& saved) {
  Util::hasLog = true;
  Util::SetTickSource({});
  Application::SetPlatform(RuntimePlatform::LinuxPlayer);
  Application::SetPaths(saved);
  AppInfo::ResetForTest();
  AppConst::ResetForTest();
  Util::ResetPaths();
}

}  // namespace hestrel::test
