#pragma once

#include <string>
#include <vector>

#include "script_host/host_log.h"

namespace hestrel::test {

// Records the host's log lines for the life of the object.
class LogCapture {
 public:
  struct Line {
    host_log::Level level;
    std::string text;
  };

  LogCapture() {
    host_log::SetSink([this](host_log::Level level, std::string_view text) {
      lines.push_back({level, std::string(text)});
    });
  }
  ~LogCapture() { host_log::SetSink(nullptr); }

  std::vector<std::string> Texts(host_log::Level level) const {
    std::vector<std::string> out;
    for (const auto& line : lines) {
      if (line.level == level) out.push_back(line.text);
    }
    return out;
  }

  std::vector<Line> lines;
};

}  // namespace hestrel::test
