#include "base/log_file.h"

#include <fstream>
#include <iterator>
#include <regex>

#include "base_fixture.h"
#include "runtime/core/log.h"

namespace hestrel {
namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LogFileTest : public test::BaseFixture {
 protected:
  void TearDown() override {
    LogFile::Stop();
    BaseFixture::TearDown();
  }
};

TEST_F(LogFileTest, FirstLineIsStampBarAndLocalTimeThenEveryLineIsAppended) {
  Util::SetTickSource([] { return 99'999; });
  LogFile::Start(Util::logPath());
  EXPECT_EQ(Util::logPath(), Root() + "outLog.txt");
  Util::Log("玩家登录");
  Log::Warning("engine warning");  // not only Util's lines: every engine line
  Util::LogError("bad");
  std::string text = Slurp(Util::logPath());
  std::regex first(R"(^9999\|\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\r\n)");
  EXPECT_TRUE(std::regex_search(text, first)) << text;
  auto body = text.substr(text.find("\r\n") + 2);
  EXPECT_EQ(body, "9999\t[Log]玩家登录\r\nengine warning\r\n9999\t[Error]bad\r\n");
}

TEST_F(LogFileTest, StartWritesTheFileAnewAndStopEndsAppending) {
  LogFile::Start(Util::logPath());
  Util::Log("first run");
  LogFile::Start(Util::logPath());
  Util::Log("second run");
  LogFile::Stop();
  EXPECT_FALSE(LogFile::Running());
  Util::Log("after stop");
  std::string text = Slurp(Util::logPath());
  EXPECT_EQ(text.find("first run"), std::string::npos);
  EXPECT_NE(text.find("second run"), std::string::npos);
  EXPECT_EQ(text.find("after stop"), std::string::npos);
}

TEST_F(LogFileTest, UnwritableFileFailsToTheCaller) {
  std::filesystem::create_directories(Path("dir.txt"));
  EXPECT_THROW(LogFile::Start(Path("dir.txt")), std::runtime_error);
  EXPECT_FALSE(LogFile::Running());
}

}  // namespace
}  // namespace hestrel
