#pragma once

// A loopback HTTP server for the web client tests: 127.0.0.1 only, one io
// thread of its own, answers requests (any method) from a table of paths,
// keeps what each request sent and stops by itself
// after its lifetime even when a test forgets it. Given a certificate and its
// key (see test_certificate.h) it speaks HTTPS instead.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace hestrel::test {

class HttpTestServer {
 public:
  struct Reply {
    int status = 200;
    std::string body{};
    bool silent = false;  // read the request, then hold the connection open unanswered
    // Answers "Range: bytes=N-" with 206 and the rest (416 from the end on);
    // off: the whole body with the status above, whatever was asked.
    bool ranges = false;
    bool noLength = false;      // no Content-Length: the body ends when the connection does
    std::size_t dropAfter = 0;  // when set, the body stops after this many bytes
    std::string extra{};        // bytes sent after the announced body
    std::size_t chunk = 0;      // when set, the body goes out in pieces of this size ...
    int pauseMs = 0;            // ... with this pause between them
    bool holdOpen = false;      // after the body (or the drop point), keep the connection open
    std::string headers{};      // more header lines for the answer, each ending in "\r\n"
  };

  // A request as it came: its method, its target (query included), its head
  // (the request line and the headers) and its body (by its Content-Length).
  struct Request {
    std::string method;
    std::string target;
    std::string head;
    std::string body;
    // The value of header `name` (any case), "" when it had none.
    std::string Header(std::string_view name) const;
  };

  struct Tls {
    std::string certificatePem;  // the chain the server presents, its own first
    std::string keyPem;
  };

  // Paths not in `routes` get a 404 with an empty body.
  explicit HttpTestServer(std::map<std::string, Reply> routes,
                          std::chrono::seconds lifetime = std::chrono::seconds(60));
  HttpTestServer(std::map<std::string, Reply> routes, Tls tls,
                 std::chrono::seconds lifetime = std::chrono::seconds(60));
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  std::uint16_t Port() const;
  // "http://127.0.0.1:<port>" + path ("https://" with TLS).
  std::string Url(std::string_view path) const;
  int Connections() const;  // accepted so far
  // The "Range" header of every request so far ("" when it had none).
  std::vector<std::string> Ranges() const;
  // Every request so far, in the order they were read.
  std::vector<Request> Requests() const;

  // A loopback port nothing listens on (bound once, then closed).
  static std::uint16_t UnusedPort();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace hestrel::test
