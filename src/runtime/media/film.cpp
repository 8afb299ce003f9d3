/*
 * Works out how long a film lasts by walking the boxes of its MP4 file. PlayFullScreenMovie notes
 * the request, reads the whole file into memory and passes it to Mp4Duration, which finds the
 * movie header with FindBox and divides duration by timescale. It returns the seconds without
 * waiting itself.
 */
#include "runtime/media/film.h"

#include <fstream>
#include <iterator>
#include <vector>

#include "runtime/core/log.h"

namespace hestrel {

namespace {

// Does no bounds check: the caller must make sure that n bytes from `at` lie within the data.
std::uint64_t BigEndian(std::span<const std::uint8_t> b, std::size_t at, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
  return v;
}

// Finds the box `type` directly inside bytes[begin, end); gives its payload range.
bool FindBox(std::span<const std::uint8_t> b, std::size_t begin, std::size_t end, const char* type,
             std::size_t& payload, std::size_t& payload_end) {
  std::size_t at = begin;
  while (at + 8 <= end) {
    std::uint64_t size = BigEndian(b, at, 4);
    std::size_t header = 8;
    if (size == 1) {
      if (at + 16 > end) return false;
      size = BigEndian(b, at + 8, 8);
      header = 16;
    } else if (size == 0) {
      size = end - at;  // runs to the end
    }
    // A size below the header would also keep the walk from moving on. Comparing with end - at
    // avoids the overflow that at + size could have with a 64-bit size.
    if (size < header || size > end - at) return false;  // a box that overruns its parent
    if (std::equal(type, type + 4, b.begin() + static_cast<std::ptrdiff_t>(at + 4))) {
      payload = at + header;
      payload_end = at + static_cast<std::size_t>(size);
      return true;
    }
    at += static_cast<std::size_t>(size);
  }
  return false;
}

std::vector<FilmPlayer::Request>& played_list() {
  static std::vector<FilmPlayer::Request> list;
  return list;
}

}  // namespace

std::optional<double> Mp4Duration(std::span<const std::uint8_t> b) {
  std::size_t moov, moov_end, mvhd, mvhd_end;
  if (!FindBox(b, 0, b.size(), "moov", moov, moov_end)) return std::nullopt;
  if (!FindBox(b, moov, moov_end, "mvhd", mvhd, mvhd_end)) return std::nullopt;
  if (mvhd_end - mvhd < 4) return std::nullopt;
  const bool v1 = b[mvhd] == 1;
  // Version 1 stores the two leading times and the duration in 8 bytes instead of 4, so it needs
  // 32 bytes rather than 20, and the timescale sits at offset 20 rather than 12. A timescale of
  // 600 and a duration of 3000 give 5 seconds.
  const std::size_t need = v1 ? 4 + 8 + 8 + 4 + 8 : 4 + 4 + 4 + 4 + 4;
  if (mvhd_end - mvhd < need) return std::nullopt;
  std::size_t at = mvhd + 4 + (v1 ? 16 : 8);
  std::uint64_t timescale = BigEndian(b, at, 4);
  std::uint64_t duration = BigEndian(b, at + 4, v1 ? 8 : 4);
  if (timescale == 0) return std::nullopt;
  return static_cast<double>(duration) / static_cast<double>(timescale);
}

double FilmPlayer::PlayFullScreenMovie(const std::string& path, const float (&background)[4],
                                       FullScreenMovieControlMode mode) {
  // Recorded before the file is opened, so played() also lists films that are missing or
  // unreadable.
  played_list().push_back({path, {background[0], background[1], background[2], background[3]}, mode});
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    Log::Warning("FilmPlayer: no film at " + path);
    return 0;
  }
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto seconds = Mp4Duration(bytes);
  if (!seconds) {
    Log::Warning("FilmPlayer: cannot read the length of " + path);
    return 0;
  }
  return *seconds;
}

const std::vector<FilmPlayer::Request>& FilmPlayer::played() { return played_list(); }
void FilmPlayer::ResetForTest() { played_list().clear(); }

}  // namespace hestrel
