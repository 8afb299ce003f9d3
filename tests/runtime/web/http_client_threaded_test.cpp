#include "runtime/web/http_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/http_test_server.h"
#include "support/temp_dir.h"
#include "support/test_certificate.h"

namespace hestrel::web {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

const std::string kBody("hello\0world", 11);

// Collects the outcomes of GETs as the worker reports them.
class Results {
 public:
  HttpClient::Done Expect(std::size_t index) {
    {
      std::lock_guard lock(mutex_);
      if (slots_.size() <= index) slots_.resize(index + 1);
    }
    return [this, index](HttpResponse r) {
      std::lock_guard lock(mutex_);
      slots_[index].calls++;
      slots_[index].thread = std::this_thread::get_id();
      slots_[index].response = std::move(r);
      changed_.notify_all();
    };
  }
  // Every slot called, or the deadline passed.
  bool WaitAll(std::chrono::seconds deadline = 20s) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] {
      for (const Slot& s : slots_)
        if (s.calls == 0) return false;
      return true;
    });
  }
  struct Slot {
    int calls = 0;
    std::thread::id thread;
    HttpResponse response;
  };
  Slot Get(std::size_t index) {
    std::lock_guard lock(mutex_);
    return slots_.at(index);
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Slot> slots_;
};

class HttpClientTest : public ::testing::Test {
 protected:
  test::HttpTestServer server_{{
      {"/ok", {200, kBody}},
      {"/created", {201, "made"}},
      {"/broken", {500, "oops"}},
      {"/silent", {200, "", true}},
  }};
};

TEST_F(HttpClientTest, EachGetReportsOnceOffTheCallingThread) {
  struct Case {
    std::string url;
    bool ok;
    long status;
    std::string body;
    std::string error;  // a part of the message
  };
  const std::vector<Case> cases = {
      {server_.Url("/ok"), true, 200, kBody, ""},
      {server_.Url("/created"), true, 201, "made", ""},
      {server_.Url("/nothing/here"), false, 404, "", "HTTP 404"},
      {server_.Url("/broken"), false, 500, "", "HTTP 500"},
      {"http://127.0.0.1:" + std::to_string(test::HttpTestServer::UnusedPort()) + "/", false, 0, "", "connect"},
      {"ftp://127.0.0.1:" + std::to_string(server_.Port()) + "/ok", false, 0, "", "ftp"},
      {"http://", false, 0, "", "URL"},
  };
  Results results;
  {
    HttpClient client;
    for (std::size_t i = 0; i < cases.size(); ++i) client.Get(cases[i].url, results.Expect(i));
    ASSERT_TRUE(results.WaitAll());
    // The worker takes requests in order: once a GET queued after all of
    // these has reported, any second report of theirs has come too.
    client.Get(server_.Url("/ok"), results.Expect(cases.size()));
    ASSERT_TRUE(results.WaitAll());
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].url);
    const auto slot = results.Get(i);
    EXPECT_EQ(1, slot.calls);
    EXPECT_NE(std::this_thread::get_id(), slot.thread);
    EXPECT_EQ(cases[i].ok, slot.response.ok);
    EXPECT_EQ(cases[i].status, slot.response.status);
    EXPECT_EQ(cases[i].body, slot.response.body);
    if (cases[i].error.empty()) EXPECT_EQ("", slot.response.error);
    else EXPECT_THAT(slot.response.error, HasSubstr(cases[i].error));
  }
  // The ftp address never reached the server: every connection was one of
  // the http cases or the last GET.
  EXPECT_EQ(5, server_.Connections());
}

TEST_F(HttpClientTest, ASilentServerTimesOut) {
  Results results;
  HttpClient client(HttpClient::Options{.connectTimeout = 2000ms, .timeout = 300ms});
  client.Get(server_.Url("/silent"), results.Expect(0));
  ASSERT_TRUE(results.WaitAll());
  const auto slot = results.Get(0);
  EXPECT_FALSE(slot.response.ok);
  EXPECT_EQ(0, slot.response.status);
  EXPECT_THAT(slot.response.error, HasSubstr("Timeout"));
}

TEST_F(HttpClientTest, DestroyingTheClientAbortsTransfersUnreported) {
  Results results;
  {
    HttpClient client;  // the default timeout is far longer than this test
    client.Get(server_.Url("/silent"), results.Expect(0));
    for (int i = 0; i < 200 && server_.Connections() == 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_EQ(1, server_.Connections());
  }
  EXPECT_EQ(0, results.Get(0).calls);
}

// What one request sent and got back: the server's record of it (when it
// reached the server) and the client's outcome.
struct Exchange {
  std::optional<test::HttpTestServer::Request> seen;
  HttpResponse response;
};

Exchange Send(HttpClient& client, const test::HttpTestServer& server, HttpRequest request) {
  const std::size_t before = server.Requests().size();
  std::promise<HttpResponse> outcome;
  HttpEvents events;
  events.done = [&outcome](HttpResponse r) { outcome.set_value(std::move(r)); };
  client.Start(std::move(request), std::move(events));
  auto answer = outcome.get_future();
  Exchange e;
  if (answer.wait_for(20s) != std::future_status::ready) {
    e.response.error = "no answer";
    return e;
  }
  e.response = answer.get();
  const auto requests = server.Requests();
  if (requests.size() > before) e.seen = requests.back();
  return e;
}

// What a request carries besides its address: its headers, a form as a
// url-encoded POST, and file:// reads, which only a request that allows them
// makes (never through a redirect).
TEST_F(HttpClientTest, RequestsCarryHeadersAndFormsAndReadFilesOnlyWhenAllowed) {
  test::TempDir dir;
  const std::string file = (dir / "packaged.bin").string();
  std::ofstream(file, std::ios::binary) << kBody;
  test::HttpTestServer server({
      {"/echo", {.body = "answer"}},
      {"/to-file", {.status = 302, .headers = "Location: file://" + file + "\r\n"}},
  });
  using Fields = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    const char* name;
    HttpRequest request;
    bool ok;
    std::string body;    // the answer's
    std::string error;   // a part of it
    std::string method;  // "" when the server must not have seen it
    Fields headers;      // request headers the server must have seen
    std::string sent;    // the request's body the server got
  };
  const std::vector<Case> cases = {
      {"headers",
       {.url = server.Url("/echo"), .headers = {{"X-Hestrel-Token", "a b;c"}, {"Accept", "text/plain"}}},
       true, "answer", "", "GET", {{"X-Hestrel-Token", "a b;c"}, {"Accept", "text/plain"}}, ""},
      {"form",
       {.url = server.Url("/echo"),
        .headers = {{"X-Hestrel-Token", "t"}},
        .form = {{"name", "Li Lei"}, {"a&b", "=c"}, {"city", "\xE5\x8C\x97"}, {"empty", ""}}},
       true, "answer", "", "POST",
       {{"Content-Type", "application/x-www-form-urlencoded"}, {"X-Hestrel-Token", "t"}},
       "name=Li%20Lei&a%26b=%3Dc&city=%E5%8C%97&empty="},
      {"a file when allowed", {.url = "file://" + file, .allowFile = true}, true, kBody, "", "", {}, ""},
      {"a missing file", {.url = "file://" + file + ".none", .allowFile = true}, false, "", "Couldn't read a file", "", {}, ""},
      {"a file when not allowed", {.url = "file://" + file}, false, "", "Unsupported protocol", "", {}, ""},
      {"a redirect to a file, even when files are allowed",
       {.url = server.Url("/to-file"), .allowFile = true}, false, "", "Unsupported protocol", "GET", {}, ""},
  };
  HttpClient client;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Exchange e = Send(client, server, c.request);
    EXPECT_EQ(c.ok, e.response.ok) << e.response.error;
    EXPECT_EQ(c.body, e.response.body);
    if (c.error.empty()) EXPECT_EQ("", e.response.error);
    else EXPECT_THAT(e.response.error, HasSubstr(c.error));
    if (c.method.empty()) {
      EXPECT_FALSE(e.seen.has_value()) << "reached the server";
      continue;
    }
    ASSERT_TRUE(e.seen.has_value());
    EXPECT_EQ(c.method, e.seen->method);
    for (const auto& [name, value] : c.headers) EXPECT_EQ(value, e.seen->Header(name)) << name;
    EXPECT_EQ(c.sent, e.seen->body);
  }
  // A plain GET never reads a file.
  Results results;
  client.Get("file://" + file, results.Expect(0));
  ASSERT_TRUE(results.WaitAll());
  EXPECT_FALSE(results.Get(0).response.ok);
  EXPECT_THAT(results.Get(0).response.error, HasSubstr("Unsupported protocol"));
  EXPECT_EQ("", results.Get(0).response.body);
}

// HTTPS against a loopback server whose certificate the test makes: the
// client speaks only to a peer that an authority it trusts vouches for under
// the very host name it asked for.
TEST(HttpClientTls, VerifiesThePeerAndItsHostName) {
  struct Case {
    std::string name;
    std::string certificateNames;
    bool trustAuthority;  // give the client the test authority
    bool ok;
    std::string error;  // a part of the message
  };
  const std::vector<Case> cases = {
      {"trusted", "IP:127.0.0.1,DNS:localhost", true, true, ""},
      {"untrusted", "IP:127.0.0.1,DNS:localhost", false, false, "unable to get local issuer certificate"},
      {"wrong host name", "DNS:elsewhere.test", true, false, "target host name '127.0.0.1'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TestCertificate cert = test::MakeTestCertificate(c.certificateNames);
    test::TempDir dir;
    const std::string authority = (dir / "authority.pem").string();
    std::ofstream(authority) << cert.authorityPem;
    test::HttpTestServer server({{"/ok", {200, kBody}}}, {cert.certificatePem, cert.keyPem});

    Results results;
    HttpClient::Options options;
    if (c.trustAuthority) options.caFile = authority;
    HttpClient client(options);
    client.Get(server.Url("/ok"), results.Expect(0));
    ASSERT_TRUE(results.WaitAll());
    const auto slot = results.Get(0);
    EXPECT_EQ(c.ok, slot.response.ok) << slot.response.error;
    if (c.ok) {
      EXPECT_EQ(kBody, slot.response.body);
      EXPECT_EQ(200, slot.response.status);
    } else {
      EXPECT_EQ(0, slot.response.status);
      EXPECT_EQ("", slot.response.body);
      EXPECT_THAT(slot.response.error, HasSubstr(c.error));
    }
    EXPECT_EQ(1, server.Connections());
  }
}

}  // namespace
}  // namespace hestrel::web
