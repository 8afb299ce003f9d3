#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kesh {

// The receive ring: despite its name a linear buffer that is compacted.
// Head is the first unread byte, Tail the first free one.
class CircularBuffer {
 public:
  explicit CircularBuffer(std::uint16_t capacity) : Buffer(capacity), Capacity(capacity) {}

  std::vector<std::uint8_t> Buffer;
  std::uint16_t Capacity;
  std::uint16_t Head = 0;
  std::uint16_t Tail = 0;

  std::uint16_t ReadableSize() const { return static_cast<std::uint16_t>(Tail - Head); }
  std::uint16_t WritableSize() const { return static_cast<std::uint16_t>(Capacity - Tail); }
  bool MoveByRead(std::size_t n) {
    if (n > ReadableSize()) return false;
    Head = static_cast<std::uint16_t>(Head + n);
    return true;
  }
  bool MoveByWrite(std::size_t n);
  // Less than a fifth of the buffer is free.
  bool Overload() const { return static_cast<float>(Capacity) * 0.2f > static_cast<float>(WritableSize()); }
  // Moves the unread bytes to the start.
  void Arrange();

  std::span<std::uint8_t> FreeTail() { return {Buffer.data() + Tail, WritableSize()}; }
  std::span<const std::uint8_t> Readable() const { return {Buffer.data() + Head, ReadableSize()}; }
};

}  // namespace kesh
