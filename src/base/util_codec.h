#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/script_callable.h"

namespace hestrel {

// Raised by the conversions and codecs on input they cannot take: a text that
// is no number, bad Base64, a wrong key, corrupt gzip data.
class CodecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A value as scripts hand it to the conversions: nothing, a boolean, a
// number, an integer or a text.
using ConvertValue = std::variant<std::monostate, bool, double, std::int64_t, std::string>;

// Conversions, digests, codecs and number and time formats. `Util` derives
// from it, so callers write `Util::Md5(...)`. Texts are UTF-8 throughout;
// invalid UTF-8 reads as U+FFFD where a text is decoded.
struct UtilCodec {
  using Bytes = std::vector<std::uint8_t>;

  // ---- conversions and numbers
  // The standard conversion of each kind: nothing gives 0 (or ""), a boolean
  // 1 or 0, a fraction rounds half to even, a text must be an integer (Int,
  // Long) or a decimal number (Float). Out of range or unparsable: CodecError.
  static std::int32_t Int(const ConvertValue& o);
  static std::int64_t Long(const ConvertValue& o);
  static std::string String(const ConvertValue& o);
  // Converted to a 32-bit float, then rounded to 2 decimals, half to even.
  static float Float(const ConvertValue& o);
  // From the engine's one seedable generator: [min, max) and [min, max].
  static int Random(int min, int max);
  static float RandomF(float min, float max);

  static Bytes ToUTF8Bytes(std::string_view input);
  static std::string FromUTF8Bytes(std::span<const std::uint8_t> input);
  // The bytes of `str` in the GB2312 code page; characters it lacks become '?'.
  static Bytes StrEncode(std::string_view str);
  // A byte array as one binary-safe script string, and back.
  static std::string ByteToScriptBytes(std::span<const std::uint8_t> buf);
  static Bytes ScriptBytesToByte(std::string_view data);

  // ---- digests and codecs
  static std::string Md5(std::string_view input);     // over the UTF-8 bytes
  static std::string Md5_GB(std::string_view input);  // over the GB2312 bytes
  // Raises "md5file() fail, error:" + the failure's message.
  static std::string md5file(const std::string& file);
  static std::string Base64(std::string_view input);
  static std::string EncodeBase64(std::string_view input);
  static std::string DecodeBase64(std::string_view input);
  static std::string HmacSHA256(std::string_view input, std::string_view secret);
  // Every byte of `str` in the code page `mode` as "%" and two upper-case hex
  // digits.
  static std::string UrlEncode(std::string_view str, std::string_view mode);
  // Each UTF-16 unit of 128 or more as "\u" and 4 lower-case hex digits.
  static std::string EncodeNonAsciiCharacters(std::string_view value);
  // Every "\u" and 4 hex digits back to its unit; other text is left alone.
  static std::string DecodeEncodedNonAsciiCharacters(std::string_view value);

  // AES-128, ECB, PKCS#7 padding. The key is 16 bytes: the password's UTF-8
  // bytes, cut at 16 or padded with zero bytes. The cipher text is Base64.
  static std::string AESEncrypt(std::string_view text, std::string_view password);
  static std::string AESDecrypt(std::string_view text, std::string_view password);
  // RSA with PKCS#1 v1.5 padding over the UTF-16LE bytes of the text; the
  // cipher text is Base64. Keys are XML (<RSAKeyValue>), PEM, or Base64 DER.
  static std::string RSAEncrypt(std::string_view publickey, std::string_view content);
  static std::string RSADecrypt(std::string_view privatekey, std::string_view content);
  // Every member of a gzip stream, decompressed.
  static Bytes DecompressGZip(std::span<const std::uint8_t> bytes);

  // ---- addresses
  // Resolves a host name or address text to one address, an IPv6 one when
  // there is any; false when nothing resolves.
  static bool ParseIpFromHost(const std::string& host, std::string& address);
  // This machine's first non-loopback IPv4 address (else IPv6, else "").
  static std::string GetIPAddress();
  // True for an absolute http or https address with a host.
  static bool CheckHttpUrl(std::string_view uriName);
  // GETs `url` off the main thread. At a later MessageCenter drain exactly
  // one of the two runs, then both are let go: onResponse(body) for a 2xx
  // answer, onError(message) for anything else (an address CheckHttpUrl
  // refuses is never requested). Either may be null.
  static void HttpWebRequest(std::string_view url, std::shared_ptr<ScriptCallable> onResponse,
                             std::shared_ptr<ScriptCallable> onError);

  // ---- time and amounts
  static std::int64_t GetTime();  // milliseconds since 1970-01-01 UTC
  // Since 1970-01-01 UTC in seconds (bflag) or milliseconds, half to even.
  static std::int64_t GetTimeStamp(bool bflag);
  // Seconds as "{days}天{hours}小时", hours rounded up; "" when `time` is no
  // 64-bit integer.
  static std::string GetTimeFormat(std::string_view time);
  // An amount as players read it: grouped up to 8 characters, then M, B, T.
  static std::string MergeChip(std::int64_t value);

  // Text in the code page `codepage` ('?' for characters it lacks).
  static Bytes EncodeText(std::string_view utf8, std::string_view codepage);
};

}  // namespace hestrel
