#include "script_host/host_log.h"

#include <cstdio>
#include <string>
#include <utility>

namespace hestrel::host_log {
namespace {

Sink& CurrentSink() {
  static Sink sink;
  return sink;
}

void Write(Level level, std::string_view text) {
  if (const Sink& sink = CurrentSink()) {
    sink(level, text);
    return;
  }
  static constexpr const char* kTags[] = {"[Log]", "[Warn]", "[Error]"};
  std::fprintf(stderr, "%s %.*s\n", kTags[static_cast<int>(level)], static_cast<int>(text.size()),
               text.data());
}

}  // namespace

void SetSink(Sink sink) { CurrentSink() = std::move(sink); }
void Log(std::string_view text) { Write(Level::Log, text); }
void LogWarning(std::string_view text) { Write(Level::Warning, text); }
void LogError(std::string_view text) { Write(Level::Error, text); }

}  // namespace hestrel::host_log
