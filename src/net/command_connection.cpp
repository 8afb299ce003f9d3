/*
 * Carries framed commands over one TCP connection and reports each outcome to a weakly held
 * listener. Start posts Connect to the strand; ConnectDone moves the socket into a transport and
 * begins a loop in which Read and Received take turns, feeding bytes to the frame reader. Close
 * sets an atomic flag at once, which silences the listener, and leaves the socket work to the
 * strand. Pending operations hold the connection, so it lives until the last of them has
 * completed.
 */
#include "net/command_connection.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cerrno>

#include "net/compose.h"
#include "net/io_threads.h"

namespace kesh {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

class AsioDeadline : public IConnectDeadline {
 public:
  AsioDeadline(asio::io_context& io, std::chrono::milliseconds after, std::function<void()> fire)
      : _timer(std::make_shared<asio::steady_timer>(io, after)) {
    // The handler shares the timer, so the timer outlives this object until its wait has
    // completed.
    _timer->async_wait([timer = _timer, fire = std::move(fire)](const boost::system::error_code& error) {
      // Cancel completes the wait with an error and fire is skipped. An expiry already queued
      // still fires, which DeadlineReached has to allow for.
      if (!error) fire();
    });
  }
  ~AsioDeadline() override { Cancel(); }
  void Cancel() override { _timer->cancel(); }

 private:
  std::shared_ptr<asio::steady_timer> _timer;
};

}  // namespace

std::unique_ptr<IConnectDeadline> AsioConnectTimers::Arm(std::chrono::milliseconds after, std::function<void()> fire) {
  return std::make_unique<AsioDeadline>(_io.Context(), after, std::move(fire));
}

// Maps to errno values, with 0 for success; a value outside the listed ones falls through to EIO.
int NativeErrorNumber(SocketError error) {
  switch (error) {
    case SocketError::Success: return 0;
    case SocketError::ConnectionRefused: return ECONNREFUSED;
    case SocketError::ConnectionReset: return ECONNRESET;
    case SocketError::ConnectionAborted: return ECONNABORTED;
    case SocketError::TimedOut: return ETIMEDOUT;
    case SocketError::HostUnreachable: return EHOSTUNREACH;
    case SocketError::NetworkUnreachable: return ENETUNREACH;
    case SocketError::NetworkDown: return ENETDOWN;
    case SocketError::NotConnected: return ENOTCONN;
    case SocketError::Shutdown: return EPIPE;
    case SocketError::OperationAborted: return ECANCELED;
    case SocketError::AddressNotAvailable: return EADDRNOTAVAIL;
    case SocketError::AccessDenied: return EACCES;
    case SocketError::SocketError: return EIO;
  }
  return EIO;
}

std::shared_ptr<CommandConnection> CommandConnection::Create(IoThreads& io, IConnectTimers& timers,
                                                             std::weak_ptr<ICommandListener> listener,
                                                             Settings settings) {
  return std::shared_ptr<CommandConnection>(new CommandConnection(io, timers, std::move(listener), settings));
}

CommandConnection::CommandConnection(IoThreads& io, IConnectTimers& timers, std::weak_ptr<ICommandListener> listener,
                                     Settings settings)
    : _strand(asio::make_strand(io.Context())),
      _socket(_strand),
      _timers(timers),
      _listener(std::move(listener)),
      _settings(settings),
      _reader(settings.maxFrame),
      _buffer(CommandProtocol::MAX_READ) {}

// The last handler that held the connection is gone: nothing else touches
// the socket, which closes with its object.
CommandConnection::~CommandConnection() = default;

void CommandConnection::Start(const asio::ip::address& address, std::uint16_t port) {
  asio::post(_strand, [self = shared_from_this(), at = tcp::endpoint(address, port)] { self->Connect(at); });
}

void CommandConnection::Connect(tcp::endpoint at) {
  // Close may have come between Start and this job.
  if (_closed.load(std::memory_order_acquire)) return;
  std::weak_ptr<CommandConnection> weak = weak_from_this();
  // Each connection waits for its own connect only.
  _deadline = _timers.Arm(_settings.connectWait, [weak] {
    // The timer runs outside the strand, so the check is posted there, where ConnectDone sets
    // _connectDone. The weak reference keeps an armed timer from prolonging the connection's life.
    if (auto self = weak.lock()) asio::post(self->_strand, [self] { self->DeadlineReached(); });
  });
  _socket.async_connect(at, asio::bind_executor(_strand, [self = shared_from_this()](const boost::system::error_code& e) {
                          self->ConnectDone(e);
                        }));
}

// Gives null once Close has been called or the listener has gone, so callers need one test for
// both.
std::shared_ptr<ICommandListener> CommandConnection::Listener() const {
  if (_closed.load(std::memory_order_acquire)) return nullptr;
  return _listener.lock();
}

void CommandConnection::ConnectDone(const boost::system::error_code& error) {
  // Set first, even on failure, so that a deadline still on its way reports nothing.
  _connectDone = true;
  if (_deadline) _deadline->Cancel();
  if (_closed.load(std::memory_order_acquire)) return;
  if (error) {
    if (auto l = Listener()) l->OnConnectFailed(*this);
    return;
  }
  boost::system::error_code ignored;
  _socket.set_option(tcp::no_delay(true), ignored);
  // The socket is moved from here on; CloseOnStrand therefore closes the transport when there is
  // one.
  _transport = std::make_unique<AsioTransport>(std::move(_socket), _strand);
  // Published only after _transport exists, because Send goes on to use it.
  _connected.store(true, std::memory_order_release);
  Read();
  if (auto l = Listener()) l->OnConnected(*this);
}

void CommandConnection::DeadlineReached() {
  if (_connectDone) return;
  // Only reports: the connect goes on until it completes or Close is called.
  if (auto l = Listener()) l->OnConnectTimedOut(*this);
}

void CommandConnection::Read() {
  _transport->Receive(_buffer, [self = shared_from_this()](SocketError error, std::size_t n) { self->Received(error, n); });
}

void CommandConnection::Received(SocketError error, std::size_t n) {
  auto l = Listener();
  if (!l) return;
  if (error != SocketError::Success) {
    l->OnFailed(*this, Compose("SocketException: {0}", SocketErrorName(error)), NativeErrorNumber(error));
    return;
  }
  // Success with no bytes is the peer's orderly end, so no further read is started.
  if (n == 0) {
    l->OnPeerClosed(*this);
    return;
  }
  const bool whole = _reader.Feed(std::span(_buffer.data(), n), [&](std::int32_t command, std::span<const std::uint8_t> body) {
    // OnFrame may call Close, so the flag is tested before each frame and again before the next
    // Read.
    if (!_closed.load(std::memory_order_acquire)) l->OnFrame(*this, command, body);
  });
  if (_closed.load(std::memory_order_acquire)) return;
  if (!whole) {
    // A framing error comes from the data, not the system, hence the number 0.
    l->OnFailed(*this, _reader.Error(), 0);
    return;
  }
  Read();
}

bool CommandConnection::Send(std::vector<std::uint8_t> frame) {
  if (!Connected() || _closed.load(std::memory_order_acquire)) return false;
  // The completion handler shares the bytes, which keeps them in memory until the write has
  // finished.
  auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::move(frame));
  return _transport->Send(*bytes, [self = shared_from_this(), bytes](SocketError error) { self->Written(error); });
}

void CommandConnection::Written(SocketError error) {
  // Writes queued behind a failed one are aborted: the failure was reported.
  if (error == SocketError::Success || error == SocketError::OperationAborted) return;
  if (auto l = Listener())
    l->OnFailed(*this, Compose("SocketException: {0}", SocketErrorName(error)), NativeErrorNumber(error));
}

void CommandConnection::Close() {
  // The exchange lets only the first of several callers post the close.
  if (_closed.exchange(true, std::memory_order_acq_rel)) return;
  _connected.store(false, std::memory_order_release);
  asio::post(_strand, [self = shared_from_this()] { self->CloseOnStrand(); });
}

void CommandConnection::CloseOnStrand() {
  if (_deadline) _deadline->Cancel();
  if (_transport) {
    _transport->Close();
  } else {
    // Without a transport the socket is still here, perhaps connecting; closing it aborts that
    // connect.
    boost::system::error_code ignored;
    _socket.close(ignored);
  }
}

}  // namespace kesh
