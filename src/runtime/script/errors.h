#pragma once

#include <stdexcept>
#include <string>

namespace hestrel::script {

// A script failure seen from native code: a script error raised by a called
// function (with its traceback), or a bad call seen by the bridge.
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown while reading one argument; the entry point that catches it adds the
// member's name and the argument's number before raising it in the script.
class ArgError : public std::runtime_error {
 public:
  ArgError(int index, std::string what) : std::runtime_error(std::move(what)), index_(index) {}
  int index() const { return index_; }

 private:
  int index_;
};

}  // namespace hestrel::script
