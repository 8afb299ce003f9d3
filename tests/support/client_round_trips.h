#pragma once

// The C++ client's request rate on a loopback server, for the benchmarks
// that compare against it: n requests kept in flight on one connection until
// total have been answered. Header-only; the caller links hestrel_net.

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "net/client.h"
#include "net/loop.h"

namespace hestrel::test {

class ClientRoundTrips {
 public:
  // Connects to host:port on the given running loop; Opened() tells whether
  // the connection came up within five seconds.
  ClientRoundTrips(kesh::Loop& loop, const std::string& host, int port) : _loop(loop) {
    auto config = std::make_shared<kesh::Client::Config>();
    config->Host = host;
    config->Port = port;
    config->Dispatcher = _signal;
    _client = kesh::Client::Create(config, loop);
    auto opened = _signal->opened.get_future();
    _client->StartOnThread();
    _opened = opened.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  }
  ~ClientRoundTrips() {
    std::promise<void> stopped;
    _loop.Enqueue([&] {
      _client->Stop();
      _client.reset();
      stopped.set_value();
    });
    stopped.get_future().wait();
  }
  bool Opened() const { return _opened; }

  // Seconds taken, or a negative number when the answers did not come.
  double Run(int inFlight, int total, std::size_t payload) {
    Pump pump(_client->Session(), inFlight, total, payload);
    auto finished = pump.done.get_future();
    const auto start = std::chrono::steady_clock::now();
    _loop.Enqueue([&] { pump.Begin(); });
    if (finished.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  struct Signal : kesh::DefaultDispatcher {
    std::promise<void> opened;
    void OnOpen(const kesh::SessionPtr&) override { opened.set_value(); }
    void OnClose(const kesh::SessionPtr&, kesh::SessionCloseReason) override {}
  };
  // Keeps inFlight requests outstanding until total have been answered.
  struct Pump {
    Pump(kesh::SessionPtr s, int n, int t, std::size_t payload)
        : session(std::move(s)), inFlight(n), total(t), data(payload, 7) {}
    kesh::SessionPtr session;
    int inFlight, total, sent = 0, answered = 0;
    kesh::Bytes data;
    std::promise<void> done;
    void Send() {
      ++sent;
      session->Request(data, [this](const kesh::Result&) {
        if (++answered == total) {
          done.set_value();
        } else if (sent < total) {
          Send();
        }
      });
    }
    void Begin() {
      for (int i = 0; i < inFlight && sent < total; ++i) Send();
    }
  };

  kesh::Loop& _loop;
  std::shared_ptr<Signal> _signal = std::make_shared<Signal>();
  std::shared_ptr<kesh::Client> _client;
  bool _opened = false;
};

}  // namespace hestrel::test
