#pragma once

#include <string>

namespace hestrel::host_settings {

// The application constants the host reads. Each call reads the current
// value, so a script's write is seen by the next load.
bool LuaBundleMode();
std::string ExtName();
std::string GamePath();
std::string ClientLuaRoot();
std::string FrameworkRoot();

}  // namespace hestrel::host_settings
