#pragma once

// The client's two small file formats: name-header bundles (a bundle file
// with a header made from its own file name in front) and encrypted text
// files ("EncryptXX", 00 CC CC, the cipher length, XXTEA cipher text). Both
// keys are settings: the environment variables HESTREL_NAME_HEADER_KEY and
// HESTREL_TEXT_FILE_KEY override the defaults, which the build tools and
// stored files share. Main thread only.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hestrel {

class EncryptionFile {
 public:
  // The name-header key (23 identifier characters).
  static std::string Key;
  static constexpr std::string_view kDefaultKey = "hestrel_bundle_name_key";

  // The per-UTF-16-unit XOR with Key; the same operation both ways.
  static std::string TextEncrypt(std::string_view text);
  static std::string TextDecrypt(std::string_view text) { return TextEncrypt(text); }

  // The header of a file named `fileName` (name and extension, no folder).
  static std::string NameHeader(std::string_view fileName);
  // The bundle bytes behind the header of the file at `path`; none (and a
  // log line) for a missing file or one not longer than its header.
  static std::optional<std::vector<std::uint8_t>> LoadEncryption(const std::string& path);
  // Strips the header from bytes read elsewhere; none when they are too short.
  static std::optional<std::vector<std::uint8_t>> StripHeader(std::string_view fileName,
                                                              std::span<const std::uint8_t> bytes);
  // Puts the header in front of the plain bundle at `path`, in place; a
  // file that already carries it is left as it is.
  static void SaveEncryption(const std::string& path);
};

class XXTeaFile {
 public:
  static constexpr int s_nFileHeadLen = 16;
  // The key phrase; its first 16 UTF-8 bytes are the cipher key.
  static std::string s_strKey;
  static constexpr std::string_view kDefaultKey = "Hestrel keeps small texts out of plain view";
  static constexpr std::string_view s_strFileType = "EncryptXX";

  // Writes `text` as an encrypted text file (its folder made when missing).
  // Failures are logged ("read <path> error:<why>"), never thrown.
  static void SaveFileByXXTea(const std::string& path, std::string_view text);
  // The text of the file, "" when it is missing or unreadable (logged).
  static std::string LoadFileByXXTea(const std::string& path);

  // The whole file for `text`, and the text of a whole file (throws
  // std::runtime_error for bytes the cipher cannot read back).
  static std::vector<std::uint8_t> Encode(std::string_view text);
  static std::string Decode(std::span<const std::uint8_t> file);

  // XXTEA with the stored length, over the key phrase's first 16 bytes.
  static std::vector<std::uint8_t> Encrypt(std::span<const std::uint8_t> data, std::string_view key);
  static std::vector<std::uint8_t> Decrypt(std::span<const std::uint8_t> data, std::string_view key);

  // A block copy between byte arrays; a range outside either is logged
  // ("ByteCopy:...") and nothing is copied.
  static void ByteCopy(std::span<const std::uint8_t> source, int sourceIndex, std::span<std::uint8_t> target,
                       int targetIndex, int count);
};

}  // namespace hestrel
