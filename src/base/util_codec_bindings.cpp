/*
 * Registers script entries on the static class Hestrel.Util, most of them thin forwards to the
 * UtilCodec function of the same name. The four conversions first pass their argument through
 * ToConvertValue, the web request wraps its callbacks with Callable, and host resolution goes
 * through ParseIp, which turns failures into a result. The two byte-array entries,
 * ByteToScriptBytes and ScriptBytesToByte, build or unwrap a ScriptBytes right here and do not
 * call UtilCodec. No state is kept between calls.
 */
#include "base/util_codec_bindings.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/script_function_callable.h"
#include "base/util_codec.h"
#include "runtime/script/call_forms.h"
#include "runtime/script/type_registry.h"

namespace hestrel {

namespace {

using script::ScriptBytes;
using script::Value;
using script::ValueKind;
using Bytes = std::vector<std::uint8_t>;

// A script value as the conversions take it.
ConvertValue ToConvertValue(const Value& v) {
  // Integers have a case of their own so that they reach the conversions exactly: 9007199254740993
  // would lose its last digit as a double. A byte string is handed on as text without being
  // decoded.
  switch (v.kind()) {
    case ValueKind::Nil: return std::monostate{};
    case ValueKind::Bool: return v.get<bool>();
    case ValueKind::Int64: return v.get<std::int64_t>();
    case ValueKind::String: return v.get<std::string>();
    case ValueKind::Bytes: return std::string(v.get<ScriptBytes>().view());
    default:
      // Numeric kinds without a case above end up here. Whatever is no number either raises an
      // error that names argument 1, the sole argument of the conversions that call this.
      if (v.is_number()) return v.number();
      throw script::ArgError(1, "a number, string, boolean or nil expected, got " + script::KindName(v));
  }
}

// An empty script function becomes a null pointer, which HttpWebRequest accepts for either
// callback. Otherwise the wrapper takes over the function handle.
std::shared_ptr<ScriptCallable> Callable(script::ScriptFunction fn) {
  if (!fn) return nullptr;
  return std::make_shared<ScriptFunctionCallable>(std::move(fn));
}

// ParseIpFromHost(host [, address]) -> ok, address: the address is nil when
// nothing resolves, a host with a zero byte in it included; a failure to
// resolve is that answer too, never an error.
std::pair<bool, Value> ParseIp(script::StringOnly host) {
  std::string address;
  bool ok = false;
  try {
    // The test for a zero byte comes first because the resolver reads a C string: "a\0b" would
    // otherwise be looked up as "a". When it fails, the && skips the lookup.
    ok = host.text.find('\0') == std::string_view::npos && UtilCodec::ParseIpFromHost(std::string(host.text), address);
  } catch (const std::exception&) {
    ok = false;
  }
  // The flag decides alone, so whatever `address` holds after a failure never reaches the script.
  if (!ok) return {false, Value()};
  return {true, Value(std::move(address))};
}

}  // namespace

// Errors from UtilCodec, such as CodecError, are not caught in these lambdas; ParseIp alone
// swallows them. A function added to UtilCodec is invisible to scripts until it gets an entry in
// this chain.
void RegisterUtilCodecBindings(script::TypeRegistry& registry) {
  registry.Static("Hestrel.Util")
      .StaticMethod("Int", [](const Value& o) { return UtilCodec::Int(ToConvertValue(o)); })
      .StaticMethod("Long", [](const Value& o) { return UtilCodec::Long(ToConvertValue(o)); })
      .StaticMethod("String", [](const Value& o) { return UtilCodec::String(ToConvertValue(o)); })
      .StaticMethod("Float", [](const Value& o) { return UtilCodec::Float(ToConvertValue(o)); })
      .StaticMethod("Random", &UtilCodec::Random)
      .StaticMethod("RandomF", &UtilCodec::RandomF)
      .StaticMethod("ToUTF8Bytes", [](std::string_view s) { return UtilCodec::ToUTF8Bytes(s); })
      .StaticMethod("FromUTF8Bytes", [](const Bytes& b) { return UtilCodec::FromUTF8Bytes(b); })
      .StaticMethod("StrEncode", [](std::string_view s) { return UtilCodec::StrEncode(s); })
      .StaticMethod("ByteToScriptBytes", [](const Bytes& b) { return ScriptBytes(b); })
      .StaticMethod("ScriptBytesToByte", [](const ScriptBytes& b) { return b.data; })
      .StaticMethod("Md5", [](std::string_view s) { return UtilCodec::Md5(s); })
      .StaticMethod("Md5_GB", [](std::string_view s) { return UtilCodec::Md5_GB(s); })
      .StaticMethod("md5file", [](const std::string& f) { return UtilCodec::md5file(f); })
      .StaticMethod("Base64", [](std::string_view s) { return UtilCodec::Base64(s); })
      .StaticMethod("EncodeBase64", [](std::string_view s) { return UtilCodec::EncodeBase64(s); })
      .StaticMethod("DecodeBase64", [](std::string_view s) { return UtilCodec::DecodeBase64(s); })
      .StaticMethod("HmacSHA256",
                    [](std::string_view input, std::string_view secret) { return UtilCodec::HmacSHA256(input, secret); })
      .StaticMethod("UrlEncode", [](std::string_view s, std::string_view mode) { return UtilCodec::UrlEncode(s, mode); })
      .StaticMethod("EncodeNonAsciiCharacters", [](std::string_view s) { return UtilCodec::EncodeNonAsciiCharacters(s); })
      .StaticMethod("DecodeEncodedNonAsciiCharacters",
                    [](std::string_view s) { return UtilCodec::DecodeEncodedNonAsciiCharacters(s); })
      .StaticMethod("AESEncrypt", [](std::string_view t, std::string_view p) { return UtilCodec::AESEncrypt(t, p); })
      .StaticMethod("AESDecrypt", [](std::string_view t, std::string_view p) { return UtilCodec::AESDecrypt(t, p); })
      .StaticMethod("RSAEncrypt", [](std::string_view k, std::string_view c) { return UtilCodec::RSAEncrypt(k, c); })
      .StaticMethod("RSADecrypt", [](std::string_view k, std::string_view c) { return UtilCodec::RSADecrypt(k, c); })
      .StaticMethod("DecompressGZip", [](const Bytes& b) { return UtilCodec::DecompressGZip(b); })
      .StaticMethod("GetIPAddress", &UtilCodec::GetIPAddress)
      .StaticMethod("ParseIpFromHost", &ParseIp)
      .StaticMethod("CheckHttpUrl", [](std::string_view s) { return UtilCodec::CheckHttpUrl(s); })
      .StaticMethod("HttpWebRequest",
                    [](std::string_view url, script::ScriptFunction onResponse, script::ScriptFunction onError) {
                      // Both handles are moved into shared pointers, because the request finishes
                      // after this call has returned and the callbacks must live until then.
                      UtilCodec::HttpWebRequest(url, Callable(std::move(onResponse)), Callable(std::move(onError)));
                    })
      .StaticMethod("GetTime", &UtilCodec::GetTime)
      .StaticMethod("GetTimeStamp", &UtilCodec::GetTimeStamp)
      .StaticMethod("GetTimeFormat", [](std::string_view t) { return UtilCodec::GetTimeFormat(t); })
      .StaticMethod("MergeChip", &UtilCodec::MergeChip);
}

}  // namespace hestrel
