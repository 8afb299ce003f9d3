#pragma once

// Scripts' second road to the game servers: the message protocol carried in
// binary WebSocket messages, one protocol message per WebSocket message,
// behind the same tagged interface as the TCP launcher.
//
// Threads: everything here runs on the main thread, where the WebSocket
// client delivers its events. The keep-alive and reconnect timers run on the
// network loop's wheel and hand their work back to the main thread through
// UiLoop, so client state is never touched by two threads.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>

#include "net/clock.h"
#include "net/result.h"
#include "net/script/launcher.h"
#include "runtime/script/script_ref.h"
#include "runtime/script/value.h"

namespace hestrel::web {
class WebSocket;
}

namespace hestrel::io {

// Turns a client's open, push, close and error into trigger calls queued on
// UiLoop. Requests from the server get a warning and no answer.
class WebSocketDispatcher {
 public:
  explicit WebSocketDispatcher(script::ScriptFunction trigger) : _trigger(std::move(trigger)) {}

  void OnRequest(const kesh::Bytes& data, const std::function<void(const kesh::Result&)>& answer);
  void OnPush(kesh::Bytes data);
  void OnOpen();
  void OnClose(const std::string& reason);
  void OnError(const std::string& message);

 private:
  void Hand(const char* operation, std::string arg, kesh::Bytes data);
  script::ScriptFunction _trigger;
};

// One connection over a WebSocket: frames and sends messages, handles the
// received ones, keeps its request and ping tables, checks keep-alive and
// reconnects. Each client has its own ping table, ping serial and clock.
class WebSocketClient : public std::enable_shared_from_this<WebSocketClient> {
 public:
  using RequestHandler = std::function<void(const kesh::Result&)>;
  using LagHandler = std::function<void(std::int32_t)>;
  static constexpr std::int32_t PingFailed = 2147483647;

  // Attaches to `socket` (made, not opened) and opens it.
  static std::shared_ptr<WebSocketClient> Create(std::shared_ptr<web::WebSocket> socket,
                                                 std::shared_ptr<LauncherArgs> args,
                                                 std::shared_ptr<WebSocketDispatcher> dispatcher);
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  void Request(std::span<const std::uint8_t> data, RequestHandler handler);
  void Push(std::span<const std::uint8_t> data);
  void Sub(const std::string& subject);
  void Ping(LagHandler handler);
  void Close();
  void Stop();
  // Rebuilds the socket for args.ConnectionStr as it reads now; throws
  // std::invalid_argument (after the old socket is gone) when that is no URL.
  void Reconnect();

  bool HasSocket() const { return webSocket != nullptr; }
  bool IsOpen() const { return _closeFlag == 0; }
  std::int64_t ElapsedSinceLastResponse() const { return _watch.Elapsed() - _lastResponseTime; }
  const std::string& CloseReason() const { return closeReason; }
  std::size_t PendingRequests() const { return _requests.size(); }
  std::size_t PendingPings() const { return _pings.size(); }

  std::int32_t KeepAliveCounter = 0;

  // What an error event reports: "error!" without an exception, else its
  // message, or its full text when the message is empty.
  static std::string ErrorText(const std::exception* error);

  // The keep-alive check; the timer calls it on the main thread.
  void KeepAlive();

 private:
  struct Timers;
  // A millisecond clock that runs from the first open and stands still while
  // the client reconnects.
  class Watch {
   public:
    explicit Watch(std::shared_ptr<const kesh::IClock> clock) : _clock(std::move(clock)) {}
    std::int64_t Elapsed() const;
    void Run();
    void Pause();

   private:
    std::shared_ptr<const kesh::IClock> _clock;  // the network loop's
    std::int64_t _total = 0;
    std::int64_t _since = 0;
    bool _running = false;
  };

  WebSocketClient(std::shared_ptr<LauncherArgs> args, std::shared_ptr<WebSocketDispatcher> dispatcher);
  void Attach(const std::shared_ptr<web::WebSocket>& socket);
  void OnOpened(web::WebSocket& socket);
  void OnClosed();
  void OnError(const std::exception* error);
  void Dispatch(std::span<const std::uint8_t> message);
  // False when nothing was sent (not open, no socket, empty, too long).
  bool Send(std::span<const std::uint8_t> message);
  void Pong(std::uint8_t serial);
  void Response(std::uint16_t err, std::uint16_t serial, const std::optional<kesh::Bytes>& data);
  void ScheduleReconnect();
  std::string LogUrl() const;

  std::uint16_t _serialSeed = 0;
  std::unordered_map<std::uint16_t, RequestHandler> _requests;
  std::int32_t _closeFlag = 1;
  std::shared_ptr<web::WebSocket> webSocket;
  std::uint64_t _currentSocket = 0;  // the one socket whose events count
  std::int64_t _lastResponseTime = 0;
  std::shared_ptr<Timers> _scheduler;
  std::string closeReason;
  bool _stopped = false;
  std::shared_ptr<LauncherArgs> args;
  std::shared_ptr<WebSocketDispatcher> dispatcher;
  std::uint8_t _pingSerialSeed = 0;
  Watch _watch;
  std::unordered_map<std::uint8_t, kesh::PingInfo> _pings;
};

// Scripts' tagged WebSocket connections; main thread only. Unknown tags log
// "<Operation> No WebSocketClient Tag " and the tag, and call nothing back.
class WebSocketLauncher {
 public:
  // Starts the network loop thread unless either launcher did.
  static void Init();
  // Throws std::invalid_argument when args.ConnectionStr is no URL and
  // std::runtime_error when the tag is in use; nothing is kept then.
  static void Start(const std::string& tag, std::shared_ptr<LauncherArgs> args, script::ScriptFunction trigger);
  static void Stop(const std::string& tag);
  // Stops every connection and ends the network loop, the TCP launcher's too.
  static void StopAll();
  static void Reconnect(const std::string& tag);
  static void Sub(const std::string& tag, const std::string& subject);
  static void Request(const std::string& tag, const script::ScriptBytes& data, script::ScriptFunction cb);
  static void Push(const std::string& tag, const script::ScriptBytes& data);
  static void Lag(const std::string& tag, script::ScriptFunction cb);

  static bool Has(const std::string& tag);
  static std::shared_ptr<WebSocketClient> Find(const std::string& tag);
};

// Raw WebSocket helpers for scripts that speak their own protocol (see the
// bindings); it holds nothing.
class WebSocketDelegate {};

}  // namespace hestrel::io
