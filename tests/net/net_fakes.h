/*
 * Lets a test play the remote end of a session without a socket. The session talks to a
 * FakeTransport, which keeps its state in a FakeWire that the test also holds: the test feeds
 * bytes into the pending receive and reads back what was sent. What the session then reports lands
 * as text in the RecordingDispatcher and, through Logger, in the RecordingLog. Each double guards
 * its records with its own mutex, and the wire runs handlers only after releasing its lock, since
 * a handler may call straight back into the transport.
 */
#pragma once

// Test doubles for the network package: a log that records its lines, a
// transport whose receives and sends the test drives, and a dispatcher that
// records what it is told.

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/dispatcher.h"
#include "net/log.h"
#include "net/session.h"
#include "net/transport.h"

namespace kesh::test {

inline std::string Hex(std::span<const std::uint8_t> bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ' ';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// Pairs up hex digits of either case and skips every other character, so "0a-FF" gives 0A FF. A
// last digit without a partner is dropped.
inline Bytes Unhex(std::string_view text) {
  Bytes out;
  int high = -1;
  for (char c : text) {
    int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<std::uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return out;
}

class RecordingLog : public ILog {
 public:
  void Debug(std::string_view m) override { Add("[Debug] ", m); }
  void Error(std::string_view m) override { Add("[Error] ", m); }
  void Fatal(std::string_view m) override { Add("[Fatal] ", m); }
  void Warn(std::string_view m) override { Add("[Warn] ", m); }
  void Exception(std::string_view m, const std::exception& e) override {
    Add("[Exception] ", Compose("{0}:{1}:{2}", m, InnerMessage(e), ErrorTrace(e)));
  }
  using ILog::Error;
  using ILog::Fatal;
  using ILog::Warn;

  std::vector<std::string> Lines() const {
    std::lock_guard g(_lock);
    return _lines;
  }
  // Matches a whole line, level tag included, as in "[Error] text"; use HasPrefix when the end of
  // the line varies.
  bool Has(std::string_view line) const {
    std::lock_guard g(_lock);
    return std::find(_lines.begin(), _lines.end(), line) != _lines.end();
  }
  bool HasPrefix(std::string_view prefix) const {
    std::lock_guard g(_lock);
    for (const auto& l : _lines)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
  void Clear() {
    std::lock_guard g(_lock);
    _lines.clear();
  }

 private:
  void Add(const char* level, std::string_view m) {
    std::lock_guard g(_lock);
    _lines.push_back(std::string(level) + std::string(m));
  }
  mutable std::mutex _lock;
  std::vector<std::string> _lines;
};

// Installs a RecordingLog for the scope of a test.
class ScopedLog {
 public:
  ScopedLog() : log(std::make_shared<RecordingLog>()) { Logger::SetIns(log); }
  ~ScopedLog() { Logger::SetIns(nullptr); }
  RecordingLog* operator->() const { return log.get(); }
  std::shared_ptr<RecordingLog> log;
};

// What the test sees of a FakeTransport; shared so it outlives the session.
struct FakeWire {
  // Complete and FailAtOnce record the bytes and call the handler before Send returns, with
  // Success or ConnectionReset. Defer records them and queues the handler for FinishDeferred.
  // Disposed returns false and Throw throws; both record nothing and never call the handler.
  enum class SendMode { Complete, Defer, FailAtOnce, Disposed, Throw };

  std::mutex lock;
  // Borrowed from whoever posted the receive, so it is written only while receiveDone is set.
  std::span<std::uint8_t> receiveBuffer;
  ITransport::ReceiveHandler receiveDone;
  int receivesPosted = 0;
  Bytes sent;
  std::vector<Bytes> sends;
  std::deque<ITransport::SendHandler> deferred;
  SendMode mode = SendMode::Complete;
  int closes = 0;

  bool HasReceive() {
    std::lock_guard g(lock);
    return static_cast<bool>(receiveDone);
  }
  std::size_t Offered() {
    std::lock_guard g(lock);
    return receiveDone ? receiveBuffer.size() : 0;
  }
  // Completes the pending receive with as much of bytes as it was offered;
  // returns how many were taken (0 when no receive was pending).
  std::size_t Feed(std::span<const std::uint8_t> bytes) {
    ITransport::ReceiveHandler done;
    std::size_t n;
    {
      std::lock_guard g(lock);
      if (!receiveDone) return 0;
      n = std::min(bytes.size(), receiveBuffer.size());
      std::memcpy(receiveBuffer.data(), bytes.data(), n);
      // The handler is taken out under the lock but called after it: it may post the next receive,
      // and locking this mutex twice on one thread would hang.
      done = std::move(receiveDone);
      // A moved-from handler is not sure to be empty, and an empty one is how "no receive pending"
      // is told.
      receiveDone = nullptr;
    }
    done(SocketError::Success, n);
    // May be less than was given: with 10 bytes for a buffer of 4 it returns 4, and the caller
    // feeds the other 6 once a new receive is posted.
    return n;
  }
  // Ends the pending receive with a chosen error and copies no bytes, whatever n says. False means
  // there was nothing to end.
  bool Complete(SocketError error, std::size_t n = 0) {
    ITransport::ReceiveHandler done;
    {
      std::lock_guard g(lock);
      if (!receiveDone) return false;
      done = std::move(receiveDone);
      receiveDone = nullptr;
    }
    done(error, n);
    return true;
  }
  // Answers one deferred send per call, oldest first, and does nothing when none is waiting.
  void FinishDeferred(SocketError error) {
    ITransport::SendHandler done;
    {
      std::lock_guard g(lock);
      if (deferred.empty()) return;
      done = std::move(deferred.front());
      deferred.pop_front();
    }
    done(error);
  }
  std::string SentHex() {
    std::lock_guard g(lock);
    return Hex(sent);
  }
  void ClearSent() {
    std::lock_guard g(lock);
    sent.clear();
    sends.clear();
  }
};

class FakeTransport : public ITransport {
 public:
  explicit FakeTransport(std::shared_ptr<FakeWire> wire) : _wire(std::move(wire)) {}
  // Only stores the request; it completes when the test calls Feed or Complete, or on Close. A
  // second call before that replaces the first handler without calling it.
  void Receive(std::span<std::uint8_t> buffer, ReceiveHandler done) override {
    std::lock_guard g(_wire->lock);
    _wire->receiveBuffer = buffer;
    _wire->receiveDone = std::move(done);
    ++_wire->receivesPosted;
  }
  bool Send(std::span<const std::uint8_t> bytes, SendHandler done) override {
    FakeWire::SendMode mode;
    {
      std::lock_guard g(_wire->lock);
      mode = _wire->mode;
      if (mode == FakeWire::SendMode::Disposed) return false;
      if (mode == FakeWire::SendMode::Throw) throw std::runtime_error("send refused");
      _wire->sent.insert(_wire->sent.end(), bytes.begin(), bytes.end());
      _wire->sends.emplace_back(bytes.begin(), bytes.end());
      if (mode == FakeWire::SendMode::Defer) {
        _wire->deferred.push_back(std::move(done));
        return true;
      }
    }
    // Runs inside the caller's Send, so the caller sees its handler finish before it gets the
    // return value.
    done(mode == FakeWire::SendMode::Complete ? SocketError::Success : SocketError::ConnectionReset);
    return true;
  }
  // Like a real socket, closing cancels the pending receive.
  void Close() override {
    ReceiveHandler cancelled;
    {
      std::lock_guard g(_wire->lock);
      ++_wire->closes;
      // Taking the handler out makes it run at most once: a second Close only adds to the count.
      // Deferred sends stay queued and are not cancelled.
      cancelled = std::move(_wire->receiveDone);
      _wire->receiveDone = nullptr;
    }
    if (cancelled) cancelled(SocketError::OperationAborted, 0);
  }

 private:
  std::shared_ptr<FakeWire> _wire;
};

// Turns each callback into a line such as "push 01 0A" or "open", in the order they arrive, so a
// test can compare whole sequences.
class RecordingDispatcher : public IDispatcher {
 public:
  void OnPush(const SessionPtr&, Bytes data) override {
    // Thrown before anything is recorded, so a failed push leaves no event; a failed request does
    // leave one, as it is recorded first.
    if (throwOnPush) throw std::runtime_error("push handler failed");
    // Add takes _lock itself, so it has to come before the guard below.
    Add("push " + Hex(data));
    std::lock_guard g(_lock);
    pushes.push_back(std::move(data));
  }
  void OnRequest(const SessionPtr&, Bytes data, ResultHandler answer) override {
    Add("request " + Hex(data));
    if (throwOnRequest) throw std::runtime_error("request handler failed");
    // Echoes the request's own bytes back with code 0, before OnRequest returns.
    if (answer) answer(Result(0, data));
  }
  void OnClose(const SessionPtr&, SessionCloseReason reason) override {
    Add("close " + std::string(SessionCloseReasonName(reason)));
  }
  void OnOpen(const SessionPtr&) override { Add("open"); }
  void OnError(const std::string& message) override { Add("error " + message); }

  std::vector<std::string> Events() const {
    std::lock_guard g(_lock);
    return _events;
  }
  int Count(std::string_view event) const {
    std::lock_guard g(_lock);
    return static_cast<int>(std::count(_events.begin(), _events.end(), event));
  }

  bool throwOnPush = false;
  bool throwOnRequest = false;
  std::vector<Bytes> pushes;

 private:
  void Add(std::string e) {
    std::lock_guard g(_lock);
    _events.push_back(std::move(e));
  }
  mutable std::mutex _lock;
  std::vector<std::string> _events;
};

}  // namespace kesh::test
