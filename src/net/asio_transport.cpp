#include "net/asio_transport.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <optional>
#include <vector>

#include "net/result.h"

#include "net/io_threads.h"
#include "net/loop.h"

namespace kesh {

namespace asio = boost::asio;

SocketError EndOfStream(asio::ip::tcp::socket& socket) {
  // After a FIN the connection waits in CLOSE_WAIT; a reset takes it
  // straight to CLOSE.
  tcp_info info{};
  socklen_t size = sizeof info;
  if (::getsockopt(socket.native_handle(), IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_CLOSE) {
    return SocketError::ConnectionReset;
  }
  return SocketError::Success;
}

struct AsioTransport::Impl : std::enable_shared_from_this<Impl> {
  Impl(asio::ip::tcp::socket s, Loop* l, std::optional<TcpStrand> st)
      : socket(std::move(s)), loop(l), strand(std::move(st)) {
    // The loop writes without waiting (see WriteNext); reads are
    // asynchronous either way.
    boost::system::error_code ignored;
    if (!strand) socket.non_blocking(true, ignored);
  }

  // Runs f at once where the socket's calls belong (the loop thread, or the
  // strand), else posts it there.
  template <class F>
  void OnLoop(F&& f) {
    if (strand) {
      asio::dispatch(*strand, std::forward<F>(f));
    } else if (loop->InLoopThread()) {
      f();
    } else {
      asio::post(socket.get_executor(), std::forward<F>(f));
    }
  }

  // A completion handler that runs where the socket's calls belong.
  template <class Op, class H>
  void Start(Op&& op, H&& handler) {
    if (strand) {
      op(asio::bind_executor(*strand, std::forward<H>(handler)));
    } else {
      op(std::forward<H>(handler));
    }
  }

  struct Write {
    std::span<const std::uint8_t> bytes;
    SendHandler done;
  };

  asio::ip::tcp::socket socket;  // loop thread (or strand) only
  Loop* loop;
  std::optional<TcpStrand> strand;
  static constexpr std::size_t kMaxGather = 64;
  // Small messages of one write are copied into one buffer of at most this
  // much: Asio hands a composed write at most 16 buffers per system call,
  // so a gather of 48 messages would leave in three sends, and the peer
  // would read (and answer) them as three batches.
  static constexpr std::size_t kMaxCoalesced = 64 * 1024;
  std::deque<Write> writes;      // loop thread only
  Bytes coalesced;               // the bytes of the write under way, when copied
  std::size_t gathered = 0;      // messages in the write under way
  bool socketClosed = false;     // loop thread only
  bool writing = false;          // loop thread only: a write is under way
  bool held = false;             // loop thread only
  bool pumping = false;          // loop thread only: inside Pump
  bool flushPosted = false;      // loop thread only: a Pump is posted
  std::atomic<bool> closed{false};
  std::atomic<std::size_t> queued{0};  // bytes handed to Send and not yet written

  // Writes what is queued, one gathered write after another, until the
  // queue is empty, a write waits for the socket, or the sends are held.
  // Completions that send again only queue: this loop writes their bytes,
  // so a chain of sends from completions never nests.
  void Pump() {
    if (pumping) return;
    pumping = true;
    while (!writing && !held && !socketClosed && !writes.empty()) WriteNext();
    pumping = false;
  }

  // One write of the messages at the head of the queue: they stay whole and
  // in call order, with one system call for many small messages. A large
  // one goes by itself, from its own bytes. On the loop the socket takes
  // what it can at once, and the write completes there and then; only what
  // it cannot take waits for it.
  void WriteNext() {
    std::size_t bytes = writes.front().bytes.size();
    gathered = 1;
    while (gathered < std::min<std::size_t>(writes.size(), kMaxGather) &&
           bytes + writes[gathered].bytes.size() <= kMaxCoalesced) {
      bytes += writes[gathered].bytes.size();
      ++gathered;
    }
    asio::const_buffer buffer(writes.front().bytes.data(), bytes);
    if (gathered > 1) {
      coalesced.clear();
      coalesced.reserve(bytes);
      for (std::size_t i = 0; i < gathered; ++i) {
        coalesced.insert(coalesced.end(), writes[i].bytes.begin(), writes[i].bytes.end());
      }
      buffer = asio::buffer(coalesced);
    }
    if (!strand) {
      boost::system::error_code error;
      const std::size_t written = socket.write_some(buffer, error);  // the socket does not block
      if (error != asio::error::would_block && error != asio::error::try_again) {
        if (error || written == buffer.size()) {
          Finish(error);
          return;
        }
      }
      if (!error) buffer += written;
    }
    writing = true;
    auto self = shared_from_this();
    Start([&](auto handler) { asio::async_write(socket, buffer, std::move(handler)); },
          [self](const boost::system::error_code& error, std::size_t) {
            self->writing = false;
            self->Finish(error);
            self->Pump();
          });
  }

  // The write of the gathered messages has ended: their completions run, in
  // order; after a failure every later message fails too.
  void Finish(const boost::system::error_code& error) {
    std::vector<SendHandler> done;
    done.reserve(gathered);
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < gathered; ++i) {
      bytes += writes.front().bytes.size();
      done.push_back(std::move(writes.front().done));
      writes.pop_front();
    }
    gathered = 0;
    const SocketError result = ToSocketError(error);
    if (result != SocketError::Success) {
      // Later writes would follow a gap in the stream: fail them all.
      std::deque<Write> rest;
      rest.swap(writes);
      for (auto& w : rest) bytes += w.bytes.size();
      queued.fetch_sub(bytes, std::memory_order_acq_rel);
      for (auto& d : done) d(result);
      for (auto& w : rest) w.done(SocketError::OperationAborted);
      return;
    }
    queued.fetch_sub(bytes, std::memory_order_acq_rel);
    for (auto& d : done) d(result);
  }

  // Where the socket's calls belong: a send after the socket closed fails.
  // On the loop the sends of one job (or one completion) gather and leave
  // together once it has run; sends held by a dispatch leave at Release.
  void QueueOnLoop(std::span<const std::uint8_t> bytes, SendHandler done) {
    if (socketClosed) {
      queued.fetch_sub(bytes.size(), std::memory_order_acq_rel);
      done(SocketError::OperationAborted);
      return;
    }
    writes.push_back({bytes, std::move(done)});
    if (writing || held || pumping) return;
    if (strand) {
      Pump();
      return;
    }
    if (flushPosted) return;
    flushPosted = true;
    auto self = shared_from_this();
    asio::post(socket.get_executor(), [self] {
      self->flushPosted = false;
      self->Pump();
    });
  }

  void CloseSocket() {
    if (socketClosed) return;
    socketClosed = true;
    boost::system::error_code ignored;
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
    // A write under way completes as aborted and fails the rest; without
    // one, what waits in the queue is failed here.
    if (!writing) {
      std::deque<Write> rest;
      rest.swap(writes);
      for (auto& w : rest) {
        queued.fetch_sub(w.bytes.size(), std::memory_order_acq_rel);
        w.done(SocketError::OperationAborted);
      }
    }
  }
};

AsioTransport::AsioTransport(asio::ip::tcp::socket socket, Loop& loop)
    : _impl(std::make_shared<Impl>(std::move(socket), &loop, std::nullopt)) {}

AsioTransport::AsioTransport(asio::ip::tcp::socket socket, TcpStrand strand)
    : _impl(std::make_shared<Impl>(std::move(socket), nullptr, std::move(strand))) {}

// The socket closes with the last handler that holds it; sessions close
// their transport explicitly before they let go of it.
AsioTransport::~AsioTransport() = default;

void AsioTransport::Receive(std::span<std::uint8_t> buffer, ReceiveHandler done) {
  auto impl = _impl;
  impl->OnLoop([impl, buffer, done = std::move(done)]() mutable {
    if (impl->socketClosed) {
      done(SocketError::OperationAborted, 0);
      return;
    }
    impl->Start(
        [&](auto handler) { impl->socket.async_read_some(asio::buffer(buffer.data(), buffer.size()), std::move(handler)); },
        [impl, done = std::move(done)](const boost::system::error_code& error, std::size_t bytes) {
          if (error == asio::error::eof) {
            done(EndOfStream(impl->socket), 0);
          } else {
            done(ToSocketError(error), bytes);
          }
        });
  });
}

bool AsioTransport::Send(std::span<const std::uint8_t> bytes, SendHandler done) {
  if (_impl->closed.load(std::memory_order_acquire)) return false;
  _impl->queued.fetch_add(bytes.size(), std::memory_order_acq_rel);
  if (!_impl->strand && _impl->loop->InLoopThread()) {
    // The usual case, a session sending on the loop: queued at once.
    _impl->QueueOnLoop(bytes, std::move(done));
    return true;
  }
  auto impl = _impl;
  impl->OnLoop([impl, bytes, done = std::move(done)]() mutable {
    impl->QueueOnLoop(bytes, std::move(done));
  });
  return true;
}

void AsioTransport::Hold() {
  auto impl = _impl;
  impl->OnLoop([impl] { impl->held = true; });
}

void AsioTransport::Release() {
  auto impl = _impl;
  impl->OnLoop([impl] {
    impl->held = false;
    impl->Pump();
  });
}

void AsioTransport::Close() {
  if (_impl->closed.exchange(true, std::memory_order_acq_rel)) return;
  auto impl = _impl;
  impl->OnLoop([impl] { impl->CloseSocket(); });
}

std::size_t AsioTransport::QueuedBytes() const { return _impl->queued.load(std::memory_order_acquire); }

}  // namespace kesh
