/*
 * Lets scripts create and drive the number roller. Roll starts, targets and deltas pass through
 * RollerAmount, which turns a script value into a 64-bit integer before the roller receives it,
 * and so do values other than strings assigned to `text`. The `what` argument travels along only
 * to name the offending value in errors and warnings.
 */
#include "ui/number_roller_bindings.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "runtime/core/log.h"
#include "runtime/script/convert.h"
#include "runtime/script/type_registry.h"
#include "runtime/toolkit/text.h"
#include "ui/number_roller.h"

template <>
struct hestrel::script::IsScriptValueType<hestrel::NumberRoller_UnitConfig> : std::true_type {};

namespace hestrel {

std::int64_t RollerAmount(const script::Value& v, std::string_view what) {
  using I64 = std::int64_t;
  // Text goes to the roller's own parser and never through a double, so "9007199254740993" keeps
  // its last digit. Text that does not parse throws with the text quoted.
  if (const auto* s = v.get_if<std::string>()) {
    if (auto n = NumberRoller::Parse(*s)) return *n;
    throw std::invalid_argument(std::string(what) + " \"" + *s + "\" is not a whole number");
  }
  if (const auto* i = v.get_if<I64>()) return *i;
  if (!v.is_number()) throw std::invalid_argument(std::string(what) + " must be a number or decimal text");
  const double d = v.number();
  if (std::isnan(d)) {
    Log::Warning("NumberRoller: " + std::string(what) + " is NaN, taken as 0");
    return 0;
  }
  constexpr double kTop = 9223372036854775808.0;  // 2^63
  // The upper test includes equality because 2^63 is one more than the largest int64, while -2^63
  // itself still fits. Both must come before the cast below, since casting a double outside the
  // range is undefined.
  if (d >= kTop || d < -kTop) {
    Log::Warning("NumberRoller: " + std::string(what) + " is past the 64-bit range, taken as its end");
    return d > 0 ? std::numeric_limits<I64>::max() : std::numeric_limits<I64>::min();
  }
  return static_cast<I64>(d);
}

void RegisterNumberRollerBindings(script::TypeRegistry& registry) {
  using U = NumberRoller_UnitConfig;
  using R = NumberRoller;
  registry.Class<U>("Hestrel.NumberRoller_UnitConfig")
      .Ctor<>()
      .Constructor([](std::string name, float base, int use) { return U{std::move(name), base, use}; })
      .Field("unitName", &U::unitName)
      .Field("unitBase", &U::unitBase)
      .Field("howmanyUse", &U::howmanyUse);
  registry.Class<R>("Hestrel.NumberRoller")
      .Base<Behaviour>()
      .Property("text", [](const R& r) { return r.text(); },
                [](R& r, const script::Value& v) {
                  // A string is handed over as it stands, without a check here; a number is
                  // truncated first, so 12.9 becomes the text "12".
                  if (const auto* s = v.get_if<std::string>()) r.set_text(*s);
                  else r.set_text(std::to_string(RollerAmount(v, "text")));
                })
      .Property("_bindText", [](const R& r) { return r._bindText.get(); },
                [](R& r, Text* label) { r._bindText = label; })
      .Field("_useSplit", &R::_useSplit)
      .Field("_useUnit", &R::_useUnit)
      .Field("_useUnitConfig", &R::_useUnitConfig)
      .Method("RollTo",
              [](R& r, const script::Value& to, float time) { r.RollTo(RollerAmount(to, "target"), time); })
      .Method("RollBy",
              [](R& r, const script::Value& delta, float time) { r.RollBy(RollerAmount(delta, "delta"), time); })
      .Method("RollFromTo",
              [](R& r, const script::Value& from, const script::Value& to, float time) {
                r.RollFromTo(RollerAmount(from, "start"), RollerAmount(to, "target"), time);
              })
      .Method<&R::GetFinalNum>("GetFinalNum");
}

}  // namespace hestrel
