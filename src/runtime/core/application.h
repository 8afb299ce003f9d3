#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

namespace hestrel {

enum class RuntimePlatform {
  LinuxPlayer,
  LinuxEditor,
  WindowsPlayer,
  WindowsEditor,
  OSXPlayer,
  OSXEditor,
  IPhonePlayer,
  Android,
  WebPlayer,
};

enum class NetworkReachability {
  NotReachable,
  ReachableViaCarrierDataNetwork,
  ReachableViaLocalAreaNetwork,
};

// The folders the client runs in. `hestrel` sets them from its options; tests
// point them at temporary folders.
struct ApplicationPaths {
  std::string dataPath;             // the installed package's data location (read-only)
  std::string persistentDataPath;   // writable, survives restarts
  std::string streamingAssetsPath;  // the packaged resources (read-only)
  std::string temporaryCachePath;   // writable, may be cleared between runs
  std::string currentDirectory;     // the process's working folder
};

// Application facts: paths, platform, reachability and the main thread.
// Readable from any thread; set them on the main thread before the first frame.
class Application {
 public:
  // Paths are stored without a trailing separator, as absolute paths.
  static void SetPaths(const ApplicationPaths& paths);
  // The usual layout for the client: the packaged folder serves as data and
  // streaming-assets path, the data folder as the persistent one and its
  // "Temp" subfolder as the cache. Creates the persistent folder.
  static void SetPaths(const std::filesystem::path& packaged, const std::filesystem::path& data);
  static ApplicationPaths Paths();

  static std::string dataPath();
  static std::string persistentDataPath();
  static std::string streamingAssetsPath();
  static std::string temporaryCachePath();
  static std::string currentDirectory();

  static RuntimePlatform platform();
  static void SetPlatform(RuntimePlatform platform);
  static bool isEditor();
  static bool isMobilePlatform();

  static NetworkReachability internetReachability();
  static void SetInternetReachability(NetworkReachability reachability);

  // The thread that owns scene objects and scripts: the one that ran static
  // initialisation unless SetMainThread says otherwise.
  static bool IsMainThread();
  static void SetMainThread(std::thread::id id = std::this_thread::get_id());
};

}  // namespace hestrel
