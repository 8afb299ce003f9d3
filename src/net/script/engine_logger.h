#pragma once

#include <exception>
#include <string_view>

#include "net/log.h"

namespace hestrel::io {

// The network package's logger once the launcher runs: every line is handed
// to UiLoop and written to the engine log on the main thread. Without a live
// UiLoop the line is written at once (the engine log takes any thread), so
// no line is lost.
class EngineLogger : public kesh::ILog {
 public:
  void Debug(std::string_view message) override;
  void Info(std::string_view message);
  void Error(std::string_view message) override;
  void Fatal(std::string_view message) override;
  void Warn(std::string_view message) override;
  // Only the error is written; the message is dropped.
  void Exception(std::string_view message, const std::exception& error) override;
  void Startup() {}
  void Shutdown() {}
  using ILog::Error;
  using ILog::Fatal;
  using ILog::Warn;
};

}  // namespace hestrel::io
