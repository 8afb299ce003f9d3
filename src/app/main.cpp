/*
 * Holds the application's main component, which sets up the script host's hooks, starts the game
 * manager and drives the per-frame work. Awake publishes the instance and the hooks before Start
 * runs the function stored by GameManagerStart::Set. Work queued through DelayRun and
 * PendingAction waits in one shared queue until Update runs a pass over it.
 */
#include "app/main.h"

#include "base/log_file.h"
#include "base/message_center.h"
#include "base/notification_to_lua.h"
#include "base/util.h"
#include "base/util_script_host.h"
#include "runtime/core/input.h"
#include "runtime/core/report.h"
#include "runtime/phone/client.h"
#include "runtime/web/web_request.h"
#include "script_host/lua_manager.h"

namespace hestrel {

namespace {

Handle<Main>& inst() {
  static Handle<Main> h;
  return h;
}

PendingQueue<CoroutineCommand>& pending() {
  static PendingQueue<CoroutineCommand> q;
  return q;
}

std::function<void()>& game_manager_start() {
  static std::function<void()> start;
  return start;
}

}  // namespace

void GameManagerStart::Set(std::function<void()> start) { game_manager_start() = std::move(start); }

void GameManagerStart::Run() {
  // Runs a copy, so the start function may replace or clear the stored one without destroying
  // itself while it runs. With none set, nothing happens.
  if (auto start = game_manager_start()) start();
}

Main::~Main() = default;

Main* Main::Inst() { return inst().get(); }

void Main::DelayRun(float time, std::function<void()> action) {
  // Only queues the wait; Update later hands it to RunCoroutineInfo, which calls the action after
  // it. The queue is a static of its own, so this needs no live Main.
  pending().QueueCommand(CoroutineCommand{WaitSeconds(time), std::move(action)});
}

void Main::PendingAction(std::function<void()> action) { pending().QueueAction(std::move(action)); }

Routine Main::WaitSeconds(float seconds) { co_await WaitForSeconds(seconds); }

Routine Main::RunCoroutineInfo(CoroutineCommand command) {
  co_await std::move(command.Enumerator);
  if (command.OnComplete) command.OnComplete();
}

void Main::ResetForTest() {
  pending().Clear();
  inst() = nullptr;
  game_manager_start() = nullptr;
  LuaManager::hostObject = nullptr;
  UtilScriptHost::Set({});
}

void Main::Awake() {
  inst() = Handle<Main>(this);
  DontDestroyOnLoad(gameObject());
  // The script host runs its driver and routines on the main object.
  LuaManager::hostObject = [] { return Main::Inst() ? Main::Inst()->gameObject() : nullptr; };
  // Util reaches the scripts through the host, whenever there is one.
  UtilScriptHost::Set({[](const std::string& name, std::span<const script::Value> args) -> UtilScriptHost::Results {
                         // LuaManager::inst is looked up at each call, not captured, so a host
                         // made after Awake is found; without one the result is nullopt.
                         if (!LuaManager::inst) return std::nullopt;
                         return LuaManager::inst->CallFunction(name, args);
                       },
                       [] {
                         if (LuaManager::inst) LuaManager::inst->LuaGC();
                       }});
  if (Util::hasLog) LogFile::Start(Util::logPath());
  // The HTTP client needs no one-time set-up here.
}

void Main::Start() {
  // A failed check leaves the client uninitialised and the game manager not started.
  if (!Util::CheckEnvironment()) return;
  Client::Init();  // throws without the scene's facade: the game manager is then not started
  GameManagerStart::Run();
}

void Main::Update() {
  // Messages and finished web requests are handled before the queue, so an action they queue can
  // be taken up by this frame's pass.
  MessageCenter::DealMessage();
  web::WebRequest::DeliverPending();
  if (Input::GetKeyUp(KeyCode::Escape) && LuaManager::isStartOk)
    NotificationToLua::Raise(NotificationToLua::OnMenuBack);
  // The command is moved into its routine, which then owns the wait and the completion. An
  // exception passed to the second function is reported there instead of leaving Update.
  pending().RunPass([this](CoroutineCommand& c) { StartRoutine(RunCoroutineInfo(std::move(c))); },
                    [](std::exception_ptr e) { detail::ReportException("Main.PendingAction", e); });
}

void Main::OnApplicationPause(bool paused) {
  if (paused) {
    Util::Log("游戏暂停 一切停止");
    NotificationToLua::Raise(NotificationToLua::OnPause);
  } else {
    Util::Log("游戏开始  万物生机");
    NotificationToLua::Raise(NotificationToLua::OnResume);
  }
}

}  // namespace hestrel
