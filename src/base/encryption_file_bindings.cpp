/*
 * Exposes the bundle and text file helpers to scripts as two static types. The lambdas forward to
 * the C++ functions of the same names, and LoadEncryption alone reshapes its result.
 */
#include "base/encryption_file_bindings.h"

#include "base/encryption_file.h"
#include "runtime/script/convert.h"
#include "runtime/script/type_registry.h"

namespace hestrel {

void RegisterEncryptionFileBindings(script::TypeRegistry& registry) {
  registry.Static("Hestrel.EncryptionFile")
      .StaticMethod("TextEncrypt", [](std::string_view t) { return EncryptionFile::TextEncrypt(t); })
      .StaticMethod("TextDecrypt", [](std::string_view t) { return EncryptionFile::TextDecrypt(t); })
      .StaticMethod("LoadEncryption",
                    [](const std::string& path) -> script::Value {
                      auto bytes = EncryptionFile::LoadEncryption(path);
                      // A missing or too short file gives an empty Value, so scripts have to test
                      // the result. The vector is moved, which avoids copying a whole bundle.
                      return bytes ? script::Value(script::ScriptBytes(std::move(*bytes))) : script::Value();
                    })
      .StaticMethod("SaveEncryption", [](const std::string& path) { EncryptionFile::SaveEncryption(path); });
  registry.Static("Hestrel.XXTeaFile")
      .StaticMethod("SaveFileByXXTea",
                    [](const std::string& p, std::string_view text) { XXTeaFile::SaveFileByXXTea(p, text); })
      .StaticMethod("LoadFileByXXTea", [](const std::string& p) { return XXTeaFile::LoadFileByXXTea(p); });
}

}  // namespace hestrel
