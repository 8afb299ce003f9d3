/*
 * Holds process-wide facts in one State object behind static methods. Paths are normalised before
 * they are stored and sit behind a mutex, since a string cannot be read while it is being
 * replaced. Platform, reachability and main thread are separate atomics, read without the lock, so
 * nothing ties a change in one to a change in another.
 */
#include "runtime/core/application.h"

#include <atomic>
#include <mutex>
#include <system_error>

namespace hestrel {

namespace {

// Makes a path absolute, folds "." and ".." and drops trailing slashes: "/data/x/../y/" becomes
// "/data/y". The root "/" keeps its slash and an empty path stays empty. Symbolic links are not
// resolved, as the folding works on the text alone.
std::string Normalise(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  // A path that cannot be made absolute is still tidied and kept as given.
  if (ec) p = path;
  std::string s = p.lexically_normal().generic_string();
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

struct State {
  std::mutex mutex;
  ApplicationPaths paths;
  std::atomic<RuntimePlatform> platform{RuntimePlatform::LinuxPlayer};
  std::atomic<NetworkReachability> reachability{NetworkReachability::ReachableViaLocalAreaNetwork};
  std::atomic<std::thread::id> main_thread{std::this_thread::get_id()};
};

// Built on first use, so static initialisers elsewhere can call Application before this file's own
// have run.
State& state() {
  static State s;
  return s;
}

// Pins the main thread to the one running static initialisation.
[[maybe_unused]] const bool main_thread_pinned = (state(), true);

}  // namespace

void Application::SetPaths(const ApplicationPaths& paths) {
  // Normalising may ask the system for the working folder, so it is done before taking the lock.
  ApplicationPaths p{Normalise(paths.dataPath), Normalise(paths.persistentDataPath),
                     Normalise(paths.streamingAssetsPath), Normalise(paths.temporaryCachePath),
                     Normalise(paths.currentDirectory)};
  std::lock_guard lock(state().mutex);
  state().paths = std::move(p);
}

void Application::SetPaths(const std::filesystem::path& packaged, const std::filesystem::path& data) {
  // This form throws when the folder cannot be created, which leaves the stored paths as they
  // were. The "Temp" subfolder is not created here.
  std::filesystem::create_directories(data);
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  SetPaths(ApplicationPaths{packaged.string(), data.string(), packaged.string(),
                            (data / "Temp").string(), ec ? std::string{} : cwd.string()});
}

// Returns a copy made under the lock. Take one copy when several paths must belong together: the
// single getters each lock anew.
ApplicationPaths Application::Paths() {
  std::lock_guard lock(state().mutex);
  return state().paths;
}

std::string Application::dataPath() { return Paths().dataPath; }
std::string Application::persistentDataPath() { return Paths().persistentDataPath; }
std::string Application::streamingAssetsPath() { return Paths().streamingAssetsPath; }
std::string Application::temporaryCachePath() { return Paths().temporaryCachePath; }
std::string Application::currentDirectory() { return Paths().currentDirectory; }

RuntimePlatform Application::platform() { return state().platform.load(); }
void Application::SetPlatform(RuntimePlatform platform) { state().platform.store(platform); }

bool Application::isEditor() {
  switch (platform()) {
    case RuntimePlatform::LinuxEditor:
    case RuntimePlatform::WindowsEditor:
    case RuntimePlatform::OSXEditor:
      return true;
    default:
      return false;
  }
}

bool Application::isMobilePlatform() {
  auto p = platform();
  return p == RuntimePlatform::IPhonePlayer || p == RuntimePlatform::Android;
}

NetworkReachability Application::internetReachability() { return state().reachability.load(); }
void Application::SetInternetReachability(NetworkReachability reachability) {
  state().reachability.store(reachability);
}

bool Application::IsMainThread() { return state().main_thread.load() == std::this_thread::get_id(); }
void Application::SetMainThread(std::thread::id id) { state().main_thread.store(id); }

}  // namespace hestrel
