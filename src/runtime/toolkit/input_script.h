#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/input.h"

namespace hestrel {

class World;

// Pointer and key input played from a text, one event a line, for the tool
// and tests. Blank lines and lines starting with '#' are skipped.
//   wait N          let N frames pass (N >= 1)
//   move X Y        the pointer to screen pixel (X, Y), from the bottom left
//   down [B]        press pointer button B (0 when left out; 0-2)
//   up [B]          release it
//   click X Y       move there and press; released the next frame
//   key NAME        tap a key ("Return", "A", "Escape": the key names)
//   press NAME      hold a key;  release NAME  let it go
//   text TEXT       type TEXT (the rest of the line) into the selected input field
//   submit          end the edit of the selected input field
// Events between two waits are fed before the same frame runs.
class InputScript {
 public:
  struct Event {
    enum class Kind { Wait, Move, Down, Up, Click, Key, Press, Release, Text, Submit } kind;
    float x = 0, y = 0;
    int n = 0;  // frames, or the button
    KeyCode key = KeyCode::None;
    std::string text;
    int line = 0;
  };

  // The script, or nothing with `error` saying which line is wrong and why
  // ("line 3: unknown event 'jump'").
  static std::optional<InputScript> Parse(std::string_view text, std::string& error);

  // Feeds the events due before each frame of `world` from now on.
  void Attach(World& world);
  // Feeds the events due before the next frame.
  void FeedFrame();
  bool finished() const { return next_ >= events_.size() && wait_ == 0 && !release_pending_; }
  const std::vector<Event>& events() const { return events_; }

 private:
  std::vector<Event> events_;
  std::size_t next_ = 0;
  int wait_ = 0;
  bool release_pending_ = false;
};

}  // namespace hestrel
