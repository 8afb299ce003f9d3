/*
 * Mirrors log messages into one file through a listener and a single process-wide State. Start
 * ends any earlier session, writes a stamped first line and only then registers the listener.
 */
#include "base/log_file.h"

#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "base/util.h"
#include "runtime/core/log.h"

namespace hestrel {

namespace {

struct State {
  std::mutex mutex;  // guards the stream; taken inside the log listener
  std::unique_ptr<std::ofstream> out;
  Log::ListenerId listener = 0;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

std::string LogFile::LocalDateTime() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::size_t n = std::strftime(text, sizeof text, "%m/%d/%Y %H:%M:%S", &local);
  return std::string(text, n);
}

void LogFile::Start(const std::string& path) {
  Stop();
  auto out = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
  if (!*out) throw std::runtime_error("cannot write the log file " + path);
  *out << Util::LogStamp() << '|' << LocalDateTime() << "\r\n";
  out->flush();
  // The flush above makes a failed first write visible here, before the stream is installed.
  if (!*out) throw std::runtime_error("cannot write the log file " + path);
  {
    std::lock_guard lock(state().mutex);
    state().out = std::move(out);
  }
  state().listener = Log::AddListener([](LogLevel, std::string_view text) {
    std::lock_guard lock(state().mutex);
    // The listener can find the stream already gone, as Stop resets it under the same mutex.
    if (!state().out) return;
    state().out->write(text.data(), static_cast<std::streamsize>(text.size()));
    *state().out << "\r\n";
    state().out->flush();
  });
}

void LogFile::Stop() {
  // The listener is removed before the mutex is taken, because it locks that mutex itself. An id
  // of 0 means none is registered.
  if (state().listener) {
    Log::RemoveListener(state().listener);
    state().listener = 0;
  }
  std::lock_guard lock(state().mutex);
  state().out.reset();
}

bool LogFile::Running() {
  std::lock_guard lock(state().mutex);
  return state().out != nullptr;
}

}  // namespace hestrel
