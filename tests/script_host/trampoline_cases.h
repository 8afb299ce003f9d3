#pragma once

// Table-driven cases for members that run in trampolines: a failure is one
// log line ending in "(Class.Member)", not a script error.

#include <gtest/gtest.h>

#include <string>

#include "script_host/host_fixture.h"
#include "support/script_callers.h"

namespace hestrel::test {

struct TrampolineCase {
  const char* name;
  const char* code;         // asserts with check(want, got)
  const char* logged = "";  // the one line it must log, by its end
  const char* error = "";   // a script error it must raise instead (the bridge's own)
};

// Checks what `c` did when run by `caller`, given its error and the log.
inline void ExpectOutcome(const TrampolineCase& c, Caller caller, const std::string& err, const LogCapture& log) {
  const std::string where = std::string(c.name) + " (" + Name(caller) + ")";
  if (*c.error) {
    EXPECT_NE(err.find(c.error), std::string::npos) << where << ": " << err;
    return;
  }
  EXPECT_EQ(err, "") << where;
  const auto lines = Messages(log, "[Log]");
  if (*c.logged) {
    ASSERT_EQ(lines.size(), 1u) << where;
    EXPECT_TRUE(lines[0].ends_with(c.logged)) << where << ": " << lines[0];
  } else {
    EXPECT_TRUE(lines.empty()) << where << ": " << (lines.empty() ? "" : lines[0]);
  }
}

}  // namespace hestrel::test
