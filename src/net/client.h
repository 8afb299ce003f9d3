#pragma once

#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <atomic>
#include <mutex>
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

class Loop;

// Wraps the caller's dispatcher: logs, and lets the client react to closes.
// Detach cuts the caller's dispatcher off: it waits for a call under way on
// another thread, and nothing reaches the caller after it returns.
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
  void Detach();

 private:
  // Held across each call; re-entrant, so a call that drops the client
  // (and so detaches) on the loop thread does not wait for itself.
  std::recursive_mutex _gate;
  std::shared_ptr<IDispatcher> _dispatcher;
  CloseHandler _closeHandler;
};

// Keeps one logical connection to one server alive: resolves the host
// (IPv6 preferred), connects, makes a Session per connection, checks it with
// keep-alive pings and reconnects after failures. Its state belongs to the
// loop thread; only Start may be called elsewhere. Name lookups run off the
// loop and come back to it; sockets live on the loop's io_context.
// The owner may let go of a client on any thread: when its last reference
// goes, the dispatcher is cut off at once (nothing reaches it after that)
// and the client is stopped and torn down on the loop.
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
    // A connect still under way after this long fails with TimedOut and
    // goes on to the reconnect; 0 waits for the system's own time-out.
    std::uint32_t ConnectTimeout = 10000;
    // Framed bytes that may wait to be written on one connection.
    std::size_t SendQueueLimit = Session::DefaultSendQueueLimit;
  };

  using Addresses = std::vector<boost::asio::ip::address>;
  // Looks a host name up without holding the calling thread; done gets the
  // addresses (empty when none was found) or a failure text, on any thread.
  using LookupDone = std::function<void(Addresses found, std::string failure)>;
  using NameLookup = std::function<void(const std::string& host, LookupDone done)>;

  // Raises "Config is null." without a configuration.
  static std::shared_ptr<Client> Create(std::shared_ptr<Config> config);
  static std::shared_ptr<Client> Create(std::shared_ptr<Config> config, Loop& loop);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Stop, resolve, connect. Off the loop thread the address text is checked
  // here and the rest is posted to the loop. Raises "Address must be setted
  // before start!" for an empty host or port 0 once the address step is
  // done here; after a lookup the same text goes to OnError.
  void Start();
  void Reconnect() { Start(); }
  // Start on a short-lived thread of the client's own; what it raises is
  // reported to the dispatcher's OnError on the loop.
  void StartOnThread();
  // Waits until the thread of StartOnThread has finished; main thread.
  void JoinStartThread();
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

  // Replaces the name lookup (the system's resolver by default); set before
  // the client starts.
  void SetNameLookup(NameLookup lookup) { _lookup = std::move(lookup); }

  // Scheduler keys.
  static constexpr Scheduler::Key KeepAliveKey = 1;
  static constexpr Scheduler::Key ReconnectKey = 2;
  static constexpr Scheduler::Key ConnectTimeoutKey = 3;

 private:
  struct Attempt;
  struct Owner;
  enum class AddressStep { Resolved, Failed, Lookup };
  Client(std::shared_ptr<Config> config, Loop& loop);
  // The owner's references share one Owner; the loop's jobs and handlers
  // hold the client itself, so an owner's release never waits for them.
  static void Release(std::shared_ptr<Client> client);
  static void Destroy(Client* client);

  AddressStep ParseAddress(std::optional<boost::asio::ip::address>& address);
  bool UseAddress(const std::optional<boost::asio::ip::address>& found, std::optional<boost::asio::ip::address>& address);
  void StartOnLoop(AddressStep step, const std::optional<boost::asio::ip::address>& address);
  void LookUp();
  void OnLookedUp(const Addresses& found, const std::string& failure);
  void OnConnectTimedOut(const std::shared_ptr<Attempt>& attempt);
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
  NameLookup _lookup;
  Scheduler _scheduler;
  bool _stopped = false;
  std::uint64_t _generation = 0;  // bumped by every stop: older attempts are stale
  std::atomic<std::uint64_t> _stopCalls{0};  // Stop calls, read by a start off the loop
  std::thread _startThread;
};

}  // namespace kesh
