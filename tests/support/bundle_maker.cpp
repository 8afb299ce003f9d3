#include "support/bundle_maker.h"

#include <zip.h>

#include <fstream>
#include <stdexcept>

#include "runtime/assets/texture.h"

namespace hestrel::test {

std::vector<std::uint8_t> MakeBundle(const BundleEntries& entries) {
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &ze);
  zip_t* archive = zip_open_from_source(target, ZIP_TRUNCATE, &ze);
  if (!archive) throw std::runtime_error("zip_open_from_source");
  zip_source_keep(target);
  for (const auto& [name, bytes] : entries) {
    zip_source_t* src = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    const zip_int64_t i = zip_file_add(archive, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (i < 0) throw std::runtime_error("zip_file_add " + name);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(i), ZIP_CM_STORE, 0);
  }
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close");
  zip_source_open(target);
  zip_source_seek(target, 0, SEEK_END);
  const zip_int64_t size = zip_source_tell(target);
  zip_source_seek(target, 0, SEEK_SET);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
  zip_source_read(target, out.data(), out.size());
  zip_source_close(target);
  zip_source_free(target);
  return out;
}

void WriteBundle(const std::filesystem::path& path, const BundleEntries& entries, const std::string& prefix) {
  const std::vector<std::uint8_t> bytes = MakeBundle(entries);
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(prefix.data(), static_cast<std::streamsize>(prefix.size()));
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string MakePng(int width, int height) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4), 0x80);
  const std::vector<std::uint8_t> png = EncodePng(width, height, pixels);
  return std::string(png.begin(), png.end());
}

std::string MakeWav(double seconds) {
  const std::uint32_t rate = 8000, bytes = static_cast<std::uint32_t>(seconds * rate) * 2;
  std::string w;
  auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) w.push_back(static_cast<char>(v >> (8 * i))); };
  auto u16 = [&](std::uint16_t v) { w.push_back(static_cast<char>(v)); w.push_back(static_cast<char>(v >> 8)); };
  w += "RIFF";
  u32(36 + bytes);
  w += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  w += "data";
  u32(bytes);
  w.append(bytes, '\0');
  return w;
}

}  // namespace hestrel::test
