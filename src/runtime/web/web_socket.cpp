#include "runtime/web/web_socket.h"

#include <utility>  // before Asio: its coroutine header needs std::exchange

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <cstring>
#include <thread>
#include <type_traits>

#include "runtime/core/component.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/world.h"
#include "runtime/web/ws_frame.h"

namespace hestrel::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using boost::system::error_code;

void LogWebSocketHandlerFailure(const char* what) {
  Log::Error(std::string("Exception in WebSocket event handler: ") + what);
}

struct WebSocket::Event {
  enum class Kind { Open, Text, Binary, Closed, Error } kind;
  std::shared_ptr<WebSocket> socket;
  std::uint16_t code = 0;
  std::string text{};
  std::vector<std::uint8_t> bytes{};
};

namespace {

// The io thread every socket runs on, and the events waiting for the main
// thread. Never destroyed: sockets may still run while the process exits.
struct Service {
  asio::io_context io{1};
  asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
  std::mutex mutex;
  std::deque<WebSocket::Event> pending;
  std::atomic<std::size_t> pendingCount{0};  // pending.size(), read without the lock
  std::thread thread{[this] { io.run(); }};

  static Service& Get() {
    static Service* service = new Service;
    return *service;
  }
};

std::atomic<std::uint64_t> g_nextId{1};
std::atomic<std::size_t> g_openConnections{0};

// Calls the pump once a frame from the current world.
class WebSocketUpdater final : public Behaviour {
 public:
  void Update() override { WebSocket::DeliverPending(); }
};

void EnsureUpdater() {
  static Handle<WebSocketUpdater> updater;
  World* world = World::current();
  if (!world || updater.alive()) return;
  GameObject* go = GameObject::Create("WebSocketUpdater");
  DontDestroyOnLoad(go);
  updater = go->AddComponent<WebSocketUpdater>();
}

std::string Lower(std::string t) {
  std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return t;
}

// Splits "ws[s]://[user@]host[:port][/path][?query][#fragment]". Null when it
// is not such a URL.
std::optional<WebSocket::Endpoint> ParseUrl(const std::string& url) {
  const auto sep = url.find("://");
  if (sep == std::string::npos) return std::nullopt;
  const std::string scheme = Lower(url.substr(0, sep));
  WebSocket::Endpoint e;
  if (scheme == "wss") {
    e.tls = true;
  } else if (scheme != "ws") {
    return std::nullopt;
  }
  std::string rest = url.substr(sep + 3);
  if (const auto hash = rest.find('#'); hash != std::string::npos) rest.resize(hash);
  const auto pathAt = rest.find_first_of("/?");
  std::string authority = rest.substr(0, pathAt);
  e.target = pathAt == std::string::npos ? "/" : rest.substr(pathAt);
  if (e.target.front() == '?') e.target.insert(0, "/");
  if (const auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  std::string port;
  if (!authority.empty() && authority.front() == '[') {
    const auto close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    e.host = authority.substr(1, close - 1);
    const std::string after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      port = after.substr(1);
    }
    error_code ec;
    asio::ip::make_address_v6(e.host, ec);
    if (ec) return std::nullopt;
  } else {
    const auto colon = authority.find(':');
    e.host = authority.substr(0, colon);
    if (colon != std::string::npos) port = authority.substr(colon + 1);
  }
  if (e.host.empty()) return std::nullopt;
  for (unsigned char c : e.host) {
    if (std::isspace(c) || c == '/' || c == '\\') return std::nullopt;
  }
  if (port.empty()) {
    e.port = e.tls ? "443" : "80";
  } else {
    if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) {
      return std::nullopt;
    }
    const int n = std::stoi(port);
    if (n < 1 || n > 65535) return std::nullopt;
    e.port = port;
  }
  return e;
}

std::string Describe(const error_code& ec) {
  if (ec == beast::error::timeout) return "Timed out";
  if (ec == asio::error::eof) return "Connection closed without a close frame";
  return ec.message();
}

}  // namespace

// The io thread's side of one socket. It holds the socket from the open to
// its last event, so that event still reaches the handlers.
struct WebSocket::Connection : std::enable_shared_from_this<Connection> {
  Connection(std::shared_ptr<WebSocket> owner, Options options)
      : owner_(std::move(owner)), options_(std::move(options)) {
    ++g_openConnections;
  }
  virtual ~Connection() {
    if (!countedOut_) --g_openConnections;
  }
  virtual void Start(bool autoPing, int pingFrequency) = 0;

  // What the main thread asked for since the io thread last looked: sends
  // and a close, in order. Taken by one task on the io thread, so a frame's
  // sends reach the socket together and leave in one write.
  struct Outgoing {
    enum class Kind : std::uint8_t { Binary, Text, Close } kind;
    std::vector<std::uint8_t> bytes;
  };
  // Main thread; true when the io thread must be told.
  bool Queue(Outgoing out) {
    std::lock_guard lock(outMutex_);
    outbox_.push_back(std::move(out));
    if (drainPosted_) return false;
    drainPosted_ = true;
    return true;
  }
  // Io thread.
  void Drain() {
    std::vector<Outgoing> batch;
    {
      std::lock_guard lock(outMutex_);
      batch.swap(outbox_);
      drainPosted_ = false;
    }
    for (Outgoing& o : batch) {
      if (o.kind == Outgoing::Kind::Close) {
        Close();
      } else {
        Write(o.kind == Outgoing::Kind::Text, std::move(o.bytes));
      }
    }
    Flush();
  }

 protected:
  // Io thread: what a batch of work gives waits in `staged_` and goes to the
  // main thread's queue under one lock.
  void Stage(Event event) {
    if (ended_ || !owner_) return;
    const bool last = event.kind == Event::Kind::Closed || event.kind == Event::Kind::Error;
    event.socket = last ? std::move(owner_) : owner_;
    staged_.push_back(std::move(event));
    if (last) ended_ = true;
  }
  void Publish() {
    if (staged_.empty()) return;
    Service& s = Service::Get();
    std::lock_guard lock(s.mutex);
    for (Event& e : staged_) s.pending.push_back(std::move(e));
    s.pendingCount.store(s.pending.size(), std::memory_order_release);
    staged_.clear();
    if (ended_ && !countedOut_) {
      // Counted out once its last event waits: a count of 0 with nothing
      // pending means every end has been delivered.
      countedOut_ = true;
      --g_openConnections;
    }
  }
  void Emit(Event event) {
    Stage(std::move(event));
    Publish();
  }
  void Fail(const std::string& why) { Emit(Event{Event::Kind::Error, nullptr, 0, why}); }
  void Closed(std::uint16_t code, std::string reason) {
    Emit(Event{Event::Kind::Closed, nullptr, code, std::move(reason)});
  }

  // The main thread's asks, in order; Flush after the batch.
  virtual void Close() = 0;
  virtual void Write(bool text, std::vector<std::uint8_t> bytes) = 0;
  virtual void Flush() = 0;

  std::shared_ptr<WebSocket> owner_;
  Options options_;
  bool ended_ = false;  // the last event is staged

 private:
  std::vector<Event> staged_;
  bool countedOut_ = false;
  std::mutex outMutex_;
  std::vector<Outgoing> outbox_;
  bool drainPosted_ = false;
};

namespace {

// Concrete executors throughout: no type-erased executor on the hot path.
using Executor = asio::io_context::executor_type;
using TcpStream = beast::basic_stream<tcp, Executor>;
using Timer = asio::basic_waitable_timer<std::chrono::steady_clock, asio::wait_traits<std::chrono::steady_clock>,
                                         Executor>;

// An ssl context for the client side that verifies the chain and the host.
std::unique_ptr<ssl::context> ClientTls(const std::string& caFile) {
  auto ctx = std::make_unique<ssl::context>(ssl::context::tls_client);
  ctx->set_verify_mode(ssl::verify_peer);
  if (caFile.empty()) {
    ctx->set_default_verify_paths();
  } else {
    ctx->load_verify_file(caFile);
  }
  return ctx;
}

std::string Base64(const unsigned char* data, std::size_t n) {
  std::string out(4 * ((n + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(n));
  out.resize(static_cast<std::size_t>(written));
  return out;
}

// The Sec-WebSocket-Accept a server gives for `key`.
std::string AcceptFor(const std::string& key) {
  const std::string joined = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest);
  return Base64(digest, sizeof digest);
}

// Whether a comma-separated header value holds `token`, in any case.
bool HasToken(beast::string_view value, beast::string_view token) {
  for (const auto& t : beast::http::token_list{value}) {
    if (beast::iequals(t, token)) return true;
  }
  return false;
}

// The client's side of the protocol over a TCP stream (plain) or a TLS one
// over it: the upgrade, then the frames both ways. Reads take whatever the
// socket has, every whole frame in it is parsed at once and the events they
// give reach the main thread together; the frames written (messages, pongs,
// pings, the close) are masked into one buffer, one socket write out at a
// time, what is framed meanwhile going in the next.
template <bool Tls>
class Conn final : public WebSocket::Connection {
 public:
  using Stream = std::conditional_t<Tls, beast::ssl_stream<TcpStream>, TcpStream>;

  // Bytes asked of the socket per read, beyond what a frame still wants.
  static constexpr std::size_t kReadChunk = 64u << 10;

  Conn(std::shared_ptr<WebSocket> owner, WebSocket::Endpoint endpoint, WebSocket::Options options)
      : Connection(std::move(owner), std::move(options)),
        endpoint_(std::move(endpoint)),
        tls_(Tls ? ClientTls(options_.caFile) : nullptr),
        resolver_(Service::Get().io),
        stream_(MakeStream()),
        parser_(options_.maxMessage),
        pingTimer_(Service::Get().io),
        closeTimer_(Service::Get().io) {}

  void Start(bool autoPing, int pingFrequency) override {
    autoPing_ = autoPing && pingFrequency > 0;
    pingFrequency_ = std::chrono::milliseconds(pingFrequency);
    if (closeAsked_) return Closed(1000, "");
    deadline_ = std::chrono::steady_clock::now() + options_.openTimeout;
    resolver_.async_resolve(endpoint_.host, endpoint_.port,
                            [self = Self()](error_code ec, tcp::resolver::results_type results) {
                              self->OnResolve(ec, std::move(results));
                            });
  }

 private:
  enum : std::uint8_t { kText = 0x1, kBinary = 0x2, kClose = 0x8, kPing = 0x9, kPong = 0xa };

  void Close() override {
    if (ended_ || closeAsked_) return;
    closeAsked_ = true;
    if (!open_) {
      // Stop the open where it is; its completion reports the close.
      resolver_.cancel();
      Abort();
      return;
    }
    // After the messages sent before it; then the server's close frame is
    // awaited (bounded) and reported.
    SendClose(1000);
  }

  void Write(bool text, std::vector<std::uint8_t> bytes) override {
    if (!open_ || ended_ || closeSent_) return;
    AppendFrame(text ? kText : kBinary, bytes.data(), bytes.size());
  }

  void Flush() override { WriteNext(); }

  // One whole frame (FIN set, masked as a client's must be) at the end of
  // the frames waiting to be written.
  void AppendFrame(std::uint8_t opcode, const std::uint8_t* payload, std::size_t size) {
    const std::uint64_t n = size;
    std::uint8_t head[14];
    std::size_t h = 0;
    head[h++] = static_cast<std::uint8_t>(0x80 | opcode);
    if (n < 126) {
      head[h++] = static_cast<std::uint8_t>(0x80 | n);
    } else if (n <= 0xffff) {
      head[h++] = 0x80 | 126;
      head[h++] = static_cast<std::uint8_t>(n >> 8);
      head[h++] = static_cast<std::uint8_t>(n);
    } else {
      head[h++] = 0x80 | 127;
      for (int i = 7; i >= 0; --i) head[h++] = static_cast<std::uint8_t>(n >> (8 * i));
    }
    const std::uint32_t key = static_cast<std::uint32_t>(mask_());
    std::memcpy(head + h, &key, 4);
    const std::uint8_t* k = head + h;
    h += 4;
    const std::size_t at = framed_.size();
    framed_.resize(at + h + n);
    std::uint8_t* out = framed_.data() + at;
    std::memcpy(out, head, h);
    out += h;
    std::uint64_t k8;  // the key four times over, in byte order
    std::memcpy(&k8, k, 4);
    std::memcpy(reinterpret_cast<std::uint8_t*>(&k8) + 4, k, 4);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
      std::uint64_t v;
      std::memcpy(&v, payload + i, 8);
      v ^= k8;
      std::memcpy(out + i, &v, 8);
    }
    for (; i < n; ++i) out[i] = payload[i] ^ k[i & 3];
  }

  // Our close frame (no code when `code` is 1005), after which nothing more
  // is sent; the connection ends once the server has closed it too.
  void SendClose(std::uint16_t code) {
    if (closeSent_) return;
    closeSent_ = true;
    std::uint8_t payload[2] = {static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code)};
    AppendFrame(kClose, payload, code == 1005 ? 0 : 2);
    closeTimer_.expires_after(std::max(options_.openTimeout, std::chrono::milliseconds(1)));
    closeTimer_.async_wait([self = Self()](error_code ec) {
      if (ec) return;
      // The server never finished the close: it is over all the same.
      self->Closed(1006, Describe(beast::error::timeout));
      self->Abort();
    });
  }

  Stream MakeStream() {
    if constexpr (Tls) {
      return Stream(Service::Get().io, *tls_);
    } else {
      return Stream(Service::Get().io);
    }
  }

  TcpStream& Tcp() { return beast::get_lowest_layer(stream_); }

  std::shared_ptr<Conn> Self() { return std::static_pointer_cast<Conn>(shared_from_this()); }

  // A failure of the open, unless a Close stopped it.
  bool Stopped(const error_code& ec, const char* step) {
    if (closeAsked_) {
      Closed(1000, "");
      Abort();
      return true;
    }
    if (ec) {
      Fail(std::string(step) + ": " + Describe(ec));
      Abort();
      return true;
    }
    return false;
  }

  void OnResolve(error_code ec, tcp::resolver::results_type results) {
    if (Stopped(ec, "Lookup failed")) return;
    // Connect, TLS and the upgrade share the open's deadline.
    Tcp().expires_at(deadline_);
    Tcp().async_connect(results, [self = Self()](error_code e, const tcp::endpoint&) { self->OnConnect(e); });
  }

  void OnConnect(error_code ec) {
    if (Stopped(ec, "Connect failed")) return;
    error_code ignored;
    Tcp().socket().set_option(tcp::no_delay(true), ignored);
    if constexpr (Tls) {
      error_code notAddress;
      asio::ip::make_address(endpoint_.host, notAddress);
      if (notAddress) SSL_set_tlsext_host_name(stream_.native_handle(), endpoint_.host.c_str());
      stream_.set_verify_callback(ssl::host_name_verification(endpoint_.host));
      stream_.async_handshake(ssl::stream_base::client, [self = Self()](error_code e) { self->OnTls(e); });
    } else {
      OnTls({});
    }
  }

  void OnTls(error_code ec) {
    if (Stopped(ec, "TLS handshake failed")) return;
    std::uint8_t raw[16];
    if (RAND_bytes(raw, sizeof raw) != 1) {
      for (auto& b : raw) b = static_cast<std::uint8_t>(mask_());
    }
    key_ = Base64(raw, sizeof raw);
    std::string host = endpoint_.host.find(':') != std::string::npos ? "[" + endpoint_.host + "]" : endpoint_.host;
    const bool defaultPort = endpoint_.port == (Tls ? "443" : "80");
    if (!defaultPort) host += ":" + endpoint_.port;
    namespace http = beast::http;
    request_.method(http::verb::get);
    request_.target(endpoint_.target);
    request_.version(11);
    request_.set(http::field::host, host);
    request_.set(http::field::upgrade, "websocket");
    request_.set(http::field::connection, "Upgrade");
    request_.set(http::field::sec_websocket_key, key_);
    request_.set(http::field::sec_websocket_version, "13");
    http::async_write(stream_, request_, [self = Self()](error_code e, std::size_t) { self->OnRequestSent(e); });
  }

  void OnRequestSent(error_code ec) {
    if (Stopped(ec, "Handshake failed")) return;
    beast::http::async_read(stream_, buffer_, answer_,
                            [self = Self()](error_code e, std::size_t) { self->OnAnswer(e); });
  }

  void OnAnswer(error_code ec) {
    if (Stopped(ec, "Handshake failed")) return;
    namespace http = beast::http;
    if (answer_.result() != http::status::switching_protocols) {
      Fail("Handshake refused with status " + std::to_string(answer_.result_int()));
      return Abort();
    }
    const char* wrong = nullptr;
    if (!HasToken(answer_[http::field::upgrade], "websocket")) {
      wrong = "no Upgrade: websocket";
    } else if (!HasToken(answer_[http::field::connection], "upgrade")) {
      wrong = "no Connection: Upgrade";
    } else if (answer_[http::field::sec_websocket_accept] != AcceptFor(key_)) {
      wrong = "wrong Sec-WebSocket-Accept";
    }
    if (wrong) {
      Fail(std::string("Handshake failed: ") + wrong);
      return Abort();
    }
    answer_ = {};
    Tcp().expires_never();
    open_ = true;
    Stage(WebSocket::Event{WebSocket::Event::Kind::Open, nullptr});
    if (autoPing_) {
      heard_ = std::chrono::steady_clock::now();
      ArmPing(heard_ + pingFrequency_);
    }
    // Frames may have come with the answer.
    Parse();
    Read();
  }

  void Read() {
    const std::size_t n = std::max(kReadChunk, want_);
    stream_.async_read_some(buffer_.prepare(n), [self = Self()](error_code ec, std::size_t got) {
      self->OnRead(ec, got);
    });
  }

  void OnRead(error_code ec, std::size_t got) {
    if (ec) return ReadEnded(ec);
    buffer_.commit(got);
    if (autoPing_) {
      heard_ = std::chrono::steady_clock::now();
      pinged_ = false;
    }
    Parse();
    Read();
  }

  // Every whole frame read so far. Once the close handshake is over (or the
  // frames failed) what comes is dropped, read on until the server ends the
  // connection or the close's time runs out.
  void Parse() {
    if (closeReceived_) {
      buffer_.consume(buffer_.size());
      return;
    }
    const auto data = buffer_.data();
    const auto* p = static_cast<const std::uint8_t*>(data.data());
    const std::size_t size = data.size();
    std::size_t used = 0;
    using Kind = WsFrameParser::Kind;
    using Event = WebSocket::Event;
    for (bool more = true; more;) {
      const auto item = parser_.Next(p + used, size - used);
      used += item.used;
      switch (item.kind) {
        case Kind::NeedMore:
          want_ = item.want;
          more = false;
          break;
        case Kind::Text:
          // Messages after our close frame are no longer wanted.
          if (!closeSent_) Stage(Event{Event::Kind::Text, nullptr, 0, std::string(item.data)});
          break;
        case Kind::Binary:
          if (!closeSent_) {
            const auto* b = reinterpret_cast<const std::uint8_t*>(item.data.data());
            Stage(Event{Event::Kind::Binary, nullptr, 0, {}, std::vector<std::uint8_t>(b, b + item.data.size())});
          }
          break;
        case Kind::Ping:
          if (!closeSent_) {
            AppendFrame(kPong, reinterpret_cast<const std::uint8_t*>(item.data.data()), item.data.size());
          }
          break;
        case Kind::Pong:
          break;
        case Kind::Close:
          // Ours answers it with its code, unless ours went first.
          closeReceived_ = true;
          SendClose(item.code);
          Stage(Event{Event::Kind::Closed, nullptr, item.code, std::string(item.data)});
          more = false;
          break;
        case Kind::Error:
          closeReceived_ = true;
          Stage(Event{Event::Kind::Error, nullptr, 0, std::string(item.data)});
          SendClose(item.code);
          more = false;
          break;
      }
    }
    buffer_.consume(closeReceived_ ? buffer_.size() : used);
    Publish();
    WriteNext();
  }

  // The read loop ended: the server closed the connection, or it broke.
  void ReadEnded(const error_code& ec) {
    if (!ended_) {
      if (closeSent_) {
        // Our close went out and the server hung up without its own.
        Closed(1006, Describe(ec));
      } else {
        Fail(Describe(ec));
      }
    }
    Abort();
  }

  // The socket's own pings: one once `pingFrequency_` passed without a byte
  // from the server, and a failure once twice that passed.
  void ArmPing(std::chrono::steady_clock::time_point at) {
    pingTimer_.expires_at(at);
    pingTimer_.async_wait([self = Self()](error_code ec) {
      if (!ec) self->OnPingDue();
    });
  }

  void OnPingDue() {
    if (ended_ || closeSent_) return;
    const auto quiet = std::chrono::steady_clock::now() - heard_;
    if (quiet >= 2 * pingFrequency_) {
      Fail(Describe(beast::error::timeout));
      return Abort();
    }
    if (quiet >= pingFrequency_) {
      if (!pinged_) {
        pinged_ = true;
        AppendFrame(kPing, nullptr, 0);
        WriteNext();
      }
      return ArmPing(heard_ + 2 * pingFrequency_);
    }
    ArmPing(heard_ + pingFrequency_);
  }

  // One write out at a time: what is framed meanwhile goes in the next.
  // Once both close frames have passed and ours is out, our side of the
  // connection is shut, so a server waiting for that ends it too.
  void WriteNext() {
    if (writing_ || aborted_) return;
    if (framed_.empty()) {
      if (closeSent_ && closeReceived_ && !shutDown_) {
        shutDown_ = true;
        error_code ignored;
        Tcp().socket().shutdown(tcp::socket::shutdown_send, ignored);
      }
      return;
    }
    writing_ = true;
    sending_.swap(framed_);
    framed_.clear();
    asio::async_write(stream_, asio::buffer(sending_), [self = Self()](error_code ec, std::size_t) {
      self->OnWritten(ec);
    });
  }

  void OnWritten(error_code ec) {
    writing_ = false;
    sending_.clear();
    if (ec) {
      framed_.clear();
      if (!ended_) Fail("Send failed: " + Describe(ec));
      return Abort();
    }
    WriteNext();
  }

  void Abort() {
    aborted_ = true;
    error_code ignored;
    Tcp().socket().close(ignored);
    Tcp().expires_never();
    pingTimer_.cancel();
    closeTimer_.cancel();
  }

  WebSocket::Endpoint endpoint_;
  std::unique_ptr<ssl::context> tls_;
  tcp::resolver resolver_;
  Stream stream_;
  beast::http::request<beast::http::empty_body> request_;
  beast::http::response<beast::http::string_body> answer_;
  std::string key_;                    // Sec-WebSocket-Key
  beast::flat_buffer buffer_;          // read, not yet parsed
  std::size_t want_ = 0;               // what the frame being read still needs
  WsFrameParser parser_;
  std::vector<std::uint8_t> framed_;   // whole frames waiting for the write that is out
  std::vector<std::uint8_t> sending_;  // the frames of that write
  std::mt19937 mask_{std::random_device{}()};
  Timer pingTimer_;
  Timer closeTimer_;
  std::chrono::steady_clock::time_point deadline_{};
  std::chrono::steady_clock::time_point heard_{};  // the last read, when pinging
  std::chrono::milliseconds pingFrequency_{0};
  bool autoPing_ = false;
  bool pinged_ = false;  // since the last read
  bool open_ = false;
  bool writing_ = false;
  bool closeAsked_ = false;
  bool closeSent_ = false;
  bool closeReceived_ = false;  // or the frames failed: nothing more is parsed
  bool shutDown_ = false;
  bool aborted_ = false;
};

}  // namespace

WebSocket::WebSocket(std::string url, Endpoint endpoint, Options options)
    : url_(std::move(url)), endpoint_(std::move(endpoint)), options_(std::move(options)), id_(g_nextId++) {}

// The io side goes on the io thread, where its last handlers run: its stream
// is never torn down under one of them.
WebSocket::~WebSocket() {
  if (connection_) asio::post(Service::Get().io, [c = std::move(connection_)] {});
}

WebSocket::Options& WebSocket::Defaults() {
  static Options options;
  return options;
}

std::shared_ptr<WebSocket> WebSocket::Create(const std::string& url) { return Create(url, Defaults()); }

std::shared_ptr<WebSocket> WebSocket::Create(const std::string& url, Options options) {
  auto endpoint = ParseUrl(url);
  if (!endpoint) throw std::invalid_argument("Invalid WebSocket URL: " + UrlForLog(url));
  EnsureUpdater();
  return std::shared_ptr<WebSocket>(new WebSocket(url, std::move(*endpoint), std::move(options)));
}

template <class F>
void WebSocket::Post(F&& f) {
  if (!connection_) return;
  asio::post(Service::Get().io, [c = connection_, f = std::forward<F>(f)]() mutable { f(*c); });
}

namespace {

// Main thread: while DeliverPending raises events, the io thread is told of
// new sends once, when the batch has been raised.
int g_delivering = 0;
std::vector<std::shared_ptr<WebSocket::Connection>> g_toDrain;

void PostDrain(std::shared_ptr<WebSocket::Connection> c) {
  asio::post(Service::Get().io, [c = std::move(c)] { c->Drain(); });
}

}  // namespace

void WebSocket::Queue(bool text, bool close, std::vector<std::uint8_t> bytes) {
  using Kind = Connection::Outgoing::Kind;
  const Kind kind = close ? Kind::Close : text ? Kind::Text : Kind::Binary;
  if (!connection_->Queue(Connection::Outgoing{kind, std::move(bytes)})) return;
  if (g_delivering > 0) {
    g_toDrain.push_back(connection_);
  } else {
    PostDrain(connection_);
  }
}

void WebSocket::Open() {
  if (state_ != State::Created) return;
  state_ = State::Opening;
  try {
    if (endpoint_.tls) {
      connection_ = std::make_shared<Conn<true>>(shared_from_this(), endpoint_, options_);
    } else {
      connection_ = std::make_shared<Conn<false>>(shared_from_this(), endpoint_, options_);
    }
  } catch (const std::exception& e) {
    // The trust store could not be read: the open fails like any other.
    state_ = State::Ended;
    const WebSocketException error(std::string("TLS setup failed: ") + e.what());
    OnError.Raise(*this, &error);
    OnErrorDesc.Raise(*this, error.what());
    return;
  }
  Post([ping = autoPing_, period = pingFrequency_](Connection& c) { c.Start(ping, period); });
}

void WebSocket::Close() {
  if (state_ == State::Created || state_ == State::Ended || state_ == State::Closing) return;
  state_ = State::Closing;
  // Behind the sends before it.
  if (connection_) Queue(false, true, {});
}

void WebSocket::Send(std::vector<std::uint8_t> bytes) {
  if (state_ != State::Open) return;
  Queue(false, false, std::move(bytes));
}

void WebSocket::SendText(std::string text) {
  if (state_ != State::Open) return;
  Queue(true, false, std::vector<std::uint8_t>(text.begin(), text.end()));
}

void WebSocket::Deliver(Event& e) {
  switch (e.kind) {
    case Event::Kind::Open:
      // Closed before its open arrived: the close that follows is all it reports.
      if (state_ == State::Closing) break;
      if (state_ == State::Opening) state_ = State::Open;
      OnOpen.Raise(*this);
      break;
    case Event::Kind::Text:
      OnMessage.Raise(*this, e.text);
      break;
    case Event::Kind::Binary:
      OnBinary.Raise(*this, e.bytes);
      break;
    case Event::Kind::Closed:
      state_ = State::Ended;
      OnClosed.Raise(*this, e.code, e.text);
      break;
    case Event::Kind::Error: {
      state_ = State::Ended;
      const WebSocketException error(e.text);
      OnError.Raise(*this, &error);
      OnErrorDesc.Raise(*this, e.text);
      break;
    }
  }
}

void WebSocket::DeliverPending() {
  Service& s = Service::Get();
  if (s.pendingCount.load(std::memory_order_acquire) == 0) return;
  std::deque<Event> batch;
  {
    std::lock_guard lock(s.mutex);
    batch.swap(s.pending);
    s.pendingCount.store(0, std::memory_order_release);
  }
  ++g_delivering;
  for (Event& e : batch) {
    std::shared_ptr<WebSocket> socket = std::move(e.socket);
    socket->Deliver(e);
  }
  if (--g_delivering == 0) {
    auto drains = std::move(g_toDrain);
    g_toDrain.clear();
    for (auto& c : drains) PostDrain(std::move(c));
  }
}

std::size_t WebSocket::PendingCount() { return Service::Get().pendingCount.load(std::memory_order_acquire); }

std::size_t WebSocket::OpenCount() { return g_openConnections.load(); }

std::string WebSocket::UrlForLog(const std::string& url) {
  std::string out = url;
  if (const auto cut = out.find_first_of("?#"); cut != std::string::npos) out.resize(cut);
  const auto sep = out.find("://");
  const auto start = sep == std::string::npos ? 0 : sep + 3;
  const auto end = out.find('/', start);
  const auto at = out.rfind('@', end == std::string::npos ? std::string::npos : end);
  if (at != std::string::npos && at >= start && (end == std::string::npos || at < end)) {
    out.erase(start, at + 1 - start);
  }
  return out;
}

}  // namespace hestrel::web
