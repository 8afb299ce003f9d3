#pragma once

#include <memory>
#include <string>

#include "net/result.h"

namespace kesh {

class Session;
using SessionPtr = std::shared_ptr<Session>;

// Receiver of a session's events. Everything but OnError comes from a session
// on the loop thread; the client also reports its errors there.
class IDispatcher {
 public:
  virtual ~IDispatcher() = default;
  virtual void OnPush(const SessionPtr& session, Bytes data) = 0;
  // answer is to be called once, on the loop thread.
  virtual void OnRequest(const SessionPtr& session, Bytes data, ResultHandler answer) = 0;
  virtual void OnClose(const SessionPtr& session, SessionCloseReason reason) = 0;
  virtual void OnOpen(const SessionPtr& session) = 0;
  virtual void OnError(const std::string& message) = 0;
};

// The overridable base: warns for every event it is not told how to handle,
// and answers peer requests with 6 (no request handler).
class DefaultDispatcher : public IDispatcher {
 public:
  void OnRequest(const SessionPtr& session, Bytes data, ResultHandler answer) override;
  void OnPush(const SessionPtr& session, Bytes data) override;
  void OnClose(const SessionPtr& session, SessionCloseReason reason) override;
  void OnOpen(const SessionPtr& session) override;
  void OnError(const std::string& message) override;
};

}  // namespace kesh
