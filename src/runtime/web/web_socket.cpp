#include "runtime/web/web_socket.h"

#include <utility>  // before Asio: its coroutine header needs std::exchange

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <cstring>
#include <thread>

#include "runtime/core/component.h"
#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/world.h"
#include "runtime/web/gather_stream.h"

namespace hestrel::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
namespace ws = beast::websocket;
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
    if (!ended_) --g_openConnections;
  }
  virtual void Start(bool autoPing, int pingFrequency) = 0;
  virtual void Close() = 0;
  virtual void Write(bool text, std::vector<std::uint8_t> bytes) = 0;

  // What the main thread asked for since the io thread last looked: sends
  // and a close, in order. Taken by one task on the io thread, so a frame's
  // sends reach the stream together and leave in one write.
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
  }

 protected:
  void Emit(Event event) {
    if (ended_ || !owner_) return;
    const bool last = event.kind == Event::Kind::Closed || event.kind == Event::Kind::Error;
    event.socket = last ? std::move(owner_) : owner_;
    Service& s = Service::Get();
    std::lock_guard lock(s.mutex);
    s.pending.push_back(std::move(event));
    s.pendingCount.store(s.pending.size(), std::memory_order_release);
    if (last) {
      // Counted out once its last event waits: a count of 0 with nothing
      // pending means every end has been delivered.
      ended_ = true;
      --g_openConnections;
    }
  }
  void Fail(const std::string& why) { Emit(Event{Event::Kind::Error, nullptr, 0, why}); }
  void Closed(std::uint16_t code, std::string reason) {
    Emit(Event{Event::Kind::Closed, nullptr, code, std::move(reason)});
  }

  std::shared_ptr<WebSocket> owner_;
  Options options_;
  bool ended_ = false;

 private:
  std::mutex outMutex_;
  std::vector<Outgoing> outbox_;
  bool drainPosted_ = false;
};

namespace {

// The stream's writes are gathered: the messages queued on a socket reach it
// in one write, not one write each.
using PlainStream = ws::stream<GatherStream<beast::tcp_stream>>;
using TlsStream = ws::stream<GatherStream<beast::ssl_stream<beast::tcp_stream>>>;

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

template <class Stream>
class Conn final : public WebSocket::Connection {
 public:
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

  Conn(std::shared_ptr<WebSocket> owner, WebSocket::Endpoint endpoint, WebSocket::Options options)
      : Connection(std::move(owner), std::move(options)),
        endpoint_(std::move(endpoint)),
        tls_(kTls ? ClientTls(options_.caFile) : nullptr),
        resolver_(Service::Get().io),
        stream_(MakeStream()) {}

  void Start(bool autoPing, int pingFrequency) override {
    autoPing_ = autoPing;
    pingFrequency_ = pingFrequency;
    if (closeAsked_) return Closed(1000, "");
    deadline_ = std::chrono::steady_clock::now() + options_.openTimeout;
    resolver_.async_resolve(endpoint_.host, endpoint_.port,
                            [self = Self()](error_code ec, tcp::resolver::results_type results) {
                              self->OnResolve(ec, std::move(results));
                            });
  }

  void Close() override {
    if (ended_ || closeAsked_) return;
    closeAsked_ = true;
    if (!open_) {
      // Stop the open where it is; its completion reports the close.
      resolver_.cancel();
      error_code ignored;
      beast::get_lowest_layer(stream_).socket().close(ignored);
      return;
    }
    framed_.clear();
    if (!writing_) StartClose();
  }

  // Each message is one whole frame (FIN set, masked as a client's must be),
  // framed here so that the messages queued while a write is out go to the
  // stream's layer below in one write; Beast's own frames (pongs, pings, the
  // close) are written whole between them.
  void Write(bool text, std::vector<std::uint8_t> bytes) override {
    if (!open_ || ended_ || closeAsked_) return;
    AppendFrame(text, bytes);
    if (!writing_) WriteNext();
  }

 private:
  void AppendFrame(bool text, const std::vector<std::uint8_t>& payload) {
    const std::uint64_t n = payload.size();
    std::uint8_t head[14];
    std::size_t h = 0;
    head[h++] = static_cast<std::uint8_t>(0x80 | (text ? 0x1 : 0x2));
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
      std::memcpy(&v, payload.data() + i, 8);
      v ^= k8;
      std::memcpy(out + i, &v, 8);
    }
    for (; i < n; ++i) out[i] = payload[i] ^ k[i & 3];
  }

  Stream MakeStream() {
    if constexpr (kTls) {
      return Stream(Service::Get().io, *tls_);
    } else {
      return Stream(Service::Get().io);
    }
  }

  std::shared_ptr<Conn> Self() { return std::static_pointer_cast<Conn>(shared_from_this()); }

  // A failure of the open, unless a Close stopped it.
  bool Stopped(const error_code& ec, const char* step) {
    if (closeAsked_) {
      Closed(1000, "");
      return true;
    }
    if (ec) {
      Fail(std::string(step) + ": " + Describe(ec));
      return true;
    }
    return false;
  }

  void OnResolve(error_code ec, tcp::resolver::results_type results) {
    if (Stopped(ec, "Lookup failed")) return;
    auto& layer = beast::get_lowest_layer(stream_);
    layer.expires_at(deadline_);
    layer.async_connect(results, [self = Self()](error_code e, const tcp::endpoint&) { self->OnConnect(e); });
  }

  void OnConnect(error_code ec) {
    if (Stopped(ec, "Connect failed")) return;
    error_code ignored;
    beast::get_lowest_layer(stream_).socket().set_option(tcp::no_delay(true), ignored);
    if constexpr (kTls) {
      auto& tls = stream_.next_layer().next_layer();
      error_code notAddress;
      asio::ip::make_address(endpoint_.host, notAddress);
      if (notAddress) SSL_set_tlsext_host_name(tls.native_handle(), endpoint_.host.c_str());
      tls.set_verify_callback(ssl::host_name_verification(endpoint_.host));
      tls.async_handshake(ssl::stream_base::client, [self = Self()](error_code e) { self->OnTls(e); });
    } else {
      OnTls({});
    }
  }

  void OnTls(error_code ec) {
    if (Stopped(ec, "TLS handshake failed")) return;
    beast::get_lowest_layer(stream_).expires_never();
    ws::stream_base::timeout t{};
    t.handshake_timeout = std::max<std::chrono::steady_clock::duration>(
        deadline_ - std::chrono::steady_clock::now(), std::chrono::milliseconds(1));
    t.idle_timeout = autoPing_ && pingFrequency_ > 0 ? std::chrono::milliseconds(2 * std::int64_t{pingFrequency_})
                                                      : ws::stream_base::none();
    t.keep_alive_pings = autoPing_;
    stream_.set_option(t);
    stream_.read_message_max(options_.maxMessage);
    stream_.auto_fragment(false);
    std::string host = endpoint_.host.find(':') != std::string::npos ? "[" + endpoint_.host + "]" : endpoint_.host;
    const bool defaultPort = endpoint_.port == (kTls ? "443" : "80");
    if (!defaultPort) host += ":" + endpoint_.port;
    // Unknown until an answer arrives: a failure before it is no refusal.
    answer_.result(beast::http::status::unknown);
    stream_.async_handshake(answer_, host, endpoint_.target, [self = Self()](error_code e) { self->OnUpgrade(e); });
  }

  void OnUpgrade(error_code ec) {
    if (closeAsked_) return Abort(), Closed(1000, "");
    if (ec) {
      const unsigned status = answer_.result_int();
      if (status != 0 && status != 101) {
        Fail("Handshake refused with status " + std::to_string(status));
      } else {
        Fail("Handshake failed: " + Describe(ec));
      }
      return Abort();
    }
    open_ = true;
    Emit(WebSocket::Event{WebSocket::Event::Kind::Open, nullptr});
    Read();
  }

  void Read() {
    stream_.async_read(buffer_, [self = Self()](error_code ec, std::size_t) { self->OnRead(ec); });
  }

  void OnRead(error_code ec) {
    if (ec) return Ended(ec);
    const auto data = buffer_.data();
    const auto* p = static_cast<const std::uint8_t*>(data.data());
    WebSocket::Event e{stream_.got_text() ? WebSocket::Event::Kind::Text : WebSocket::Event::Kind::Binary, nullptr};
    if (e.kind == WebSocket::Event::Kind::Text) {
      e.text.assign(reinterpret_cast<const char*>(p), data.size());
    } else {
      e.bytes.assign(p, p + data.size());
    }
    buffer_.consume(buffer_.size());
    Emit(std::move(e));
    // Once our close has begun, the close reads on to the peer's close frame
    // itself: a read started now would wait behind it.
    if (closing_) return;
    Read();
  }

  // The read loop ended: a close handshake, or a failure.
  void Ended(const error_code& ec) {
    if (ec == ws::error::closed) {
      const auto& r = stream_.reason();
      return Closed(static_cast<std::uint16_t>(r.code), std::string(r.reason.c_str(), r.reason.size()));
    }
    if (closeAsked_ && ec == asio::error::operation_aborted) return Closed(1000, "");
    if (ec == ws::error::message_too_big) {
      Fail("Message over " + std::to_string(options_.maxMessage) + " bytes");
    } else {
      Fail(Describe(ec));
    }
    Abort();
  }

  // One write out at a time: what is framed meanwhile goes in the next.
  void WriteNext() {
    if (framed_.empty() || ended_) return;
    if (!stream_.is_open()) {
      // The close handshake has begun (or the stream failed): no more data.
      framed_.clear();
      return;
    }
    writing_ = true;
    sending_.swap(framed_);
    framed_.clear();
    asio::async_write(stream_.next_layer(), asio::buffer(sending_), [self = Self()](error_code ec, std::size_t) {
      self->writing_ = false;
      self->sending_.clear();
      if (ec) {
        self->framed_.clear();
        if (!self->ended_) self->Fail("Send failed: " + Describe(ec));
        return self->Abort();
      }
      if (self->closeAsked_) return self->StartClose();
      self->WriteNext();
    });
  }

  void StartClose() {
    if (ended_ || closing_) return;
    closing_ = true;
    stream_.async_close(ws::close_code::normal, [self = Self()](error_code ec) {
      // The read loop usually reports the close first, with the peer's frame;
      // when it had stopped for the close, the close reports it.
      if (!self->ended_) {
        if (ec) {
          self->Closed(1006, Describe(ec));
        } else {
          const auto& r = self->stream_.reason();
          self->Closed(static_cast<std::uint16_t>(r.code), std::string(r.reason.c_str(), r.reason.size()));
        }
      }
      self->Abort();
    });
  }

  void Abort() {
    error_code ignored;
    beast::get_lowest_layer(stream_).socket().close(ignored);
  }

  WebSocket::Endpoint endpoint_;
  std::unique_ptr<ssl::context> tls_;
  tcp::resolver resolver_;
  Stream stream_;
  beast::http::response<beast::http::string_body> answer_;
  beast::flat_buffer buffer_;
  std::vector<std::uint8_t> framed_;   // whole frames waiting for the write that is out
  std::vector<std::uint8_t> sending_;  // the frames of that write
  std::mt19937 mask_{std::random_device{}()};
  std::chrono::steady_clock::time_point deadline_{};
  bool autoPing_ = false;
  int pingFrequency_ = 0;
  bool open_ = false;
  bool writing_ = false;
  bool closeAsked_ = false;
  bool closing_ = false;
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
      connection_ = std::make_shared<Conn<TlsStream>>(shared_from_this(), endpoint_, options_);
    } else {
      connection_ = std::make_shared<Conn<PlainStream>>(shared_from_this(), endpoint_, options_);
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
