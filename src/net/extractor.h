#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "net/circular_buffer.h"
#include "net/vector_queue.h"

namespace kesh {

enum class PackerError : std::uint8_t { Success = 0, Running = 1, Failed = 2 };

// Cuts length-prefixed frames out of the receive ring. A frame body may
// arrive over any number of receives; the ring never needs to hold it whole.
class Extractor {
 public:
  explicit Extractor(std::uint16_t packageMaxSize) : PackageMaxSize(packageMaxSize) {}

  // The next whole body (countdown byte first). One that came in a single
  // receive is given where it lies in the ring, without a copy; one split
  // over receives is gathered in the extractor's own buffer. Either stays
  // valid until the next call (and the ring's until it is compacted or
  // written). Running once the ring holds no whole body more: every byte is
  // consumed but at most one of a split length field. Failed for a length
  // over PackageMaxSize.
  PackerError Next(CircularBuffer& ring, std::span<const std::uint8_t>& body);
  // True when the last body Next gave was gathered in the extractor's own
  // buffer; TakeGathered hands that buffer over (the body stays where it
  // was), so a split body is never copied twice.
  bool Gathered() const { return _gathered; }
  std::vector<std::uint8_t> TakeGathered();
  // Next until the ring is used up, each body onto Packages, copied or (a
  // gathered one) handed over: for a consumer on another thread than the
  // ring's.
  PackerError Process(CircularBuffer& ring, int& count);
  void Reset();
  // Sets out to a copy of bytes; an out without storage of its own takes
  // storage taken back earlier, when there is some.
  void Copy(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);
  // Takes back a body the session is done with, so the next frames reuse
  // its storage: a batch of small answers then costs no allocation per
  // frame. Keeps at most MaxSpare buffers of MaxSpareBytes in all.
  void Recycle(std::vector<std::uint8_t>&& body);
  std::size_t SpareBytes() const { return _spareBytes; }

  static constexpr std::size_t MaxSpare = 64;
  static constexpr std::size_t MaxSpareBytes = 64 * 1024;
  std::uint16_t PackageMaxSize;
  VectorQueue<std::vector<std::uint8_t>> Packages;

 private:
  std::vector<std::vector<std::uint8_t>> _spare;
  std::size_t _spareBytes = 0;
  bool _headerExtracted = false;
  bool _gathered = false;  // the last body given was _body
  std::uint16_t _packageLen = 0;
  std::vector<std::uint8_t> _body;  // a body split over receives
  std::uint16_t _alreadyExtractedLen = 0;
};

}  // namespace kesh
