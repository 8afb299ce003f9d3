// Conversions, digests and text codecs of Util.
#include "base/util_codec.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>

#include <fmt/format.h>
#include <iconv.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "base/text_codec.h"
#include "runtime/core/world.h"

namespace hestrel {

namespace {

using text::AsBytes;

// ---- numbers from texts, as the standard parsers read them: white space
// around, one leading sign.

std::string_view Trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

template <class Int>
Int ParseInteger(std::string_view text, const char* what) {
  std::string_view s = Trim(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) throw CodecError(fmt::format("\"{}\" is not {}", text, what));
  // Accumulate toward the negative side, which holds the larger magnitude.
  Int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') throw CodecError(fmt::format("\"{}\" is not {}", text, what));
    const int d = c - '0';
    if (v < (std::numeric_limits<Int>::min() + d) / 10)
      throw CodecError(fmt::format("{} is out of the range of {}", text, what));
    v = static_cast<Int>(v * 10 - d);
  }
  if (!negative) {
    if (v == std::numeric_limits<Int>::min()) throw CodecError(fmt::format("{} is out of the range of {}", text, what));
    v = static_cast<Int>(-v);
  }
  return v;
}

// A decimal number: sign, digits with an optional point, optional exponent;
// also "Infinity", "-Infinity" and "NaN".
double ParseDecimal(std::string_view text, const char* what) {
  const std::string_view s = Trim(text);
  if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
  if (s == "Infinity" || s == "+Infinity") return std::numeric_limits<double>::infinity();
  if (s == "-Infinity") return -std::numeric_limits<double>::infinity();
  std::size_t i = 0, digits = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  bool ok = digits > 0;
  if (ok && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exp;
    ok = exp > 0;
  }
  if (!ok || i != s.size()) throw CodecError(fmt::format("\"{}\" is not {}", text, what));
  return std::strtod(std::string(s).c_str(), nullptr);
}

// Rounds half to even and checks the range of Int.
template <class Int>
Int RoundToInteger(double d, const char* what) {
  const double r = std::nearbyint(d);  // the default rounding mode: half to even
  // 2^63 and 2^31 are exact doubles; the upper bound is exclusive.
  const double hi = -static_cast<double>(std::numeric_limits<Int>::min());
  if (!(r >= -hi && r < hi)) throw CodecError(fmt::format("{} is out of the range of {}", d, what));
  return static_cast<Int>(r);
}

template <class Int>
Int ToInteger(const ConvertValue& o, const char* what) {
  return std::visit(
      [&](const auto& v) -> Int {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return 0;
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? 1 : 0;
        } else if constexpr (std::is_same_v<T, double>) {
          return RoundToInteger<Int>(v, what);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          if (v < std::numeric_limits<Int>::min() || v > std::numeric_limits<Int>::max())
            throw CodecError(fmt::format("{} is out of the range of {}", v, what));
          return static_cast<Int>(v);
        } else {
          return ParseInteger<Int>(v, what);
        }
      },
      o);
}

// The general format of a double: 15 significant digits, trailing zeros
// dropped, exponent form ("1E+15", "1E-05") below 1e-4 and from 1e15 up.
std::string GeneralFormat(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  if (d == 0) return "0";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", d);  // d.dddddddddddddde±XX
  std::string_view s(buf);
  const bool negative = s.front() == '-';
  if (negative) s.remove_prefix(1);
  const std::size_t e = s.find('e');
  std::string digits;
  digits += s[0];
  digits += s.substr(2, e - 2);
  const int exp = std::atoi(std::string(s.substr(e + 1)).c_str());
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  std::string out = negative ? "-" : "";
  if (exp >= 15 || exp < -4) {
    out += digits[0];
    if (digits.size() > 1) out.append(".").append(digits, 1);
    out += fmt::format("E{}{:02}", exp < 0 ? '-' : '+', std::abs(exp));
  } else if (exp < 0) {
    out.append("0.").append(static_cast<std::size_t>(-exp - 1), '0').append(digits);
  } else {
    const std::size_t whole = static_cast<std::size_t>(exp) + 1;
    if (digits.size() <= whole) {
      out.append(digits).append(whole - digits.size(), '0');
    } else {
      out.append(digits, 0, whole).append(".").append(digits, whole);
    }
  }
  return out;
}

// ---- code pages

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

// The iconv name of a code page as scripts name it; UTF-16 and UTF-32 mean
// their little-endian forms without a byte-order mark.
std::string IconvName(std::string_view codepage) {
  std::string name(codepage);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (name == "UTF-16" || name == "UNICODE") return "UTF-16LE";
  if (name == "UTF-32") return "UTF-32LE";
  return name;
}

IconvHandle OpenEncoder(std::string_view codepage) {
  // '/' would let the name carry iconv options of its own.
  if (codepage.empty() || codepage.find('/') != std::string_view::npos)
    throw CodecError(fmt::format("unknown code page \"{}\"", codepage));
  const std::string name = IconvName(codepage);
  iconv_t cd = iconv_open(name.c_str(), "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw CodecError(fmt::format("unknown code page \"{}\"", codepage));
  return IconvHandle(cd);
}

// Converts as much of `in` as the code page takes; returns false on a
// character it lacks, leaving `in` at that character.
bool Convert(iconv_t cd, std::string_view& in, UtilCodec::Bytes& out) {
  char* src = const_cast<char*>(in.data());
  std::size_t left = in.size();
  bool ok = true;
  while (left > 0) {
    char chunk[4096];
    char* dst = chunk;
    std::size_t room = sizeof chunk;
    const std::size_t r = iconv(cd, &src, &left, &dst, &room);
    out.insert(out.end(), reinterpret_cast<std::uint8_t*>(chunk), reinterpret_cast<std::uint8_t*>(dst));
    if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  in = std::string_view(src, left);
  return ok;
}

std::size_t Utf8Length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

}  // namespace

UtilCodec::Bytes UtilCodec::EncodeText(std::string_view utf8, std::string_view codepage) {
  const IconvHandle cd = OpenEncoder(codepage);
  auto* h = static_cast<iconv_t>(cd.get());
  // Valid input first, so that a refusal can only mean a missing character.
  const std::string clean = text::SanitizeUtf8(utf8);
  std::string_view rest = clean;
  Bytes out;
  out.reserve(clean.size());
  while (!Convert(h, rest, out)) {
    // A character the code page lacks becomes '?', as the standard encoders do.
    std::string_view question = "?";
    Convert(h, question, out);
    const std::size_t skip = std::min(rest.size(), Utf8Length(static_cast<unsigned char>(rest.front())));
    rest.remove_prefix(skip);
  }
  // Stateful code pages (ISO-2022) close with a shift back to their start.
  char tail[16];
  char* dst = tail;
  std::size_t room = sizeof tail;
  if (iconv(h, nullptr, nullptr, &dst, &room) != static_cast<std::size_t>(-1))
    out.insert(out.end(), reinterpret_cast<std::uint8_t*>(tail), reinterpret_cast<std::uint8_t*>(dst));
  return out;
}

// ---- conversions

std::int32_t UtilCodec::Int(const ConvertValue& o) { return ToInteger<std::int32_t>(o, "a 32-bit integer"); }

std::int64_t UtilCodec::Long(const ConvertValue& o) { return ToInteger<std::int64_t>(o, "a 64-bit integer"); }

std::string UtilCodec::String(const ConvertValue& o) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return "";
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? "True" : "False";
        } else if constexpr (std::is_same_v<T, double>) {
          return GeneralFormat(v);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          return std::to_string(v);
        } else {
          return v;
        }
      },
      o);
}

float UtilCodec::Float(const ConvertValue& o) {
  const float f = std::visit(
      [](const auto& v) -> float {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return 0.0f;
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? 1.0f : 0.0f;
        } else if constexpr (std::is_same_v<T, std::string>) {
          return static_cast<float>(ParseDecimal(v, "a number"));
        } else {
          return static_cast<float>(v);
        }
      },
      o);
  // Two decimals, half to even, on the float's exact value; values too large
  // to have decimals stay as they are.
  double d = f;
  if (std::fabs(d) < 1e16) d = std::nearbyint(d * 100.0) / 100.0;
  return static_cast<float>(d);
}

int UtilCodec::Random(int min, int max) { return hestrel::Random::Range(min, max); }

float UtilCodec::RandomF(float min, float max) { return hestrel::Random::Range(min, max); }

UtilCodec::Bytes UtilCodec::ToUTF8Bytes(std::string_view input) {
  const std::string clean = text::SanitizeUtf8(input);
  return Bytes(clean.begin(), clean.end());
}

std::string UtilCodec::FromUTF8Bytes(std::span<const std::uint8_t> input) {
  return text::SanitizeUtf8({reinterpret_cast<const char*>(input.data()), input.size()});
}

UtilCodec::Bytes UtilCodec::StrEncode(std::string_view str) { return EncodeText(str, "GB2312"); }

std::string UtilCodec::ByteToScriptBytes(std::span<const std::uint8_t> buf) {
  return std::string(reinterpret_cast<const char*>(buf.data()), buf.size());
}

UtilCodec::Bytes UtilCodec::ScriptBytesToByte(std::string_view data) {
  return Bytes(data.begin(), data.end());
}

// ---- digests

namespace {

std::string Md5Hex(std::span<const std::uint8_t> bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_md5(), nullptr) != 1)
    throw CodecError("the digest failed");
  return text::LowerHex({md, len});
}

struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

std::string UtilCodec::Md5(std::string_view input) { return Md5Hex(ToUTF8Bytes(input)); }

std::string UtilCodec::Md5_GB(std::string_view input) { return Md5Hex(EncodeText(input, "gb2312")); }

std::string UtilCodec::md5file(const std::string& file) {
  auto fail = [](const std::string& why) { return CodecError("md5file() fail, error:" + why); };
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    const int err = errno;
    if (err == ENOENT) throw fail("Could not find file '" + file + "'.");
    throw fail(fmt::format("{}: '{}'", std::strerror(err), file));
  }
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) throw fail("the digest failed");
  char chunk[64 * 1024];
  while (in) {
    in.read(chunk, sizeof chunk);
    if (in.gcount() > 0 && EVP_DigestUpdate(ctx.get(), chunk, static_cast<std::size_t>(in.gcount())) != 1)
      throw fail("the digest failed");
  }
  if (in.bad()) throw fail(fmt::format("could not read '{}'", file));
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) throw fail("the digest failed");
  return text::LowerHex({md, len});
}

std::string UtilCodec::Base64(std::string_view input) { return text::Base64Encode(ToUTF8Bytes(input)); }

std::string UtilCodec::EncodeBase64(std::string_view input) { return Base64(input); }

std::string UtilCodec::DecodeBase64(std::string_view input) {
  Bytes bytes;
  if (!text::Base64Decode(input, bytes)) throw CodecError("the text is not valid Base64");
  return FromUTF8Bytes(bytes);
}

std::string UtilCodec::HmacSHA256(std::string_view input, std::string_view secret) {
  const Bytes key = ToUTF8Bytes(secret);
  const Bytes data = ToUTF8Bytes(input);
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  // A digest that fails is reported, never passed off as an empty result.
  if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), md, &len) ==
      nullptr)
    throw CodecError("the digest failed");
  return text::LowerHex({md, len});
}

// ---- text codecs

std::string UtilCodec::UrlEncode(std::string_view str, std::string_view mode) {
  const Bytes bytes = EncodeText(str, mode);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (std::uint8_t b : bytes) {
    out += '%';
    out += kDigits[b >> 4];
    out += kDigits[b & 0xF];
  }
  return out;
}

std::string UtilCodec::EncodeNonAsciiCharacters(std::string_view value) {
  std::string out;
  for (char16_t u : text::Utf8ToUtf16(value)) {
    if (u < 128) {
      out += static_cast<char>(u);
    } else {
      out += fmt::format("\\u{:04x}", static_cast<unsigned>(u));
    }
  }
  return out;
}

std::string UtilCodec::DecodeEncodedNonAsciiCharacters(std::string_view value) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // Work in UTF-16 so that an escaped surrogate pair joins into one character.
  const std::u16string units = text::Utf8ToUtf16(value);
  std::u16string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (units[i] == u'\\' && i + 5 < units.size() && units[i + 1] == u'u') {
      int v = 0;
      bool ok = true;
      for (std::size_t k = 2; k < 6 && ok; ++k) {
        const char16_t c = units[i + k];
        const int h = c < 128 ? hex(static_cast<char>(c)) : -1;
        ok = h >= 0;
        v = v * 16 + h;
      }
      if (ok) {
        out += static_cast<char16_t>(v);
        i += 5;
        continue;
      }
    }
    out += units[i];
  }
  return text::Utf16ToUtf8(out);
}

}  // namespace hestrel
