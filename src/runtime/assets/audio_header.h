#pragma once

#include <string_view>

namespace hestrel {

// What an audio clip keeps of a WAV or Ogg Vorbis file.
struct AudioHeader {
  float length = 0;  // seconds
  int frequency = 0;
  int channels = 0;
};

// Reads the format and length of WAV (RIFF PCM) or Ogg Vorbis bytes; throws
// std::invalid_argument for anything else or a truncated header.
AudioHeader ReadAudioHeader(std::string_view bytes);

}  // namespace hestrel
