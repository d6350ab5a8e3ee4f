/*
 * Converts colours between integer components, float RGB and HSV, and does the component
 * arithmetic on them. A TColor reaches HSV through floats, and comes back through HsvToRgb, which
 * clamps its input, and a rounding step that does not. Scaling and dividing share one integer
 * multiply and shift, while the brightness curve works on the HSV value alone. Nothing here keeps
 * state between calls.
 */
#include "foundation/system/Colour.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "foundation/memory/List.h"
#include "foundation/text/ValueText.h"

namespace velmora {

namespace {

// Not-a-number is tested first because std::clamp would pass it through, and HsvToRgb later casts
// the result to int.
float Clamp01(float x) {
  if (std::isnan(x)) return 0.0f;
  return std::clamp(x, 0.0f, 1.0f);
}

int ClampComponent(int64_t c) { return (int)std::clamp<int64_t>(c, 0, 255); }

// Truncates towards zero, saturating instead of overflowing.
int64_t TruncatedFactor(double x) {
  if (std::isnan(x)) return 0;
  // The bounds make the cast defined for infinities too, and keep the product with an int
  // component within 64 bits.
  return (int64_t)std::clamp(std::trunc(x), -2147483648.0, 2147483647.0);
}

// The shift divides by 256 while k is built from 255, so a factor of 1 is not an identity: 255 *
// 255 >> 8 gives 254.
TColor MultiplyShifted(const TColor& color, int64_t k) {
  return TColor(ClampComponent((color.mRed * k) >> 8), ClampComponent((color.mGreen * k) >> 8),
                ClampComponent((color.mBlue * k) >> 8));
}

// The fast base-2 logarithm and power of the fastapprox collection.
float FastLog2(float x) {
  // Read as an integer and scaled by 2^-23, the bits give the biased exponent plus a linear
  // fraction; the last line corrects the curve. For x = 1 that is 127 with mantissa 0.5, and the
  // result is about 0.
  const uint32_t bits = std::bit_cast<uint32_t>(x);
  const float mantissa = std::bit_cast<float>((bits & 0x007FFFFFu) | 0x3F000000u);
  const float y = (float)bits * 1.1920928955078125e-7f;
  return y - 124.22552f - 1.4980303f * mantissa - 1.72588f / (0.35208872f + mantissa);
}

float FastPow2(float p) {
  // The int cast truncates towards zero, so a negative p needs 1 added to get a positive fraction:
  // -2.25 gives whole -2 and z 0.75.
  const float offset = p < 0.0f ? 1.0f : 0.0f;
  // Below -126 the result would leave the normal floats, and soon the scaled value would be
  // negative and unfit for the unsigned cast.
  const float clipped = p < -126.0f ? -126.0f : p;
  const int whole = (int)clipped;
  const float z = clipped - (float)whole + offset;
  const float scaled =
      (float)(1 << 23) * (clipped + 121.274055f + 27.728024f / (4.8425255f - z) - 1.4901291f * z);
  return std::bit_cast<float>((uint32_t)scaled);
}

float FastPow(float x, float p) { return FastPow2(p * FastLog2(x)); }

}  // namespace

void THsvColor::Adjust(float hueOffsetDegrees, float saturationOffset, float valueOffset) {
  float hue = mHue + hueOffsetDegrees / 360.0f;
  // Same as adding or subtracting whole turns until the hue is in [0, 1),
  // without looping on huge or infinite offsets.
  if (!std::isfinite(hue)) {
    hue = 0.0f;
  } else {
    // Floor handles both directions: -0.25 becomes 0.75 and 1.25 becomes 0.25.
    hue -= std::floor(hue);
    // A tiny negative hue such as -1e-9 rounds to exactly 1 after the subtraction, which is
    // outside the range.
    if (hue >= 1.0f) hue = 0.0f;
  }
  mHue = hue;
  mSaturation = Clamp01(mSaturation + saturationOffset);
  mValue = Clamp01(mValue + valueOffset);
}

TFloatRgb HsvToRgb(const THsvColor& hsv) {
  const float h = Clamp01(hsv.mHue);
  const float s = Clamp01(hsv.mSaturation);
  const float v = Clamp01(hsv.mValue);
  if (s < 1e-8f) return {v, v, v};

  const float x = h * 6.0f;
  // The sector of the colour circle, 0 to 5. A hue of exactly 1 gives 6 with f = 0 and takes the
  // default case, the same red as hue 0.
  const int i = (int)x;
  const float f = x - (float)i;
  const float p = (1.0f - s) * v;
  const float q = (1.0f - f * s) * v;
  const float t = (1.0f - (1.0f - f) * s) * v;
  switch (i) {
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    case 5: return {v, p, q};
    default: return {v, t, p};
  }
}

THsvColor RgbToHsv(const TFloatRgb& rgb) {
  const float r = rgb.mRed, g = rgb.mGreen, b = rgb.mBlue;
  const float v = std::max({r, g, b});
  const float d = v - std::min({r, g, b});
  const float s = v > 0.0f ? d / v : 0.0f;
  // Greys have no hue and get 0; returning here also keeps d from dividing by zero below.
  if (!(d > 0.0f)) return THsvColor(0.0f, s, v);

  float sixths;
  // The largest component selects the third of the circle. Red 1, green 0, blue 0.5 gives -0.5
  // sixths, so -30 degrees, which wraps to 330.
  if (v == r) {
    sixths = (g - b) / d;
  } else if (v == g) {
    sixths = (b - r) / d + 2.0f;
  } else {
    sixths = (r - g) / d + 4.0f;
  }
  float degrees = sixths * 60.0f;
  while (degrees < 0.0f) degrees += 360.0f;
  return THsvColor(degrees * (1.0f / 360.0f), s, v);
}

TColor TColor::FromFloatRgb(const TFloatRgb& rgb) {
  return TColor((int)std::lround(rgb.mRed * 255.0f), (int)std::lround(rgb.mGreen * 255.0f),
                (int)std::lround(rgb.mBlue * 255.0f));
}

TFloatRgb TColor::ToFloatRgb() const {
  const float scale = 1.0f / 255.0f;
  return {(float)mRed * scale, (float)mGreen * scale, (float)mBlue * scale};
}

TColor TColor::FromHsv(const THsvColor& hsv) { return FromFloatRgb(HsvToRgb(hsv)); }

THsvColor TColor::ToHsv() const { return RgbToHsv(ToFloatRgb()); }

void TColor::Invert() {
  mRed = 255 - mRed;
  mGreen = 255 - mGreen;
  mBlue = 255 - mBlue;
}

void TColor::Scale(float factor) { *this = ScaleColor(*this, factor); }

bool TColor::IsDarkerThan(const TColor& other) const {
  return (int64_t)mRed + mGreen + mBlue < (int64_t)other.mRed + other.mGreen + other.mBlue;
}

bool TColor::IsBrighterThan(const TColor& other) const {
  return (int64_t)mRed + mGreen + mBlue > (int64_t)other.mRed + other.mGreen + other.mBlue;
}

void TColor::ApplyBrightnessCurve(float factor, float exponent) {
  THsvColor hsv = ToHsv();
  // Values near black skip the curve, as the logarithm has no meaningful result at 0. With exact
  // powers, v = 0.25, factor 2 and exponent 2 would give (0.5 * 2)^2 / 2 = 0.5.
  if (hsv.mValue > 1e-4f) {
    const float bent = FastPow(FastPow(hsv.mValue, 1.0f / exponent) * factor, exponent) / factor;
    hsv.mValue = Clamp01(bent);
  }
  *this = FromHsv(hsv);
}

TColor MixColors(const TColor& a, int weightA, const TColor& b) {
  // A weight of 256 gives a, 0 gives b, and 128 mixes 100 and 200 to 150. The clamp matters for
  // weights outside that range.
  const auto mix = [&](int ca, int cb) { return std::clamp((ca * weightA + cb * (256 - weightA)) >> 8, 0, 255); };
  return TColor{mix(a.mRed, b.mRed), mix(a.mGreen, b.mGreen), mix(a.mBlue, b.mBlue)};
}

TColor AddColors(const TColor& a, const TColor& b) {
  return TColor(std::min(a.mRed + b.mRed, 255), std::min(a.mGreen + b.mGreen, 255),
                std::min(a.mBlue + b.mBlue, 255));
}

TColor SubtractColors(const TColor& a, const TColor& b) {
  return TColor(std::max(a.mRed - b.mRed, 0), std::max(a.mGreen - b.mGreen, 0),
                std::max(a.mBlue - b.mBlue, 0));
}

TColor ScaleColor(const TColor& color, float factor) {
  // A factor of 0.5 gives 127.5, truncated to 127, so a component of 200 becomes 99.
  return MultiplyShifted(color, TruncatedFactor((double)(factor * 255.0f)));
}

TColor DivideColor(const TColor& color, float factor) {
  if (factor == 0.0f || std::isnan(factor)) return TColor(255, 255, 255);
  // A tiny factor may overflow to infinity, which saturates: components above 0 become 255, but a
  // 0 stays 0, unlike with a factor of exactly 0.
  return MultiplyShifted(color, TruncatedFactor((double)(255.0f / factor)));
}

TString ColorToString(const TColor& color) {
  TString text = IntToString(color.mRed);
  text.AppendChar(u',');
  text.Append(IntToString(color.mGreen));
  text.AppendChar(u',');
  text.Append(IntToString(color.mBlue));
  return text;
}

bool StringToColor(const TString& text, TColor& color) {
  const TStringList parts = text.Split(u',');
  if (parts.Count() != 3) return false;
  // All three parts are parsed before the colour is touched, so a bad last part cannot leave it
  // half changed.
  int values[3];
  for (int i = 0; i < 3; ++i) {
    if (!StringToInt(values[i], parts[i])) return false;
  }
  color = TColor(ClampComponent(values[0]), ClampComponent(values[1]), ClampComponent(values[2]));
  return true;
}

}  // namespace velmora
