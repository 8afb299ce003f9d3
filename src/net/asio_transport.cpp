#include "net/asio_transport.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <atomic>
#include <algorithm>
#include <deque>
#include <vector>

#include "net/io_threads.h"

namespace kesh {

namespace asio = boost::asio;

struct AsioTransport::Impl : std::enable_shared_from_this<Impl> {
  Impl(asio::ip::tcp::socket s, TcpStrand st) : socket(std::move(s)), strand(std::move(st)) {}

  struct Write {
    std::span<const std::uint8_t> bytes;
    SendHandler done;
  };

  asio::ip::tcp::socket socket;  // strand only
  TcpStrand strand;
  static constexpr std::size_t kMaxGather = 64;
  std::deque<Write> writes;      // strand only
  std::vector<asio::const_buffer> buffers;  // of the write under way
  std::size_t gathered = 0;      // messages in the write under way
  bool socketClosed = false;     // strand only
  std::atomic<bool> closed{false};

  // Writes every message queued so far in one gathered write: they stay
  // whole and in call order, with one system call for many small messages.
  void StartWrite() {
    gathered = std::min<std::size_t>(writes.size(), kMaxGather);
    buffers.clear();
    for (std::size_t i = 0; i < gathered; ++i) {
      buffers.emplace_back(writes[i].bytes.data(), writes[i].bytes.size());
    }
    auto self = shared_from_this();
    asio::async_write(socket, buffers,
                      asio::bind_executor(strand, [self](const boost::system::error_code& error, std::size_t) {
                        self->Written(error);
                      }));
  }

  void Written(const boost::system::error_code& error) {
    std::vector<SendHandler> done;
    done.reserve(gathered);
    for (std::size_t i = 0; i < gathered; ++i) {
      done.push_back(std::move(writes.front().done));
      writes.pop_front();
    }
    const SocketError result = ToSocketError(error);
    if (result != SocketError::Success) {
      // Later writes would follow a gap in the stream: fail them all.
      std::deque<Write> rest;
      rest.swap(writes);
      for (auto& d : done) d(result);
      for (auto& w : rest) w.done(SocketError::OperationAborted);
      return;
    }
    if (!writes.empty()) StartWrite();
    for (auto& d : done) d(result);
  }

  void CloseSocket() {
    if (socketClosed) return;
    socketClosed = true;
    boost::system::error_code ignored;
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
  }
};

AsioTransport::AsioTransport(asio::ip::tcp::socket socket, TcpStrand strand)
    : _impl(std::make_shared<Impl>(std::move(socket), std::move(strand))) {}

// The socket closes with the last handler that holds it; sessions close
// their transport explicitly before they let go of it.
AsioTransport::~AsioTransport() = default;

void AsioTransport::Receive(std::span<std::uint8_t> buffer, ReceiveHandler done) {
  auto impl = _impl;
  asio::post(impl->strand, [impl, buffer, done = std::move(done)]() mutable {
    if (impl->socketClosed) {
      done(SocketError::OperationAborted, 0);
      return;
    }
    impl->socket.async_read_some(
        asio::buffer(buffer.data(), buffer.size()),
        asio::bind_executor(impl->strand, [impl, done = std::move(done)](const boost::system::error_code& error,
                                                                         std::size_t bytes) {
          // The peer's FIN is a receive of 0 bytes.
          if (error == asio::error::eof) {
            done(SocketError::Success, 0);
          } else {
            done(ToSocketError(error), bytes);
          }
        }));
  });
}

bool AsioTransport::Send(std::span<const std::uint8_t> bytes, SendHandler done) {
  if (_impl->closed.load(std::memory_order_acquire)) return false;
  auto impl = _impl;
  asio::post(impl->strand, [impl, bytes, done = std::move(done)]() mutable {
    if (impl->socketClosed) {
      done(SocketError::OperationAborted);
      return;
    }
    impl->writes.push_back({bytes, std::move(done)});
    if (impl->writes.size() == 1) impl->StartWrite();
  });
  return true;
}

void AsioTransport::Close() {
  if (_impl->closed.exchange(true, std::memory_order_acq_rel)) return;
  auto impl = _impl;
  asio::post(impl->strand, [impl] { impl->CloseSocket(); });
}

}  // namespace kesh
