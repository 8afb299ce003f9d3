/*
 * Each accepted connection serves one request through a chain of asynchronous steps: an optional
 * TLS handshake, the head, the body, the lookup in the routes, then the answer's head and its body
 * in pieces. All of that runs on the one io thread, and the handler that is pending keeps its
 * connection alive. Routes and TLS settings are filled in before the thread starts and are not
 * changed afterwards, so they need no lock. The request logs are shared with the test's thread and
 * are guarded by the mutex.
 */
#include "support/http_test_server.h"

#include <utility>  // before Asio: its coroutine header needs std::exchange

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <sstream>
#include <thread>
#include <type_traits>
#include <vector>

namespace hestrel::test {

namespace asio = boost::asio;
namespace ssl = asio::ssl;
using asio::ip::tcp;

namespace {

// A status outside the table gets the placeholder "Status", so the answer still has a complete
// status line.
const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 302: return "Found";
    case 416: return "Range Not Satisfiable";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

// The value of header `name` in a request head, "" when absent.
std::string Header(const std::string& head, std::string_view name) {
  auto lower = [](std::string t) {
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return std::tolower(c); });
    return t;
  };
  // The leading line break ties the match to the start of a line: "Range" does not match inside
  // "Content-Range", and the request line is never taken for a header.
  const std::string key = "\r\n" + lower(std::string(name)) + ":";
  // Lowercasing keeps the length, so the offset found in the lowered copy also fits `head`, from
  // which the value is cut with its case intact.
  const auto at = lower(head).find(key);
  if (at == std::string::npos) return "";
  auto from = at + key.size();
  while (from < head.size() && head[from] == ' ') ++from;
  return head.substr(from, head.find("\r\n", from) - from);
}

}  // namespace

// Member order matters: `io` comes first so that it outlives the acceptor, the timer and the held
// connections, and `port` follows the acceptor it asks.
struct HttpTestServer::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  asio::steady_timer lifetime{io};
  std::map<std::string, Reply> routes;
  std::unique_ptr<ssl::context> tls;             // null: plain HTTP
  std::vector<std::shared_ptr<void>> held;       // silent connections, io thread only
  std::uint16_t port = acceptor.local_endpoint().port();
  std::atomic<int> connections{0};
  mutable std::mutex lock;
  std::vector<std::string> ranges;  // under lock
  std::vector<Request> requests;    // under lock
  std::thread thread;

  // One connection over a plain socket or a TLS stream.
  template <typename Stream>
  struct Connection : std::enable_shared_from_this<Connection<Stream>> {
    static constexpr bool kTls = !std::is_same_v<Stream, tcp::socket>;
    Impl& server;
    Stream stream;
    asio::streambuf request;
    std::string head;    // the request's line and headers
    std::string answer;  // the status line and headers
    std::string body;    // what follows them
    std::size_t sent = 0;
    Reply reply;
    asio::steady_timer pause;

    template <typename... StreamArgs>
    Connection(Impl& s, StreamArgs&&... args) : server(s), stream(std::forward<StreamArgs>(args)...), pause(s.io) {}

    tcp::socket& Socket() {
      if constexpr (kTls) return stream.next_layer();
      else return stream;
    }

    // Separate from the constructor because shared_from_this works only once a shared_ptr owns the
    // object.
    void Start() {
      auto self = this->shared_from_this();
      if constexpr (kTls) {
        stream.async_handshake(ssl::stream_base::server, [self](boost::system::error_code ec) {
          if (ec) return;  // the client refused us, or we it
          self->Read();
        });
      } else {
        Read();
      }
    }

    void Read() {
      auto self = this->shared_from_this();
      asio::async_read_until(stream, request, "\r\n\r\n", [self](boost::system::error_code ec, std::size_t n) {
        if (!ec) self->ReadBody(n);
      });
    }

    // The rest of the request: as many bytes as its Content-Length says,
    // some of which the head's read may have taken already.
    void ReadBody(std::size_t headSize) {
      // The read up to the blank line may have taken body bytes too. Nothing is consumed from
      // `request`, so `headSize` still marks where the body starts after a second read. With a
      // 120-byte head, a Content-Length of 50 and 150 bytes buffered, 30 are there and 20 more are
      // read.
      const std::string all(asio::buffers_begin(request.data()), asio::buffers_end(request.data()));
      head = all.substr(0, headSize);
      const std::string length = Header(head, "Content-Length");
      const std::size_t want = length.empty() ? 0 : std::stoul(length);
      const std::size_t have = all.size() - headSize;
      // Also covers a request without a body, and keeps `want - have` below from wrapping around.
      if (have >= want) return Answer(all.substr(headSize, want));
      auto self = this->shared_from_this();
      asio::async_read(stream, request, asio::transfer_exactly(want - have),
                       [self, headSize, want](boost::system::error_code ec, std::size_t) {
                         if (ec) return;
                         const std::string rest(asio::buffers_begin(self->request.data()),
                                                asio::buffers_end(self->request.data()));
                         self->Answer(rest.substr(headSize, want));
                       });
    }

    void Answer(std::string requestBody) {
      std::istringstream in(head);
      std::string method, target;
      in >> method >> target;
      const std::string path = target.substr(0, target.find('?'));  // routes are paths; a query does not pick another
      const std::string range = Header(head, "Range");
      {
        // Logged before the lookup and before a byte of the answer goes out: 404s and silent
        // replies are recorded too, and a test that has its answer finds its request here. Both
        // lists grow together, so equal indexes mean the same request.
        std::lock_guard g(server.lock);
        server.ranges.push_back(range);
        server.requests.push_back(Request{method, target, head, std::move(requestBody)});
      }
      const auto it = server.routes.find(path);
      reply = it != server.routes.end() ? it->second : Reply{404, ""};
      if (reply.silent) {
        // No operation is pending from here on, so this reference alone keeps the socket open.
        server.held.push_back(this->shared_from_this());
        return;
      }
      int status = reply.status;
      body = reply.body;
      std::string more;
      if (reply.ranges && range.rfind("bytes=", 0) == 0) {
        // Only the start is used; an end given after the dash is ignored. For a 10-byte body,
        // "bytes=4-" yields 206 with "bytes 4-9/10" and 6 bytes, while "bytes=10-" yields 416 and
        // an empty body.
        const std::size_t from = std::stoul(range.substr(6));
        if (from >= reply.body.size()) {
          status = 416;
          body.clear();
        } else {
          status = 206;
          more = "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(reply.body.size() - 1) + "/" +
                 std::to_string(reply.body.size()) + "\r\n";
          body = reply.body.substr(from);
        }
      }
      answer = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n" + more + reply.headers;
      // Computed before the cut below, so a 100-byte body with `dropAfter` 30 announces 100 and
      // sends 30. `extra` is likewise not counted.
      if (!reply.noLength) answer += "Content-Length: " + std::to_string(body.size()) + "\r\n";
      answer += "Connection: close\r\n\r\n";
      if (reply.dropAfter > 0 && reply.dropAfter < body.size()) body.resize(reply.dropAfter);
      body += reply.extra;
      auto self = this->shared_from_this();
      // `answer` and `body` are members because the buffers must stay valid until the write
      // completes; `self` sees to that.
      asio::async_write(stream, asio::buffer(answer), [self](boost::system::error_code ec, std::size_t) {
        if (!ec) self->SendMore();
      });
    }

    // The body, in pieces with pauses when the reply asks for them.
    void SendMore() {
      if (sent >= body.size()) return Finish();
      // A 10-byte body with a chunk of 4 goes out as 4, 4 and 2, with no pause after the last.
      // Without a chunk size it is a single write, so `pauseMs` has no effect.
      const std::size_t n = reply.chunk ? std::min(reply.chunk, body.size() - sent) : body.size() - sent;
      auto self = this->shared_from_this();
      asio::async_write(stream, asio::buffer(body.data() + sent, n), [self, n](boost::system::error_code ec, std::size_t) {
        if (ec) return;
        self->sent += n;
        if (self->reply.pauseMs > 0 && self->sent < self->body.size()) {
          self->pause.expires_after(std::chrono::milliseconds(self->reply.pauseMs));
          self->pause.async_wait([self](boost::system::error_code e) {
            if (!e) self->SendMore();
          });
        } else {
          self->SendMore();
        }
      });
    }

    void Finish() {
      if (reply.holdOpen) {
        server.held.push_back(this->shared_from_this());
        return;
      }
      if constexpr (kTls) {
        auto self = this->shared_from_this();
        // Ends the TLS session before the socket goes down; the result does not matter, as Close
        // follows either way.
        stream.async_shutdown([self](boost::system::error_code) { self->Close(); });
      } else {
        Close();
      }
    }

    // Ends both directions; the descriptor itself is closed when the last reference to the
    // connection goes.
    void Close() {
      boost::system::error_code ignored;
      Socket().shutdown(tcp::socket::shutdown_both, ignored);
    }
  };

  void Accept() {
    acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
      if (ec) return;
      // Counted before any handshake, so clients that refuse the certificate are included.
      ++connections;
      if (tls) {
        std::make_shared<Connection<ssl::stream<tcp::socket>>>(*this, std::move(socket), *tls)->Start();
      } else {
        std::make_shared<Connection<tcp::socket>>(*this, std::move(socket))->Start();
      }
      // Accepts the next client at once, without waiting for the connection just started. An
      // accept error ends the chain.
      Accept();
    });
  }

  // The accept and the timer are set up before the thread starts, since `io.run()` returns at once
  // when it has no work.
  void Run(std::chrono::seconds life) {
    Accept();
    lifetime.expires_after(life);
    lifetime.async_wait([this](boost::system::error_code ec) {
      if (!ec) io.stop();
    });
    thread = std::thread([this] { io.run(); });
  }
};

HttpTestServer::HttpTestServer(std::map<std::string, Reply> routes, std::chrono::seconds lifetime)
    : impl_(std::make_unique<Impl>()) {
  impl_->routes = std::move(routes);
  impl_->Run(lifetime);
}

HttpTestServer::HttpTestServer(std::map<std::string, Reply> routes, Tls tls, std::chrono::seconds lifetime)
    : impl_(std::make_unique<Impl>()) {
  // Everything Accept reads must be in place before Run. A certificate or key that does not load
  // throws here, before there is a thread to join.
  impl_->routes = std::move(routes);
  impl_->tls = std::make_unique<ssl::context>(ssl::context::tls_server);
  impl_->tls->use_certificate_chain(asio::buffer(tls.certificatePem));
  impl_->tls->use_private_key(asio::buffer(tls.keyPem), ssl::context::pem);
  impl_->Run(lifetime);
}

// The join must come before `impl_` is destroyed, because handlers use its members. It also works
// after the lifetime has run out, as the finished thread is still joinable.
HttpTestServer::~HttpTestServer() {
  impl_->io.stop();
  impl_->thread.join();
}

std::uint16_t HttpTestServer::Port() const { return impl_->port; }

std::string HttpTestServer::Url(std::string_view path) const {
  return (impl_->tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(Port()) + std::string(path);
}

int HttpTestServer::Connections() const { return impl_->connections.load(); }

// Returns a copy made under the lock, so the caller can read it while requests keep coming in.
std::vector<std::string> HttpTestServer::Ranges() const {
  std::lock_guard g(impl_->lock);
  return impl_->ranges;
}

std::vector<HttpTestServer::Request> HttpTestServer::Requests() const {
  std::lock_guard g(impl_->lock);
  return impl_->requests;
}

// Qualified because the member's own name hides the free function.
std::string HttpTestServer::Request::Header(std::string_view name) const { return test::Header(head, name); }

// Port 0 makes the system pick a free one; the probe closes on return, after its port has been
// read.
std::uint16_t HttpTestServer::UnusedPort() {
  asio::io_context io;
  tcp::acceptor probe(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return probe.local_endpoint().port();
}

}  // namespace hestrel::test
