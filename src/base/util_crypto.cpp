// AES, RSA and gzip of Util, on OpenSSL and zlib.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <cctype>
#include <optional>

#include <fmt/format.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/decoder.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <zlib.h>

#include "base/text_codec.h"
#include "base/util_codec.h"

namespace hestrel {

namespace {

// The deleters from here on let unique_ptr free the OpenSSL handles on every way out, including a
// CodecError thrown halfway.
struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
struct ParamBldFree {
  void operator()(OSSL_PARAM_BLD* b) const { OSSL_PARAM_BLD_free(b); }
};
// Frees the parameter array that OSSL_PARAM_BLD_to_param allocates; the builder it came from is
// freed separately.
struct ParamFree {
  void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
struct DecoderCtxFree {
  void operator()(OSSL_DECODER_CTX* c) const { OSSL_DECODER_CTX_free(c); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using Bignum = std::unique_ptr<BIGNUM, BnFree>;

// OpenSSL keeps its reasons in a per-thread queue; take them so that the
// next failure does not report stale ones.
std::string TakeOpenSslError() {
  // Drains the queue to its end and joins the reasons with "; ". Callers with a message of their
  // own still call this and drop the result, just to empty the queue. With nothing queued the text
  // is empty.
  std::string why;
  while (unsigned long e = ERR_get_error()) {
    char buf[256];
    ERR_error_string_n(e, buf, sizeof buf);
    if (!why.empty()) why += "; ";
    why += buf;
  }
  return why;
}

// Serves cipher texts and the numbers of XML keys. KeyFromEncoded calls the decoder itself, as its
// failure has another message.
UtilCodec::Bytes DecodeBase64Or(std::string_view text) {
  UtilCodec::Bytes bytes;
  if (!text::Base64Decode(text, bytes)) throw CodecError("the text is not valid Base64");
  return bytes;
}

// ---- AES

std::array<unsigned char, 16> AesKey(std::string_view password) {
  // The array starts zeroed, which supplies the padding: "abc" gives 3 bytes and 13 zeros. The cut
  // counts bytes, not characters, so of six 3-byte characters the sixth adds only its first byte.
  // Passwords that agree in their first 16 bytes give the same key.
  std::array<unsigned char, 16> key{};
  const UtilCodec::Bytes bytes = UtilCodec::ToUTF8Bytes(password);
  std::copy_n(bytes.begin(), std::min(bytes.size(), key.size()), key.begin());
  return key;
}

// Runs both directions; `encrypt` only selects the mode of the cipher context. Padding is on by
// default in EVP, so nothing here sets it.
UtilCodec::Bytes AesEcb(std::span<const std::uint8_t> in, std::string_view password, bool encrypt) {
  const auto key = AesKey(password);
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0) != 1)
    throw CodecError(TakeOpenSslError());
  // One spare block leaves room for the padding, which adds 1 to 16 bytes: 5 bytes encrypt to 16,
  // and 16 bytes to 32.
  UtilCodec::Bytes out(in.size() + 16);
  int len = 0, tail = 0;
  // Fed in int-sized pieces; ECB keeps no state beyond a partial block.
  std::size_t done = 0, at = 0;
  // EVP takes an int length, hence pieces of at most 1 << 30 bytes. `at` advances by what was
  // written, which can differ from what was fed while a partial block is held back. Empty input
  // goes through the loop once with n = 0.
  do {
    const int n = static_cast<int>(std::min<std::size_t>(in.size() - done, 1 << 30));
    if (EVP_CipherUpdate(ctx.get(), out.data() + at, &len, in.data() + done, n) != 1)
      throw CodecError(TakeOpenSslError());
    done += static_cast<std::size_t>(n);
    at += static_cast<std::size_t>(len);
  } while (done < in.size());
  // Encrypting, this writes the last padded block. Decrypting, it checks and strips the padding,
  // so a wrong password or an incomplete last block usually shows here and not in the updates.
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + at, &tail) != 1) {
    TakeOpenSslError();
    throw CodecError("the text does not decrypt with this password");
  }
  out.resize(at + static_cast<std::size_t>(tail));
  return out;
}

// ---- RSA keys

std::optional<std::string> XmlElement(std::string_view xml, std::string_view name) {
  // A plain text search for the first such element: tags with attributes or inner spaces are not
  // found. The brackets belong to the search text, so "D" does not hit <DP> or <DQ>.
  const std::string open = fmt::format("<{}>", name), close = fmt::format("</{}>", name);
  const std::size_t a = xml.find(open);
  if (a == std::string_view::npos) return std::nullopt;
  const std::size_t from = a + open.size();
  const std::size_t b = xml.find(close, from);
  if (b == std::string_view::npos) return std::nullopt;
  return std::string(xml.substr(from, b - from));
}

// The <RSAKeyValue> form: Base64 big-endian numbers; a private key also has
// P, Q, DP, DQ, InverseQ and D.
Pkey KeyFromXml(std::string_view xml, bool need_private) {
  // A missing element gives null, and the caller decides whether it may be missing. An element
  // that is there but empty or not Base64 raises CodecError.
  auto number = [&](std::string_view name) -> Bignum {
    const auto text = XmlElement(xml, name);
    if (!text) return nullptr;
    const UtilCodec::Bytes bytes = DecodeBase64Or(*text);
    if (bytes.empty()) throw CodecError(fmt::format("the key's {} is empty", name));
    // Big-endian: the common exponent "AQAB" decodes to the bytes 1, 0, 1, which is 65537.
    return Bignum(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
  };
  const Bignum n = number("Modulus"), e = number("Exponent");
  if (!n || !e) throw CodecError("the key has no Modulus or no Exponent");
  std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
  OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get());
  OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get());
  // Declared outside the block below because the builder holds only pointers to the numbers until
  // OSSL_PARAM_BLD_to_param runs; freed earlier, they would dangle.
  Bignum d, p, q, dp, dq, qi;
  int selection = EVP_PKEY_PUBLIC_KEY;
  if (need_private) {
    d = number("D");
    if (!d) throw CodecError("the key is not a private key (no D)");
    OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_D, d.get());
    p = number("P"), q = number("Q"), dp = number("DP"), dq = number("DQ"), qi = number("InverseQ");
    // The primes and their helper values go in as a full set of five or not at all. With one
    // missing, the key is built from the modulus and both exponents alone.
    if (p && q && dp && dq && qi) {
      OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, p.get());
      OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, q.get());
      OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, dp.get());
      OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, dq.get());
      OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, qi.get());
    }
    selection = EVP_PKEY_KEYPAIR;
  }
  std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld.get()));
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* key = nullptr;
  // The steps run in order and stop at the first failure. `key` is a raw pointer until the return
  // hands it to its owner.
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &key, selection, params.get()) != 1)
    throw CodecError(fmt::format("the key is not a usable RSA key ({})", TakeOpenSslError()));
  return Pkey(key);
}

// PEM ("-----BEGIN ...") or the Base64 of the DER bytes, as PKCS#1 or as
// SubjectPublicKeyInfo / PKCS#8.
Pkey KeyFromEncoded(std::string_view text, bool need_private) {
  // The marker may stand anywhere, so text ahead of the PEM block does no harm to the detection.
  const bool pem = text.find("-----BEGIN") != std::string_view::npos;
  auto refuse = [&] {
    return CodecError(fmt::format("the key is not an RSA {} key in XML, PEM or Base64 DER form",
                                  need_private ? "private" : "public"));
  };
  UtilCodec::Bytes der;
  if (!pem && !text::Base64Decode(text, der)) throw refuse();
  // `data` points into `text` or into `der`, and both have to outlive the decoder call; that is
  // why `der` is declared at function level.
  const unsigned char* data = pem ? reinterpret_cast<const unsigned char*>(text.data()) : der.data();
  std::size_t len = pem ? text.size() : der.size();
  EVP_PKEY* key = nullptr;
  const int selection = need_private ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY;
  // The null structure argument leaves the container open, so the one call takes PKCS#1 as well as
  // the PKCS#8 or SubjectPublicKeyInfo forms. "RSA" restricts the key type.
  std::unique_ptr<OSSL_DECODER_CTX, DecoderCtxFree> dctx(OSSL_DECODER_CTX_new_for_pkey(
      &key, pem ? "PEM" : "DER", nullptr, "RSA", selection, nullptr, nullptr));
  if (!dctx || OSSL_DECODER_from_data(dctx.get(), &data, &len) != 1 || key == nullptr) {
    TakeOpenSslError();
    throw refuse();
  }
  return Pkey(key);
}

Pkey ParseRsaKey(std::string_view text, bool need_private) {
  // White space is skipped only to see the first real character; the parsers get the whole text. A
  // "<" selects XML, and anything else, empty text included, goes to KeyFromEncoded.
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  if (i < text.size() && text[i] == '<') return KeyFromXml(text, need_private);
  return KeyFromEncoded(text, need_private);
}

}  // namespace

// Text to UTF-8, to cipher blocks, to Base64. Having no initialization vector, equal text and
// password give equal output.
std::string UtilCodec::AESEncrypt(std::string_view text, std::string_view password) {
  return text::Base64Encode(AesEcb(ToUTF8Bytes(text), password, true));
}

// Undoes AESEncrypt step by step. Bad Base64 and a failed decryption both raise CodecError, with
// different messages.
std::string UtilCodec::AESDecrypt(std::string_view text, std::string_view password) {
  return FromUTF8Bytes(AesEcb(DecodeBase64Or(text), password, false));
}

std::string UtilCodec::RSAEncrypt(std::string_view publickey, std::string_view content) {
  const Pkey key = ParseRsaKey(publickey, false);
  const Bytes plain = text::Utf16Le(text::Utf8ToUtf16(content));
  // The key size in bytes is also the size of one cipher block. A 2048-bit key has 256 bytes,
  // leaving 245 for the text, thus 122 UTF-16 units. Longer text is refused, not split.
  const std::size_t room = static_cast<std::size_t>(EVP_PKEY_get_size(key.get()));
  // PKCS#1 v1.5 takes 11 bytes of the block for its padding.
  if (room < 11 || plain.size() > room - 11)
    throw CodecError(fmt::format("{} bytes of UTF-16 are too long for this key (at most {})",
                                 plain.size(), room < 11 ? 0 : room - 11));
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
  // Goes in as the capacity of `out` and comes back as the number of bytes written.
  std::size_t len = room;
  Bytes out(room);
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_encrypt(ctx.get(), out.data(), &len, plain.data(), plain.size()) != 1)
    throw CodecError(TakeOpenSslError());
  out.resize(len);
  return text::Base64Encode(out);
}

std::string UtilCodec::RSADecrypt(std::string_view privatekey, std::string_view content) {
  // Parsed as a private key, so a public one is refused before the cipher text is even decoded.
  const Pkey key = ParseRsaKey(privatekey, true);
  const Bytes cipher = DecodeBase64Or(content);
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(EVP_PKEY_CTX_new(key.get(), nullptr));
  // The plain text is never longer than the key size, so that is capacity enough; afterwards `len`
  // holds the real length without the padding.
  std::size_t len = static_cast<std::size_t>(EVP_PKEY_get_size(key.get()));
  Bytes out(len);
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_decrypt(ctx.get(), out.data(), &len, cipher.data(), cipher.size()) != 1) {
    // OpenSSL's reasons are dropped, and every failure in this chain gets the same message.
    TakeOpenSslError();
    throw CodecError("the text does not decrypt with this key");
  }
  out.resize(len);
  return text::Utf16ToUtf8(text::FromUtf16Le(out));
}

UtilCodec::Bytes UtilCodec::DecompressGZip(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) throw CodecError("the data is empty");
  z_stream zs{};
  // Adding 16 to the window bits makes zlib accept the gzip wrapper only; bare deflate or zlib
  // data fails at the header.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) throw CodecError("zlib did not start");
  // Set up only after inflateInit2 succeeded, this frees zlib's state on each return and throw
  // below.
  struct End {
    z_stream* zs;
    ~End() { inflateEnd(zs); }
  } end{&zs};
  Bytes out;
  std::size_t fed = 0;
  unsigned char chunk[64 * 1024];
  for (;;) {
    // Refills only once the last piece is used up. avail_in is a 32-bit count on the usual
    // platforms, hence the limit of 1 << 30 per piece. The const_cast is for zlib's non-const
    // pointer; inflate only reads the input.
    if (zs.avail_in == 0 && fed < bytes.size()) {
      const std::size_t n = std::min<std::size_t>(bytes.size() - fed, 1u << 30);
      zs.next_in = const_cast<Bytef*>(bytes.data() + fed);
      zs.avail_in = static_cast<uInt>(n);
      fed += n;
    }
    zs.next_out = chunk;
    zs.avail_out = sizeof chunk;
    const int r = inflate(&zs, Z_NO_FLUSH);
    // Appends before `r` is looked at, because the call that reports the end of a member can also
    // deliver its last bytes.
    out.insert(out.end(), chunk, chunk + (sizeof chunk - zs.avail_out));
    const bool input_left = zs.avail_in > 0 || fed < bytes.size();
    if (r == Z_STREAM_END) {
      if (!input_left) return out;
      // The reset leaves the input position alone, so the next member starts at the following byte
      // and its output joins the same `out`. Trailing bytes that start no gzip member therefore
      // fail as corrupt.
      inflateReset(&zs);  // another member follows, as in concatenated gzip files
    } else if (r == Z_BUF_ERROR && !input_left) {
      // Each round offers a fresh output buffer, so no progress means that the input has run out.
      // A cut stream first returns Z_OK for its last bytes and gets here a round later.
      throw CodecError("the data ends before the gzip stream does");
    } else if (r != Z_OK) {
      throw CodecError(fmt::format("not valid gzip data ({})", zs.msg ? zs.msg : "corrupt"));
    }
  }
}

}  // namespace hestrel
