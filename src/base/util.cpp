#include "base/util.h"

#include <chrono>
#include <filesystem>
#include <mutex>

#include "base/app_const.h"
#include "runtime/core/application.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/preferences.h"
#include "runtime/phone/android_sdk_manager.h"
#include "runtime/phone/capture_screen_util.h"
#include "runtime/phone/handheld.h"

namespace hestrel {

std::atomic<bool> Util::hasLog{true};

namespace {

std::mutex& tick_mutex() {
  static std::mutex m;
  return m;
}

std::function<std::int32_t()>& tick_source() {
  static std::function<std::int32_t()> source;
  return source;
}

UtilPaths ComputePaths() {
  UtilPaths p;
  const std::string root = Util::Root();
  p.wwwPath = Application::streamingAssetsPath() + "/";
  p.dataPath = root + "Data/";
  p.userPath = root + "UserData/";
  p.logPath = root + "outLog.txt";
  p.captureScreenPath = p.userPath + "CaptureScreenShot.png";
  if (Application::platform() != RuntimePlatform::Android) p.wwwPath = "file:///" + p.wwwPath;
  return p;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

UtilPaths& Util::Paths() {
  static UtilPaths paths = ComputePaths();
  return paths;
}

void Util::ResetPaths() { Paths() = ComputePaths(); }

std::string Util::Root() {
  switch (Application::platform()) {
    case RuntimePlatform::WindowsEditor: {
      std::string root = "c:/" + AppInfo::Get().centerName + "/";
      std::filesystem::create_directories(root);
      return root;
    }
    case RuntimePlatform::WindowsPlayer: {
      std::string root = Application::currentDirectory() + "/";
      std::filesystem::create_directories(root);
      return root;
    }
    default:
      return Application::persistentDataPath() + "/";
  }
}

std::int32_t Util::TickCount() {
  {
    std::lock_guard lock(tick_mutex());
    if (tick_source()) return tick_source()();
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now().time_since_epoch())
                .count();
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(ms));  // wraps as a 32-bit count does
}

void Util::SetTickSource(std::function<std::int32_t()> source) {
  std::lock_guard lock(tick_mutex());
  tick_source() = std::move(source);
}

// C++ division truncates toward zero and % takes the dividend's sign, as the
// stamp needs.
int Util::LogStamp() { return static_cast<int>(TickCount() / 10 % 10000); }

std::string Util::FormatLine(std::string_view tag, std::string_view str) {
  std::string line = std::to_string(LogStamp());
  line += tag;
  line += str;
  return line;
}

void Util::Log(std::string_view str) {
  if (!hasLog.load()) return;
  hestrel::Log::Info(FormatLine("\t[Log]", str));
}

void Util::LogWarning(std::string_view str) {
  if (!hasLog.load()) return;
  hestrel::Log::Warning(FormatLine("\t[Warn]", str));
}

void Util::LogError(std::string_view str) {
  if (!hasLog.load()) return;
  // Only the editor shows errors as errors; devices and players log them as
  // information.
  hestrel::Log::Write(Application::isEditor() ? LogLevel::Error : LogLevel::Info, FormatLine("\t[Error]", str));
}

void Util::LogException(const std::exception& e) {
  try {
    std::rethrow_if_nested(e);
  } catch (const std::exception& inner) {
    LogError(inner.what());
    return;
  } catch (...) {
  }
  LogError(e.what());
}

bool Util::CheckEnvironment() {
  AppConst::Get();
  return true;
}

std::string Util::GetAllSectionsItems(std::string_view text, std::string_view name) {
  std::string header;
  header.reserve(name.size() + 2);
  header.append(1, '[').append(name).append(1, ']');
  std::string result;
  bool in_section = false;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\r', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (in_section) {
      if (line.find('[') != std::string_view::npos && line.find(']') != std::string_view::npos) {
        in_section = false;
      } else if (auto item = Trim(line); !item.empty()) {
        result += item;
        result += '\n';
      }
    }
    if (Trim(line) == header) in_section = true;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return result;
}

std::string Util::GetPlatform() {
  switch (Application::platform()) {
    case RuntimePlatform::OSXEditor:
    case RuntimePlatform::OSXPlayer:
      return "OSX";
    case RuntimePlatform::WindowsPlayer:
    case RuntimePlatform::WindowsEditor:
    case RuntimePlatform::WebPlayer:
      return "WIN32";
    case RuntimePlatform::IPhonePlayer:
      return "IOS";
    case RuntimePlatform::Android:
      return "ANDROID";
    default:
      return "UNKNOWN";
  }
}

bool Util::NetAvailable() { return Application::internetReachability() != NetworkReachability::NotReachable; }

bool Util::IsWifi() {
  return Application::internetReachability() == NetworkReachability::ReachableViaLocalAreaNetwork;
}

void Util::Vibrate() {
  try {
    Handheld::Vibrate();
  } catch (...) {
    hestrel::Log::Info("震动出错......................");
  }
}

void Util::ClearChild(const Handle<Transform>& go, bool flag) {
  Transform* t = go.get();
  if (!t) return;
  for (int i = t->childCount() - 1; i >= 0; --i) {
    GameObject* child = t->GetChild(i)->gameObject();
    if (flag)
      DestroyImmediate(child);
    else
      Destroy(child);
  }
}

void Util::SaveToPlayerPrefs(std::string_view key, std::string_view data) { PlayerPrefs::SetString(key, data); }

std::string Util::GetFromPlayerPrefs(std::string_view key) { return PlayerPrefs::GetString(key, ""); }

void Util::CopyToClipboard(const std::string& input) {
  hestrel::Log::Info("Util.CopyToClipboard");
  if (auto* bridge = AndroidSDKManager::instance()) bridge->CopyToClipboard(input);
}

void Util::GetUploadedImage() { hestrel::Log::Info("Util.GetUploadedImage"); }

void Util::CaptureScreenShot(const std::function<void()>& callback) {
  if (auto* service = CaptureScreenUtil::instance()) service->CaptureScreenShot(captureScreenPath(), callback);
}

}  // namespace hestrel
