#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "net/compose.h"

namespace kesh {

// The package's log sink. The format forms take composite "{0}" placeholders
// and are formatted before they reach the sink.
class ILog {
 public:
  virtual ~ILog() = default;
  virtual void Debug(std::string_view message) = 0;
  virtual void Error(std::string_view message) = 0;
  virtual void Fatal(std::string_view message) = 0;
  virtual void Warn(std::string_view message) = 0;
  virtual void Exception(std::string_view message, const std::exception& error) = 0;

  template <class... Args>
  void Error(std::string_view format, const Args&... args) {
    Error(std::string_view{Compose(format, args...)});
  }
  template <class... Args>
  void Fatal(std::string_view format, const Args&... args) {
    Fatal(std::string_view{Compose(format, args...)});
  }
  template <class... Args>
  void Warn(std::string_view format, const Args&... args) {
    Warn(std::string_view{Compose(format, args...)});
  }
};

// Writes each call as one plain line on standard output.
class DefaultLogger : public ILog {
 public:
  void Debug(std::string_view message) override;
  void Error(std::string_view message) override;
  void Fatal(std::string_view message) override;
  void Warn(std::string_view message) override;
  void Exception(std::string_view message, const std::exception& error) override;
  using ILog::Error;
  using ILog::Fatal;
  using ILog::Warn;
};

// The replaceable logger slot. Any thread may log while another replaces the
// sink, so the slot hands out shared ownership.
class Logger {
 public:
  static std::shared_ptr<ILog> Ins();
  static void SetIns(std::shared_ptr<ILog> log);
};

// What this package prints where a stack trace would go: the error's type.
std::string ErrorTrace(const std::exception& error);

// The inner error's message, or the error's own when it has none.
std::string InnerMessage(const std::exception& error);

}  // namespace kesh
