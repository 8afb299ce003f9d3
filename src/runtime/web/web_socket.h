#pragma once

// The phone's WebSocket client, headless: ws:// and wss:// on Boost.Asio,
// with the sockets running on an io thread of the client's own and every
// event delivered on the main thread by `WebSocket::DeliverPending()`, which
// a hidden behaviour of the current world calls once a frame (tests may call
// it themselves).
//
// Rules of the events:
// - an open that fails (lookup, connect, TLS, a handshake answer that is not
//   101 or not for this socket's key), a connection that breaks without a
//   close frame, a read or write that fails, a frame the protocol forbids,
//   a message over the size limit and, with its own pings on, a server
//   silent for twice the ping period give `OnError` and then `OnErrorDesc`
//   with the same text; nothing else follows;
// - a close handshake (asked by either side) gives `OnClosed` with the close
//   frame's code and reason (1005 when it has no code; 1006 "Timed out" when
//   the server does not answer our close in time); a `Close` before the
//   socket has opened stops the open and gives `OnClosed` (1000, "");
// - after `OnError` or `OnClosed` a socket raises nothing more. An opened
//   socket keeps itself alive until then, so its last event still arrives
//   when nobody else holds it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace hestrel::web {

// Logs a handler's failure in the engine log.
void LogWebSocketHandlerFailure(const char* what);

// Handlers are added, never replaced; one that throws is logged and the later
// ones still run.
template <class... A>
class WebSocketEvent {
 public:
  using Handler = std::function<void(A...)>;
  void Add(Handler handler) { handlers_.push_back(std::move(handler)); }
  std::size_t size() const { return handlers_.size(); }
  void Raise(A... args) const;

 private:
  // A deque: adding a handler leaves the running one where it is.
  std::deque<Handler> handlers_;
};

// Why a socket failed; its message is the text the error events carry.
class WebSocketException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class WebSocket : public std::enable_shared_from_this<WebSocket> {
 public:
  struct Options {
    // A message larger than this fails the socket instead of being buffered.
    std::size_t maxMessage = 16u << 20;
    // Connect, TLS and the upgrade together.
    std::chrono::milliseconds openTimeout{10000};
    // PEM bundle of the authorities wss:// trusts in place of the system's.
    std::string caFile{};
  };

  // A socket for `url` (ws:// or wss://, a host, an optional port, path and
  // query), not yet connected. Throws std::invalid_argument for anything else.
  static std::shared_ptr<WebSocket> Create(const std::string& url);
  static std::shared_ptr<WebSocket> Create(const std::string& url, Options options);
  // What Create(url) uses; tests point caFile at their own authority.
  static Options& Defaults();

  ~WebSocket();
  WebSocket(const WebSocket&) = delete;
  WebSocket& operator=(const WebSocket&) = delete;

  const std::string& url() const { return url_; }
  // Unique per socket of the process, never reused.
  std::uint64_t id() const { return id_; }

  // The socket's own pings while open (off by default); the period is the
  // time without traffic after which one goes out. Read by Open.
  void SetAutoPing(bool on) { autoPing_ = on; }
  void SetPingFrequency(int milliseconds) { pingFrequency_ = milliseconds; }
  bool autoPing() const { return autoPing_; }
  int pingFrequency() const { return pingFrequency_; }

  // Main-thread calls; each returns at once. Open once; sends before the
  // open completes or after the socket ended are dropped.
  void Open();
  void Close();
  void Send(std::vector<std::uint8_t> bytes);
  void SendText(std::string text);

  enum class State { Created, Opening, Open, Closing, Ended };
  // As the main thread has seen it so far.
  State state() const { return state_; }

  WebSocketEvent<WebSocket&> OnOpen;
  WebSocketEvent<WebSocket&, const std::string&> OnMessage;
  WebSocketEvent<WebSocket&, const std::vector<std::uint8_t>&> OnBinary;
  WebSocketEvent<WebSocket&, std::uint16_t, const std::string&> OnClosed;
  // Null stands for an error without an exception; this client always gives one.
  WebSocketEvent<WebSocket&, const std::exception*> OnError;
  WebSocketEvent<WebSocket&, const std::string&> OnErrorDesc;

  // Raises every socket's events that arrived since the last call, in order,
  // on the calling (main) thread.
  static void DeliverPending();
  static std::size_t PendingCount();
  // Connections that have not yet reported their end (closed or failed).
  static std::size_t OpenCount();

  // The URL without user-info, query or fragment, for log lines.
  static std::string UrlForLog(const std::string& url);

  struct Event;
  struct Connection;  // the io thread's side
  struct Endpoint {
    bool tls = false;
    std::string host;  // without the brackets of an IPv6 literal
    std::string port;
    std::string target;  // path and query, at least "/"
  };

 private:
  WebSocket(std::string url, Endpoint endpoint, Options options);
  void Deliver(Event& event);
  template <class F>
  void Post(F&& f);
  void Queue(bool text, bool close, std::vector<std::uint8_t> bytes);

  std::string url_;
  Endpoint endpoint_;
  Options options_;
  std::uint64_t id_;
  bool autoPing_ = false;
  int pingFrequency_ = 5000;
  State state_ = State::Created;
  std::shared_ptr<Connection> connection_;  // from Open on
};

template <class... A>
void WebSocketEvent<A...>::Raise(A... args) const {
  // A handler may add handlers; those run from the next event on.
  const std::size_t n = handlers_.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Handler& h = handlers_[i];
    try {
      h(args...);
    } catch (const std::exception& e) {
      LogWebSocketHandlerFailure(e.what());
    } catch (...) {
      LogWebSocketHandlerFailure("unknown error");
    }
  }
}

}  // namespace hestrel::web
