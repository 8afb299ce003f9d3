/*
 * Runs the demo server as a child process and checks what a client sees of it over raw TCP,
 * WebSocket and HTTP. DemoServer starts the process on ports the system picks, so each test first
 * reads the announcing lines from its output, in the order they are printed, and connects to the
 * ports found there. PeerCodec encodes requests and decodes answers for the game protocol, while
 * HttpPeer asks for files from the folder the server was given. Tests that look at the log stop
 * the server first and then read the rest of its output until it ends.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <utility>  // before Asio: its coroutine header needs std::exchange

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "support/protocol_peer.h"
#include "support/temp_dir.h"

// POSIX leaves this declaration to the program; it is passed to posix_spawn so that the child
// inherits the environment.
extern char** environ;

namespace {

using hestrel::test::PeerBytes;
using hestrel::test::PeerCodec;

// The server process, its standard output read through a pipe.
class DemoServer {
 public:
  // The folder its file port serves: `files`, or one of its own (empty).
  explicit DemoServer(std::string files = "") {
    // The fallback folder lies in the member TempDir, which is destroyed after the destructor's
    // body has killed the server.
    if (files.empty()) files = (_files.path() / "served").string();
    std::filesystem::create_directories(files);
    int out[2];
    // On a failed pipe _pid stays -1 and _out null, so Started() is false and the destructor has
    // nothing to end.
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child the pipe's write end becomes standard output; the read end is closed there
    // because the parent alone reads.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // Port 0 lets the system pick a free port, so parallel runs do not collide; the real numbers
    // come back in the printed lines. The list must end with a null pointer.
    const char* argv[] = {HESTREL_DEMO_SERVER, "--port", "0",      "--ws-port", "0", "--http-port", "0",
                          "--files", files.c_str(), "--push-interval", "20", nullptr};
    // posix_spawn returns its error instead of setting errno, and _pid may hold anything after a
    // failure, so it is put back to -1, which Started() and the destructor test for.
    if (posix_spawn(&_pid, HESTREL_DEMO_SERVER, &actions, nullptr, const_cast<char**>(argv), environ) != 0) _pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // The parent's write end had to be closed first: while it stayed open, the pipe would not end
    // when the child exits, and Line() would block instead of returning "".
    _out = fdopen(out[0], "r");
  }
  ~DemoServer() {
    // After Stop() the pid is -1, and kill(-1, ...) would signal every process this user may
    // signal, so the check is essential.
    if (_pid > 0) {
      ::kill(_pid, SIGKILL);
      ::waitpid(_pid, nullptr, 0);
    }
    if (_out) fclose(_out);
  }
  // The next line of its output, without the newline ("" at the end).
  std::string Line() {
    // fgets blocks until a newline, the end of the pipe or a full buffer, so ask for a line only
    // when one is due or the server has stopped. A line over 4095 characters comes back in pieces,
    // and an empty line looks like the end.
    char buffer[4096];
    if (!_out || !fgets(buffer, sizeof buffer, _out)) return "";
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    return line;
  }
  // Sends the signal and returns the exit status (-1 when it did not exit).
  int Stop(int signal) {
    ::kill(_pid, signal);
    int status = 0;
    ::waitpid(_pid, &status, 0);
    // The child is reaped and its number may be given to another process, so the destructor must
    // not signal it again.
    _pid = -1;
    // SIGTERM's default action ends a process by signal, which gives -1 here; a 0 therefore shows
    // that the server caught it and exited by itself.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool Started() const { return _pid > 0 && _out; }

 private:
  hestrel::test::TempDir _files;
  pid_t _pid = -1;
  FILE* _out = nullptr;
};

// A request is the byte 1, the serial with its low byte first, then the command text: serial 258
// (0x0102) is sent as 2, 1. Encode adds the framing.
PeerBytes Request(std::uint16_t serial, const std::string& command) {
  PeerBytes m{1, static_cast<std::uint8_t>(serial & 0xff), static_cast<std::uint8_t>(serial >> 8)};
  m.insert(m.end(), command.begin(), command.end());
  return PeerCodec::Encode(m);
}

TEST(DemoServerTest, AnswersLoginBalanceEchoAndPingsPushesAndStopsOnSigterm) {
  DemoServer server;
  ASSERT_TRUE(server.Started());
  const std::string listening = server.Line();
  // rfind with position 0 can match at the start only, so this tests for a prefix.
  ASSERT_EQ(listening.rfind("listening on 127.0.0.1:", 0), 0u) << listening;
  const int port = std::stoi(listening.substr(listening.rfind(':') + 1));
  ASSERT_EQ(server.Line().rfind("listening for WebSocket on ws://127.0.0.1:", 0), 0u);

  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = htons(static_cast<std::uint16_t>(port));
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  // The four requests and the ping are gathered here and sent in one write, so the server has to
  // find the message borders in the stream itself.
  PeerBytes out;
  for (const auto& [serial, command] : std::vector<std::pair<int, std::string>>{
           {1, "login alice"}, {2, "balance"}, {3, "echo hi there"}, {4, "dance"}}) {
    PeerBytes f = Request(static_cast<std::uint16_t>(serial), command);
    out.insert(out.end(), f.begin(), f.end());
  }
  // A ping is the byte 3 and a byte of the client's choice; the pong must bring the same 9 back.
  PeerBytes ping = PeerCodec::Encode(PeerBytes{3, 9});
  out.insert(out.end(), ping.begin(), ping.end());
  ASSERT_EQ(::write(fd, out.data(), out.size()), static_cast<ssize_t>(out.size()));

  std::map<int, std::string> answers;  // serial -> "err text"
  int pongs = 0, pushes = 0;
  PeerCodec::Decoder decoder;
  std::uint8_t buffer[4096];
  // Pushes come on a timer and may fall between answers, so the loop sets no order and ends once
  // each kind has been seen. A closed connection makes read return 0 and fails the test.
  while (answers.size() < 4 || pongs < 1 || pushes < 1) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    // One read may end inside a frame or hold several messages; the decoder keeps the rest for the
    // next Feed, and the inner loop takes out what is complete.
    decoder.Feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
    while (auto m = decoder.Next()) {
      // In an answer the serial is in bytes 1 and 2, the error in 3 and 4, low byte first, and the
      // text starts at 5. For "dance" that is 2, 4, 0, 1, 0 and the text, stored as answers[4] =
      // "1 unknown request".
      if ((*m)[0] == 2) {
        const int serial = (*m)[1] | ((*m)[2] << 8);
        const int err = (*m)[3] | ((*m)[4] << 8);
        answers[serial] = std::to_string(err) + " " + std::string(m->begin() + 5, m->end());
      } else if ((*m)[0] == 4) {
        EXPECT_EQ((*m)[1], 9);
        ++pongs;
      } else if ((*m)[0] == 0) {
        EXPECT_EQ(std::string(m->begin() + 1, m->begin() + 6), "tick ");
        ++pushes;
      }
    }
  }
  EXPECT_FALSE(decoder.Failed());
  EXPECT_EQ(answers[1], "0 {\"id\":1001,\"name\":\"alice\",\"level\":7,\"vip\":false}");
  EXPECT_EQ(answers[2], "0 12500");
  EXPECT_EQ(answers[3], "0 hi there");
  EXPECT_EQ(answers[4], "1 unknown request");
  ::close(fd);

  // The server has to stop before its output is drained: what it wrote stays readable in the pipe,
  // and its exit gives the loop below an end to reach.
  EXPECT_EQ(server.Stop(SIGTERM), 0);
  std::vector<std::string> lines;
  for (std::string l = server.Line(); !l.empty(); l = server.Line()) lines.push_back(l);
  auto logged = [&](const std::string& part) {
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(logged("request 1 from 127.0.0.1:"));
  EXPECT_TRUE(logged(": login alice -> 0 "));
  EXPECT_TRUE(logged("stopping"));
}

// The WebSocket port, from the server's second line ("listening for
// WebSocket on ws://127.0.0.1:PORT/"); "" when the line is another.
std::string WebSocketPortOf(DemoServer& server) {
  // The first line announces the TCP port and is read only to get past it.
  server.Line();
  const std::string listening = server.Line();
  if (listening.rfind("listening for WebSocket on ws://127.0.0.1:", 0) != 0) {
    ADD_FAILURE() << listening;
    return "";
  }
  return listening.substr(listening.rfind(':') + 1, listening.size() - listening.rfind(':') - 2);
}

using WsClient = boost::beast::websocket::stream<boost::asio::ip::tcp::socket>;

// Opens the TCP connection only. The upgrade is left to the caller, which lets a test delay it.
void ConnectTo(WsClient& ws, const std::string& port) {
  boost::asio::ip::tcp::resolver resolver(ws.get_executor());
  boost::asio::connect(ws.next_layer(), resolver.resolve("127.0.0.1", port));
}

// The protocol message of the next WebSocket message, which must hold
// exactly one.
std::optional<PeerBytes> ReadMessage(WsClient& ws) {
  // A new buffer for each call, since read appends one whole WebSocket message to it. A closed or
  // broken connection throws and so fails the test.
  boost::beast::flat_buffer in;
  ws.read(in);
  const auto* p = static_cast<const std::uint8_t*>(in.data().data());
  PeerCodec::Decoder decoder;
  decoder.Feed(std::span<const std::uint8_t>(p, in.size()));
  auto m = decoder.Next();
  EXPECT_FALSE(decoder.Next());  // one protocol message per WebSocket message
  return m;
}

// The WebSocket road, met by Beast's own client: every protocol message is
// one binary message, a request split into frames included.
TEST(DemoServerTest, SpeaksTheProtocolOverWebSocket) {
  namespace beast = boost::beast;
  DemoServer server;
  ASSERT_TRUE(server.Started());
  const std::string port = WebSocketPortOf(server);
  ASSERT_FALSE(port.empty());

  boost::asio::io_context io;
  beast::websocket::stream<boost::asio::ip::tcp::socket> ws(io);
  ConnectTo(ws, port);
  ws.handshake("127.0.0.1", "/");
  // Beast sends text messages unless told otherwise, and the protocol's bytes are not text.
  ws.binary(true);
  const std::string longText(5000, 'w');
  for (const auto& [serial, command] : std::vector<std::pair<int, std::string>>{
           {1, "login alice"}, {2, "echo " + longText}}) {
    const PeerBytes frames = Request(static_cast<std::uint16_t>(serial), command);
    // Each write makes one WebSocket message, so the frames of a long request travel together.
    ws.write(boost::asio::buffer(frames));
  }
  const PeerBytes ping = PeerCodec::Encode(PeerBytes{3, 9});
  ws.write(boost::asio::buffer(ping));

  std::map<int, std::string> answers;
  int pongs = 0, pushes = 0;
  while (answers.size() < 2 || pongs < 1 || pushes < 1) {
    auto m = ReadMessage(ws);
    ASSERT_TRUE(m);
    if ((*m)[0] == 2) {
      // The low byte is enough for the serials 1 and 2; the error in bytes 3 and 4 is skipped.
      answers[(*m)[1]] = std::string(m->begin() + 5, m->end());
    } else if ((*m)[0] == 4) {
      ++pongs;
    } else if ((*m)[0] == 0) {
      ++pushes;
    }
  }
  EXPECT_EQ(answers[1], "{\"id\":1001,\"name\":\"alice\",\"level\":7,\"vip\":false}");
  // ReadMessage accepts a single protocol message for each WebSocket message, so the 5000
  // characters must also have come back in one piece.
  EXPECT_EQ(answers[2], longText);
  // close sends the close frame and reads on until the server's own arrives, dropping pushes still
  // under way.
  ws.close(beast::websocket::close_code::normal);
  EXPECT_EQ(server.Stop(SIGTERM), 0);
}

// A client slow to send its upgrade request still gets the upgrade answer
// first: the pushes of the meantime wait for the open road and come after it.
TEST(DemoServerTest, PushesWaitForTheWebSocketHandshake) {
  namespace beast = boost::beast;
  DemoServer server;
  ASSERT_TRUE(server.Started());
  const std::string port = WebSocketPortOf(server);
  ASSERT_FALSE(port.empty());

  boost::asio::io_context io;
  beast::websocket::stream<boost::asio::ip::tcp::socket> ws(io);
  ConnectTo(ws, port);
  // Several push intervals (20 ms) pass while the server waits for the request.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  // Had a push been written ahead of the upgrade answer, the handshake would read bytes that are
  // not an HTTP response and report an error here.
  boost::system::error_code error;
  ws.handshake("127.0.0.1", "/", error);
  ASSERT_FALSE(error) << error.message();
  ws.binary(true);
  auto m = ReadMessage(ws);
  ASSERT_TRUE(m);
  EXPECT_EQ((*m)[0], 0);  // a push
  ws.close(beast::websocket::close_code::normal);
  EXPECT_EQ(server.Stop(SIGTERM), 0);
}

namespace http = boost::beast::http;

// The file port's port, from its line ("serving files from DIR on
// http://127.0.0.1:PORT/").
std::string FilePortOf(DemoServer& server) {
  // Lines ahead of the wanted one are consumed and cannot be read again; the loop gives up at the
  // first empty line.
  for (std::string line = server.Line(); !line.empty(); line = server.Line()) {
    if (line.rfind("serving files from ", 0) != 0) continue;
    return line.substr(line.rfind(':') + 1, line.size() - line.rfind(':') - 2);
  }
  return "";
}

void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  // The temporary stream is closed at the end of the statement, so the bytes are written before a
  // server starts.
  std::ofstream(p, std::ios::binary) << bytes;
}

// Requests one after another on one kept-alive connection.
class HttpPeer {
 public:
  explicit HttpPeer(const std::string& port) : _socket(_io) {
    boost::asio::ip::tcp::resolver resolver(_io);
    boost::asio::connect(_socket, resolver.resolve("127.0.0.1", port));
  }
  http::response<http::string_body> Ask(http::verb verb, const std::string& target, const std::string& range = "") {
    // 11 stands for HTTP/1.1, where a connection stays open unless one side says otherwise.
    http::request<http::empty_body> request(verb, target, 11);
    request.set(http::field::host, "127.0.0.1");
    if (!range.empty()) request.set(http::field::range, range);
    http::write(_socket, request);
    http::response_parser<http::string_body> parser;
    // An answer to HEAD names the length of a body that does not follow; without skip the read
    // would wait for those bytes.
    parser.skip(verb == http::verb::head);
    http::read(_socket, _buffer, parser);
    return parser.release();
  }

 private:
  // Declared ahead of the socket, which is built from it and must be destroyed before it.
  boost::asio::io_context _io;
  boost::asio::ip::tcp::socket _socket;
  // Kept between requests because a read may take in more bytes than the answer it completes.
  boost::beast::flat_buffer _buffer;
};

// A field that is absent reads as "", so comparing with "" checks that the header was not sent.
std::string Field(const http::response<http::string_body>& r, http::field f) {
  const auto v = r[f];
  return std::string(v.data(), v.size());
}

// The served folder holds a file, a folder with one and a link leading out;
// beside it lies a file no request may reach.
class DemoFilePortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The letters repeat every 26 bytes, so a slice that starts at the wrong offset differs unless
    // it is off by a multiple of 26. Byte 300 is 'o', as 300 % 26 = 14.
    for (int i = 0; i < 1000; ++i) _body += static_cast<char>('a' + i % 26);
    WriteFile(_dir / "served/a.txt", _body);
    WriteFile(_dir / "served/sub/b.txt", "bee");
    WriteFile(_dir / "secret.txt", "secret");
    std::filesystem::create_symlink(_dir / "secret.txt", _dir / "served/link.txt");
    // The server starts only now, with the files and the link in place.
    _server.emplace((_dir / "served").string());
    ASSERT_TRUE(_server->Started());
    _port = FilePortOf(*_server);
    ASSERT_NE(_port, "");
  }
  // Declared before _server and so destroyed after it: the process is gone before the folder
  // object is.
  hestrel::test::TempDir _dir;
  std::optional<DemoServer> _server;
  std::string _port;
  std::string _body;
};

TEST_F(DemoFilePortTest, ServesTheFolderAndNothingOutsideIt) {
  struct Case {
    const char* target;
    int status;
    const char* body;  // null: not checked
  };
  // Any ".." is refused with 403, even where the path would stay inside, as in /sub/../a.txt, and
  // so are its escaped forms and the backslash (%5c). A broken escape or an escaped zero byte
  // gives 400; a folder counts as not found.
  const Case cases[] = {
      {"/a.txt?x=1", 200, nullptr},
      {"/sub/b.txt", 200, "bee"},
      {"/sub/./b.txt", 200, "bee"},
      {"/sub%2Fb.txt", 200, "bee"},
      {"/../secret.txt", 403, nullptr},
      {"/sub/../a.txt", 403, nullptr},
      {"/%2e%2e/secret.txt", 403, nullptr},
      {"/%2E%2E%2Fsecret.txt", 403, nullptr},
      {"/sub/%2e%2e/%2e%2e/secret.txt", 403, nullptr},
      {"/..%5csecret.txt", 403, nullptr},
      {"/link.txt", 403, nullptr},
      {"/%252e%252e/secret.txt", 404, nullptr},  // decoded once: a name, not ".."
      {"/a.txt%00.png", 400, nullptr},
      {"/%zz", 400, nullptr},
      {"/a.txt%2", 400, nullptr},
      {"/nope.txt", 404, nullptr},
      {"/sub", 404, nullptr},
      {"/", 404, nullptr},
  };
  // One connection serves the whole table, so a refusal must leave it usable for the next request.
  HttpPeer peer(_port);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const auto r = peer.Ask(http::verb::get, c.target);
    EXPECT_EQ(r.result_int(), static_cast<unsigned>(c.status));
    // Checked for the refusals too: an error text that repeats the file's name or content would
    // fail here.
    EXPECT_EQ(r.body().find("secret"), std::string::npos);
    if (c.status == 200) {
      // With status 200 a null body in the table stands for a.txt, whose content is _body.
      EXPECT_EQ(r.body(), c.body ? c.body : _body);
    }
  }
  EXPECT_EQ(peer.Ask(http::verb::post, "/a.txt").result(), http::status::method_not_allowed);
  const auto head = peer.Ask(http::verb::head, "/a.txt");
  EXPECT_EQ(head.result(), http::status::ok);
  // HEAD must announce the size a GET would send, here the 1000 bytes of a.txt.
  EXPECT_EQ(Field(head, http::field::content_length), "1000");
  EXPECT_EQ(Field(head, http::field::accept_ranges), "bytes");
}

TEST_F(DemoFilePortTest, AnswersOneByteRangeSoThatDownloadsResume) {
  struct Case {
    const char* range;
    int status;
    const char* contentRange;  // "" for none
    std::size_t from, count;   // the body: _body.substr(from, count)
  };
  // Both ends of a range count, so 100-199 is 100 bytes. An end past the file is cut to 999, which
  // leaves 10 bytes of 990-5000; "-10" means the last ten. A start at 1000 has no byte to give and
  // gets 416.
  const Case cases[] = {
      {"bytes=0-", 206, "bytes 0-999/1000", 0, 1000},
      {"bytes=300-", 206, "bytes 300-999/1000", 300, 700},
      {"bytes=100-199", 206, "bytes 100-199/1000", 100, 100},
      {"bytes=990-5000", 206, "bytes 990-999/1000", 990, 10},
      {"bytes=-10", 206, "bytes 990-999/1000", 990, 10},
      {"bytes=-5000", 206, "bytes 0-999/1000", 0, 1000},
      {"bytes=1000-", 416, "bytes */1000", 0, 0},
      {"bytes=-0", 416, "bytes */1000", 0, 0},
      // Forms it does not serve are ignored: the whole file.
      {"bytes=5-2", 200, "", 0, 1000},
      {"bytes=0-1,5-6", 200, "", 0, 1000},
      {"items=0-1", 200, "", 0, 1000},
      {"bytes=x-", 200, "", 0, 1000},
  };
  HttpPeer peer(_port);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    const auto r = peer.Ask(http::verb::get, "/a.txt", c.range);
    EXPECT_EQ(r.result_int(), static_cast<unsigned>(c.status));
    EXPECT_EQ(Field(r, http::field::content_range), c.contentRange);
    // For 416 the count is 0, so the body must be empty.
    EXPECT_EQ(r.body(), _body.substr(c.from, c.count));
  }
  // FilePortOf has already consumed the starting lines; what is read after the stop is the log of
  // the requests.
  EXPECT_EQ(_server->Stop(SIGTERM), 0);
  std::string lines;
  for (std::string l = _server->Line(); !l.empty(); l = _server->Line()) lines += l + "\n";
  EXPECT_NE(lines.find("http GET /a.txt from 127.0.0.1:"), std::string::npos) << lines;
  // This is the "bytes=300-" case: 1000 - 300 = 700 bytes.
  EXPECT_NE(lines.find(" -> 206 (700 of 1000 bytes)"), std::string::npos) << lines;
}

// Without --files it serves the example's downloads, made beside the
// packaged example by the build.
TEST(DemoServerTest, ServesTheExampleDownloadsByDefault) {
  // The default is the server's, so no --files here.
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  const char* argv[] = {HESTREL_DEMO_SERVER, "--port", "0", "--ws-port", "0", "--http-port", "0", nullptr};
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, HESTREL_DEMO_SERVER, &actions, nullptr, const_cast<char**>(argv), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  FILE* lines = fdopen(out[0], "r");
  std::string said;
  char buffer[4096];
  // Just the three announcing lines are read, because the server is still running and a further
  // fgets could block.
  for (int i = 0; i < 3 && fgets(buffer, sizeof buffer, lines); ++i) said += buffer;
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  // The process is reaped and the pipe closed before the assertions, so a failing one leaves
  // nothing behind.
  fclose(lines);
  const std::string lead = "serving files from ";
  const auto from = said.find(lead), on = said.find(" on http://127.0.0.1:");
  ASSERT_TRUE(from != std::string::npos && on != std::string::npos) << said;
  const std::string folder = said.substr(from + lead.size(), on - from - lead.size());
  std::error_code ec;
  // Compares the folders themselves, not their spelling, so a relative path or a link matches too.
  // A missing folder gives false and sets ec instead of throwing.
  EXPECT_TRUE(std::filesystem::equivalent(folder, HESTREL_DEMO_FILES, ec)) << folder;
}

}  // namespace
