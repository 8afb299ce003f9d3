/*
 * Carries the counted records, the growth of the writer's block and the error paths of a binary
 * stream. Counted records write or read a count first and then move their bytes with Put or Take.
 * The write and read cursors are separate pairs, and a mode leaves the other pair null. A
 * fixed-size access in the wrong mode therefore finds no room and ends in Grow or FailRead, which
 * throw according to the mode.
 */
#include "base/byte_buffer.h"

#include <algorithm>
#include <limits>
#include <new>

#include <fmt/format.h>

namespace hestrel {

namespace {

// The first write of 4 bytes asks for max(0, 4, 256) = 256 bytes; later growth at least doubles
// that.
constexpr std::size_t kMinCapacity = 256;

std::uint32_t Swap(std::uint32_t v) { return __builtin_bswap32(v); }
std::uint64_t Swap(std::uint64_t v) { return __builtin_bswap64(v); }

}  // namespace

ByteBuffer::ByteBuffer(Bytes bytes)
    : ByteBuffer(std::make_shared<const Bytes>(std::move(bytes))) {}

// The default member initializers have already made this an empty writer, so the assignment works
// on defined members.
ByteBuffer::ByteBuffer(ByteBuffer&& other) noexcept { *this = std::move(other); }

ByteBuffer& ByteBuffer::operator=(ByteBuffer&& other) noexcept {
  // Without this test a self-move would reach other.Close() and drop its own bytes.
  if (this != &other) {
    mode_ = other.mode_;
    // Moving the owner hands over the same block, so the raw cursors copied beside it stay valid.
    buf_ = std::move(other.buf_);
    wcur_ = other.wcur_;
    wend_ = other.wend_;
    owned_ = std::move(other.owned_);
    rcur_ = other.rcur_;
    rend_ = other.rend_;
    other.Close();
  }
  return *this;
}

void ByteBuffer::WriteFloat(float v) {
  // The swap followed by a little-endian store gives big-endian bytes: 1.0f is 0x3F800000 and is
  // written as 3F 80 00 00.
  PutLe(Swap(std::bit_cast<std::uint32_t>(v)), "WriteFloat");
}

void ByteBuffer::WriteDouble(double v) {
  PutLe(Swap(std::bit_cast<std::uint64_t>(v)), "WriteDouble");
}

void ByteBuffer::WriteString(std::string_view utf8) {
  CheckWriter("WriteString");
  // Tested before the count goes out, so a refused string leaves no half record behind.
  if (utf8.size() > std::numeric_limits<std::uint16_t>::max()) {
    throw ByteBufferError("WriteString",
                          fmt::format("the string is {} bytes of UTF-8, more than the 65535 a string can hold",
                                      utf8.size()));
  }
  PutLe(static_cast<std::uint16_t>(utf8.size()), "WriteString");
  Put(utf8.data(), utf8.size(), "WriteString");
}

void ByteBuffer::WriteBytes(std::span<const std::uint8_t> bytes) {
  PutCount(bytes.size(), "WriteBytes");
  Put(bytes.data(), bytes.size(), "WriteBytes");
}

void ByteBuffer::WriteBuffer(std::string_view bytes) {
  PutCount(bytes.size(), "WriteBuffer");
  Put(bytes.data(), bytes.size(), "WriteBuffer");
}

std::uint8_t ByteBuffer::ReadByte() { return *Take(1, "ReadByte"); }

float ByteBuffer::ReadFloat() {
  return std::bit_cast<float>(Swap(GetLe<std::uint32_t>("ReadFloat")));
}

double ByteBuffer::ReadDouble() {
  return std::bit_cast<double>(Swap(GetLe<std::uint64_t>("ReadDouble")));
}

std::string ByteBuffer::ReadString() {
  // A record cut short leaves the position where the record began.
  const std::uint8_t* start = rcur_;
  const std::size_t n = GetLe<std::uint16_t>("ReadString");
  // With a count of 10 and 4 bytes behind it, the cursor goes back over the count and the error
  // says 12 needed, 6 left.
  if (Left() < n) {
    rcur_ = start;
    FailRead(mode_, "ReadString", n + 2, Left());
  }
  const auto* p = Take(n, "ReadString");
  return std::string(reinterpret_cast<const char*>(p), n);
}

ByteBuffer::Bytes ByteBuffer::ReadBytes() {
  const std::size_t n = TakeCount("ReadBytes");
  const auto* p = Take(n, "ReadBytes");
  return Bytes(p, p + n);
}

std::string ByteBuffer::ReadBuffer() {
  const std::size_t n = TakeCount("ReadBuffer");
  const auto* p = Take(n, "ReadBuffer");
  return std::string(reinterpret_cast<const char*>(p), n);
}

ByteBuffer::Bytes ByteBuffer::ToBytes() const {
  // A reader's write pointers are null, so without this check it would return an empty array
  // instead of an error.
  CheckWriter("ToBytes");
  return Bytes(buf_.get(), wcur_);
}

void ByteBuffer::Flush() const { CheckWriter("Flush"); }

void ByteBuffer::Close() {
  mode_ = Mode::Closed;
  buf_.reset();
  wcur_ = wend_ = nullptr;
  owned_.reset();
  rcur_ = rend_ = nullptr;
}

std::pair<std::uint8_t*, std::size_t> ByteBuffer::Grow(Mode mode, std::uint8_t* data, std::size_t size,
                                                       std::size_t capacity, std::size_t n,
                                                       const char* op) {
  if (mode != Mode::Writer) FailMode(mode, op);
  // Keeps size + n below from wrapping around.
  if (n > std::numeric_limits<std::size_t>::max() / 2 - size)
    throw ByteBufferError(op, "the buffer cannot grow that large");
  // With capacity 256, 250 bytes written and 1000 more wanted, this is max(512, 1250, 256) = 1250.
  const std::size_t wanted = std::max({capacity * 2, size + n, kMinCapacity});
  // realloc often grows in place, which saves copying what is written.
  auto* grown = static_cast<std::uint8_t*>(std::realloc(data, wanted));
  // A failed realloc leaves the old block alone and Reserve has not released it yet, so the bytes
  // written so far survive the exception.
  if (grown == nullptr) throw std::bad_alloc();
  return {grown, wanted};
}

std::size_t ByteBuffer::TakeCount(const char* op) {
  const std::uint8_t* start = rcur_;
  const std::int32_t n = GetLe<std::int32_t>(op);
  // Must precede the cast to size_t, which would turn -1 into a huge count.
  if (n < 0) {
    rcur_ = start;
    throw ByteBufferError(op, fmt::format("the byte count {} is negative", n));
  }
  if (Left() < static_cast<std::size_t>(n)) {
    rcur_ = start;
    FailRead(mode_, op, static_cast<std::size_t>(n) + 4, Left());
  }
  return static_cast<std::size_t>(n);
}

void ByteBuffer::PutCount(std::size_t n, const char* op) {
  CheckWriter(op);
  if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    throw ByteBufferError(op, fmt::format("{} bytes are more than a 32-bit count can hold", n));
  }
  PutLe(static_cast<std::int32_t>(n), op);
}

void ByteBuffer::FailMode(Mode mode, const char* op) {
  const char* why = mode == Mode::Closed   ? "the buffer is closed"
                    : mode == Mode::Reader ? "the buffer is a reader"
                                           : "the buffer is a writer";
  throw ByteBufferError(op, why);
}

void ByteBuffer::FailRead(Mode mode, const char* op, std::size_t need, std::size_t left) {
  // Writers and closed buffers arrive here through their null read cursors, so the mode is
  // reported before any shortage.
  if (mode != Mode::Reader) FailMode(mode, op);
  throw ByteBufferError(op, fmt::format("read past the end of the data ({} bytes needed, {} left)", need, left));
}

}  // namespace hestrel
