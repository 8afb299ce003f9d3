#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/unicode.h"

// Byte-level text helpers shared by the Util codecs.
namespace hestrel::text {

// The UTF-8 and UTF-16 conversions live with the runtime's text code.
using unicode::SanitizeUtf8;
using unicode::Utf16ToUtf8;
using unicode::Utf8ToUtf16;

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
