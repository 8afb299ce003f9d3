/*
 * Runs a script's command socket: it builds frames, keeps one connection at a time and turns that
 * connection's callbacks into "Socket" messages. Connect stores the address and goes on to
 * ReConnect, which swaps in a fresh connection. A callback names the connection it came from and
 * is dropped once that is no longer _connection; _lock covers this test and the post together. A
 * client must be owned by a shared_ptr before it connects or posts, because weak_from_this and
 * shared_from_this depend on it.
 */
#include "net/script/socket_client.h"

#include <boost/asio/ip/address.hpp>

#include <stdexcept>

#include "base/byte_buffer.h"
#include "base/message_center.h"
#include "base/util.h"
#include "net/io_threads.h"

namespace hestrel {

namespace {

SocketClient::Services DefaultServices() {
  SocketClient::Services s;
  s.io = &kesh::IoThreads::Ins();
  // The timers are built on *s.io, so io has to be set first.
  s.timers = std::make_shared<kesh::AsioConnectTimers>(*s.io);
  return s;
}

// The current client. Made after the io threads, so it is gone before them
// at exit and its connection can still close.
struct Current {
  Current() : setup(DefaultServices()) {}
  std::mutex lock;
  std::shared_ptr<SocketClient> client;
  SocketClient::Services setup;
};

Current& current() {
  static Current c;
  return c;
}

}  // namespace

SocketClient::Services& SocketClient::Setup() { return current().setup; }

void SocketClient::ResetSetup() { current().setup = DefaultServices(); }

std::shared_ptr<SocketClient> SocketClient::New() {
  auto client = std::make_shared<SocketClient>();
  SetSocketClient(client);
  return client;
}

std::shared_ptr<SocketClient> SocketClient::GetSocketClient() {
  std::lock_guard g(current().lock);
  return current().client;
}

// previous is declared before the guard and so destroyed after it: if this was the last reference,
// the old client's destructor closes its connection with the lock already released.
void SocketClient::SetSocketClient(std::shared_ptr<SocketClient> client) {
  std::shared_ptr<SocketClient> previous;
  std::lock_guard g(current().lock);
  previous = std::exchange(current().client, std::move(client));
}

// The connection was given only a weak reference to its client, so it does not keep the client
// alive and has to be closed here.
SocketClient::~SocketClient() {
  if (_connection) _connection->Close();
}

std::vector<std::uint8_t> SocketClient::BuildFrame(std::uint16_t command, std::span<const std::uint8_t> body,
                                                   std::uint8_t targetType, std::int32_t serverId) {
  const bool gameData = targetType == kesh::CommandProtocol::NODE_TYPE_GD;
  const std::size_t head = gameData ? kesh::CommandProtocol::GAME_DATA_HEAD_LEN : HEAD_BASE_LEN;
  ByteBuffer frame;
  frame.WriteInt(static_cast<std::int32_t>(head + body.size()));
  // Game data carries the full serverId and puts the command after CMD_GAME_DATA. The other form
  // has 16 bits for serverId, so 65537 would go out as 1.
  if (gameData) {
    frame.WriteByte(kesh::CommandProtocol::NODE_TYPE_GS);
    frame.WriteInt(serverId);
    frame.WriteInt(0);
    frame.WriteShort(CMD_GAME_DATA);
    frame.WriteInt(command);
  } else {
    frame.WriteByte(targetType);
    frame.WriteShort(static_cast<std::uint16_t>(serverId));
    frame.WriteShort(0);
    frame.WriteInt(0);
    frame.WriteShort(command);
  }
  std::vector<std::uint8_t> bytes = frame.ToBytes();
  bytes.insert(bytes.end(), body.begin(), body.end());
  return bytes;
}

void SocketClient::Connect(const std::string& host, std::int32_t port) {
  iSocketAddress = host;
  iSocketPort = port;
  ReConnect();
}

void SocketClient::ReConnect() {
  std::string ip;
  if (!Util::ParseIpFromHost(iSocketAddress, ip)) {
    DisconnectStep(nullptr, Protocal::Exception, "Parse ip from " + iSocketAddress + " failed");
    return;
  }
  try {
    // Checked before the cast to 16 bits below, which would turn 65536 into port 0.
    if (iSocketPort < 0 || iSocketPort > 65535) throw std::out_of_range("port " + std::to_string(iSocketPort) + " is out of range");
    const auto address = boost::asio::ip::make_address(ip);
    const Services& s = Setup();
    kesh::CommandConnection::Settings settings;
    settings.connectWait = s.connectWait;
    settings.maxFrame = s.maxFrame;
    auto next = kesh::CommandConnection::Create(*s.io, *s.timers, weak_from_this(), settings);
    std::shared_ptr<kesh::CommandConnection> previous;
    {
      // The status is reset under the same lock as the swap, so a late OnConnected from the old
      // connection cannot mark the new one as connected.
      std::lock_guard g(_lock);
      previous = std::exchange(_connection, next);
      ConnectionStatus = -1;
    }
    // Whatever the old connection still has under way ends with it.
    if (previous) previous->Close();
    next->Start(address, static_cast<std::uint16_t>(iSocketPort));
  } catch (const std::exception& e) {
    Util::Log("Socket ReConnect");
    // A null source skips the identity test, so whichever connection is in place gets closed, and
    // the script still hears of the failure if there is none.
    FailureStep(nullptr, Protocal::Exception, e.what(), 0);
  }
}

void SocketClient::Close() {
  std::shared_ptr<kesh::CommandConnection> closing;
  {
    std::lock_guard g(_lock);
    closing = std::move(_connection);
  }
  if (closing) closing->Close();
}

void SocketClient::Send(std::uint16_t command, std::span<const std::uint8_t> body, std::uint8_t targetType,
                        std::int32_t serverId) {
  // The copy keeps the connection alive through the send even if Close or ReConnect drops it
  // meanwhile, and the frame is built without holding _lock.
  std::shared_ptr<kesh::CommandConnection> connection;
  {
    std::lock_guard g(_lock);
    connection = _connection;
  }
  if (!connection || !connection->Connected()) return;
  connection->Send(BuildFrame(command, body, targetType, serverId));
}

void SocketClient::Post(std::int32_t code, std::any body) {
  MessageCenter::Post(std::string(MessageNames::Socket), MessageArgs{shared_from_this(), code, std::move(body)});
}

// Detaching and posting share one lock, so later callbacks from this connection no longer match
// and post nothing after the final code. Close runs once the lock is released, as the callbacks
// take it too. If ReConnect has put B in place of A, a failure from A returns false: B stays open
// and nothing is posted or logged.
bool SocketClient::CloseAndPost(const kesh::CommandConnection* from, std::int32_t code) {
  std::shared_ptr<kesh::CommandConnection> closing;
  {
    std::lock_guard g(_lock);
    if (from && _connection.get() != from) return false;
    closing = std::move(_connection);
    Post(code);
  }
  if (closing) closing->Close();
  return true;
}

void SocketClient::DisconnectStep(const kesh::CommandConnection* from, std::int32_t code, const std::string& text) {
  if (CloseAndPost(from, code)) Util::Log("SocketErrorCode: " + text);
}

void SocketClient::FailureStep(const kesh::CommandConnection* from, std::int32_t code, const std::string& text,
                               int nativeError) {
  if (!CloseAndPost(from, code)) return;
  // With text "reset" and error 104 the log reads "reset SocketErrorCode: 104"; with 0 it is just
  // "reset".
  Util::Log(nativeError ? text + " SocketErrorCode: " + std::to_string(nativeError) : text);
}

void SocketClient::OnConnected(kesh::CommandConnection& c) {
  std::lock_guard g(_lock);
  if (_connection.get() != &c) return;
  ConnectionStatus = 1;
  Post(Protocal::Connect);
}

// A quick failure: the connection object stays (not connected) until the
// next ReConnect or Close, and nothing is logged.
void SocketClient::OnConnectFailed(kesh::CommandConnection& c) {
  std::lock_guard g(_lock);
  if (_connection.get() != &c) return;
  ConnectionStatus = 0;
  Post(Protocal::Exception);
}

void SocketClient::OnConnectTimedOut(kesh::CommandConnection& c) {
  // A status of 0 or 1 means the attempt has already ended, so the timeout counts only while it is
  // -1. It leaves the status at -1.
  if (ConnectionStatus >= 0) return;
  FailureStep(&c, Protocal::Exception, "Socket Connect Timeout.", 0);
}

void SocketClient::OnFrame(kesh::CommandConnection& c, std::int32_t command, std::span<const std::uint8_t> body) {
  std::lock_guard g(_lock);
  // The body is copied because the message is drained later on the main thread, after this
  // callback has returned.
  if (_connection.get() == &c) Post(command, std::vector<std::uint8_t>(body.begin(), body.end()));
}

void SocketClient::OnPeerClosed(kesh::CommandConnection& c) { DisconnectStep(&c, Protocal::Disconnect, "bytesRead < 1"); }

void SocketClient::OnFailed(kesh::CommandConnection& c, const std::string& text, int nativeError) {
  FailureStep(&c, Protocal::Exception, text, nativeError);
}

}  // namespace hestrel
