/*
 * Runs one client connection as a chain of steps on the loop thread: Start stops what was there,
 * ParseAddress or a name lookup finds an address, Connect opens an Attempt, and OnConnected turns
 * its socket into a session with a keep-alive timer. Failures and unwanted closes lead to
 * ScheduleReconnect, which goes through Start again. Late callbacks are sorted out by _generation,
 * which StopInternal bumps, and by comparing the attempt or session with the current one. Timers
 * and completions hold the client weakly, and InternalDispatcher stands between it and the caller
 * so that Release can cut the caller off.
 */
#include "net/client.h"


#include <stdexcept>

#include "net/io_threads.h"  // ToSocketError
#include "net/log.h"
#include "net/loop.h"

namespace kesh {

namespace asio = boost::asio;
using asio::ip::tcp;

// One connect: its socket, on the loop's io_context, and the stop
// generation it belongs to. Touched on the loop thread only.
struct Client::Attempt {
  explicit Attempt(asio::io_context& io) : socket(io) {}
  tcp::socket socket;
  std::uint64_t generation = 0;

  // The error_code overload does not throw, so this can be called again on a closed socket and
  // from the destructor.
  static void Close(const std::shared_ptr<Attempt>& attempt) {
    boost::system::error_code ignored;
    attempt->socket.close(ignored);
  }
};

void InternalDispatcher::OnPush(const SessionPtr& session, Bytes data) {
  std::lock_guard gate(_gate);
  // A null _dispatcher means Detach has run; the event is then dropped.
  if (_dispatcher) _dispatcher->OnPush(session, std::move(data));
}

void InternalDispatcher::OnRequest(const SessionPtr& session, Bytes data, ResultHandler answer) {
  std::lock_guard gate(_gate);
  if (_dispatcher) _dispatcher->OnRequest(session, std::move(data), std::move(answer));
}

void InternalDispatcher::OnClose(const SessionPtr& session, SessionCloseReason reason) {
  std::lock_guard gate(_gate);
  if (!_dispatcher) return;
  Logger::Ins()->Debug(Compose("{0} closed by {1}!", session->Name(), SessionCloseReasonName(reason)));
  // The caller hears of the close first; only then may the client schedule its reconnect.
  _dispatcher->OnClose(session, reason);
  // Tested again because the caller's OnClose can let go of the client, and Detach then clears the
  // handler on this same thread.
  if (_closeHandler) _closeHandler(session, session->Id(), reason);
}

void InternalDispatcher::OnOpen(const SessionPtr& session) {
  std::lock_guard gate(_gate);
  if (!_dispatcher) return;
  Logger::Ins()->Debug(Compose("{0} connected!", session->Name()));
  _dispatcher->OnOpen(session);
}

void InternalDispatcher::OnError(const std::string& message) {
  std::lock_guard gate(_gate);
  if (!_dispatcher) return;
  Logger::Ins()->Error(std::string_view{message});
  _dispatcher->OnError(message);
}

void InternalDispatcher::Detach() {
  // Declared outside the locked block, so if this is the last reference the caller's dispatcher is
  // destroyed after the gate is released.
  std::shared_ptr<IDispatcher> dropped;
  {
    std::lock_guard gate(_gate);
    dropped = std::move(_dispatcher);
    _closeHandler = nullptr;
  }
}

namespace {

// The system's resolver, on the loop's io_context: the lookup itself runs on
// the resolver's own thread.
Client::NameLookup SystemLookup(asio::io_context& io) {
  return [&io](const std::string& host, Client::LookupDone done) {
    // The completion handler shares the resolver, because destroying a resolver cancels its
    // pending lookup.
    auto resolver = std::make_shared<tcp::resolver>(io);
    // The service name is left empty: only addresses are taken from the result, and FinishStart
    // adds the configured port.
    resolver->async_resolve(host, "",
                            [resolver, done = std::move(done)](const boost::system::error_code& error,
                                                               const tcp::resolver::results_type& results) {
                              Client::Addresses found;
                              if (error) {
                                done(found, error.message());
                                return;
                              }
                              for (const auto& entry : results) found.push_back(entry.endpoint().address());
                              done(found, "");
                            });
  };
}

}  // namespace

std::shared_ptr<Client> Client::Create(std::shared_ptr<Config> config) { return Create(std::move(config), Loop::Ins()); }

// What the owner's references share: its end releases the client.
struct Client::Owner {
  explicit Owner(std::shared_ptr<Client> c) : client(std::move(c)) {}
  Owner(const Owner&) = delete;
  Owner& operator=(const Owner&) = delete;
  // Runs when the last owner reference goes, on whatever thread that happens. Copying is deleted
  // because a second Owner would release the same client twice.
  ~Owner() { Client::Release(std::move(client)); }
  std::shared_ptr<Client> client;
};

std::shared_ptr<Client> Client::Create(std::shared_ptr<Config> config, Loop& loop) {
  if (!config) throw std::invalid_argument("Config is null.");
  // This inner reference count is the one that jobs and weak_from_this use; Destroy runs when it
  // reaches zero, which may be later than the owner's release.
  std::shared_ptr<Client> client(new Client(std::move(config), loop), &Client::Destroy);
  auto dispatcher = client->_config->Dispatcher ? client->_config->Dispatcher : std::make_shared<DefaultDispatcher>();
  // Sessions hold the dispatcher and may outlive the client: the close
  // handler holds the client weakly.
  std::weak_ptr<Client> weak = client;
  client->_dispatcher = std::make_shared<InternalDispatcher>(
      dispatcher, [weak](const SessionPtr& session, std::uint16_t, SessionCloseReason reason) {
        if (auto self = weak.lock()) self->OnSessionClosed(session, reason);
      });
  auto owner = std::make_shared<Owner>(client);
  // An aliasing pointer: it points at the client but counts references on the Owner, so callers
  // never share the inner count.
  return std::shared_ptr<Client>(owner, client.get());
}

void Client::Release(std::shared_ptr<Client> client) {
  // The owner has let go: nothing more reaches its dispatcher, whatever the
  // loop still does with the client's session and timers.
  client->_dispatcher->Detach();
  Loop* loop = client->_loop;
  // With the loop stopped a job would not be run, so the stop is done on the calling thread.
  if (loop->InLoopThread() || !loop->Running()) {
    client->Stop();
    return;
  }
  // The job's own reference keeps the client alive until Stop has run.
  loop->Enqueue([client] { client->Stop(); });
}

Client::Client(std::shared_ptr<Config> config, Loop& loop)
    : _config(std::move(config)), _loop(&loop), _lookup(SystemLookup(loop.Context())), _scheduler(loop.TimerMgr) {
  Logger::Ins()->Debug(Compose("TcpClient : {0}:{1}", _config->Host, _config->Port));
}

// The deleter given in Create, called on the thread that drops the last inner reference.
void Client::Destroy(Client* client) {
  Loop* loop = client->_loop;
  if (loop->InLoopThread() || !loop->Running()) {
    delete client;
    return;
  }
  // The wheel and the sockets belong to the loop thread: tear down there.
  auto owned = std::make_shared<std::unique_ptr<Client>>(client);
  // The shared_ptr makes the job copyable, and the unique_ptr inside deletes the client even if
  // the job is discarded without running.
  loop->Enqueue([owned] { owned->reset(); });
}

Client::~Client() {
  if (_startThread.joinable()) {
    // The start thread holds a reference and may be the one that drops the last; a thread cannot
    // join itself, and destroying a joinable std::thread ends the process.
    if (_startThread.get_id() == std::this_thread::get_id()) {
      _startThread.detach();
    } else {
      _startThread.join();
    }
  }
  if (_connectEvent) Attempt::Close(_connectEvent);
  // Sessions outlive the client only as closed ones: their close handler
  // refers to this client.
  if (_session) _session->Close(SessionCloseReason::Stop);
}

std::string Client::ToString() const { return Compose("{0}:{1}", _config->Host, _config->Port); }

std::optional<asio::ip::address> Client::PreferIpv6(const std::vector<asio::ip::address>& found) {
  for (const auto& a : found) {
    if (a.is_v6()) return a;
  }
  for (const auto& a : found) {
    if (a.is_v4()) return a;
  }
  return std::nullopt;
}

// Stores an empty result as well and returns true in either case; an empty address is caught later
// through AddressMissing.
bool Client::UseAddress(const std::optional<asio::ip::address>& found, std::optional<asio::ip::address>& address) {
  if (found) {
    Logger::Ins()->Debug(
        Compose("ParseAddress : {0} : {1}", found->is_v6() ? "InterNetworkV6" : "InterNetwork", found->to_string()));
  }
  address = found;
  return true;
}

// Decides without blocking and changes no member, so Start can call it off the loop. A literal
// address or an empty host is Resolved, other text needs a Lookup, and an exception, such as the
// one for a bad port, becomes Failed.
Client::AddressStep Client::ParseAddress(std::optional<asio::ip::address>& address) {
  try {
    const std::string& host = _config->Host;
    const std::int32_t port = _config->Port;
    // Ports 0 and 65535 pass, -1 and 65536 do not. Port 0 is left to AddressMissing, which reports
    // it with its own text.
    if (port < 0 || port > 65535) throw std::out_of_range(Compose("Port {0} out of range", port));
    if (host.empty()) {
      UseAddress(std::nullopt, address);
      return AddressStep::Resolved;
    }
    boost::system::error_code error;
    auto literal = asio::ip::make_address(host, error);
    if (error) return AddressStep::Lookup;
    UseAddress(literal, address);
    return AddressStep::Resolved;
  } catch (const std::exception& error) {
    Logger::Ins()->Exception("ParseAddress", error);
    return AddressStep::Failed;
  }
}

void Client::Start() {
  if (_loop->InLoopThread()) {
    std::optional<asio::ip::address> address;
    const AddressStep step = ParseAddress(address);
    StartOnLoop(step, address);
    return;
  }
  // Off the loop only the address text is read here; the client's state
  // changes on the loop, unless a Stop came in between.
  const std::uint64_t stops = _stopCalls.load(std::memory_order_acquire);
  std::optional<asio::ip::address> address;
  const AddressStep step = ParseAddress(address);
  // True for an empty host, or a literal address with port 0. A host name with port 0 goes through
  // the lookup first and fails in FinishStart.
  const bool missing = step == AddressStep::Resolved && AddressMissing();
  std::weak_ptr<Client> weak = weak_from_this();
  _loop->Enqueue([weak, stops, step, address, missing] {
    auto self = weak.lock();
    if (!self || stops != self->_stopCalls.load(std::memory_order_acquire)) return;
    // The job is posted before the exception below is raised, so a failed start still ends the
    // running connection, as it does on the loop thread.
    if (missing) {
      self->StopInternal();
      return;
    }
    try {
      self->StartOnLoop(step, address);
    } catch (const std::exception& error) {
      // Goes to the dispatcher directly, not through Client::OnError, so no reconnect follows.
      self->_dispatcher->OnError(error.what());
    }
  });
  if (missing) throw std::runtime_error("Address must be setted before start!");
}

void Client::StartOnThread() {
  // Assigning to a std::thread that is still joinable ends the process, so the earlier one is
  // waited for.
  if (_startThread.joinable()) _startThread.join();
  auto self = shared_from_this();
  _startThread = std::thread([self] {
    try {
      self->Start();
    } catch (const std::exception& error) {
      // Never let it escape the thread: report it on the loop.
      std::weak_ptr<Client> weak = self;
      // The text is copied because the exception is gone by the time the job runs.
      std::string message = error.what();
      self->_loop->Enqueue([weak, message] {
        if (auto client = weak.lock()) client->_dispatcher->OnError(message);
      });
    }
  });
}

void Client::JoinStartThread() {
  // Does nothing on the start thread itself, which would otherwise wait for its own end.
  if (_startThread.joinable() && _startThread.get_id() != std::this_thread::get_id()) _startThread.join();
}

void Client::StartOnLoop(AddressStep step, const std::optional<asio::ip::address>& address) {
  // StopInternal, not Stop: starts already queued from other threads must not be cancelled by this
  // one.
  StopInternal();
  switch (step) {
    case AddressStep::Failed:
      FinishStart(false, address);
      return;
    case AddressStep::Resolved:
      FinishStart(true, address);
      return;
    case AddressStep::Lookup:
      LookUp();
      return;
  }
}

void Client::LookUp() {
  // The lookup holds no thread of the loop; its answer comes back as a job,
  // and is dropped when a stop (or another start) came first.
  std::weak_ptr<Client> weak = weak_from_this();
  // Ties the answer to this start: if it began at generation 4 and a further start made it 5, the
  // old answer is dropped. The comparison runs inside the job, since _generation belongs to the
  // loop thread.
  const std::uint64_t generation = _generation;
  Loop* loop = _loop;
  _lookup(_config->Host, [weak, generation, loop](Addresses found, std::string failure) {
    loop->Enqueue([weak, generation, found = std::move(found), failure = std::move(failure)] {
      auto self = weak.lock();
      if (!self || generation != self->_generation) return;
      try {
        self->OnLookedUp(found, failure);
      } catch (const std::exception& error) {
        self->_dispatcher->OnError(error.what());
      }
    });
  });
}

void Client::OnLookedUp(const Addresses& found, const std::string& failure) {
  std::optional<asio::ip::address> address;
  bool resolved = false;
  // A failure text outweighs any addresses. An empty list without a text also leaves resolved
  // false.
  if (!failure.empty()) {
    Logger::Ins()->Exception("ParseAddress", std::runtime_error(failure));
  } else if (!found.empty()) {
    auto chosen = PreferIpv6(found);
    if (chosen) {
      resolved = UseAddress(chosen, address);
    } else {
      Logger::Ins()->Exception("ParseAddress", std::runtime_error("No IPv4 or IPv6 address for " + _config->Host));
    }
  }
  FinishStart(resolved, address);
}

void Client::FinishStart(bool resolved, const std::optional<asio::ip::address>& address) {
  if (!resolved) {
    std::weak_ptr<Client> weak = weak_from_this();
    const std::uint64_t generation = _generation;
    const std::string message = Compose("Parse address {0}:{1} failed.", _config->Host, _config->Port);
    // Posted, so the error reaches the dispatcher after Start has returned. A stop in between
    // changes the generation and drops both the report and the reconnect that OnError would
    // schedule.
    _loop->Enqueue([weak, generation, message] {
      auto self = weak.lock();
      if (self && generation == self->_generation) self->OnError(message);
    });
    return;
  }
  // Reaches the caller of Start on the loop thread; after a lookup or in a posted start, the job's
  // catch hands it to the dispatcher.
  if (AddressMissing()) throw std::runtime_error("Address must be setted before start!");
  Address = address;
  EndPoint = tcp::endpoint(*address, static_cast<std::uint16_t>(_config->Port));
  Connect();
  // While _stopped is set, StopInternal returns before closing anything; clearing it lets the next
  // stop close this attempt or its session.
  _stopped = false;
}

void Client::Connect() {
  auto attempt = std::make_shared<Attempt>(_loop->Context());
  attempt->generation = _generation;
  _connectEvent = attempt;
  try {
    // Opened by hand so that no_delay is set before connecting; a failure in either step is
    // reported like a failed connect.
    attempt->socket.open(EndPoint.protocol());
    attempt->socket.set_option(tcp::no_delay(true));
  } catch (const std::exception& error) {
    _connectEvent.reset();
    OnError(Compose("Connection failed, detail {0} : {1}", error.what(), ErrorTrace(error)));
    return;
  }
  std::weak_ptr<Client> weak = weak_from_this();
  // Runs on the loop thread, which runs the socket's completions.
  attempt->socket.async_connect(EndPoint, [attempt, weak](const boost::system::error_code& error) {
    // The handler owns the attempt but not the client, so the socket stays valid when the client
    // has gone.
    if (auto self = weak.lock()) {
      self->OnConnected(attempt->generation, attempt, ToSocketError(error));
    } else {
      Attempt::Close(attempt);
    }
  });
  if (_config->ConnectTimeout > 0) {
    _scheduler.Invoke(
        ConnectTimeoutKey,
        [weak, attempt] {
          if (auto self = weak.lock()) self->OnConnectTimedOut(attempt);
        },
        _config->ConnectTimeout);
  }
}

void Client::OnConnectTimedOut(const std::shared_ptr<Attempt>& attempt) {
  // Ignores a timer whose attempt has already finished or been replaced.
  if (attempt != _connectEvent) return;
  // Its completion (aborted) finds itself abandoned and reports nothing.
  _connectEvent.reset();
  Attempt::Close(attempt);
  OnError(Compose("Connection failed, detail {0}", SocketErrorName(SocketError::TimedOut)));
}

void Client::OnConnected(std::uint64_t generation, const std::shared_ptr<Attempt>& attempt, SocketError error) {
  // Both tests are needed: a stop changes the generation, while a time-out only clears
  // _connectEvent.
  if (generation != _generation || attempt != _connectEvent) {
    // Abandoned by a stop or a time-out: close its socket, report nothing.
    Attempt::Close(attempt);
    return;
  }
  _connectEvent.reset();
  _scheduler.Stop(ConnectTimeoutKey);
  if (error != SocketError::Success) {
    OnError(Compose("Connection failed, detail {0}", SocketErrorName(error)));
    return;
  }
  _session = Session::Create(std::make_unique<AsioTransport>(std::move(attempt->socket), *_loop), 0, _dispatcher,
                             *_loop);
  // Set before Start, so the limit is in place when the session begins to work.
  _session->SendQueueLimit = _config->SendQueueLimit;
  _session->Start();
  std::weak_ptr<Client> weak = weak_from_this();
  const std::uint32_t interval = _config->KeepAliveInterval;
  _scheduler.Invoke(
      KeepAliveKey,
      [weak] {
        if (auto self = weak.lock()) self->KeepAlive();
      },
      interval, interval);
}

void Client::Stop() {
  // Cancels starts that were read off the loop and are still queued; the generation covers lookups
  // and attempts.
  _stopCalls.fetch_add(1, std::memory_order_acq_rel);
  StopInternal();
}

void Client::StopInternal() {
  // The bump and the timer stops come before the _stopped test: after a failed address step the
  // client still counts as stopped, yet a reconnect may be pending.
  ++_generation;
  _scheduler.Stop(ReconnectKey);
  _scheduler.Stop(KeepAliveKey);
  _scheduler.Stop(ConnectTimeoutKey);
  if (_stopped) return;
  // Set before the session is closed, so OnSessionClosed schedules no reconnect for this close.
  _stopped = true;
  if (_connectEvent) {
    Attempt::Close(_connectEvent);
    _connectEvent.reset();
  }
  if (_session) {
    _session->Close(SessionCloseReason::Stop);
    _session.reset();
  }
  Logger::Ins()->Debug("Client stopped!");
}

void Client::OnError(const std::string& message) {
  _dispatcher->OnError(message);
  if (_config->AutoReconnectEnabled) ScheduleReconnect();
}

void Client::KeepAlive() {
  if (!_session) return;
  // Strictly greater: with the default of 5, a counter of 5 passes and 6 closes. The reason given
  // is not Stop, which leaves OnSessionClosed free to reconnect.
  if (static_cast<std::int64_t>(_session->KeepAliveCounter) >
      static_cast<std::int64_t>(_config->KeepAliveCountDeadLine)) {
    // The session stays in _session afterwards; the next StopInternal drops it.
    _session->Close(SessionCloseReason::ClosedByRemotePeer);
  } else if (_session->ElapsedSinceLastResponse() > static_cast<std::int64_t>(_config->KeepAliveInterval)) {
    _session->Ping(nullptr);
  }
}

void Client::ScheduleReconnect() {
  std::weak_ptr<Client> weak = weak_from_this();
  _scheduler.Invoke(
      ReconnectKey,
      [weak] {
        auto self = weak.lock();
        if (!self) return;
        try {
          // Runs on the loop, so Start throws here when the address is missing; the catch reports
          // it and the retries end.
          self->Reconnect();
        } catch (const std::exception& error) {
          self->_dispatcher->OnError(error.what());
        }
      },
      _config->ReconnectDelay);
}

void Client::OnSessionClosed(const SessionPtr& session, SessionCloseReason reason) {
  // A session the client already let go of (stopped, replaced) changes
  // nothing: its successor has its own keep-alive.
  if (session != _session) return;
  // _session must still be this one for the test above to pass, which is why it is not cleared
  // here.
  if (reason != SessionCloseReason::Stop && !_stopped && _config->AutoReconnectEnabled) ScheduleReconnect();
  _scheduler.Stop(KeepAliveKey);
}

}  // namespace kesh
