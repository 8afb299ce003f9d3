#pragma once

#include <string>

namespace hestrel {

// The log file (Util::logPath()): written anew with a first line
// "<stamp>|<local date and time>\r\n", then every engine log line, from any
// thread, is appended as its text and "\r\n". Each line is flushed, so a crash
// keeps what was logged before it.
class LogFile {
 public:
  // Throws std::runtime_error when the file cannot be written; the engine log
  // then goes on without a file. A second Start replaces the first.
  static void Start(const std::string& path);
  static void Stop();
  static bool Running();
  // "01/17/2024 16:54:10": the local time in the invariant general format.
  static std::string LocalDateTime();
};

}  // namespace hestrel
