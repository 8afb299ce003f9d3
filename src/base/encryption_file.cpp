/*
 * Reads and writes two file formats and holds the ciphers under them. A bundle gets a header
 * computed from its own file name by XOR with a repeating key. A text file gets a 16-byte head and
 * cipher text: Encode calls Encrypt, which packs bytes into 32-bit words, mixes them and unpacks
 * them, and Decode undoes this through Decrypt. The keys are shared static strings read at each
 * call, so a text file has to be loaded under the key it was saved with.
 */
#include "base/encryption_file.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "base/text_codec.h"
#include "base/util.h"

namespace hestrel {

namespace {

// A variable that is set but empty counts as unset. The result is an owned copy, because later
// changes to the environment can invalidate the pointer from getenv.
std::string Setting(const char* variable, std::string_view fallback) {
  const char* v = std::getenv(variable);
  return v && *v ? std::string(v) : std::string(fallback);
}

// Accepts both separators, so the header does not depend on the folder: "a/b\c.ab" gives "c.ab". A
// path without a separator is returned whole.
std::string FileNameOf(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

using Words = std::vector<std::uint32_t>;

// Packs bytes low end first and pads the last word with zeros. The optional extra word records the
// byte count so that the padding can be dropped later: 01 02 03 04 05 becomes 0x04030201,
// 0x00000005 and then 5.
Words ToWords(std::span<const std::uint8_t> data, bool with_length) {
  const std::size_t n = (data.size() + 3) / 4;
  Words w(with_length ? n + 1 : n, 0);
  for (std::size_t i = 0; i < data.size(); ++i) w[i >> 2] |= static_cast<std::uint32_t>(data[i]) << ((i & 3) << 3);
  if (with_length) w[n] = static_cast<std::uint32_t>(data.size());
  return w;
}

// The count may cut the last word short but must not exceed four times the number of words.
std::vector<std::uint8_t> ToBytes(const Words& w, std::size_t count) {
  std::vector<std::uint8_t> out(count);
  for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(w[i >> 2] >> ((i & 3) << 3));
  return out;
}

// Yields exactly four words, which Mx relies on for its index. A shorter key is padded with zero
// bytes and a longer one is cut at 16.
Words KeyWords(std::string_view key) {
  std::uint8_t k[16] = {};
  for (std::size_t i = 0; i < 16 && i < key.size(); ++i) k[i] = static_cast<std::uint8_t>(key[i]);
  Words w = ToWords(k, false);
  return w;
}

// Encryption adds this to the sum each round and decryption subtracts it, so both directions must
// share one value.
constexpr std::uint32_t kDelta = 0x9E3779B9;

// Both p & 3 and e lie in 0..3, so their XOR does too and stays inside the four key words.
std::uint32_t Mx(std::uint32_t sum, std::uint32_t y, std::uint32_t z, std::size_t p, std::uint32_t e, const Words& k) {
  return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

// Corrected Block TEA over n >= 2 words.
void EncryptWords(Words& v, const Words& k) {
  const std::size_t n = v.size();
  if (n < 2) return;
  std::uint32_t z = v[n - 1], y, sum = 0;
  // Short data gets more rounds: 2 words take 6 + 26 = 32, while 53 or more take 6.
  for (std::uint32_t q = 6 + 52 / static_cast<std::uint32_t>(n); q > 0; --q) {
    sum += kDelta;
    const std::uint32_t e = (sum >> 2) & 3;
    std::size_t p = 0;
    for (; p < n - 1; ++p) {
      y = v[p + 1];
      // Mixes in the left neighbour as already changed this round and the right one as still
      // unchanged. The last word, handled after the loop, wraps round to the new v[0].
      // DecryptWords depends on this exact order.
      z = v[p] += Mx(sum, y, z, p, e, k);
    }
    y = v[0];
    z = v[n - 1] += Mx(sum, y, z, p, e, k);
  }
}

void DecryptWords(Words& v, const Words& k) {
  const std::size_t n = v.size();
  if (n < 2) return;
  const std::uint32_t q = 6 + 52 / static_cast<std::uint32_t>(n);
  // Starts at the sum where encryption ended, modulo 2^32, and counts back to 0, which gives the
  // same number of rounds.
  std::uint32_t z, y = v[0], sum = q * kDelta;
  while (sum != 0) {
    const std::uint32_t e = (sum >> 2) & 3;
    std::size_t p = n - 1;
    // Runs from the last word to the first, so each step sees the neighbours encryption saw: the
    // left one not yet restored, the right one already restored.
    for (; p > 0; --p) {
      z = v[p - 1];
      y = v[p] -= Mx(sum, y, z, p, e, k);
    }
    z = v[n - 1];
    y = v[0] -= Mx(sum, y, z, p, e, k);
    sum -= kDelta;
  }
}

void LogFailure(const std::string& path, std::string_view why) { Util::LogError("read " + path + " error:" + std::string(why)); }

}  // namespace

// Both keys are read from the environment once, during static initialization; changing the
// variables later has no effect.
std::string EncryptionFile::Key = Setting("HESTREL_NAME_HEADER_KEY", EncryptionFile::kDefaultKey);
std::string XXTeaFile::s_strKey = Setting("HESTREL_TEXT_FILE_KEY", XXTeaFile::kDefaultKey);

std::string EncryptionFile::TextEncrypt(std::string_view text) {
  const std::u16string key = text::Utf8ToUtf16(Key);
  std::u16string units = text::Utf8ToUtf16(text);
  // Returning here also keeps the modulo below from dividing by zero.
  if (key.empty()) return text::Utf16ToUtf8(units);
  for (std::size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(units[i] ^ key[i % key.size()]);
  return text::Utf16ToUtf8(units);
}

std::string EncryptionFile::NameHeader(std::string_view fileName) { return TextEncrypt(FileNameOf(fileName)); }

std::optional<std::vector<std::uint8_t>> EncryptionFile::StripHeader(std::string_view fileName,
                                                                     std::span<const std::uint8_t> bytes) {
  // Measured on the finished header, because the XOR can change how many UTF-8 bytes a character
  // takes. With an ASCII key, "a.ab" has a 4-byte header, so a 4-byte file gives none and a 5-byte
  // file gives its last byte.
  const std::size_t h = NameHeader(fileName).size();
  if (bytes.size() <= h) return std::nullopt;
  return std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(h), bytes.end());
}

std::optional<std::vector<std::uint8_t>> EncryptionFile::LoadEncryption(const std::string& path) {
  if (!Util::HasFile(path)) {
    Util::Log("(EncryptionFile)文件不存在：" + path);
    return std::nullopt;
  }
  auto bytes = Util::ReadBytes(path);
  // A failed read and a file that is too short both end as an empty result and share one message.
  auto out = bytes ? StripHeader(path, *bytes) : std::nullopt;
  // A file no longer than its header has no bundle in it.
  if (!out) Util::LogError("(EncryptionFile)文件不完整：" + path);
  return out;
}

void EncryptionFile::SaveEncryption(const std::string& path) {
  if (!Util::HasFile(path)) {
    Util::Log("(EncryptionFile)文件不存在：" + path);
    return;
  }
  const std::string header = NameHeader(path);
  auto bytes = Util::ReadBytes(path).value_or(std::vector<std::uint8_t>{});
  // The size test comes first because std::equal reads as many file bytes as the header has.
  if (bytes.size() > header.size() && std::equal(header.begin(), header.end(), bytes.begin(),
                                                 [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
    Util::Log("已经加过密：" + path);
    return;
  }
  std::vector<std::uint8_t> out(header.begin(), header.end());
  out.insert(out.end(), bytes.begin(), bytes.end());
  Util::WriteBytes(path, out);
}

std::vector<std::uint8_t> XXTeaFile::Encrypt(std::span<const std::uint8_t> data, std::string_view key) {
  if (data.empty()) return {};
  // Five bytes become two data words and a length word, so the cipher text is 12 bytes. Non-empty
  // data always makes at least two words, the least EncryptWords will mix.
  Words v = ToWords(data, true);
  EncryptWords(v, KeyWords(key));
  return ToBytes(v, v.size() * 4);
}

std::vector<std::uint8_t> XXTeaFile::Decrypt(std::span<const std::uint8_t> data, std::string_view key) {
  if (data.empty()) return {};
  // No length is added here, as it comes out of the cipher text as the last word.
  Words v = ToWords(data, false);
  DecryptWords(v, KeyWords(key));
  const std::size_t available = v.size() * 4;
  // One word is left as it is; its "length" is whatever it holds.
  const std::uint32_t length = v.back();
  // Has to come before the length test, which for a single word would allow a length of 0 and
  // nothing else.
  if (v.size() < 2) return ToBytes(v, data.size());
  // The last word is the length itself, so 12 bytes of cipher text can hold at most 8 bytes of
  // data. A wrong key often shows up here as an impossible length.
  if (length > available - 4) throw std::runtime_error("the stored length exceeds the data");
  return ToBytes(v, length);
}

std::vector<std::uint8_t> XXTeaFile::Encode(std::string_view text) {
  const std::vector<std::uint8_t> cipher = Encrypt(text::AsBytes(text), s_strKey);
  std::vector<std::uint8_t> out;
  out.reserve(static_cast<std::size_t>(s_nFileHeadLen) + cipher.size());
  out.assign(s_strFileType.begin(), s_strFileType.end());
  // Nine type bytes, these three and the four length bytes make up the 16 of s_nFileHeadLen, which
  // Decode skips; change them together.
  for (const std::uint8_t b : {0x00, 0xCC, 0xCC}) out.push_back(b);
  const auto n = static_cast<std::uint32_t>(cipher.size());
  // Low byte first: a cipher length of 12 is stored as 0C 00 00 00.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  out.insert(out.end(), cipher.begin(), cipher.end());
  return out;
}

std::string XXTeaFile::Decode(std::span<const std::uint8_t> file) {
  // Guards the subspan below, which is undefined past the end. A file of exactly 16 bytes passes
  // and gives an empty text.
  if (file.size() < static_cast<std::size_t>(s_nFileHeadLen)) throw std::runtime_error("shorter than its header");
  const std::vector<std::uint8_t> plain = Decrypt(file.subspan(s_nFileHeadLen), s_strKey);
  return text::SanitizeUtf8({reinterpret_cast<const char*>(plain.data()), plain.size()});
}

void XXTeaFile::SaveFileByXXTea(const std::string& path, std::string_view text) {
  try {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder);
    // Encoded before the file is opened, since opening truncates it; if encoding throws, the old
    // content is still there.
    const std::vector<std::uint8_t> bytes = Encode(text);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("can't create the file");
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Pushes buffered bytes out so that the test below also sees a write that fails late, such as
    // on a full disk.
    out.flush();
    if (!out) throw std::runtime_error("can't write the file");
  } catch (const std::exception& e) {
    LogFailure(path, e.what());
  }
}

std::string XXTeaFile::LoadFileByXXTea(const std::string& path) {
  try {
    if (!Util::HasFile(path)) return {};
    auto bytes = Util::ReadBytes(path);
    if (!bytes) throw std::runtime_error("can't read the file");
    return Decode(*bytes);
  } catch (const std::exception& e) {
    LogFailure(path, e.what());
    return {};
  }
}

void XXTeaFile::ByteCopy(std::span<const std::uint8_t> source, int sourceIndex, std::span<std::uint8_t> target,
                         int targetIndex, int count) {
  // Signs are tested first because a negative int would become huge as size_t, and the sums are
  // made in size_t so they cannot overflow int. Index 8 with count 3 in a 10-byte array reaches 11
  // and is refused.
  if (sourceIndex < 0 || targetIndex < 0 || count < 0 ||
      static_cast<std::size_t>(sourceIndex) + static_cast<std::size_t>(count) > source.size() ||
      static_cast<std::size_t>(targetIndex) + static_cast<std::size_t>(count) > target.size()) {
    Util::LogError("ByteCopy:System.ArgumentException: the range lies outside the arrays (source " +
                   std::to_string(sourceIndex) + ", target " + std::to_string(targetIndex) + ", count " +
                   std::to_string(count) + ")");
    return;
  }
  std::copy_n(source.begin() + sourceIndex, count, target.begin() + targetIndex);
}

}  // namespace hestrel
