/*
 * Gives close reasons their log names and supplies fallback handlers that only log a warning,
 * except that a request is also answered.
 */
#include "net/dispatcher.h"

#include "net/log.h"

namespace kesh {

std::string_view SessionCloseReasonName(SessionCloseReason reason) {
  switch (reason) {
    case SessionCloseReason::Stop: return "Stop";
    case SessionCloseReason::ClosedByRemotePeer: return "ClosedByRemotePeer";
    case SessionCloseReason::ReadError: return "ReadError";
    case SessionCloseReason::WriteError: return "WriteError";
    case SessionCloseReason::PackError: return "PackError";
    case SessionCloseReason::Replaced: return "Replaced";
  }
  // Reached by a value that none of the cases names.
  return "Unknown";
}

void DefaultDispatcher::OnRequest(const SessionPtr&, Bytes, ResultHandler answer) {
  Logger::Ins()->Warn("You should override OnRequest.");
  // An empty handler is skipped; otherwise the answer is given before OnRequest returns, so the
  // request does not stay open in a dispatcher without its own handler.
  if (answer) answer(Result(6));
}
void DefaultDispatcher::OnPush(const SessionPtr&, Bytes) { Logger::Ins()->Warn("You should override OnPush."); }
void DefaultDispatcher::OnClose(const SessionPtr&, SessionCloseReason) {
  Logger::Ins()->Warn("You should override OnClose.");
}
void DefaultDispatcher::OnOpen(const SessionPtr&) { Logger::Ins()->Warn("You should override OnOpen."); }
void DefaultDispatcher::OnError(const std::string&) { Logger::Ins()->Warn("You should override OnError."); }

}  // namespace kesh
