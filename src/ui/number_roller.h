#pragma once

// A whole number shown on a text label (coin and score counters) that can
// roll from one value to another over a time. It keeps the exact value as
// decimal text and shows it grouped by thousands ("1,234,567") or, with
// units on, as a long number's unit and two decimals ("123.46M"). It rolls
// in its per-frame update on scaled time. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/core/component.h"
#include "runtime/core/object.h"

namespace hestrel {

class Text;

// A unit applies to values whose decimal text is longer than `howmanyUse`
// characters (a minus sign counts).
struct NumberRoller_UnitConfig {
  std::string unitName = "M";
  float unitBase = 1000000;
  int howmanyUse = 8;
};

class NumberRoller : public Behaviour {
 public:
  std::string TypeName() const override { return "NumberRoller"; }
  std::unique_ptr<Component> Clone() const override { return CloneOf(*this); }

  // M from 9 characters, B from 12, T from 15.
  static std::vector<NumberRoller_UnitConfig> DefaultUnits();

  // The label on this object when none is set at the first write.
  Handle<Text> _bindText;
  bool _useSplit = true;
  bool _useUnit = false;
  // Smallest unit first.
  std::vector<NumberRoller_UnitConfig> _useUnitConfig = DefaultUnits();
  // Roll fraction per second; +infinity for a roll of no time.
  float _rollSpeed = 0;
  float _t = 0;
  std::int64_t _baseNum = 0;
  std::int64_t _deltaNum = 0;  // saturated when the target is further than int64 reaches
  std::int64_t _toNum = 0;
  bool _beginRoll = false;
  std::string _realValue = "0";

  const std::string& text() const { return _realValue; }
  // Stores `s` and shows it. Text that is not a decimal 64-bit integer is
  // shown as it is (with a warning), and counts as 0 for rolls.
  void set_text(std::string s);

  // Rolls from the current value. A time of 0 or less (or NaN) ends on the
  // next frame with the target shown.
  void RollTo(std::int64_t to, float time);
  // To the running roll's target (else the current value) plus `delta`.
  void RollBy(std::int64_t delta, float time);
  // From `from`; nothing changes on the label before the next frame.
  void RollFromTo(std::int64_t from, std::int64_t to, float time);
  std::int64_t GetFinalNum() const;

  // "1,234,567", "-12,345".
  static std::string Grouped(std::int64_t n);
  // The text shown for `s` with these settings.
  std::string Display(const std::string& s) const;
  // `s` as a decimal 64-bit integer.
  static std::optional<std::int64_t> Parse(std::string_view s);

 protected:
  void Update() override;

 private:
  std::int64_t Current() const;
  void Start(std::int64_t from, std::int64_t to, float time);
  void Show(std::int64_t n) { set_text(std::to_string(n)); }
};

}  // namespace hestrel
