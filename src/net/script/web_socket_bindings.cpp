/*
 * Publishes three layers of WebSocket access to the script registry. The launcher functions work
 * by tag, the dispatcher can be built around a script's trigger, and the delegate helpers act
 * directly on a socket handle. A script using the raw helpers creates a socket, adds its handlers,
 * then opens it. Raw sends pass the payload on as given, without the pattern byte and frame header
 * that WebSocketClient adds.
 */
#include <memory>
#include <string>

#include "net/script/io_bindings.h"
#include "net/script/web_socket_launcher.h"
#include "runtime/script/type_registry.h"
#include "runtime/web/web_socket.h"

namespace hestrel::io {

namespace {

using script::ScriptBytes;
using script::ScriptFunction;
using Socket = std::shared_ptr<web::WebSocket>;

// Returns the socket unopened, so a script can attach handlers before calling Open and miss no
// event.
Socket CreateWebSocket(const std::string& url, bool ping, int pingFrequency) {
  auto socket = web::WebSocket::Create(url);
  socket->SetAutoPing(ping);
  // The frequency matters only with pings on: the one-argument overload passes false and 5000, and
  // that 5000 never reaches the socket.
  if (ping) socket->SetPingFrequency(pingFrequency);
  return socket;
}

}  // namespace

void RegisterWebSocketBindings(script::TypeRegistry& registry) {
  registry.Static("IO.WebSocketLauncher")
      .StaticMethod("Init", &WebSocketLauncher::Init)
      .StaticMethod("Start", &WebSocketLauncher::Start)
      .StaticMethod("Stop", &WebSocketLauncher::Stop)
      .StaticMethod("StopAll", &WebSocketLauncher::StopAll)
      .StaticMethod("Reconnect", &WebSocketLauncher::Reconnect)
      .StaticMethod("Sub", &WebSocketLauncher::Sub)
      .StaticMethod("Request", &WebSocketLauncher::Request)
      .StaticMethod("Push", &WebSocketLauncher::Push)
      .StaticMethod("Lag", &WebSocketLauncher::Lag);

  registry.Class<WebSocketDispatcher>("IO.WebSocketDispatcher")
      .Constructor([](ScriptFunction trigger) { return std::make_shared<WebSocketDispatcher>(std::move(trigger)); })
      // A request from the server is never answered: `answer` is not called.
      .Method("OnRequest", [](WebSocketDispatcher& d, const ScriptBytes& data, ScriptFunction) { d.OnRequest(data.data, {}); })
      .Method("OnPush", [](WebSocketDispatcher& d, const ScriptBytes& data) { d.OnPush(data.data); })
      .Method("OnOpen", &WebSocketDispatcher::OnOpen)
      .Method("OnClose", &WebSocketDispatcher::OnClose)
      .Method("OnError", &WebSocketDispatcher::OnError);

  // The socket itself is opaque to scripts.
  registry.Class<web::WebSocket>("IO.WebSocket");

  // Raw helpers; each does nothing for a nil socket. Handlers call the
  // script's function on the main thread, and are kept as long as the socket.
  registry.Class<WebSocketDelegate>("IO.WebSocketDelegate")
      .Constructor([] { return std::make_shared<WebSocketDelegate>(); })
      .StaticMethod("CreateWebSocket", [](const std::string& url) { return CreateWebSocket(url, false, 5000); })
      .StaticMethod("CreateWebSocket", [](const std::string& url, bool ping, int pingFrequency, int /*timeout*/) {
        return CreateWebSocket(url, ping, pingFrequency);
      })
      .StaticMethod("WebSocketOnOpenDelegate", [](Socket s, ScriptFunction f) {
        // The handler takes the socket from its argument instead of capturing `s`: a captured `s`
        // would make the socket own itself through its handler list and never be freed.
        if (s) s->OnOpen.Add([f](web::WebSocket& w) { f.Call(w.shared_from_this()); });
      })
      .StaticMethod("WebSocketOnMessageDelegate", [](Socket s, ScriptFunction f) {
        if (s) s->OnMessage.Add([f](web::WebSocket& w, const std::string& t) { f.Call(w.shared_from_this(), t); });
      })
      .StaticMethod("WebSocketOnBinaryDelegate", [](Socket s, ScriptFunction f) {
        if (s) {
          s->OnBinary.Add([f](web::WebSocket& w, const std::vector<std::uint8_t>& b) {
            // Wrapped as ScriptBytes so that binary data reaches the script as a different type
            // from the plain string of a text message.
            f.Call(w.shared_from_this(), ScriptBytes(b));
          });
        }
      })
      .StaticMethod("WebSocketOnClosedDelegate", [](Socket s, ScriptFunction f) {
        if (s) {
          s->OnClosed.Add([f](web::WebSocket& w, std::uint16_t code, const std::string& t) {
            f.Call(w.shared_from_this(), static_cast<int>(code), t);
          });
        }
      })
      .StaticMethod("WebSocketOnErrorDelegate", [](Socket s, ScriptFunction f) {
        // The exception pointer may be null, and the script then gets "error!"; it receives text
        // in either case, never the exception itself.
        if (s) s->OnError.Add([f](web::WebSocket& w, const std::exception* e) { f.Call(w.shared_from_this(), WebSocketClient::ErrorText(e)); });
      })
      .StaticMethod("WebSocketOnErrorDescDelegate", [](Socket s, ScriptFunction f) {
        if (s) s->OnErrorDesc.Add([f](web::WebSocket& w, const std::string& d) { f.Call(w.shared_from_this(), d); });
      })
      .StaticMethod("Open", [](Socket s) {
        if (s) s->Open();
      })
      .StaticMethod("Close", [](Socket s) {
        if (s) s->Close();
      })
      // A Lua string is a text message here; SendBinary sends its bytes as one binary message.
      .StaticMethod("Send", [](Socket s, const std::string& text) {
        if (s) s->SendText(text);
      })
      .StaticMethod("SendBinary", [](Socket s, const ScriptBytes& bytes) {
        // These bytes go out unframed; a peer that expects the launcher's protocol needs the
        // script to build the header itself.
        if (s) s->Send(bytes.data);
      });
}

}  // namespace hestrel::io
