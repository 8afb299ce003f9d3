#include "net/script/launcher.h"

#include <charconv>
#include <map>
#include <thread>
#include <vector>

#include "base/util.h"
#include "net/script/engine_logger.h"
#include "net/script/ui_loop.h"
#include "net/client.h"
#include "net/log.h"
#include "net/loop.h"
#include "net/session.h"
#include "runtime/core/log.h"
#include "runtime/script/convert.h"

namespace hestrel::io {

namespace {

using script::ScriptBytes;
using script::ScriptFunction;

struct ClientData {
  std::shared_ptr<kesh::Client> TcpClient;
};

// Main thread only.
struct State {
  bool isInit = false;
  kesh::Loop* loop = &kesh::Loop::Ins();  // made first, so it outlives this
  std::thread mainThread;                  // the network loop's thread
  std::map<std::string, ClientData> tcpClients;

  ~State() {
    tcpClients.clear();
    if (mainThread.joinable()) {
      loop->Stop();
      mainThread.join();
    }
  }
};

State& S() {
  static State state;
  return state;
}

// Hands a call of a script function to UiLoop; without one the result is
// dropped with a line in the engine log. The function is let go on the main
// thread either way: a reference dropped elsewhere is freed there.
template <class... A>
void Deliver(const ScriptFunction& fn, const char* what, A... args) {
  if (!fn.IsAlive()) return;
  const bool handed = UiLoop::Post([fn, args...] {
    if (fn.IsAlive()) fn.Call(args...);
  });
  if (!handed) Log::Warning(std::string("UiLoop is not active, ") + what + " dropped");
}

ClientData* Find(const std::string& tag) {
  auto& clients = S().tcpClients;
  auto found = clients.find(tag);
  if (found == clients.end()) {
    Util::LogError("No TcpClient Tag " + tag);
    return nullptr;
  }
  return &found->second;
}

// Host and port of a connection string: the pieces between colons, empty
// ones dropped; exactly two, the second a 32-bit decimal number.
bool SplitConnection(const std::string& text, std::string& host, std::int32_t& port) {
  std::vector<std::string_view> pieces;
  std::size_t at = 0;
  while (at <= text.size()) {
    const std::size_t colon = text.find(':', at);
    const std::size_t end = colon == std::string::npos ? text.size() : colon;
    if (end > at) pieces.push_back(std::string_view(text).substr(at, end - at));
    at = end + 1;
  }
  if (pieces.size() != 2) {
    Util::LogError("Invalid connection string : " + text);
    return false;
  }
  std::string_view number = pieces[1];
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!number.empty() && blank(number.front())) number.remove_prefix(1);
  while (!number.empty() && blank(number.back())) number.remove_suffix(1);
  if (!number.empty() && number.front() == '+') number.remove_prefix(1);
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), port);
  if (number.empty() || error != std::errc() || end != number.data() + number.size()) {
    Util::LogError(std::string("Invalid port : ").append(pieces[1]));
    return false;
  }
  host = pieces[0];
  return true;
}

void OnLoop(std::function<void()> job) { Launcher::NetLoop().Enqueue(std::move(job)); }

}  // namespace

void Dispatcher::Hand(const char* operation, std::string event, std::string arg, kesh::Bytes data) {
  try {
    Deliver(_trigger, operation, std::move(event), std::move(arg), ScriptBytes(std::move(data)));
  } catch (const std::exception& error) {
    kesh::Logger::Ins()->Exception(operation, error);
  }
}

void Dispatcher::OnRequest(const kesh::SessionPtr&, kesh::Bytes, kesh::ResultHandler) {
  kesh::Logger::Ins()->Warn("Client shouldn't handle request!");
}

void Dispatcher::OnPush(const kesh::SessionPtr&, kesh::Bytes data) { Hand("OnPush", "OnPush", "0", std::move(data)); }

void Dispatcher::OnClose(const kesh::SessionPtr&, kesh::SessionCloseReason reason) {
  Hand("OnClose", "OnClose", std::string(kesh::SessionCloseReasonName(reason)), {});
}

void Dispatcher::OnOpen(const kesh::SessionPtr&) { Hand("OnOpen", "OnOpen", "0", {}); }

void Dispatcher::OnError(const std::string& message) { Hand("OnError", "OnError", message, {}); }

kesh::Loop& Launcher::NetLoop() { return *S().loop; }

void Launcher::Init() {
  State& s = S();
  if (s.isInit) return;
  s.isInit = true;
  StartLoopThread();
}

void Launcher::StartLoopThread() {
  State& s = S();
  // One loop thread, whoever started it; a loop that ended stays ended.
  if (s.loop->Running() || s.loop->Stopped() || s.mainThread.joinable()) return;
  kesh::Loop* loop = s.loop;
  s.mainThread = std::thread([loop] {
    kesh::Logger::SetIns(std::make_shared<EngineLogger>());
    loop->Run();
  });
}

void Launcher::Start(const std::string& tag, const LauncherArgs& args, ScriptFunction trigger) {
  Init();
  // Refused before anything is made: no connection runs without its tag.
  if (S().tcpClients.count(tag)) {
    Util::LogError("TcpClient Tag " + tag + " already started");
    return;
  }
  std::string host;
  std::int32_t port = 0;
  if (!SplitConnection(args.ConnectionStr, host, port)) return;
  auto config = std::make_shared<kesh::Client::Config>();
  config->Host = host;
  config->Port = port;
  config->ReconnectDelay = args.ReconnectDelay;
  config->KeepAliveInterval = args.KeepAliveInterval;
  config->KeepAliveCountDeadLine = args.KeepAliveCountDeadLine;
  config->AutoReconnectEnabled = args.AutoReconnectEnabled;
  auto dispatcher = std::make_shared<Dispatcher>(std::move(trigger));
  config->Dispatcher = dispatcher;
  auto client = kesh::Client::Create(config, Launcher::NetLoop());
  S().tcpClients[tag] = ClientData{client};
  // A port no socket can have is the script's mistake: reported once, with
  // the client's own text, and never retried.
  if (port <= 0 || port > 65535) {
    const std::string message = port == 0 ? "Address must be setted before start!"
                                          : kesh::Compose("Parse address {0}:{1} failed.", host, port);
    OnLoop([dispatcher, message] {
      kesh::Logger::Ins()->Error(std::string_view{message});
      dispatcher->OnError(message);
    });
    return;
  }
  client->StartOnThread();
}

void Launcher::Stop(const std::string& tag) {
  ClientData* data = Find(tag);
  if (!data) return;
  auto client = std::move(data->TcpClient);
  S().tcpClients.erase(tag);
  // The start's thread first, so the stop comes after its connect.
  client->JoinStartThread();
  kesh::Loop* loop = &NetLoop();
  OnLoop([client, loop] {
    client->Stop();
    // The close notice was queued by the stop: the client stays owned (and
    // its trigger attached) until it has run.
    loop->Enqueue([client] {});
  });
}

void Launcher::StopAll() {
  State& s = S();
  auto clients = std::move(s.tcpClients);
  s.tcpClients.clear();
  for (auto& [tag, data] : clients) {
    data.TcpClient->JoinStartThread();
    OnLoop([client = data.TcpClient] { client->Stop(); });
  }
  clients.clear();
  if (!s.isInit) return;
  EndLoop();
}

void Launcher::EndLoop() {
  State& s = S();
  kesh::Loop* loop = s.loop;
  OnLoop([loop] { loop->Stop(); });
  // The jobs queued before run before the loop ends; the thread is gone when
  // this returns, so nothing of the network outlives the client's shutdown.
  if (s.mainThread.joinable()) s.mainThread.join();
}

void Launcher::Reconnect(const std::string& tag) {
  ClientData* data = Find(tag);
  if (!data) return;
  OnLoop([client = data->TcpClient] {
    try {
      client->Reconnect();
    } catch (const std::exception& error) {
      client->OnError(error.what());
    }
  });
}

void Launcher::Sub(const std::string& tag, const std::string& subject) {
  ClientData* data = Find(tag);
  if (!data) return;
  OnLoop([client = data->TcpClient, subject] {
    if (const auto& session = client->Session()) session->Sub(subject);
  });
}

void Launcher::Request(const std::string& tag, const ScriptBytes& data, ScriptFunction cb) {
  ClientData* found = Find(tag);
  if (!found) return;
  OnLoop([client = found->TcpClient, bytes = data.data, cb = std::move(cb)] {
    const auto& session = client->Session();
    if (!session) {
      Deliver(cb, "a request result", 8, ScriptBytes());
      return;
    }
    session->Request(bytes, [cb](const kesh::Result& result) {
      Deliver(cb, "a request result", static_cast<int>(result.Err), ScriptBytes(result.Data ? *result.Data : kesh::Bytes()));
    });
  });
}

void Launcher::Push(const std::string& tag, const ScriptBytes& data) {
  ClientData* found = Find(tag);
  if (!found) return;
  OnLoop([client = found->TcpClient, bytes = data.data] {
    if (const auto& session = client->Session()) session->Push(bytes);
  });
}

void Launcher::Lag(const std::string& tag, ScriptFunction cb) {
  ClientData* found = Find(tag);
  if (!found) return;
  OnLoop([client = found->TcpClient, cb = std::move(cb)] {
    const auto& session = client->Session();
    if (!session) {
      Deliver(cb, "a lag result", kesh::Session::PingFailed);
      return;
    }
    session->Ping([cb](std::int32_t lag) { Deliver(cb, "a lag result", lag); });
  });
}

void Launcher::UseLoop(kesh::Loop& loop) {
  State& s = S();
  if (s.mainThread.joinable()) s.mainThread.join();
  s.tcpClients.clear();
  s.isInit = false;
  s.loop = &loop;
}

bool Launcher::Has(const std::string& tag) { return S().tcpClients.count(tag) != 0; }

}  // namespace hestrel::io
