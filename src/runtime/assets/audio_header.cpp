/*
 * Works out a sound's channels, sample rate and length in seconds from its container's headers,
 * without decoding samples. ReadAudioHeader picks the WAV or Ogg reader by the leading bytes, and
 * other input throws std::invalid_argument.
 */
#include "runtime/assets/audio_header.h"

#include <cstdint>
#include <stdexcept>

namespace hestrel {

namespace {

// Little-endian, so the last byte is taken first: 44 AC 00 00 gives 0xAC44, which is 44100. The
// cast keeps bytes above 127 from sign extension.
std::uint32_t U32(std::string_view b, std::size_t at) {
  if (at + 4 > b.size()) throw std::invalid_argument("truncated audio header");
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(b[at + i]);
  return v;
}

std::uint16_t U16(std::string_view b, std::size_t at) {
  if (at + 2 > b.size()) throw std::invalid_argument("truncated audio header");
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(b[at]) | (static_cast<std::uint8_t>(b[at + 1]) << 8));
}

// Walks the chunks after the 12-byte RIFF header and stops at the data: 176400 bytes at 88200 a
// second last 2 seconds.
AudioHeader Wav(std::string_view b) {
  AudioHeader h;
  std::uint32_t byte_rate = 0;
  std::size_t at = 12;
  bool have_format = false;
  while (at + 8 <= b.size()) {
    const std::string_view id = b.substr(at, 4);
    const std::uint32_t size = U32(b, at + 4);
    const std::size_t body = at + 8;
    if (id == "fmt ") {
      h.channels = U16(b, body + 2);
      h.frequency = static_cast<int>(U32(b, body + 4));
      byte_rate = U32(b, body + 8);
      have_format = true;
    } else if (id == "data") {
      if (!have_format || byte_rate == 0) throw std::invalid_argument("WAV data before its format");
      // A truncated file counts what it holds.
      const std::size_t held = std::min<std::size_t>(size, b.size() - body);
      h.length = static_cast<float>(static_cast<double>(held) / byte_rate);
      return h;
    }
    // Chunks are padded to an even size, so a body of 5 bytes takes 6.
    at = body + size + (size & 1);
  }
  throw std::invalid_argument("WAV without a data chunk");
}

AudioHeader Ogg(std::string_view b) {
  // The first packet is Vorbis's identification header.
  const std::size_t segments = b.size() > 26 ? static_cast<std::uint8_t>(b[26]) : 0;
  // A page header is 27 bytes plus one for each segment, so with one segment the packet starts at
  // 28.
  const std::size_t packet = 27 + segments;
  if (packet + 16 > b.size() || b.substr(packet, 7) != "\x01vorbis") throw std::invalid_argument("Ogg without Vorbis");
  AudioHeader h;
  h.channels = static_cast<std::uint8_t>(b[packet + 11]);
  h.frequency = static_cast<int>(U32(b, packet + 12));
  if (h.frequency <= 0) throw std::invalid_argument("Vorbis with no sample rate");
  // The last page's granule position counts the samples.
  const std::size_t last = b.rfind("OggS");
  if (last == std::string_view::npos || last + 14 > b.size()) throw std::invalid_argument("truncated Ogg");
  // A 64-bit value read as two halves, low one first; 88200 samples at 44100 Hz give 2 seconds.
  const std::uint64_t granule = U32(b, last + 6) | (static_cast<std::uint64_t>(U32(b, last + 10)) << 32);
  h.length = static_cast<float>(static_cast<double>(granule) / h.frequency);
  return h;
}

}  // namespace

AudioHeader ReadAudioHeader(std::string_view b) {
  // The size test comes first because substr throws when it starts past the end.
  if (b.size() >= 12 && b.substr(0, 4) == "RIFF" && b.substr(8, 4) == "WAVE") return Wav(b);
  if (b.size() >= 4 && b.substr(0, 4) == "OggS") return Ogg(b);
  throw std::invalid_argument("not a WAV or Ogg Vorbis sound");
}

}  // namespace hestrel
