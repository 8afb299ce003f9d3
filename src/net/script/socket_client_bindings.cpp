/*
 * Exposes SocketClient to scripts, with its static access to the current client, its fields and
 * its sending methods. Constructing one from a script goes through New, so it also becomes the
 * current client. Byte arguments pass through the local Send helper, and a converter at the end
 * lets a client carried in a message reach script handlers.
 */
#include "net/script/socket_client_bindings.h"

#include <memory>
#include <string>
#include <typeindex>

#include "base/script_function_callable.h"
#include "net/script/socket_client.h"
#include "runtime/script/convert.h"
#include "runtime/script/type_registry.h"

namespace hestrel {

namespace {

using script::ScriptBytes;

void Send(SocketClient& c, std::uint16_t command, const ScriptBytes& body, std::uint8_t target, std::int32_t server) {
  c.Send(command, body.data, target, server);
}

}  // namespace

void RegisterSocketClientBindings(script::TypeRegistry& registry) {
  registry.Class<SocketClient>("SocketClient")
      .Constructor([] { return SocketClient::New(); })
      .StaticMethod("GetSocketClient", [] { return SocketClient::GetSocketClient(); })
      .StaticMethod("SetSocketClient", [](std::shared_ptr<SocketClient> c) { SocketClient::SetSocketClient(std::move(c)); })
      .Method("Connect", &SocketClient::Connect)
      .Method("ReConnect", &SocketClient::ReConnect)
      .Method("Close", &SocketClient::Close)
      // Target type, then an optional server id (0).
      .Method("Send", [](SocketClient& c, std::uint16_t cmd, const ScriptBytes& body, std::uint8_t target) {
        // The default server id in the C++ declaration is not part of a function pointer's type,
        // so the shorter call needs its own overload that passes 0.
        Send(c, cmd, body, target, 0);
      })
      .Method("Send", &Send)
      .Method("SendVoice", [](SocketClient& c, std::uint16_t cmd, const ScriptBytes& body, std::uint8_t target) {
        // SendVoice in SocketClient only forwards to Send, so both script names can share one
        // helper.
        Send(c, cmd, body, target, 0);
      })
      .Method("SendVoice", &Send)
      .Field("iSocketPort", &SocketClient::iSocketPort)
      .Field("iSocketAddress", &SocketClient::iSocketAddress)
      .Property(
          "ConnectionStatus", [](SocketClient& c) -> std::int32_t { return c.ConnectionStatus; },
          [](SocketClient& c, std::int32_t v) { c.ConnectionStatus = v; });

  registry.Class<EditorSocketClose>("EditorSocketClose").Base<Behaviour>();

  // The key must be the exact type held in the std::any, the shared_ptr and not the client itself,
  // since any_cast to a reference throws std::bad_any_cast on a mismatch.
  AddScriptValueConverter(std::type_index(typeid(std::shared_ptr<SocketClient>)), [](const std::any& v) {
    return script::Convert<std::shared_ptr<SocketClient>>::ToValue(std::any_cast<const std::shared_ptr<SocketClient>&>(v));
  });
}

}  // namespace hestrel
