#pragma once

// The resource pipeline between the package and the scripts: at start the
// stamp check, the copy of the packaged lists and bundles into the data
// folder (one file per frame), the lobby load (one bundle per frame), the
// stamp and the start of the scripts; afterwards the scripts' loads of
// lobby bundles and game modules. Routines on the main component. Main
// thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/asset_list.h"
#include "runtime/core/routine.h"

namespace hestrel {

class GameManager {
 public:
  // The one instance, made by the first Start.
  static GameManager* Inst();

  std::string _buildTimePath;
  bool _needReleadeFile = false;
  std::optional<std::string> _filesContent;
  std::optional<AssetList> _filesMap;

  // The start step of the main component: construction, then the decision
  // (resources mode: scripts at once; stamp differs or debug mode: copy,
  // then lobby load; else lobby load).
  static void Start();

  static void LoadHallAssetBundle(std::vector<std::string> abNames, std::function<void()> callback);
  static void UnloadHallAssetBundle(const std::vector<std::string>& abNames);
  void ReloadHallAssetBundles(std::function<void()> completeCallback);
  static void UnloadGameAssetBundles();
  // Makes `gameName` the current module and loads its bundles from the data
  // folder's `pathName`; `callback` gets "ok", "nofile" (no list), or
  // "stopped" when a newer module load began before this one ended.
  static void LoadGameModule(std::string gameName, std::string pathName, std::function<void(std::string)> callback);
  static RoutineHandle StartCoroutine(Routine routine);

  // How the scripts' start went: unset until the start chunk ran; then the
  // error text when it failed ("" when it ran).
  static std::optional<std::string> startError;
  // Called once the start chunk fails, with its error (the client prints it
  // and ends the run).
  static std::function<void(const std::string&)> onStartFailed;
  // Files the copy could not make in the data folder; the stamp is written
  // only when none failed.
  int copyFailures = 0;

  // Forgets the instance and the module loads; for tests.
  static void ResetForTest();

 private:
  GameManager();
  Routine CopyRoutine();
  // `required`: a failure leaves the copy incomplete (no stamp).
  Routine CopyStep(std::string from, std::string to, std::string name, bool isList, bool required = true);
  Routine LobbyLoad();
  Routine LoadLobbyBundles(AssetList list);
  Routine ModuleRoutine(std::string gameName, std::string pathName, std::function<void(std::string)> callback);
  void StartScripts();

  RoutineHandle module_;
  bool modulePending_ = false;  // the module load has not reported yet
  std::function<void(std::string)> moduleCallback_;
};

}  // namespace hestrel
