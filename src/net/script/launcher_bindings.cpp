/*
 * Puts the launcher, its argument record and the rest of the IO package within reach of scripts. A
 * script fills an IO.LauncherArgs, which starts with the C++ defaults, and passes it to
 * IO.Launcher's Start.
 */
#include <memory>

#include "net/script/io_bindings.h"
#include "net/script/launcher.h"
#include "runtime/script/type_registry.h"

namespace hestrel::io {

void RegisterLauncherBindings(script::TypeRegistry& registry) {
  registry.Class<LauncherArgs>("IO.LauncherArgs")
      .Constructor([] { return std::make_shared<LauncherArgs>(); })
      .Field("ConnectionStr", &LauncherArgs::ConnectionStr)
      .Field("ReconnectDelay", &LauncherArgs::ReconnectDelay)
      .Field("KeepAliveInterval", &LauncherArgs::KeepAliveInterval)
      .Field("KeepAliveCountDeadLine", &LauncherArgs::KeepAliveCountDeadLine)
      .Field("AutoReconnectEnabled", &LauncherArgs::AutoReconnectEnabled);

  // UseLoop, Has and the loop-thread methods are not registered here, so scripts reach connections
  // by tag alone.
  registry.Static("IO.Launcher")
      .StaticMethod("Init", &Launcher::Init)
      .StaticMethod("Start", &Launcher::Start)
      .StaticMethod("Stop", &Launcher::Stop)
      .StaticMethod("StopAll", &Launcher::StopAll)
      .StaticMethod("Reconnect", &Launcher::Reconnect)
      .StaticMethod("Sub", &Launcher::Sub)
      .StaticMethod("Request", &Launcher::Request)
      .StaticMethod("Push", &Launcher::Push)
      .StaticMethod("Lag", &Launcher::Lag);
}

// UiLoop is needed beside Launcher: results come back through it, and scripts have to add that
// component themselves.
void RegisterIoBindings(script::TypeRegistry& registry) {
  RegisterLauncherBindings(registry);
  RegisterUiLoopBindings(registry);
  RegisterEngineLoggerBindings(registry);
  RegisterWebSocketBindings(registry);
}

}  // namespace hestrel::io
