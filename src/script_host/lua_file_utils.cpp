/*
 * Finds and reads script text for the interpreter, either from maps in memory or from folders on
 * disk, as beZip decides. AddSearchBundle fills the maps, AddSearchPath fills the folder list, and
 * ReadFile picks one of the two sources without falling back to the other. LuaLoader is the
 * instance behind LuaFileUtils::Instance; it is owned by a static slot, takes its mode from
 * AppConst when created, and clears both static pointers as it is destroyed.
 */
#include "script_host/lua_file_utils.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <system_error>

#include "base/util.h"
#include "base/app_const.h"

namespace hestrel {
namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed because tolower is undefined for negative char values.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  if (from.empty()) return s;
  // The search resumes after the inserted text, so a replacement that itself contains `from` is
  // not expanded again.
  for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
    s.replace(pos, from.size(), to);
  }
  return s;
}

bool IsRooted(std::string_view path) { return !path.empty() && path.front() == '/'; }

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  // The error_code overload makes an unreadable or missing path a plain false instead of an
  // exception.
  return std::filesystem::is_regular_file(path, ec);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string WithSlash(std::string path) {
  if (!EndsWith(path, "/")) path += '/';
  return path;
}

}  // namespace

LuaFileUtils* LuaFileUtils::Instance = nullptr;

LuaFileUtils::~LuaFileUtils() {
  // Instance is cleared only when it still points here, so destroying an older source leaves a
  // newer one in place.
  if (Instance == this) Instance = nullptr;
}

bool LuaFileUtils::AddSearchPath(std::string path, bool front) {
  // The slash is added before the comparison, so "a" and "a/" count as the same folder.
  path = WithSlash(std::move(path));
  if (std::find(searchPaths.begin(), searchPaths.end(), path) != searchPaths.end()) return false;
  if (front) {
    searchPaths.insert(searchPaths.begin(), std::move(path));
  } else {
    searchPaths.push_back(std::move(path));
  }
  return true;
}

void LuaFileUtils::RemoveSearchPath(std::string path) {
  path = WithSlash(std::move(path));
  auto it = std::find(searchPaths.begin(), searchPaths.end(), path);
  if (it != searchPaths.end()) searchPaths.erase(it);
}

void LuaFileUtils::AddSearchBundle(std::string_view name, ScriptBundle& bundle, bool isGameModule) {
  auto& map = isGameModule ? moduleZipMap : zipMap;
  // Module scripts are replaced as a whole, while the hall map accumulates over calls and a later
  // bundle overwrites an equal key.
  if (isGameModule) moduleZipMap.clear();
  const std::string marker = fmt::format("/{}/", name);
  for (const std::string& path : bundle.GetAllAssetNames()) {
    const std::size_t at = path.find(marker);
    if (at == std::string::npos) {
      // Not under the bundle's own folder: there is no key to file it under.
      Util::LogWarning("AddSearchBundle skips " + path + ": not under " + marker);
      continue;
    }
    // With name "lua", "assets/lua/ui/main.bytes" has the marker at 6, so the key starts at 11 and
    // becomes "ui/main.lua". The key keeps the case of the asset path, while ReadFile looks up in
    // lower case, so asset names must be lower case below the marker.
    std::string key = ReplaceAll(path.substr(at + marker.size()), ".bytes", ".lua");
    if (auto text = bundle.LoadTextAsset(path)) {
      map[std::move(key)] = std::move(*text);
      bundle.ReleaseTextAsset(path);
    }
  }
  bundle.Unload(true);
}

std::optional<std::string> LuaFileUtils::ReadFile(std::string_view fileName, bool& isModulePath) const {
  if (beZip) {
    const std::string key = Lower(fileName);
    // The hall map is asked first, so a hall script hides a module script with the same key.
    if (auto it = zipMap.find(key); it != zipMap.end()) {
      isModulePath = false;
      return it->second;
    }
    // The flag is also true when neither map has the script.
    isModulePath = true;
    if (auto it = moduleZipMap.find(key); it != moduleZipMap.end()) return it->second;
    return std::nullopt;
  }
  // Folders are read by the path as found: lower-casing it would miss the
  // mixed-case script roots on a case-sensitive file system.
  const std::string full = GetFullPathFileName(fileName);
  // A case-blind substring test: the path counts as a module path when GamePath occurs anywhere in
  // it.
  isModulePath = !full.empty() && Lower(full).find(Lower(AppConst::Get().GamePath)) != std::string::npos;
  if (full.empty() || !FileExists(full)) return std::nullopt;
  return ReadWholeFile(full);
}

std::string LuaFileUtils::GetFullPathFileName(std::string_view fileName) const {
  if (fileName.empty()) return {};
  // A rooted name is returned without checking that it exists; ReadFile makes that check itself.
  if (IsRooted(fileName)) return std::string(fileName);
  for (const std::string& folder : searchPaths) {
    std::string full = folder + std::string(fileName);
    if (FileExists(full)) return full;
  }
  return {};
}

std::string LuaFileUtils::FindFileError(std::string_view fileName) const {
  if (IsRooted(fileName)) return std::string(fileName);
  std::string name(fileName);
  // The extension is dropped here because the bundle lines below add ".lua" again.
  if (EndsWith(name, ".lua")) name.resize(name.size() - 4);
  std::string text;
  for (const std::string& folder : searchPaths) text += "\n\tno file '" + folder + "'";
  text = ReplaceAll(std::move(text), "?", name);
  if (beZip) {
    const std::size_t slash = name.rfind('/');
    if (slash == std::string::npos || slash == 0) {
      text += "\n\tno file '" + name + ".lua' in lua" + AppConst::Get().ExtName;
    } else {
      // The bundle name is derived from the folder part: "ui/login/view" is reported as 'view.lua'
      // in "lua_ui_login" plus ExtName.
      text += "\n\tno file '" + name.substr(slash + 1) + ".lua' in lua_" +
              ReplaceAll(name.substr(0, slash), "/", "_") + AppConst::Get().ExtName;
    }
  }
  return text;
}

std::optional<std::string> LuaFileUtils::FindFile(std::string_view fileName) const {
  if (IsRooted(fileName)) {
    std::string name(fileName);
    if (!EndsWith(name, ".lua")) name += ".lua";
    return name;
  }
  std::string name(fileName);
  if (EndsWith(name, ".lua")) name.resize(name.size() - 4);
  for (const std::string& pattern : searchPaths) {
    std::string full = ReplaceAll(pattern, "?", name);
    if (FileExists(full)) return full;
  }
  return std::nullopt;
}

void LuaFileUtils::Dispose() {
  searchPaths.clear();
  zipMap.clear();
  moduleZipMap.clear();
}

LuaLoader* LuaLoader::inst = nullptr;

namespace {
// The slot owns the loader; `inst` and Instance are plain pointers to it, which the destructors
// reset.
std::unique_ptr<LuaLoader>& LoaderSlot() {
  static std::unique_ptr<LuaLoader> slot;
  return slot;
}
}  // namespace

LuaLoader::LuaLoader() : LuaFileUtils(AppConst::Get().LuaBundleMode) { Instance = this; }

LuaLoader::~LuaLoader() {
  if (inst == this) inst = nullptr;
}

LuaLoader& LuaLoader::Create() {
  auto& slot = LoaderSlot();
  if (!slot) {
    slot.reset(new LuaLoader());
    inst = slot.get();
  }
  return *slot;
}

void LuaLoader::Destroy() { LoaderSlot().reset(); }

}  // namespace hestrel
