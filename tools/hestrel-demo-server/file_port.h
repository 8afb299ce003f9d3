#pragma once

// The demo server's file port: plain HTTP on loopback, GET and HEAD of the
// files under one folder, with single byte ranges so that a download can
// resume. A request whose path would leave the folder (by "..", by an
// encoded form of it, or through a link pointing outside) is refused.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <utility>  // before Asio: its coroutine header needs std::exchange

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace demo {

// Where a request's path leads, inside the served folder.
struct Resolved {
  enum Kind { File, BadRequest, Forbidden, NotFound } kind = NotFound;
  std::filesystem::path path{};  // the file, when kind is File
};

// `target` is the request target as sent ("/a/b.txt?x=1"); `root` the served
// folder, canonical.
Resolved ResolveTarget(const std::filesystem::path& root, std::string_view target);

// What a "Range" header asks of a file of `size` bytes: the whole file (no
// header, or one this port does not serve, which the standard lets it
// ignore), the bytes first..last, or nothing that exists (416).
struct ByteRange {
  enum Kind { Whole, Part, Unsatisfiable } kind = Whole;
  std::uint64_t first = 0, last = 0;
};
ByteRange ParseRange(std::string_view header, std::uint64_t size);

class FilePort {
 public:
  using Say = std::function<void(const std::string&)>;
  // Listens on 127.0.0.1:port (0: any free port); throws when it can't.
  FilePort(boost::asio::io_context& io, std::uint16_t port, std::filesystem::path root, Say say);
  ~FilePort();
  FilePort(const FilePort&) = delete;
  FilePort& operator=(const FilePort&) = delete;

  std::uint16_t Port() const;
  const std::filesystem::path& Root() const { return _root; }
  // Stops accepting and closes the open connections.
  void Close();

  struct Shared;

 private:
  std::filesystem::path _root;
  std::shared_ptr<Shared> _shared;
};

}  // namespace demo
