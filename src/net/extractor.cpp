/*
 * Reads a two-byte little-endian length and then the body from the ring. Next is the state
 * machine: the header flag, the length and the count gathered so far carry a split body from one
 * call to the next. Process drives Next until it stops succeeding and queues bodies that no longer
 * depend on the ring. Recycle feeds the spare buffers that Next and Copy draw on.
 */
#include "net/extractor.h"

#include <algorithm>
#include <cstring>

#include "net/log.h"

namespace kesh {

PackerError Extractor::Next(CircularBuffer& ring, std::span<const std::uint8_t>& body) {
  if (_gathered) {
    // Given out by the last call: its storage gathers the next split body.
    _gathered = false;
    // Clearing keeps the capacity, so the next split body may need no allocation.
    _body.clear();
  }
  if (!_headerExtracted) {
    // A lone length byte stays in the ring until its partner arrives.
    if (ring.ReadableSize() < 2) return PackerError::Running;
    const std::uint8_t* at = ring.Buffer.data() + ring.Head;
    const auto length = static_cast<std::uint16_t>(at[0] | (at[1] << 8));
    if (length > PackageMaxSize) {
      Logger::Ins()->Warn("Processing buffer size : {0} bytes,  bigger than {1} bytes!", length, PackageMaxSize);
      return PackerError::Failed;
    }
    ring.MoveByRead(2);
    // A length of 0 also ends here, as a success with an empty body.
    if (ring.ReadableSize() >= length) {
      // The whole body is here (the usual case).
      body = {ring.Buffer.data() + ring.Head, length};
      ring.MoveByRead(length);
      return PackerError::Success;
    }
    _headerExtracted = true;
    _packageLen = length;
    if (_body.capacity() == 0 && !_spare.empty()) {
      _body = std::move(_spare.back());
      _spare.pop_back();
      _spareBytes -= _body.capacity();
    }
    _body.resize(length);
  }
  // For a 10-byte body with 4 bytes in the ring, this takes 4 and returns Running; the next call
  // takes at most the missing 6.
  const std::size_t take = std::min<std::size_t>(_packageLen - _alreadyExtractedLen, ring.ReadableSize());
  if (take > 0) {
    std::memcpy(_body.data() + _alreadyExtractedLen, ring.Buffer.data() + ring.Head, take);
    ring.MoveByRead(take);
    _alreadyExtractedLen = static_cast<std::uint16_t>(_alreadyExtractedLen + take);
  }
  if (_alreadyExtractedLen < _packageLen) return PackerError::Running;
  _headerExtracted = false;
  _packageLen = 0;
  _alreadyExtractedLen = 0;
  _gathered = true;
  body = _body;
  return PackerError::Success;
}

PackerError Extractor::Process(CircularBuffer& ring, int& count) {
  std::span<const std::uint8_t> body;
  while (true) {
    const PackerError result = Next(ring, body);
    if (result != PackerError::Success) return result;
    // A gathered body is moved out, while one lying in the ring must be copied before the ring is
    // reused.
    if (Gathered()) {
      Packages.push_back(TakeGathered());
    } else {
      Packages.push_back({});
      Copy(body, Packages.back());
    }
    ++count;
  }
}

std::vector<std::uint8_t> Extractor::TakeGathered() {
  _gathered = false;
  return std::move(_body);
}

void Extractor::Copy(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out) {
  if (out.capacity() == 0 && !_spare.empty()) {
    out = std::move(_spare.back());
    _spare.pop_back();
    _spareBytes -= out.capacity();
  }
  out.assign(bytes.begin(), bytes.end());
}

void Extractor::Recycle(std::vector<std::uint8_t>&& body) {
  const std::size_t capacity = body.capacity();
  if (capacity == 0 || capacity > PackageMaxSize || _spare.size() >= MaxSpare ||
      _spareBytes + capacity > MaxSpareBytes) {
    return;
  }
  body.clear();
  // Counted by capacity, which a move preserves, so taking the buffer out subtracts the same
  // amount.
  _spareBytes += capacity;
  _spare.push_back(std::move(body));
}

void Extractor::Reset() {
  _headerExtracted = false;
  _gathered = false;
  _packageLen = 0;
  _body = {};
  _alreadyExtractedLen = 0;
}

}  // namespace kesh
