#pragma once

#include <string>
#include <string_view>

namespace hestrel {

// Small key-value settings kept in the persistent folder
// (Application::persistentDataPath() + "/PlayerPrefs.json"). Values are typed:
// reading a key as another type than it was stored with gives the default.
// Changes live in memory until Save().
// Thread-safe.
class PlayerPrefs {
 public:
  static void SetString(std::string_view key, std::string_view value);
  static std::string GetString(std::string_view key, std::string_view fallback = "");
  static void SetInt(std::string_view key, int value);
  static int GetInt(std::string_view key, int fallback = 0);
  static void SetFloat(std::string_view key, float value);
  static float GetFloat(std::string_view key, float fallback = 0.0f);

  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  static void DeleteAll();

  // Writes the settings file (through a temporary file, so a crash mid-write
  // leaves the previous file whole). Returns false, with a log line, on failure.
  static bool Save();

  // Forgets what is in memory; the next access reads the file again. A new
  // persistent folder is also noticed on the next access.
  static void Reload();

  static constexpr std::string_view kFileName = "PlayerPrefs.json";
};

}  // namespace hestrel
