#pragma once

// The failures the pools raise. Each reaches scripts as a script error naming
// the member that raised it.

#include <stdexcept>
#include <string>

namespace hestrel::pools {

// A member of a read-only view that must not be used.
class NotImplementedError : public std::logic_error {
 public:
  NotImplementedError() : std::logic_error("The method or operation is not implemented.") {}
  explicit NotImplementedError(const std::string& what) : std::logic_error(what) {}
};

// A name that is not in a map.
class KeyNotFoundError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

// An engine object used after it was destroyed behind the pool's back.
class MissingReferenceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A required object argument that is null.
class ArgumentNullError : public std::invalid_argument {
 public:
  explicit ArgumentNullError(const std::string& parameter)
      : std::invalid_argument("Value cannot be null. Parameter name: " + parameter) {}
};

}  // namespace hestrel::pools
