/*
 * Compares the easing curves with a table of precomputed values, then checks custom shape
 * parameters and input outside the normal range. The table's row order doubles as a check on the
 * numeric code of each ease, so a new ease needs its row at the position of its code.
 */
#include "runtime/tween/ease.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace hestrel {
namespace {

// Values at t = 0.1, 0.25, 0.5, 0.75, 0.9, computed in double precision
// from the curves' formulas (back overshoot 1.70158; elastic amplitude 1,
// period 0.3; two flashes).
struct EaseRow {
  Ease ease;
  // Results for the five sample times, in the same order as `ts` in the test. For InQuad the
  // second is 0.25 * 0.25 = 0.0625, and for OutQuad it is 1 - 0.75 * 0.75 = 0.4375.
  std::array<float, 5> at;
};
const std::vector<EaseRow> kTable = {
      {Ease::Unset, {0.100000f, 0.250000f, 0.500000f, 0.750000f, 0.900000f}},
      {Ease::Linear, {0.100000f, 0.250000f, 0.500000f, 0.750000f, 0.900000f}},
      {Ease::InSine, {0.012312f, 0.076120f, 0.292893f, 0.617317f, 0.843566f}},
      {Ease::OutSine, {0.156434f, 0.382683f, 0.707107f, 0.923880f, 0.987688f}},
      {Ease::InOutSine, {0.024472f, 0.146447f, 0.500000f, 0.853553f, 0.975528f}},
      {Ease::InQuad, {0.010000f, 0.062500f, 0.250000f, 0.562500f, 0.810000f}},
      {Ease::OutQuad, {0.190000f, 0.437500f, 0.750000f, 0.937500f, 0.990000f}},
      {Ease::InOutQuad, {0.020000f, 0.125000f, 0.500000f, 0.875000f, 0.980000f}},
      {Ease::InCubic, {0.001000f, 0.015625f, 0.125000f, 0.421875f, 0.729000f}},
      {Ease::OutCubic, {0.271000f, 0.578125f, 0.875000f, 0.984375f, 0.999000f}},
      {Ease::InOutCubic, {0.004000f, 0.062500f, 0.500000f, 0.937500f, 0.996000f}},
      {Ease::InQuart, {0.000100f, 0.003906f, 0.062500f, 0.316406f, 0.656100f}},
      {Ease::OutQuart, {0.343900f, 0.683594f, 0.937500f, 0.996094f, 0.999900f}},
      {Ease::InOutQuart, {0.000800f, 0.031250f, 0.500000f, 0.968750f, 0.999200f}},
      {Ease::InQuint, {0.000010f, 0.000977f, 0.031250f, 0.237305f, 0.590490f}},
      {Ease::OutQuint, {0.409510f, 0.762695f, 0.968750f, 0.999023f, 0.999990f}},
      {Ease::InOutQuint, {0.000160f, 0.015625f, 0.500000f, 0.984375f, 0.999840f}},
      {Ease::InExpo, {0.001953f, 0.005524f, 0.031250f, 0.176777f, 0.500000f}},
      {Ease::OutExpo, {0.500000f, 0.823223f, 0.968750f, 0.994476f, 0.998047f}},
      {Ease::InOutExpo, {0.001953f, 0.015625f, 0.500000f, 0.984375f, 0.998047f}},
      {Ease::InCirc, {0.005013f, 0.031754f, 0.133975f, 0.338562f, 0.564110f}},
      {Ease::OutCirc, {0.435890f, 0.661438f, 0.866025f, 0.968246f, 0.994987f}},
      {Ease::InOutCirc, {0.010102f, 0.066987f, 0.500000f, 0.933013f, 0.989898f}},
      {Ease::InElastic, {0.001953f, -0.005524f, -0.015625f, 0.088388f, -0.250000f}},
      {Ease::OutElastic, {1.250000f, 0.911612f, 1.015625f, 1.005524f, 0.998047f}},
      {Ease::InOutElastic, {-0.000977f, -0.007813f, 0.500000f, 1.007812f, 1.000977f}},
      {Ease::InBack, {-0.014314f, -0.064137f, -0.087698f, 0.182590f, 0.591172f}},
      {Ease::OutBack, {0.408828f, 0.817410f, 1.087697f, 1.064137f, 1.014314f}},
      {Ease::InOutBack, {-0.037519f, -0.099682f, 0.500000f, 1.099682f, 1.037519f}},
      {Ease::InBounce, {0.011875f, 0.027344f, 0.234375f, 0.527344f, 0.924375f}},
      {Ease::OutBounce, {0.075625f, 0.472656f, 0.765625f, 0.972656f, 0.988125f}},
      {Ease::InOutBounce, {0.030000f, 0.117188f, 0.500000f, 0.882812f, 0.970000f}},
      {Ease::Flash, {0.206107f, 0.853553f, 0.500000f, 0.146447f, 0.793893f}},
      {Ease::InFlash, {0.020611f, 0.213388f, 0.250000f, 0.109835f, 0.714503f}},
      {Ease::OutFlash, {0.285497f, 0.890165f, 0.750000f, 0.786612f, 0.979389f}},
      {Ease::InOutFlash, {0.065451f, 0.125000f, 0.500000f, 0.875000f, 0.934549f}},
};

TEST(Ease, EveryCodeMatchesItsFormula) {
  // An ease added without a row, or a row without an ease, stops the test here before any values
  // are compared.
  ASSERT_EQ(kTable.size(), static_cast<size_t>(kEaseCount));
  const float ts[] = {0.1f, 0.25f, 0.5f, 0.75f, 0.9f};
  for (size_t code = 0; code < kTable.size(); ++code) {
    const EaseRow& row = kTable[code];
    // Scripts pass these codes as plain numbers, so reordering the enum would silently change
    // which curve they get.
    EXPECT_EQ(static_cast<int>(row.ease), static_cast<int>(code)) << "the numbers scripts use";
    for (int i = 0; i < 5; ++i)
      EXPECT_NEAR(EaseValue(row.ease, ts[i]), row.at[i], 2e-5f) << "ease " << code << " at " << ts[i];
    // The ends must be exact even where the bare formula is not: 2^(10 * (t - 1)), which fits the
    // InExpo row, would give about 0.00098 at t = 0, far outside this tolerance.
    EXPECT_NEAR(EaseValue(row.ease, 0), 0, 1e-6f) << "ease " << code;
    EXPECT_NEAR(EaseValue(row.ease, 1), 1, 1e-6f) << "ease " << code;
  }
}

TEST(Ease, ShapesAndOutOfRangeInput) {
  // The back curve is t * t * ((s + 1) * t - s). With s = 3 at t = 0.5 that is 0.25 * (2 - 3) =
  // -0.25, below the starting value.
  EXPECT_NEAR(EaseValue(Ease::InBack, 0.5f, {.overshoot = 3}), 0.25f * (4 * 0.5f - 3), 1e-6f);
  // Here the curve is (1 - cos(pi * t)) / 2, while the table's two flashes follow (1 - cos(3 * pi
  // * t)) / 2. Both finish at 1.
  EXPECT_NEAR(EaseValue(Ease::Flash, 0.5f, {.overshoot = 1}), 0.5f, 1e-6f) << "one flash: a half cosine";
  // Time is clamped before the curve is applied; squaring -1 directly would give 1, and squaring 2
  // would give 4.
  EXPECT_EQ(EaseValue(Ease::InQuad, -1), 0);
  EXPECT_EQ(EaseValue(Ease::InQuad, 2), 1);
  EXPECT_EQ(EaseValue(static_cast<Ease>(99), 0.3f), 0.3f) << "an unknown code is linear";
  // Valid codes run from 0 to 35, the 36 rows of the table, so 36 is the first one refused.
  EXPECT_TRUE(IsEase(35));
  EXPECT_FALSE(IsEase(36));
  EXPECT_FALSE(IsEase(-1));
}

}  // namespace
}  // namespace hestrel
