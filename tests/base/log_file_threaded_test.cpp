#include "base/log_file.h"

#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "base_fixture.h"

namespace hestrel {
namespace {

using LogFileThreaded = test::BaseFixture;

TEST_F(LogFileThreaded, LinesFromManyThreadsAreAllKeptWhole) {
  constexpr int kThreads = 6, kLines = 300;
  Util::SetTickSource([] { return 1230; });
  LogFile::Start(Util::logPath());
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) Util::Log("t" + std::to_string(t) + "-" + std::to_string(i));
    });
  for (auto& w : workers) w.join();
  LogFile::Stop();

  std::ifstream in(Util::logPath(), std::ios::binary);
  std::string line;
  std::getline(in, line);  // the first line
  std::set<std::string> seen;
  int count = 0;
  while (std::getline(in, line)) {
    ASSERT_TRUE(line.ends_with("\r")) << line;
    line.pop_back();
    ASSERT_TRUE(line.starts_with("123\t[Log]t")) << line;
    seen.insert(line);
    ++count;
  }
  EXPECT_EQ(count, kThreads * kLines);
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kLines));
}

}  // namespace
}  // namespace hestrel
