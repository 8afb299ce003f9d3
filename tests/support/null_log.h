#pragma once

// A network log sink that drops everything, for runs whose output would only
// be noise (benchmarks, fuzzing).

#include <exception>
#include <string_view>

#include "net/log.h"

namespace hestrel::test {

class NullLog : public kesh::ILog {
 public:
  void Debug(std::string_view) override {}
  void Error(std::string_view) override {}
  void Fatal(std::string_view) override {}
  void Warn(std::string_view) override {}
  void Exception(std::string_view, const std::exception&) override {}
};

}  // namespace hestrel::test
