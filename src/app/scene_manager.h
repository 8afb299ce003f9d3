#pragma once

#include <functional>
#include <optional>
#include <string>

namespace hestrel::app {

// The framework's scene changer (scripts: Hestrel.SceneManager). A namespace
// of its own keeps it apart from the engine's SceneManager it drives.
class SceneManager {
 public:
  // The last scene asked for; none at start.
  static inline std::optional<std::string> curSceneName;

  // Loads `sceneName` (in the background when `isAsync`), then one frame
  // later calls `callback` when set. Runs on the main component.
  static void ChangeScene(const std::string& sceneName, bool isAsync, std::function<void()> callback);
  // The last scene asked for, else the engine's active scene.
  static std::string GetCurSceneName();
};

}  // namespace hestrel::app
