/*
 * Keeps a whole number as decimal text and animates it between two values. The roll methods only
 * record the ends and the speed; Update then works out each frame's value and passes it through
 * set_text, which stores the exact text and formats it for the label. Since a roll counts from its
 * recorded start, text set while it runs is replaced on the next frame.
 */
#include "ui/number_roller.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "runtime/core/game_object.h"
#include "runtime/core/log.h"
#include "runtime/core/world.h"
#include "runtime/toolkit/text.h"

namespace hestrel {
namespace {

using I64 = std::int64_t;
using Wide = __int128;

// The 128-bit argument holds any sum or difference of two int64 values, so the limit is applied
// after exact arithmetic.
I64 Saturate(Wide v) {
  constexpr I64 lo = std::numeric_limits<I64>::min(), hi = std::numeric_limits<I64>::max();
  return v < lo ? lo : v > hi ? hi : static_cast<I64>(v);
}

}  // namespace

std::vector<NumberRoller_UnitConfig> NumberRoller::DefaultUnits() {
  return {{"M", 1000000, 8}, {"B", 1e9f, 11}, {"T", 1e12f, 14}};
}

std::optional<I64> NumberRoller::Parse(std::string_view s) {
  I64 n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  // The whole text must be consumed: "12a", "+5", an empty string and numbers beyond int64 all
  // give no value.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return n;
}

std::string NumberRoller::Grouped(I64 n) {
  // The magnitude unsigned, so the smallest int64 has one too.
  std::uint64_t m = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  std::string digits = std::to_string(m);
  std::string out = n < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the digits left are a multiple of three: 1234567 has 6 left at index 1
    // and 3 left at index 4, giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string NumberRoller::Display(const std::string& s) const {
  const std::optional<I64> n = Parse(s);
  if (!n) return s;
  if (_useUnit) {
    // Goes from the largest unit down, so the first one that fits wins. 123456789 has 9
    // characters: T and B are skipped, and M shows 123.46M. This relies on the list being sorted
    // smallest first.
    for (auto unit = _useUnitConfig.rbegin(); unit != _useUnitConfig.rend(); ++unit) {
      if (unit->howmanyUse >= static_cast<int>(s.size())) continue;
      // In single precision, as the counters always showed it.
      const float scaled = static_cast<float>(*n) / unit->unitBase;
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(scaled));
      return buf + unit->unitName;
    }
  }
  return _useSplit ? Grouped(*n) : s;
}

void NumberRoller::set_text(std::string s) {
  if (!_bindText) _bindText = GetComponent<Text>();
  if (!Parse(s)) Log::Warning("NumberRoller: \"" + s + "\" is not a whole number; shown as it is, rolls count it as 0");
  _realValue = std::move(s);
  if (Text* label = _bindText.get()) label->set_text(Display(_realValue));
}

I64 NumberRoller::Current() const { return Parse(_realValue).value_or(0); }

void NumberRoller::Start(I64 from, I64 to, float time) {
  _baseNum = from;
  _toNum = to;
  _deltaNum = Saturate(Wide(to) - from);
  _rollSpeed = time > 0 ? 1 / time : std::numeric_limits<float>::infinity();
  // When both ends are equal the roll counts as complete, and the next Update shows the target and
  // stops.
  _t = to == from ? 1 : 0;
  _beginRoll = true;
}

void NumberRoller::RollTo(I64 to, float time) { Start(Current(), to, time); }

void NumberRoller::RollBy(I64 delta, float time) {
  const I64 start = Current();
  // Additions during a roll build on its target, not on the number shown: at 120 on the way to
  // 200, adding 50 rolls from 120 to 250.
  const I64 target = Saturate(Wide(_beginRoll ? _toNum : start) + delta);
  Start(start, target, time);
}

void NumberRoller::RollFromTo(I64 from, I64 to, float time) { Start(from, to, time); }

I64 NumberRoller::GetFinalNum() const { return _beginRoll ? _toNum : Current(); }

void NumberRoller::Update() {
  if (!_beginRoll) return;
  _t += Time::deltaTime() * _rollSpeed;
  // A roll of no time gives an infinite speed: 0 x inf is NaN, which ends it too.
  if (!(_t < 1)) {
    _beginRoll = false;
    _t = 1;
    Show(_toNum);
    return;
  }
  const Wide delta = Wide(_toNum) - _baseNum;
  // Truncation keeps the number from reaching its target early: from 100 to 200 at _t = 0.25 the
  // step is 25 and 125 is shown.
  double step = std::trunc(static_cast<double>(_t * static_cast<float>(delta)));
  // Single-precision rounding may overshoot the target by a little.
  const double lo = delta < 0 ? static_cast<double>(delta) : 0, hi = delta < 0 ? 0 : static_cast<double>(delta);
  step = step < lo ? lo : step > hi ? hi : step;
  Wide shown = Wide(_baseNum) + static_cast<Wide>(step);
  // The bounds above are doubles and may themselves be rounded for large differences, so the
  // result is clamped once more in exact integers. This also keeps the cast to int64 in range.
  const Wide a = _baseNum < _toNum ? _baseNum : _toNum, b = _baseNum < _toNum ? _toNum : _baseNum;
  Show(static_cast<I64>(shown < a ? a : shown > b ? b : shown));
}

}  // namespace hestrel
