#pragma once

// One connection of the command protocol on the socket completion threads.
// Every socket call and every event runs on the connection's strand; writes
// go through the transport's write queue, so frames leave whole and in call
// order. The connect has a deadline of its own.

#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "net/asio_transport.h"
#include "net/command_frame.h"

namespace kesh {

class IoThreads;

// One armed deadline; Cancel may come after it fired.
class IConnectDeadline {
 public:
  virtual ~IConnectDeadline() = default;
  virtual void Cancel() = 0;
};

// Where connect deadlines come from: the steady clock in the client, a clock
// the test moves in tests. fire may run on any thread.
class IConnectTimers {
 public:
  virtual ~IConnectTimers() = default;
  virtual std::unique_ptr<IConnectDeadline> Arm(std::chrono::milliseconds after, std::function<void()> fire) = 0;
};

// Deadlines on the io threads' steady timers.
class AsioConnectTimers : public IConnectTimers {
 public:
  explicit AsioConnectTimers(IoThreads& io) : _io(io) {}
  std::unique_ptr<IConnectDeadline> Arm(std::chrono::milliseconds after, std::function<void()> fire) override;

 private:
  IoThreads& _io;
};

class CommandConnection;

// What a connection reports, on its strand, and never after its Close.
class ICommandListener {
 public:
  virtual ~ICommandListener() = default;
  virtual void OnConnected(CommandConnection& c) = 0;
  virtual void OnConnectFailed(CommandConnection& c) = 0;
  // The deadline passed with the connect still under way.
  virtual void OnConnectTimedOut(CommandConnection& c) = 0;
  virtual void OnFrame(CommandConnection& c, std::int32_t command, std::span<const std::uint8_t> body) = 0;
  // A read of no bytes: the peer closed its side.
  virtual void OnPeerClosed(CommandConnection& c) = 0;
  // A read or write failed, or the stream broke. nativeError is the socket
  // error number, 0 when the failure is not the socket's.
  virtual void OnFailed(CommandConnection& c, const std::string& text, int nativeError) = 0;
};

class CommandConnection : public std::enable_shared_from_this<CommandConnection> {
 public:
  struct Settings {
    std::chrono::milliseconds connectWait{10000};
    std::size_t maxFrame = CommandProtocol::kDefaultMaxFrame;
  };

  static std::shared_ptr<CommandConnection> Create(IoThreads& io, IConnectTimers& timers,
                                                   std::weak_ptr<ICommandListener> listener, Settings settings);
  ~CommandConnection();
  CommandConnection(const CommandConnection&) = delete;
  CommandConnection& operator=(const CommandConnection&) = delete;

  // Starts the connect and its deadline; once.
  void Start(const boost::asio::ip::address& address, std::uint16_t port);
  bool Connected() const { return _connected.load(std::memory_order_acquire); }
  // Queues one frame; false (and nothing sent) when not connected.
  bool Send(std::vector<std::uint8_t> frame);
  // Shuts the socket down and closes it; no event follows. Any thread.
  void Close();

 private:
  CommandConnection(IoThreads& io, IConnectTimers& timers, std::weak_ptr<ICommandListener> listener,
                    Settings settings);

  // Strand only, from here on.
  void Connect(boost::asio::ip::tcp::endpoint at);
  void ConnectDone(const boost::system::error_code& error);
  void DeadlineReached();
  void Read();
  void Received(SocketError error, std::size_t n);
  void Written(SocketError error);
  void CloseOnStrand();
  // The listener while the connection is open, else null.
  std::shared_ptr<ICommandListener> Listener() const;

  TcpStrand _strand;
  boost::asio::ip::tcp::socket _socket;  // until connected
  std::unique_ptr<AsioTransport> _transport;  // once connected; set before _connected
  IConnectTimers& _timers;
  std::unique_ptr<IConnectDeadline> _deadline;
  std::weak_ptr<ICommandListener> _listener;
  Settings _settings;
  CommandFrameReader _reader;
  std::vector<std::uint8_t> _buffer;
  std::atomic<bool> _connected{false};
  std::atomic<bool> _closed{false};
  bool _connectDone = false;
};

// The errno behind a socket outcome, for log lines.
int NativeErrorNumber(SocketError error);

}  // namespace kesh
