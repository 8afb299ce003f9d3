/*
 * Converts between bytes and their text forms: UTF-16 in little-endian order, Base64 and
 * hexadecimal. The functions share no state and each builds its result from its input alone.
 * Encoding to Base64 goes through OpenSSL, while decoding is done by hand to enforce strict
 * padding yet skip white space.
 */
#include "base/text_codec.h"

#include <algorithm>

#include <openssl/evp.h>

namespace hestrel::text {

std::vector<std::uint8_t> Utf16Le(std::u16string_view units) {
  std::vector<std::uint8_t> out;
  out.reserve(units.size() * 2);
  for (char16_t u : units) {
    // Low byte first: the unit 0x20AC becomes AC 20.
    out.push_back(static_cast<std::uint8_t>(u & 0xFF));
    out.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  return out;
}

std::u16string FromUtf16Le(std::span<const std::uint8_t> bytes) {
  std::u16string out;
  // The extra unit leaves room for the replacement character that stands for an odd last byte.
  out.reserve(bytes.size() / 2 + 1);
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2)
    out += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  if (i < bytes.size()) out += static_cast<char16_t>(unicode::kReplacement);  // odd trailing byte
  return out;
}

std::string Base64Encode(std::span<const std::uint8_t> bytes) {
  // Rounds up to whole groups of three: 4 bytes give 4 * (6 / 3) = 8 characters.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  if (bytes.empty()) return out;
  // EVP_EncodeBlock takes an int length; feed it in pieces of whole groups.
  constexpr std::size_t kPiece = 3 * (1 << 20);
  std::size_t in = 0, at = 0;
  while (in < bytes.size()) {
    const std::size_t n = std::min(kPiece, bytes.size() - in);
    // Also writes a NUL behind its output, which the next piece overwrites; the last one lands on
    // the string's own terminator.
    at += static_cast<std::size_t>(EVP_EncodeBlock(
        reinterpret_cast<unsigned char*>(out.data() + at), bytes.data() + in, static_cast<int>(n)));
    in += n;
  }
  return out;
}

bool Base64Decode(std::string_view text, std::vector<std::uint8_t>& out) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  // Filled while reading, so a false return can leave partial output; empty or blank text succeeds
  // with no bytes.
  out.clear();
  out.reserve(text.size() / 4 * 3);
  unsigned acc = 0;
  int bits = 0, pad = 0;
  std::size_t symbols = 0;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    ++symbols;
    if (c == '=') {
      ++pad;
      continue;
    }
    const int v = value(c);
    if (v < 0 || pad > 0) return false;  // a stranger, or data after padding
    // At most 12 low bits are still needed, so older bits shifted out at the top do no harm.
    acc = (acc << 6) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  // Padding counts as symbols. "TQ==" has 4: its two letters bring 12 bits, one byte goes out and
  // 4 bits remain, which matches two pads.
  if (symbols % 4 != 0 || pad > 2) return false;
  // The padding must stand for exactly the missing symbols of the last group.
  if (pad > 0 && ((pad == 1 && bits != 2) || (pad == 2 && bits != 4))) return false;
  if (pad == 0 && bits != 0) return false;
  return true;
}

std::string LowerHex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

}  // namespace hestrel::text
