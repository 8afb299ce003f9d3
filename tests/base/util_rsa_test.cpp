/*
 * Checks Util's RSA text encryption against OpenSSL itself. One key pair is made on first use and
 * written out as PEM, bare Base64 DER and XML, so that each form must describe the same key.
 * Ciphertext is decrypted once by OpenSSL directly, to pin the padding and the UTF-16LE plain
 * text, and then by Util for each pairing of public and private forms. The last test fixes the
 * length limit and the inputs that must raise CodecError.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "base/util.h"

namespace hestrel {
namespace {

using ::testing::HasSubstr;

// One RSA key in every text form the codec reads, made with OpenSSL itself.
struct KeyForms {
  // Owned by the static in Keys() and shared by the tests, which must not free it.
  EVP_PKEY* key = nullptr;
  std::string public_pem, private_pem, public_der64, public_xml, private_xml;
};

std::string Base64(const std::vector<unsigned char>& bytes) {
  // Four characters for each started group of three bytes, plus one for the zero that
  // EVP_EncodeBlock writes at the end. For 128 bytes this is 4 * 43 + 1 = 173; the returned count
  // leaves out the zero, so the string ends up with 172.
  std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string BioText(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  // The data still belongs to the BIO, so it is copied here, before the caller frees the BIO.
  return std::string(data, static_cast<std::size_t>(n));
}

std::string Number(EVP_PKEY* key, const char* name) {
  // Starts as null so that OpenSSL allocates the number, which must then be freed here. BN_bn2bin
  // writes it with the high byte first and no leading zeros.
  BIGNUM* bn = nullptr;
  EXPECT_EQ(EVP_PKEY_get_bn_param(key, name, &bn), 1) << name;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(BN_num_bytes(bn)));
  BN_bn2bin(bn, bytes.data());
  BN_free(bn);
  return Base64(bytes);
}

const KeyForms& Keys() {
  // A static local, so the slow key generation runs once and every caller sees the same key.
  static const KeyForms forms = [] {
    KeyForms f;
    f.key = EVP_RSA_gen(1024);
    BIO* pub = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(pub, f.key);
    f.public_pem = BioText(pub);
    BIO_free(pub);
    BIO* priv = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(priv, f.key, nullptr, nullptr, 0, nullptr, nullptr);
    f.private_pem = BioText(priv);
    BIO_free(priv);
    // The Base64 body of the public PEM is the Base64 of its DER bytes.
    for (const std::string& line : [&] {
           std::vector<std::string> lines;
           std::size_t at = 0;
           while (at < f.public_pem.size()) {
             // PEM text ends each line with a line feed, so one is found for each line, and the
             // piece taken leaves it out.
             const std::size_t nl = f.public_pem.find('\n', at);
             lines.push_back(f.public_pem.substr(at, nl - at));
             at = nl + 1;
           }
           return lines;
         }()) {
      // Skips the BEGIN and END lines, leaving only the Base64 body joined into one line.
      if (line.rfind("-----", 0) != 0) f.public_der64 += line;
    }
    const std::string mod = Number(f.key, OSSL_PKEY_PARAM_RSA_N);
    const std::string exp = Number(f.key, OSSL_PKEY_PARAM_RSA_E);
    f.public_xml = "<RSAKeyValue><Modulus>" + mod + "</Modulus><Exponent>" + exp + "</Exponent></RSAKeyValue>";
    // The private form repeats the public numbers and adds the primes, the exponents and the
    // coefficient.
    f.private_xml = "<RSAKeyValue><Modulus>" + mod + "</Modulus><Exponent>" + exp + "</Exponent><P>" +
                    Number(f.key, OSSL_PKEY_PARAM_RSA_FACTOR1) + "</P><Q>" +
                    Number(f.key, OSSL_PKEY_PARAM_RSA_FACTOR2) + "</Q><DP>" +
                    Number(f.key, OSSL_PKEY_PARAM_RSA_EXPONENT1) + "</DP><DQ>" +
                    Number(f.key, OSSL_PKEY_PARAM_RSA_EXPONENT2) + "</DQ><InverseQ>" +
                    Number(f.key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1) + "</InverseQ><D>" +
                    Number(f.key, OSSL_PKEY_PARAM_RSA_D) + "</D></RSAKeyValue>";
    return f;
  }();
  return forms;
}

// Decrypts with OpenSSL directly, so the padding and the UTF-16LE plain text
// are checked without the codec's own decryption.
std::vector<unsigned char> RawDecrypt(const std::string& base64) {
  // Decoding gives three bytes for four characters, so this is more than enough: the 172
  // characters of a block decode to 129 bytes, the last of them only padding.
  std::vector<unsigned char> cipher(base64.size());
  const int n = EVP_DecodeBlock(cipher.data(), reinterpret_cast<const unsigned char*>(base64.data()),
                                static_cast<int>(base64.size()));
  // EVP_DecodeBlock counts the padding as zero bytes; a 1024-bit block is 128.
  cipher.resize(std::min<std::size_t>(static_cast<std::size_t>(n), 128));
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(Keys().key, nullptr);
  EVP_PKEY_decrypt_init(ctx);
  // Must follow the init call, which sets up the operation that the padding applies to.
  EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
  std::vector<unsigned char> plain(128);
  // Holds the room in the buffer going in and the real plain length coming out, to which the
  // buffer is then cut.
  std::size_t len = plain.size();
  EXPECT_EQ(EVP_PKEY_decrypt(ctx, plain.data(), &len, cipher.data(), cipher.size()), 1);
  EVP_PKEY_CTX_free(ctx);
  plain.resize(len);
  return plain;
}

TEST(UtilRsa, EncryptsTheUtf16LeBytesWithPkcs1Padding) {
  const std::string cipher = Util::RSAEncrypt(Keys().public_pem, "Ab中");
  EXPECT_EQ(cipher.size(), 172u);  // 128 bytes as Base64
  // U+4E2D is stored low byte first, and there is neither a byte order mark nor a closing zero.
  const std::vector<unsigned char> utf16le = {'A', 0, 'b', 0, 0x2D, 0x4E};
  EXPECT_EQ(RawDecrypt(cipher), utf16le);
}

TEST(UtilRsa, EveryKeyFormRoundTrips) {
  const KeyForms& k = Keys();
  const std::string text = "登录令牌 token-42";
  // Three public forms by two private ones give six pairs, so a form that is read wrongly fails in
  // each of its pairs.
  for (const std::string* pub : {&k.public_pem, &k.public_der64, &k.public_xml}) {
    for (const std::string* priv : {&k.private_pem, &k.private_xml}) {
      EXPECT_EQ(Util::RSADecrypt(*priv, Util::RSAEncrypt(*pub, text)), text);
    }
  }
  // Padding is random: the same text encrypts differently each time.
  EXPECT_NE(Util::RSAEncrypt(k.public_pem, text), Util::RSAEncrypt(k.public_pem, text));
}

TEST(UtilRsa, RefusesWhatItCannotDo) {
  const KeyForms& k = Keys();
  // 1024 bits hold 117 bytes after padding: 58 UTF-16 units.
  EXPECT_NO_THROW(Util::RSAEncrypt(k.public_pem, std::string(58, 'x')));
  try {
    // 59 units are 118 bytes, one more than the 128 - 11 = 117 that fit; 58 units are 116.
    Util::RSAEncrypt(k.public_pem, std::string(59, 'x'));
    FAIL() << "no error";
  } catch (const CodecError& e) {
    EXPECT_THAT(e.what(), HasSubstr("too long"));
  }
  // The refused inputs in turn: text that is no key, XML without a modulus, a public key used to
  // decrypt, Base64 far shorter than a 128-byte block, and text that is not Base64.
  EXPECT_THROW(Util::RSAEncrypt("not a key", "x"), CodecError);
  EXPECT_THROW(Util::RSAEncrypt("<RSAKeyValue><Exponent>AQAB</Exponent></RSAKeyValue>", "x"), CodecError);
  EXPECT_THROW(Util::RSADecrypt(k.public_xml, Util::RSAEncrypt(k.public_xml, "x")), CodecError);
  EXPECT_THROW(Util::RSADecrypt(k.private_pem, "bm90IGEgY2lwaGVy"), CodecError);
  EXPECT_THROW(Util::RSADecrypt(k.private_pem, "***"), CodecError);
}

}  // namespace
}  // namespace hestrel
