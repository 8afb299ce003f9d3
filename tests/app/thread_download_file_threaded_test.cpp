/*
 * Runs downloads against a local HTTP server and checks that a target changes only once the whole
 * body is there and that handlers run on the main thread. The data goes into a file beside the
 * target, named with the ending ext, which is moved over the target at the end. Messages wait in
 * MessageCenter until the test drains it, so no handler runs without DealMessage. A download that
 * cannot start is complete at once with an error and calls no handler, while one that fails later
 * still calls the completion handler.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/thread_download_file.h"
#include "app/thread_download_file_bindings.h"
#include "base/message_center.h"
#include "runtime/core/application.h"
#include "download_files.h"
#include "support/http_test_server.h"
#include "../base/script_fixture.h"

namespace hestrel {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using namespace std::chrono_literals;


std::string Body(std::size_t n) { return test::DownloadBody(n); }
std::string ReadFile(const fs::path& p) { return test::ReadWholeFile(p); }

// Runs on the main thread, from the queue's drain.
class Recorder : public ScriptCallable {
 public:
  bool IsAlive() const override { return true; }
  void Call(const MessageArgs& args) override {
    if (!Application::IsMainThread()) ++offMain;
    // One class serves as both handlers and tells the messages apart by the type of the first
    // argument: a 32-bit integer is a percentage, a shared download is the completion.
    if (!args.empty() && args[0].type() == typeid(std::int32_t)) percents.push_back(std::any_cast<std::int32_t>(args[0]));
    if (!args.empty() && args[0].type() == typeid(std::shared_ptr<ThreadDownloadFile>)) ++completions;
  }
  std::vector<std::int32_t> percents;
  int completions = 0;
  int offMain = 0;
};

class ThreadDownload : public test::BaseScriptTest {
 protected:
  void SetUp() override {
    BaseScriptTest::SetUp();
    MessageCenter::ResetForTest();
    // Short, so that the reply that never ends fails soon. The value is static and shared by all
    // downloads, hence the reset in TearDown.
    ThreadDownloadFile::TimeoutMs = 400;
  }
  void TearDown() override {
    MessageCenter::ResetForTest();
    ThreadDownloadFile::TimeoutMs = ThreadDownloadFile::kDefaultTimeoutMs;
    BaseScriptTest::TearDown();
  }
  // Drains the queue on this (the main) thread until the download is complete
  // and every message it posted ran.
  static bool Finish(const ThreadDownloadFile& d) {
    // At least 1500 x 2 ms = 3 s, well above the 400 ms timeout, so a stalled download ends by
    // itself before this gives up.
    for (int i = 0; i < 1500; ++i) {
      MessageCenter::DealMessage();
      // The order matters: with the count read first, a last message posted between the two reads
      // would be missed and its handler would not have run on return.
      if (d.isComplete() && MessageCenter::PendingCount() == 0) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }
  std::string Target(const std::string& name) { return Root() + "Downloads/" + name; }
};

TEST_F(ThreadDownload, MovesTheFileIntoPlaceOnlyWhenItIsWhole) {
  const std::string body = Body(300000);
  struct Case {
    const char* name;
    test::HttpTestServer::Reply reply;
    const char* error;  // nullptr: success
  };
  const std::vector<Case> cases = {
      {"whole", {.body = body, .chunk = 30000, .pauseMs = 2}, nullptr},
      {"no length", {.body = body, .noLength = true}, nullptr},
      {"more than its length", {.body = body, .extra = "trailing junk"}, nullptr},
      {"an error status", {.status = 404, .body = "not here"}, "HTTP 404"},
      {"dropped mid-body", {.body = body, .dropAfter = 1000}, "Transferred a partial file"},
      {"never ends", {.body = body, .dropAfter = 1000, .holdOpen = true}, "Timeout was reached"},
  };
  std::map<std::string, test::HttpTestServer::Reply> routes;
  // Each case is served under its own index, and the same index names its target file, so no case
  // finds another's files.
  for (std::size_t i = 0; i < cases.size(); ++i) routes["/" + std::to_string(i)] = cases[i].reply;
  test::HttpTestServer server(routes);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    auto done = std::make_shared<Recorder>();
    auto progress = std::make_shared<Recorder>();
    const std::string path = Target(std::to_string(i) + ".bin");
    auto d = ThreadDownloadFile::Start(server.Url("/" + std::to_string(i)), path, MessageFunc::Script(done),
                                       MessageFunc::Script(progress));
    ASSERT_TRUE(Finish(*d));
    // This holds for failures too: an error during the transfer is reported through the same
    // handler, and the caller has to look at error().
    EXPECT_EQ(1, done->completions);
    EXPECT_EQ(0, done->offMain + progress->offMain);
    if (c.error) {
      EXPECT_THAT(d->error(), HasSubstr(c.error));
      EXPECT_FALSE(fs::exists(path)) << "only a whole file is moved into place";
    } else {
      EXPECT_EQ("", d->error());
      EXPECT_TRUE(ReadFile(path) == body);
      // The file beside the target is gone because it was moved, not copied.
      EXPECT_FALSE(fs::exists(path + ".data"));
      // The count stops at the stated length, so in the case with trailing junk the extra bytes
      // are in neither the count nor the file.
      EXPECT_EQ(static_cast<std::int64_t>(body.size()), d->bytesReceived());
    }
    // Percentages only grow, and a whole download with a length ends at 100.
    EXPECT_TRUE(std::is_sorted(progress->percents.begin(), progress->percents.end()));
    // Percentages need a known length, so they are checked in detail only here. 300000 bytes in
    // chunks of 30000 arrive in about ten steps, enough for more than two reports.
    if (std::string(c.name) == "whole") {
      EXPECT_GT(progress->percents.size(), 2u);
      EXPECT_EQ(100, progress->percents.back());
      EXPECT_EQ(static_cast<std::int64_t>(body.size()), d->fileSize());
    }
  }
}

TEST_F(ThreadDownload, RefusesTargetsOutsideTheClientsFolders) {
  test::HttpTestServer server({{"/f", {.body = "x"}}});
  // Two of these begin with the client's own folder and leave it again through "..", so comparing
  // the start of the text would not be enough. A relative and an empty path are refused as well.
  const std::vector<std::string> paths = {
      "/tmp/hestrel-outside.bin",
      Root() + "../outside.bin",
      Root() + "Downloads/../../outside.bin",
      "relative/path.bin",
      "",
  };
  for (const std::string& p : paths) {
    SCOPED_TRACE(p);
    auto done = std::make_shared<Recorder>();
    auto d = ThreadDownloadFile::Start(server.Url("/f"), p, MessageFunc::Script(done));
    // No waiting is needed: the refusal is decided inside Start, before it returns.
    EXPECT_TRUE(d->isComplete());
    EXPECT_THAT(d->error(), HasSubstr("outside the client's data and temporary folders"));
    MessageCenter::DealMessage();
    EXPECT_EQ(0, done->completions) << "a failure to start calls no handler";
  }
  // The refusals come before the network is touched, so the server has seen no connection at all.
  EXPECT_EQ(0, server.Connections());
  // Inside the temporary folder is fine.
  auto d = ThreadDownloadFile::Start(server.Url("/f"), Application::temporaryCachePath() + "/t/f.bin");
  ASSERT_TRUE(Finish(*d));
  EXPECT_EQ("", d->error());
}

// A write that fails is reported with the system's reason; the file written
// so far stays, and the file already at the target is left alone.
TEST_F(ThreadDownload, AFailedWriteIsReportedAndNothingIsMoved) {
  const std::string body = Body(200000);
  test::HttpTestServer server({{"/f", {.body = body}}});
  {
    SCOPED_TRACE("a full disk");
    const std::string path = Target("full.bin");
    test::WriteWholeFile(path, "the old file");
    // Writes to /dev/full fail with the error for a full disk. The link is placed where the
    // download puts its data, so the failure hits that file and not the target.
    fs::create_symlink("/dev/full", path + ThreadDownloadFile::ext);
    auto done = std::make_shared<Recorder>();
    auto d = ThreadDownloadFile::Start(server.Url("/f"), path, MessageFunc::Script(done));
    ASSERT_TRUE(Finish(*d));
    EXPECT_THAT(d->error(), HasSubstr("No space left on device"));
    EXPECT_EQ(1, done->completions);
    EXPECT_TRUE(ReadFile(path) == "the old file");
    // The link is still a link: the failed download neither removed it nor put another file in its
    // place.
    EXPECT_TRUE(fs::is_symlink(path + ThreadDownloadFile::ext));
  }
  {
    SCOPED_TRACE("a file that may not grow further");
    const std::string path = Target("limited.bin");
    test::WriteWholeFile(path, "the old file");
    auto done = std::make_shared<Recorder>();
    // Set only after the old file is written, and held to the end of the block. The body has
    // 200000 bytes, so the write fails after the first 50000.
    test::FileSizeLimit limit(50000);
    auto d = ThreadDownloadFile::Start(server.Url("/f"), path, MessageFunc::Script(done));
    ASSERT_TRUE(Finish(*d));
    EXPECT_THAT(d->error(), HasSubstr("File too large"));
    EXPECT_EQ(1, done->completions);
    EXPECT_TRUE(ReadFile(path) == "the old file");
    EXPECT_TRUE(ReadFile(path + ThreadDownloadFile::ext) == body.substr(0, 50000)) << "what was written stays";
  }
}

// A target that cannot be written: a folder that is a file fails the start
// (no handler runs, the server is not asked); a folder in the target's place
// fails the move, reported, with the whole download kept beside it.
TEST_F(ThreadDownload, AnUnwritableTargetIsReportedAndNothingIsMoved) {
  const std::string body = Body(100000);
  test::HttpTestServer server({{"/f", {.body = body}}});
  // An ordinary file named "blocked" makes it impossible to have a folder of that name, so the
  // target below has no place to go.
  test::WriteWholeFile(Target("blocked"), "a file");
  auto done = std::make_shared<Recorder>();
  auto d = ThreadDownloadFile::Start(server.Url("/f"), Target("blocked/f.bin"), MessageFunc::Script(done));
  EXPECT_TRUE(d->isComplete());
  EXPECT_NE("", d->error());
  MessageCenter::DealMessage();
  EXPECT_EQ(0, done->completions);
  EXPECT_EQ("a file", ReadFile(Target("blocked")));
  EXPECT_EQ(0, server.Connections());

  const std::string path = Target("taken");
  // The target is now a folder with something in it. A file cannot be renamed over a folder, so
  // the transfer succeeds and only the last step fails.
  test::WriteWholeFile(fs::path(path) / "inside", "kept");
  d = ThreadDownloadFile::Start(server.Url("/f"), path, MessageFunc::Script(done));
  ASSERT_TRUE(Finish(*d));
  EXPECT_EQ("RenameFile error", d->error());
  // The recorder is shared with the failed start above, which added nothing, so this one call
  // belongs to the second download.
  EXPECT_EQ(1, done->completions);
  EXPECT_EQ("kept", ReadFile(fs::path(path) / "inside"));
  EXPECT_TRUE(ReadFile(path + ThreadDownloadFile::ext) == body);
}

// In a folder without write permission (0500) with a file at the target:
// without a leftover .data file the start fails; with one (writable) the
// download comes but cannot be moved, and says so. The old file stays.
TEST_F(ThreadDownload, AFolderWithoutWritePermissionKeepsTheOldFileAndSaysSo) {
  const std::string body = Body(100000);
  test::HttpTestServer server({{"/f", {.body = body}}});
  const fs::path folder = Target("locked");
  test::WriteWholeFile(folder / "new.bin", "the old file");
  test::WriteWholeFile(folder / "left.bin", "the old file");
  test::WriteWholeFile(folder / ("left.bin" + std::string(ThreadDownloadFile::ext)), "an earlier try");
  test::ReadOnlyFolder locked(folder);
  // The root user may write whatever the mode bits say, so the failures expected below would not
  // occur.
  if (!locked.Binding()) GTEST_SKIP() << "permissions do not bind this user (root): the 0500 folder case is not run";

  auto done = std::make_shared<Recorder>();
  // Creating new.bin's data file needs write permission on the folder, so the start itself fails
  // and nothing is asked of the server.
  auto d = ThreadDownloadFile::Start(server.Url("/f"), (folder / "new.bin").string(), MessageFunc::Script(done));
  EXPECT_TRUE(d->isComplete());
  EXPECT_THAT(d->error(), HasSubstr("Permission denied"));
  EXPECT_EQ(0, server.Connections());

  // Opening an existing file for writing needs permission on the file only, so this download runs
  // to its end. The rename changes the folder, and that is what is denied.
  d = ThreadDownloadFile::Start(server.Url("/f"), (folder / "left.bin").string(), MessageFunc::Script(done));
  ASSERT_TRUE(Finish(*d));
  EXPECT_EQ("RenameFile error", d->error());
  EXPECT_EQ(1, done->completions);
  // Equal to the body alone, so the text of the earlier try was replaced and not added to.
  EXPECT_TRUE(ReadFile(folder / ("left.bin" + std::string(ThreadDownloadFile::ext))) == body);
  for (const char* name : {"new.bin", "left.bin"}) EXPECT_TRUE(ReadFile(folder / name) == "the old file") << name;
  EXPECT_FALSE(fs::exists(folder / ("new.bin" + std::string(ThreadDownloadFile::ext))));
}

TEST_F(ThreadDownload, ScriptsGetProgressAndTheDownloadOnTheMainThread) {
  const std::string body = Body(100000);
  test::HttpTestServer server({{"/f", {.body = body, .chunk = 20000, .pauseMs = 2}}, {"/missing", {.status = 404}}});
  RegisterThreadDownloadFileBindings(registry_);
  BindScript();
  ASSERT_EQ("", Run(test::kLuaCheck));
  // Set as globals, so the later chunks, each run on its own, can still read them.
  ASSERT_EQ("", Run("url = '" + server.Url("/f") + "' missing = '" + server.Url("/missing") + "' path = '" +
                    Target("s.bin") + "'"));
  struct Case {
    const char* name;
    const char* wrap;
  };
  // The second form starts the downloads inside a coroutine that has finished by the time the
  // messages are drained, so the handlers must not depend on the coroutine that created them.
  for (const Case& c : {Case{"main chunk", "%s"}, Case{"coroutine", "coroutine.wrap(function() %s end)()"}}) {
    SCOPED_TRACE(c.name);
    std::string code = R"lua(
      percents, finished = {}, nil
      d = Hestrel.ThreadDownloadFile.New(url, path,
        MessageFunc.New(function(x) finished = x end),
        MessageFunc.New(function(p) percents[#percents + 1] = p end))
      check(url, d.url) check(path, d.path)
      bad = Hestrel.ThreadDownloadFile.New(missing, path .. '.other')
      outside = Hestrel.ThreadDownloadFile.New(url, '/etc/passwd')
    )lua";
    std::string w = c.wrap;
    // The two characters "%s" are swapped for the script. The failing download in it has a target
    // of its own, so the two running side by side do not share a data file.
    ASSERT_EQ("", Run(w.replace(w.find("%s"), 2, code)));
    ASSERT_EQ("", Run("check(true, outside.isComplete) check(true, outside.error ~= nil)"));
    // Run gives back the error text, or an empty one on success, so the loop goes on while the
    // assertion still fails. It ends after 1500 rounds, and the checks below then report what is
    // missing.
    for (int i = 0; i < 1500 && Run("assert(finished and bad.isComplete)") != ""; ++i) {
      MessageCenter::DealMessage();
      std::this_thread::sleep_for(2ms);
    }
    // The handler gets the very object that New returned. Scripts see no error as nil, where C++
    // sees an empty string.
    EXPECT_EQ("", Run(R"lua(
      check(d, finished) check(true, d.isComplete) check(nil, d.error)
      check(100, percents[#percents]) check(100, d.progress)
      check(100000, d.fileSize) check(100000, d.bytesReceived)
      check('HTTP 404', bad.error)
    )lua"));
    EXPECT_TRUE(body == ReadFile(Target("s.bin")));
  }
  EXPECT_THAT(Run("Hestrel.ThreadDownloadFile.New(url)"), HasSubstr("no overload of 'Hestrel.ThreadDownloadFile.New'"));
}

}  // namespace
}  // namespace hestrel
