#pragma once

// How the scene graph reports what goes wrong inside a callback: one error
// line in the engine log, and the frame goes on.

#include <exception>
#include <string>
#include <string_view>

namespace hestrel::detail {

void ReportError(std::string_view message);
void ReportWarning(std::string_view message);

// Logs the exception in flight, naming `where` (for example "Mover.Update").
void ReportException(std::string_view where, std::exception_ptr error);

// Runs fn; an exception it throws is reported and swallowed.
template <class Fn>
void Guarded(std::string_view where, Fn&& fn) {
  try {
    fn();
  } catch (...) {
    ReportException(where, std::current_exception());
  }
}

}  // namespace hestrel::detail
