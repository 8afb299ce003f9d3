#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>

#include <memory>

#include "net/transport.h"

namespace kesh {

class Loop;

// A strand of the io threads (the command socket's connections run on one).
using TcpStrand = boost::asio::strand<boost::asio::io_context::executor_type>;

// A connected TCP socket behind the session's transport interface. A
// session's socket lives on the network loop's io_context, so its
// completions run on the loop thread; a call from another thread is posted
// there. A socket of the io threads (the command socket's) runs every call
// and completion on its strand instead. Either way Close is safe from any
// thread. Sends go through one write queue, so a message's bytes stay
// contiguous and messages leave in call order; what waits there is counted
// for the session's cap.
class AsioTransport : public ITransport {
 public:
  // The socket must have been made on the loop's io_context.
  AsioTransport(boost::asio::ip::tcp::socket socket, Loop& loop);
  // The socket must have been made on the strand.
  AsioTransport(boost::asio::ip::tcp::socket socket, TcpStrand strand);
  ~AsioTransport() override;

  void Receive(std::span<std::uint8_t> buffer, ReceiveHandler done) override;
  bool Send(std::span<const std::uint8_t> bytes, SendHandler done) override;
  void Close() override;
  std::size_t QueuedBytes() const override;
  bool EnableBufferedSends(std::weak_ptr<void> owner, std::function<void(SocketError)> failed) override;
  bool BufferedHere() const override;
  bool SendBuffered(std::span<const std::uint8_t> head, std::span<const std::uint8_t> body,
                    Completion&& completion) override;
  void Hold() override;
  void Release() override;

 private:
  struct Impl;
  std::shared_ptr<Impl> _impl;
};

// The end of a receive: a peer's FIN is a clean end (Success, 0 bytes); a
// stream that ends because the peer reset it, even when a failed send took
// the reset's error first, is ConnectionReset.
SocketError EndOfStream(boost::asio::ip::tcp::socket& socket);

}  // namespace kesh
