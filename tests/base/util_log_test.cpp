/*
 * Checks the lines that Util's log functions hand to the engine log, which the fixture records in
 * log_. A line is a stamp made from the tick source, a tab, a tag and the message. The tests
 * replace the tick source, the platform or the hasLog switch first, because the functions read
 * them when they are called.
 */
#include <stdexcept>

#include "base_fixture.h"

namespace hestrel {
namespace {

using UtilLogTest = test::BaseFixture;

TEST_F(UtilLogTest, StampIsTickOverTenModuloTenThousand) {
  struct Case {
    std::int32_t tick;
    int stamp;
  };
  // 1'234'567 / 10 = 123'456, and its remainder by 10'000 is 3456. At 100'000 the stamp wraps to
  // 0.
  const Case cases[] = {
      {1'234'567, 3456}, {99'999, 9999}, {100'000, 0}, {0, 0}, {9, 0},
      {-1'234'567, -3456},  // a wrapped count keeps the dividend's sign
      {2'147'483'647, 8364},
  };
  for (const auto& c : cases) {
    Util::SetTickSource([t = c.tick] { return t; });
    EXPECT_EQ(Util::LogStamp(), c.stamp) << c.tick;
  }
}

TEST_F(UtilLogTest, EachFunctionWritesItsTagAtItsLevel) {
  Util::SetTickSource([] { return 1'234'567; });
  Util::Log("hello");
  Util::LogWarning("careful");
  Util::LogError("broken");  // a player logs errors as information
  Application::SetPlatform(RuntimePlatform::LinuxEditor);
  Util::LogError("in editor");
  auto lines = log_.lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].text, "3456\t[Log]hello");
  EXPECT_EQ(lines[0].level, LogLevel::Info);
  EXPECT_EQ(lines[1].text, "3456\t[Warn]careful");
  EXPECT_EQ(lines[1].level, LogLevel::Warning);
  EXPECT_EQ(lines[2].text, "3456\t[Error]broken");
  EXPECT_EQ(lines[2].level, LogLevel::Info);
  EXPECT_EQ(lines[3].level, LogLevel::Error);
}

TEST_F(UtilLogTest, NothingIsWrittenWhileLoggingIsOff) {
  Util::hasLog = false;
  Util::Log("a");
  Util::LogWarning("b");
  Util::LogError("c");
  Util::LogException(std::runtime_error("d"));
  // The switch silences exceptions too.
  EXPECT_TRUE(log_.lines().empty());
  Util::hasLog = true;
  Util::Log("e");
  // One line, not five: messages logged while the switch was off are dropped, not kept for later.
  EXPECT_EQ(log_.lines().size(), 1u);
}

TEST_F(UtilLogTest, LogExceptionPrefersTheInnerMessage) {
  try {
    try {
      throw std::runtime_error("inner cause");
    } catch (...) {
      // Must be thrown inside the catch block, since it attaches the exception being handled as
      // the inner one.
      std::throw_with_nested(std::runtime_error("outer"));
    }
  } catch (const std::exception& e) {
    Util::LogException(e);
  }
  Util::LogException(std::logic_error("plain"));
  auto texts = log_.texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_TRUE(texts[0].ends_with("\t[Error]inner cause"));
  EXPECT_TRUE(texts[1].ends_with("\t[Error]plain"));
}

}  // namespace
}  // namespace hestrel
