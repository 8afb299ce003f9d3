#pragma once

#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "net/command_connection.h"
#include "runtime/core/component.h"

namespace hestrel {

// Status codes carried in the command position of a "Socket" message.
struct Protocal {
  static constexpr std::int32_t Connect = -1;
  static constexpr std::int32_t Exception = -2;
  static constexpr std::int32_t Disconnect = -3;
};

// A script-driven client of the older command protocol. Scripts call it on
// the main thread; its connection runs on the socket completion threads, and
// every status and received command reaches the scripts as a "Socket"
// message (client, status or command, body) drained on the main thread.
class SocketClient : public kesh::ICommandListener, public std::enable_shared_from_this<SocketClient> {
 public:
  static constexpr std::uint16_t CMD_GAME_DATA = kesh::CommandProtocol::CMD_GAME_DATA;
  static constexpr std::uint16_t CMD_VOICE_DATA = kesh::CommandProtocol::CMD_VOICE_DATA;
  static constexpr std::size_t HEAD_BASE_LEN = kesh::CommandProtocol::HEAD_BASE_LEN;
  static constexpr std::size_t MAX_READ = kesh::CommandProtocol::MAX_READ;

  // What new connections run on. Set before connecting (tests swap in their
  // own threads and a clock they move).
  struct Services {
    kesh::IoThreads* io = nullptr;
    std::shared_ptr<kesh::IConnectTimers> timers;
    std::chrono::milliseconds connectWait{10000};
    std::size_t maxFrame = kesh::CommandProtocol::kDefaultMaxFrame;
  };
  static Services& Setup();
  static void ResetSetup();

  // Makes a client and makes it the current one.
  static std::shared_ptr<SocketClient> New();
  static std::shared_ptr<SocketClient> GetSocketClient();
  static void SetSocketClient(std::shared_ptr<SocketClient> client);

  SocketClient() = default;
  ~SocketClient() override;
  SocketClient(const SocketClient&) = delete;
  SocketClient& operator=(const SocketClient&) = delete;

  void Connect(const std::string& host, std::int32_t port);
  // Closes the current connection and opens a new one to the stored host
  // and port.
  void ReConnect();
  // Releases the connection; no message.
  void Close();
  // One frame; dropped without a word when not connected.
  void Send(std::uint16_t command, std::span<const std::uint8_t> body, std::uint8_t targetType, std::int32_t serverId = 0);
  void SendVoice(std::uint16_t command, std::span<const std::uint8_t> body, std::uint8_t targetType,
                 std::int32_t serverId = 0) {
    Send(command, body, targetType, serverId);
  }

  // The bytes of one frame: length, header (HEAD_BASE, or the game-data
  // header for target type 39), body.
  static std::vector<std::uint8_t> BuildFrame(std::uint16_t command, std::span<const std::uint8_t> body,
                                              std::uint8_t targetType, std::int32_t serverId);

  std::int32_t iSocketPort = 0;
  std::string iSocketAddress;
  // -1 not yet known, 0 failed, 1 connected; a later disconnect keeps it.
  std::atomic<std::int32_t> ConnectionStatus{-1};

 private:
  void OnConnected(kesh::CommandConnection& c) override;
  void OnConnectFailed(kesh::CommandConnection& c) override;
  void OnConnectTimedOut(kesh::CommandConnection& c) override;
  void OnFrame(kesh::CommandConnection& c, std::int32_t command, std::span<const std::uint8_t> body) override;
  void OnPeerClosed(kesh::CommandConnection& c) override;
  void OnFailed(kesh::CommandConnection& c, const std::string& text, int nativeError) override;

  // Posts (this, code, body) as a "Socket" message; under _lock, so nothing
  // of a replaced connection follows the replacement.
  void Post(std::int32_t code, std::any body = {});
  // Closes, then posts code: when `from` is still the connection, or always
  // when null. False when `from` was replaced or closed.
  bool CloseAndPost(const kesh::CommandConnection* from, std::int32_t code);
  // Close, post code, log "SocketErrorCode: " + text.
  void DisconnectStep(const kesh::CommandConnection* from, std::int32_t code, const std::string& text);
  // Close, post code, log the failure's text and its socket error number.
  void FailureStep(const kesh::CommandConnection* from, std::int32_t code, const std::string& text, int nativeError);

  std::mutex _lock;  // guards _connection; messages are posted under it
  std::shared_ptr<kesh::CommandConnection> _connection;
};

// A scene component that belongs with the command socket; its application
// quit step does nothing.
class EditorSocketClose : public Behaviour {
 public:
  void OnApplicationQuit() override {}
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }
};

}  // namespace hestrel
