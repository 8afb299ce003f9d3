/*
 * Extends the readable range after a write and compacts the buffer, both by moving the two
 * offsets.
 */
#include "net/circular_buffer.h"

#include <cstring>

#include "net/log.h"

namespace kesh {

bool CircularBuffer::MoveByWrite(std::size_t n) {
  if (n > WritableSize()) {
    Logger::Ins()->Error("No enough space to write!");
    return false;
  }
  Tail = static_cast<std::uint16_t>(Tail + n);
  return true;
}

void CircularBuffer::Arrange() {
  const std::uint16_t unread = ReadableSize();
  // The ranges may overlap, hence memmove: with Head 3 and Tail 10, 7 bytes move down by 3.
  if (Head < Tail && Head > 0) std::memmove(Buffer.data(), Buffer.data() + Head, unread);
  Head = 0;
  Tail = unread;
}

}  // namespace kesh
