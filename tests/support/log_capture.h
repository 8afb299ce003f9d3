#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/log.h"

namespace hestrel::test {

// Records every engine log line while alive and keeps the console quiet.
// Header-only, so only suites that link the runtime core use it.
class LogCapture {
 public:
  struct Line {
    LogLevel level;
    std::string text;
  };

  LogCapture() : echo_(Log::Echo()) {
    Log::SetEcho(false);
    id_ = Log::AddListener([this](LogLevel level, std::string_view text) {
      std::lock_guard lock(mutex_);
      lines_.push_back({level, std::string(text)});
    });
  }
  ~LogCapture() {
    Log::RemoveListener(id_);
    Log::SetEcho(echo_);
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Line> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& l : lines()) out.push_back(l.text);
    return out;
  }
  // Lines that contain `part`.
  int Count(std::string_view part) const {
    int n = 0;
    for (const auto& l : lines())
      if (l.text.find(part) != std::string::npos) ++n;
    return n;
  }
  // Lines of this level that contain `part`.
  int Count(LogLevel level, std::string_view part = {}) const {
    int n = 0;
    for (const auto& l : lines())
      if (l.level == level && l.text.find(part) != std::string::npos) ++n;
    return n;
  }
  bool HasError(std::string_view part) const { return Count(LogLevel::Error, part) > 0; }
  void Clear() {
    std::lock_guard lock(mutex_);
    lines_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
  Log::ListenerId id_ = 0;
  bool echo_;
};

}  // namespace hestrel::test
