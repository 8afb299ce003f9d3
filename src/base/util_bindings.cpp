#include "base/util_bindings.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/encryption_file.h"
#include "base/util.h"
#include "runtime/assets/asset_bundle.h"
#include "base/util_script_host.h"
#include "runtime/core/transform.h"
#include "runtime/script/convert.h"
#include "runtime/script/type_registry.h"

namespace hestrel {

namespace {

using script::ScriptBytes;
using script::ScriptFunction;
using script::Value;
using Bytes = std::vector<std::uint8_t>;

#define HESTREL_PATH(NAME)                                      \
  StaticProperty(                                               \
      #NAME, [] { return Util::Paths().NAME; },                 \
      [](const std::string& v) { Util::Paths().NAME = v; })

}  // namespace

void RegisterUtilBindings(script::TypeRegistry& registry) {
  registry.Static("Hestrel.Util")
      .HESTREL_PATH(dataPath)
      .HESTREL_PATH(wwwPath)
      .HESTREL_PATH(userPath)
      .HESTREL_PATH(logPath)
      .HESTREL_PATH(captureScreenPath)
      .StaticProperty(
          "hasLog", [] { return Util::hasLog.load(); }, [](bool on) { Util::hasLog = on; })
      .StaticProperty("NetAvailable", [] { return Util::NetAvailable(); })
      .StaticProperty("IsWifi", [] { return Util::IsWifi(); })
      // Logging.
      .StaticMethod("Log", [](std::string_view s) { Util::Log(s); })
      .StaticMethod("LogWarning", [](std::string_view s) { Util::LogWarning(s); })
      .StaticMethod("LogError", [](std::string_view s) { Util::LogError(s); })
      // A script has no exception object: it passes the message.
      .StaticMethod("LogException", [](std::string_view s) { Util::LogError(s); })
      // Files and folders.
      .StaticMethod("CreateDirectory", [](const std::string& p) { Util::CreateDirectory(p); })
      .StaticMethod("HasFile", [](const std::string& p) { return Util::HasFile(p); })
      .StaticMethod("ReadFile", [](const std::string& p) { return Util::ReadFile(p); })
      .StaticMethod("WriteFile", [](const std::string& p, std::string_view c) { Util::WriteFile(p, c); })
      .StaticMethod("ReadBytes",
                    [](const std::string& p) -> Value {
                      auto bytes = Util::ReadBytes(p);
                      return bytes ? script::Convert<Bytes>::ToValue(*bytes) : Value();
                    })
      .StaticMethod("WriteBytes", [](const std::string& p, const Bytes& b) { Util::WriteBytes(p, b); })
      .StaticMethod("WriteAllLines",
                    [](const std::string& p, const std::vector<std::string>& l) { Util::WriteAllLines(p, l); })
      .StaticMethod("RemoveFile", [](const std::string& p) { Util::RemoveFile(p); })
      .StaticMethod("RenameFile", [](const std::string& p, const std::string& n) { return Util::RenameFile(p, n); })
      .StaticMethod("DeleteFile", [](const std::string& p) { Util::DeleteFile(p); })
      .StaticMethod("DeleteDirectory", [](const std::string& p) { Util::DeleteDirectory(p); })
      .StaticMethod("ClearDirectory", [](const std::string& p) { Util::ClearDirectory(p); })
      .StaticMethod("DeleteSomeKindFiles",
                    [](const std::string& d, const std::string& pattern, bool recursion) {
                      Util::DeleteSomeKindFiles(d, pattern, recursion);
                    })
      .StaticMethod("GetAllFileNameWithExtension",
                    [](const std::string& p, const std::string& ext) -> Value {
                      auto names = Util::GetAllFileNameWithExtension(p, ext);
                      return names ? script::Convert<std::vector<std::string>>::ToValue(*names) : Value();
                    })
      .StaticMethod("GetFilesSizeEndsWith",
                    [](const std::string& d, const std::string& e) { return Util::GetFilesSizeEndsWith(d, e); })
      // Engine and device.
      .StaticMethod("CheckEnvironment", [] { return Util::CheckEnvironment(); })
      .StaticMethod("CheckRuntimeFile", [] { return Util::CheckRuntimeFile(); })
      .StaticMethod("GetAllSectionsItems",
                    [](std::string_view text, std::string_view section) { return Util::GetAllSectionsItems(text, section); })
      .StaticMethod("IsNullOrEmpty",
                    [](const Value& v) {
                      const std::string* s = v.get_if<std::string>();
                      return v.is_nil() || (s && s->empty());
                    })
      .StaticMethod("GetPlatform", [] { return Util::GetPlatform(); })
      .StaticMethod("Vibrate", [] { Util::Vibrate(); })
      .StaticMethod("ClearChild", [](Handle<Transform> go, bool flag) { Util::ClearChild(go, flag); })
      .StaticMethod("UObjectDestroyed",
                    [](const Value& v) {
                      if (v.is_nil()) return true;
                      const script::ObjectRef* r = v.get_if<script::ObjectRef>();
                      return r && r->destroyed();
                    })
      .StaticMethod("SaveToPlayerPrefs",
                    [](std::string_view k, std::string_view d) { Util::SaveToPlayerPrefs(k, d); })
      .StaticMethod("GetFromPlayerPrefs", [](std::string_view k) { return Util::GetFromPlayerPrefs(k); })
      .StaticMethod("CopyToClipboard", [](const std::string& s) { Util::CopyToClipboard(s); })
      .StaticMethod("GetUploadedImage", [] { Util::GetUploadedImage(); })
      .StaticMethod("CallMethod",
                    [](const std::string& module, const std::string& func, const std::vector<Value>& args) -> Value {
                      auto results = UtilScripts::CallMethod(module, func, args);
                      if (!results) return Value();
                      script::TypedArray a;
                      a.items = std::move(*results);
                      return Value(std::move(a));
                    })
      .StaticMethod("ClearMemory", [] { UtilScripts::ClearMemory(); })
      .StaticMethod("UnloadUnusedAssets", [] { AssetStore::UnloadUnusedAssets(); })
      .StaticMethod("LoadFileByXXTea", [](const std::string& p) { return XXTeaFile::LoadFileByXXTea(p); })
      .StaticMethod("SaveFileByXXTea",
                    [](const std::string& p, std::string_view text) { XXTeaFile::SaveFileByXXTea(p, text); })
      .StaticMethod("CaptureScreenShot", [](ScriptFunction callback) {
        // Called once when the picture is saved, then released.
        Util::CaptureScreenShot([callback]() mutable {
          if (callback) script::CallOnce(callback);
        });
      });
}

#undef HESTREL_PATH

}  // namespace hestrel
