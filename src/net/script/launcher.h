#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "net/dispatcher.h"
#include "runtime/script/script_ref.h"
#include "runtime/script/value.h"

namespace kesh {
class Loop;
}

namespace hestrel::io {

// The connection settings scripts hand to Launcher.Start; copied into the
// client's configuration when the connection starts.
struct LauncherArgs {
  std::string ConnectionStr = "127.0.0.1:5001";
  std::uint32_t ReconnectDelay = 1000;
  std::uint32_t KeepAliveInterval = 10000;
  std::uint32_t KeepAliveCountDeadLine = 5;
  bool AutoReconnectEnabled = true;
};

// The package's events of one connection, handed to UiLoop as calls of the
// script's trigger (event name, argument text, bytes). Requests from the
// server are refused with a warning and never answered.
class Dispatcher : public kesh::DefaultDispatcher {
 public:
  explicit Dispatcher(script::ScriptFunction trigger) : _trigger(std::move(trigger)) {}

  void OnRequest(const kesh::SessionPtr& session, kesh::Bytes data, kesh::ResultHandler answer) override;
  void OnPush(const kesh::SessionPtr& session, kesh::Bytes data) override;
  void OnClose(const kesh::SessionPtr& session, kesh::SessionCloseReason reason) override;
  void OnOpen(const kesh::SessionPtr& session) override;
  void OnError(const std::string& message) override;

 private:
  void Hand(const char* operation, std::string event, std::string arg, kesh::Bytes data);
  script::ScriptFunction _trigger;
};

// Scripts' tagged TCP connections. Every call is made on the main thread;
// each operation becomes a job on the network loop, and every result comes
// back through UiLoop. Unknown tags log "No TcpClient Tag " and the tag.
class Launcher {
 public:
  // Starts the network loop thread once; it installs the EngineLogger first.
  static void Init();
  static void Start(const std::string& tag, const LauncherArgs& args, script::ScriptFunction trigger);
  static void Stop(const std::string& tag);
  // Stops every connection and ends the network loop for good.
  static void StopAll();
  static void Reconnect(const std::string& tag);
  static void Sub(const std::string& tag, const std::string& subject);
  static void Request(const std::string& tag, const script::ScriptBytes& data, script::ScriptFunction cb);
  static void Push(const std::string& tag, const script::ScriptBytes& data);
  static void Lag(const std::string& tag, script::ScriptFunction cb);

  // For tests: forget every connection and run on this loop from now on
  // (the previous loop must have been stopped).
  static void UseLoop(kesh::Loop& loop);
  static bool Has(const std::string& tag);

  // The network loop both launchers use, and its thread: started once by the
  // first Init of either launcher, never again after the loop stopped.
  static kesh::Loop& NetLoop();
  static void StartLoopThread();
  // Queues the loop's end after the jobs queued so far and waits for its thread.
  static void EndLoop();
};

}  // namespace hestrel::io
