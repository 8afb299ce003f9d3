#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace kesh {

using Bytes = std::vector<std::uint8_t>;

// Outcome of a request: the peer's err passed through, or a local code
// (2 send failed or session closed, 4 empty data, 5 serial still pending).
struct Result {
  explicit Result(std::uint16_t err) : Err(err) {}
  Result(std::uint16_t err, Bytes data) : Err(err), Data(std::move(data)) {}
  std::uint16_t Err;
  std::optional<Bytes> Data;
};

using ResultHandler = std::function<void(const Result&)>;

enum class Pattern : std::uint8_t { Push = 0, Request = 1, Response = 2, Ping = 3, Pong = 4, Sub = 5, Unsub = 6, Pub = 7 };

enum class SessionCloseReason : std::int32_t {
  Stop = 0,
  ClosedByRemotePeer = 1,
  ReadError = 2,
  WriteError = 3,
  PackError = 4,
  Replaced = 5,
};

std::string_view SessionCloseReasonName(SessionCloseReason reason);

struct PingInfo {
  std::int64_t PingTime = 0;
  std::function<void(std::int32_t)> Callback;
};

}  // namespace kesh
