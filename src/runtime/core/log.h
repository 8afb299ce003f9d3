#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace hestrel {

enum class LogLevel { Info, Warning, Error };

// Name of a level as the console shows it ("Info", "Warning", "Error").
std::string_view LogLevelName(LogLevel level);

// The engine log. Any thread may write; every listener sees every line.
//
// Two kinds of listener:
// - AnyThread listeners are called on the writing thread, one line at a time
//   (never two at once), so they must only touch thread-safe state;
// - MainThread listeners are called on the main thread only: lines written
//   there reach them at once, lines from other threads wait until the frame
//   pump calls DeliverPending(). Either way they see the lines in the order
//   they were written.
// A listener may itself log: that line is delivered after the current one.
class Log {
 public:
  enum class Delivery { AnyThread, MainThread };
  using Listener = std::function<void(LogLevel, std::string_view)>;
  using ListenerId = std::int64_t;

  static void Write(LogLevel level, std::string_view message);
  static void Info(std::string_view message) { Write(LogLevel::Info, message); }
  static void Warning(std::string_view message) { Write(LogLevel::Warning, message); }
  static void Error(std::string_view message) { Write(LogLevel::Error, message); }

  static ListenerId AddListener(Listener listener, Delivery delivery = Delivery::AnyThread);
  // After this returns, the listener is not running and is never called again
  // (unless the caller is that listener itself, on its own thread).
  static void RemoveListener(ListenerId id);

  // Called by the frame pump on the main thread: hands the lines written on
  // other threads to the MainThread listeners.
  static void DeliverPending();

  // Echo every line to standard error (on by default; tests may turn it off).
  static void SetEcho(bool on);
  static bool Echo();
};

}  // namespace hestrel
