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
#include <optional>
#include <vector>

#include "net/emptying_read.h"
#include "net/result.h"
#include "net/vector_queue.h"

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

  // One message in the write queue: the caller's bytes, or (buffered) its
  // bytes in staged, after those of every earlier buffered message.
  struct Write {
    std::span<const std::uint8_t> bytes;  // not buffered
    std::size_t size = 0;
    SendHandler done;                     // not buffered
    Completion completion;                // buffered
    bool buffered = false;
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
  VectorQueue<Write> writes;     // loop thread only
  Bytes coalesced;               // the bytes of the write under way, when copied
  // The bytes of the buffered messages not yet written, from stagedHead on.
  Bytes staged;                  // loop thread only
  std::size_t stagedHead = 0;    // loop thread only
  std::vector<Write> spare;      // loop thread only: storage for Finish's batch
  std::weak_ptr<void> owner;     // of the buffered sends
  std::function<void(SocketError)> failed;  // after a buffered send's failed completion
  std::size_t gathered = 0;      // messages in the write under way
  bool socketClosed = false;     // loop thread only
  bool writing = false;          // loop thread only: a write is under way
  bool held = false;             // loop thread only
  bool pumping = false;          // loop thread only: inside Pump
  bool flushPosted = false;      // loop thread only: a Pump is posted
  std::atomic<bool> closed{false};
  std::atomic<std::size_t> queued{0};  // bytes handed to Send and not yet written
  // The same for buffered sends. Only the loop thread changes it, so it
  // takes a plain store, not a locked add per message; any thread reads it.
  std::atomic<std::size_t> bufferedQueued{0};

  void CountBuffered(std::size_t bytes) {
    bufferedQueued.store(bufferedQueued.load(std::memory_order_relaxed) + bytes, std::memory_order_release);
  }
  // The messages of list leave the counts of bytes waiting.
  void Uncount(const std::vector<Write>& list) {
    std::size_t plain = 0, buffered = 0;
    for (const Write& w : list) (w.buffered ? buffered : plain) += w.size;
    if (plain != 0) queued.fetch_sub(plain, std::memory_order_acq_rel);
    if (buffered != 0) {
      bufferedQueued.store(bufferedQueued.load(std::memory_order_relaxed) - buffered, std::memory_order_release);
    }
  }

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

  // The buffered bytes of the write under way have left staged (written,
  // or copied for a write that waits for the socket).
  void Consume(std::size_t bytes) {
    stagedHead += bytes;
    if (stagedHead == staged.size()) {
      staged.clear();
      stagedHead = 0;
      if (staged.capacity() > kMaxCoalesced) Bytes().swap(staged);
    } else if (stagedHead > kMaxCoalesced && stagedHead * 2 > staged.size()) {
      staged.erase(staged.begin(), staged.begin() + static_cast<std::ptrdiff_t>(stagedHead));
      stagedHead = 0;
    }
  }

  void DropStaged() {
    Bytes().swap(staged);
    stagedHead = 0;
  }

  // One write of the messages at the head of the queue: they stay whole and
  // in call order, with one system call for many small messages. A large
  // one goes by itself, from its own bytes; buffered ones go from staged,
  // where they already lie back to back. On the loop the socket takes what
  // it can at once, and the write completes there and then; only what it
  // cannot take waits for it.
  void WriteNext() {
    const bool buffered = writes.front().buffered;
    std::size_t bytes = writes.front().size;
    gathered = 1;
    if (buffered) {
      // At most as much as a copy may keep (see below).
      while (gathered < writes.size() && writes[gathered].buffered && bytes + writes[gathered].size <= kMaxCoalesced) {
        bytes += writes[gathered++].size;
      }
    } else {
      while (gathered < std::min<std::size_t>(writes.size(), kMaxGather) && !writes[gathered].buffered &&
             bytes + writes[gathered].size <= kMaxCoalesced) {
        bytes += writes[gathered].size;
        ++gathered;
      }
    }
    asio::const_buffer buffer(writes.front().bytes.data(), bytes);
    if (buffered) {
      buffer = asio::const_buffer(staged.data() + stagedHead, bytes);
    } else if (gathered > 1) {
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
          if (buffered) Consume(bytes);
          Finish(error);
          return;
        }
      }
      if (!error) buffer += written;
    }
    if (buffered) {
      // Later buffered sends grow staged while this write waits: the rest
      // of it goes from a copy of its own.
      const auto* at = static_cast<const std::uint8_t*>(buffer.data());
      coalesced.assign(at, at + buffer.size());
      buffer = asio::buffer(coalesced);
      Consume(bytes);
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

  // Runs the completions of list: the first `first` of them with result,
  // the rest as aborted. Buffered ones run while their owner lives.
  void Complete(std::vector<Write>& list, std::size_t first, SocketError result) {
    std::shared_ptr<void> keep;
    bool looked = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
      Write& w = list[i];
      const SocketError error = i < first ? result : SocketError::OperationAborted;
      if (!w.buffered) {
        w.done(error);
        continue;
      }
      if (!looked) {
        keep = owner.lock();
        looked = true;
      }
      if (!keep) continue;
      if (w.completion) w.completion(error == SocketError::Success);
      if (error != SocketError::Success && failed) failed(error);
    }
  }

  // The write of the gathered messages has ended: their completions run, in
  // order; after a failure every later message fails too.
  void Finish(const boost::system::error_code& error) {
    std::vector<Write> done;
    done.swap(spare);  // a completion that finishes a write of its own takes fresh storage
    for (std::size_t i = 0; i < gathered; ++i) done.push_back(writes.take_front());
    const std::size_t count = gathered;
    gathered = 0;
    const SocketError result = ToSocketError(error);
    if (result != SocketError::Success) {
      // Later writes would follow a gap in the stream: fail them all.
      writes.drain(done);
      DropStaged();
    }
    Uncount(done);
    Complete(done, count, result);
    done.clear();
    if (spare.capacity() == 0 && done.capacity() <= kMaxGather * 4) spare.swap(done);
  }

  // After every send queued: on the loop the sends of one job (or one
  // completion) gather and leave together once it has run; sends held by a
  // dispatch leave at Release.
  void Schedule() {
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

  // Where the socket's calls belong: a send after the socket closed fails.
  void QueueOnLoop(std::span<const std::uint8_t> bytes, SendHandler done) {
    if (socketClosed) {
      queued.fetch_sub(bytes.size(), std::memory_order_acq_rel);
      done(SocketError::OperationAborted);
      return;
    }
    writes.push_back({bytes, bytes.size(), std::move(done), {}, false});
    Schedule();
  }

  void QueueBuffered(std::span<const std::uint8_t> head, std::span<const std::uint8_t> body,
                     Completion&& completion) {
    const std::size_t size = head.size() + body.size();
    if (socketClosed) {
      AbortBuffered(size, std::move(completion));
      return;
    }
    staged.insert(staged.end(), head.begin(), head.end());
    staged.insert(staged.end(), body.begin(), body.end());
    // Messages without a completion need no entry of their own: they join
    // the last one while it has none either and is not being written.
    Write* last = !completion && writes.size() > gathered ? &writes.back() : nullptr;
    if (last && last->buffered && !last->completion && last->size + size <= kMaxCoalesced) {
      last->size += size;
    } else {
      PushBuffered(size, std::move(completion));
    }
    CountBuffered(size);
    Schedule();
  }

  // Kept out of the per-message path above.
  [[gnu::noinline]] void PushBuffered(std::size_t size, Completion&& completion) {
    writes.push_back({{}, size, {}, std::move(completion), true});
  }
  [[gnu::noinline]] void AbortBuffered(std::size_t size, Completion&& completion) {
    std::vector<Write> one;
    one.push_back({{}, size, {}, std::move(completion), true});
    Complete(one, 0, SocketError::OperationAborted);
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
      std::vector<Write> rest;
      writes.drain(rest);
      DropStaged();
      Uncount(rest);
      Complete(rest, 0, SocketError::OperationAborted);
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
        [&](auto handler) {
          impl->socket.async_read_some(EmptyingBuffer{asio::buffer(buffer.data(), buffer.size())}, std::move(handler));
        },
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

bool AsioTransport::EnableBufferedSends(std::weak_ptr<void> owner, std::function<void(SocketError)> failed) {
  // The io threads' sockets keep to their strand, where a caller is not.
  if (_impl->strand) return false;
  _impl->owner = std::move(owner);
  _impl->failed = std::move(failed);
  return true;
}

bool AsioTransport::BufferedHere() const { return !_impl->strand && _impl->loop->InLoopThread(); }

bool AsioTransport::SendBuffered(std::span<const std::uint8_t> head, std::span<const std::uint8_t> body,
                                 Completion&& completion) {
  if (_impl->closed.load(std::memory_order_acquire)) return false;
  _impl->QueueBuffered(head, body, std::move(completion));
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

std::size_t AsioTransport::QueuedBytes() const {
  return _impl->queued.load(std::memory_order_acquire) + _impl->bufferedQueued.load(std::memory_order_acquire);
}

}  // namespace kesh
