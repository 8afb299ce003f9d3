#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/blocking_collection.h"
#include "net/circular_buffer.h"
#include "net/clock.h"
#include "net/dispatcher.h"
#include "net/extractor.h"
#include "net/request_table.h"
#include "net/result.h"
#include "net/transport.h"

namespace kesh {

class Loop;

// A reusable send operation: the framed bytes and the caller's completion.
struct SendContext {
  Bytes Buffer;
  std::function<void(bool)> UserToken;
};

// Process-wide pool of send contexts; keeps at most 128, and none with a
// large buffer: a context that carried a big message gives its buffer back
// before it is kept.
class SocketAsyncEventArgsPool {
 public:
  static constexpr std::size_t MaxKept = 128;
  static constexpr std::size_t MaxKeptCapacity = 64 * 1024;
  static SocketAsyncEventArgsPool& Ins();
  std::unique_ptr<SendContext> Pop();
  void Push(std::unique_ptr<SendContext> context);
  std::size_t Count() const { return _stack.Count(); }
  // Buffer bytes held by the kept contexts.
  std::size_t HeldBytes() const { return _held.load(std::memory_order_acquire); }

 private:
  std::atomic<std::size_t> _held{0};
  ConcurrentStack<std::unique_ptr<SendContext>> _stack;
};

// The protocol engine of one connection. Protocol work runs on the loop
// thread; receive and send completions arrive on socket completion threads.
// Always held by shared_ptr: every pending handler and loop job keeps the
// session alive, and the close flag, not freeing, ends it.
class Session : public std::enable_shared_from_this<Session> {
 public:
  static constexpr std::uint16_t ReceiveBufferSize = 4096;
  static constexpr std::int32_t PingFailed = 2147483647;
  static constexpr std::size_t DefaultSendQueueLimit = 8 * 1024 * 1024;

  static SessionPtr Create(std::unique_ptr<ITransport> socket, std::uint16_t id,
                           std::shared_ptr<IDispatcher> dispatcher, Loop& loop);
  static SessionPtr Create(std::unique_ptr<ITransport> socket, std::uint16_t id,
                           std::shared_ptr<IDispatcher> dispatcher);
  ~Session();

  void Start();
  void Close(SessionCloseReason reason);

  void Request(std::span<const std::uint8_t> data, ResultHandler handler);
  void Push(std::span<const std::uint8_t> data, std::function<void(bool)> completion = {});
  void Response(std::uint16_t err, std::uint16_t serial, std::span<const std::uint8_t> data,
                std::function<void(bool)> completion = {});
  void Ping(std::function<void(std::int32_t)> handler);
  void Pong(std::uint8_t serial);
  void Sub(std::string_view subject);
  void Send(std::span<const std::uint8_t> message, std::function<void(bool)> completion);

  std::string Name() const;
  std::uint16_t Id() const { return _id; }
  std::int64_t ElapsedSinceLastResponse() const { return _watch.ElapsedMilliseconds() - _lastResponseTime; }
  std::int32_t KeepAliveCounter = 0;
  // Framed bytes that may wait in the transport's write queue; a send past
  // it fails and closes the session with WriteError (a peer that stops
  // reading must not grow the process without bound).
  std::size_t SendQueueLimit = DefaultSendQueueLimit;
  bool Closed() const { return _closeFlag.load(std::memory_order_acquire) == 1; }
  // The socket while open; none after close.
  ITransport* UnderlineSocket() const { return Closed() && _started ? nullptr : _socket.get(); }

  std::size_t PendingRequests() const { return _requests.Size(); }
  // Bytes of the message being joined.
  std::size_t GatheredBytes() const { return _sliceBytes; }
  std::size_t PendingPings() const { return _pings.size(); }

 private:
  Session(std::unique_ptr<ITransport> socket, std::uint16_t id, std::shared_ptr<IDispatcher> dispatcher,
          Loop& loop);

  // True when a message of size bytes may go into the transport's write
  // buffer now (open, under the queue cap, one slice, on its thread).
  bool BuffersNow(std::size_t size) const;
  // A message of prefix (its fixed fields, at most kMaxPrefix bytes) then
  // data, into the transport's write buffer.
  static constexpr std::size_t kMaxPrefix = 5;
  void SendBuffered(std::span<const std::uint8_t> prefix, std::span<const std::uint8_t> data,
                    std::function<void(bool)>&& completion);
  // Sends prefix then data as one message.
  void SendParts(std::span<const std::uint8_t> prefix, std::span<const std::uint8_t> data,
                 std::function<void(bool)> completion);
  void ReceiveNext();
  void OnReceived(SocketError error, std::size_t bytes);
  // On the loop: dispatches the frames of the ring where they lie.
  void DispatchReceived();
  // The frames a receive on another thread copied out; failed when a
  // length over the cap followed them.
  void DispatchPackages(bool failed);
  // A frame body or a message: when owned is given the bytes lie in that
  // buffer, which may be taken over instead of copied. A frame that cannot
  // be read closes the session with ReadError (DispatchBody).
  void DispatchBody(std::span<const std::uint8_t> body, Bytes* owned);
  void DispatchFrame(std::span<const std::uint8_t> body, Bytes* owned);
  void DispatchMessage(std::span<const std::uint8_t> message, Bytes* owned);
  void MatchResponse(std::uint16_t serial, std::uint16_t err, std::span<const std::uint8_t> data, Bytes* owned);
  // Sets out to the bytes of part in a buffer of their own: the owned one,
  // cut down to them, or a copy.
  void Own(std::span<const std::uint8_t> part, Bytes* owned, Bytes& out);
  // A message under construction, reused: Send is done with its bytes
  // before anything it calls can build the next one.
  Bytes& Scratch();
  // A send's completion handler: the session and the context in one
  // object, so a send costs one allocation for its handler. Copied (never
  // done by the transports), it copies the context.
  struct SendDone {
    SendDone(SessionPtr s, std::unique_ptr<SendContext> c) : session(std::move(s)), context(std::move(c)) {}
    SendDone(SendDone&&) = default;
    SendDone(const SendDone& other);
    SendDone& operator=(const SendDone&) = delete;
    void operator()(SocketError error);
    SessionPtr session;
    std::unique_ptr<SendContext> context;
  };
  void OnSendCompleted(std::unique_ptr<SendContext> context, SocketError error);
  void FinishSend(std::unique_ptr<SendContext> context, bool ok);
  // At close: every pending request gets 2 and every pending ping the
  // failed lag, in serial order, once.
  void FailPending();

  std::shared_ptr<IDispatcher> _dispatcher;
  RequestTable _requests;
  std::map<std::uint8_t, PingInfo> _pings;
  std::vector<Bytes> _slices;
  Bytes _resultData;  // the storage of the data handed to a response's handler
  std::size_t _sliceBytes = 0;
  Stopwatch _watch;
  std::atomic<int> _closeFlag{1};
  bool _started = false;
  bool _buffered = false;  // the transport takes small sends into its own buffer
  Extractor _extractor{ReceiveBufferSize};
  std::int64_t _lastResponseTime = 0;
  std::int64_t _receivedAt = 0;  // session clock when the receive being dispatched completed
  CircularBuffer _receiveBuffer{ReceiveBufferSize};
  std::uint16_t _serialSeed = 0;
  std::uint8_t _pingSerialSeed = 0;
  std::uint16_t _id;
  std::unique_ptr<ITransport> _socket;
  Loop* _loop;
  Bytes _scratch;
};

}  // namespace kesh
