/*
 * Brings the packaged bundles into the data folder, loads them and starts the scripts, then serves
 * the scripts' later loads. Start picks one of three ways; the longest goes through CopyRoutine,
 * LobbyLoad and StartScripts in turn, letting frames pass between files. The copy counts failures
 * in copyFailures, and LobbyLoad writes the build stamp only when there are none. Lobby bundles go
 * to AddBundle with false as the last argument, module bundles with true. One module load is
 * tracked at a time, in module_, modulePending_ and moduleCallback_, and a newer one stops it.
 */
#include "app/game_manager.h"

#include <algorithm>
#include <filesystem>
#include <fmt/format.h>

#include "app/bundle_guard.h"
#include "app/resource_manager.h"
#include "app/routine_host.h"
#include "base/app_const.h"
#include "base/encryption_file.h"
#include "base/util.h"
#include "runtime/assets/asset_bundle.h"
#include "runtime/assets/entry_name.h"
#include "runtime/core/log.h"
#include "runtime/core/screen.h"
#include "runtime/core/world.h"
#include "script_host/lua_file_utils.h"
#include "script_host/lua_manager.h"

namespace hestrel {

namespace {

std::unique_ptr<GameManager>& Instance() {
  static std::unique_ptr<GameManager> inst;
  return inst;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  // The size test comes first because the subtraction is unsigned and would wrap for a short s.
  // For "a.u3d" and ".u3d" the comparison starts at 5 - 4 = 1.
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string ListName(std::string_view module = {}) { return std::string(module) + AppConst::Get().AssetsConfig + ".ini"; }

// The packaged folder as a local path ("file:///" dropped, as on iOS).
std::string PackagedFolder() {
  std::string www = Util::wwwPath();
  if (www.rfind("file:///", 0) == 0) www.erase(0, 8);
  return www;
}

// Only a missing file gives nullopt; callers take that as "no such list", which is different from
// a list without keys.
std::optional<AssetList> ReadList(const std::string& path) {
  if (!Util::HasFile(path)) return std::nullopt;
  return ParseAssetList(Util::ReadFile(path));
}

// The bundle file at the data folder's `folder` + `key` as a request: from
// memory behind its name header when `encrypted`, else from the file. None
// when the file is missing or the guard refuses it.
std::shared_ptr<AssetBundleCreateRequest> RequestBundle(const std::string& folder, const std::string& key,
                                                        bool encrypted) {
  const std::string path = Util::dataPath() + folder + key;
  if (!Util::HasFile(path) || !BundleGuard::Allows(folder, key)) return nullptr;
  if (!encrypted) return AssetBundle::LoadFromFileAsync(path);
  auto bytes = EncryptionFile::LoadEncryption(path);
  if (!bytes) return nullptr;
  return AssetBundle::LoadFromMemoryAsync(std::move(*bytes));
}

// Every key names a file under its list's folder; one that climbs out is
// never copied or loaded.
bool KeyStaysInside(const std::string& key) {
  if (!EntryNameClimbsOut(key)) return true;
  Util::LogError("GameManager: the list names " + key + ", which is outside its folder; skipped");
  return false;
}

// The parameters are taken by value since the coroutine goes on after its caller has returned. A
// bundle that can't be loaded is logged and passed over, so the callback still comes after the
// last name.
Routine LoadLobbyBundleNames(std::vector<std::string> names, std::function<void()> callback) {
  for (std::string name : names) {
    // "Hall.U3D" is looked up and added as "hall.u3d". The unsigned char parameter matters:
    // std::tolower is undefined for most negative values, which a UTF-8 byte in a signed char can
    // be.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Always through the name-header reader, whatever the list says.
    auto request = KeyStaysInside(name) ? RequestBundle("", name, true) : nullptr;
    if (request) co_await WaitForOperation(request);
    if (AssetBundle* bundle = request ? request->assetBundle.get() : nullptr) {
      ResourceManager::AddBundle(name, bundle, false);
    } else {
      Log::Error("ExtractFile no bundle " + name);
    }
    co_await NextFrame();
  }
  if (callback) callback();
}

}  // namespace

std::optional<std::string> GameManager::startError;
std::function<void(const std::string&)> GameManager::onStartFailed;

GameManager* GameManager::Inst() { return Instance().get(); }

GameManager::GameManager() {
  _buildTimePath = Util::dataPath() + "buildtime.txt";
  _filesMap = AssetList{};
  Screen::SetSleepTimeout(SleepTimeout::NeverSleep);
  Screen::SetFullScreen(true);
  if (World* w = World::current()) w->time().target_frame_rate = AppConst::Get().GameFrameRate;
  if (Util::HasFile(_buildTimePath)) {
    _needReleadeFile = Util::ReadFile(_buildTimePath) != ResBuildTime::BuildTime;
    // The old stamp goes before the copy starts. If the run ends halfway, the next start finds no
    // stamp and copies again.
    if (_needReleadeFile) Util::DeleteFile(_buildTimePath);
  } else {
    _needReleadeFile = true;
  }
}

void GameManager::Start() {
  if (!Instance()) Instance().reset(new GameManager());
  GameManager& gm = *Instance();
  if (AppConst::Get().UseResourcesLoad) {
    gm.StartScripts();
  } else if (gm._needReleadeFile || AppConst::Get().DebugMode) {
    StartCoroutine(gm.CopyRoutine());
  } else {
    StartCoroutine(gm.LobbyLoad());
  }
}

RoutineHandle GameManager::StartCoroutine(Routine routine) { return AppRoutineHost()->StartRoutine(std::move(routine)); }

Routine GameManager::CopyStep(std::string from, std::string to, std::string name, bool isList, bool required) {
  if (isList || EndsWith(name, ".u3d")) {
    // Stays empty for a refused name or a missing source, and is emptied again after a failed
    // write; this one state decides below whether the step failed.
    std::optional<std::vector<std::uint8_t>> bytes;
    if (KeyStaysInside(name)) {
      try {
        bytes = Util::ReadBytes(from + name);
        if (bytes) {
          const std::filesystem::path target(to + name);
          Util::CreateDirectory(target.parent_path().string());
          Util::WriteBytes(target.string(), *bytes);
          BundleGuard::NoteCopyFromPackage(to + name);
        }
      } catch (const std::exception& e) {
        Util::LogWarning("GameManager: can't copy " + name + ": " + e.what());
        // Without this, a write that failed after a good read would still count as copied, and the
        // stamp could be written over an incomplete folder.
        bytes.reset();
      }
    }
    if (!bytes) {
      Util::LogWarning((isList ? "本地ini不存在 " : "本地文件不存在 ") + Util::wwwPath() + name);
      if (required) ++copyFailures;
    }
  }
  co_await WaitForEndOfFrame();
}

Routine GameManager::CopyRoutine() {
  const std::string from = PackagedFolder();
  const std::string to = Util::dataPath();
  // The list is copied first because the keys are then read from the data folder's copy. If this
  // step fails but an older list is there, the older one is used, and the counted failure keeps
  // the stamp from being written.
  co_await CopyStep(from, to, ListName(), true);
  const std::optional<AssetList> lobby = ReadList(to + ListName());
  if (!lobby) {
    // The package must ship its lobby list: without one nothing starts.
    Log::Error("GameManager: no lobby list " + ListName() + " in the packaged folder " + from +
               "; the scripts are not started");
    co_return;
  }
  for (const std::string& key : lobby->keys()) co_await CopyStep(from, to, key, false);
  for (const std::string& module : AppInfo::Get().InPackGameName) {
    const std::string folder = module + "/";
    // A module may ship no list: then there is nothing of it to copy.
    co_await CopyStep(from + folder, to + folder, ListName(module), true, false);
    if (auto list = ReadList(to + folder + ListName(module))) {
      for (const std::string& key : list->keys()) co_await CopyStep(from + folder, to + folder, key, false);
    }
  }
  co_await LobbyLoad();
}

// Used by the first load and by ReloadHallAssetBundles. The routine works on its own list, and a
// key that yields no bundle is logged without stopping the rest.
Routine GameManager::LoadLobbyBundles(AssetList list) {
  for (const std::string& key : list.keys()) {
    if (!EndsWith(key, ".u3d") && !EndsWith(key, ".mp4")) {
      co_await WaitForEndOfFrame();
      continue;
    }
    auto request = KeyStaysInside(key) ? RequestBundle("", key, list.encrypted) : nullptr;
    if (request) co_await WaitForOperation(request);
    if (AssetBundle* bundle = request ? request->assetBundle.get() : nullptr) {
      ResourceManager::AddBundle(key, bundle, false);
    } else {
      Util::LogError("ExtractFile no bundle " + key);
    }
    co_await WaitForEndOfFrame();
  }
}

Routine GameManager::LobbyLoad() {
  const std::string listPath = Util::dataPath() + ListName();
  if (Util::HasFile(listPath)) _filesContent = Util::ReadFile(listPath);
  co_await WaitForEndOfFrame();
  // Without a list no bundle is loaded, yet the steps below still run and the scripts are started.
  if (_filesContent) {
    _filesMap = ParseAssetList(*_filesContent);
    co_await LoadLobbyBundles(*_filesMap);
  }
  if (copyFailures > 0) {
    Util::LogError(fmt::format("GameManager: {} packaged file(s) were not copied; the resource stamp is not written, "
                               "so the next start copies again",
                               copyFailures));
  } else if (!Util::HasFile(_buildTimePath)) {
    // Reached only with no counted failure and no stamp on disk, so a start cut short before this
    // point leaves no new stamp.
    Util::WriteFile(_buildTimePath, ResBuildTime::BuildTime);
  }
  StartScripts();
  _filesContent.reset();
  _filesMap.reset();
  co_await WaitForEndOfFrame();
}

void GameManager::StartScripts() {
  LuaManager* host = LuaManager::inst;
  std::string error;
  if (!host) {
    error = "no script host to start the scripts";
  } else {
    try {
      host->InitStart();
    } catch (const std::exception& e) {
      error = e.what();
    }
  }
  startError = error;
  if (error.empty()) return;
  Log::Error("The lobby's scripts failed to start: " + error);
  if (onStartFailed) onStartFailed(error);
}

void GameManager::LoadHallAssetBundle(std::vector<std::string> abNames, std::function<void()> callback) {
  StartCoroutine(LoadLobbyBundleNames(std::move(abNames), std::move(callback)));
}

void GameManager::UnloadHallAssetBundle(const std::vector<std::string>& abNames) {
  for (const std::string& name : abNames) ResourceManager::UnloadBundle(name, false);
  AssetStore::UnloadUnusedAssets();
}

void GameManager::ReloadHallAssetBundles(std::function<void()> completeCallback) {
  // Read before anything is unloaded, so a missing list leaves the loaded bundles alone;
  // completeCallback is not called in that case.
  std::optional<AssetList> list = ReadList(Util::dataPath() + ListName());
  if (!list) {
    Log::Error("GameManager: no lobby list " + Util::dataPath() + ListName() + " to reload; nothing unloaded");
    return;
  }
  ResourceManager::UnloadHallAssetBundles();
  // The lambda must capture nothing: a coroutine lambda's captures live in the closure, which is
  // gone when this method returns, while its parameters are kept in the coroutine's frame.
  auto reload = [](GameManager* gm, AssetList l, std::function<void()> done) -> Routine {
    co_await gm->LoadLobbyBundles(std::move(l));
    if (done) done();
  };
  StartCoroutine(reload(this, std::move(*list), std::move(completeCallback)));
}

void GameManager::UnloadGameAssetBundles() { ResourceManager::UnloadGameAssetBundles(); }

Routine GameManager::ModuleRoutine(std::string gameName, std::string pathName, std::function<void(std::string)> callback) {
  // The folder comes from pathName and the list's name from gameName: with "abc", "games/abc" and
  // an AssetsConfig of "files", the list is games/abc/abcfiles.ini under the data path.
  const std::string folder = Util::dataPath() + pathName + "/";
  std::optional<AssetList> list = ReadList(folder + ListName(gameName));
  // The pending state is cleared before the callback runs, because the callback may itself call
  // LoadGameModule, which must not find this load still pending and send it "stopped" after its
  // result.
  auto report = [this](std::function<void(std::string)>& cb, const char* result) {
    modulePending_ = false;
    moduleCallback_ = nullptr;
    if (cb) cb(result);
  };
  if (!list) {
    Util::LogError("!!游戏目录不存在：" + gameName);
    report(callback, "nofile");
    co_await NextFrame();
    co_return;
  }
  for (const std::string& key : list->keys()) {
    if (!EndsWith(key, ".u3d")) continue;
    if (!KeyStaysInside(key)) continue;
    if (!Util::HasFile(folder + key)) {
      Util::LogError("--游戏文件不存在:" + key);
      continue;
    }
    auto request = RequestBundle(pathName + "/", key, list->encrypted);
    if (request) co_await WaitForOperation(request);
    if (AssetBundle* bundle = request ? request->assetBundle.get() : nullptr) {
      ResourceManager::AddBundle(key, bundle, true);
    } else {
      Util::LogError("--游戏资源bundle is null:" + key);
    }
  }
  // Bundles that were skipped or failed show only in the log; "ok" says that the list was worked
  // through.
  report(callback, "ok");
  co_await NextFrame();
}

void GameManager::LoadGameModule(std::string gameName, std::string pathName, std::function<void(std::string)> callback) {
  AppInfo::Get().moduleName = gameName;
  AppConst::Reset();
  if (LuaManager* host = LuaManager::inst) {
    try {
      host->InitGameLuaPath();
    } catch (const std::exception& e) {
      Util::LogError(e.what());
    }
  }
  if (AppConst::Get().UseResourcesLoad) {
    if (callback) callback("ok");
    return;
  }
  if (!Instance()) Instance().reset(new GameManager());
  GameManager& gm = *Instance();
  // An older load still running is stopped and told so: its bundles would
  // land in the new module's generation otherwise.
  // (One that has reported is only waiting out its last frame.)
  if (gm.modulePending_ && gm.module_.running()) {
    gm.modulePending_ = false;
    AppRoutineHost()->StopRoutine(gm.module_);
    if (auto older = std::exchange(gm.moduleCallback_, nullptr)) older("stopped");
  }
  UnloadGameAssetBundles();
  gm.modulePending_ = true;
  // The routine has its own callback for "ok" and "nofile"; this second one is kept because a
  // stopped routine can no longer report. Both fields are set before the routine starts, so that a
  // report made during the start is not overwritten.
  gm.moduleCallback_ = callback;
  gm.module_ = StartCoroutine(gm.ModuleRoutine(std::move(gameName), std::move(pathName), std::move(callback)));
}

void GameManager::ResetForTest() {
  Instance().reset();
  BundleGuard::ResetForTest();
  startError.reset();
  onStartFailed = nullptr;
}

}  // namespace hestrel
