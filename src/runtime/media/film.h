#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hestrel {

enum class FullScreenMovieControlMode { Full, Minimal, CancelOnInput, Hidden };

// The film's length in seconds from an MP4 (ISO media) file's movie header,
// or nothing when the bytes hold no readable header.
std::optional<double> Mp4Duration(std::span<const std::uint8_t> bytes);

// The full-screen film player. Headless it shows nothing: Play reads the
// film's length for the caller to wait out, as the phone's player blocks
// until the film ends. A missing or unreadable film logs a line and gives 0.
class FilmPlayer {
 public:
  struct Request {
    std::string path;
    float background[4];  // r, g, b, a
    FullScreenMovieControlMode mode;
  };

  static double PlayFullScreenMovie(const std::string& path, const float (&background)[4],
                                    FullScreenMovieControlMode mode);
  // The films played so far; for tests.
  static const std::vector<Request>& played();
  static void ResetForTest();
};

}  // namespace hestrel
