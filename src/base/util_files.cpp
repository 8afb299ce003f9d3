// Util's file and folder helpers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>

#include "base/text_codec.h"
#include "base/util.h"

namespace hestrel {

namespace fs = std::filesystem;

namespace {

// UTF-16 text (after its byte-order mark) as UTF-8; a lone surrogate becomes
// U+FFFD, an odd last byte is dropped.
std::string FromUtf16(std::string_view bytes, bool big_endian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // Two bytes make a unit: 41 00 is "A" in little-endian order, 00 41 in big-endian. Stopping at i
  // + 1 is what drops an odd last byte.
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // Unsigned, so that a byte of 0x80 or more is not sign-extended into the other half of the
    // unit.
    auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
    units += static_cast<char16_t>(big_endian ? (a << 8 | b) : (b << 8 | a));
  }
  return text::Utf16ToUtf8(units);
}

// Whole files through the system's calls: one open, a read of the size the
// file reports and one to find its end (more when it has no size, a pipe, or
// grew meanwhile).
std::string ReadAll(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + file.string());
  struct stat st {};
  // The reported size is only a first guess. A pipe, an empty file or a failed fstat starts at 0
  // and is read through `more` alone.
  std::string bytes(::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0,
                    '\0');
  std::size_t got = 0;
  char more[4096];
  for (;;) {
    // While the string has room, reads go straight into it; after that they go to `more` and are
    // appended. For a file of 100 bytes the first read normally fills the string and the second
    // returns 0 and ends the loop.
    const bool inside = got < bytes.size();
    const ssize_t n = inside ? ::read(fd, bytes.data() + got, bytes.size() - got) : ::read(fd, more, sizeof more);
    // A signal interrupted the call before any data came; that is no failure, so try again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      throw std::runtime_error("cannot read " + file.string());
    }
    if (n == 0) break;
    if (!inside) bytes.append(more, static_cast<std::size_t>(n));
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // Cuts the zero bytes left over when the file shrank: 60 bytes read of 100 reported leave 60.
  bytes.resize(got);
  return bytes;
}

// The old content is gone once the file is open, so an error later leaves a partial file. Empty
// content skips the loop and leaves an empty file.
void WriteAll(const fs::path& file, std::string_view bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) throw std::runtime_error("cannot write " + file.string());
  for (std::size_t put = 0; put < bytes.size();) {
    // write may take fewer bytes than offered, so the loop goes on from where it stopped.
    const ssize_t n = ::write(fd, bytes.data() + put, bytes.size() - put);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      throw std::runtime_error("cannot write " + file.string());
    }
    put += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only on close, so its result counts too.
  if (::close(fd) != 0) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

bool Util::WildcardMatch(std::string_view pattern, std::string_view name) {
  if (pattern == "*.*") pattern = "*";  // as folder listings read it: every file
  // Iterative match with one back-track point per "*".
  std::size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
  // A "*" is first tried as empty; each later mismatch goes back to it and lets it take one more
  // byte. With "*.txt" and "a.b.txt" the first "." fails against "b", the star grows to "a.b", and
  // ".txt" fits the rest. "?" stands for one byte, not for one UTF-8 character.
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // The name is used up here, so what is left of the pattern may only be stars.
  return p == pattern.size();
}

// Creates the folder part only, up to the last separator: "a/b/c.txt" and "a/b/" both make a/b,
// while "a/b" makes just a. A bare name needs nothing.
void Util::CreateDirectory(const std::string& path) {
  auto cut = path.find_last_of("/\\");
  if (cut == std::string::npos || cut == 0) return;
  fs::path folder(path.substr(0, cut));
  if (!fs::is_directory(folder)) fs::create_directories(folder);
}

bool Util::HasFile(const std::string& path) {
  // With an error code the check does not throw: a missing or unreachable path is simply no file.
  // A directory is none either.
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::string Util::ReadFile(const std::string& path) {
  // A missing file reads like an empty one; ReadBytes tells the two apart.
  if (!HasFile(path)) return "";
  std::string bytes = ReadAll(path);
  std::string_view v(bytes);
  // The byte-order mark picks the decoding and is removed. Without one the bytes are returned
  // unchanged and unchecked.
  if (v.starts_with("\xEF\xBB\xBF")) return bytes.substr(3);
  if (v.starts_with("\xFF\xFE")) return FromUtf16(v.substr(2), false);
  if (v.starts_with("\xFE\xFF")) return FromUtf16(v.substr(2), true);
  return bytes;
}

void Util::WriteFile(const std::string& path, std::string_view content) {
  // Must come first, since opening a file for writing does not create its folders.
  CreateDirectory(path);
  WriteAll(path, content);
}

// Gives the raw bytes, a byte-order mark included. An empty file is an empty vector, not nullopt.
std::optional<std::vector<std::uint8_t>> Util::ReadBytes(const std::string& path) {
  if (!HasFile(path)) return std::nullopt;
  std::string bytes = ReadAll(path);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void Util::WriteBytes(const std::string& path, const std::vector<std::uint8_t>& content) {
  CreateDirectory(path);
  WriteAll(path, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
}

// The last line ends in a line feed too: "a" and "b" give "a\nb\n". Unlike WriteFile this creates
// no folder, so the folder must exist.
void Util::WriteAllLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) {
    text += line;
    text += '\n';
  }
  WriteAll(path, text);
}

void Util::RemoveFile(const std::string& path) {
  // After this branch the original name is gone, so the check below finds nothing left to remove.
  if (GetPlatform() == "WIN32" && HasFile(path)) {
    // Windows cannot delete a file that is still open; a renamed one can go.
    std::string moved = path + ".del";
    fs::rename(path, moved);
    fs::remove(moved);
  }
  if (HasFile(path)) fs::remove(path);
}

// A missing source counts as success and leaves `newpath` alone. The target is removed only once
// the source is known to exist, and any exception becomes false.
bool Util::RenameFile(const std::string& path, const std::string& newpath) {
  try {
    if (HasFile(path)) {
      RemoveFile(newpath);
      fs::rename(path, newpath);
    }
    return true;
  } catch (...) {
    return false;
  }
}

void Util::DeleteFile(const std::string& path) {
  if (HasFile(path)) fs::remove(path);
}

void Util::DeleteDirectory(const std::string& path) {
  if (fs::is_directory(path)) fs::remove_all(path);
}

void Util::ClearDirectory(const std::string& path) {
  // The trailing slash matters: CreateDirectory makes only what precedes the last separator, so
  // "logs" without it would not be created again. A folder that did not exist is created as well.
  std::string folder = path.ends_with("/") ? path : path + "/";
  DeleteDirectory(folder);
  CreateDirectory(folder);
}

void Util::DeleteSomeKindFiles(const std::string& dirPath, const std::string& pattern, bool recursion) {
  if (!fs::is_directory(dirPath)) {
    ClearDirectory(dirPath);
    return;
  }
  // Entries are collected first and deleted after the walk, so the iterator never runs over a
  // folder that is changing.
  std::vector<fs::path> files, folders;
  for (const auto& entry : fs::directory_iterator(dirPath)) {
    if (entry.is_regular_file()) {
      if (WildcardMatch(pattern, entry.path().filename().string())) files.push_back(entry.path());
    } else if (entry.is_directory()) {
      folders.push_back(entry.path());
    }
  }
  for (const auto& f : files) fs::remove(f);
  if (recursion)
    for (const auto& d : folders) DeleteSomeKindFiles(d.string(), pattern, true);
}

std::optional<std::vector<std::string>> Util::GetAllFileNameWithExtension(const std::string& path,
                                                                          const std::string& extension) {
  // A missing folder gives nullopt, one without matches an empty list. `extension` is a wildcard
  // pattern: "*.txt" finds text files, ".txt" only a file of exactly that name. Subfolders are not
  // searched.
  if (!fs::is_directory(path)) return std::nullopt;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path)) {
    std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && WildcardMatch(extension, name)) names.push_back(std::move(name));
  }
  return names;
}

std::int64_t Util::GetFilesSizeEndsWith(const std::string& dirPath, const std::string& endStr) {
  // A missing folder is created on the way and counts as 0.
  if (!fs::is_directory(dirPath)) {
    ClearDirectory(dirPath);
    return 0;
  }
  std::int64_t total = 0;
  for (const auto& entry : fs::directory_iterator(dirPath)) {
    if (!entry.is_regular_file()) continue;
    // `endStr` is compared as plain text with the end of the joined path, so wildcards have no
    // meaning here.
    std::string full = (fs::path(dirPath) / entry.path().filename()).string();
    if (full.ends_with(endStr)) total += static_cast<std::int64_t>(entry.file_size());
  }
  return total;
}

}  // namespace hestrel
