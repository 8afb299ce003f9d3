#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

namespace kesh {

// Socket outcomes, named as the log lines show them.
enum class SocketError : std::uint8_t {
  Success,
  ConnectionRefused,
  ConnectionReset,
  ConnectionAborted,
  TimedOut,
  HostUnreachable,
  NetworkUnreachable,
  NetworkDown,
  NotConnected,
  Shutdown,
  OperationAborted,
  AddressNotAvailable,
  AccessDenied,
  SocketError,
};

std::string_view SocketErrorName(SocketError error);
SocketError SocketErrorFromErrno(int error);

// The connected stream under a session. Completions may run on any thread
// (the socket completion threads), or at once on the calling thread.
class ITransport {
 public:
  using ReceiveHandler = std::function<void(SocketError, std::size_t)>;
  using SendHandler = std::function<void(SocketError)>;

  virtual ~ITransport() = default;

  // One receive into buffer; the buffer stays valid until done runs.
  virtual void Receive(std::span<std::uint8_t> buffer, ReceiveHandler done) = 0;
  // Writes all of bytes, after every earlier send and without interleaving
  // with any other; bytes stay valid until done runs. False when the socket
  // was already closed (done is then never called). May throw on other
  // failures to start.
  virtual bool Send(std::span<const std::uint8_t> bytes, SendHandler done) = 0;
  // Shuts both directions down and closes; safe from any thread, idempotent.
  virtual void Close() = 0;
  // Bytes handed to Send and not yet written.
  virtual std::size_t QueuedBytes() const { return 0; }
  // Between Hold and Release, sends wait in the queue; Release writes what
  // gathered at once. The session holds while it dispatches one receive, so
  // the answers to many messages leave in one write.
  virtual void Hold() {}
  virtual void Release() {}

  // Sends whose bytes the transport copies into its own write buffer, on
  // the thread its socket's calls run on, without a handler per message.
  // The owner enables them once; false when this transport has none (then
  // Send it is). Each message's completion gets the write's outcome as
  // Send's done would, and after it, for a failed write, failed(error)
  // runs; neither runs once the owner is gone.
  using Completion = std::function<void(bool)>;
  virtual bool EnableBufferedSends(std::weak_ptr<void> owner, std::function<void(SocketError)> failed) {
    (void)owner;
    (void)failed;
    return false;
  }
  // True on the thread where SendBuffered may be called.
  virtual bool BufferedHere() const { return false; }
  // Queues head then body as one message. False when the socket was
  // already closed (completion is then never called).
  virtual bool SendBuffered(std::span<const std::uint8_t> head, std::span<const std::uint8_t> body,
                            Completion&& completion) {
    (void)head;
    (void)body;
    (void)completion;
    return false;
  }
};

}  // namespace kesh
