/*
 * Checks that a film's length is read from its MP4 movie header and that broken input is turned
 * down. The helpers build a tiny file in memory from nested boxes; one test passes the bytes to
 * Mp4Duration, the other writes them to disk for FilmPlayer.
 */
#include "runtime/media/film.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace hestrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// MP4 numbers are stored with the high byte first. Higher bits of v are dropped.
void U32(Bytes& b, std::uint64_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
void U64(Bytes& b, std::uint64_t v) {
  for (int s = 56; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}
Bytes Box(const char* type, const Bytes& payload) {
  Bytes b;
  // A box's size counts its own 8 bytes of size and type, so an empty payload gives 8.
  U32(b, payload.size() + 8);
  b.insert(b.end(), type, type + 4);
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}
Bytes Mvhd(int version, std::uint64_t timescale, std::uint64_t duration) {
  Bytes p{static_cast<std::uint8_t>(version), 0, 0, 0};
  if (version == 1) {
    // Version 1 widens the two times and the duration to 64 bits, but the time scale stays at 32.
    U64(p, 0), U64(p, 0), U32(p, timescale), U64(p, duration);
  } else {
    U32(p, 0), U32(p, 0), U32(p, timescale), U32(p, duration);
  }
  p.resize(p.size() + 80, 0);  // the rest of the header
  return Box("mvhd", p);
}
Bytes Film(const Bytes& mvhd) {
  Bytes out = Box("ftyp", {'i', 's', 'o', 'm', 0, 0, 0, 1});
  Bytes moov = Box("moov", mvhd);
  out.insert(out.end(), moov.begin(), moov.end());
  return out;
}

TEST(Mp4Duration, ReadsTheMovieHeaderAndRejectsBrokenFiles) {
  EXPECT_DOUBLE_EQ(*Mp4Duration(Film(Mvhd(0, 1000, 2500))), 2.5);
  EXPECT_DOUBLE_EQ(*Mp4Duration(Film(Mvhd(1, 600, 1800))), 3.0);
  EXPECT_FALSE(Mp4Duration(Film(Mvhd(0, 0, 10))));  // no time scale
  EXPECT_FALSE(Mp4Duration(Bytes{}));
  EXPECT_FALSE(Mp4Duration(Box("ftyp", {1, 2, 3, 4})));  // no movie box
  Bytes cut = Film(Mvhd(0, 1000, 2500));
  // Leaves 42 of 132 bytes, which ends the data just before the time scale at byte 44.
  cut.resize(cut.size() - 90);  // the header runs past the end
  EXPECT_FALSE(Mp4Duration(cut));
  Bytes lying = Film(Mvhd(0, 1000, 2500));
  // The ftyp box takes 16 bytes, so bytes 16 to 19 hold moov's size. Its low byte goes from 116 to
  // 255.
  lying[19] = 0xff;  // moov claims more bytes than there are
  EXPECT_FALSE(Mp4Duration(lying));
}

TEST(FilmPlayer, GivesTheLengthOrZeroWithALogLine) {
  test::TempDir dir;
  test::LogCapture log;
  // The list of played films is shared by the whole process, so it must be emptied before entries
  // are counted.
  FilmPlayer::ResetForTest();
  auto film = Film(Mvhd(0, 30, 45));
  std::ofstream(dir / "Logo.mp4", std::ios::binary).write(reinterpret_cast<const char*>(film.data()),
                                                          static_cast<std::streamsize>(film.size()));
  std::ofstream(dir / "bad.mp4") << "not a film";
  const float black[4] = {0, 0, 0, 1};
  // 45 units at 30 a second make 1.5 s.
  EXPECT_DOUBLE_EQ(FilmPlayer::PlayFullScreenMovie((dir / "Logo.mp4").string(), black,
                                                   FullScreenMovieControlMode::Hidden), 1.5);
  EXPECT_EQ(log.lines().size(), 0u);
  EXPECT_EQ(FilmPlayer::PlayFullScreenMovie((dir / "none.mp4").string(), black, FullScreenMovieControlMode::Hidden), 0);
  EXPECT_EQ(FilmPlayer::PlayFullScreenMovie((dir / "bad.mp4").string(), black, FullScreenMovieControlMode::Hidden), 0);
  EXPECT_EQ(log.lines().size(), 2u);
  // Failed calls are recorded too, so all three count.
  ASSERT_EQ(FilmPlayer::played().size(), 3u);
  EXPECT_EQ(FilmPlayer::played()[0].mode, FullScreenMovieControlMode::Hidden);
}

}  // namespace
}  // namespace hestrel
