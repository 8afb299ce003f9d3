#pragma once

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/strand.hpp>

#include <memory>

#include "net/transport.h"

namespace kesh {

using TcpStrand = boost::asio::strand<boost::asio::io_context::executor_type>;

// A connected TCP socket behind the session's transport interface. Every
// socket call runs on the connection's strand, so Close is safe from any
// thread; sends go through one write queue, so a message's bytes stay
// contiguous and messages leave in call order.
class AsioTransport : public ITransport {
 public:
  // The socket must have been made on strand.
  AsioTransport(boost::asio::ip::tcp::socket socket, TcpStrand strand);
  ~AsioTransport() override;

  void Receive(std::span<std::uint8_t> buffer, ReceiveHandler done) override;
  bool Send(std::span<const std::uint8_t> bytes, SendHandler done) override;
  void Close() override;

 private:
  struct Impl;
  std::shared_ptr<Impl> _impl;
};

}  // namespace kesh
