/*
 * Expands placeholder formats, holds the process-wide log sink and implements the default one,
 * which prints to standard output. Callers get the sink through Logger::Ins, and the formatting
 * overloads build the text before the sink sees it. A single mutex guards the slot; it is not held
 * while a message is written.
 */
#include "net/log.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <typeinfo>

namespace kesh {

namespace detail {
std::string ComposeTexts(std::string_view format, const std::vector<std::string>& args) {
  std::string out;
  out.reserve(format.size() + 16);
  for (std::size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c == '{' && i + 1 < format.size() && format[i + 1] == '{') {
      out += '{';
      ++i;
      continue;
    }
    if (c == '}' && i + 1 < format.size() && format[i + 1] == '}') {
      out += '}';
      ++i;
      continue;
    }
    if (c == '{') {
      std::size_t close = format.find('}', i + 1);
      // Empty braces, non-digits or an index past the arguments fall through, and the brace is
      // copied as it stands: with the single argument "a", "{0}:{5}" gives "a:{5}".
      if (close != std::string_view::npos && close > i + 1) {
        std::size_t index = 0;
        bool digits = true;
        for (std::size_t k = i + 1; k < close; ++k) {
          if (format[k] < '0' || format[k] > '9') {
            digits = false;
            break;
          }
          index = index * 10 + static_cast<std::size_t>(format[k] - '0');
        }
        if (digits && index < args.size()) {
          // Argument text is appended without being scanned, so braces inside it are never
          // expanded.
          out += args[index];
          i = close;
          continue;
        }
      }
    }
    out += c;
  }
  return out;
}
}  // namespace detail

namespace {
std::mutex& SlotLock() {
  static std::mutex lock;
  return lock;
}
std::shared_ptr<ILog>& Slot() {
  static std::shared_ptr<ILog> slot = std::make_shared<DefaultLogger>();
  return slot;
}

void Line(std::string_view text) {
  // One write per line so lines from several threads do not mix.
  std::string line(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}
}  // namespace

std::shared_ptr<ILog> Logger::Ins() {
  std::lock_guard guard(SlotLock());
  // The copy made under the lock keeps this sink alive for the caller even if SetIns replaces it
  // meanwhile.
  return Slot();
}

void Logger::SetIns(std::shared_ptr<ILog> log) {
  // Null restores the default sink, so Ins never returns null.
  if (!log) log = std::make_shared<DefaultLogger>();
  std::lock_guard guard(SlotLock());
  Slot() = std::move(log);
}

std::string ErrorTrace(const std::exception& error) {
  // std::exception is polymorphic, so this names the thrown object's dynamic type, not the base.
  const char* mangled = typeid(error).name();
  int status = 0;
  char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = (status == 0 && plain) ? plain : mangled;
  // The demangler allocates with malloc; on failure the pointer is null, which free accepts.
  std::free(plain);
  return name;
}

std::string InnerMessage(const std::exception& error) {
  try {
    // Throws only when error carries a nested exception, and looks one level deep. An inner error
    // with an empty message, or one not derived from std::exception, falls through to the outer
    // message.
    std::rethrow_if_nested(error);
  } catch (const std::exception& inner) {
    if (inner.what() && *inner.what()) return inner.what();
  } catch (...) {
  }
  return error.what();
}

void DefaultLogger::Debug(std::string_view message) { Line(message); }
void DefaultLogger::Error(std::string_view message) { Line(message); }
void DefaultLogger::Fatal(std::string_view message) { Line(message); }
void DefaultLogger::Warn(std::string_view message) { Line(message); }
void DefaultLogger::Exception(std::string_view message, const std::exception& error) {
  Line(Compose("{0}:{1}:{2}", message, InnerMessage(error), ErrorTrace(error)));
}

}  // namespace kesh
