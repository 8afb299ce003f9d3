/*
 * Starts a scene load through the engine and leaves the callback to a routine on the main
 * component. Both kinds of load wait a frame before calling back; the background one first waits
 * for its operation.
 */
#include "app/scene_manager.h"

#include "app/main.h"
#include "runtime/core/log.h"
#include "runtime/core/world.h"

namespace hestrel::app {

namespace {

// The operation and callback are taken by value, so they live in the routine across its waits.
Routine LoadInBackground(std::shared_ptr<AsyncOperation> op, std::function<void()> callback) {
  co_await WaitForOperation(op);
  co_await NextFrame();
  if (callback) callback();
}

Routine OneFrameThen(std::function<void()> callback) {
  co_await NextFrame();
  if (callback) callback();
}

}  // namespace

void SceneManager::ChangeScene(const std::string& sceneName, bool isAsync, std::function<void()> callback) {
  // Recorded before loading, so GetCurSceneName gives the new name while a background load is
  // still running.
  curSceneName = sceneName;
  Main* main = Main::Inst();
  if (isAsync) {
    auto op = hestrel::SceneManager::LoadSceneAsync(sceneName);
    if (!op) return;  // unknown scene: the engine logged it
    if (!main) {
      Log::Error("SceneManager.ChangeScene: no main component to wait on " + sceneName);
      return;
    }
    main->StartRoutine(LoadInBackground(std::move(op), std::move(callback)));
  } else {
    hestrel::SceneManager::LoadScene(sceneName);
    if (!main) {
      Log::Error("SceneManager.ChangeScene: no main component to wait on " + sceneName);
      return;
    }
    main->StartRoutine(OneFrameThen(std::move(callback)));
  }
}

std::string SceneManager::GetCurSceneName() {
  if (curSceneName && !curSceneName->empty()) return *curSceneName;
  return hestrel::SceneManager::activeSceneName();
}

}  // namespace hestrel::app
