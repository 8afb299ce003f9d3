/*
 * Scripted servers and a raw client for exercising network code over loopback sockets. The codec
 * at the top cuts messages into length-prefixed slices and joins them again. ProtocolPeer runs one
 * Asio thread that accepts, decodes, records and answers by the current policies; test threads
 * reach its sockets by posting work to that thread and read the records under a mutex. The raw
 * servers use blocking sockets and plain threads instead, one answering framed requests directly
 * and one behind a WebSocket upgrade. RawExchange drives the first of them to measure round trips
 * per second.
 */
#include "support/protocol_peer.h"

#include <utility>  // before Asio: its coroutine header needs std::exchange

#include <boost/asio.hpp>

#include <openssl/evp.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <future>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace hestrel::test {

namespace asio = boost::asio;
using asio::ip::tcp;

// Layout: two length bytes, low first, then the countdown, then the slice. The length counts the
// countdown but not itself, so a full slice of 4095 bytes gives 4096 and goes out as 00 10.
PeerBytes PeerCodec::Frame(std::uint8_t countdown, std::span<const std::uint8_t> slice) {
  PeerBytes out;
  const auto length = static_cast<std::uint16_t>(slice.size() + 1);
  out.push_back(static_cast<std::uint8_t>(length & 0xff));
  out.push_back(static_cast<std::uint8_t>(length >> 8));
  out.push_back(countdown);
  out.insert(out.end(), slice.begin(), slice.end());
  return out;
}

// `first` goes out as given, so the caller sets the final bit and the opcode. The length takes the
// shortest of three forms, high byte first: 300 becomes 126, 1, 44, while 70000 becomes 127 and
// eight bytes ending in 01 11 70. The mask bit stays clear, as server frames are unmasked.
void AppendServerWsFrame(PeerBytes& out, std::uint8_t first, std::span<const std::uint8_t> payload) {
  out.push_back(first);
  const std::uint64_t n = payload.size();
  if (n < 126) {
    out.push_back(static_cast<std::uint8_t>(n));
  } else if (n <= 0xffff) {
    out.insert(out.end(), {126, static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n & 0xff)});
  } else {
    out.push_back(127);
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(n >> shift));
  }
  out.insert(out.end(), payload.begin(), payload.end());
}

PeerBytes PeerCodec::Encode(std::span<const std::uint8_t> message) {
  PeerBytes out;
  // Rounds up to whole slices: 4095 bytes give 1, 4096 give 2. The countdown starts at this count
  // and is a single byte, so it can number at most 255 slices.
  std::size_t count = (message.size() + 4094) / 4095;
  // An empty message still needs one frame with countdown 1, or the receiver would never learn of
  // it.
  if (count == 0) count = 1;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t from = i * 4095;
    const std::size_t size = std::min<std::size_t>(4095, message.size() - from);
    PeerBytes f = Frame(static_cast<std::uint8_t>(count - i), message.subspan(from, size));
    out.insert(out.end(), f.begin(), f.end());
  }
  return out;
}

// Accepts bytes cut at arbitrary points. Whole frames are consumed from the front and an
// unfinished tail stays in _pending for the next call. Once _failed is set the loop no longer
// runs, so later bytes are only stored.
void PeerCodec::Decoder::Feed(std::span<const std::uint8_t> bytes) {
  _pending.insert(_pending.end(), bytes.begin(), bytes.end());
  std::size_t at = 0;
  while (!_failed && _pending.size() - at >= 2) {
    const std::size_t length = _pending[at] | (_pending[at + 1] << 8);
    // The length includes the countdown, so 0 is impossible, and 4096 is a full slice of 4095 plus
    // one. Beyond a bad length there is no way to find the next frame, so decoding ends here.
    if (length == 0 || length > 4096) {
      _failed = true;
      break;
    }
    if (_pending.size() - at < 2 + length) break;
    const std::uint8_t countdown = _pending[at + 2];
    // The slice begins after the two length bytes and the countdown, and ends at 2 + length. With
    // length 5 that is bytes 3 to 6 of the frame, four bytes in all.
    _joining.insert(_joining.end(), _pending.begin() + static_cast<long>(at + 3),
                    _pending.begin() + static_cast<long>(at + 2 + length));
    if (countdown == 0) _failed = true;
    // Countdown 1 marks the last slice and completes the message. The clear() gives the moved-from
    // buffer a known empty state before the next message is joined in it.
    if (countdown == 1) {
      _messages.push_back(std::move(_joining));
      _joining.clear();
    }
    at += 2 + length;
  }
  // Erased once after the loop rather than per frame, so a read holding many small frames shifts
  // the remaining bytes a single time.
  _pending.erase(_pending.begin(), _pending.begin() + static_cast<long>(at));
}

std::optional<PeerBytes> PeerCodec::Decoder::Next() {
  if (_messages.empty()) return std::nullopt;
  PeerBytes m = std::move(_messages.front());
  _messages.pop_front();
  return m;
}

namespace {
// Low byte first. The caller must make sure that at + 1 is inside the buffer; Handle tests for 3
// bytes before it reads at 1.
std::uint16_t U16(const PeerBytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
void PutU16(PeerBytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xff));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
// Pattern byte 2, then serial and err with the low byte first, then the data. Serial 258 with err
// 0 starts 02 02 01 00 00, so the overhead is 5 bytes.
PeerBytes Response(std::uint16_t serial, std::uint16_t err, std::span<const std::uint8_t> data) {
  PeerBytes m{2};
  PutU16(m, serial);
  PutU16(m, err);
  m.insert(m.end(), data.begin(), data.end());
  return m;
}
}  // namespace

// Apart from the fields under `lock`, the state here belongs to the io thread. The first Listen is
// the exception: it runs on the constructing thread before the io thread exists.
struct ProtocolPeer::Impl {
  // Each pending read, write or delayed answer holds a shared_ptr to its connection, so the
  // buffers they use outlive the operation even after the peer has dropped its own references.
  struct Connection : std::enable_shared_from_this<Connection> {
    Connection(Impl& impl, tcp::socket s) : owner(impl), socket(std::move(s)) {}
    Impl& owner;
    tcp::socket socket;
    std::array<std::uint8_t, 16384> buffer{};
    PeerCodec::Decoder decoder;
    CommandCodec::Decoder commands;
    std::deque<PeerBytes> writes;
    std::optional<PeerBytes> held;  // out-of-order policy
    bool open = true;

    // Tells ResumeReading which connections have no read pending. Starting a second read on one
    // that still has its own would put two operations on the same buffer.
    bool parked = false;  // not reading while the peer's reading is paused

    void Read() {
      // Checked only when a new read would start. A read already pending when the pause begins
      // still completes once, so up to one buffer of data is handled before the connection parks.
      if (!owner.reading) {
        parked = true;
        return;
      }
      auto self = shared_from_this();
      socket.async_read_some(asio::buffer(buffer), [self](const boost::system::error_code& error, std::size_t n) {
        if (error || !self->open) {
          self->open = false;
          return;
        }
        // In command mode the peer only records what arrives; no policy is consulted and nothing
        // is answered.
        if (self->owner.wire == Wire::Commands) {
          self->commands.Feed(std::span(self->buffer.data(), n));
          while (auto c = self->commands.Next()) self->owner.Record(std::move(*c));
          self->Read();
          return;
        }
        self->decoder.Feed(std::span(self->buffer.data(), n));
        while (auto m = self->decoder.Next()) self->owner.Handle(self, std::move(*m));
        // Copied to the owner because the decoder is private to this connection while the test
        // asks the peer as a whole. The owner's flag is never reset, so one bad connection marks
        // the peer for its lifetime.
        if (self->decoder.Failed()) {
          std::lock_guard g(self->owner.lock);
          self->owner.decodeFailed = true;
        }
        self->Read();
      });
    }

    // Must run on the io thread. Queue length 1 after the push means no write was in progress, so
    // this call starts one; otherwise the running chain picks the bytes up. Overlapping
    // async_write calls could mix their bytes on the stream.
    void Write(PeerBytes bytes) {
      if (!open) return;
      writes.push_back(std::move(bytes));
      if (writes.size() == 1) WriteNext();
    }
    void WriteNext() {
      auto self = shared_from_this();
      // The operation refers to the front element's storage, so that element may be popped only in
      // the handler. Pushing at the back of a deque does not move it.
      asio::async_write(socket, asio::buffer(writes.front()), [self](const boost::system::error_code& error, std::size_t) {
        self->writes.pop_front();
        if (error) {
          self->writes.clear();
          return;
        }
        if (!self->writes.empty()) self->WriteNext();
      });
    }
  };

  Impl(Family family, Wire wire) : acceptor(io), family(family), wire(wire) {}

  asio::io_context io;
  // Keeps io.run() from returning when nothing is pending, for example after StopListening with no
  // client connected. OnIo would otherwise wait for a thread that has already left.
  asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
  tcp::acceptor acceptor;
  Family family;
  Wire wire;
  std::uint16_t port = 0;
  std::thread thread;
  std::shared_ptr<Connection> newest;  // io thread only
  bool reading = true;                 // io thread only
  // Used on the io thread. Closed connections stay in the list until the destructor, which is why
  // OpenConnections looks at `open` and not at the size.
  std::vector<std::shared_ptr<Connection>> connections;

  mutable std::mutex lock;  // guards what the test reads and the policies
  RequestPolicy requestPolicy = RequestPolicy::Echo;
  std::uint16_t err = 0;
  int delayMs = 0;
  std::size_t bytes = 0;
  PingPolicy pingPolicy = PingPolicy::Pong;
  std::vector<std::chrono::steady_clock::time_point> accepts;
  std::vector<Message> messages;
  std::vector<CommandCodec::Command> commands;
  bool decodeFailed = false;

  void Record(CommandCodec::Command c) {
    std::lock_guard g(lock);
    commands.push_back(std::move(c));
  }

  // The first call has port 0 and lets the system choose; the chosen port is stored, so a later
  // call from ResumeListening comes back on the same one and clients can reconnect to it.
  void Listen() {
    tcp::endpoint at(family == Family::V4 ? asio::ip::make_address("127.0.0.1") : asio::ip::make_address("::1"), port);
    acceptor.open(at.protocol());
    // Needed for listening again: connections from the earlier round may still occupy the port in
    // the kernel and make bind fail.
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    if (family == Family::V6) acceptor.set_option(asio::ip::v6_only(true));
    acceptor.bind(at);
    acceptor.listen();
    port = acceptor.local_endpoint().port();
    Accept();
  }

  // Accepts one connection and then calls itself again, so one accept is pending at a time. Any
  // error ends the chain, and Listen has to start a new one.
  void Accept() {
    acceptor.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
      if (error) return;  // closed by StopListening
      boost::system::error_code ignored;
      socket.set_option(tcp::no_delay(true), ignored);
      auto c = std::make_shared<Connection>(*this, std::move(socket));
      {
        std::lock_guard g(lock);
        accepts.push_back(std::chrono::steady_clock::now());
      }
      newest = c;
      connections.push_back(c);
      c->Read();
      Accept();
    });
  }

  // Records the message first and answers afterwards, so a client that has seen its answer can
  // rely on Messages() containing the request.
  void Handle(const std::shared_ptr<Connection>& c, PeerBytes raw) {
    Message m;
    m.raw = raw;
    if (!raw.empty()) m.pattern = raw[0];
    // Pattern 1 carries a two-byte serial, patterns 3 and 4 a one-byte serial. Anything else,
    // including a pattern 1 message shorter than 3 bytes, keeps what follows the pattern byte as
    // data.
    if ((m.pattern == 1) && raw.size() >= 3) {
      m.serial = U16(raw, 1);
      m.data.assign(raw.begin() + 3, raw.end());
    } else if ((m.pattern == 3 || m.pattern == 4) && raw.size() >= 2) {
      m.serial = raw[1];
    } else if (!raw.empty()) {
      m.data.assign(raw.begin() + 1, raw.end());
    }
    RequestPolicy rp;
    PingPolicy pp;
    std::uint16_t e;
    int delay;
    std::size_t n;
    {
      // Policies are copied in the same locked section, so one message is answered with a
      // consistent set even if the test changes them meanwhile. The lock is released before any
      // write begins.
      std::lock_guard g(lock);
      messages.push_back(m);
      rp = requestPolicy;
      pp = pingPolicy;
      e = err;
      delay = delayMs;
      n = bytes;
    }
    if (m.pattern == 3) {
      if (pp == PingPolicy::Pong) c->Write(PeerCodec::Encode(PeerBytes{4, static_cast<std::uint8_t>(m.serial)}));
      // The serial wraps in its single byte: ping 200 is answered with 44, since 300 - 256 = 44.
      if (pp == PingPolicy::UnknownSerial)
        c->Write(PeerCodec::Encode(PeerBytes{4, static_cast<std::uint8_t>(m.serial + 100)}));
      return;
    }
    if (m.pattern != 1) return;
    switch (rp) {
      case RequestPolicy::Echo:
        c->Write(PeerCodec::Encode(Response(m.serial, 0, m.data)));
        break;
      case RequestPolicy::FixedError:
        c->Write(PeerCodec::Encode(Response(m.serial, e, {})));
        break;
      case RequestPolicy::Delay: {
        // Each request gets its own timer, so delays overlap instead of adding up. The handler
        // captures the timer's shared_ptr; without it the timer would be destroyed at the end of
        // this case and the wait cancelled.
        auto timer = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(delay));
        timer->async_wait([c, timer, m](const boost::system::error_code&) {
          c->Write(PeerCodec::Encode(Response(m.serial, 0, m.data)));
        });
        break;
      }
      case RequestPolicy::Never:
        break;
      case RequestPolicy::OutOfOrder:
        // Answers go out in swapped pairs: request A is held, request B is answered at once, then
        // A follows. An odd last request stays unanswered until another arrives on the same
        // connection.
        if (!c->held) {
          c->held = Response(m.serial, 0, m.data);
        } else {
          c->Write(PeerCodec::Encode(Response(m.serial, 0, m.data)));
          c->Write(PeerCodec::Encode(*c->held));
          c->held.reset();
        }
        break;
      case RequestPolicy::UnknownSerial:
        c->Write(PeerCodec::Encode(Response(static_cast<std::uint16_t>(m.serial + 1000), 0, m.data)));
        break;
      case RequestPolicy::MultiSlice: {
        PeerBytes data(n);
        // The values repeat every 251 bytes and 4095 = 16 * 251 + 79, so neighbouring slices start
        // at different values and a swapped slice shows in the data. With n = 10000 the message is
        // 10005 bytes and takes 3 slices.
        for (std::size_t i = 0; i < n; ++i) data[i] = static_cast<std::uint8_t>(i % 251);
        c->Write(PeerCodec::Encode(Response(m.serial, 0, data)));
        break;
      }
    }
  }

  // Never call this on the io thread itself: it would wait for work that only that thread can run.
  // Capturing by reference is fine because the caller's frame stays until the work is done.
  template <class F>
  void OnIo(F f) {
    // Runs f on the peer's thread and waits for it.
    std::promise<void> done;
    auto future = done.get_future();
    asio::post(io, [&] {
      f();
      done.set_value();
    });
    future.wait();
  }
};

ProtocolPeer::ProtocolPeer(Family family, Wire wire) : _impl(std::make_unique<Impl>(family, wire)), _family(family) {
  // Listening starts before the thread does, so a bind failure leaves the constructor as an
  // exception with no thread to join, and the port can be read without a lock.
  _impl->Listen();
  _port = _impl->port;
  _impl->thread = std::thread([this] { _impl->io.run(); });
}

// Sockets are closed on the io thread because handlers there may be using them. Only then is the
// loop stopped and joined. stop() also abandons delayed answers, so destruction does not wait for
// their timers.
ProtocolPeer::~ProtocolPeer() {
  _impl->OnIo([this] {
    boost::system::error_code ignored;
    _impl->acceptor.close(ignored);
    for (auto& c : _impl->connections) {
      c->open = false;
      c->socket.close(ignored);
    }
    _impl->connections.clear();
    _impl->newest.reset();
  });
  _impl->work.reset();
  _impl->io.stop();
  _impl->thread.join();
}

const char* ProtocolPeer::Host() const { return _family == Family::V4 ? "127.0.0.1" : "::1"; }

// The four values change together under the lock. An answer already waiting on a delay timer keeps
// the delay it started with.
void ProtocolPeer::SetRequestPolicy(RequestPolicy policy, std::uint16_t err, int delayMs, std::size_t bytes) {
  std::lock_guard g(_impl->lock);
  _impl->requestPolicy = policy;
  _impl->err = err;
  _impl->delayMs = delayMs;
  _impl->bytes = bytes;
}

void ProtocolPeer::SetPingPolicy(PingPolicy policy) {
  std::lock_guard g(_impl->lock);
  _impl->pingPolicy = policy;
}

void ProtocolPeer::SendPush(PeerBytes data) {
  PeerBytes m{0};
  m.insert(m.end(), data.begin(), data.end());
  SendRaw(PeerCodec::Encode(m));
}

void ProtocolPeer::SendPing(std::uint8_t serial) { SendRaw(PeerCodec::Encode(PeerBytes{3, serial})); }

// Cuts the bytes into chunks to show the client partial frames: 10 bytes with chunk 4 go out as 4,
// 4 and 2. Chunk 0 means one piece. Returning means the bytes were queued, not that they were
// delivered, and without a connection they are dropped.
void ProtocolPeer::SendRaw(PeerBytes bytes, std::size_t chunk, int pauseMs) {
  if (chunk == 0) chunk = bytes.size();
  for (std::size_t at = 0; at < bytes.size(); at += chunk) {
    PeerBytes chunkBytes(bytes.begin() + static_cast<long>(at),
                    bytes.begin() + static_cast<long>(std::min(bytes.size(), at + chunk)));
    _impl->OnIo([&] {
      if (_impl->newest) _impl->newest->Write(std::move(chunkBytes));
    });
    if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
  }
}

// Ends only the sending half. The connection keeps reading and still counts as open until its read
// side fails or reaches the end of the stream.
void ProtocolPeer::CloseFin() {
  _impl->OnIo([this] {
    if (!_impl->newest) return;
    boost::system::error_code ignored;
    _impl->newest->socket.shutdown(tcp::socket::shutdown_send, ignored);
  });
}

void ProtocolPeer::CloseRst() {
  _impl->OnIo([this] {
    if (!_impl->newest) return;
    boost::system::error_code ignored;
    // Cleared before the close so that a delayed answer arriving later is dropped by Write.
    _impl->newest->open = false;
    // Linger with a zero timeout makes the close send a reset instead of an orderly FIN, so it has
    // to be set before the socket is closed.
    _impl->newest->socket.set_option(asio::socket_base::linger(true, 0), ignored);
    _impl->newest->socket.close(ignored);
  });
}

void ProtocolPeer::StopListening() {
  _impl->OnIo([this] {
    boost::system::error_code ignored;
    _impl->acceptor.close(ignored);
  });
}

void ProtocolPeer::ResumeListening() {
  _impl->OnIo([this] {
    if (!_impl->acceptor.is_open()) _impl->Listen();
  });
}

void ProtocolPeer::PauseReading() {
  _impl->OnIo([this] { _impl->reading = false; });
}

void ProtocolPeer::ResumeReading() {
  _impl->OnIo([this] {
    _impl->reading = true;
    for (auto& c : _impl->connections) {
      // Connections that never parked still have a read pending and continue by themselves; closed
      // ones are left alone.
      if (c->parked && c->open) {
        c->parked = false;
        c->Read();
      }
    }
  });
}

int ProtocolPeer::Accepts() const {
  std::lock_guard g(_impl->lock);
  return static_cast<int>(_impl->accepts.size());
}

int ProtocolPeer::OpenConnections() const {
  int open = 0;
  _impl->OnIo([&] {
    for (const auto& c : _impl->connections) open += c->open ? 1 : 0;
  });
  return open;
}

std::vector<std::chrono::steady_clock::time_point> ProtocolPeer::AcceptTimes() const {
  std::lock_guard g(_impl->lock);
  return _impl->accepts;
}

std::vector<ProtocolPeer::Message> ProtocolPeer::Messages() const {
  std::lock_guard g(_impl->lock);
  return _impl->messages;
}

int ProtocolPeer::Count(std::uint8_t pattern) const {
  std::lock_guard g(_impl->lock);
  return static_cast<int>(std::count_if(_impl->messages.begin(), _impl->messages.end(),
                                        [pattern](const Message& m) { return m.pattern == pattern; }));
}

bool ProtocolPeer::DecodeFailed() const {
  std::lock_guard g(_impl->lock);
  return _impl->decodeFailed;
}

std::vector<CommandCodec::Command> ProtocolPeer::Commands() const {
  std::lock_guard g(_impl->lock);
  return _impl->commands;
}

// The predicate runs on the calling thread with no lock held, so it may use the peer's accessors.
bool ProtocolPeer::WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // One last look after the deadline, so a condition met during the final sleep still counts and a
  // zero timeout still tests once.
  return pred();
}

namespace {

// Sends all of it; false when the connection is gone. No SIGPIPE: a client
// may leave while an answer is on its way.
bool SendAll(int fd, const std::uint8_t* data, std::size_t n) {
  // send may take only part of the data, so the loop moves on by what was taken; a signal
  // interruption is retried.
  while (n > 0) {
    const ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

void WriteAll(int fd, const std::uint8_t* data, std::size_t n) {
  if (!SendAll(fd, data, n)) throw std::runtime_error("raw write failed");
}

// Reads what the socket holds (waiting for at least one byte) and hands
// every complete single-frame message body to each; keeps the rest.
class FrameReader {
 public:
  // Blocks in a single read and returns the number of frames handed out, which is 0 if only part
  // of one has arrived. The span points into _pending and is valid only during the callback, as
  // the consumed bytes are erased afterwards.
  template <class F>
  int ReadSome(int fd, F&& each) {
    std::uint8_t chunk[65536];
    ssize_t r = ::read(fd, chunk, sizeof chunk);
    if (r <= 0) throw std::runtime_error("raw read failed");
    _pending.insert(_pending.end(), chunk, chunk + r);
    std::size_t at = 0;
    int frames = 0;
    while (_pending.size() - at >= 2) {
      const std::size_t length = _pending[at] | (_pending[at + 1] << 8);
      if (_pending.size() - at < 2 + length) break;
      each(std::span<const std::uint8_t>(_pending.data() + at + 2, length));
      at += 2 + length;
      ++frames;
    }
    _pending.erase(_pending.begin(), _pending.begin() + static_cast<long>(at));
    return frames;
  }

 private:
  PeerBytes _pending;
};

// Binds to port 0 and reads the system's choice back into `port`. Once this returns, clients can
// connect even before accept is called, as the kernel queues them.
int LoopbackListener(std::uint16_t& port, int backlog) {
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = 0;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || ::listen(listener, backlog) != 0) {
    throw std::runtime_error("loopback listener failed");
  }
  socklen_t len = sizeof at;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &len);
  port = ntohs(at.sin_port);
  return listener;
}

int LoopbackConnect(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
    ::close(fd);
    throw std::runtime_error("loopback connect failed");
  }
  return fd;
}

void AppendFrame(PeerBytes& out, std::span<const std::uint8_t> message) {
  PeerBytes frame = PeerCodec::Encode(message);
  out.insert(out.end(), frame.begin(), frame.end());
}

// The raw servers' answer to one single-frame message (its countdown first):
// a request's echo with err 0 or a ping's pong. False for anything else.
bool RawAnswer(std::span<const std::uint8_t> body, PeerBytes& answer) {
  // Countdown 1 limits this to messages that fit one frame. Body 01 01 05 00 09 gives 02 05 00 00
  // 00 09: serial 5 and data 9 come back with a zero err between them.
  if (body.size() >= 4 && body[0] == 1 && body[1] == 1) {
    // countdown, 01, serial, data -> 02, serial, err 0, data
    answer.assign({2, body[2], body[3], 0, 0});
    answer.insert(answer.end(), body.begin() + 4, body.end());
    return true;
  }
  if (body.size() >= 3 && body[0] == 1 && body[1] == 3) {
    answer.assign({4, body[2]});
    return true;
  }
  return false;
}

}  // namespace

// Serves exactly one client. Answers to the frames of one read are gathered and written together,
// and a failed read or write ends the thread through the exception.
RawServer::RawServer() {
  _listener = LoopbackListener(_port, 1);
  _thread = std::thread([listener = _listener] {
    int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) return;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    FrameReader reader;
    PeerBytes out, response;
    try {
      while (true) {
        out.clear();
        reader.ReadSome(fd, [&](std::span<const std::uint8_t> body) {
          if (RawAnswer(body, response)) AppendFrame(out, response);
        });
        if (!out.empty()) WriteAll(fd, out.data(), out.size());
      }
    } catch (const std::exception&) {
    }
    ::close(fd);
  });
}

RawServer::~RawServer() {
  // Wakes a thread still waiting in accept; a served connection ends with
  // its client.
  ::shutdown(_listener, SHUT_RDWR);
  _thread.join();
  ::close(_listener);
}

namespace {

bool SendAll(int fd, std::string_view text) {
  return SendAll(fd, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// Appends what the socket holds (waiting for at least one byte); false at
// end of stream or on an error.
bool ReadInto(int fd, PeerBytes& in) {
  std::uint8_t chunk[65536];
  while (true) {
    const ssize_t r = ::read(fd, chunk, sizeof chunk);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    in.insert(in.end(), chunk, chunk + r);
    return true;
  }
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast matters: std::tolower is undefined for negative values, which a plain char can hold
  // for bytes above 127.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The key of a well-formed upgrade request (the head without its blank
// line), or nothing.
std::optional<std::string> UpgradeKey(std::string_view head) {
  std::size_t end = head.find("\r\n");
  const std::string_view line = head.substr(0, end);
  // 14 is the shortest valid line, `GET / HTTP/1.1`: 4 characters, a target of at least one, then
  // 9. Without the size test the last substr would start out of range on a short line.
  if (line.substr(0, 4) != "GET " || line.size() < 14 || line.substr(line.size() - 9) != " HTTP/1.1") {
    return std::nullopt;
  }
  bool upgrade = false;
  std::optional<std::string> key;
  while (end != std::string_view::npos) {
    const std::size_t from = end + 2;
    end = head.find("\r\n", from);
    // The last header has no line end after it because the caller cut the head at the blank line;
    // npos then takes the rest and also ends the loop.
    const std::string_view header = head.substr(from, end == std::string_view::npos ? end : end - from);
    const std::size_t colon = header.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string name = Lower(Trim(header.substr(0, colon)));
    const std::string_view value = Trim(header.substr(colon + 1));
    if (name == "upgrade") upgrade = Lower(value) == "websocket";
    if (name == "sec-websocket-key" && !value.empty()) key = std::string(value);
  }
  if (!upgrade) return std::nullopt;
  return key;
}

// One final frame from the server.
void AppendWsFrame(PeerBytes& out, std::uint8_t opcode, std::span<const std::uint8_t> payload) {
  AppendServerWsFrame(out, static_cast<std::uint8_t>(0x80 | opcode), payload);
}

// The code goes high byte first, unlike the peer protocol's own numbers: 1002 becomes 03 EA.
// Without a code the close has an empty payload.
void AppendWsClose(PeerBytes& out, std::optional<std::uint16_t> code) {
  PeerBytes payload;
  if (code) payload = {static_cast<std::uint8_t>(*code >> 8), static_cast<std::uint8_t>(*code & 0xff)};
  AppendWsFrame(out, 8, payload);
}

constexpr std::size_t kWsMaxMessage = 1u << 20;

// Parses the client's frames as they arrive and gathers the answers of one
// read into `out`.
class WsFrames {
 public:
  // Takes every whole frame at the front of `in` (they are removed); false
  // once the connection is to end, its close already in `out`.
  bool Take(PeerBytes& in, PeerBytes& out) {
    std::size_t at = 0;
    bool open = true;
    while (open) {
      const std::size_t avail = in.size() - at;
      if (avail < 2) break;
      const std::uint8_t b0 = in[at], b1 = in[at + 1];
      const bool fin = (b0 & 0x80) != 0;
      const std::uint8_t opcode = b0 & 0x0f;
      std::uint64_t length = b1 & 0x7f;
      std::size_t head = 2;
      if (length == 126) {
        // An extended length that has not fully arrived leaves `in` untouched at this frame, so
        // the next call parses its header again from the start.
        if (avail < 4) break;
        length = (std::uint64_t{in[at + 2]} << 8) | in[at + 3];
        head = 4;
      } else if (length == 127) {
        if (avail < 10) break;
        length = 0;
        for (std::size_t i = 0; i < 8; ++i) length = (length << 8) | in[at + 2 + i];
        head = 10;
      }
      // A client's frames are masked and use no extension bits.
      if ((b0 & 0x70) != 0 || (b1 & 0x80) == 0) return Fail(out, 1002);
      if (length > kWsMaxMessage || ((opcode & 0x08) == 0 && _message.size() + length > kWsMaxMessage)) {
        return Fail(out, 1009);
      }
      // Waits for the 4 mask bytes and the whole payload before unmasking. Unmasking a partial
      // frame would change bytes that the next call reads again.
      if (avail - head < 4 + length) break;
      const std::uint8_t* mask = in.data() + at + head;
      std::uint8_t* payload = in.data() + at + head + 4;
      // Unmasks in place, the four mask bytes repeating over the payload. `in` must not be resized
      // while the span is in use, so erasing waits until after the loop.
      for (std::size_t i = 0; i < length; ++i) payload[i] ^= mask[i % 4];
      const std::span<const std::uint8_t> bytes(payload, static_cast<std::size_t>(length));
      at += head + 4 + static_cast<std::size_t>(length);
      open = Frame(fin, opcode, bytes, out);
    }
    in.erase(in.begin(), in.begin() + static_cast<long>(at));
    return open;
  }

 private:
  // Returns false when the connection must end. Control frames leave the joining state untouched,
  // so a ping between two fragments does not disturb the message.
  bool Frame(bool fin, std::uint8_t opcode, std::span<const std::uint8_t> bytes, PeerBytes& out) {
    if (opcode & 0x08) {  // control frames: whole, short, between a message's fragments too
      if (!fin || bytes.size() > 125) return Fail(out, 1002);
      switch (opcode) {
        case 8:  // the close's own code back, then the end
          if (bytes.size() == 1) return Fail(out, 1002);
          AppendWsClose(out, bytes.size() >= 2
                                 ? std::optional<std::uint16_t>(static_cast<std::uint16_t>((bytes[0] << 8) | bytes[1]))
                                 : std::nullopt);
          return false;
        case 9:
          AppendWsFrame(out, 10, bytes);
          return true;
        case 10:
          return true;
        default:
          return Fail(out, 1002);
      }
    }
    if (opcode == 0) {
      // A continuation needs a message in progress, and a new text or binary frame must not
      // interrupt one. The type is fixed by the first fragment; text messages are joined but get
      // no answer.
      if (!_joining) return Fail(out, 1002);
    } else if (opcode == 1 || opcode == 2) {
      if (_joining) return Fail(out, 1002);
      _joining = true;
      _binary = opcode == 2;
      _message.clear();
    } else {
      return Fail(out, 1002);
    }
    _message.insert(_message.end(), bytes.begin(), bytes.end());
    if (!fin) return true;
    _joining = false;
    // One protocol frame per binary message, either way: length, countdown
    // 1, message (an answer a few bytes over a slice stays whole, as the
    // WebSocket road reads one frame a message).
    if (_binary && _message.size() >= 2 &&
        static_cast<std::size_t>(_message[0] | (_message[1] << 8)) == _message.size() - 2 &&
        RawAnswer(std::span<const std::uint8_t>(_message).subspan(2), _answer)) {
      AppendWsFrame(out, 2, PeerCodec::Frame(1, _answer));
    }
    return true;
  }

  static bool Fail(PeerBytes& out, std::uint16_t code) {
    AppendWsClose(out, code);
    return false;
  }

  PeerBytes _message;  // the data message being joined
  PeerBytes _answer;
  bool _joining = false;
  bool _binary = false;
};

// One connection: the upgrade, then frames until a close, a framing fault
// or the end of the stream.
void ServeWs(int fd) {
  PeerBytes in, out;
  std::size_t blank = std::string_view::npos;
  while (blank == std::string_view::npos) {
    // Bounds the request head: if the blank line has not been found once more than 16384 bytes are
    // held, the connection is dropped without an answer.
    if (in.size() > 16384 || !ReadInto(fd, in)) return;
    blank = std::string_view(reinterpret_cast<const char*>(in.data()), in.size()).find("\r\n\r\n");
  }
  const auto key = UpgradeKey(std::string_view(reinterpret_cast<const char*>(in.data()), blank));
  if (!key) {
    SendAll(fd, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  const std::string answer = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Accept: " + RawWsServer::AcceptKey(*key) + "\r\n\r\n";
  if (!SendAll(fd, answer)) return;
  in.erase(in.begin(), in.begin() + static_cast<long>(blank + 4));  // frames sent right behind the request stay

  WsFrames frames;
  bool open = true;
  while (open) {
    out.clear();
    // Parses before reading, because frames sent along with the upgrade request are already in
    // `in`. Reading first could wait for a client that is itself waiting for an answer.
    open = frames.Take(in, out);
    if (!out.empty() && !SendAll(fd, out.data(), out.size())) return;
    if (open && !ReadInto(fd, in)) return;
  }
  // Closed: the client ends the TCP connection once it has our close.
  ::shutdown(fd, SHUT_WR);
  // Reads and discards until the client closes. Closing with unread data could reset the
  // connection and cost the client the close frame just sent.
  in.clear();
  while (ReadInto(fd, in)) in.clear();
}

}  // namespace

// SHA-1 over the key and the fixed handshake text, in Base64. The 20-byte digest gives 28
// characters; the extra byte in the buffer is for the terminator that EVP_EncodeBlock writes.
std::string RawWsServer::AcceptKey(std::string_view key) {
  const std::string text = std::string(key) + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &size, EVP_sha1(), nullptr) != 1) {
    throw std::runtime_error("SHA-1 failed");
  }
  unsigned char base64[4 * ((EVP_MAX_MD_SIZE + 2) / 3) + 1];
  const int n = EVP_EncodeBlock(base64, digest, static_cast<int>(size));
  return std::string(reinterpret_cast<const char*>(base64), static_cast<std::size_t>(n));
}

RawWsServer::RawWsServer() {
  _listener = LoopbackListener(_port, 16);
  _acceptor = std::thread([this] { Accept(); });
}

void RawWsServer::Accept() {
  while (true) {
    const int fd = ::accept(_listener, nullptr, nullptr);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;  // the listener was shut down
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Held until the thread is stored in its entry, so even a connection that ends at once cannot
    // mark itself closed before the entry is complete.
    std::lock_guard g(_lock);
    Connection& c = _connections.emplace_back();
    c.fd = fd;
    // The thread keeps a reference to its entry, so the container must not move elements when it
    // grows.
    c.thread = std::thread([this, &c, fd] {
      ServeWs(fd);
      // Closing the socket and setting fd to -1 happen under one lock. The destructor therefore
      // cannot shut down a descriptor number that has been closed and given to something else.
      std::lock_guard closing(_lock);
      ::close(fd);
      c.fd = -1;
    });
  }
}

RawWsServer::~RawWsServer() {
  // Wakes the accept, then every connection still served; their threads
  // close their own sockets.
  ::shutdown(_listener, SHUT_RDWR);
  // Joined first, so no connection can be added while the list is walked below.
  _acceptor.join();
  {
    std::lock_guard g(_lock);
    for (const Connection& c : _connections) {
      if (c.fd >= 0) ::shutdown(c.fd, SHUT_RDWR);
    }
  }
  // Outside the lock on purpose: each connection thread takes it to close its socket, and joining
  // while holding it would deadlock.
  for (Connection& c : _connections) c.thread.join();
  ::close(_listener);
}

// The path is appended as it stands, so a non-empty one must bring its own leading slash.
std::string RawWsServer::Url(std::string_view path) const {
  return "ws://127.0.0.1:" + std::to_string(_port) + std::string(path);
}

// Keeps a window of requests open: the first inFlight go out together, then each answer releases
// one more until `total` are sent. inFlight must be at least 1, or the first read waits for an
// answer to nothing.
double RawExchange::RoundTrips(int inFlight, int total, std::size_t payload) {
  RawServer server;
  int fd = LoopbackConnect(server.Port());
  std::uint16_t serial = 0;
  PeerBytes out, request;
  auto add = [&] {
    ++serial;
    request.assign({1, static_cast<std::uint8_t>(serial & 0xff), static_cast<std::uint8_t>(serial >> 8)});
    // Frames are counted, not messages, so an answer has to fit one frame. It is 5 bytes plus the
    // payload, which allows a payload of up to 4090.
    request.resize(3 + payload, 7);
    AppendFrame(out, request);
  };
  FrameReader reader;
  const auto start = std::chrono::steady_clock::now();
  int sent = 0, received = 0;
  try {
    while (sent < std::min(inFlight, total)) {
      add();
      ++sent;
    }
    WriteAll(fd, out.data(), out.size());
    while (received < total) {
      out.clear();
      received += reader.ReadSome(fd, [&](std::span<const std::uint8_t>) {
        if (sent < total) {
          add();
          ++sent;
        }
      });
      if (!out.empty()) WriteAll(fd, out.data(), out.size());
    }
  } catch (const std::exception&) {
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ::close(fd);
  // If the exchange broke off, this is the rate of the answers that did arrive. The socket is
  // closed before `server` is destroyed, since its destructor joins a thread that runs until the
  // client leaves.
  return received / seconds;
}

}  // namespace hestrel::test
