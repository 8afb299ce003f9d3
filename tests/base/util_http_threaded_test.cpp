/*
 * Sends HTTP requests from C++ and from scripts to a local test server and checks how the outcome
 * returns. Each request's outcome, good or bad, is queued in MessageCenter, and the callback runs
 * only when the test's thread calls DealMessage. The tests therefore start requests, wait until
 * enough outcomes are pending, drain the queue and then look at what was called. MessageCenter is
 * shared by all tests here, so the fixture resets it before and after each one.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/message_center.h"
#include "base/util_codec.h"
#include "runtime/core/application.h"
#include "script_fixture.h"
#include "support/http_test_server.h"

namespace hestrel {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// The length is given because of the inner zero: 4 + 1 + 11 = 16 bytes. Without it the body would
// stop at "body".
const std::string kBody("body\0with a zero", 16);

// A script function stand-in that notes where it ran and with what.
class Recorder : public ScriptCallable {
 public:
  bool IsAlive() const override { return true; }
  void Call(const MessageArgs& args) override {
    ++calls;
    if (!Application::IsMainThread()) ++offMain;
    // The text is kept only for a single std::string argument. A callback with other arguments
    // still counts as a call but leaves the text as it was.
    if (args.size() == 1 && args[0].type() == typeid(std::string)) text = std::any_cast<std::string>(args[0]);
  }
  int calls = 0;
  int offMain = 0;
  std::string text;
};

class UtilHttp : public test::BaseScriptTest {
 protected:
  void SetUp() override {
    BaseScriptTest::SetUp();
    MessageCenter::ResetForTest();
  }
  // The queue is emptied before the base fixture is torn down, so that no callback left in it
  // reaches the next test.
  void TearDown() override {
    MessageCenter::ResetForTest();
    BaseScriptTest::TearDown();
  }
  // Polls for at most 2000 * 10 ms = 20 s, so a lost outcome fails the test instead of hanging it.
  // More than n pending also counts as success.
  static bool WaitForPending(std::size_t n) {
    for (int i = 0; i < 2000 && MessageCenter::PendingCount() < n; ++i) std::this_thread::sleep_for(10ms);
    return MessageCenter::PendingCount() >= n;
  }

  // A path not listed here, such as /missing, is answered with 404.
  test::HttpTestServer server_{{
      {"/ok", {200, kBody}},
      {"/to-file", {.status = 302, .headers = "Location: file:///etc/passwd\r\n"}},
  }};
};

TEST_F(UtilHttp, ExactlyOneCallbackRunsAtTheMainThreadsDrain) {
  struct Case {
    std::string url;
    bool ok;
    std::string text;  // the body, or a part of the error
  };
  const std::string refused = "http://127.0.0.1:" + std::to_string(test::HttpTestServer::UnusedPort()) + "/";
  // One case for each way a request can end. The text must equal the body on success but only be
  // part of the message on an error.
  const std::vector<Case> cases = {
      {server_.Url("/ok"), true, kBody},
      {server_.Url("/missing"), false, "HTTP 404"},
      {refused, false, "connect"},
      {"ftp://127.0.0.1:" + std::to_string(server_.Port()) + "/ok", false, "not an http or https address: ftp://"},
      {"not an address", false, "not an http or https address"},
      {server_.Url("/to-file"), false, "Unsupported protocol"},  // an http address may not lead to a file
  };
  struct Pair {
    std::shared_ptr<Recorder> onResponse = std::make_shared<Recorder>();
    std::shared_ptr<Recorder> onError = std::make_shared<Recorder>();
  };
  std::vector<Pair> pairs(cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i)
    UtilCodec::HttpWebRequest(cases[i].url, pairs[i].onResponse, pairs[i].onError);

  // Every outcome waits in the queue until the main thread drains it.
  ASSERT_TRUE(WaitForPending(cases.size()));
  // Even the addresses refused without a connection must not call back at once.
  for (const Pair& p : pairs) EXPECT_EQ(0, p.onResponse->calls + p.onError->calls);
  // The second drain would run a callback that had been queued twice, which the counts below would
  // show.
  MessageCenter::DealMessage();
  MessageCenter::DealMessage();

  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].url);
    const Recorder& called = cases[i].ok ? *pairs[i].onResponse : *pairs[i].onError;
    const Recorder& other = cases[i].ok ? *pairs[i].onError : *pairs[i].onResponse;
    EXPECT_EQ(1, called.calls);
    EXPECT_EQ(0, called.offMain);
    EXPECT_EQ(0, other.calls);
    if (cases[i].ok) EXPECT_EQ(cases[i].text, called.text);
    else EXPECT_THAT(called.text, HasSubstr(cases[i].text));
    // Both are let go once one ran.
    EXPECT_EQ(1, pairs[i].onResponse.use_count());
    EXPECT_EQ(1, pairs[i].onError.use_count());
  }
  // The three are /ok, /missing and /to-file, whose redirect is refused only after the server has
  // answered.
  EXPECT_EQ(3, server_.Connections());  // the refused and the unsupported ones never reached it
}

TEST_F(UtilHttp, ScriptsGetTheBodyOrTheError) {
  // The port is known only at run time, so the addresses are handed to the script as globals. Run
  // returns "" when the script succeeds.
  ASSERT_EQ("", Run("ok_url = '" + server_.Url("/ok") + "' missing_url = '" + server_.Url("/missing") + "'"));
  ASSERT_EQ("", Run(R"lua(
    runs = 0
    Hestrel.Util.HttpWebRequest(ok_url, function(body) runs = runs + 1 got = body end,
                                function(m) runs = runs + 1 wrong = m end)
    Hestrel.Util.HttpWebRequest(missing_url, function(body) runs = runs + 1 wrong = body end,
                                function(m) runs = runs + 1 err = m end)
    Hestrel.Util.HttpWebRequest('file:///etc/passwd', function(b) runs = runs + 1 wrong = b end,
                                function(m) runs = runs + 1 scheme = m end)
    Hestrel.Util.HttpWebRequest(ok_url, nil, nil)
  )lua"));
  // Four outcomes for three callbacks: the request with two nil functions is queued as well, and
  // draining it must do no harm.
  ASSERT_TRUE(WaitForPending(4));
  MessageCenter::DealMessage();
  // Each callback that must not run sets wrong, so a nil there and three runs prove that only the
  // right ones ran. The raw string leaves \0 for Lua to read as a zero byte.
  EXPECT_EQ("", Run(R"lua(
    check(3, runs) check(nil, wrong)
    check(16, #got) check('body\0with a zero', got)
    check('HTTP 404', err)
    check('not an http or https address: file:///etc/passwd', scheme)
  )lua"));
}

TEST_F(UtilHttp, ScriptArgumentsAreChecked) {
  EXPECT_THAT(Run("Hestrel.Util.HttpWebRequest('http://127.0.0.1/', 5, nil)"), HasSubstr("function"));
  EXPECT_THAT(Run("Hestrel.Util.HttpWebRequest(nil, nil, nil)"), HasSubstr("string"));
  // A call with bad arguments fails before anything is queued.
  EXPECT_EQ(0u, MessageCenter::PendingCount());
}

}  // namespace
}  // namespace hestrel
