#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/util_codec.h"
#include "runtime/core/object.h"

namespace hestrel {

class Transform;

// The folders the client writes to and reads its package from.
struct UtilPaths {
  std::string dataPath;           // root + "Data/"
  std::string wwwPath;            // packaged folder as a URL ("file:///..." except on Android)
  std::string userPath;           // root + "UserData/"
  std::string logPath;            // root + "outLog.txt"
  std::string captureScreenPath;  // userPath + "CaptureScreenShot.png"
};

// Paths, log lines, file helpers and small engine helpers, used everywhere.
// The conversions, digests and codecs come from UtilCodec (util_codec.h).
class Util : public UtilCodec {
 public:
  // ---- paths: fixed at first use; scripts may overwrite them. Main thread.
  static UtilPaths& Paths();
  static const std::string& dataPath() { return Paths().dataPath; }
  static const std::string& wwwPath() { return Paths().wwwPath; }
  static const std::string& userPath() { return Paths().userPath; }
  static const std::string& logPath() { return Paths().logPath; }
  static const std::string& captureScreenPath() { return Paths().captureScreenPath; }
  // Runs the path set-up again from the current application folders
  // (the client calls it once its folders are known; tests between cases).
  static void ResetPaths();
  // The root every writable path hangs off, ending in "/".
  static std::string Root();

  // ---- logging: safe from any thread.
  static std::atomic<bool> hasLog;
  static void Log(std::string_view str);
  static void LogWarning(std::string_view str);
  static void LogError(std::string_view str);
  // LogError of the innermost nested exception's message when there is one.
  static void LogException(const std::exception& e);
  // The line as written: stamp, tag ("\t[Log]", ...) and message.
  static std::string FormatLine(std::string_view tag, std::string_view str);
  // (tick count in ms / 10) % 10000, the stamp that starts every line.
  static int LogStamp();
  // The system tick count: signed 32-bit milliseconds, wrapping.
  static std::int32_t TickCount();
  // Replaces the tick source; an empty function restores the clock. For tests.
  static void SetTickSource(std::function<std::int32_t()> source);

  // ---- files and folders. Failures reach the caller as exceptions, except
  // where noted.
  static void CreateDirectory(const std::string& path);
  static bool HasFile(const std::string& path);
  static std::string ReadFile(const std::string& path);  // "" when missing
  static void WriteFile(const std::string& path, std::string_view content);
  static std::optional<std::vector<std::uint8_t>> ReadBytes(const std::string& path);
  static void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& content);
  static void WriteAllLines(const std::string& path, const std::vector<std::string>& lines);
  static void RemoveFile(const std::string& path);
  static bool RenameFile(const std::string& path, const std::string& newpath);  // never throws
  static void DeleteFile(const std::string& path);
  static void DeleteDirectory(const std::string& path);
  static void ClearDirectory(const std::string& path);
  static void DeleteSomeKindFiles(const std::string& dirPath, const std::string& pattern, bool recursion);
  static std::optional<std::vector<std::string>> GetAllFileNameWithExtension(const std::string& path,
                                                                             const std::string& extension);
  static std::int64_t GetFilesSizeEndsWith(const std::string& dirPath, const std::string& endStr);
  // Wildcard match as folder listings use it: "*" any run, "?" one character.
  static bool WildcardMatch(std::string_view pattern, std::string_view name);

  // ---- engine and device helpers.
  static bool CheckEnvironment();
  static int CheckRuntimeFile() { return 0; }
  static std::string GetAllSectionsItems(std::string_view fileStrs, std::string_view sections);
  static bool IsNullOrEmpty(const std::string* str) { return !str || str->empty(); }
  static std::string GetPlatform();
  static bool NetAvailable();
  static bool IsWifi();
  static void Vibrate();
  static bool UObjectDestroyed(const Handle<Object>& obj) { return !obj.alive(); }
  // Destroys every child of `go`, last first: at once when `flag`, else at
  // the end of the frame. Nothing for an absent or destroyed transform.
  static void ClearChild(const Handle<Transform>& go, bool flag);
  static void SaveToPlayerPrefs(std::string_view key, std::string_view data);
  static std::string GetFromPlayerPrefs(std::string_view key);
  static void CopyToClipboard(const std::string& input);
  static void GetUploadedImage();
  static void CaptureScreenShot(const std::function<void()>& callback);
};

}  // namespace hestrel
