/*
 * Maps the network logger's five levels onto three engine log levels, with Debug written as Info
 * and Fatal as Error.
 */
#include "net/script/engine_logger.h"

#include <string>

#include "net/script/ui_loop.h"
#include "runtime/core/log.h"

namespace hestrel::io {

namespace {

void Hand(LogLevel level, std::string_view message) {
  std::string line(message);
  // The closure owns a copy of the text, since it may run after the caller's view has ended. It is
  // passed to Post without a move, so it can still be called here when Post returns false.
  auto write = [level, line] { Log::Write(level, line); };
  if (!UiLoop::Post(write)) write();
}

}  // namespace

void EngineLogger::Debug(std::string_view message) { Hand(LogLevel::Info, message); }
void EngineLogger::Info(std::string_view message) { Hand(LogLevel::Info, message); }
void EngineLogger::Error(std::string_view message) { Hand(LogLevel::Error, message); }
void EngineLogger::Fatal(std::string_view message) { Hand(LogLevel::Error, message); }
void EngineLogger::Warn(std::string_view message) { Hand(LogLevel::Warning, message); }

void EngineLogger::Exception(std::string_view, const std::exception& error) {
  Hand(LogLevel::Error, kesh::ErrorTrace(error) + ": " + error.what());
}

}  // namespace hestrel::io
