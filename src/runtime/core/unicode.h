#pragma once

// UTF-8, UTF-16 and code points. The engine's strings are UTF-16, so the
// toolkit's text and input code count in UTF-16 units where the engine does.

#include <string>
#include <string_view>

namespace hestrel::unicode {

inline constexpr char32_t kReplacement = 0xFFFD;

// Calls emit(code point) for each character; an invalid sequence gives one
// U+FFFD per maximal subpart.
template <class Emit>
inline void DecodeUtf8(std::string_view s, Emit emit) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned c = p[i];
    if (c < 0x80) {
      emit(static_cast<char32_t>(c));
      ++i;
      continue;
    }
    std::size_t len;
    unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
    char32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      emit(kReplacement);
      ++i;
      continue;
    }
    std::size_t k = 1;
    for (; k < len; ++k) {
      if (i + k >= n) break;
      const unsigned b = p[i + k];
      if (b < lo || b > hi) break;
      cp = (cp << 6) | (b & 0x3F);
      lo = 0x80;
      hi = 0xBF;
    }
    if (k < len) {
      emit(kReplacement);
      i += k;
    } else {
      emit(cp);
      i += len;
    }
  }
}

inline void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}


// UTF-8 with every invalid sequence replaced by U+FFFD (one per maximal
// invalid subpart, as the standard decoders do).
std::string SanitizeUtf8(std::string_view bytes);
// UTF-16 code units of a UTF-8 text (invalid sequences read as U+FFFD).
std::u16string Utf8ToUtf16(std::string_view utf8);
// UTF-8 of UTF-16 units; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view units);
// Code points of a UTF-8 text (invalid sequences read as U+FFFD).
std::u32string Utf8ToUtf32(std::string_view utf8);

inline bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
inline bool IsSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

}  // namespace hestrel::unicode
