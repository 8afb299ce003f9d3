/*
 * Turns list text into ordered key and value pairs in one pass. Lines are looked at as views into
 * the caller's text and copied once accepted, so the result owns its strings. A temporary map from
 * key to index lets a repeated key find its entry.
 */
#include "app/asset_list.h"

#include <algorithm>
#include <unordered_map>

namespace hestrel {

namespace {

std::string_view Trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::vector<std::string> AssetList::keys() const {
  std::vector<std::string> out;
  out.reserve(entries.size());
  for (const auto& e : entries) out.push_back(e.first);
  return out;
}

AssetList ParseAssetList(std::string_view text) {
  AssetList list;
  list.encrypted = text.find("[Encryption]") != std::string_view::npos;
  std::unordered_map<std::string, std::size_t> at;
  std::size_t start = 0;
  // With "<=", text ending in a newline gives one last empty line, which has no "=" and is
  // skipped; start then passes the size and ends the loop.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || line.find('=', eq + 1) != std::string_view::npos) continue;
    std::string key(line.substr(0, eq));
    std::string_view value = Trim(line.substr(eq + 1));
    if (std::count(value.begin(), value.end(), ',') == 1) value = Trim(value.substr(0, value.find(',')));
    // The lines a=1, b=2, a=3 give a=3, then b=2.
    auto [it, added] = at.try_emplace(key, list.entries.size());
    if (added) {
      list.entries.emplace_back(std::move(key), std::string(value));
    } else {
      list.entries[it->second].second = std::string(value);
    }
  }
  return list;
}

}  // namespace hestrel
