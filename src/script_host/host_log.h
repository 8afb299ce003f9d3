#pragma once

#include <functional>
#include <string_view>

namespace hestrel::host_log {

enum class Level { Log, Warning, Error };

// Where the host's log lines go. The client points it at Util's log
// functions at start-up; tests point it at a recorder.
using Sink = std::function<void(Level, std::string_view)>;

void SetSink(Sink sink);
void Log(std::string_view text);
void LogWarning(std::string_view text);
void LogError(std::string_view text);

}  // namespace hestrel::host_log
