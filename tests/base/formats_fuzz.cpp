// Fuzz target over the client's file readers: the name-header reader, the
// encrypted text reader and the bundle opener (with a load of every asset it
// lists, as each kind). The first byte picks the reader. Nothing may crash,
// leak or write a file.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

#include "base/encryption_file.h"
#include "runtime/assets/asset_bundle.h"
#include "runtime/core/log.h"

namespace {

void Quiet() {
  static const bool once = [] {
    hestrel::Log::SetEcho(false);
    return true;
  }();
  (void)once;
}

void NameHeader(std::span<const std::uint8_t> in) {
  if (in.empty()) return;
  const std::size_t n = std::min<std::size_t>(in[0] % 40, in.size() - 1);
  const std::string name(reinterpret_cast<const char*>(in.data() + 1), n);
  (void)hestrel::EncryptionFile::StripHeader(name, in.subspan(1 + n));
  (void)hestrel::EncryptionFile::TextDecrypt(name);
}

void TextFile(std::span<const std::uint8_t> in) {
  try {
    (void)hestrel::XXTeaFile::Decode(in);
  } catch (const std::runtime_error&) {
    // Unreadable files are refused; that is the reader's answer.
  }
}

void Bundle(std::span<const std::uint8_t> in) {
  hestrel::AssetBundle* bundle = hestrel::AssetBundle::LoadFromMemory({in.begin(), in.end()});
  if (bundle) {
    for (const std::string& name : bundle->GetAllAssetNames()) {
      for (auto type : {hestrel::AssetType::Any, hestrel::AssetType::Sprite, hestrel::AssetType::Text,
                        hestrel::AssetType::AudioClip, hestrel::AssetType::ObjectTemplate, hestrel::AssetType::Material}) {
        if (hestrel::Object* o = bundle->LoadAsset(name, type)) {
          if (auto* t = dynamic_cast<hestrel::ObjectTemplate*>(o)) (void)t;  // built only in a scene
        }
      }
    }
  }
  hestrel::AssetStore::Reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Quiet();
  if (size == 0) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0: NameHeader(rest); break;
    case 1: TextFile(rest); break;
    default: Bundle(rest); break;
  }
  return 0;
}
