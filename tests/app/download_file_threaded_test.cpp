/*
 * Runs real downloads against a small HTTP server inside the test process and checks the bytes on
 * disk, the errors, the log lines and the registry of running requests. Requests are started by
 * URL and target path and write to the path plus ".temp". Their events reach the handlers only
 * when the test pumps DeliverPending on the main thread, so a test that waits must keep pumping.
 * The first fixture drives the C++ interface and scripts run as plain chunks; the second adds a
 * world with frames and routines. The registry and the timeout are static and outlive a test, so
 * they have to be put back.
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

#include "app/download_file.h"
#include "app/download_file_bindings.h"
#include "runtime/web/web_request_bindings.h"
#include "runtime/core/application.h"
#include "runtime/core/game_object.h"
#include "runtime/script/component_classes.h"
#include "runtime/script/engine_bindings.h"
#include "runtime/script/script_routines.h"
#include "support/client_folders.h"
#include "support/script_callers.h"
#include "support/world_fixture.h"
#include "download_files.h"
#include "support/http_test_server.h"
#include "../base/script_fixture.h"

namespace hestrel {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using namespace std::chrono_literals;


// Several tests call this again with the same length and compare the results, so equal lengths
// must give equal bytes.
std::string Body(std::size_t n) { return test::DownloadBody(n); }
std::string ReadFile(const fs::path& p) { return test::ReadWholeFile(p); }
void WriteFile(const fs::path& p, const std::string& bytes) { test::WriteWholeFile(p, bytes); }

// The registry is shared by the whole process: a request left in it by a test that stopped early
// would still hold its URL in the next one. TearDown therefore empties it whatever the test did.
class DownloadFileTest : public test::BaseScriptTest {
 protected:
  // Closing comes first so that the delivery after it also takes the events which closing queues,
  // and both run while the base fixture still stands.
  void TearDown() override {
    DownloadFile::CloseAll();
    web::WebRequest::DeliverPending();
    BaseScriptTest::TearDown();
  }
  // Delivers the requests' events on this (the main) thread until it is done.
  static bool Finish(const web::WebRequest& r) {
    // The wait is bounded: 2500 rounds of at least 2 ms give a request five seconds or more.
    // Running out is reported through the result, not as a failure here, so callers assert on it.
    for (int i = 0; i < 2500 && !r.isDone(); ++i) {
      web::WebRequest::DeliverPending();
      std::this_thread::sleep_for(2ms);
    }
    return r.isDone();
  }
  // This is the final path; the bytes on disk are found under it with ".temp" added.
  std::string Target(const std::string& name) { return Root() + "Downloads/" + name; }

  // What the handler reported, on which thread.
  struct Seen {
    std::vector<std::int64_t> totals;
    std::vector<float> progress;
    std::vector<std::string> completes;
    // Counts calls instead of asserting inside the callback, so one check after the download
    // covers the three kinds of event.
    int offMain = 0;
  };
  // The callbacks keep a reference to `seen`, so it must live until the request's last event is
  // delivered. Calling this after StartDownload still catches the first event, since nothing has
  // pumped DeliverPending in between. A failed assertion leaves only this method, not the calling
  // test.
  void Watch(web::WebRequest& r, Seen& seen) {
    auto* h = dynamic_cast<DownloadHandlerEx*>(r.downloadHandler.get());
    ASSERT_NE(nullptr, h);
    // Each callback holds its own copy of this check, and the comma operator runs it before the
    // value is stored.
    auto main = [&seen] {
      if (!Application::IsMainThread()) ++seen.offMain;
    };
    h->RegisteReceiveTotalLengthBack([&seen, main](std::int64_t n) { main(), seen.totals.push_back(n); });
    h->RegisteProgressBack([&seen, main](float p) { main(), seen.progress.push_back(p); });
    h->RegisteCompleteBack([&seen, main](const std::string& s) { main(), seen.completes.push_back(s); });
  }
};

TEST_F(DownloadFileTest, ResumesFromTheBytesOnDiskAndGivesTheExactFile) {
  const std::string body = Body(200000);
  // The 200000 bytes go out in pieces of 40000 with pauses, so a whole download takes five pieces
  // and has progress to report along the way.
  test::HttpTestServer server({{"/f", {.body = body, .ranges = true, .chunk = 40000, .pauseMs = 2}}});
  struct Case {
    const char* name;
    std::size_t onDisk;
    const char* range;
  };
  // The cases cover no partial file, a short one and one that lacks a single byte. Even a new file
  // is asked for with a range, starting at 0.
  for (const Case& c : {Case{"new file", 0, "bytes=0-"}, Case{"resumed", 1000, "bytes=1000-"},
                        Case{"nearly whole", 199999, "bytes=199999-"}}) {
    SCOPED_TRACE(c.name);
    const std::string path = Target(std::string(c.name) + ".bin");
    // With 0 bytes on disk no temp file is made at all, so the download has to create it.
    if (c.onDisk) WriteFile(path + ".temp", body.substr(0, c.onDisk));
    auto request = DownloadFile::StartDownload(server.Url("/f"), path);
    ASSERT_NE(nullptr, request);
    Seen seen;
    Watch(*request, seen);
    ASSERT_TRUE(Finish(*request));
    EXPECT_EQ("", request->error());
    // One server serves the three cases, so the last range it saw belongs to this one.
    EXPECT_EQ(c.range, server.Ranges().back());
    EXPECT_TRUE(ReadFile(path + ".temp") == body);
    EXPECT_FALSE(fs::exists(path)) << "moving the file is the caller's step";
    // The total is the server's length plus what was there.
    ASSERT_EQ(1u, seen.totals.size());
    // In the resumed case the answer carries 199000 bytes, and 199000 + 1000 already there gives
    // 200000. A total taken from the answer alone would fail here.
    EXPECT_EQ(200000, seen.totals[0]);
    ASSERT_FALSE(seen.progress.empty());
    // Equal neighbours are allowed; a step backwards is not.
    EXPECT_TRUE(std::is_sorted(seen.progress.begin(), seen.progress.end()));
    EXPECT_FLOAT_EQ(1.0f, seen.progress.back());
    EXPECT_EQ(std::vector<std::string>{path + ".temp"}, seen.completes);
    EXPECT_EQ(0, seen.offMain);
    // Frees the URL. Without this the next case would get null from StartDownload, because the
    // same URL would still be registered.
    DownloadFile::Dispose(server.Url("/f"));
  }
}

TEST_F(DownloadFileTest, ServersThatDoNotAnswerTheRangeAsAsked) {
  const std::string body = Body(50000);
  test::HttpTestServer server({
      {"/whole", {.body = body}},                          // ignores the range: 200 and all of it
      {"/ranged", {.body = body, .ranges = true}},         // 416 when nothing is missing
      {"/nolength", {.body = body, .noLength = true}},
      {"/longer", {.body = body, .extra = "junk after the body"}},
  });
  struct Case {
    const char* route;
    std::string onDisk;
  };
  // The partial file for "/whole" is 1000 bytes that differ from the body, so appending the answer
  // would give 51000 bytes starting with x. For "/ranged" the temp file is already complete: the
  // server has nothing left to send, and that must end as a success with the file unchanged.
  for (const Case& c : {Case{"/whole", std::string(1000, 'x')}, Case{"/ranged", body}, Case{"/nolength", ""},
                        Case{"/longer", ""}}) {
    SCOPED_TRACE(c.route);
    // The + 1 skips the route's slash, so the file name is "whole.bin" and the like.
    const std::string path = Target(std::string(c.route + 1) + ".bin");
    if (!c.onDisk.empty()) WriteFile(path + ".temp", c.onDisk);
    auto request = DownloadFile::StartDownload(server.Url(c.route), path);
    ASSERT_TRUE(Finish(*request));
    EXPECT_EQ("", request->error());
    // For "/longer" this also shows that the bytes sent after the body do not reach the file.
    EXPECT_TRUE(ReadFile(path + ".temp") == body) << "restarted from zero, never appended";
  }
}

TEST_F(DownloadFileTest, FailuresKeepThePartialFileForTheNextResume) {
  const std::string body = Body(100000);
  test::HttpTestServer server({
      {"/drop", {.body = body, .ranges = true, .dropAfter = 30000}},
      {"/stall", {.body = body, .ranges = true, .dropAfter = 20000, .holdOpen = true}},
      {"/missing", {.status = 404, .body = "no such file"}},
      {"/f", {.body = body, .ranges = true}},
  });
  // Shortens the wait for "/stall", which keeps its connection open and would otherwise hold the
  // test until the default timeout. The setting is static, hence the reset after the loop.
  DownloadFile::SetTimeoutValue(1);
  const std::string path = Target("partial.bin");
  struct Case {
    const char* route;
    const char* error;
    std::size_t kept;
  };
  // The cases share one target and build on each other, so their order matters. "/drop" leaves
  // 30000 bytes; "/stall" resumes there and sends 20000 more, as its limit counts the bytes of the
  // answer and not of the file, which makes 50000; "/missing" adds nothing.
  for (const Case& c : {Case{"/drop", "partial file", 30000}, Case{"/stall", "Timeout", 30000 + 20000},
                        Case{"/missing", "HTTP 404", 50000}}) {
    SCOPED_TRACE(c.route);
    auto request = DownloadFile::StartDownload(server.Url(c.route), path);
    ASSERT_TRUE(Finish(*request));
    EXPECT_THAT(request->error(), HasSubstr(c.error));
    // The 404 answer has a text of its own, 12 bytes long. Were it written like a body, the last
    // case would find 50012 bytes.
    EXPECT_EQ(c.kept, fs::file_size(path + ".temp"));
    DownloadFile::Dispose(server.Url(c.route));
  }
  DownloadFile::SetTimeoutValue(DownloadFile::kDefaultTimeout);
  // The stalled answer went on from 30000, so the file is still the body's
  // start; the next start takes the rest.
  auto request = DownloadFile::StartDownload(server.Url("/f"), path);
  ASSERT_TRUE(Finish(*request));
  EXPECT_EQ("", request->error());
  EXPECT_EQ("bytes=50000-", server.Ranges().back());
  EXPECT_TRUE(ReadFile(path + ".temp") == body);
}

TEST_F(DownloadFileTest, RegistryLinesAndRefusals) {
  // The silent route leaves the request pending, so the registry changes only through the calls
  // below.
  test::HttpTestServer server({{"/f", {.body = "abc", .silent = true}}});
  const std::string url = server.Url("/f") + "?token=secret";
  auto first = DownloadFile::StartDownload(url, Target("r.bin"));
  ASSERT_NE(nullptr, first);
  // The URL alone is the key: a second start is refused with null even though its target differs.
  EXPECT_EQ(nullptr, DownloadFile::StartDownload(url, Target("r2.bin")));
  EXPECT_EQ(1, log_.Count("下载列表已经存在路径=>" + server.Url("/f")));
  EXPECT_EQ(0, log_.Count("secret")) << "addresses are logged without their query";
  DownloadFile::StopDownload(url);
  // Stopping finishes the request at once, with no delivery needed, and takes it out of the
  // registry.
  EXPECT_TRUE(first->isDone());
  EXPECT_TRUE(DownloadFile::listRequest().empty());
  // The URL is gone by now, so this second stop only logs. The count of 1 below also proves that
  // the first stop did not log the line.
  DownloadFile::StopDownload(url);
  DownloadFile::Dispose("http://nowhere/");
  EXPECT_EQ(1, log_.Count("不存在下载的请求=>" + server.Url("/f")));
  EXPECT_EQ(1, log_.Count("不存在下载的请求=>http://nowhere/"));
  // The second path begins with the allowed root but climbs out of it: "Downloads/../.." is the
  // root's parent. A check of the bare prefix would let it through.
  for (const std::string& p : {std::string("/tmp/elsewhere.bin"), Root() + "Downloads/../../up.bin"}) {
    EXPECT_THROW(DownloadFile::StartDownload(server.Url("/f"), p), std::invalid_argument) << p;
  }
  EXPECT_TRUE(DownloadFile::listRequest().empty());
}

// A write that fails stops the request with the system's reason and leaves
// the temp file as the failure found it, for the next start to resume.
TEST_F(DownloadFileTest, AFailedWriteStopsTheRequestWithItsReason) {
  const std::string body = Body(100000);
  test::HttpTestServer server({{"/f", {.body = body, .ranges = true, .chunk = 10000, .pauseMs = 1}}});
  {
    SCOPED_TRACE("a full disk");
    const std::string path = Target("full.bin");
    fs::create_directories(fs::path(path).parent_path());
    // On Linux /dev/full can be opened but fails writes with "no space left", so the error arises
    // during the download and not at its start.
    fs::create_symlink("/dev/full", path + ".temp");
    auto request = DownloadFile::StartDownload(server.Url("/f"), path);
    ASSERT_TRUE(Finish(*request));
    EXPECT_THAT(request->error(), HasSubstr("No space left on device"));
    DownloadFile::Dispose(server.Url("/f"));
    // Tests the link itself, since following it would only say that the device exists. A temp file
    // deleted or replaced after the failure would show up here.
    EXPECT_TRUE(fs::is_symlink(path + ".temp")) << "the temp file stays";
    std::error_code ec;
    EXPECT_EQ(fs::path("/dev/full"), fs::read_symlink(path + ".temp", ec));
    EXPECT_FALSE(fs::exists(path));
  }
  {
    SCOPED_TRACE("a file that may not grow further");
    const std::string path = Target("limited.bin");
    WriteFile(path + ".temp", body.substr(0, 1000));
    {
      // The limit lets the file grow from 1000 to 40000 bytes, so 39000 of the missing 99000 get
      // in. The inner block ends before the second start, which must write the other 60000 without
      // the limit.
      test::FileSizeLimit limit(40000);
      auto request = DownloadFile::StartDownload(server.Url("/f"), path);
      ASSERT_TRUE(Finish(*request));
      EXPECT_THAT(request->error(), HasSubstr("File too large"));
      DownloadFile::Dispose(server.Url("/f"));  // closed while the limit holds: nothing more gets in
    }
    EXPECT_TRUE(ReadFile(path + ".temp") == body.substr(0, 40000)) << "what was written stays";
    auto request = DownloadFile::StartDownload(server.Url("/f"), path);
    ASSERT_TRUE(Finish(*request));
    EXPECT_EQ("", request->error());
    // The resume point comes from the file's real size, including whatever part of the failing
    // write still got in.
    EXPECT_EQ("bytes=40000-", server.Ranges().back());
    EXPECT_TRUE(ReadFile(path + ".temp") == body);
  }
}

// The message of what `start` throws; "" when it throws nothing.
template <typename F>
std::string Thrown(F start) {
  // An empty result contains none of the texts the callers look for, so a start that wrongly
  // succeeds fails their check. Exceptions not derived from std::exception pass through to the
  // test framework.
  try {
    start();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// A temp file that cannot be opened for writing refuses the start with the
// reason, before the server is asked; nothing is registered.
TEST_F(DownloadFileTest, AnUnwritableTargetIsRefused) {
  test::HttpTestServer server({{"/f", {.body = Body(1000), .ranges = true}}});
  // A file where the target's folder should be: no user can write there.
  WriteFile(Root() + "Downloads/blocked", "a file");
  EXPECT_THAT(Thrown([&] { DownloadFile::StartDownload(server.Url("/f"), Root() + "Downloads/blocked/f.bin"); }),
              HasSubstr("Not a directory"));
  // The file in the way must not be replaced by a folder.
  EXPECT_EQ("a file", ReadFile(Root() + "Downloads/blocked"));
  EXPECT_TRUE(DownloadFile::listRequest().empty());
  EXPECT_EQ(0, server.Connections());
}

// The same in a folder without write permission (0500): no temp file is made
// there, and a read-only partial one stays as it was.
TEST_F(DownloadFileTest, AFolderWithoutWritePermissionRefusesTheStartAndKeepsThePartialFile) {
  test::HttpTestServer server({{"/f", {.body = Body(1000), .ranges = true}}});
  const fs::path folder = Root() + "Locked";
  const std::string partial = Body(1000).substr(0, 300);
  WriteFile(folder / "old.bin.temp", partial);
  // The folder's mode alone would not protect this file: a file that already exists can be opened
  // for writing in a folder that takes no new entries. So it loses its own write permission too,
  // and before the folder is locked.
  fs::permissions(folder / "old.bin.temp", fs::perms::owner_read);
  test::ReadOnlyFolder locked(folder);
  if (!locked.Binding()) GTEST_SKIP() << "permissions do not bind this user (root): the 0500 folder case is not run";
  // The two names fail for different reasons: "new.bin" needs a new entry in the locked folder,
  // while the temp file of "old.bin" exists but is read-only.
  for (const char* name : {"new.bin", "old.bin"}) {
    SCOPED_TRACE(name);
    const std::string path = (folder / name).string();
    EXPECT_THAT(Thrown([&] { DownloadFile::StartDownload(server.Url("/f"), path); }), HasSubstr("Permission denied"));
    EXPECT_TRUE(DownloadFile::listRequest().empty());
  }
  EXPECT_FALSE(fs::exists(folder / "new.bin.temp"));
  EXPECT_TRUE(ReadFile(folder / "old.bin.temp") == partial);
  EXPECT_EQ(0, server.Connections());
}

TEST_F(DownloadFileTest, ScriptsFollowADownload) {
  const std::string body = Body(60000);
  test::HttpTestServer server({{"/f", {.body = body, .ranges = true, .chunk = 20000, .pauseMs = 2}}});
  script::RegisterEngineBindings(registry_);
  web::RegisterWebRequestBindings(registry_);
  RegisterDownloadFileBindings(registry_);
  BindScript();
  // Defines the `check(expected, actual)` that the scripts below use; it has to run before them.
  ASSERT_EQ("", Run(test::kLuaCheck));
  struct Case {
    const char* name;
    const char* wrap;
  };
  int n = 0;
  // The same code runs once directly and once inside a coroutine, because handler callbacks
  // registered from a coroutine must still work when the events arrive later.
  for (const Case& c : {Case{"main chunk", "%s"}, Case{"coroutine", "coroutine.wrap(function() %s end)()"}}) {
    SCOPED_TRACE(c.name);
    const std::string path = Target("s" + std::to_string(++n) + ".bin");
    // `url`, `path`, `req` and the result tables are globals on purpose: the chunks run later for
    // waiting and checking read them again.
    std::string code = "url = '" + server.Url("/f") + "' path = '" + path + "'" + R"lua(
      totals, progress, done = {}, {}, nil
      req = DownloadFile.StartDownload(url, path)
      local h = req.downloadHandler
      h:RegisteReceiveTotalLengthBack(function(n) totals[#totals + 1] = n end)
      h:RegisteProgressBack(function(p) progress[#progress + 1] = p end)
      h:RegisteCompleteBack(function(temp) done = temp end)
      check('s' .. ')lua" + std::to_string(n) + R"lua(.bin', h.FileName)
      check(h.FileName .. '.temp', h.FileNameTemp)
    )lua";
    std::string w = c.wrap;
    // Puts the script in place of the "%s" in a copy of the wrapper. Only the first match is
    // replaced, so the script's own text is not searched.
    ASSERT_EQ("", Run(w.replace(w.find("%s"), 2, code)));
    // Run returns the error text, so the failing assert means "not done yet" and the loop goes on
    // pumping.
    for (int i = 0; i < 2500 && Run("assert(req.isDone)") != ""; ++i) {
      web::WebRequest::DeliverPending();
      std::this_thread::sleep_for(2ms);
    }
    // Scripts see nil where C++ sees an empty error string. The finished request is still
    // registered, so a second start gives nil; Dispose then frees the URL for the coroutine case,
    // which uses the same one.
    EXPECT_EQ("", Run(R"lua(
      check(nil, req.error) check(1, req.downloadProgress)
      check(60000, totals[1]) check(1, progress[#progress]) check(path .. '.temp', done)
      check(60000, req.downloadHandler.DownedLength)
      check(nil, DownloadFile.StartDownload(url, path))
      DownloadFile.Dispose(url)
    )lua"));
    EXPECT_TRUE(ReadFile(path + ".temp") == body);
  }
  EXPECT_THAT(Run("DownloadFile.StartDownload('" + server.Url("/f") + "', '/etc/x')"),
              HasSubstr("outside the client's data and temporary folders"));
}

// Adds nothing of its own; it is the component on which the script routines run.
class Host : public Behaviour {};

// A script that starts a download in a routine and polls it frame by frame.
class DownloadRoutineTest : public test::ScriptTest<test::WorldTest> {
 protected:
  // The client folders come first because the tests build their targets from persistentDataPath.
  // Bindings are registered before BindScript, and the component entries and routines follow it
  // because they work on the script state.
  void SetUp() override {
    saved_ = test::EnterClientFolders(dir_);
    script::RegisterEngineBindings(registry_);
    web::RegisterWebRequestBindings(registry_);
    RegisterDownloadFileBindings(registry_);
    BindScript();
    script::InstallComponentEntries(*state_, registry_);
    routines_ = std::make_unique<script::ScriptRoutines>(*state_, GameObject::Create("Main")->AddComponent<Host>());
    ASSERT_EQ("", Run(test::kLuaCheck));
  }
  // Requests are closed and their events delivered while the script state their callbacks belong
  // to still exists. The routines go before that state, which they were built on, and the folders
  // are restored last.
  void TearDown() override {
    DownloadFile::CloseAll();
    web::WebRequest::DeliverPending();
    routines_.reset();
    ScriptTest::TearDown();
    test::LeaveClientFolders(saved_);
  }
  test::TempDir dir_;
  ApplicationPaths saved_;
  std::unique_ptr<script::ScriptRoutines> routines_;
};

TEST_F(DownloadRoutineTest, ARoutineFollowsItsDownloadFrameByFrame) {
  const std::string body = Body(80000);
  test::HttpTestServer server({{"/f", {.body = body, .ranges = true, .chunk = 20000, .pauseMs = 2}}});
  const std::string path = Application::persistentDataPath() + "/r/f.bin";
  // The chunk returns at the routine's first YieldFrame, with the download still running. A failed
  // check inside the routine keeps `finished` unset, so the loop below runs out and the test
  // fails.
  ASSERT_EQ("", Run("url, path = '" + server.Url("/f") + "', '" + path + "'" + R"lua(
    frames, last = 0, 0
    StartRoutine(function()
      local req = DownloadFile.StartDownload(url, path)
      req.downloadHandler:RegisteProgressBack(function(p) last = p end)
      while not req.isDone do frames = frames + 1 YieldFrame() end
      check(nil, req.error)
      finished = true
    end)
  )lua"));
  // Frames resume the routine and DeliverPending moves the download on, so both are needed in each
  // round. The routine notices the end in the frame after the delivery.
  for (int i = 0; i < 2500 && Run("assert(finished)") != ""; ++i) {
    frames.Frame();
    web::WebRequest::DeliverPending();
    std::this_thread::sleep_for(2ms);
  }
  // At least one counted frame shows that the start did not block until the download was over.
  EXPECT_EQ("", Run("check(true, finished) check(1, last) assert(frames > 0)"));
  EXPECT_TRUE(ReadFile(path + ".temp") == body);
}

// The registry as scripts reach it: looked into, and replaced, after which
// starts and stops use the new list.
TEST_F(DownloadRoutineTest, ScriptsReadAndReplaceTheRegistry) {
  test::HttpTestServer server({{"/f", {.body = "abc", .silent = true}}});
  // Holds on to the list in use, since the script swaps in another. It is set again after each
  // caller, so a script that stops halfway does not leave its own list to the next.
  const auto saved = DownloadFile::listRequestObject();
  int n = 0;
  for (test::Caller caller : test::kCallers) {
    SCOPED_TRACE(test::Name(caller));
    // A folder per caller keeps one caller's temp files from being resumed by the next.
    const std::string dir = Application::persistentDataPath() + "/list" + std::to_string(++n) + "/";
    ASSERT_EQ("", Run("url, dir = '" + server.Url("/f") + "', '" + dir + "'"));
    // Stops look only in the current list: with `fresh` installed, stopping the URL ends `again`
    // and leaves `req` running in the old one. Later `req` is listed under two keys, which makes
    // the count 2 for one request. Each caller must end with an empty list, as the next begins by
    // checking for 0.
    EXPECT_EQ("", test::RunAs(*state_, caller, R"lua(
      local list = DownloadFile.listRequest
      check(0, list.Count)
      local req = DownloadFile.StartDownload(url, dir .. 'a.bin')
      check(1, list.Count) check(true, list:ContainsKey(url)) check(false, list:ContainsKey('x'))
      check(req, list:get_Item(url)) check(req, list:TryGetValue(url)) check(nil, list:TryGetValue('x'))
      check(url, list.Keys[1]) check(1, #list.Keys)
      local ok, err = pcall(list.get_Item, list, 'x')
      check(false, ok) assert(err:find('no download in the list for x'), err)
      ok, err = pcall(list.Add, list, url, req)
      check(false, ok) assert(err:find('already in the list'), err)
      ok, err = pcall(list.set_Item, list, 'y', nil)
      check(false, ok) assert(err:find('Engine.WebRequest expected'), err)

      -- A new list: the URL is free in it, the old list keeps its request.
      local fresh = DownloadRequestList.New()
      DownloadFile.listRequest = fresh
      check(fresh, DownloadFile.listRequest) check(1, list.Count)
      local again = DownloadFile.StartDownload(url, dir .. 'b.bin')
      assert(again ~= nil and again ~= req)
      check(1, fresh.Count) check(again, fresh:get_Item(url))
      DownloadFile.StopDownload(url)
      check(true, again.isDone) check(0, fresh.Count) check(false, req.isDone)

      -- Back to the first list, changed by hand as a dictionary.
      DownloadFile.listRequest = list
      list:set_Item('z', req) check(2, list.Count)
      check(true, list:Remove('z')) check(false, list:Remove('z'))
      DownloadFile.StopDownload(url)
      check(true, req.isDone) check(0, list.Count)
      list:Add(url, req) list:Clear() check(0, list.Count)
      ok, err = pcall(function() DownloadFile.listRequest = nil end)
      check(false, ok) assert(err:find('DownloadRequestList expected'), err)
      check(list, DownloadFile.listRequest)
    )lua"));
    DownloadFile::SetListRequest(saved);
  }
}

// A DownloadFile component that scripts add closes every registered
// download when the application quits: requests stopped, files closed
// with what came, the registry emptied.
TEST_F(DownloadRoutineTest, ADownloadFileComponentClosesTheDownloadsOnQuit) {
  // The server sends 20000 bytes and then holds the connection open, so the request is still
  // running when the application quits.
  test::HttpTestServer server({{"/f", {.body = Body(50000), .ranges = true, .dropAfter = 20000, .holdOpen = true}}});
  const std::string path = Application::persistentDataPath() + "/q/f.bin";
  ASSERT_EQ("", Run("url, path = '" + server.Url("/f") + "', '" + path + "'" + R"lua(
    local d = Engine.GameObject('Downloads'):AddComponent(DownloadFile)
    assert(d ~= nil)
    req = DownloadFile.StartDownload(url, path)
  )lua"));
  // The existence test must come first, because file_size throws for a missing file. Waiting for
  // the exact size makes the comparison at the end independent of timing.
  for (int i = 0; i < 2500 && !(fs::exists(path + ".temp") && fs::file_size(path + ".temp") == 20000); ++i) {
    frames.Frame();
    web::WebRequest::DeliverPending();
    std::this_thread::sleep_for(2ms);
  }
  ASSERT_EQ(20000u, fs::file_size(path + ".temp"));
  world.Shutdown();
  EXPECT_TRUE(DownloadFile::listRequest().empty());
  // The script's own reference keeps the request readable after the registry has dropped it.
  EXPECT_EQ("", Run("check(true, req.isDone) check('Request aborted', req.error)"));
  EXPECT_TRUE(ReadFile(path + ".temp") == Body(50000).substr(0, 20000)) << "kept for a resume";
}

}  // namespace
}  // namespace hestrel
