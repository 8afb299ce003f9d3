/*
 * Runs background work and follows it from a routine on the main component. Do uses a detached
 * thread and a shared flag, DownloadFile a ThreadDownloadFile; both routines check for the end
 * once a frame instead of blocking.
 */
#include "app/thread_manager.h"

#include <atomic>
#include <memory>
#include <thread>

#include "app/main.h"
#include "app/thread_download_file.h"
#include "base/util.h"

namespace hestrel {

namespace {

Routine RunDo(ThreadManager::ThreadCallFunc doFunc, ThreadManager::ThreadCallFunc onComplete) {
  // Shared ownership, because the detached thread and the routine may end in either order.
  auto complete = std::make_shared<std::atomic<bool>>(false);
  std::thread([doFunc = std::move(doFunc), complete] {
    // An exception that leaves a thread function terminates the process, so everything is caught
    // and the flag below is still set.
    try {
      if (doFunc) doFunc();
    } catch (const std::exception& e) {
      Util::LogError(std::string("ThreadManager.Do: ") + e.what());
    } catch (...) {
      Util::LogError("ThreadManager.Do: unknown exception");
    }
    // The release store pairs with the acquire load in the loop, so onComplete sees everything
    // doFunc wrote.
    complete->store(true, std::memory_order_release);
  }).detach();
  while (!complete->load(std::memory_order_acquire)) co_await WaitForEndOfFrame();
  if (onComplete) onComplete();
}

Routine RunDownload(std::string url, std::string path, MessageFuncRef onComplete, MessageFuncRef onProgress) {
  // url is copied, not moved, because the log lines below still need it.
  auto d = ThreadDownloadFile::Start(url, path, std::move(onComplete), std::move(onProgress));
  while (!d->isComplete()) co_await WaitForEndOfFrame();
  const std::string error = d->error();
  if (!error.empty()) Util::Log("DownloadFile " + UrlForLog(url) + " faild!" + error);
  else Util::Log("DownloadFile finish!" + UrlForLog(url));
}

RoutineHandle OnMain(Routine routine) {
  Main* main = Main::Inst();
  if (!main) {
    Util::LogError("ThreadManager: no main component to run on");
    return {};
  }
  return main->StartRoutine(std::move(routine));
}

}  // namespace

RoutineHandle ThreadManager::Do(ThreadCallFunc doFunc, ThreadCallFunc onComplete) {
  return OnMain(RunDo(std::move(doFunc), std::move(onComplete)));
}

RoutineHandle ThreadManager::DownloadFile(const std::string& url, const std::string& path, MessageFuncRef onComplete,
                                          MessageFuncRef onProgress) {
  Util::Log("---DownloadFile " + UrlForLog(url) + " to " + path);
  return OnMain(RunDownload(url, path, std::move(onComplete), std::move(onProgress)));
}

}  // namespace hestrel
