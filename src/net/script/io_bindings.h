#pragma once

#include "runtime/script/script_fwd.h"

namespace hestrel::io {

// The `IO` namespace for scripts: IO.LauncherArgs, IO.Launcher, IO.UiLoop
// (which scripts add with go:AddComponent(IO.UiLoop)), IO.EngineLogger, and
// the WebSocket road: IO.WebSocketLauncher, IO.WebSocketDispatcher,
// IO.WebSocketDelegate.
void RegisterIoBindings(script::TypeRegistry& registry);

void RegisterLauncherBindings(script::TypeRegistry& registry);
void RegisterUiLoopBindings(script::TypeRegistry& registry);
void RegisterEngineLoggerBindings(script::TypeRegistry& registry);
void RegisterWebSocketBindings(script::TypeRegistry& registry);

}  // namespace hestrel::io
