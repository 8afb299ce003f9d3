#pragma once

// Bodies and files for the download suites. Header-only.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace hestrel::test {

// n bytes that repeat only every 251, zeros included, so a shifted or
// spliced copy never matches.
inline std::string DownloadBody(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 13 % 251);
  return s;
}

inline std::string ReadWholeFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void WriteWholeFile(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace hestrel::test
