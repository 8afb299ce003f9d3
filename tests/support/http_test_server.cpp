#include "support/http_test_server.h"

#include <utility>  // before Asio: its coroutine header needs std::exchange

#include <boost/asio.hpp>

#include <thread>
#include <vector>

namespace hestrel::test {

namespace asio = boost::asio;
using asio::ip::tcp;

namespace {

const char* Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

struct HttpTestServer::Impl {
  asio::io_context io;
  tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  asio::steady_timer lifetime{io};
  std::map<std::string, Reply> routes;
  std::vector<std::shared_ptr<tcp::socket>> held;  // silent connections, io thread only
  std::uint16_t port = acceptor.local_endpoint().port();
  std::atomic<int> connections{0};
  std::thread thread;

  struct Connection : std::enable_shared_from_this<Connection> {
    Impl& server;
    tcp::socket socket;
    asio::streambuf request;
    std::string answer;

    Connection(Impl& s, tcp::socket sock) : server(s), socket(std::move(sock)) {}

    void Start() {
      auto self = shared_from_this();
      asio::async_read_until(socket, request, "\r\n\r\n", [self](boost::system::error_code ec, std::size_t) {
        if (!ec) self->Answer();
      });
    }

    void Answer() {
      std::istream in(&request);
      std::string method, path;
      in >> method >> path;
      const auto it = server.routes.find(path);
      const Reply reply = it != server.routes.end() ? it->second : Reply{404, "", false};
      if (reply.silent) {
        server.held.push_back(std::make_shared<tcp::socket>(std::move(socket)));
        return;
      }
      answer = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) +
               "\r\nContent-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" +
               reply.body;
      auto self = shared_from_this();
      asio::async_write(socket, asio::buffer(answer), [self](boost::system::error_code, std::size_t) {
        boost::system::error_code ignored;
        self->socket.shutdown(tcp::socket::shutdown_both, ignored);
      });
    }
  };

  void Accept() {
    acceptor.async_accept([this](boost::system::error_code ec, tcp::socket socket) {
      if (ec) return;
      ++connections;
      std::make_shared<Connection>(*this, std::move(socket))->Start();
      Accept();
    });
  }
};

HttpTestServer::HttpTestServer(std::map<std::string, Reply> routes, std::chrono::seconds lifetime)
    : impl_(std::make_unique<Impl>()) {
  impl_->routes = std::move(routes);
  impl_->Accept();
  impl_->lifetime.expires_after(lifetime);
  impl_->lifetime.async_wait([impl = impl_.get()](boost::system::error_code ec) {
    if (!ec) impl->io.stop();
  });
  impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

HttpTestServer::~HttpTestServer() {
  impl_->io.stop();
  impl_->thread.join();
}

std::uint16_t HttpTestServer::Port() const { return impl_->port; }

std::string HttpTestServer::Url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(Port()) + std::string(path);
}

int HttpTestServer::Connections() const { return impl_->connections.load(); }

std::uint16_t HttpTestServer::UnusedPort() {
  asio::io_context io;
  tcp::acceptor probe(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return probe.local_endpoint().port();
}

}  // namespace hestrel::test
