#pragma once

// Certificates made on the spot for the loopback TLS tests: a throwaway
// authority and a server certificate it signs, so no test depends on a key
// kept in the tree or on the machine's trust store.

#include <string>
#include <string_view>

namespace hestrel::test {

struct TestCertificate {
  std::string authorityPem;    // the authority's certificate: what a client trusts
  std::string certificatePem;  // the server's certificate, signed by the authority
  std::string keyPem;          // the server's private key
};

// `names` is the server certificate's subject alternative names in OpenSSL's
// form, e.g. "IP:127.0.0.1,DNS:localhost". Valid from a minute ago for a day.
// Throws std::runtime_error when OpenSSL refuses a step.
TestCertificate MakeTestCertificate(std::string_view names);

}  // namespace hestrel::test
