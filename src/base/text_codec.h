#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Byte-level text helpers shared by the Util codecs.
namespace hestrel::text {

// UTF-8 with every invalid sequence replaced by U+FFFD (one per maximal
// invalid subpart, as the standard decoders do).
std::string SanitizeUtf8(std::string_view bytes);
// UTF-16 code units of a UTF-8 text (invalid sequences read as U+FFFD).
std::u16string Utf8ToUtf16(std::string_view utf8);
// UTF-8 of UTF-16 units; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);

std::vector<std::uint8_t> Utf16Le(std::u16string_view units);
std::u16string FromUtf16Le(std::span<const std::uint8_t> bytes);

// Standard Base64 with padding.
std::string Base64Encode(std::span<const std::uint8_t> bytes);
// Strict standard Base64: white space is skipped; anything else that is not
// the alphabet or closing padding fails (returns false).
bool Base64Decode(std::string_view text, std::vector<std::uint8_t>& out);

std::string LowerHex(std::span<const std::uint8_t> bytes);

inline std::span<const std::uint8_t> AsBytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace hestrel::text
