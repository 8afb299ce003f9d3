/*
 * Runs the tagged WebSocket connections behind the launcher functions. A call looks its client up
 * by tag; the client builds a message, frames it and sends it, while received frames go through
 * Dispatch to a waiting handler or to the dispatcher, which queues the script's trigger on UiLoop.
 * Requests and pings are matched to their answers by serial number. Timers are armed on the
 * network loop but post their work back, so the client's tables and flags need no lock. A socket
 * must be attached before it is opened, and a reconnect replaces the socket while the client and
 * its tag stay.
 */
#include "net/script/web_socket_launcher.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "base/util.h"
#include "net/clock.h"
#include "net/compose.h"
#include "net/framing.h"
#include "net/log.h"
#include "net/loop.h"
#include "net/scheduler.h"
#include "net/script/ui_loop.h"
#include "runtime/core/log.h"
#include "runtime/web/web_socket.h"

namespace hestrel::io {

namespace {

using kesh::Bytes;
using kesh::Pattern;
using script::ScriptBytes;
using script::ScriptFunction;

// Keys of the client's two timers in its scheduler; they must differ so that one can be stopped
// without the other.
constexpr kesh::Scheduler::Key kKeepAlive = 1;
constexpr kesh::Scheduler::Key kReconnect = 2;

// Reads low byte first: 0x34 0x12 gives 0x1234. The caller must have checked that `at + 1` is
// inside the message.
std::uint16_t U16(std::span<const std::uint8_t> m, std::size_t at) {
  return static_cast<std::uint16_t>(m[at] | (m[at + 1] << 8));
}

void PutU16(Bytes& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v & 0xff));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Builds messages that are a pattern byte plus a body. Request and Response put their serial in
// between and assemble their own bytes.
Bytes Message(Pattern pattern, std::span<const std::uint8_t> rest = {}) {
  Bytes m;
  m.reserve(rest.size() + 1);
  m.push_back(static_cast<std::uint8_t>(pattern));
  m.insert(m.end(), rest.begin(), rest.end());
  return m;
}

// Main thread only.
struct State {
  std::map<std::string, std::shared_ptr<WebSocketClient>> webSocketClients;
};

State& WebSocketLauncherState() {
  static State state;
  return state;
}

// Returns an owning pointer, so the client outlives the call even if its tag is erased meanwhile.
std::shared_ptr<WebSocketClient> Lookup(const char* operation, const std::string& tag) {
  auto found = WebSocketLauncherState().webSocketClients.find(tag);
  if (found != WebSocketLauncherState().webSocketClients.end()) return found->second;
  Util::LogError(std::string(operation) + " No WebSocketClient Tag " + tag);
  return nullptr;
}

std::shared_ptr<web::WebSocket> NewSocket(const std::string& url) {
  auto socket = web::WebSocket::Create(url);
  // Liveness is checked with the protocol's own Ping and Pong messages, see KeepAlive.
  socket->SetAutoPing(false);
  return socket;
}

}  // namespace

// ---- WebSocketDispatcher

void WebSocketDispatcher::Hand(const char* operation, std::string arg, Bytes data) {
  // Exceptions end here in the log, so a failed hand-over does not break the socket event that
  // caused it.
  try {
    if (!_trigger.IsAlive()) return;
    const bool handed = UiLoop::Post([fn = _trigger, event = std::string(operation), arg = std::move(arg),
                                      bytes = ScriptBytes(std::move(data))] {
      // Checked again because the script function can die while the call waits in the queue.
      if (fn.IsAlive()) fn.Call(event, arg, bytes);
    });
    if (!handed) Log::Warning(std::string("UiLoop is not active, ") + operation + " dropped");
  } catch (const std::exception& error) {
    kesh::Logger::Ins()->Exception(operation, error);
  }
}

void WebSocketDispatcher::OnRequest(const Bytes&, const std::function<void(const kesh::Result&)>&) {
  kesh::Logger::Ins()->Warn("Client shouldn't handle request!");
}

// The trigger receives the event name, a text argument and bytes. A push carries its payload in
// the bytes with "0" as text; close and error carry their text and no bytes.
void WebSocketDispatcher::OnPush(Bytes data) { Hand("OnPush", "0", std::move(data)); }
void WebSocketDispatcher::OnOpen() { Hand("OnOpen", "0", {}); }
void WebSocketDispatcher::OnClose(const std::string& reason) { Hand("OnClose", reason, {}); }
void WebSocketDispatcher::OnError(const std::string& message) { Hand("OnError", message, {}); }

// ---- WebSocketClient

// The client's timers live on the network loop's wheel and are only touched
// there; what they do is handed back to the main thread.
struct WebSocketClient::Timers {
  explicit Timers(kesh::Loop& l) : loop(l), scheduler(l.TimerMgr) {}
  kesh::Loop& loop;
  kesh::Scheduler scheduler;

  // Main thread: arms `key` on the loop; when it fires, `work` runs on the
  // main thread with the client, if the client still lives.
  static void Arm(const std::shared_ptr<Timers>& self, kesh::Scheduler::Key key, std::weak_ptr<WebSocketClient> client,
                  void (*work)(WebSocketClient&), std::uint32_t delay, std::uint32_t period) {
    // The queued task shares ownership of the timers, so they exist until the loop has run it. The
    // client is held only weakly: an armed timer must not keep a dropped client alive.
    self->loop.Enqueue([self, key, client, work, delay, period] {
      self->scheduler.Invoke(
          key,
          [client, work] {
            UiLoop::Post([client, work] {
              if (auto c = client.lock()) work(*c);
            });
          },
          delay, period);
    });
  }
  static void Disarm(const std::shared_ptr<Timers>& self, kesh::Scheduler::Key key) {
    self->loop.Enqueue([self, key] { self->scheduler.Stop(key); });
  }
};

// Adds the finished stretches to the running one. Run at 1000, Pause at 1400, Run at 2000: at 2100
// this gives 400 + 100 = 500.
std::int64_t WebSocketClient::Watch::Elapsed() const {
  return _total + (_running ? _clock->NowMs() - _since : 0);
}

void WebSocketClient::Watch::Run() {
  // A second Run must not move `_since`, or the time already counted in this stretch would be
  // lost.
  if (_running) return;
  _since = _clock->NowMs();
  _running = true;
}

void WebSocketClient::Watch::Pause() {
  if (!_running) return;
  // Must come before `_running` is cleared, since Elapsed adds the current stretch only while
  // running.
  _total = Elapsed();
  _running = false;
}

WebSocketClient::WebSocketClient(std::shared_ptr<LauncherArgs> a, std::shared_ptr<WebSocketDispatcher> d)
    : _scheduler(std::make_shared<Timers>(Launcher::NetLoop())),
      args(std::move(a)),
      dispatcher(std::move(d)),
      _watch(Launcher::NetLoop().Clock()) {}

WebSocketClient::~WebSocketClient() {
  // The wheel is the loop's: the timers are stopped and let go there.
  auto timers = std::move(_scheduler);
  // The task takes its own reference to the timers, so they outlive this destructor until the loop
  // has stopped both keys.
  timers->loop.Enqueue([timers] {
    timers->scheduler.Stop(kKeepAlive);
    timers->scheduler.Stop(kReconnect);
  });
}

std::shared_ptr<WebSocketClient> WebSocketClient::Create(std::shared_ptr<web::WebSocket> socket,
                                                         std::shared_ptr<LauncherArgs> args,
                                                         std::shared_ptr<WebSocketDispatcher> dispatcher) {
  // Attach calls shared_from_this, which needs a shared_ptr to own the client already; it
  // therefore cannot be done in the constructor.
  std::shared_ptr<WebSocketClient> client(new WebSocketClient(std::move(args), std::move(dispatcher)));
  client->Attach(socket);
  socket->Open();
  return client;
}

void WebSocketClient::Attach(const std::shared_ptr<web::WebSocket>& socket) {
  webSocket = socket;
  _currentSocket = socket->id();
  // The handlers hold the client: a stopped client lives until its socket
  // has reported the close. Events of a socket the client has replaced are
  // ignored.
  auto self = shared_from_this();
  // The id is captured by value and compared with `_currentSocket` at each event, so late events
  // of a replaced socket fail the test.
  const std::uint64_t id = socket->id();
  socket->OnOpen.Add([self, id](web::WebSocket& s) {
    if (id == self->_currentSocket) self->OnOpened(s);
  });
  socket->OnMessage.Add([self, id](web::WebSocket&, const std::string& text) {
    if (id == self->_currentSocket) {
      self->Dispatch({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    }
  });
  socket->OnBinary.Add([self, id](web::WebSocket&, const std::vector<std::uint8_t>& bytes) {
    if (id == self->_currentSocket) self->Dispatch(bytes);
  });
  socket->OnClosed.Add([self, id](web::WebSocket&, std::uint16_t, const std::string&) {
    if (id == self->_currentSocket) self->OnClosed();
  });
  socket->OnError.Add([self, id](web::WebSocket&, const std::exception* error) {
    if (id == self->_currentSocket) self->OnError(error);
  });
}

std::string WebSocketClient::LogUrl() const { return web::WebSocket::UrlForLog(args->ConnectionStr); }

void WebSocketClient::OnOpened(web::WebSocket& socket) {
  // `_closeFlag` stays 1 on this path, so Send keeps refusing, and no keep-alive timer is armed.
  if (_stopped) {
    // Opened after a stop: closed again, and the scripts hear nothing of it.
    socket.Close();
    return;
  }
  Util::Log(kesh::Compose("{0} connected!", LogUrl()));
  _closeFlag = 0;
  _watch.Run();
  Util::Log(kesh::Compose("KeepAliveInterval:{0}!", args->KeepAliveInterval));
  const std::uint32_t interval = args->KeepAliveInterval;
  Timers::Arm(_scheduler, kKeepAlive, weak_from_this(), [](WebSocketClient& c) { c.KeepAlive(); }, interval, interval);
  dispatcher->OnOpen();
}

void WebSocketClient::OnClosed() {
  _closeFlag = 1;
  Util::Log(kesh::Compose("{0} closed by {1}!", LogUrl(), closeReason));
  dispatcher->OnClose(closeReason);
  // `_stopped` is set before Stop closes the socket, so a requested close does not bring the
  // connection back.
  if (!_stopped && args->AutoReconnectEnabled) ScheduleReconnect();
}

std::string WebSocketClient::ErrorText(const std::exception* error) {
  if (!error) return "error!";
  // An exception with an empty message would leave the script with blank text, so its trace is
  // used.
  return *error->what() ? error->what() : kesh::ErrorTrace(*error);
}

void WebSocketClient::OnError(const std::exception* error) {
  _closeFlag = 1;
  const std::string text = ErrorText(error);
  Util::Log(kesh::Compose("{0}is error,reason is {1}", LogUrl(), text));
  dispatcher->OnError(text);
  if (!_stopped && args->AutoReconnectEnabled) ScheduleReconnect();
}

void WebSocketClient::ScheduleReconnect() {
  Timers::Arm(_scheduler, kReconnect, weak_from_this(), [](WebSocketClient& c) {
    // Stop disarms the timer through the loop's queue, so this work may already be on its way to
    // the main thread; the flag catches that case.
    if (c._stopped) return;
    try {
      c.Reconnect();
    } catch (const std::exception& error) {
      // Reconnect throws when the connection string is no URL; here no script caller is waiting
      // for the exception, so it is logged.
      kesh::Logger::Ins()->Exception("Reconnect", error);
    }
  }, args->ReconnectDelay, 0);
}

// `_closeFlag` is 1 from construction and from each Reconnect until OnOpened, so messages sent
// while connecting are refused, not queued.
bool WebSocketClient::Send(std::span<const std::uint8_t> message) {
  if (_closeFlag == 1 || !webSocket || message.empty()) return false;
  Bytes framed;
  if (!kesh::Framing::Cut(message, framed)) return false;
  webSocket->Send(std::move(framed));
  return true;
}

// Results made on this side are 4 for empty data, 5 for a serial still pending and 2 for a message
// that was not sent; other results come from the peer's Response.
void WebSocketClient::Request(std::span<const std::uint8_t> data, RequestHandler handler) {
  if (data.empty()) {
    if (handler) handler(kesh::Result(4));
    return;
  }
  // The serial is 16 bits wide and starts at 1; after 65535 it wraps to 0, which is why the table
  // is checked for an older request.
  const std::uint16_t serial = ++_serialSeed;
  if (_requests.count(serial)) {
    if (handler) handler(kesh::Result(5));
    return;
  }
  _requests[serial] = handler;
  Bytes m{static_cast<std::uint8_t>(Pattern::Request)};
  PutU16(m, serial);
  m.insert(m.end(), data.begin(), data.end());
  // Stays pending when not sent, as any request does until a reconnect.
  if (!Send(m) && handler) handler(kesh::Result(2));
}

void WebSocketClient::Push(std::span<const std::uint8_t> data) { Send(Message(Pattern::Push, data)); }

void WebSocketClient::Sub(const std::string& subject) {
  Send(Message(Pattern::Sub, {reinterpret_cast<const std::uint8_t*>(subject.data()), subject.size()}));
}

void WebSocketClient::Ping(LagHandler handler) {
  const std::uint8_t serial = ++_pingSerialSeed;
  if (_pings.count(serial)) return;
  // Entered before sending, with the send time on the client's watch, so that the Pong can be
  // matched and timed; a failed send takes the entry out again.
  _pings[serial] = kesh::PingInfo{_watch.Elapsed(), handler};
  ++KeepAliveCounter;
  const std::uint8_t body[] = {serial};
  if (!Send(Message(Pattern::Ping, body))) {
    _pings.erase(serial);
    if (handler) handler(PingFailed);
  }
}

void WebSocketClient::Pong(std::uint8_t serial) {
  const std::uint8_t body[] = {serial};
  Send(Message(Pattern::Pong, body));
}

// On the wire the serial comes before the error code, the reverse of the parameter order; Dispatch
// reads them back at offsets 4 and 6.
void WebSocketClient::Response(std::uint16_t err, std::uint16_t serial, const std::optional<Bytes>& data) {
  Bytes m{static_cast<std::uint8_t>(Pattern::Response)};
  PutU16(m, serial);
  PutU16(m, err);
  if (data) m.insert(m.end(), data->begin(), data->end());
  Send(m);
}

void WebSocketClient::Dispatch(std::span<const std::uint8_t> m) {
  // Any received message counts as a sign of life, even one that is ignored below.
  _lastResponseTime = _watch.Elapsed();
  // One frame with countdown 1 per message, its fields after the pattern.
  if (m.size() < 4 || m[2] != 1) return;
  const std::uint8_t pattern = m[3];
  switch (static_cast<Pattern>(pattern)) {
    case Pattern::Push:
      dispatcher->OnPush(Bytes(m.begin() + 4, m.end()));
      break;
    case Pattern::Request: {
      if (m.size() < 6) return;
      const std::uint16_t serial = U16(m, 4);
      // The answer callback may be kept and called later, so it holds the client weakly and does
      // nothing once the client is gone.
      std::weak_ptr<WebSocketClient> weak = weak_from_this();
      try {
        dispatcher->OnRequest(Bytes(m.begin() + 6, m.end()), [weak, serial](const kesh::Result& r) {
          if (auto c = weak.lock()) c->Response(r.Err, serial, r.Data);
        });
      } catch (const std::exception& error) {
        Response(1, serial, std::nullopt);
        kesh::Logger::Ins()->Exception("Pattern.Request", error);
      }
      break;
    }
    case Pattern::Response: {
      if (m.size() < 8) return;
      const std::uint16_t serial = U16(m, 4);
      const std::uint16_t err = U16(m, 6);
      auto found = _requests.find(serial);
      if (found == _requests.end()) {
        kesh::Logger::Ins()->Warn("{0} not exist in request pool", serial);
        return;
      }
      RequestHandler handler = std::move(found->second);
      // Removed before the handler runs, because the handler may send a new request and change the
      // table.
      _requests.erase(found);
      if (handler) handler(kesh::Result(err, Bytes(m.begin() + 8, m.end())));
      break;
    }
    case Pattern::Ping:
      if (m.size() < 5) return;
      Pong(m[4]);
      break;
    case Pattern::Pong: {
      if (m.size() < 5) return;
      auto found = _pings.find(m[4]);
      if (found != _pings.end()) {
        kesh::PingInfo info = std::move(found->second);
        _pings.erase(found);
        // The lag is the round trip on the client's watch: sent at 5150 and answered at 5200
        // reports 50.
        if (info.Callback) info.Callback(static_cast<std::int32_t>(_watch.Elapsed() - info.PingTime));
      }
      // Lowered for a Pong with an unknown serial too, but never below zero.
      if (KeepAliveCounter >= 1) --KeepAliveCounter;
      break;
    }
    default:  // Sub, Unsub and anything above
      break;
  }
}

void WebSocketClient::KeepAlive() {
  if (!webSocket) return;
  // The counter is the number of pings not yet answered. With a deadline of 2, a third unanswered
  // ping raises it to 3 and the next check closes the connection.
  if (KeepAliveCounter > static_cast<std::int64_t>(args->KeepAliveCountDeadLine)) {
    closeReason = "ClosedByRemotePeer";
    Close();
  } else if (ElapsedSinceLastResponse() > static_cast<std::int64_t>(args->KeepAliveInterval)) {
    Ping(nullptr);
  }
}

// Leaves `_currentSocket` as it is, so the close event of this socket still reaches OnClosed,
// which reports the reason and may schedule a reconnect. Afterwards HasSocket is false.
void WebSocketClient::Close() {
  if (webSocket) {
    webSocket->Close();
    webSocket.reset();
  }
  Timers::Disarm(_scheduler, kKeepAlive);
}

void WebSocketClient::Stop() {
  if (_stopped) return;
  // The flag and the reason are set before Close, so that OnClosed finds both whenever the event
  // arrives.
  _stopped = true;
  closeReason = "Stop";
  Close();
  Timers::Disarm(_scheduler, kReconnect);
}

void WebSocketClient::Reconnect() {
  // Also revives a stopped client that is still referenced.
  _stopped = false;
  _lastResponseTime = 0;
  _serialSeed = 0;
  _closeFlag = 1;
  KeepAliveCounter = 0;
  _pingSerialSeed = 0;
  // Waiting handlers are dropped without being called. The serials restart at 1, so old entries
  // must not remain to collide with new ones or take their answers.
  _requests.clear();
  _pings.clear();
  closeReason.clear();
  // Paused, not reset: time already counted stays, and OnOpened starts the watch again.
  _watch.Pause();
  if (webSocket) {
    webSocket->Close();
    webSocket.reset();
  }
  _currentSocket = 0;  // the old socket's events no longer count
  // Reads the connection string again, so a change made to the shared args takes effect here. If
  // this throws, the client is left without a socket.
  auto socket = NewSocket(args->ConnectionStr);
  Attach(socket);
  socket->Open();
}

// ---- WebSocketLauncher

// One network loop for both roads, started by whichever Init comes first.
void WebSocketLauncher::Init() { Launcher::Init(); }

void WebSocketLauncher::Start(const std::string& tag, std::shared_ptr<LauncherArgs> args, ScriptFunction trigger) {
  if (!args) throw std::invalid_argument("WebSocketLauncher.Start needs its LauncherArgs");
  // Checked first, so a second start leaves no connection without a tag.
  if (WebSocketLauncherState().webSocketClients.count(tag))
    throw std::runtime_error("WebSocketClient Tag " + tag + " already started");
  auto socket = NewSocket(args->ConnectionStr);
  auto dispatcher = std::make_shared<WebSocketDispatcher>(std::move(trigger));
  // The right side is evaluated first, so the tag enters the map only once Create has returned.
  WebSocketLauncherState().webSocketClients[tag] =
      WebSocketClient::Create(std::move(socket), std::move(args), std::move(dispatcher));
}

void WebSocketLauncher::Stop(const std::string& tag) {
  auto client = Lookup("Stop", tag);
  if (!client) return;
  // The local pointer keeps the client alive through Stop and the erase; its handlers may hold it
  // longer, until the close is reported.
  client->Stop();
  WebSocketLauncherState().webSocketClients.erase(tag);
}

void WebSocketLauncher::StopAll() {
  // Moved out first, so the loop below does not walk the shared map while clients are being
  // stopped.
  auto clients = std::move(WebSocketLauncherState().webSocketClients);
  WebSocketLauncherState().webSocketClients.clear();
  for (auto& [tag, client] : clients) client->Stop();
  clients.clear();
  // Comes last because stopping a client queues its timer clean-up on this loop.
  Launcher::EndLoop();
}

void WebSocketLauncher::Reconnect(const std::string& tag) {
  if (auto client = Lookup("Reconnect", tag)) client->Reconnect();
}

void WebSocketLauncher::Sub(const std::string& tag, const std::string& subject) {
  if (auto client = Lookup("Sub", tag)) client->Sub(subject);
}

void WebSocketLauncher::Request(const std::string& tag, const ScriptBytes& data, ScriptFunction cb) {
  auto client = Lookup("Request", tag);
  if (!client) return;
  if (!client->HasSocket()) {
    // 8 means the client has no socket, as after a keep-alive close; a socket that exists but is
    // not open gives 2 instead.
    if (cb.IsAlive()) cb.Call(8, ScriptBytes());
    return;
  }
  client->Request(data.data, [cb](const kesh::Result& r) {
    // The script function is tested when the answer arrives, which can be long after the request.
    // A result without data becomes empty bytes.
    if (cb.IsAlive()) cb.Call(static_cast<int>(r.Err), ScriptBytes(r.Data ? *r.Data : Bytes()));
  });
}

void WebSocketLauncher::Push(const std::string& tag, const ScriptBytes& data) {
  if (auto client = Lookup("Push", tag)) client->Push(data.data);
}

void WebSocketLauncher::Lag(const std::string& tag, ScriptFunction cb) {
  auto client = Lookup("Lag", tag);
  if (!client) return;
  if (!client->HasSocket()) {
    // Failure uses the same callback as a lag value, so scripts must compare with PingFailed
    // before treating the number as milliseconds.
    if (cb.IsAlive()) cb.Call(WebSocketClient::PingFailed);
    return;
  }
  client->Ping([cb](std::int32_t lag) {
    if (cb.IsAlive()) cb.Call(lag);
  });
}

bool WebSocketLauncher::Has(const std::string& tag) {
  return WebSocketLauncherState().webSocketClients.count(tag) != 0;
}

// Unlike Lookup, an unknown tag gives null without a log entry.
std::shared_ptr<WebSocketClient> WebSocketLauncher::Find(const std::string& tag) {
  auto found = WebSocketLauncherState().webSocketClients.find(tag);
  return found == WebSocketLauncherState().webSocketClients.end() ? nullptr : found->second;
}

}  // namespace hestrel::io
