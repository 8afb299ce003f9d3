#pragma once

#include <cstdint>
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

  // Consumes every readable byte but at most one byte of a split length
  // field; complete bodies (countdown byte first) go to Packages.
  PackerError Process(CircularBuffer& ring, int& count);
  void Reset();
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
  std::uint16_t _packageLen = 0;
  std::vector<std::uint8_t> _body;
  std::uint16_t _alreadyExtractedLen = 0;
};

}  // namespace kesh
