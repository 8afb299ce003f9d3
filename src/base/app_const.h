#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hestrel {

// Switches of the start-up and resource pipeline. Set at first use; scripts
// may overwrite them and every later reader sees the new value. Main thread.
struct AppConstFields {
  bool DebugMode = false;
  bool LuaBundleMode = true;
  bool UseResourcesLoad = false;
  int splashMode = 1;
  int GameFrameRate = 30;
  std::string ExtName = ".u3d";
  float viewScale = 0.8888889f;
  std::string AssetsConfig = "AssetsList";
  std::string FrameworkRoot;  // engine data path + "/_GameCenter/Hestrel"
  std::string ClientLuaRoot;  // engine data path + "/_GameCenter/ClientLua"
  std::string GamePath;       // engine data path + "/_GameModule/" + module name
  bool Encryption = false;
  bool OffsetEncryption = false;
  int OffsetLen = 128;
};

class AppConst {
 public:
  // The one set of values, made on first call from the engine's data path.
  static AppConstFields& Get();
  // Recomputes GamePath from the current module name (after a module load).
  static void Reset();
  // Forgets every value, so the next Get() starts afresh; for tests.
  static void ResetForTest();
};

// The application's identity and the current game module.
struct AppInfoFields {
  std::string centerName = "HW_PLATFORM";
  std::string PackageName = "com.pelmor.vandelquist";
  std::string Country = "Thailand";
  std::string ChannelID = "20001";
  std::string moduleName = "Hall";
  int InPackGameID = 2003;
  std::string BuglyAppId = "a7b3d91e46";
  std::vector<std::string> InPackGameName{"Hall"};  // module name at first use
};

class AppInfo {
 public:
  static AppInfoFields& Get();
  static void ResetForTest();

  static constexpr std::string_view buildMenuName = "Hall";
  static constexpr std::string_view version = "12";
  static constexpr std::string_view androidVersionCode = "34";
  static constexpr int width = 1280;
  static constexpr int height = 720;
  static constexpr std::string_view GameName = "zire";
  // Class names carry no prefix in this build.
  static constexpr std::string_view MixPrefix = "";

  // "12.34": the version as the crash-report set-up reports it.
  static std::string FullVersion();
};

struct ResBuildTime {
  static constexpr std::string_view BuildTime = "2024-01-17 16:54:10";
};

}  // namespace hestrel
