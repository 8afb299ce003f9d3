#include "support/ws_test_server.h"

#include <utility>  // before Asio: its coroutine header needs std::exchange

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "support/gather_stream.h"
#include "support/protocol_peer.h"

namespace hestrel::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Bytes = WsTestServer::Bytes;

// The little-endian length counts the countdown byte too: a 300-byte message has n = 301 = 0x012d
// and starts 2d 01. Two length bytes leave room for a message of at most 65534 bytes.
Bytes WsTestServer::Frame(const Bytes& message, std::uint8_t countdown) {
  const std::size_t n = message.size() + 1;
  Bytes out{static_cast<std::uint8_t>(n & 0xff), static_cast<std::uint8_t>(n >> 8), countdown};
  out.insert(out.end(), message.begin(), message.end());
  return out;
}

// Splits a run of frames, each kept with its 3-byte header: 02 00 00 aa 03 00 00 bb cc gives one
// frame of 4 bytes and one of 5. A tail under 3 bytes is dropped, and a frame whose length runs
// past the end is cut there.
std::vector<Bytes> WsTestServer::Frames(const Bytes& joined) {
  std::vector<Bytes> out;
  std::size_t at = 0;
  while (at + 3 <= joined.size()) {
    const std::size_t n = joined[at] | (joined[at + 1] << 8);
    const std::size_t end = std::min(joined.size(), at + 2 + n);
    out.emplace_back(joined.begin() + static_cast<std::ptrdiff_t>(at), joined.begin() + static_cast<std::ptrdiff_t>(end));
    at = end;
  }
  return out;
}

// Strips the headers and puts the slices together: 02 00 01 aa 03 00 00 bb cc becomes aa bb cc.
// The countdown is not looked at, so everything in one WebSocket message counts as one protocol
// message.
Bytes WsTestServer::Join(const Bytes& binaryMessage) {
  Bytes out;
  std::size_t at = 0;
  while (at + 3 <= binaryMessage.size()) {
    const std::size_t n = binaryMessage[at] | (binaryMessage[at + 1] << 8);
    const std::size_t end = std::min(binaryMessage.size(), at + 2 + n);
    out.insert(out.end(), binaryMessage.begin() + static_cast<std::ptrdiff_t>(at + 3),
               binaryMessage.begin() + static_cast<std::ptrdiff_t>(end));
    at = end;
  }
  return out;
}

namespace {

// Requests are echoed with err 0, pings get their pong.
std::vector<Bytes> DefaultAnswer(const Bytes& m) {
  // The two serial bytes are copied as they came, then two zero bytes of err: 1 5 0 9 is answered
  // with 2 5 0 0 0 9.
  if (m.size() >= 3 && m[0] == 1) {
    Bytes r{2, m[1], m[2], 0, 0};
    r.insert(r.end(), m.begin() + 3, m.end());
    return {r};
  }
  if (m.size() >= 2 && m[0] == 3) return {Bytes{4, m[1]}};
  return {};
}

}  // namespace

struct WsTestServer::Impl {
  // Hides the stream type, so the posted calls work the same for plain and TLS connections.
  struct Session {
    virtual ~Session() = default;
    virtual void Send(bool text, Bytes bytes) = 0;
    virtual void CloseWith(std::uint16_t code, std::string reason) = 0;
    virtual void Drop() = 0;
  };

  std::unique_ptr<ssl::context> tls;  // first: the sessions' streams use it until the io context is gone
  asio::io_context io{1};
  tcp::acceptor acceptor{io};
  Options options;
  std::thread thread;

  // Guards the fields from `responder` to `received`; `latest` is left to the io thread and needs
  // no lock.
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  Responder responder = DefaultAnswer;
  bool silent = false;
  int connections = 0;
  int ended = 0;
  int pings = 0;
  std::vector<Message> received;
  std::shared_ptr<Session> latest;  // io thread

  template <class Pred>
  bool Wait(Pred pred) const {
    // Gives the predicate's value after at most 10 seconds. It runs with the mutex held, so it
    // must read the fields directly: a getter that locks again would deadlock.
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), pred);
  }

  void Accept() {
    acceptor.async_accept([self = this](error_code ec, tcp::socket s) {
      // An error, such as the acceptor being closed, ends the accept loop.
      if (ec) return;
      self->Begin(std::move(s));
      self->Accept();
    });
  }

  void Begin(tcp::socket socket);
};

namespace {

// One connection, in the order TLS handshake (if any), HTTP request, upgrade, read loop. Its
// methods run on the io thread, so its own fields need no lock; only what it shares with the
// server does. Each pending handler holds a reference, which keeps an older session alive after
// `latest` has moved on.
template <class Stream>
struct ServerSession final : WsTestServer::Impl::Session, std::enable_shared_from_this<ServerSession<Stream>> {
  static constexpr bool kTls = !std::is_same_v<Stream, beast::tcp_stream>;

  ServerSession(WsTestServer::Impl* server, tcp::socket socket, int number)
      : server_(server), ws_(MakeStream(std::move(socket))), number_(number) {}

  // Its writes are gathered like the client's: the answers to the messages
  // of one read go out in one write.
  using WsStream = websocket::stream<GatherStream<Stream>>;

  WsStream MakeStream(tcp::socket socket) {
    if constexpr (kTls) {
      return WsStream(std::move(socket), *server_->tls);
    } else {
      return WsStream(std::move(socket));
    }
  }

  // The TLS or TCP stream under the gathering layer.
  Stream& Transport() { return ws_.next_layer().next_layer(); }

  void Start() {
    if constexpr (kTls) {
      Transport().async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](error_code ec) {
        if (ec) return self->End();
        self->ReadRequest();
      });
    } else {
      ReadRequest();
    }
  }

  void ReadRequest() {
    // The request is read separately from the upgrade, so that it can still be refused with a
    // plain HTTP status.
    http::async_read(Transport(), buffer_, request_, [self = this->shared_from_this()](error_code ec, std::size_t) {
      if (ec) return self->End();
      if (self->server_->options.refuseStatus) return self->Refuse();
      // Messages may have up to 64 MB (67108864 bytes); a larger one fails the read and ends the
      // session.
      self->ws_.read_message_max(64u << 20);
      // The stream keeps the callback, so it holds no reference to the session.
      self->ws_.control_callback([server = self->server_](websocket::frame_type kind, beast::string_view) {
        // Beast calls this from within a read and sends the pong itself; only the count is kept
        // here.
        if (kind != websocket::frame_type::ping) return;
        std::lock_guard lock(server->mutex);
        ++server->pings;
        server->changed.notify_all();
      });
      self->ws_.async_accept(self->request_, [self](error_code e) {
        if (e) return self->End();
        // What the test asked for before the upgrade was answered goes now:
        // the answer's write had the stream until here.
        self->open_ = true;
        self->WriteNext();
        self->Read();
      });
    });
  }

  void Refuse() {
    // Shared with the write's handler, because the response must outlive the asynchronous write.
    auto answer = std::make_shared<http::response<http::string_body>>(
        static_cast<http::status>(server_->options.refuseStatus), request_.version());
    answer->body() = "refused";
    answer->prepare_payload();
    http::async_write(Transport(), *answer, [self = this->shared_from_this(), answer](error_code, std::size_t) {
      self->Reset();
      self->End();
    });
  }

  void Read() {
    ws_.async_read(in_, [self = this->shared_from_this()](error_code ec, std::size_t) {
      if (ec) return self->End();
      const auto data = self->in_.data();
      const auto* p = static_cast<const std::uint8_t*>(data.data());
      // Copies the bytes before consume gives their space back to the buffer.
      WsTestServer::Message m{self->number_, self->ws_.got_text(), Bytes(p, p + data.size())};
      self->in_.consume(self->in_.size());
      const Bytes joined = m.text ? Bytes() : WsTestServer::Join(m.bytes);
      std::vector<Bytes> answers;
      {
        std::lock_guard lock(self->server_->mutex);
        // The responder runs under the server's mutex, so it must not call a method that locks it.
        // A silent server still records the message.
        if (!m.text && !self->server_->silent) answers = self->server_->responder(joined);
        self->server_->received.push_back(std::move(m));
        // Waiters wake before the answers are queued, so WaitReceived returning does not mean that
        // an answer has been sent.
        self->server_->changed.notify_all();
      }
      for (Bytes& a : answers) self->Send(false, WsTestServer::Frame(a));
      // Once the close has begun it reads on to the client's close frame
      // itself: a read started now would wait behind it.
      if (self->closing_) return;
      self->Read();
    });
  }

  // Each message one whole unmasked frame, framed here so that the answers
  // queued while a write is out leave together in the next; Beast writes its
  // own frames (pongs, the close) whole between them.
  void Send(bool text, Bytes bytes) override {
    if (closeAfter_) return;  // nothing goes out after the close frame
    // FIN plus the opcode: 0x81 for text, 0x82 for binary.
    AppendServerWsFrame(framed_, static_cast<std::uint8_t>(0x80 | (text ? 0x1 : 0x2)), bytes);
    if (open_ && !writing_) WriteNext();
  }

  // One write out at a time; the close frame after the last message.
  void WriteNext() {
    if (framed_.empty()) {
      if (closeAfter_) DoClose();
      return;
    }
    if (!ws_.is_open()) return framed_.clear();
    writing_ = true;
    // The buffer being written must not change until the write completes, so later sends go to the
    // other one. Three answers queued meanwhile leave as one write when the handler calls
    // WriteNext again.
    sending_.swap(framed_);
    framed_.clear();
    asio::async_write(ws_.next_layer(), asio::buffer(sending_), [self = this->shared_from_this()](error_code ec, std::size_t) {
      self->writing_ = false;
      self->sending_.clear();
      if (ec) return;
      self->WriteNext();
    });
  }

  // Messages queued earlier still go out first, later ones are refused, and of two calls the first
  // one's code stands.
  void CloseWith(std::uint16_t code, std::string reason) override {
    if (closeAfter_) return;
    close_ = websocket::close_reason(static_cast<websocket::close_code>(code), reason);
    closeAfter_ = true;
    if (open_ && !writing_) WriteNext();
  }

  // One close per stream: a second one while the first is out would be two
  // writes at once.
  void DoClose() {
    if (closing_) return;
    closing_ = true;
    // Completes once the client's close frame has come or the stream has failed; the session ends
    // either way.
    ws_.async_close(close_, [self = this->shared_from_this()](error_code) { self->End(); });
  }

  // What was written before goes out first, as it would without the
  // gathering layer.
  void Drop() override {
    ws_.next_layer().AfterFlush([self = this->shared_from_this()] { self->Reset(); });
  }

  void Reset() {
    error_code ignored;
    auto& s = beast::get_lowest_layer(ws_);
    // Linger with a zero timeout makes close send a reset instead of a normal end of stream, and
    // unsent data is discarded.
    s.socket().set_option(asio::socket_base::linger(true, 0), ignored);
    s.socket().close(ignored);
  }

  void End() {
    // A failed read and a finished close can both arrive here; the flag counts the session once.
    if (ended_) return;
    ended_ = true;
    std::lock_guard lock(server_->mutex);
    ++server_->ended;
    server_->changed.notify_all();
  }

  // Has to be declared before `ws_`: MakeStream reads the TLS context through it while `ws_` is
  // being initialized.
  WsTestServer::Impl* server_;
  WsStream ws_;
  int number_;
  beast::flat_buffer buffer_;
  beast::flat_buffer in_;
  http::request<http::string_body> request_;
  Bytes framed_;   // whole frames waiting for the write that is out
  Bytes sending_;  // the frames of that write
  bool writing_ = false;
  websocket::close_reason close_{};
  bool open_ = false;
  bool closeAfter_ = false;
  bool closing_ = false;
  bool ended_ = false;
};

}  // namespace

void WsTestServer::Impl::Begin(tcp::socket socket) {
  error_code ignored;
  socket.set_option(tcp::no_delay(true), ignored);  // small answers leave at once, as a game server's do
  int number = 0;
  {
    std::lock_guard lock(mutex);
    // Numbers start at 1. The count rises before the handshake and the upgrade, so WaitConnections
    // only tells that TCP was accepted; sends made that early wait in the session until it opens.
    number = ++connections;
    changed.notify_all();
  }
  if (tls) {
    auto s = std::make_shared<ServerSession<beast::ssl_stream<beast::tcp_stream>>>(this, std::move(socket), number);
    latest = s;
    s->Start();
  } else {
    auto s = std::make_shared<ServerSession<beast::tcp_stream>>(this, std::move(socket), number);
    latest = s;
    s->Start();
  }
}

WsTestServer::WsTestServer() : WsTestServer(Options{}) {}

WsTestServer::WsTestServer(Options options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  if (!impl_->options.certificatePem.empty()) {
    impl_->tls = std::make_unique<ssl::context>(ssl::context::tls_server);
    impl_->tls->use_certificate_chain(asio::buffer(impl_->options.certificatePem));
    impl_->tls->use_private_key(asio::buffer(impl_->options.keyPem), ssl::context::pem);
  }
  // Port 0 lets the system choose a free port, which Port() reads back.
  const tcp::endpoint at(asio::ip::make_address("127.0.0.1"), 0);
  impl_->acceptor.open(at.protocol());
  impl_->acceptor.set_option(tcp::acceptor::reuse_address(true));
  impl_->acceptor.bind(at);
  impl_->acceptor.listen();
  // Queued before the thread starts, because run() returns at once when it has no work.
  impl_->Accept();
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

WsTestServer::~WsTestServer() {
  // The acceptor and `latest` belong to the io thread, so they are let go there. After stop() the
  // remaining handlers do not run; they are destroyed with the io context, once the thread has
  // been joined.
  asio::post(impl_->io, [impl = impl_.get()] {
    error_code ignored;
    impl->acceptor.close(ignored);
    impl->latest.reset();
    impl->io.stop();
  });
  impl_->thread.join();
}

std::uint16_t WsTestServer::Port() const { return impl_->acceptor.local_endpoint().port(); }

std::string WsTestServer::Url(std::string_view path) const {
  return std::string(impl_->tls ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(Port()) + std::string(path);
}

void WsTestServer::SetResponder(Responder responder) {
  std::lock_guard lock(impl_->mutex);
  impl_->responder = std::move(responder);
}

void WsTestServer::SetSilent(bool silent) {
  std::lock_guard lock(impl_->mutex);
  impl_->silent = silent;
}

int WsTestServer::Connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->connections;
}

std::vector<WsTestServer::Message> WsTestServer::Received() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->received;
}

int WsTestServer::PingsReceived() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->pings;
}

// These counts only grow, so n is a total since the start, not the number open now.
bool WsTestServer::WaitConnections(int n) const { return impl_->Wait([&] { return impl_->connections >= n; }); }
bool WsTestServer::WaitReceived(std::size_t n) const { return impl_->Wait([&] { return impl_->received.size() >= n; }); }
bool WsTestServer::WaitEnded(int n) const { return impl_->Wait([&] { return impl_->ended >= n; }); }

void WsTestServer::SendBinary(Bytes bytes) {
  // The bytes go out as given, without a protocol header; Frame adds one. With no connection yet
  // they are dropped. After WaitConnections the new session is found, since this runs only once
  // Begin has returned.
  asio::post(impl_->io, [impl = impl_.get(), b = std::move(bytes)]() mutable {
    if (impl->latest) impl->latest->Send(false, std::move(b));
  });
}

void WsTestServer::SendText(std::string text) {
  asio::post(impl_->io, [impl = impl_.get(), t = std::move(text)] {
    if (impl->latest) impl->latest->Send(true, Bytes(t.begin(), t.end()));
  });
}

void WsTestServer::CloseWith(std::uint16_t code, std::string reason) {
  asio::post(impl_->io, [impl = impl_.get(), code, r = std::move(reason)] {
    if (impl->latest) impl->latest->CloseWith(code, r);
  });
}

void WsTestServer::Drop() {
  // Posted like the sends, so calls from one thread take effect in the order they were made.
  asio::post(impl_->io, [impl = impl_.get()] {
    if (impl->latest) impl->latest->Drop();
  });
}

}  // namespace hestrel::test
