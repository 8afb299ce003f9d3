/*
 * Turns a script text into a list of checked events, then plays the list into the input system a
 * frame at a time. Parsing is all or nothing: the first bad line ends it with a message, so
 * playback can rely on valid ranges and key names. Between calls, playback keeps a cursor, a frame
 * countdown and a pending button release, and each call runs events until one has to wait for a
 * later frame.
 */
#include "runtime/toolkit/input_script.h"

#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "runtime/core/game_object.h"
#include "runtime/core/world.h"
#include "runtime/toolkit/event_system.h"
#include "runtime/toolkit/input_field.h"

namespace hestrel {

namespace {

// The views point into `line`, so they last only as long as the text behind it. Runs of blanks
// give no empty words, and a blank line gives an empty list.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// The whole word must be used up: "12px" yields 12 but stops early and is refused. from_chars also
// accepts "inf" and "nan", which the finite check turns away.
bool Number(std::string_view s, float& out) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && std::isfinite(out);
}

bool Integer(std::string_view s, int& out) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

// Null when there is no event system, no selection or no InputField on the selected object; text
// and submit events then do nothing.
InputField* SelectedField() {
  EventSystem* es = EventSystem::current();
  GameObject* go = es ? es->currentSelectedGameObject() : nullptr;
  return go ? go->GetComponent<InputField>() : nullptr;
}

}  // namespace

std::optional<InputScript> InputScript::Parse(std::string_view text, std::string& error) {
  InputScript script;
  int lineNo = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    // With CRLF line ends a '\r' is left here and would become part of the last word or of the
    // typed text.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    auto w = Words(line);
    if (w.empty() || w[0].starts_with('#')) {
      if (end == text.size()) break;
      continue;
    }
    auto fail = [&](const std::string& why) {
      error = fmt::format("line {}: {}", lineNo, why);
      return std::nullopt;
    };
    Event e{};
    e.line = lineNo;
    std::string_view verb = w[0];
    if (verb == "wait") {
      e.kind = Event::Kind::Wait;
      if (w.size() != 2 || !Integer(w[1], e.n) || e.n < 1) return fail("wait takes a number of frames, 1 or more");
    } else if (verb == "move" || verb == "click") {
      e.kind = verb == "move" ? Event::Kind::Move : Event::Kind::Click;
      if (w.size() != 3 || !Number(w[1], e.x) || !Number(w[2], e.y))
        return fail(fmt::format("{} takes two numbers, x and y", verb));
    } else if (verb == "down" || verb == "up") {
      e.kind = verb == "down" ? Event::Kind::Down : Event::Kind::Up;
      // Without a button word, e.n keeps the 0 that Event gives it.
      if (w.size() > 2 || (w.size() == 2 && (!Integer(w[1], e.n) || e.n < 0 || e.n > 2)))
        return fail(fmt::format("{} takes a pointer button, 0, 1 or 2", verb));
    } else if (verb == "key" || verb == "press" || verb == "release") {
      e.kind = verb == "key" ? Event::Kind::Key : verb == "press" ? Event::Kind::Press : Event::Kind::Release;
      if (w.size() != 2) return fail(fmt::format("{} takes one key name", verb));
      e.key = KeyCodeFromName(w[1]);
      if (e.key == KeyCode::None) return fail(fmt::format("unknown key '{}'", w[1]));
    } else if (verb == "text") {
      e.kind = Event::Kind::Text;
      // Taken from the line and not from the words, because inner and trailing blanks belong to
      // the text. Only one blank after the verb is dropped, so two blanks before "hi" type " hi".
      std::size_t at = line.find("text") + 4;
      if (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
      e.text = std::string(line.substr(at));
    } else if (verb == "submit") {
      e.kind = Event::Kind::Submit;
      if (w.size() != 1) return fail("submit takes nothing");
    } else {
      return fail(fmt::format("unknown event '{}'", verb));
    }
    script.events_.push_back(std::move(e));
    if (end == text.size()) break;
  }
  return script;
}

void InputScript::Attach(World& world) {
  // The hook holds `this`, so the script must be in its final place before attaching and must
  // outlive the hook.
  world.AddFrameHook(FramePhase::BeginFrame, [this] { FeedFrame(); });
}

void InputScript::FeedFrame() {
  // Comes before the countdown and any new event, so two clicks in a row give two separate
  // presses.
  if (release_pending_) {
    Input::ReleasePointer(0);
    release_pending_ = false;
  }
  // After "wait 2" the next call counts to 1 and returns, and the one after counts to 0 and goes
  // on: two frames run between the events.
  if (wait_ > 0 && --wait_ > 0) return;
  while (next_ < events_.size()) {
    // The cursor moves on before the event runs, so a return below resumes with the following
    // event.
    const Event& e = events_[next_++];
    switch (e.kind) {
      case Event::Kind::Wait:
        wait_ = e.n;
        return;
      case Event::Kind::Move: Input::MovePointer(e.x, e.y); break;
      case Event::Kind::Down: Input::PressPointer(e.n); break;
      case Event::Kind::Up: Input::ReleasePointer(e.n); break;
      case Event::Kind::Click:
        Input::MovePointer(e.x, e.y);
        Input::PressPointer(0);
        release_pending_ = true;
        wait_ = 1;  // the release comes with the next frame
        return;
      case Event::Kind::Key: Input::TapKey(e.key); break;
      case Event::Kind::Press: Input::PressKey(e.key); break;
      case Event::Kind::Release: Input::ReleaseKey(e.key); break;
      case Event::Kind::Text:
        if (InputField* f = SelectedField()) f->AppendText(e.text);
        break;
      case Event::Kind::Submit:
        if (InputField* f = SelectedField()) f->DeactivateInputField();
        break;
    }
  }
}

}  // namespace hestrel
