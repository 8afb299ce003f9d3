/*
 * Turns a caught exception into a single error line: rethrowing it inside a try block recovers the
 * text of standard exceptions, and other types are logged as unknown.
 */
#include "runtime/core/report.h"

#include <fmt/format.h>

#include "runtime/core/log.h"

namespace hestrel::detail {

void ReportError(std::string_view message) { Log::Error(message); }

void ReportWarning(std::string_view message) { Log::Warning(message); }

void ReportException(std::string_view where, std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    ReportError(fmt::format("Exception in {}: {}", where, e.what()));
  } catch (...) {
    ReportError(fmt::format("Exception in {}: unknown exception", where));
  }
}

}  // namespace hestrel::detail
