/*
 * Builds with OpenSSL a self-signed P-256 authority and a server certificate signed with that
 * authority's key, and returns both as PEM text with the server's private key. MakeTestCertificate
 * takes each certificate through the same order: key, fields, extensions, then the signature,
 * which covers everything set before it. Check turns a failed OpenSSL call into an exception, and
 * the owning pointers free what exists by then. The authority's private key is not returned and
 * goes when the call ends.
 */
#include "support/test_certificate.h"

#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace hestrel::test {

namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

// The text comes from the oldest entry in this thread's OpenSSL error queue; `step` tells which
// call failed.
void Check(bool ok, const char* step) {
  if (ok) return;
  char why[256] = {};
  ERR_error_string_n(ERR_get_error(), why, sizeof why);
  throw std::runtime_error(std::string("test certificate: ") + step + ": " + why);
}

Key NewKey() {
  Key key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "key");
  return key;
}

// The context lets a value refer to both certificates: "hash" is computed from the subject's
// public key, "keyid:always" takes the issuer's key identifier.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  Check(ext != nullptr, "extension");
  const int added = X509_add_ext(cert, ext, -1);
  // X509_add_ext stores a copy, so this one is freed here, before Check can throw.
  X509_EXTENSION_free(ext);
  Check(added == 1, "extension");
}

// An unsigned certificate for `key` named `common_name`, issued by `issuer`
// (itself when null).
Cert NewCertificate(EVP_PKEY* key, const char* common_name, X509* issuer, long serial) {
  Cert cert(X509_new());
  Check(cert != nullptr, "certificate");
  X509* c = cert.get();
  // The field counts from zero: 2 means X.509 v3, the version that has extensions.
  Check(X509_set_version(c, 2) == 1, "version");
  Check(ASN1_INTEGER_set(X509_get_serialNumber(c), serial) == 1, "serial");
  Check(X509_gmtime_adj(X509_getm_notBefore(c), -60) != nullptr, "validity");
  Check(X509_gmtime_adj(X509_getm_notAfter(c), 24L * 3600) != nullptr, "validity");
  Check(X509_set_pubkey(c, key) == 1, "public key");
  X509_NAME* name = X509_get_subject_name(c);
  Check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name),
                                   -1, -1, 0) == 1,
        "name");
  Check(X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : name) == 1, "issuer");
  return cert;
}

// X509_sign returns the signature's size, so success is above 0, not equal to 1.
void Sign(X509* cert, EVP_PKEY* key) { Check(X509_sign(cert, key, EVP_sha256()) > 0, "signature"); }

std::string Pem(const std::function<int(BIO*)>& write) {
  Bio bio(BIO_new(BIO_s_mem()));
  Check(bio && write(bio.get()) == 1, "PEM");
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  // The bytes belong to the BIO, which is freed on return, so they are copied out.
  return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

TestCertificate MakeTestCertificate(std::string_view names) {
  Key ca_key = NewKey();
  Cert ca = NewCertificate(ca_key.get(), "hestrel test authority", nullptr, 1);
  AddExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  // Has to be there before the server certificate's "keyid:always" below, which reads it from the
  // authority.
  AddExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  Sign(ca.get(), ca_key.get());

  Key key = NewKey();
  Cert cert = NewCertificate(key.get(), "hestrel test server", ca.get(), 2);
  AddExtension(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
  AddExtension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  AddExtension(cert.get(), ca.get(), NID_subject_alt_name, std::string(names));
  AddExtension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  Sign(cert.get(), ca_key.get());

  TestCertificate out;
  out.authorityPem = Pem([&](BIO* b) { return PEM_write_bio_X509(b, ca.get()); });
  out.certificatePem = Pem([&](BIO* b) { return PEM_write_bio_X509(b, cert.get()); });
  out.keyPem = Pem([&](BIO* b) { return PEM_write_bio_PrivateKey(b, key.get(), nullptr, nullptr, 0, nullptr, nullptr); });
  return out;
}

}  // namespace hestrel::test
