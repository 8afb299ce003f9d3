/*
 * Keeps typed settings in one process-wide map behind a mutex and copies them to and from a JSON
 * file. Reads, writes and deletions take the lock through Access, which first loads the file when
 * nothing is loaded or the persistent folder has changed. Setting and deleting touch the map
 * alone; Save writes the whole map out. Reload locks directly and drops the map, so the next
 * access starts from the file.
 */
#include "runtime/core/preferences.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <variant>

#include "runtime/core/application.h"
#include "runtime/core/log.h"

namespace hestrel {

namespace {

using Value = std::variant<int, float, std::string>;
namespace fs = std::filesystem;

struct State {
  std::mutex mutex;
  bool loaded = false;
  std::string folder;  // the persistent folder the values belong to
  std::map<std::string, Value, std::less<>> values;
};

State& state() {
  static State s;
  return s;
}

fs::path FileIn(const std::string& folder) { return fs::path(folder) / std::string(PlayerPrefs::kFileName); }

// The file holds {"key": {"int": 1} | {"float": 1.5} | {"string": "x"}}, so a
// value keeps its type across a restart.
void LoadLocked(State& s) {
  // Cleared before the early returns, so no value of an earlier folder survives into the new one.
  // The loaded flag is also set first: a missing file counts as loaded and is not looked for on
  // each access.
  s.values.clear();
  s.loaded = true;
  if (s.folder.empty()) return;
  fs::path file = FileIn(s.folder);
  std::error_code ec;
  if (!fs::exists(file, ec)) return;
  std::ifstream in(file, std::ios::binary);
  // The last argument turns parse exceptions off; malformed text, including an empty file, comes
  // back as a discarded value.
  nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    // Keep the unreadable file for inspection rather than overwrite it unseen.
    fs::rename(file, fs::path(file).concat(".bad"), ec);
    Log::Warning("PlayerPrefs: unreadable settings file, starting empty: " + file.string());
    return;
  }
  for (auto& [key, v] : doc.items()) {
    if (!v.is_object() || v.size() != 1) continue;
    // Whole numbers are accepted under "float" too, so {"float": 2} loads as 2.0, but {"int": 1.5}
    // matches no branch and is skipped.
    if (auto it = v.find("int"); it != v.end() && it->is_number_integer())
      s.values[key] = it->get<int>();
    else if (auto f = v.find("float"); f != v.end() && f->is_number())
      s.values[key] = f->get<float>();
    else if (auto t = v.find("string"); t != v.end() && t->is_string())
      s.values[key] = t->get<std::string>();
  }
}

// Locks the state, reloading when the persistent folder moved.
std::unique_lock<std::mutex> Access(State*& out) {
  State& s = state();
  std::unique_lock lock(s.mutex);
  // Checked at each access. Unsaved changes are dropped when the folder moves, so Save has to come
  // before the move.
  std::string folder = Application::persistentDataPath();
  if (!s.loaded || folder != s.folder) {
    s.folder = std::move(folder);
    LoadLocked(s);
  }
  // The caller must hold the returned lock for as long as it uses this pointer.
  out = &s;
  return lock;
}

template <class T>
std::optional<T> Get(std::string_view key) {
  State* s;
  auto lock = Access(s);
  auto it = s->values.find(key);
  if (it == s->values.end()) return std::nullopt;
  if (const T* v = std::get_if<T>(&it->second)) return *v;
  return std::nullopt;
}

void Set(std::string_view key, Value value) {
  State* s;
  auto lock = Access(s);
  s->values.insert_or_assign(std::string(key), std::move(value));
}

}  // namespace

void PlayerPrefs::SetString(std::string_view key, std::string_view value) { Set(key, std::string(value)); }
std::string PlayerPrefs::GetString(std::string_view key, std::string_view fallback) {
  return Get<std::string>(key).value_or(std::string(fallback));
}
void PlayerPrefs::SetInt(std::string_view key, int value) { Set(key, value); }
int PlayerPrefs::GetInt(std::string_view key, int fallback) { return Get<int>(key).value_or(fallback); }
void PlayerPrefs::SetFloat(std::string_view key, float value) { Set(key, value); }
float PlayerPrefs::GetFloat(std::string_view key, float fallback) { return Get<float>(key).value_or(fallback); }

bool PlayerPrefs::HasKey(std::string_view key) {
  State* s;
  auto lock = Access(s);
  return s->values.find(key) != s->values.end();
}

void PlayerPrefs::DeleteKey(std::string_view key) {
  State* s;
  auto lock = Access(s);
  if (auto it = s->values.find(key); it != s->values.end()) s->values.erase(it);
}

void PlayerPrefs::DeleteAll() {
  State* s;
  auto lock = Access(s);
  s->values.clear();
}

bool PlayerPrefs::Save() {
  State* s;
  auto lock = Access(s);
  if (s->folder.empty()) {
    Log::Warning("PlayerPrefs: no persistent folder set, settings not saved");
    return false;
  }
  // Starts as an object because a default json value is null, which an empty map would write out
  // and LoadLocked would reject.
  nlohmann::json doc = nlohmann::json::object();
  for (const auto& [key, value] : s->values) {
    if (auto i = std::get_if<int>(&value)) doc[key] = {{"int", *i}};
    else if (auto f = std::get_if<float>(&value)) doc[key] = {{"float", *f}};
    else doc[key] = {{"string", std::get<std::string>(value)}};
  }
  // Invalid UTF-8 in a stored string is replaced rather than failing the save.
  std::string text = doc.dump(1, '\t', false, nlohmann::json::error_handler_t::replace);
  fs::path file = FileIn(s->folder);
  // The temporary file sits beside the real one, so the rename stays within one folder.
  fs::path temp = fs::path(file).concat(".tmp");
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    // Closed before the check, so that a failure while flushing the last bytes is caught before
    // the old file is replaced.
    out.close();
    if (!out) {
      Log::Error("PlayerPrefs: cannot write " + temp.string());
      fs::remove(temp, ec);
      return false;
    }
  }
  fs::rename(temp, file, ec);
  if (ec) {
    Log::Error("PlayerPrefs: cannot replace " + file.string() + ": " + ec.message());
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

void PlayerPrefs::Reload() {
  // Takes the mutex itself, since Access could load the file just to have it thrown away.
  std::lock_guard lock(state().mutex);
  state().loaded = false;
  state().values.clear();
}

}  // namespace hestrel
