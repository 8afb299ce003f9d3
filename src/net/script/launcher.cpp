#include "net/script/launcher.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <mutex>
#include <span>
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

// The launcher's operations on their way to the network loop, in call order.
// The main thread queues them here, and one loop job runs every operation
// queued before it starts: the requests of a frame cost one hand-over, and
// those of one connection leave in one write.
struct Outbox {
  struct Op {
    std::shared_ptr<kesh::Client> client;  // a request: its connection,
    std::size_t at = 0, size = 0;          // its data in the batch's bytes
    ScriptFunction cb;                     // and its callback
    std::function<void()> job;             // any other operation
  };
  std::mutex lock;
  std::vector<Op> ops;     // under the lock
  kesh::Bytes bytes;       // under the lock: the requests' data, one after another
  bool queued = false;     // under the lock: a loop job will take ops
  std::vector<Op> taken;   // loop thread: the batch being run
  kesh::Bytes takenBytes;  // loop thread: its requests' data
  std::vector<kesh::SessionPtr> held;  // loop thread: sessions whose writes wait for the batch's end
};

// Main thread only.
struct State {
  bool isInit = false;
  kesh::Loop* loop = &kesh::Loop::Ins();  // made first, so it outlives this
  std::thread mainThread;                  // the network loop's thread
  std::map<std::string, ClientData> tcpClients;
  std::shared_ptr<Outbox> outbox = std::make_shared<Outbox>();

  ~State() {
    tcpClients.clear();
    if (mainThread.joinable()) {
      loop->Stop();
      mainThread.join();
    }
  }
};

State& LauncherState() {
  static State state;
  return state;
}

// Main thread: while a batch of results runs, the operations its callbacks
// queue wait, and leave together once it is done (HandOver).
int deferring = 0;
void HandOver();

// Results and events of every connection on their way to the main thread,
// in the order they came. The first one after a hand-over posts one UiLoop
// action, and that action runs every one queued by the time it runs: a read
// that brings many answers costs one hand-over, and a request's data waits in
// one shared buffer instead of a copy of its own.
struct Inbox {
  struct Item {
    const char* what = nullptr;    // for the log line when dropped
    ScriptFunction cb;             // a request result: its callback,
    int code = 0;                  // its code
    std::size_t at = 0, size = 0;  // and its data in the bytes
    std::function<void()> call;    // anything else
  };
  std::mutex lock;
  std::vector<Item> items;  // under the lock
  kesh::Bytes bytes;        // under the lock: the results' data, one after another
  bool posted = false;      // under the lock: an action will take the items
  // Network loop thread: what its completions handed, moved to `items` under
  // one lock by a job queued after the completion at work (Flush).
  std::vector<Item> staged;
  kesh::Bytes stagedBytes;
};

std::shared_ptr<Inbox>& TheInbox() {
  static auto inbox = std::make_shared<Inbox>();
  return inbox;
}

// The posted action's state. A UiLoop destroyed before the action ran drops
// it, and with it what it would have run, as it drops its other actions.
struct InboxTicket {
  explicit InboxTicket(std::shared_ptr<Inbox> b) : box(std::move(b)) {}
  InboxTicket(const InboxTicket&) = delete;
  InboxTicket& operator=(const InboxTicket&) = delete;
  ~InboxTicket() {
    if (ran) return;
    std::vector<Inbox::Item> dropped;
    std::lock_guard guard(box->lock);
    dropped.swap(box->items);
    box->bytes.clear();
    box->posted = false;
  }

  // Main thread. A callback that fails is logged as a failing UiLoop action
  // is; the results after it still run, in order.
  void Run() {
    ran = true;
    struct Defer {
      Defer() { ++deferring; }
      ~Defer() {
        if (--deferring == 0) HandOver();
      }
    } defer;
    std::vector<Inbox::Item> batch;
    kesh::Bytes bytes;
    {
      std::lock_guard guard(box->lock);
      batch.swap(box->items);
      bytes.swap(box->bytes);
      box->posted = false;
    }
    for (Inbox::Item& item : batch) {
      try {
        if (item.call) {
          item.call();
        } else if (item.cb.IsAlive()) {
          const std::string_view data(reinterpret_cast<const char*>(bytes.data()) + item.at, item.size);
          item.cb.Call(item.code, data);
        }
      } catch (const std::exception& error) {
        Log::Error(error.what());
      }
    }
    batch.clear();
    bytes.clear();
    // The emptied buffers go back for their capacity.
    std::lock_guard guard(box->lock);
    if (box->items.empty()) {
      box->items.swap(batch);
      box->bytes.swap(bytes);
    }
  }

  std::shared_ptr<Inbox> box;
  bool ran = false;
};

// Any thread: queues the item (and the data it points to); without a UiLoop
// it is dropped with a line in the engine log. The function is let go on the
// main thread either way: a reference dropped elsewhere is freed there.
void PostInbox(const std::shared_ptr<Inbox>& box);

// Loop thread: the staged items join the others, and the action is posted
// unless one will take them already.
void Flush(const std::shared_ptr<Inbox>& box) {
  {
    std::lock_guard guard(box->lock);
    const std::size_t base = box->bytes.size();
    box->bytes.insert(box->bytes.end(), box->stagedBytes.begin(), box->stagedBytes.end());
    for (Inbox::Item& item : box->staged) {
      item.at += base;
      box->items.push_back(std::move(item));
    }
    box->staged.clear();
    box->stagedBytes.clear();
    if (box->posted || box->items.empty()) return;
    box->posted = true;
  }
  PostInbox(box);
}

void Hand(Inbox::Item item, std::span<const std::uint8_t> data) {
  const std::shared_ptr<Inbox>& box = TheInbox();
  // On the loop thread the items wait until the completion at work is done:
  // every answer of one read goes in one batch, under one lock.
  kesh::Loop& loop = Launcher::NetLoop();
  if (loop.InLoopThread()) {
    const bool first = box->staged.empty();
    item.at = box->stagedBytes.size();
    item.size = data.size();
    box->stagedBytes.insert(box->stagedBytes.end(), data.begin(), data.end());
    box->staged.push_back(std::move(item));
    if (first) loop.Enqueue([box] { Flush(box); });
    return;
  }
  {
    std::lock_guard guard(box->lock);
    item.at = box->bytes.size();
    item.size = data.size();
    box->bytes.insert(box->bytes.end(), data.begin(), data.end());
    box->items.push_back(std::move(item));
    if (box->posted) return;
    box->posted = true;
  }
  PostInbox(box);
}

void PostInbox(const std::shared_ptr<Inbox>& box) {
  auto ticket = std::make_shared<InboxTicket>(box);
  if (UiLoop::Post([ticket] { ticket->Run(); })) return;
  ticket->ran = true;
  std::vector<Inbox::Item> dropped;
  {
    std::lock_guard guard(box->lock);
    dropped.swap(box->items);
    box->bytes.clear();
    box->posted = false;
  }
  for (const Inbox::Item& lost : dropped) Log::Warning(std::string("UiLoop is not active, ") + lost.what + " dropped");
}

// A call of a script function with these arguments, on the main thread.
template <class... A>
void Deliver(const ScriptFunction& fn, const char* what, A... args) {
  if (!fn.IsAlive()) return;
  Inbox::Item item;
  item.what = what;
  item.call = [fn, args...] {
    if (fn.IsAlive()) fn.Call(args...);
  };
  Hand(std::move(item), {});
}

// A request's callback with its code and data, on the main thread.
void DeliverResult(ScriptFunction fn, int code, std::span<const std::uint8_t> data) {
  if (!fn.IsAlive()) return;
  Inbox::Item item;
  item.what = "a request result";
  item.cb = std::move(fn);
  item.code = code;
  Hand(std::move(item), data);
}

ClientData* Find(const std::string& tag) {
  auto& clients = LauncherState().tcpClients;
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

void RunRequest(Outbox& box, Outbox::Op& op) {
  const auto& session = op.client->Session();
  if (!session) {
    DeliverResult(std::move(op.cb), 8, {});
    return;
  }
  // Writes wait until the batch has run, as the session's own answers to
  // one read do; Release sends them in one gathered write.
  if (std::find(box.held.begin(), box.held.end(), session) == box.held.end()) {
    if (session->UnderlineSocket()) {
      session->UnderlineSocket()->Hold();
      box.held.push_back(session);
    }
  }
  // Called once: the callback moves on to the main thread, and its last
  // reference is let go there.
  session->Request(std::span<const std::uint8_t>(box.takenBytes).subspan(op.at, op.size), [cb = std::move(op.cb)](const kesh::Result& result) mutable {
    DeliverResult(std::move(cb), static_cast<int>(result.Err),
                  result.Data ? std::span<const std::uint8_t>(*result.Data) : std::span<const std::uint8_t>());
  });
}

// Loop thread: runs every operation queued so far, each guarded as a loop
// job of its own would be.
void RunOutbox(const std::shared_ptr<Outbox>& box) {
  {
    std::lock_guard guard(box->lock);
    box->taken.swap(box->ops);
    box->takenBytes.swap(box->bytes);
    box->queued = false;
  }
  for (Outbox::Op& op : box->taken) {
    try {
      if (op.job) {
        op.job();
      } else {
        RunRequest(*box, op);
      }
    } catch (const std::exception& error) {
      kesh::Logger::Ins()->Fatal("{0} : {1}", error.what(), kesh::ErrorTrace(error));
    } catch (...) {
      kesh::Logger::Ins()->Fatal("{0} : {1}", "unknown error", "");
    }
  }
  for (const auto& session : box->held) {
    if (auto* socket = session->UnderlineSocket()) socket->Release();
  }
  box->held.clear();
  box->taken.clear();
  box->takenBytes.clear();
  // The emptied buffers go back for their capacity.
  std::lock_guard guard(box->lock);
  if (box->ops.empty()) {
    box->ops.swap(box->taken);
    box->bytes.swap(box->takenBytes);
  }
}

void Queue(Outbox::Op op, std::span<const std::uint8_t> data = {}) {
  const std::shared_ptr<Outbox>& box = LauncherState().outbox;
  {
    std::lock_guard guard(box->lock);
    op.at = box->bytes.size();
    op.size = data.size();
    box->bytes.insert(box->bytes.end(), data.begin(), data.end());
    box->ops.push_back(std::move(op));
    if (box->queued || deferring) return;
    box->queued = true;
  }
  Launcher::NetLoop().Enqueue([box] { RunOutbox(box); });
}

void HandOver() {
  const std::shared_ptr<Outbox>& box = LauncherState().outbox;
  {
    std::lock_guard guard(box->lock);
    if (box->queued || box->ops.empty()) return;
    box->queued = true;
  }
  Launcher::NetLoop().Enqueue([box] { RunOutbox(box); });
}

void OnLoop(std::function<void()> job) {
  Outbox::Op op;
  op.job = std::move(job);
  Queue(std::move(op));
}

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

kesh::Loop& Launcher::NetLoop() { return *LauncherState().loop; }

void Launcher::Init() {
  State& s = LauncherState();
  if (s.isInit) return;
  s.isInit = true;
  StartLoopThread();
}

void Launcher::StartLoopThread() {
  State& s = LauncherState();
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
  if (LauncherState().tcpClients.count(tag)) {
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
  LauncherState().tcpClients[tag] = ClientData{client};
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
  LauncherState().tcpClients.erase(tag);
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
  State& s = LauncherState();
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
  State& s = LauncherState();
  kesh::Loop* loop = s.loop;
  OnLoop([loop] { loop->Stop(); });
  HandOver();  // also from a callback in a batch of results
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
  Outbox::Op op;
  op.client = found->TcpClient;
  op.cb = std::move(cb);
  Queue(std::move(op), data.data);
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
  State& s = LauncherState();
  if (s.mainThread.joinable()) s.mainThread.join();
  s.tcpClients.clear();
  s.isInit = false;
  s.loop = &loop;
  // A batch queued on the old loop stays with it.
  s.outbox = std::make_shared<Outbox>();
}

bool Launcher::Has(const std::string& tag) { return LauncherState().tcpClients.count(tag) != 0; }

}  // namespace hestrel::io
