#include "net/session.h"

#include <stdexcept>

#include "net/framing.h"
#include "net/log.h"
#include "net/loop.h"

namespace kesh {

namespace {

// Reads the fixed fields of a message; running short is a read error.
class MessageReader {
 public:
  explicit MessageReader(std::span<const std::uint8_t> message) : _message(message) {}
  std::uint8_t U8() {
    Need(1);
    return _message[_at++];
  }
  std::uint16_t U16() {
    Need(2);
    auto value = static_cast<std::uint16_t>(_message[_at] | (_message[_at + 1] << 8));
    _at += 2;
    return value;
  }
  std::span<const std::uint8_t> Rest() const { return _message.subspan(_at); }

 private:
  void Need(std::size_t n) const {
    if (_message.size() - _at < n) throw std::out_of_range("Message too short for its pattern");
  }
  std::span<const std::uint8_t> _message;
  std::size_t _at = 0;
};

}  // namespace

SocketAsyncEventArgsPool& SocketAsyncEventArgsPool::Ins() {
  static SocketAsyncEventArgsPool pool;
  return pool;
}

std::unique_ptr<SendContext> SocketAsyncEventArgsPool::Pop() {
  if (auto context = _stack.TryPop()) {
    _held.fetch_sub((*context)->Buffer.capacity(), std::memory_order_acq_rel);
    return std::move(*context);
  }
  return std::make_unique<SendContext>();
}

void SocketAsyncEventArgsPool::Push(std::unique_ptr<SendContext> context) {
  if (!context) return;
  context->UserToken = nullptr;
  context->Buffer.clear();
  if (context->Buffer.capacity() > MaxKeptCapacity) Bytes().swap(context->Buffer);
  if (_stack.Count() >= MaxKept) return;
  _held.fetch_add(context->Buffer.capacity(), std::memory_order_acq_rel);
  _stack.Push(std::move(context));
}

Session::Session(std::unique_ptr<ITransport> socket, std::uint16_t id, std::shared_ptr<IDispatcher> dispatcher,
                 Loop& loop)
    : _dispatcher(dispatcher ? std::move(dispatcher) : std::make_shared<DefaultDispatcher>()),
      _watch(loop.Clock()),
      _id(id),
      _socket(std::move(socket)),
      _loop(&loop) {
  _watch.Start();
}

Session::~Session() = default;

SessionPtr Session::Create(std::unique_ptr<ITransport> socket, std::uint16_t id,
                           std::shared_ptr<IDispatcher> dispatcher, Loop& loop) {
  return SessionPtr(new Session(std::move(socket), id, std::move(dispatcher), loop));
}

SessionPtr Session::Create(std::unique_ptr<ITransport> socket, std::uint16_t id,
                           std::shared_ptr<IDispatcher> dispatcher) {
  return Create(std::move(socket), id, std::move(dispatcher), Loop::Ins());
}

std::string Session::Name() const { return Compose("{0}:{1}", "Session", _id); }

void Session::Start() {
  if (_started) return;  // a session opens once
  _started = true;
  // The transport runs the completions of buffered sends only while the
  // session lives, so they may hold it by a plain pointer.
  _buffered = _socket->EnableBufferedSends(weak_from_this(), [this](SocketError error) {
    // A send cut short by our own close is no news.
    if (Closed()) return;
    Logger::Ins()->Warn(SocketErrorName(error));
    Close(SessionCloseReason::WriteError);
  });
  _closeFlag.exchange(0, std::memory_order_acq_rel);
  ReceiveNext();
  _dispatcher->OnOpen(shared_from_this());
}

void Session::Close(SessionCloseReason reason) {
  int open = 0;
  if (!_closeFlag.compare_exchange_strong(open, 1, std::memory_order_acq_rel)) return;
  try {
    if (_socket) _socket->Close();
  } catch (const std::exception& error) {
    Logger::Ins()->Exception("Close", error);
  }
  auto self = shared_from_this();
  _loop->Enqueue([self, reason] {
    self->FailPending();
    self->_dispatcher->OnClose(self, reason);
  });
}

void Session::FailPending() {
  // Taken out first: a handler may call the session again, and its new
  // request fails on its own.
  auto requests = _requests.TakeAll();
  auto pings = std::move(_pings);
  _pings.clear();
  for (auto& [serial, handler] : requests) {
    if (handler) handler(Result(2));
  }
  for (auto& [serial, info] : pings) {
    if (info.Callback) info.Callback(PingFailed);
  }
}

bool Session::BuffersNow(std::size_t size) const {
  return _buffered && size <= Framing::SliceMax && !Closed() &&
         _socket->QueuedBytes() + Framing::FramedSize(size) <= SendQueueLimit && _socket->BufferedHere();
}

void Session::SendBuffered(std::span<const std::uint8_t> prefix, std::span<const std::uint8_t> data,
                           std::function<void(bool)>&& completion) {
  // A message of one slice goes straight into the transport's write buffer
  // behind its frame header: no context, no handler to allocate, and its
  // fixed fields need no buffer of their own either.
  const std::size_t field = prefix.size() + data.size() + 1;
  std::uint8_t head[3 + kMaxPrefix] = {static_cast<std::uint8_t>(field & 0xff), static_cast<std::uint8_t>(field >> 8), 1};
  for (std::size_t i = 0; i < prefix.size(); ++i) head[3 + i] = prefix[i];
  try {
    if (!_socket->SendBuffered(std::span(head, 3 + prefix.size()), data, std::move(completion))) {
      Logger::Ins()->Warn("Socket already closed! detail : {0}", "Session.Send");
    }
  } catch (const std::exception& error) {
    Logger::Ins()->Exception("Send", error);
    Close(SessionCloseReason::WriteError);
  }
}

void Session::Send(std::span<const std::uint8_t> message, std::function<void(bool)> completion) {
  if (!message.empty() && BuffersNow(message.size())) {
    SendBuffered({}, message, std::move(completion));
    return;
  }
  if (Closed() || message.empty()) {
    if (completion) completion(false);
    return;
  }
  if (_socket->QueuedBytes() + Framing::FramedSize(message.size()) > SendQueueLimit) {
    Logger::Ins()->Warn("Send queue over {0} bytes, closing!", SendQueueLimit);
    if (completion) completion(false);
    Close(SessionCloseReason::WriteError);
    return;
  }
  std::unique_ptr<SendContext> context = SocketAsyncEventArgsPool::Ins().Pop();
  if (!Framing::Cut(message, context->Buffer)) {
    // The countdown byte cannot express it; refused rather than corrupted.
    Logger::Ins()->Error("Message of {0} bytes needs more than {1} slices, not sent!", message.size(),
                         Framing::MaxSlices);
    SocketAsyncEventArgsPool::Ins().Push(std::move(context));
    if (completion) completion(false);
    return;
  }
  context->UserToken = std::move(completion);
  std::span<const std::uint8_t> bytes(context->Buffer);
  try {
    // The handler owns the context (and with it the bytes) until it runs;
    // a transport that refuses the send drops it, and the context with it.
    bool started = _socket->Send(bytes, SendDone(shared_from_this(), std::move(context)));
    if (!started) Logger::Ins()->Warn("Socket already closed! detail : {0}", "Session.Send");
  } catch (const std::exception& error) {
    Logger::Ins()->Exception("Send", error);
    Close(SessionCloseReason::WriteError);
  }
}

Session::SendDone::SendDone(const SendDone& other)
    : session(other.session), context(other.context ? std::make_unique<SendContext>(*other.context) : nullptr) {}

void Session::SendDone::operator()(SocketError error) {
  if (context) session->OnSendCompleted(std::move(context), error);
}

void Session::FinishSend(std::unique_ptr<SendContext> context, bool ok) {
  auto completion = std::move(context->UserToken);
  SocketAsyncEventArgsPool::Ins().Push(std::move(context));
  if (completion) completion(ok);
}

void Session::OnSendCompleted(std::unique_ptr<SendContext> context, SocketError error) {
  const bool ok = error == SocketError::Success;
  if (_loop->InLoopThread()) {
    // The loop runs the socket's completions itself: nothing to hand over.
    FinishSend(std::move(context), ok);
  } else {
    auto shared = std::make_shared<std::unique_ptr<SendContext>>(std::move(context));
    auto self = shared_from_this();
    _loop->Enqueue([self, shared, ok] { self->FinishSend(std::move(*shared), ok); });
  }
  // A send cut short by our own close is no news.
  if (!ok && !Closed()) {
    Logger::Ins()->Warn(SocketErrorName(error));
    Close(SessionCloseReason::WriteError);
  }
}

void Session::Request(std::span<const std::uint8_t> data, ResultHandler handler) {
  if (data.empty()) {
    if (handler) handler(Result(4));
    return;
  }
  const std::uint16_t serial = ++_serialSeed;
  if (!_requests.Add(serial, std::move(handler))) {
    if (handler) handler(Result(5));
    return;
  }
  const std::uint8_t prefix[] = {static_cast<std::uint8_t>(Pattern::Request), static_cast<std::uint8_t>(serial & 0xff),
                                 static_cast<std::uint8_t>(serial >> 8)};
  // A buffered send needs no completion: its failed write closes the
  // session, and the close answers every pending request.
  if (BuffersNow(sizeof prefix + data.size())) {
    SendBuffered(prefix, data, {});
    return;
  }
  Bytes& message = Scratch();
  message.assign(std::begin(prefix), std::end(prefix));
  message.insert(message.end(), data.begin(), data.end());
  // The completion runs while the session lives (inside Send, from a send
  // handler that holds the session).
  Send(message, [this, serial](bool ok) {
    if (ok) return;
    // Exactly one result: a response (or the close) that came first has
    // answered already; otherwise forget the request, so no late response
    // can answer it a second time.
    ResultHandler pending;
    if (!_requests.Take(serial, pending)) return;
    if (pending) pending(Result(2));
  });
}

Bytes& Session::Scratch() {
  _scratch.clear();
  return _scratch;
}

void Session::SendParts(std::span<const std::uint8_t> prefix, std::span<const std::uint8_t> data,
                        std::function<void(bool)> completion) {
  if (BuffersNow(prefix.size() + data.size())) {
    SendBuffered(prefix, data, std::move(completion));
    return;
  }
  Bytes& message = Scratch();
  message.assign(prefix.begin(), prefix.end());
  message.insert(message.end(), data.begin(), data.end());
  Send(message, std::move(completion));
}

void Session::Push(std::span<const std::uint8_t> data, std::function<void(bool)> completion) {
  const std::uint8_t prefix[] = {static_cast<std::uint8_t>(Pattern::Push)};
  SendParts(prefix, data, std::move(completion));
}

void Session::Response(std::uint16_t err, std::uint16_t serial, std::span<const std::uint8_t> data,
                       std::function<void(bool)> completion) {
  const std::uint8_t prefix[] = {static_cast<std::uint8_t>(Pattern::Response), static_cast<std::uint8_t>(serial & 0xff),
                                 static_cast<std::uint8_t>(serial >> 8), static_cast<std::uint8_t>(err & 0xff),
                                 static_cast<std::uint8_t>(err >> 8)};
  SendParts(prefix, data, std::move(completion));
}

void Session::Pong(std::uint8_t serial) {
  const std::uint8_t message[] = {static_cast<std::uint8_t>(Pattern::Pong), serial};
  Send(message, {});
}

void Session::Sub(std::string_view subject) {
  Bytes message;
  message.reserve(subject.size() + 1);
  message.push_back(static_cast<std::uint8_t>(Pattern::Sub));
  // 7-bit ASCII; every other character (one per UTF-16 unit, as the
  // servers count them) becomes '?'.
  for (std::size_t i = 0; i < subject.size();) {
    auto u = static_cast<unsigned char>(subject[i]);
    if (u < 0x80) {
      message.push_back(u);
      ++i;
      continue;
    }
    std::size_t length = u >= 0xF0 ? 4 : u >= 0xE0 ? 3 : u >= 0xC0 ? 2 : 1;
    message.push_back('?');
    if (length == 4) message.push_back('?');
    i += length;
    while (i < subject.size() && (static_cast<unsigned char>(subject[i]) & 0xC0) == 0x80) ++i;
  }
  Send(message, {});
}

void Session::Ping(std::function<void(std::int32_t)> handler) {
  const std::uint8_t serial = ++_pingSerialSeed;
  if (_pings.count(serial)) return;
  _pings.emplace(serial, PingInfo{_watch.ElapsedMilliseconds(), handler});
  ++KeepAliveCounter;
  const std::uint8_t message[] = {static_cast<std::uint8_t>(Pattern::Ping), serial};
  std::weak_ptr<Session> weak = weak_from_this();
  Send(message, [weak, serial, handler](bool ok) {
    if (ok) return;
    if (auto self = weak.lock()) {
      if (self->_pings.erase(serial) == 0) return;  // its pong came first
    }
    if (handler) handler(PingFailed);
  });
}

void Session::ReceiveNext() {
  if (Closed()) return;
  auto self = shared_from_this();
  _socket->Receive(_receiveBuffer.FreeTail(),
                   [self](SocketError error, std::size_t bytes) { self->OnReceived(error, bytes); });
}

void Session::OnReceived(SocketError error, std::size_t bytes) {
  if (Closed()) return;
  if (error != SocketError::Success) {
    Close(SessionCloseReason::ReadError);
    return;
  }
  if (bytes == 0) {
    Close(SessionCloseReason::ClosedByRemotePeer);
    return;
  }
  if (!_receiveBuffer.MoveByWrite(bytes)) {
    Close(SessionCloseReason::ReadError);
    return;
  }
  if (_loop->InLoopThread() && _extractor.Packages.empty()) {
    DispatchReceived();
    return;
  }
  // The ring is this thread's: the frames go over to the loop as copies.
  int count = 0;
  const bool failed = _extractor.Process(_receiveBuffer, count) == PackerError::Failed;
  _receiveBuffer.Arrange();
  auto self = shared_from_this();
  _loop->Enqueue([self, failed] { self->DispatchPackages(failed); });
}

void Session::DispatchReceived() {
  // Every message of one receive arrived at the same moment: one clock
  // reading serves them all.
  _receivedAt = _watch.ElapsedMilliseconds();
  _socket->Hold();
  std::span<const std::uint8_t> body;
  while (!Closed()) {
    const PackerError next = _extractor.Next(_receiveBuffer, body);
    // A length over the cap: what came whole before it was dispatched.
    if (next == PackerError::Failed) Close(SessionCloseReason::PackError);
    if (next != PackerError::Success) break;
    // A body gathered over receives is handed over with its buffer.
    Bytes gathered;
    Bytes* owned = nullptr;
    if (_extractor.Gathered()) {
      gathered = _extractor.TakeGathered();
      owned = &gathered;
    }
    DispatchBody(body, owned);
    _extractor.Recycle(std::move(gathered));
  }
  // The extractor leaves at most one byte of a split length field, so
  // compacting costs nothing and offers the next receive the whole ring: a
  // receive cut short by a nearly full tail would split the peer's batch of
  // answers, and with it this side's batch of follow-up writes.
  _receiveBuffer.Arrange();
  _socket->Release();
  ReceiveNext();
}

void Session::DispatchPackages(bool failed) {
  _receivedAt = _watch.ElapsedMilliseconds();
  _socket->Hold();
  while (!Closed() && !_extractor.Packages.empty()) {
    Bytes body = _extractor.Packages.take_front();
    DispatchBody(body, &body);
    _extractor.Recycle(std::move(body));
  }
  if (failed) Close(SessionCloseReason::PackError);
  _socket->Release();
  ReceiveNext();
}

void Session::DispatchBody(std::span<const std::uint8_t> body, Bytes* owned) {
  try {
    DispatchFrame(body, owned);
  } catch (const std::exception& error) {
    Logger::Ins()->Exception("Dispatch", error);
    Close(SessionCloseReason::ReadError);
  }
}

void Session::Own(std::span<const std::uint8_t> part, Bytes* owned, Bytes& out) {
  if (!owned) {
    _extractor.Copy(part, out);
    return;
  }
  // The part lies in the owned buffer: the buffer becomes the part.
  const auto skip = static_cast<std::ptrdiff_t>(part.data() - owned->data());
  owned->erase(owned->begin(), owned->begin() + skip);
  owned->resize(part.size());
  out = std::move(*owned);
}

void Session::DispatchFrame(std::span<const std::uint8_t> body, Bytes* owned) {
  if (body.empty()) throw std::out_of_range("Frame without countdown");
  const std::uint8_t countdown = body[0];
  if (countdown == 0) {
    Close(SessionCloseReason::PackError);
    _slices.clear();
    _sliceBytes = 0;
    return;
  }
  if (_slices.size() >= Framing::MaxSlices || _sliceBytes + body.size() - 1 > Framing::MaxMessage) {
    // A well-formed sender never gathers more; a peer that never ends its
    // message must not grow this without bound.
    Logger::Ins()->Warn("Message bigger than {0} slices, closing!", Framing::MaxSlices);
    Close(SessionCloseReason::PackError);
    _slices.clear();
    _sliceBytes = 0;
    return;
  }
  if (countdown == 1 && _slices.empty()) {
    // A message of one slice: the body after its countdown byte, as it is.
    try {
      DispatchMessage(body.subspan(1), owned);
    } catch (const std::exception& error) {
      Logger::Ins()->Exception("Dispatch", error);
    }
    return;
  }
  _sliceBytes += body.size() - 1;
  _slices.emplace_back();
  Own(body, owned, _slices.back());  // with its countdown byte
  if (countdown != 1) return;
  Bytes message;
  message.reserve(_sliceBytes);
  for (Bytes& slice : _slices) {
    message.insert(message.end(), slice.begin() + 1, slice.end());
    _extractor.Recycle(std::move(slice));
  }
  _slices.clear();
  _sliceBytes = 0;
  try {
    DispatchMessage(message, &message);
  } catch (const std::exception& error) {
    Logger::Ins()->Exception("Dispatch", error);
  }
}

void Session::DispatchMessage(std::span<const std::uint8_t> message, Bytes* owned) {
  _lastResponseTime = _receivedAt;
  MessageReader reader(message);
  const std::uint8_t pattern = reader.U8();
  if (pattern > 6) return;
  switch (static_cast<Pattern>(pattern)) {
    case Pattern::Push: {
      Bytes data;
      Own(reader.Rest(), owned, data);
      _dispatcher->OnPush(shared_from_this(), std::move(data));
      break;
    }
    case Pattern::Request: {
      const std::uint16_t serial = reader.U16();
      std::weak_ptr<Session> weak = weak_from_this();
      Bytes data;
      Own(reader.Rest(), owned, data);
      try {
        _dispatcher->OnRequest(shared_from_this(), std::move(data), [weak, serial](const Result& result) {
          if (auto self = weak.lock()) {
            static const Bytes none;
            self->Response(result.Err, serial, result.Data ? *result.Data : none);
          }
        });
      } catch (const std::exception& error) {
        Response(1, serial, {});
        Logger::Ins()->Exception("Pattern.Request", error);
      }
      break;
    }
    case Pattern::Response: {
      const std::uint16_t serial = reader.U16();
      const std::uint16_t err = reader.U16();
      MatchResponse(serial, err, reader.Rest(), owned);
      break;
    }
    case Pattern::Ping:
      Pong(reader.U8());
      break;
    case Pattern::Pong: {
      const std::uint8_t serial = reader.U8();
      auto found = _pings.find(serial);
      if (found != _pings.end()) {
        PingInfo info = std::move(found->second);
        _pings.erase(found);
        if (info.Callback) info.Callback(static_cast<std::int32_t>(_watch.ElapsedMilliseconds() - info.PingTime));
      }
      if (KeepAliveCounter >= 1) --KeepAliveCounter;
      break;
    }
    default:
      break;
  }
}

void Session::MatchResponse(std::uint16_t serial, std::uint16_t err, std::span<const std::uint8_t> data,
                            Bytes* owned) {
  ResultHandler handler;
  if (!_requests.Take(serial, handler)) {
    Logger::Ins()->Warn("{0} not exist in request pool", serial);
    return;
  }
  Result result(err, std::move(_resultData));
  Own(data, owned, *result.Data);
  if (handler) handler(result);
  // The handler saw the data through a const reference: its storage can
  // carry the next response's data (a large one is let go).
  Bytes& used = *result.Data;
  if (used.capacity() <= Framing::PackageMaxSize) {
    used.clear();
    _resultData = std::move(used);
  }
}

}  // namespace kesh
