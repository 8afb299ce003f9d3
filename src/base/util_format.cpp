// Time and amount formats and address helpers of Util.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

#include "base/util_codec.h"

namespace hestrel {

namespace {

// Only shortens the view, so the result stays valid just as long as the caller's text.
std::string_view TrimSpace(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// An integer text as the standard 64-bit parser takes it: white space
// around, one leading sign, decimal digits, in range.
bool TryParseInt64(std::string_view text, std::int64_t& out) {
  std::string_view s = TrimSpace(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  std::uint64_t v = 0;
  // The negative side reaches one further, so that the smallest 64-bit value parses as well.
  const std::uint64_t limit = negative ? 9223372036854775808ull : 9223372036854775807ull;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    const unsigned d = static_cast<unsigned>(c - '0');
    // Tests for overflow before multiplying. With the positive limit and v = 922337203685477580, a
    // digit 7 still passes, while 8 lowers the quotient to ...579 and is refused.
    if (v > (limit - d) / 10) return false;
    v = v * 10 + d;
  }
  // Negated as unsigned, because the magnitude of the smallest value has no positive signed
  // counterpart. `out` is written only on success.
  out = negative ? static_cast<std::int64_t>(0 - v) : static_cast<std::int64_t>(v);
  return true;
}

// "0.00" of a double as players have always seen it: the value taken to 15
// significant digits first, then rounded half away from zero to two
// decimals, so 123.455 shows as 123.46 although its binary value is a hair
// below. A result of zero has no sign.
std::string TwoDecimals(double d) {
  char buf[40];
  // The sign is left out here and put back at the end, so rounding works on the magnitude.
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(d));  // d.dddddddddddddde±XX
  std::uint64_t mantissa = 0;  // the 15 digits as one integer
  for (const char* p = buf; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
  // For 123.455 the buffer holds 1.23455000000000e+02: the mantissa is 123455000000000 and exp is
  // 2.
  const int exp = std::atoi(std::strchr(buf, 'e') + 1);
  // hundredths = mantissa * 10^(exp - 12), rounded half away from zero
  std::uint64_t hundredths;
  const int shift = exp - 12;
  if (shift >= 0) {
    if (shift > 6) return fmt::format("{:.2f}", d);  // beyond any amount; exact enough
    hundredths = mantissa;
    for (int i = 0; i < shift; ++i) hundredths *= 10;
  } else if (shift < -15) {
    // Here the value is below 0.001, which rounds to 0.00 in any case; leaving early also keeps
    // `div` within 64 bits.
    hundredths = 0;
  } else {
    std::uint64_t div = 1;
    for (int i = 0; i < -shift; ++i) div *= 10;
    // Adding half the divisor rounds halves up. For 123.455 the shift is -10, and (123455000000000
    // + 5000000000) / 10000000000 gives 12346, shown as 123.46.
    hundredths = (mantissa + div / 2) / div;
  }
  const bool negative = d < 0 && hundredths != 0;
  return fmt::format("{}{}.{:02}", negative ? "-" : "", hundredths / 100, hundredths % 100);
}

std::string Grouped(std::int64_t value) {
  // Taken from the printed digits rather than by negating, which the smallest 64-bit value would
  // not survive.
  const std::string digits = std::to_string(value);
  const bool negative = value < 0;
  const std::string_view body = std::string_view(digits).substr(negative ? 1 : 0);
  std::string out = negative ? "-" : "";
  for (std::size_t i = 0; i < body.size(); ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three: 1234567 gets one
    // with 6 and one with 3 left, giving 1,234,567.
    if (i > 0 && (body.size() - i) % 3 == 0) out += ',';
    out += body[i];
  }
  return out;
}

// Frees the whole list from its head, so pointers to single entries hold only as long as the
// list's owner.
struct AddrInfoFree {
  void operator()(addrinfo* a) const { freeaddrinfo(a); }
};
struct IfAddrsFree {
  void operator()(ifaddrs* a) const { freeifaddrs(a); }
};

// An address of another family leaves the zeroed buffer alone and gives "", which GetIPAddress
// relies on while walking mixed entries.
std::string AddressText(const sockaddr* sa) {
  char buf[INET6_ADDRSTRLEN] = {};
  if (sa->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
  } else if (sa->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, buf, sizeof buf);
  }
  return buf;
}

}  // namespace

std::int64_t UtilCodec::GetTime() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t UtilCodec::GetTimeStamp(bool bflag) {
  using namespace std::chrono;
  // Microseconds since 1970 are still far below 2^53, so the double holds them exactly. The result
  // is rounded, not cut as in GetTime: 1.6 seconds give 2.
  const double ticks = static_cast<double>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
  return static_cast<std::int64_t>(std::nearbyint(bflag ? ticks / 1e6 : ticks / 1e3));
}

std::string UtilCodec::GetTimeFormat(std::string_view time) {
  std::int64_t t = 0;
  if (!TryParseInt64(time, t)) return "";
  // 90000 seconds are 1 day and 3600 left, so 1 hour. The rounded hours are not carried over:
  // 172799 seconds give 1 day and 24 hours.
  const std::int64_t days = t / 86400;
  const std::int64_t rest = t % 86400;
  // In single precision, as the hours have always been figured.
  const float hours = std::ceil(static_cast<float>(rest) / 3600.0f);
  return fmt::format("{}天{}小时", days, static_cast<std::int64_t>(hours));
}

std::string UtilCodec::MergeChip(std::int64_t value) {
  // The length of the printed number picks the unit. 12345678 has 8 characters and shows as
  // 12,345,678; 123456789 has 9 and shows as 123.46M; -12345678 also has 9 and shows as -12.35M.
  const std::size_t length = std::to_string(value).size();  // a minus sign counts
  const double v = static_cast<double>(value);
  if (length <= 8) return Grouped(value);
  if (length <= 11) return TwoDecimals(v / 1000000.0) + "M";
  if (length <= 14) return TwoDecimals(v / 1000000000.0) + "B";
  if (length <= 17) return TwoDecimals(v / 1000000000000.0) + "T";
  return "99999.99T";
}

bool UtilCodec::ParseIpFromHost(const std::string& host, std::string& address) {
  if (host.empty()) return false;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Asking for one socket type keeps the resolver from listing the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  const std::unique_ptr<addrinfo, AddrInfoFree> list(found);
  const addrinfo* pick = nullptr;
  for (const addrinfo* a = found; a; a = a->ai_next) {
    // The first IPv6 address ends the search; the first IPv4 one is only kept in case none
    // follows.
    if (a->ai_family == AF_INET6) {
      pick = a;
      break;
    }
    if (a->ai_family == AF_INET && !pick) pick = a;
  }
  if (!pick) return false;
  address = AddressText(pick->ai_addr);
  return !address.empty();
}

std::string UtilCodec::GetIPAddress() {
  ifaddrs* found = nullptr;
  if (getifaddrs(&found) != 0) return "";
  const std::unique_ptr<ifaddrs, IfAddrsFree> list(found);
  std::string v6;
  for (const ifaddrs* a = found; a; a = a->ifa_next) {
    // An interface may be listed without an address.
    if (!a->ifa_addr) continue;
    const std::string text = AddressText(a->ifa_addr);
    // The first IPv4 address outside 127.x returns at once, whereas an IPv6 one waits until the
    // whole list has been seen.
    if (a->ifa_addr->sa_family == AF_INET && text.rfind("127.", 0) != 0) return text;
    if (a->ifa_addr->sa_family == AF_INET6 && v6.empty() && text != "::1") v6 = text;
  }
  return v6;
}

bool UtilCodec::CheckHttpUrl(std::string_view uriName) {
  const std::string_view s = TrimSpace(uriName);
  // Compares without regard to case, which works only with prefixes written in lower case.
  auto starts = [&](std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
  };
  std::size_t from;
  if (starts("http://")) {
    from = 7;
  } else if (starts("https://")) {
    from = 8;
  } else {
    return false;
  }
  const std::string_view rest = s.substr(from);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  const std::size_t at = authority.rfind('@');
  const std::string_view hostport = at == std::string_view::npos ? authority : authority.substr(at + 1);
  if (hostport.empty() || hostport.front() == ':') return false;
  for (char c : s)
    if (static_cast<unsigned char>(c) <= ' ') return false;  // no spaces or controls inside
  return true;
}

}  // namespace hestrel
