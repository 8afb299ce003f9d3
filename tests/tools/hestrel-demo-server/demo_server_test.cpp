#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <utility>  // before Asio: its coroutine header needs std::exchange

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "support/protocol_peer.h"

extern char** environ;

namespace {

using hestrel::test::PeerBytes;
using hestrel::test::PeerCodec;

// The server process, its standard output read through a pipe.
class DemoServer {
 public:
  DemoServer() {
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* argv[] = {HESTREL_DEMO_SERVER, "--port", "0", "--ws-port", "0", "--push-interval", "20", nullptr};
    if (posix_spawn(&_pid, HESTREL_DEMO_SERVER, &actions, nullptr, const_cast<char**>(argv), environ) != 0) _pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    _out = fdopen(out[0], "r");
  }
  ~DemoServer() {
    if (_pid > 0) {
      ::kill(_pid, SIGKILL);
      ::waitpid(_pid, nullptr, 0);
    }
    if (_out) fclose(_out);
  }
  // The next line of its output, without the newline ("" at the end).
  std::string Line() {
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
    _pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool Started() const { return _pid > 0 && _out; }

 private:
  pid_t _pid = -1;
  FILE* _out = nullptr;
};

PeerBytes Request(std::uint16_t serial, const std::string& command) {
  PeerBytes m{1, static_cast<std::uint8_t>(serial & 0xff), static_cast<std::uint8_t>(serial >> 8)};
  m.insert(m.end(), command.begin(), command.end());
  return PeerCodec::Encode(m);
}

TEST(DemoServerTest, AnswersLoginBalanceEchoAndPingsPushesAndStopsOnSigterm) {
  DemoServer server;
  ASSERT_TRUE(server.Started());
  const std::string listening = server.Line();
  ASSERT_EQ(listening.rfind("listening on 127.0.0.1:", 0), 0u) << listening;
  const int port = std::stoi(listening.substr(listening.rfind(':') + 1));
  ASSERT_EQ(server.Line().rfind("listening for WebSocket on ws://127.0.0.1:", 0), 0u);

  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  at.sin_port = htons(static_cast<std::uint16_t>(port));
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
  PeerBytes out;
  for (const auto& [serial, command] : std::vector<std::pair<int, std::string>>{
           {1, "login alice"}, {2, "balance"}, {3, "echo hi there"}, {4, "dance"}}) {
    PeerBytes f = Request(static_cast<std::uint16_t>(serial), command);
    out.insert(out.end(), f.begin(), f.end());
  }
  PeerBytes ping = PeerCodec::Encode(PeerBytes{3, 9});
  out.insert(out.end(), ping.begin(), ping.end());
  ASSERT_EQ(::write(fd, out.data(), out.size()), static_cast<ssize_t>(out.size()));

  std::map<int, std::string> answers;  // serial -> "err text"
  int pongs = 0, pushes = 0;
  PeerCodec::Decoder decoder;
  std::uint8_t buffer[4096];
  while (answers.size() < 4 || pongs < 1 || pushes < 1) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    decoder.Feed(std::span<const std::uint8_t>(buffer, static_cast<std::size_t>(n)));
    while (auto m = decoder.Next()) {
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

// The WebSocket road, met by Beast's own client: every protocol message is
// one binary message, a request split into frames included.
TEST(DemoServerTest, SpeaksTheProtocolOverWebSocket) {
  namespace beast = boost::beast;
  DemoServer server;
  ASSERT_TRUE(server.Started());
  server.Line();
  const std::string listening = server.Line();
  ASSERT_EQ(listening.rfind("listening for WebSocket on ws://127.0.0.1:", 0), 0u) << listening;
  const std::string port = listening.substr(listening.rfind(':') + 1, listening.size() - listening.rfind(':') - 2);

  boost::asio::io_context io;
  boost::asio::ip::tcp::resolver resolver(io);
  beast::websocket::stream<boost::asio::ip::tcp::socket> ws(io);
  boost::asio::connect(ws.next_layer(), resolver.resolve("127.0.0.1", port));
  ws.handshake("127.0.0.1", "/");
  ws.binary(true);
  const std::string longText(5000, 'w');
  for (const auto& [serial, command] : std::vector<std::pair<int, std::string>>{
           {1, "login alice"}, {2, "echo " + longText}}) {
    const PeerBytes frames = Request(static_cast<std::uint16_t>(serial), command);
    ws.write(boost::asio::buffer(frames));
  }
  const PeerBytes ping = PeerCodec::Encode(PeerBytes{3, 9});
  ws.write(boost::asio::buffer(ping));

  std::map<int, std::string> answers;
  int pongs = 0, pushes = 0;
  while (answers.size() < 2 || pongs < 1 || pushes < 1) {
    beast::flat_buffer in;
    ws.read(in);
    const auto* p = static_cast<const std::uint8_t*>(in.data().data());
    PeerCodec::Decoder decoder;
    decoder.Feed(std::span<const std::uint8_t>(p, in.size()));
    auto m = decoder.Next();
    ASSERT_TRUE(m);
    EXPECT_FALSE(decoder.Next());  // one protocol message per WebSocket message
    if ((*m)[0] == 2) {
      answers[(*m)[1]] = std::string(m->begin() + 5, m->end());
    } else if ((*m)[0] == 4) {
      ++pongs;
    } else if ((*m)[0] == 0) {
      ++pushes;
    }
  }
  EXPECT_EQ(answers[1], "{\"id\":1001,\"name\":\"alice\",\"level\":7,\"vip\":false}");
  EXPECT_EQ(answers[2], longText);
  ws.close(beast::websocket::close_code::normal);
  EXPECT_EQ(server.Stop(SIGTERM), 0);
}

}  // namespace
