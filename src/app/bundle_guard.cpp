/*
 * Decides whether a bundle in the data folder may load. With a signing key, the file passes if its
 * hash equals the packaged file's, or else the one listed in a manifest whose signature verifies;
 * the manifest is read and verified again for each such check. Without a key each bundle passes,
 * and the comparison with the package serves the one-time warning. The warning flag, the copy
 * stamps and the key are function-local statics used without a lock.
 */
#include "app/bundle_guard.h"

#include <openssl/evp.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "base/app_const.h"
#include "base/text_codec.h"
#include "base/util.h"

namespace hestrel {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Trailing blanks are dropped so that a file ending in a newline still parses. An odd count or a
// non-hex character gives none, but empty input gives an empty byte list, so callers must check
// the length. Example: "3f" becomes 3 * 16 + 15 = 63.
std::optional<Bytes> FromHex(std::string_view hex) {
  while (!hex.empty() && (hex.back() == '\n' || hex.back() == '\r' || hex.back() == ' ')) hex.remove_suffix(1);
  if (hex.size() % 2) return std::nullopt;
  Bytes out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    auto digit = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

// None means the file could not be read or hashed. The buffer has room for the largest digest; n
// holds the length really written, 32 bytes for SHA-256, which makes 64 hex digits.
std::optional<std::string> Sha256Hex(const std::string& path) {
  auto bytes = Util::ReadBytes(path);
  if (!bytes) return std::nullopt;
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  if (EVP_Digest(bytes->data(), bytes->size(), md, &n, EVP_sha256(), nullptr) != 1) return std::nullopt;
  return text::LowerHex({md, n});
}

bool Verify(const Bytes& key, const std::string& message, const Bytes& signature) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pkey(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()), EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // The digest argument stays null because Ed25519 hashes internally and takes the whole message
  // in one call.
  if (!pkey || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  // Failure can be 0 or negative, so the result is compared with 1 and not used as a truth value.
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

// The verified manifest of a folder: relative path to SHA-256 (hex), or
// none with why not.
struct Manifest {
  std::map<std::string, std::string> digests;
  std::string problem;
};

// An empty problem means the signature verified and digests may be used; on each failure digests
// stays empty.
Manifest ReadManifest(const std::string& folder, const Bytes& key) {
  Manifest m;
  const std::string path = folder + "bundles.manifest";
  if (!Util::HasFile(path) || !Util::HasFile(path + ".sig")) {
    m.problem = "there is no signed manifest " + path;
    return m;
  }
  // The text is read once, so the bytes parsed below are the very bytes the signature was checked
  // against.
  const std::string text = Util::ReadFile(path);
  auto signature = FromHex(Util::ReadFile(path + ".sig"));
  if (!signature || !Verify(key, text, *signature)) {
    m.problem = "the signature of " + path + " does not verify with the signing key";
    return m;
  }
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    const auto space = line.find("  ");
    // An entry is 64 digest characters, two spaces, then the path from index 66 to the line's end.
    // A line whose first double space is elsewhere is skipped, and a path listed twice keeps its
    // last digest.
    if (space == 64) m.digests[line.substr(66)] = line.substr(0, 64);
  }
  return m;
}

bool& Warned() {
  static bool warned = false;
  return warned;
}

// A file's size and time of its last write: changed by any rewrite.
struct Stamp {
  off_t size = 0;
  timespec written{};
  bool operator==(const Stamp& o) const {
    return size == o.size && written.tv_sec == o.written.tv_sec && written.tv_nsec == o.written.tv_nsec;
  }
};

std::optional<Stamp> StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return Stamp{st.st_size, st.st_mtim};
}

// The data folder's copies of packaged files made by this run, as they were
// when written.
std::map<std::string, Stamp>& Copies() {
  static std::map<std::string, Stamp> copies;
  return copies;
}

// True when `file` is still the copy of the packaged file this run wrote.
bool IsUntouchedCopy(const std::string& file) {
  auto it = Copies().find(file);
  if (it == Copies().end()) return false;
  // A file that is gone has no stamp, and an empty optional does not equal a stored one.
  if (StampOf(file) == it->second) return true;
  // Once the stamp differs the note is dropped, so later checks compare the contents.
  Copies().erase(it);
  return false;
}

std::string PackagedFolder() {
  std::string www = Util::wwwPath();
  if (www.rfind("file:///", 0) == 0) www.erase(0, 8);
  return www;
}

}  // namespace

bool BundleGuard::Allows(const std::string& folder, const std::string& relative) {
  const std::string& setting = SigningKey();
  const std::string file = Util::dataPath() + folder + relative;
  const std::string packaged = PackagedFolder() + folder + relative;
  if (setting.empty()) {
    // After the warning nothing is left to find out, so later calls return without touching the
    // files.
    if (Warned()) return true;
    // A copy of the packaged file is the package's own. (The log line is all
    // that hangs on it: one this run copied and nothing rewrote since is
    // not read again.)
    if (!IsUntouchedCopy(file) && Util::ReadBytes(file) != Util::ReadBytes(packaged)) {
      Warned() = true;
      Util::LogWarning("Bundles that did not come from the package are not verified: no signing key is set (" +
                       file + ")");
    }
    return true;
  }
  const std::optional<std::string> digest = Sha256Hex(file);
  if (!digest) return true;  // a missing file is the loader's to report
  // A bundle missing from the package yields none here, which differs from the digest, so the
  // check goes on to the manifest.
  if (Sha256Hex(packaged) == digest) return true;
  const std::optional<Bytes> key = FromHex(setting);
  std::string problem;
  // A raw Ed25519 public key is 32 bytes; this also catches hex that parses but has the wrong
  // length.
  if (!key || key->size() != 32) {
    problem = "the signing key setting is not 64 hex digits";
  } else {
    const Manifest m = ReadManifest(Util::dataPath() + folder, *key);
    problem = m.problem;
    if (problem.empty()) {
      // The path must be spelled as in the manifest, and the digests are compared as text, so case
      // counts.
      auto it = m.digests.find(relative);
      if (it == m.digests.end()) {
        problem = "the signed manifest does not list it";
      } else if (it->second != *digest) {
        problem = "its SHA-256 does not match the signed manifest";
      }
    }
  }
  if (problem.empty()) return true;
  Util::LogError("Refused bundle " + file + ": " + problem);
  return false;
}

// The environment is read at the first call and not again. The reference is writable: a value
// assigned through it applies from the next Allows call.
std::string& BundleGuard::SigningKey() {
  static std::string key = [] {
    const char* v = std::getenv("HESTREL_BUNDLE_SIGNING_KEY");
    return std::string(v ? v : "");
  }();
  return key;
}

void BundleGuard::NoteCopyFromPackage(const std::string& file) {
  // Call this after the last write to the file, or the stamp will not match later. If the file
  // cannot be examined, nothing is noted.
  if (auto stamp = StampOf(file)) Copies()[file] = *stamp;
}

void BundleGuard::ResetForTest() {
  // The signing key keeps its value; a test that changed it must put it back.
  Warned() = false;
  Copies().clear();
}

}  // namespace hestrel
