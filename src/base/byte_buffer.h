#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace hestrel {

// Raised for every misuse of a ByteBuffer: a read past the end, a call in the
// wrong mode, a call after Close, a value the format cannot hold. what() is
// the reason alone ("read past the end of the data ..."); op() names the call,
// so the script layer can put its own "Hestrel.ByteBuffer.ReadInt: " before it.
class ByteBufferError : public std::runtime_error {
 public:
  ByteBufferError(const char* op, const std::string& reason) : std::runtime_error(reason), op_(op) {}
  const char* op() const { return op_; }

 private:
  const char* op_;
};

// The binary stream that scripts and the command socket build and take apart
// message bodies with. An instance is a writer (empty, growing) or a reader
// (over given bytes) for its whole life.
//
// Integers are little-endian; floats and doubles are written with their bytes
// reversed (big-endian); strings are a 16-bit byte count and UTF-8; byte
// arrays are a signed 32-bit count and the bytes.
class ByteBuffer {
 public:
  using Bytes = std::vector<std::uint8_t>;

  // A writer over an empty growable stream.
  ByteBuffer() = default;
  // A reader over exactly these bytes; it takes them without copying.
  explicit ByteBuffer(Bytes bytes);
  // A reader sharing bytes that someone else also holds (no copy).
  explicit ByteBuffer(std::shared_ptr<const Bytes> bytes)
      : mode_(Mode::Reader), owned_(bytes ? std::move(bytes) : std::make_shared<const Bytes>()) {
    rcur_ = owned_->data();
    rend_ = rcur_ + owned_->size();
  }

  // Inline even on unwinding paths: called out of line, it would take the
  // address of a local buffer, which then keeps its cursors in memory.
  [[gnu::always_inline]] ~ByteBuffer() {}
  // A moved-from buffer is closed.
  ByteBuffer(ByteBuffer&& other) noexcept;
  ByteBuffer& operator=(ByteBuffer&& other) noexcept;
  ByteBuffer(const ByteBuffer&) = delete;
  ByteBuffer& operator=(const ByteBuffer&) = delete;

  bool IsReader() const { return mode_ == Mode::Reader; }
  bool IsWriter() const { return mode_ == Mode::Writer; }
  bool IsClosed() const { return mode_ == Mode::Closed; }

  void WriteByte(std::uint8_t v) { PutLe(v, "WriteByte"); }
  void WriteShort(std::uint16_t v) { PutLe(v, "WriteShort"); }
  void WriteInt(std::int32_t v) { PutLe(v, "WriteInt"); }
  void WriteLong(std::int64_t v) { PutLe(v, "WriteLong"); }
  void WriteFloat(float v);
  void WriteDouble(double v);
  // Refuses (and writes nothing) when the UTF-8 text is longer than 65,535
  // bytes: the 16-bit count could not describe it.
  void WriteString(std::string_view utf8);
  void WriteBytes(std::span<const std::uint8_t> bytes);
  // Same layout as WriteBytes; scripts hand their binary strings here.
  void WriteBuffer(std::string_view bytes);

  std::uint8_t ReadByte();
  std::uint16_t ReadShort() { return GetLe<std::uint16_t>("ReadShort"); }
  std::int32_t ReadInt() { return GetLe<std::int32_t>("ReadInt"); }
  std::int64_t ReadLong() { return GetLe<std::int64_t>("ReadLong"); }
  float ReadFloat();
  double ReadDouble();
  std::string ReadString();
  Bytes ReadBytes();
  // The bytes of one ReadBytes record, as a binary-safe string for scripts.
  std::string ReadBuffer();

  // A copy of every byte written so far; the writer stays usable.
  Bytes ToBytes() const;
  // Writes go straight to memory, so this only checks the mode.
  void Flush() const;
  // Releases the bytes; every later call fails.
  void Close();

  // Bytes written so far (writer) or bytes not yet read (reader).
  std::size_t Size() const {
    return mode_ == Mode::Writer ? Written() : mode_ == Mode::Reader ? Left() : 0;
  }

 private:
  enum class Mode : std::uint8_t { Writer, Reader, Closed };

  struct FreeBytes {
    void operator()(std::uint8_t* p) const { std::free(p); }
  };

  // A store of T's own type, so the compiler knows it cannot change the
  // cursor members and keeps them in registers across a run of writes (a
  // byte store could alias them, and every write would then wait on the
  // previous one's cursor store).
  template <class T>
  static void StoreUnaligned(std::uint8_t* p, T v) {
    using U [[gnu::aligned(1)]] = T;
    *reinterpret_cast<U*>(p) = v;
  }

  template <class T>
  void PutLe(T v, const char* op) {
    // Every target we build for is little-endian: the native layout is the
    // wire layout.
    static_assert(std::endian::native == std::endian::little);
    // Compared as addresses so the check folds into the cursor step.
    if (Addr(wcur_) + sizeof v > Addr(wend_)) [[unlikely]]
      Reserve(sizeof v, op);
    StoreUnaligned(wcur_, v);
    wcur_ += sizeof v;
  }

  template <class T>
  T GetLe(const char* op) {
    const std::uint8_t* p = rcur_;
    if (Addr(p) + sizeof(T) > Addr(rend_)) [[unlikely]]
      FailRead(mode_, op, sizeof(T), Left());
    rcur_ = p + sizeof(T);
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
  }

  // A reader or a closed buffer has no room, so the mode is only checked on
  // the slow path.
  static std::uintptr_t Addr(const std::uint8_t* p) { return reinterpret_cast<std::uintptr_t>(p); }

  void Put(const void* src, std::size_t n, const char* op) {
    if (static_cast<std::size_t>(wend_ - wcur_) < n) [[unlikely]]
      Reserve(n, op);
    if (n == 0) return;  // an empty span may carry a null pointer
    std::memcpy(wcur_, src, n);
    wcur_ += n;
  }

  // A writer or a closed buffer has nothing to read, likewise.
  const std::uint8_t* Take(std::size_t n, const char* op) {
    if (static_cast<std::size_t>(rend_ - rcur_) < n) [[unlikely]]
      FailRead(mode_, op, n, Left());
    const std::uint8_t* p = rcur_;
    rcur_ += n;
    return p;
  }

  // Makes room for n more bytes. The work is done by a static function that
  // is handed values, not `this`, so a buffer in the caller's frame does not
  // escape and its cursors stay in registers.
  [[gnu::always_inline]] void Reserve(std::size_t n, const char* op) {
    const std::size_t size = Written();
    const auto [data, capacity] =
        Grow(mode_, buf_.get(), size, static_cast<std::size_t>(wend_ - buf_.get()), n, op);
    (void)buf_.release();  // realloc has taken over (or kept) the old block
    buf_.reset(data);
    wcur_ = data + size;
    wend_ = data + capacity;
  }
  std::size_t TakeCount(const char* op);
  void PutCount(std::size_t n, const char* op);
  void CheckWriter(const char* op) const {
    if (mode_ != Mode::Writer) [[unlikely]]
      FailMode(mode_, op);
  }
  // The grown block and its capacity.
  [[gnu::cold]] static std::pair<std::uint8_t*, std::size_t> Grow(Mode mode, std::uint8_t* data,
                                                                  std::size_t size,
                                                                  std::size_t capacity,
                                                                  std::size_t n, const char* op);
  [[noreturn]] static void FailMode(Mode mode, const char* op);
  [[noreturn]] static void FailRead(Mode mode, const char* op, std::size_t need,
                                    std::size_t left);
  std::size_t Written() const { return static_cast<std::size_t>(wcur_ - buf_.get()); }
  std::size_t Left() const { return static_cast<std::size_t>(rend_ - rcur_); }

  Mode mode_ = Mode::Writer;
  // Writer: buf_ holds the bytes up to wcur_, with room up to wend_.
  std::unique_ptr<std::uint8_t, FreeBytes> buf_;
  std::uint8_t* wcur_ = nullptr;
  std::uint8_t* wend_ = nullptr;
  // Reader: the unread bytes are [rcur_, rend_) of the bytes owned_ keeps.
  std::shared_ptr<const Bytes> owned_;
  const std::uint8_t* rcur_ = nullptr;
  const std::uint8_t* rend_ = nullptr;
};

}  // namespace hestrel
