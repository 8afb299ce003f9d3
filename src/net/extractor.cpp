#include "net/extractor.h"

#include <algorithm>
#include <cstring>

#include "net/log.h"

namespace kesh {

PackerError Extractor::Process(CircularBuffer& ring, int& count) {
  while (true) {
    if (!_headerExtracted) {
      if (ring.ReadableSize() < 2) return PackerError::Running;
      const std::uint8_t* at = ring.Buffer.data() + ring.Head;
      const auto length = static_cast<std::uint16_t>(at[0] | (at[1] << 8));
      if (length > PackageMaxSize) {
        Logger::Ins()->Warn("Processing buffer size : {0} bytes,  bigger than {1} bytes!", length, PackageMaxSize);
        return PackerError::Failed;
      }
      _packageLen = length;
      if (!_spare.empty()) {
        _body = std::move(_spare.back());
        _spare.pop_back();
        _spareBytes -= _body.capacity();
      }
      ring.MoveByRead(2);
      _headerExtracted = true;
      if (ring.ReadableSize() >= length) {
        // The whole body is here (the usual case): one copy.
        const std::uint8_t* body = ring.Buffer.data() + ring.Head;
        _body.assign(body, body + length);
        ring.MoveByRead(length);
        ++count;
        Packages.push_back(std::move(_body));
        Reset();
        continue;
      }
      _body.resize(length);
    }
    const std::size_t take = std::min<std::size_t>(_packageLen - _alreadyExtractedLen, ring.ReadableSize());
    if (take > 0) {
      std::memcpy(_body.data() + _alreadyExtractedLen, ring.Buffer.data() + ring.Head, take);
      ring.MoveByRead(take);
      _alreadyExtractedLen = static_cast<std::uint16_t>(_alreadyExtractedLen + take);
    }
    if (_alreadyExtractedLen < _packageLen) return PackerError::Running;
    ++count;
    Packages.push_back(std::move(_body));
    Reset();
  }
}

void Extractor::Recycle(std::vector<std::uint8_t>&& body) {
  const std::size_t capacity = body.capacity();
  if (capacity == 0 || capacity > PackageMaxSize || _spare.size() >= MaxSpare ||
      _spareBytes + capacity > MaxSpareBytes) {
    return;
  }
  body.clear();
  _spareBytes += capacity;
  _spare.push_back(std::move(body));
}

void Extractor::Reset() {
  _headerExtracted = false;
  _packageLen = 0;
  _body = {};
  _alreadyExtractedLen = 0;
}

}  // namespace kesh
