// hestrel-demo-server: a small game server for the message protocol, for
// trying the client and the example lobby. Requests are text commands:
//   "login <name>" -> err 0, a player record as JSON
//   "balance"      -> err 0, the balance as decimal text
//   "echo <text>"  -> err 0, the text
//   anything else  -> err 1, "unknown request"
// It pushes "tick <n>" to every connection once per push interval, answers
// pings, and logs what it receives on standard output. The same game speaks
// over TCP (--port) and over WebSocket (--ws-port), where every protocol
// message travels as one binary WebSocket message. A third port
// (--http-port, loopback only) serves the files of one folder over HTTP, with
// byte ranges, for the downloads (see file_port.h). SIGINT or SIGTERM stops it.
#include <CLI/CLI.hpp>

#include <utility>  // before Asio: its coroutine header needs std::exchange

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "file_port.h"
#include "net/framing.h"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
using asio::ip::tcp;
using Bytes = std::vector<std::uint8_t>;

void Say(const std::string& line) { std::cout << line << std::endl; }

std::string Printable(const Bytes& data, std::size_t from) {
  std::string out;
  for (std::size_t i = from; i < data.size(); ++i) {
    const char c = static_cast<char>(data[i]);
    out += (c >= 32 && c < 127) ? c : '.';
  }
  return out;
}

// Joins the frames of the stream back into messages.
class Decoder {
 public:
  // False on a frame the protocol does not allow.
  bool Feed(const std::uint8_t* data, std::size_t n, std::deque<Bytes>& messages) {
    _pending.insert(_pending.end(), data, data + n);
    std::size_t at = 0;
    bool ok = true;
    while (_pending.size() - at >= 2) {
      const std::size_t length = _pending[at] | (_pending[at + 1] << 8);
      if (length == 0 || length > kesh::Framing::PackageMaxSize) {
        ok = false;
        break;
      }
      if (_pending.size() - at < 2 + length) break;
      const std::uint8_t countdown = _pending[at + 2];
      _joining.insert(_joining.end(), _pending.begin() + static_cast<long>(at + 3),
                      _pending.begin() + static_cast<long>(at + 2 + length));
      at += 2 + length;
      if (countdown == 0 || _joining.size() > kesh::Framing::MaxMessage) {
        ok = false;
        break;
      }
      if (countdown == 1) messages.push_back(std::exchange(_joining, {}));
    }
    _pending.erase(_pending.begin(), _pending.begin() + static_cast<long>(at));
    return ok;
  }

 private:
  Bytes _pending, _joining;
};

Bytes Response(std::uint16_t serial, std::uint16_t err, const std::string& text) {
  Bytes m{2, static_cast<std::uint8_t>(serial & 0xff), static_cast<std::uint8_t>(serial >> 8),
          static_cast<std::uint8_t>(err & 0xff), static_cast<std::uint8_t>(err >> 8)};
  m.insert(m.end(), text.begin(), text.end());
  return m;
}

// The answer to one request command.
std::pair<std::uint16_t, std::string> Answer(const std::string& command) {
  const std::size_t space = command.find(' ');
  const std::string verb = command.substr(0, space);
  const std::string rest = space == std::string::npos ? "" : command.substr(space + 1);
  if (verb == "login" && !rest.empty()) {
    std::string name;
    for (char c : rest) {
      if (c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 32) name += c;
    }
    return {0, "{\"id\":1001,\"name\":\"" + name + "\",\"level\":7,\"vip\":false}"};
  }
  if (verb == "balance") return {0, "12500"};
  if (verb == "echo") return {0, rest};
  return {1, "unknown request"};
}

// One client of the game, over either road: what it asks and what it gets.
class Peer : public std::enable_shared_from_this<Peer> {
 public:
  using All = std::set<std::shared_ptr<Peer>>;
  Peer(All& all, std::string name) : _all(all), _peer(std::move(name)) {}
  virtual ~Peer() = default;
  virtual void Begin() = 0;
  virtual void Close() = 0;

  // One protocol message, its frames in one write; one write at a time, and
  // none before the road is open (a push must not overtake a WebSocket
  // handshake's answer).
  void Send(const Bytes& message) {
    Bytes frames;
    if (!kesh::Framing::Cut(message, frames)) return;
    const bool idle = _writes.empty();
    _writes.push_back(std::move(frames));
    if (idle && _open) WriteNext();
  }

 protected:
  // The road is open: what was sent meanwhile goes out now.
  void Opened() {
    _open = true;
    if (!_writes.empty()) WriteNext();
  }

  // Writes the bytes; `done` gets false when the write failed.
  virtual void Write(const Bytes& bytes, std::function<void(bool)> done) = 0;

  void WriteNext() {
    Write(_writes.front(), [self = shared_from_this()](bool ok) {
      self->_writes.pop_front();
      if (!ok) {
        self->_writes.clear();
        return;
      }
      if (!self->_writes.empty()) self->WriteNext();
    });
  }

  void Handle(const Bytes& m) {
    if (m.empty()) return;
    switch (m[0]) {
      case 0:
        Say("push from " + _peer + ": " + Printable(m, 1));
        break;
      case 1: {
        if (m.size() < 3) return;
        const auto serial = static_cast<std::uint16_t>(m[1] | (m[2] << 8));
        const std::string command(m.begin() + 3, m.end());
        auto [err, text] = Answer(command);
        Say("request " + std::to_string(serial) + " from " + _peer + ": " + Printable(m, 3) + " -> " +
            std::to_string(err) + " " + text);
        Send(Response(serial, err, text));
        break;
      }
      case 3:
        if (m.size() >= 2) Send(Bytes{4, m[1]});
        break;
      case 5:
        Say("subscribe from " + _peer + ": " + Printable(m, 1));
        break;
      default:
        break;
    }
  }

  void Ended(const std::string& why) {
    Say("closed " + _peer + why);
    _all.erase(shared_from_this());
  }

  All& _all;
  std::string _peer;
  std::deque<Bytes> _writes;
  bool _open = false;
};

std::string Describe(const tcp::socket& socket) {
  boost::system::error_code error;
  auto at = socket.remote_endpoint(error);
  return error ? "?" : at.address().to_string() + ":" + std::to_string(at.port());
}

class Connection : public Peer {
 public:
  Connection(tcp::socket socket, All& all) : Peer(all, Describe(socket)), _socket(std::move(socket)) {}

  void Begin() override {
    Say("connected " + _peer);
    Opened();
    Read();
  }

  void Close() override {
    boost::system::error_code ignored;
    _socket.close(ignored);
  }

 protected:
  void Write(const Bytes& bytes, std::function<void(bool)> done) override {
    asio::async_write(_socket, asio::buffer(bytes), [done](const boost::system::error_code& error, std::size_t) {
      done(!error);
    });
  }

 private:
  std::shared_ptr<Connection> Self() { return std::static_pointer_cast<Connection>(shared_from_this()); }

  void Read() {
    auto self = Self();
    _socket.async_read_some(asio::buffer(_buffer), [self](const boost::system::error_code& error, std::size_t n) {
      if (error) return self->Ended(error == asio::error::eof ? "" : " (" + error.message() + ")");
      std::deque<Bytes> messages;
      const bool ok = self->_decoder.Feed(self->_buffer.data(), n, messages);
      for (const Bytes& m : messages) self->Handle(m);
      if (!ok) {
        Say("bad frame from " + self->_peer + ", closing");
        self->Close();
        self->_all.erase(self);
        return;
      }
      self->Read();
    });
  }

  tcp::socket _socket;
  std::array<std::uint8_t, 16384> _buffer{};
  Decoder _decoder;
};

// The WebSocket road: each binary message holds all the frames of one
// protocol message; answers go out as one frame each, so they stay short.
class WsConnection : public Peer {
 public:
  WsConnection(tcp::socket socket, All& all)
      : Peer(all, "ws " + Describe(socket)), _ws(std::move(socket)) {}

  void Begin() override {
    _ws.binary(true);
    _ws.read_message_max(2 * kesh::Framing::MaxMessage);
    auto self = Self();
    _ws.async_accept([self](const boost::system::error_code& error) {
      if (error) return self->Ended(" (" + error.message() + ")");
      Say("connected " + self->_peer);
      self->Opened();
      self->Read();
    });
  }

  void Close() override {
    boost::system::error_code ignored;
    beast::get_lowest_layer(_ws).close(ignored);
  }

 protected:
  void Write(const Bytes& bytes, std::function<void(bool)> done) override {
    _ws.async_write(asio::buffer(bytes), [done](const boost::system::error_code& error, std::size_t) { done(!error); });
  }

 private:
  std::shared_ptr<WsConnection> Self() { return std::static_pointer_cast<WsConnection>(shared_from_this()); }

  void Read() {
    auto self = Self();
    _ws.async_read(_in, [self](const boost::system::error_code& error, std::size_t) {
      if (error) {
        const bool closed = error == beast::websocket::error::closed;
        return self->Ended(closed ? "" : " (" + error.message() + ")");
      }
      const auto data = self->_in.data();
      const auto* p = static_cast<const std::uint8_t*>(data.data());
      Decoder decoder;
      std::deque<Bytes> messages;
      const bool whole = decoder.Feed(p, data.size(), messages) && messages.size() == 1;
      self->_in.consume(self->_in.size());
      if (!whole) {
        Say("bad message from " + self->_peer + ", ignored");
      } else {
        self->Handle(messages.front());
      }
      self->Read();
    });
  }

  beast::websocket::stream<tcp::socket> _ws;
  beast::flat_buffer _in;
};

// Opens the listener; false (and a line on standard error) when it can't.
bool Listen(tcp::acceptor& acceptor, const std::string& host, int port) {
  try {
    tcp::endpoint at(asio::ip::make_address(host), static_cast<std::uint16_t>(port));
    acceptor.open(at.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    acceptor.bind(at);
    acceptor.listen();
  } catch (const std::exception& error) {
    std::cerr << "hestrel-demo-server: can't listen on " << host << ":" << port << ": " << error.what() << "\n";
    return false;
  }
  return true;
}

// Starts a connection of kind C for each client.
template <class C>
void Accept(tcp::acceptor& acceptor, Peer::All& peers) {
  acceptor.async_accept([&acceptor, &peers](const boost::system::error_code& error, tcp::socket socket) {
    if (error) return;
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto c = std::make_shared<C>(std::move(socket), peers);
    peers.insert(c);
    c->Begin();
    Accept<C>(acceptor, peers);
  });
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"hestrel-demo-server: a small game server for the message protocol (login, balance, echo, a "
               "periodic push, pongs). Stops on SIGINT or SIGTERM."};
  std::string host = "127.0.0.1";
  int port = 5001;
  int pushMs = 1000;
  app.add_option("--host", host, "address to listen on (default 127.0.0.1)");
  app.add_option("--port", port, "port to listen on, 0 for any (default 5001)")->check(CLI::Range(0, 65535));
  int wsPort = 5002;
  app.add_option("--ws-port", wsPort, "port of the WebSocket road, 0 for any (default 5002)")->check(CLI::Range(0, 65535));
  int httpPort = 5003;
  app.add_option("--http-port", httpPort, "port of the file server, on 127.0.0.1 only, 0 for any (default 5003)")
      ->check(CLI::Range(0, 65535));
  std::string files = HESTREL_DEMO_FILES;
  app.add_option("--files", files, "folder the file server serves (default: the example's downloads, " HESTREL_DEMO_FILES ")")
      ->check(CLI::ExistingDirectory);
  app.add_option("--push-interval", pushMs, "milliseconds between pushes, 0 for none (default 1000)")
      ->check(CLI::NonNegativeNumber);
  CLI11_PARSE(app, argc, argv);

  asio::io_context io;
  tcp::acceptor acceptor(io);
  tcp::acceptor wsAcceptor(io);
  if (!Listen(acceptor, host, port) || !Listen(wsAcceptor, host, wsPort)) return 1;
  std::unique_ptr<demo::FilePort> filePort;
  std::error_code missing;
  const std::filesystem::path root = std::filesystem::canonical(files, missing);
  if (missing) {
    std::cerr << "hestrel-demo-server: can't serve " << files << ": " << missing.message() << "\n";
    return 1;
  }
  try {
    filePort = std::make_unique<demo::FilePort>(io, static_cast<std::uint16_t>(httpPort), root, Say);
  } catch (const std::exception& error) {
    std::cerr << "hestrel-demo-server: can't listen on 127.0.0.1:" << httpPort << ": " << error.what() << "\n";
    return 1;
  }
  Peer::All connections;
  Accept<Connection>(acceptor, connections);
  Accept<WsConnection>(wsAcceptor, connections);

  asio::steady_timer pushes(io);
  std::uint64_t tick = 0;
  std::function<void()> push = [&] {
    pushes.expires_after(std::chrono::milliseconds(pushMs));
    pushes.async_wait([&](const boost::system::error_code& error) {
      if (error) return;
      const std::string text = "tick " + std::to_string(++tick);
      Bytes m{0};
      m.insert(m.end(), text.begin(), text.end());
      for (const auto& c : connections) c->Send(m);
      push();
    });
  };
  if (pushMs > 0) push();

  asio::signal_set signals(io, SIGINT, SIGTERM);
  signals.async_wait([&](const boost::system::error_code&, int) {
    Say("stopping");
    boost::system::error_code ignored;
    acceptor.close(ignored);
    wsAcceptor.close(ignored);
    pushes.cancel();
    filePort->Close();
    for (const auto& c : Peer::All(connections)) c->Close();
    connections.clear();
    io.stop();
  });

  Say("listening on " + acceptor.local_endpoint().address().to_string() + ":" +
      std::to_string(acceptor.local_endpoint().port()));
  const auto ws = wsAcceptor.local_endpoint();
  Say("listening for WebSocket on ws://" + ws.address().to_string() + ":" + std::to_string(ws.port()) + "/");
  Say("serving files from " + root.string() + " on http://127.0.0.1:" + std::to_string(filePort->Port()) + "/");
  io.run();
  return 0;
}
