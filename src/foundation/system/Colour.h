#pragma once

#include "foundation/text/String.h"

namespace velmora {

// Red, green and blue as floats 0 to 1.
struct TFloatRgb {
  float mRed = 0.0f;
  float mGreen = 0.0f;
  float mBlue = 0.0f;
};

// Hue, saturation and value. The hue is a fraction of the full circle in
// [0, 1), not degrees.
class THsvColor {
 public:
  THsvColor() = default;
  THsvColor(float hue, float saturation, float value)
      : mHue(hue), mSaturation(saturation), mValue(value) {}

  // Turns the hue by degrees (wrapped into [0, 1)) and offsets saturation
  // and value (each clamped to [0, 1]; not-a-number gives 0).
  void Adjust(float hueOffsetDegrees, float saturationOffset, float valueOffset);

  float mHue = 0.0f;
  float mSaturation = 0.0f;
  float mValue = 0.0f;
};

TFloatRgb HsvToRgb(const THsvColor& hsv);
THsvColor RgbToHsv(const TFloatRgb& rgb);

// The colour value of the whole system. Components are 0 to 255 after any
// clamping operation; FromFloatRgb does not clamp.
class TColor {
 public:
  TColor() = default;
  TColor(int red, int green, int blue) : mRed(red), mGreen(green), mBlue(blue) {}

  // Each float times 255, halves rounded away from zero, not clamped.
  static TColor FromFloatRgb(const TFloatRgb& rgb);
  TFloatRgb ToFloatRgb() const;

  static TColor FromHsv(const THsvColor& hsv);
  THsvColor ToHsv() const;

  void Invert();
  // The colour becomes ScaleColor of itself.
  void Scale(float factor);

  // Compare the sums of the three components.
  bool IsDarkerThan(const TColor& other) const;
  bool IsBrighterThan(const TColor& other) const;

  // Bends the HSV value v to ((v^(1/exponent)) * factor)^exponent / factor
  // through fast approximate powers, keeping hue and saturation. The skin
  // uses it to brighten or darken themed colours.
  void ApplyBrightnessCurve(float factor, float exponent);

  bool operator==(const TColor& other) const = default;

  int mRed = 0;
  int mGreen = 0;
  int mBlue = 0;
};

// Component-wise sum, saturating at 255.
TColor AddColors(const TColor& a, const TColor& b);
// Component-wise a - b, negative results give 0.
TColor SubtractColors(const TColor& a, const TColor& b);
// Each component times trunc(factor * 255), shifted right by 8, clamped.
TColor ScaleColor(const TColor& color, float factor);
// Each component times trunc(255 / factor), shifted right by 8, clamped;
// a factor of 0 gives white.
TColor DivideColor(const TColor& color, float factor);

// Per component (a * weightA + b * (256 - weightA)) >> 8, clamped: the
// integer mixes of two theme colours.
TColor MixColors(const TColor& a, int weightA, const TColor& b);

// "r,g,b" without blanks: the form stored in theme documents and preferences.
TString ColorToString(const TColor& color);
// Exactly three comma-separated integers, each clamped to [0, 255]. On
// failure returns false and leaves the colour unchanged.
bool StringToColor(const TString& text, TColor& color);

// The text form under the names the document values use, so that a colour
// can be an observable document member.
inline void ValueToText(const TColor& value, TString& text) { text = ColorToString(value); }
inline bool TextToValue(const TString& text, TColor& value) { return StringToColor(text, value); }

}  // namespace velmora
