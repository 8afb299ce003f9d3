#pragma once

// The list files (AssetsList.ini and <module>AssetsList.ini): lines of
// key=value; the keys are the bundle paths to copy and load.

#include <string>
#include <string_view>
#include <vector>

namespace hestrel {

struct AssetList {
  // Keys in the order they first appear, with their last value.
  std::vector<std::pair<std::string, std::string>> entries;
  // The text holds "[Encryption]": every bundle carries a name header.
  bool encrypted = false;

  std::vector<std::string> keys() const;
};

// Lines cut at "\n" (a "\r" stays on the key or value); a line of exactly
// two "="-pieces is an entry: the key untrimmed, the value trimmed, cut
// before its comma when it holds exactly one, trimmed again.
AssetList ParseAssetList(std::string_view text);

}  // namespace hestrel
