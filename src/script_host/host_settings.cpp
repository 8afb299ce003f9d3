#include "script_host/host_settings.h"

namespace hestrel::host_settings {

bool LuaBundleMode() { return true; }
std::string ExtName() { return ".u3d"; }
std::string GamePath() { return "/_GameModule/Hall"; }
std::string ClientLuaRoot() { return "/_GameCenter/ClientLua"; }
std::string FrameworkRoot() { return "/_GameCenter/Hestrel"; }

}  // namespace hestrel::host_settings
