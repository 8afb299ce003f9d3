/*
 * Serves the regular files below one folder over HTTP on the loopback address, to GET and HEAD
 * requests, whole or as a single byte range. FilePort opens the acceptor; Accept re-arms itself
 * and puts a Session for each connection into the shared set. A Session goes round Read, Answer,
 * WriteBody and Next until an operation fails or keep-alive ends, when End closes it and drops it
 * from the set. ResolveTarget and ParseRange decide what Answer sends. Nothing here locks, so the
 * handlers and FilePort::Close must not run on different threads at once.
 */
#include "file_port.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>
#include <set>
#include <vector>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace demo {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace stdfs = std::filesystem;
using asio::ip::tcp;

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "a/b" is inside "a"; "a/../b" never gets here (both are canonical).
bool Inside(const stdfs::path& root, const stdfs::path& p) {
  // Compares whole path elements, so /srv/ab is not inside /srv/a although the text begins alike.
  auto [r, q] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
  return r == root.end();
}

// True only if all of s is one decimal number that fits 64 bits. from_chars reports overflow
// through ec and takes no sign for an unsigned type, so "-1" fails, and the end check turns down
// "12x".
bool Digits(std::string_view s, std::uint64_t& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

// root has to be canonical already, because Inside compares it with a canonical path.
Resolved ResolveTarget(const stdfs::path& root, std::string_view target) {
  // Only the origin form ("/path?query"); the query and a fragment mean
  // nothing to a folder of files.
  if (target.empty() || target.front() != '/') return {Resolved::BadRequest};
  // Cut before decoding, so a %3F stays part of the file name.
  target = target.substr(0, target.find_first_of("?#"));
  // Decoded once, then split: "%2e%2e" is "..", and "%2F" a separator like
  // any other, so no encoded form slips past the checks below.
  std::string decoded;
  for (std::size_t i = 0; i < target.size(); ++i) {
    char c = target[i];
    if (c == '%') {
      // Both digits must be there: in %2F hi is 2 and lo is 15, giving 47, the slash. A bad first
      // digit leaves lo at -1 too, so one test covers both.
      const int hi = i + 2 < target.size() ? HexDigit(target[i + 1]) : -1;
      const int lo = hi >= 0 ? HexDigit(target[i + 2]) : -1;
      if (lo < 0) return {Resolved::BadRequest};
      c = static_cast<char>(hi * 16 + lo);
      i += 2;
    }
    if (c == '\0') return {Resolved::BadRequest};
    // Some clients and servers take it for a separator: never a name here.
    if (c == '\\') return {Resolved::Forbidden};
    decoded += c;
  }
  stdfs::path relative;
  std::size_t at = 0;
  // Runs once more when at equals the size, which handles an empty last part. Empty parts and "."
  // are dropped, so /a//./b/ becomes a/b; the result is relative, and joining it to root cannot
  // replace root.
  while (at <= decoded.size()) {
    std::size_t end = decoded.find('/', at);
    if (end == std::string::npos) end = decoded.size();
    const std::string_view part(decoded.data() + at, end - at);
    if (part == "..") return {Resolved::Forbidden};
    if (!part.empty() && part != ".") relative /= std::string(part);
    at = end + 1;
  }
  if (relative.empty()) return {Resolved::NotFound};
  std::error_code ec;
  const stdfs::path real = stdfs::canonical(root / relative, ec);
  if (ec) return {Resolved::NotFound};
  // A link that leads out of the folder.
  if (!Inside(root, real)) return {Resolved::Forbidden};
  if (!stdfs::is_regular_file(real, ec)) return {Resolved::NotFound};
  return {Resolved::File, real};
}

// A default result means the whole file, the answer to a missing, malformed or multiple range.
// With size 1000, bytes=-200 gives 800 to 999, bytes=990-2000 gives 990 to 999, bytes=9-3 is
// ignored and bytes=1000- is unsatisfiable. Both ends of a part are inclusive.
ByteRange ParseRange(std::string_view header, std::uint64_t size) {
  header = Trim(header);
  if (header.empty()) return {};
  if (header.substr(0, 6) != "bytes=") return {};
  const std::string_view spec = Trim(header.substr(6));
  // Several ranges would need a multipart answer; the whole file does too.
  if (spec.find(',') != std::string_view::npos) return {};
  const std::size_t dash = spec.find('-');
  if (dash == std::string_view::npos) return {};
  const std::string_view a = Trim(spec.substr(0, dash)), b = Trim(spec.substr(dash + 1));
  std::uint64_t first = 0, last = 0;
  if (a.empty()) {
    // The last N bytes.
    if (!Digits(b, last)) return {};
    if (last == 0 || size == 0) return {ByteRange::Unsatisfiable};
    return {ByteRange::Part, size - std::min(last, size), size - 1};
  }
  if (!Digits(a, first)) return {};
  if (b.empty()) {
    last = size == 0 ? 0 : size - 1;
  } else if (!Digits(b, last) || last < first) {
    return {};
  }
  // Also catches an empty file, where any first is at or past the end; beyond this line size is at
  // least 1 and size - 1 cannot wrap.
  if (first >= size) return {ByteRange::Unsatisfiable};
  return {ByteRange::Part, first, std::min(last, size - 1)};
}

namespace {

class Session;

}  // namespace

// Owned jointly by FilePort, the sessions and the pending accept, so handlers that complete after
// FilePort is gone still find it.
struct FilePort::Shared {
  Shared(asio::io_context& io, stdfs::path r, Say s) : acceptor(io), root(std::move(r)), say(std::move(s)) {}
  tcp::acceptor acceptor;
  stdfs::path root;
  Say say;
  std::set<std::shared_ptr<Session>> sessions;
};

namespace {

constexpr auto kIdle = std::chrono::seconds(30);
constexpr std::size_t kChunk = 256 * 1024;

std::string_view Sv(beast::string_view s) { return {s.data(), s.size()}; }

std::string Describe(const tcp::socket& socket) {
  boost::system::error_code error;
  auto at = socket.remote_endpoint(error);
  return error ? "?" : at.address().to_string() + ":" + std::to_string(at.port());
}

// One client connection: requests one after another (keep-alive), each
// answered with a header from Beast and the file's bytes read in pieces.
class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, std::shared_ptr<FilePort::Shared> shared)
      : _peer(Describe(socket)), _stream(std::move(socket)), _shared(std::move(shared)) {}
  ~Session() { CloseFile(); }

  void Begin() { Read(); }
  void Close() {
    boost::system::error_code ignored;
    _stream.socket().close(ignored);
  }

 private:
  void Read() {
    _request = {};
    _stream.expires_after(kIdle);
    http::async_read(_stream, _buffer, _request, [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) return self->End();
      self->Answer();
    });
  }

  // Erasing drops the set's reference, but the handler that led here still holds self, so the
  // session lives until it returns. After FilePort::Close has emptied the set, the erase finds
  // nothing.
  void End() {
    Close();
    _shared->sessions.erase(shared_from_this());
  }

  void Answer() {
    _head = {};
    _head.version(_request.version());
    _head.keep_alive(_request.keep_alive());
    _head.set(http::field::server, "hestrel-demo-server");
    const bool get = _request.method() == http::verb::get;
    const bool head = _request.method() == http::verb::head;
    std::string note;
    if (!get && !head) {
      Refuse(http::status::method_not_allowed, "only GET and HEAD\n");
      _head.set(http::field::allow, "GET, HEAD");
    } else {
      const Resolved where = ResolveTarget(_shared->root, Sv(_request.target()));
      switch (where.kind) {
        case Resolved::BadRequest: Refuse(http::status::bad_request, "bad request path\n"); break;
        case Resolved::Forbidden: Refuse(http::status::forbidden, "outside the served folder\n"); break;
        case Resolved::NotFound: Refuse(http::status::not_found, "no such file\n"); break;
        case Resolved::File: note = Serve(where.path); break;
      }
    }
    // The length is in the head by now. Dropping the file and the text leaves WriteBody nothing to
    // send, and it goes straight to Next.
    if (head) {
      // The same header as the GET would have, without its body.
      CloseFile();
      _body.clear();
    }
    _shared->say("http " + std::string(Sv(_request.method_string())) + " " + std::string(Sv(_request.target())) + " from " +
                 _peer + " -> " + std::to_string(_head.result_int()) + note);
    // The serializer refers to _head, and both are members because they have to outlive the
    // asynchronous write.
    _serializer.emplace(_head);
    _stream.expires_after(kIdle);
    http::async_write_header(_stream, *_serializer, [self = shared_from_this()](beast::error_code error, std::size_t) {
      if (error) return self->End();
      self->WriteBody();
    });
  }

  void Refuse(http::status status, std::string text) {
    _head.result(status);
    _head.set(http::field::content_type, "text/plain");
    _head.content_length(text.size());
    _body = std::move(text);
  }

  // The header of a file's answer; opens the file for the body. Returns a
  // note for the log.
  std::string Serve(const stdfs::path& path) {
    _fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    // The size is taken from the open descriptor, so it belongs to the file that will be read even
    // if the path is replaced meanwhile.
    if (_fd < 0 || ::fstat(_fd, &st) != 0) {
      CloseFile();
      Refuse(http::status::not_found, "no such file\n");
      return "";
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const ByteRange range = ParseRange(Sv(_request[http::field::range]), size);
    _head.set(http::field::accept_ranges, "bytes");
    if (range.kind == ByteRange::Unsatisfiable) {
      CloseFile();
      _head.result(http::status::range_not_satisfiable);
      _head.set(http::field::content_range, "bytes */" + std::to_string(size));
      _head.content_length(0);
      return " (" + std::to_string(size) + " bytes)";
    }
    _head.set(http::field::content_type, "application/octet-stream");
    if (range.kind == ByteRange::Part) {
      _head.result(http::status::partial_content);
      const std::string span = std::to_string(range.first) + "-" + std::to_string(range.last);
      _head.set(http::field::content_range, "bytes " + span + "/" + std::to_string(size));
      _offset = range.first;
      _remain = range.last - range.first + 1;
    } else {
      _head.result(http::status::ok);
      _offset = 0;
      _remain = size;
    }
    _head.content_length(_remain);
    return " (" + std::to_string(_remain) + " of " + std::to_string(size) + " bytes)";
  }

  // Sends a refusal's text in one write, or one piece of the file and then the next from the write
  // handler, so at most kChunk file bytes are held at a time. A short read is fine, as offset and
  // remainder move by what was read.
  void WriteBody() {
    if (!_body.empty()) {
      _stream.expires_after(kIdle);
      asio::async_write(_stream, asio::buffer(_body), [self = shared_from_this()](beast::error_code error, std::size_t) {
        if (error) return self->End();
        self->_body.clear();
        self->Next();
      });
      return;
    }
    if (_fd < 0 || _remain == 0) return Next();
    _chunk.resize(kChunk);
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(_remain, kChunk));
    const ssize_t n = ::pread(_fd, _chunk.data(), want, static_cast<off_t>(_offset));
    // The file shrank or can't be read: the length is promised, so the
    // connection ends short and the client sees the transfer fail.
    if (n <= 0) return End();
    _offset += static_cast<std::uint64_t>(n);
    _remain -= static_cast<std::uint64_t>(n);
    _stream.expires_after(kIdle);
    asio::async_write(_stream, asio::buffer(_chunk.data(), static_cast<std::size_t>(n)),
                      [self = shared_from_this()](beast::error_code error, std::size_t) {
                        if (error) return self->End();
                        self->WriteBody();
                      });
  }

  // The answer is out: the next request, or the end.
  void Next() {
    CloseFile();
    _serializer.reset();
    if (!_head.keep_alive()) {
      beast::error_code ignored;
      _stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
      return End();
    }
    Read();
  }

  void CloseFile() {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
    _remain = 0;
  }

  // Declared before _stream, as members are initialised in that order: Describe has to read the
  // socket before it is moved away.
  std::string _peer;
  beast::tcp_stream _stream;
  std::shared_ptr<FilePort::Shared> _shared;
  // Kept between requests, as a read may take in the beginning of the next one.
  beast::flat_buffer _buffer;
  http::request<http::empty_body> _request;
  http::response<http::empty_body> _head;
  std::optional<http::response_serializer<http::empty_body>> _serializer;
  std::string _body;  // a refusal's text
  int _fd = -1;
  std::uint64_t _offset = 0, _remain = 0;
  std::vector<char> _chunk;
};

void Accept(const std::shared_ptr<FilePort::Shared>& shared) {
  shared->acceptor.async_accept([shared](const boost::system::error_code& error, tcp::socket socket) {
    // FilePort::Close cancels the wait with an error, and the chain of accepts ends here.
    if (error) return;
    auto s = std::make_shared<Session>(std::move(socket), shared);
    shared->sessions.insert(s);
    s->Begin();
    Accept(shared);
  });
}

}  // namespace

// The acceptor calls without an error code throw, so a port that cannot be bound fails the
// construction. Port 0 lets the system choose one, which Port() then reports.
FilePort::FilePort(asio::io_context& io, std::uint16_t port, stdfs::path root, Say say)
    : _root(std::move(root)), _shared(std::make_shared<Shared>(io, _root, std::move(say))) {
  const tcp::endpoint at(asio::ip::address_v4::loopback(), port);
  _shared->acceptor.open(at.protocol());
  _shared->acceptor.set_option(tcp::acceptor::reuse_address(true));
  _shared->acceptor.bind(at);
  _shared->acceptor.listen();
  Accept(_shared);
}

FilePort::~FilePort() { Close(); }

// Once the acceptor is closed there is no local endpoint, and the result is 0.
std::uint16_t FilePort::Port() const {
  boost::system::error_code error;
  return _shared->acceptor.local_endpoint(error).port();
}

void FilePort::Close() {
  boost::system::error_code ignored;
  _shared->acceptor.close(ignored);
  // Walks a copy, so the loop does not depend on the set staying unchanged. Closing a socket makes
  // its pending operation complete with an error; that handler runs later from the io_context and
  // holds its own reference to the session.
  for (const auto& s : std::set<std::shared_ptr<Session>>(_shared->sessions)) s->Close();
  _shared->sessions.clear();
}

}  // namespace demo
