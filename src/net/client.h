#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "net/asio_transport.h"
#include "net/dispatcher.h"
#include "net/scheduler.h"
#include "net/session.h"

namespace kesh {

class IoThreads;
class Loop;

// Wraps the caller's dispatcher: logs, and lets the client react to closes.
class InternalDispatcher : public IDispatcher {
 public:
  using CloseHandler = std::function<void(const SessionPtr&, std::uint16_t, SessionCloseReason)>;
  InternalDispatcher(std::shared_ptr<IDispatcher> dispatcher, CloseHandler closeHandler)
      : _dispatcher(std::move(dispatcher)), _closeHandler(std::move(closeHandler)) {}

  void OnPush(const SessionPtr& session, Bytes data) override;
  void OnRequest(const SessionPtr& session, Bytes data, ResultHandler answer) override;
  void OnClose(const SessionPtr& session, SessionCloseReason reason) override;
  void OnOpen(const SessionPtr& session) override;
  void OnError(const std::string& message) override;

 private:
  std::shared_ptr<IDispatcher> _dispatcher;
  CloseHandler _closeHandler;
};

// Keeps one logical connection to one server alive: resolves the host
// (IPv6 preferred), connects, makes a Session per connection, checks it with
// keep-alive pings and reconnects after failures. Its state belongs to the
// loop thread; only Start may be called elsewhere (the first start runs the
// lookup on a thread of its own, see StartOnThread).
class Client : public std::enable_shared_from_this<Client> {
 public:
  // Read on every use, so changes between uses take effect.
  struct Config {
    std::string Host;
    std::int32_t Port = 0;
    std::uint32_t ReconnectDelay = 2000;
    std::uint32_t KeepAliveInterval = 10000;
    std::uint32_t KeepAliveCountDeadLine = 5;
    bool AutoReconnectEnabled = true;
    std::shared_ptr<IDispatcher> Dispatcher;
  };

  // Raises "Config is null." without a configuration.
  static std::shared_ptr<Client> Create(std::shared_ptr<Config> config);
  static std::shared_ptr<Client> Create(std::shared_ptr<Config> config, Loop& loop, IoThreads& io);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Stop, resolve, connect. On the loop thread everything runs here; on any
  // other thread only the lookup does, and the rest is posted to the loop.
  // Raises "Address must be setted before start!" for an empty host or port 0.
  void Start();
  void Reconnect() { Start(); }
  // Start on a short-lived thread of the client's own; what it raises is
  // reported to the dispatcher's OnError on the loop.
  void StartOnThread();
  // Loop thread. Also cancels a pending reconnect; a stopped client never
  // comes back by itself.
  void Stop();
  // Loop thread: the dispatcher's OnError, then a reconnect when enabled.
  void OnError(const std::string& message);

  const SessionPtr& Session() const { return _session; }
  const std::string& Host() const { return _config->Host; }
  std::int32_t Port() const { return _config->Port; }
  std::uint32_t ReconnectDelay() const { return _config->ReconnectDelay; }
  std::uint32_t KeepAliveInterval() const { return _config->KeepAliveInterval; }
  std::uint32_t KeepAliveCountDeadLine() const { return _config->KeepAliveCountDeadLine; }
  bool AutoReconnectEnabled() const { return _config->AutoReconnectEnabled; }
  std::optional<boost::asio::ip::address> Address;
  boost::asio::ip::tcp::endpoint EndPoint;
  std::string ToString() const;

  // The first IPv6 address of a lookup's result, else its first IPv4 one.
  static std::optional<boost::asio::ip::address> PreferIpv6(const std::vector<boost::asio::ip::address>& found);

  // Scheduler keys.
  static constexpr Scheduler::Key KeepAliveKey = 1;
  static constexpr Scheduler::Key ReconnectKey = 2;

 private:
  struct Attempt;
  Client(std::shared_ptr<Config> config, Loop& loop, IoThreads& io);

  bool ParseAddress(std::optional<boost::asio::ip::address>& address);
  void StopInternal();
  void FinishStart(bool resolved, const std::optional<boost::asio::ip::address>& address);
  bool AddressMissing() const { return _config->Host.empty() || _config->Port == 0; }
  void Connect();
  void OnConnected(std::uint64_t generation, const std::shared_ptr<Attempt>& attempt, SocketError error);
  void KeepAlive();
  void ScheduleReconnect();
  void OnSessionClosed(const SessionPtr& session, SessionCloseReason reason);

  std::shared_ptr<Config> _config;
  std::shared_ptr<InternalDispatcher> _dispatcher;
  std::shared_ptr<Attempt> _connectEvent;
  SessionPtr _session;
  Loop* _loop;
  IoThreads* _io;
  Scheduler _scheduler;
  bool _stopped = false;
  std::uint64_t _generation = 0;  // bumped by every stop: older attempts are stale
  std::atomic<std::uint64_t> _stopCalls{0};  // Stop calls, read by a start off the loop
  std::thread _startThread;
};

}  // namespace kesh
