#include "net/client.h"

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/post.hpp>

#include <stdexcept>

#include "net/io_threads.h"
#include "net/log.h"
#include "net/loop.h"

namespace kesh {

namespace asio = boost::asio;
using asio::ip::tcp;

// One connect: its socket, made on its own strand, and the stop generation
// it belongs to.
struct Client::Attempt {
  explicit Attempt(asio::io_context& io) : strand(asio::make_strand(io)), socket(strand) {}
  TcpStrand strand;
  tcp::socket socket;
  std::uint64_t generation = 0;

  static void Close(const std::shared_ptr<Attempt>& attempt) {
    asio::post(attempt->strand, [attempt] {
      boost::system::error_code ignored;
      attempt->socket.close(ignored);
    });
  }
};

void InternalDispatcher::OnPush(const SessionPtr& session, Bytes data) { _dispatcher->OnPush(session, std::move(data)); }

void InternalDispatcher::OnRequest(const SessionPtr& session, Bytes data, ResultHandler answer) {
  _dispatcher->OnRequest(session, std::move(data), std::move(answer));
}

void InternalDispatcher::OnClose(const SessionPtr& session, SessionCloseReason reason) {
  Logger::Ins()->Debug(Compose("{0} closed by {1}!", session->Name(), SessionCloseReasonName(reason)));
  _dispatcher->OnClose(session, reason);
  if (_closeHandler) _closeHandler(session, session->Id(), reason);
}

void InternalDispatcher::OnOpen(const SessionPtr& session) {
  Logger::Ins()->Debug(Compose("{0} connected!", session->Name()));
  _dispatcher->OnOpen(session);
}

void InternalDispatcher::OnError(const std::string& message) {
  Logger::Ins()->Error(std::string_view{message});
  _dispatcher->OnError(message);
}

std::shared_ptr<Client> Client::Create(std::shared_ptr<Config> config) {
  return Create(std::move(config), Loop::Ins(), IoThreads::Ins());
}

std::shared_ptr<Client> Client::Create(std::shared_ptr<Config> config, Loop& loop, IoThreads& io) {
  if (!config) throw std::invalid_argument("Config is null.");
  std::shared_ptr<Client> client(new Client(std::move(config), loop, io));
  auto dispatcher = client->_config->Dispatcher ? client->_config->Dispatcher : std::make_shared<DefaultDispatcher>();
  // Sessions hold the dispatcher and may outlive the client: the close
  // handler holds the client weakly.
  std::weak_ptr<Client> weak = client;
  client->_dispatcher = std::make_shared<InternalDispatcher>(
      dispatcher, [weak](const SessionPtr& session, std::uint16_t, SessionCloseReason reason) {
        if (auto self = weak.lock()) self->OnSessionClosed(session, reason);
      });
  return client;
}

Client::Client(std::shared_ptr<Config> config, Loop& loop, IoThreads& io)
    : _config(std::move(config)), _loop(&loop), _io(&io), _scheduler(loop.TimerMgr) {
  Logger::Ins()->Debug(Compose("TcpClient : {0}:{1}", _config->Host, _config->Port));
}

Client::~Client() {
  if (_startThread.joinable()) {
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

bool Client::ParseAddress(std::optional<asio::ip::address>& address) {
  try {
    const std::string host = _config->Host;
    const std::int32_t port = _config->Port;
    std::optional<asio::ip::address> found;
    if (!host.empty()) {
      boost::system::error_code error;
      auto literal = asio::ip::make_address(host, error);
      if (!error) {
        found = literal;
      } else {
        asio::io_context lookup;
        tcp::resolver resolver(lookup);
        auto results = resolver.resolve(host, "");
        if (results.empty()) return false;
        std::vector<asio::ip::address> addresses;
        for (const auto& entry : results) addresses.push_back(entry.endpoint().address());
        found = PreferIpv6(addresses);
        if (!found) throw std::runtime_error("No IPv4 or IPv6 address for " + host);
      }
    }
    if (port < 0 || port > 65535) throw std::out_of_range(Compose("Port {0} out of range", port));
    if (found) {
      Logger::Ins()->Debug(
          Compose("ParseAddress : {0} : {1}", found->is_v6() ? "InterNetworkV6" : "InterNetwork", found->to_string()));
    }
    address = found;
    return true;
  } catch (const std::exception& error) {
    Logger::Ins()->Exception("ParseAddress", error);
    return false;
  }
}

void Client::Start() {
  if (_loop->InLoopThread()) {
    StopInternal();
    std::optional<asio::ip::address> address;
    const bool resolved = ParseAddress(address);
    FinishStart(resolved, address);
    return;
  }
  // Off the loop only the lookup runs here; the client's state changes on
  // the loop, unless a Stop came in between.
  const std::uint64_t stops = _stopCalls.load(std::memory_order_acquire);
  std::optional<asio::ip::address> address;
  const bool resolved = ParseAddress(address);
  const bool missing = resolved && AddressMissing();
  std::weak_ptr<Client> weak = weak_from_this();
  _loop->Enqueue([weak, stops, resolved, address, missing] {
    auto self = weak.lock();
    if (!self || stops != self->_stopCalls.load(std::memory_order_acquire)) return;
    self->StopInternal();
    if (missing) return;
    try {
      self->FinishStart(resolved, address);
    } catch (const std::exception& error) {
      self->_dispatcher->OnError(error.what());
    }
  });
  if (missing) throw std::runtime_error("Address must be setted before start!");
}

void Client::StartOnThread() {
  if (_startThread.joinable()) _startThread.join();
  auto self = shared_from_this();
  _startThread = std::thread([self] {
    try {
      self->Start();
    } catch (const std::exception& error) {
      // Never let it escape the thread: report it on the loop.
      std::weak_ptr<Client> weak = self;
      std::string message = error.what();
      self->_loop->Enqueue([weak, message] {
        if (auto client = weak.lock()) client->_dispatcher->OnError(message);
      });
    }
  });
}

void Client::FinishStart(bool resolved, const std::optional<asio::ip::address>& address) {
  if (!resolved) {
    std::weak_ptr<Client> weak = weak_from_this();
    const std::uint64_t generation = _generation;
    const std::string message = Compose("Parse address {0}:{1} failed.", _config->Host, _config->Port);
    _loop->Enqueue([weak, generation, message] {
      auto self = weak.lock();
      if (self && generation == self->_generation) self->OnError(message);
    });
    return;
  }
  if (AddressMissing()) throw std::runtime_error("Address must be setted before start!");
  Address = address;
  EndPoint = tcp::endpoint(*address, static_cast<std::uint16_t>(_config->Port));
  Connect();
  _stopped = false;
}

void Client::Connect() {
  auto attempt = std::make_shared<Attempt>(_io->Context());
  attempt->generation = _generation;
  _connectEvent = attempt;
  try {
    attempt->socket.open(EndPoint.protocol());
    attempt->socket.set_option(tcp::no_delay(true));
  } catch (const std::exception& error) {
    _connectEvent.reset();
    OnError(Compose("Connection failed, detail {0} : {1}", error.what(), ErrorTrace(error)));
    return;
  }
  std::weak_ptr<Client> weak = weak_from_this();
  Loop* loop = _loop;
  const tcp::endpoint endpoint = EndPoint;
  asio::post(attempt->strand, [attempt, weak, loop, endpoint] {
    attempt->socket.async_connect(
        endpoint, asio::bind_executor(attempt->strand, [attempt, weak, loop](const boost::system::error_code& error) {
          const SocketError result = ToSocketError(error);
          loop->Enqueue([attempt, weak, result] {
            if (auto self = weak.lock()) {
              self->OnConnected(attempt->generation, attempt, result);
            } else {
              Attempt::Close(attempt);
            }
          });
        }));
  });
}

void Client::OnConnected(std::uint64_t generation, const std::shared_ptr<Attempt>& attempt, SocketError error) {
  if (generation != _generation || attempt != _connectEvent) {
    // Abandoned by a stop: close its socket, report nothing.
    Attempt::Close(attempt);
    return;
  }
  _connectEvent.reset();
  if (error != SocketError::Success) {
    OnError(Compose("Connection failed, detail {0}", SocketErrorName(error)));
    return;
  }
  _session = Session::Create(std::make_unique<AsioTransport>(std::move(attempt->socket), attempt->strand), 0,
                             _dispatcher, *_loop);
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
  _stopCalls.fetch_add(1, std::memory_order_acq_rel);
  StopInternal();
}

void Client::StopInternal() {
  ++_generation;
  _scheduler.Stop(ReconnectKey);
  _scheduler.Stop(KeepAliveKey);
  if (_stopped) return;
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
  if (static_cast<std::int64_t>(_session->KeepAliveCounter) >
      static_cast<std::int64_t>(_config->KeepAliveCountDeadLine)) {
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
  if (reason != SessionCloseReason::Stop && !_stopped && _config->AutoReconnectEnabled) ScheduleReconnect();
  _scheduler.Stop(KeepAliveKey);
}

}  // namespace kesh
