#include "runtime/core/report.h"

#include <fmt/format.h>

#include <cstdio>

namespace hestrel::detail {

// Goes to the engine log once it is in place; stderr until then.
void ReportError(std::string_view message) { fmt::print(stderr, "[Error] {}\n", message); }

void ReportWarning(std::string_view message) { fmt::print(stderr, "[Warning] {}\n", message); }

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
