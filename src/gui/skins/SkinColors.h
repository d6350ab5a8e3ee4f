#pragma once

#include <array>

#include "document/nodes/DocumentNode.h"
#include "document/observables/Serializable.h"
#include "foundation/system/Colour.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

// The colour groups as the theme page numbers them (not the order they are
// stored in).
enum TSkinColorGroup : int {
  kSkinColorGroupMain = 0,
  kSkinColorGroupPattern = 1,
  kSkinColorGroupAutomation = 2,
  kSkinColorGroupVuMeter = 3,
  kSkinColorGroupTrack = 4,
  kSkinColorGroupCount = 5
};

// The identifier (an element name of theme files) or the label the theme
// page shows; null for a group or index outside the tables.
const char16_t* SkinColorName(int group, int index, bool label);
TString SkinColorDisplayName(int group, int index);
// "Main", "Pattern", "Automation", "VU Meter", "Track Colors"; empty outside.
TString SkinColorGroupName(int group);
// 26, 29, 8, 7, 16; 0 outside.
int SkinColorGroupSize(int group);

// The theme of an instance: 86 colours in five groups, the bevel amounts,
// the contrast and the texture set, stored in ".xvmc" theme files and in
// the preferences. A transient filter (hue, saturation, value, invert)
// recolours all colours from their captured base. GUI role.
class TSkinColors : public TSingleton<TSkinColors>, public TDocumentNode {
 public:
  using TColorValue = TObservableBaseType<TColor>;

  enum TMainColor : int {
    kMainBack = 0,
    kMainFont,
    kAlternateMainBack,
    kAlternateMainFont,
    kBodyBack,
    kBodyFont,
    kStrongBodyFont,
    kButtonBack,
    kButtonFont,
    kButtonHighlightFont,
    kSelectedButtonBack,
    kSelectedButtonFont,
    kSelectionBack,
    kSelectionFont,
    kStandBySelectionBack,
    kStandBySelectionFont,
    kMidiMappingBack,
    kMidiMappingFont,
    kToolTipBack,
    kToolTipFont,
    kValueBoxBack,
    kValueBoxFont,
    kValueBoxFontIcons,
    kScrollbar,
    kSlider,
    kFolder,
    kMainColorCount
  };
  enum TPatternColor : int {
    kPatternDefaultBack = 0,
    kPatternDefaultFont,
    kPatternDefaultFontVolume,
    kPatternDefaultFontPanning,
    kPatternDefaultFontPitch,
    kPatternDefaultFontDelay,
    kPatternDefaultFontGlobal,
    kPatternDefaultFontOther,
    kPatternDefaultFontDspFx,
    kPatternDefaultFontUnused,
    kPatternHighlightedBack,
    kPatternHighlightedFont,
    kPatternHighlightedFontVolume,
    kPatternHighlightedFontPanning,
    kPatternHighlightedFontPitch,
    kPatternHighlightedFontDelay,
    kPatternHighlightedFontGlobal,
    kPatternHighlightedFontOther,
    kPatternHighlightedFontDspFx,
    kPatternHighlightedFontUnused,
    kPatternPlayPositionBack,
    kPatternPlayPositionFont,
    kPatternCenterBarBack,
    kPatternCenterBarFont,
    kPatternCenterBarBackStandBy,
    kPatternCenterBarFontStandBy,
    kPatternSelection,
    kPatternStandBySelection,
    kPatternMuteState,
    kPatternColorCount
  };
  enum TAutomationColor : int {
    kAutomationGrid = 0,
    kAutomationLineEdge,
    kAutomationLineFill,
    kAutomationPoint,
    kAutomationMarkerPlay,
    kAutomationMarkerSingle,
    kAutomationMarkerPair,
    kAutomationMarkerDiamond,
    kAutomationColorCount
  };
  enum TVuMeterColor : int {
    kVuMeterMeter = 0,
    kVuMeterMeterLow,
    kVuMeterMeterMiddle,
    kVuMeterMeterHigh,
    kVuMeterPeak,
    kVuMeterBackNormal,
    kVuMeterBackClipped,
    kVuMeterColorCount
  };
  static constexpr int kTrackColorCount = 16;
  static constexpr int kColorCount = int(kMainColorCount) + int(kAutomationColorCount) +
                                     int(kPatternColorCount) + int(kVuMeterColorCount) +
                                     kTrackColorCount;

  // Registers the members, assigns the defaults and loads the default theme.
  TSkinColors();

  TColorValue& MainColor(int index) { return mMain[index]; }
  TColorValue& PatternColor(int index) { return mPattern[index]; }
  TColorValue& AutomationColor(int index) { return mAutomation[index]; }
  TColorValue& VuMeterColor(int index) { return mVuMeter[index]; }
  // The first of the 16 track colours, which follow one another.
  TColorValue* TrackColors() { return mTrack.data(); }
  // A group outside 1..4 is taken as the main group.
  TColorValue& Color(int group, int index);
  THsvColor& ColorFilterRecord(int group, int index);

  TObservableBaseType<float>& ButtonBevalAmount() { return mButtonBevalAmount; }
  TObservableBaseType<float>& BodyBevalAmount() { return mBodyBevalAmount; }
  TObservableBaseType<float>& ContrastAdjustment() { return mContrastAdjustment; }
  TObservableBaseType<TString>& TextureSet() { return mTextureSet; }

  // The filter: each setter recolours only when the value changes.
  float HueShift() const { return mHueShift; }
  void SetHueShift(float degrees);
  float SaturationShift() const { return mSaturationShift; }
  void SetSaturationShift(float shift);
  float ValueShift() const { return mValueShift; }
  void SetValueShift(float shift);
  bool IsInverted() const { return mInverted; }
  void SetInverted(bool inverted);

  virtual void SetDefaultColors();
  // The current colours become the filter's base.
  virtual void CaptureFilterBase();
  // Recomputes every colour from its base through the filter.
  virtual void ApplyColorFilter();
  void ApplyColorFilterTo(int group, int index);
  // Shifts 0, invert off; recolours nothing.
  void ResetColorFilter();
  // The filtered colours become the new base.
  void BakeColorFilter();

  // "Skin/DefaultTheme<ext>", else "Themes/Default<ext>" of the resources;
  // empty when neither exists.
  static TString DefaultThemePath();
  // A failing default theme is dropped: the colours keep what it reached.
  void LoadDefaultTheme();

  void LoadingBegins() override;
  void LoadingEnds(bool success) override;

 private:
  int FieldIndex(int group, int index) const;
  void ApplyFilterToField(int field);
  TColorValue& Field(int field);

  // Field order: main, automation, pattern, VU meter, track.
  std::array<TColorValue, kMainColorCount> mMain;
  std::array<TColorValue, kAutomationColorCount> mAutomation;
  std::array<TColorValue, kPatternColorCount> mPattern;
  std::array<TColorValue, kVuMeterColorCount> mVuMeter;
  std::array<TColorValue, kTrackColorCount> mTrack;
  std::array<THsvColor, kColorCount> mFilterBase;
  TObservableBaseType<float> mButtonBevalAmount{1.25f};
  TObservableBaseType<float> mBodyBevalAmount{1.25f};
  TObservableBaseType<float> mContrastAdjustment{0.0f};
  TObservableBaseType<TString> mTextureSet;
  float mHueShift = 0.0f;
  float mSaturationShift = 0.0f;
  float mValueShift = 0.0f;
  bool mInverted = false;
  bool mLoadingDefault = false;
};

// The wildcard of theme files, which the theme loader and browser list:
// "*.xml" unless a program's process start sets its own (a literal, kept).
// Process-wide.
TString ThemeFileWildcard();
void SetThemeFileWildcard(const char16_t* wildcard);

// The upgrade steps of theme files, under the root "SkinColors"; registered
// before the first theme is read.
void RegisterSkinColorsUpgrades();

}  // namespace velmora
