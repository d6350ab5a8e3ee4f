/*
 * Holds the colour tables of a theme and the object that keeps the live colours, filters them and
 * loads them from theme files. Callers address a colour by group and index; that pair becomes a
 * flat field number, which selects an entry in one of five arrays and in the parallel filter base.
 * Loading starts from the built-in defaults, lets the file overwrite them, then captures the
 * result as the new filter base and has the skin reload its textures. The filter computes from
 * that base and not from the colours on display, so whatever replaces the colours must capture the
 * base again.
 */
#include "gui/skins/SkinColors.h"

#include <atomic>
#include <cmath>

#include "foundation/files/Directory.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "gui/skins/Skin.h"

namespace velmora {

namespace {

// Holds the pointer and not a copy of the text. The atomic makes swapping the pointer safe between
// threads, but does nothing for the lifetime of the characters.
std::atomic<const char16_t*> gThemeFileWildcard{u"*.xml"};

// One row of a colour table. mpName is written to theme files, so changing it stops existing files
// from matching unless an upgrade step renames the element; mpLabel can change freely.
struct TSkinColorEntry {
  const char16_t* mpName;
  const char16_t* mpLabel;
  TColor mDefault;
};

// These counts bound the loops and the range check below. A row added to a table needs its count
// raised here as well, or the new colour is neither registered nor given its default.
constexpr int kSkinColorGroupSizes[kSkinColorGroupCount] = {26, 29, 8, 7, 16};
const char16_t* const kSkinColorGroupNames[kSkinColorGroupCount] = {
    u"Main", u"Pattern", u"Automation", u"VU Meter", u"Track Colors"};

// Row order must follow TMainColor, because the row number is the index into mMain: Body_Back is
// the fifth row and kBodyBack is 4. The assertions further down compare counts only, so two
// swapped rows would compile and exchange their colours.
const TSkinColorEntry kMainColorEntries[] = {
    {u"Main_Back", u"Main Back", {162, 162, 162}},
    {u"Main_Font", u"Main Font", {0, 0, 0}},
    {u"Alternate_Main_Back", u"Alternate Main Back", {153, 153, 153}},
    {u"Alternate_Main_Font", u"Alternate Main Font", {0, 0, 0}},
    {u"Body_Back", u"Body Back", {196, 196, 196}},
    {u"Body_Font", u"Body Font", {27, 31, 30}},
    {u"Strong_Body_Font", u"Strong Body Font", {0, 0, 0}},
    {u"Button_Back", u"Button Back", {251, 251, 251}},
    {u"Button_Font", u"Button Font", {0, 0, 0}},
    {u"Button_Highlight_Font", u"Highlighted Button Font", {189, 189, 189}},
    {u"Selected_Button_Back", u"Selected Button Back", {127, 218, 239}},
    {u"Selected_Button_Font", u"Selected Button Font", {0, 0, 0}},
    {u"Selection_Back", u"Selection Back", {255, 239, 89}},
    {u"Selection_Font", u"Selection Font", {0, 0, 0}},
    {u"StandBy_Selection_Back", u"Selection Back Standby", {189, 189, 189}},
    {u"StandBy_Selection_Font", u"Selection Font Standby", {0, 0, 0}},
    {u"Midi_Mapping_Back", u"MIDI Mapping Back", {255, 0, 0}},
    {u"Midi_Mapping_Font", u"MIDI Mapping Font", {0, 0, 0}},
    {u"ToolTip_Back", u"Tooltip Back", {249, 249, 249}},
    {u"ToolTip_Font", u"Tooltip Font", {64, 64, 64}},
    {u"ValueBox_Back", u"Value Box Back", {228, 228, 228}},
    {u"ValueBox_Font", u"Value Box Font", {0, 0, 0}},
    {u"ValueBox_Font_Icons", u"Value Box Icons", {49, 49, 49}},
    {u"Scrollbar", u"Scrollbar", {100, 100, 100}},
    {u"Slider", u"Slider", {120, 235, 254}},
    {u"Folder", u"Folder", {150, 178, 202}},
};

// Rows follow TPatternColor. The highlighted block repeats the default block ten rows later: the
// volume font is row 2 and its highlighted counterpart row 12. The five fonts from volume to
// global must stay adjacent, since an upgrade step fills them by counting up from the first.
const TSkinColorEntry kPatternColorEntries[] = {
    {u"Pattern_Default_Back", u"Default Back", {134, 134, 134}},
    {u"Pattern_Default_Font", u"Default Font", {0, 0, 0}},
    {u"Pattern_Default_Font_Volume", u"Default Font Volume", {235, 238, 70}},
    {u"Pattern_Default_Font_Panning", u"Default Font Pan", {71, 178, 255}},
    {u"Pattern_Default_Font_Pitch", u"Default Font Pitch", {0, 255, 158}},
    {u"Pattern_Default_Font_Delay", u"Default Font Delay", {255, 176, 84}},
    {u"Pattern_Default_Font_Global", u"Default Font Global FX", {219, 219, 219}},
    {u"Pattern_Default_Font_Other", u"Default Font Other FX", {0, 0, 0}},
    {u"Pattern_Default_Font_DspFx", u"Default Font DSP FX", {0, 0, 0}},
    {u"Pattern_Default_Font_Unused", u"Default Font Unused FX", {0, 0, 0}},
    {u"Pattern_Highlighted_Back", u"Highlighted Back", {100, 100, 100}},
    {u"Pattern_Highlighted_Font", u"Highlighted Font", {255, 255, 255}},
    {u"Pattern_Highlighted_Font_Volume", u"Highlighted Font Volume", {235, 238, 70}},
    {u"Pattern_Highlighted_Font_Panning", u"Highlighted Font Pan", {61, 153, 218}},
    {u"Pattern_Highlighted_Font_Pitch", u"Highlighted Font Pitch", {0, 174, 108}},
    {u"Pattern_Highlighted_Font_Delay", u"Highlighted Font Delay", {246, 170, 82}},
    {u"Pattern_Highlighted_Font_Global", u"Highlighted Font Global FX", {93, 93, 93}},
    {u"Pattern_Highlighted_Font_Other", u"Highlighted Font Other FX", {0, 0, 0}},
    {u"Pattern_Highlighted_Font_DspFx", u"Highlighted Font DSP FX", {0, 0, 0}},
    {u"Pattern_Highlighted_Font_Unused", u"Highlighted Font Unused", {0, 0, 0}},
    {u"Pattern_PlayPosition_Back", u"Play Position Back", {255, 255, 255}},
    {u"Pattern_PlayPosition_Font", u"Play Position Font", {69, 69, 69}},
    {u"Pattern_CenterBar_Back", u"Center Bar Back", {195, 195, 195}},
    {u"Pattern_CenterBar_Font", u"Center Bar Font", {40, 40, 40}},
    {u"Pattern_CenterBar_Back_StandBy", u"Center Bar Back Standby", {118, 118, 118}},
    {u"Pattern_CenterBar_Font_StandBy", u"Center Bar Font Standby", {62, 62, 62}},
    {u"Pattern_Selection", u"Selection", {188, 205, 215}},
    {u"Pattern_StandBy_Selection", u"Selection Standby", {120, 147, 174}},
    {u"Pattern_Mute_State", u"Mute State", {0, 0, 0}},
};

// Rows follow TAutomationColor. This is group 2 by number, but its fields are stored directly
// after the main ones.
const TSkinColorEntry kAutomationColorEntries[] = {
    {u"Automation_Grid", u"Grid", {231, 224, 224}},
    {u"Automation_Line_Edge", u"Line Edge", {245, 250, 0}},
    {u"Automation_Line_Fill", u"Line Fill", {126, 126, 126}},
    {u"Automation_Point", u"Point", {245, 250, 0}},
    {u"Automation_Marker_Play", u"Play Marker", {173, 160, 128}},
    {u"Automation_Marker_Single", u"Single Marker", {241, 241, 241}},
    {u"Automation_Marker_Pair", u"Marker Pair", {208, 244, 2}},
    {u"Automation_Marker_Diamond", u"Diamond Marker", {241, 241, 241}},
};

const TSkinColorEntry kVuMeterColorEntries[] = {
    {u"VuMeter_Meter", u"Meter", {254, 0, 0}},
    {u"VuMeter_Meter_Low", u"Meter Low", {255, 123, 0}},
    {u"VuMeter_Meter_Middle", u"Meter Mid", {254, 254, 0}},
    {u"VuMeter_Meter_High", u"Meter High", {255, 0, 0}},
    {u"VuMeter_Peak", u"Peak", {250, 211, 17}},
    {u"VuMeter_Back_Normal", u"Back Normal", {252, 151, 47}},
    {u"VuMeter_Back_Clipped", u"Back Clipped", {255, 0, 0}},
};

// These rows have no enumerators; the number in the name is the index plus one, so
// Default_Color_01 is index 0.
const TSkinColorEntry kTrackColorEntries[] = {
    {u"Default_Color_01", u"Default Color 01", {99, 99, 140}},
    {u"Default_Color_02", u"Default Color 02", {120, 99, 140}},
    {u"Default_Color_03", u"Default Color 03", {140, 99, 140}},
    {u"Default_Color_04", u"Default Color 04", {140, 99, 120}},
    {u"Default_Color_05", u"Default Color 05", {140, 99, 99}},
    {u"Default_Color_06", u"Default Color 06", {140, 120, 99}},
    {u"Default_Color_07", u"Default Color 07", {140, 140, 99}},
    {u"Default_Color_08", u"Default Color 08", {120, 140, 99}},
    {u"Default_Color_09", u"Default Color 09", {99, 140, 99}},
    {u"Default_Color_10", u"Default Color 10", {99, 140, 120}},
    {u"Default_Color_11", u"Default Color 11", {99, 140, 140}},
    {u"Default_Color_12", u"Default Color 12", {99, 120, 140}},
    {u"Default_Color_13", u"Default Color 13", {133, 133, 168}},
    {u"Default_Color_14", u"Default Color 14", {168, 168, 194}},
    {u"Default_Color_15", u"Default Color 15", {168, 168, 133}},
    {u"Default_Color_16", u"Default Color 16", {194, 194, 168}},
};

// By the theme page's group numbers.
const TSkinColorEntry* const kSkinColorTables[kSkinColorGroupCount] = {
    kMainColorEntries, kPatternColorEntries, kAutomationColorEntries, kVuMeterColorEntries,
    kTrackColorEntries};

// A colour added to an enum but not to its table, or the other way round, stops the build here.
static_assert(std::size(kMainColorEntries) == TSkinColors::kMainColorCount);
static_assert(std::size(kPatternColorEntries) == TSkinColors::kPatternColorCount);
static_assert(std::size(kAutomationColorEntries) == TSkinColors::kAutomationColorCount);
static_assert(std::size(kVuMeterColorEntries) == TSkinColors::kVuMeterColorCount);
static_assert(std::size(kTrackColorEntries) == TSkinColors::kTrackColorCount);

// Where each group starts among the fields (main, automation, pattern,
// VU meter, track), by group number.
constexpr int kMainFields = TSkinColors::kMainColorCount;
constexpr int kAutomationFields = TSkinColors::kAutomationColorCount;
constexpr int kPatternFields = TSkinColors::kPatternColorCount;
constexpr int kVuMeterFields = TSkinColors::kVuMeterColorCount;
// Translates page order into storage order, in which automation comes before pattern. The starts
// are main 0, pattern 26 + 8 = 34, automation 26, VU meter 34 + 29 = 63 and track 63 + 7 = 70. Any
// change to the order here must be matched in Field().
constexpr int kFieldOffsets[kSkinColorGroupCount] = {
    0, kMainFields + kAutomationFields, kMainFields,
    kMainFields + kAutomationFields + kPatternFields,
    kMainFields + kAutomationFields + kPatternFields + kVuMeterFields};

// The group is tested before the index because the group selects the count to compare with.
bool IsSkinColor(int group, int index) {
  return group >= 0 && group < kSkinColorGroupCount && index >= 0 &&
         index < kSkinColorGroupSizes[group];
}

}  // namespace

// The result points into the static tables, so it stays valid for the whole run and must not be
// freed.
const char16_t* SkinColorName(int group, int index, bool label) {
  if (!IsSkinColor(group, index)) {
    return nullptr;
  }
  const TSkinColorEntry& entry = kSkinColorTables[group][index];
  return label ? entry.mpLabel : entry.mpName;
}

TString SkinColorDisplayName(int group, int index) {
  const char16_t* label = SkinColorName(group, index, true);
  return label ? TString(label) : TString();
}

TString SkinColorGroupName(int group) {
  return group >= 0 && group < kSkinColorGroupCount ? TString(kSkinColorGroupNames[group])
                                                    : TString();
}

int SkinColorGroupSize(int group) {
  return group >= 0 && group < kSkinColorGroupCount ? kSkinColorGroupSizes[group] : 0;
}

TString ThemeFileWildcard() { return TString(gThemeFileWildcard.load()); }

// The text must outlive every later call of ThemeFileWildcard(), which builds its string from this
// pointer.
void SetThemeFileWildcard(const char16_t* wildcard) { gThemeFileWildcard.store(wildcard); }

TSkinColors::TSkinColors() {
  // Theme files list the groups in the page's order.
  for (int group = 0; group < kSkinColorGroupCount; ++group) {
    for (int index = 0; index < kSkinColorGroupSizes[group]; ++index) {
      // Registers the address of the array element itself, so loading and saving work directly on
      // the fields that the accessors return. The identifier is passed, not the label.
      AddMember(&Color(group, index), TString(SkinColorName(group, index, false)), kMemberWritten);
    }
  }
  AddMember(&mButtonBevalAmount, TString(u"ButtonBevalAmount"), kMemberWritten);
  AddMember(&mBodyBevalAmount, TString(u"BodyBevalAmount"), kMemberWritten);
  AddMember(&mContrastAdjustment, TString(u"ContrastAdjustment"), kMemberWritten);
  AddMember(&mTextureSet, TString(u"TextureSet"), kMemberWritten);
  UpdateElementName();
  // The defaults must be in place before the load, because without a default theme file nothing
  // else would fill the colours. As this runs in the constructor, the virtual call reaches this
  // class's version, not an override.
  SetDefaultColors();
  LoadDefaultTheme();
  // A later instance may make its skin before its colours: the skin then
  // takes the theme now.
  if (TSkin* skin = TSkin::Instance()) {
    skin->LoadTextures();
  }
}

// Only the group is corrected; the index is used as given and must lie within the group. Group 9
// with index 3 gives main colour 3.
int TSkinColors::FieldIndex(int group, int index) const {
  if (group < 1 || group >= kSkinColorGroupCount) {
    group = kSkinColorGroupMain;
  }
  return kFieldOffsets[group] + index;
}

// Walks the arrays in storage order, taking off each size it passes. Field 40 becomes 14 after
// main and 6 after automation, which is below 29, so it is mPattern[6]; FieldIndex(1, 6) gives the
// same 34 + 6 = 40. A field past the end would run over mTrack.
TSkinColors::TColorValue& TSkinColors::Field(int field) {
  if (field < kMainColorCount) {
    return mMain[field];
  }
  field -= kMainColorCount;
  if (field < kAutomationColorCount) {
    return mAutomation[field];
  }
  field -= kAutomationColorCount;
  if (field < kPatternColorCount) {
    return mPattern[field];
  }
  field -= kPatternColorCount;
  if (field < kVuMeterColorCount) {
    return mVuMeter[field];
  }
  return mTrack[field - kVuMeterColorCount];
}

TSkinColors::TColorValue& TSkinColors::Color(int group, int index) {
  return Field(FieldIndex(group, index));
}

// Gives write access to the base of one colour. A change here shows only after the filter is
// applied to that colour again, for example by ApplyColorFilterTo().
THsvColor& TSkinColors::ColorFilterRecord(int group, int index) {
  return mFilterBase[FieldIndex(group, index)];
}

// Setting the same value again costs nothing. A real change recomputes all 86 colours, which
// overwrites any colour edited since the base was last captured.
void TSkinColors::SetHueShift(float degrees) {
  if (mHueShift != degrees) {
    mHueShift = degrees;
    ApplyColorFilter();
  }
}

void TSkinColors::SetSaturationShift(float shift) {
  if (mSaturationShift != shift) {
    mSaturationShift = shift;
    ApplyColorFilter();
  }
}

void TSkinColors::SetValueShift(float shift) {
  if (mValueShift != shift) {
    mValueShift = shift;
    ApplyColorFilter();
  }
}

void TSkinColors::SetInverted(bool inverted) {
  if (mInverted != inverted) {
    mInverted = inverted;
    ApplyColorFilter();
  }
}

void TSkinColors::SetDefaultColors() {
  for (int group = 0; group < kSkinColorGroupCount; ++group) {
    for (int index = 0; index < kSkinColorGroupSizes[group]; ++index) {
      Color(group, index) = kSkinColorTables[group][index].mDefault;
    }
  }
  // The texture set is a default too, but depends on what is installed: "None" is used when the
  // "Default" set is incomplete.
  mTextureSet = TString(TSkin::IsTextureSetComplete(TString(u"Default")) ? u"Default" : u"None");
  mButtonBevalAmount = 1.25f;
  mBodyBevalAmount = 1.25f;
  mContrastAdjustment = 0.0f;
  // The base must follow the new colours, or the next filter change would bring the old theme
  // back. Clearing the shifts keeps the filter state in line with the unfiltered colours now
  // shown.
  CaptureFilterBase();
  ResetColorFilter();
}

void TSkinColors::CaptureFilterBase() {
  for (int field = 0; field < kColorCount; ++field) {
    mFilterBase[field] = Field(field).Value().ToHsv();
  }
}

// Starts from the stored base each time, so moving a shift from 10 to 20 gives a shift of 20 and
// not 30. Inversion comes last and works on the converted colour, not on its hue, saturation and
// value.
void TSkinColors::ApplyFilterToField(int field) {
  THsvColor hsv = mFilterBase[field];
  hsv.Adjust(mHueShift, mSaturationShift, mValueShift);
  TColorValue& color = Field(field);
  color = TColor::FromHsv(hsv);
  if (mInverted) {
    TColor inverted = color.Value();
    inverted.Invert();
    color = inverted;
  }
}

void TSkinColors::ApplyColorFilter() {
  for (int field = 0; field < kColorCount; ++field) {
    ApplyFilterToField(field);
  }
}

void TSkinColors::ApplyColorFilterTo(int group, int index) {
  ApplyFilterToField(FieldIndex(group, index));
}

void TSkinColors::ResetColorFilter() {
  mHueShift = 0.0f;
  mSaturationShift = 0.0f;
  mValueShift = 0.0f;
  mInverted = false;
}

void TSkinColors::BakeColorFilter() {
  // The order matters: resetting first would lose the shifts before they were used, and capturing
  // first would store the unfiltered colours. Afterwards the colours look the same, but the shifts
  // read 0.
  ApplyColorFilter();
  ResetColorFilter();
  CaptureFilterBase();
}

TString TSkinColors::DefaultThemePath() {
  TString extension = ThemeFileWildcard();
  // Removing the star turns "*.xml" into ".xml", so the default theme has the same extension as
  // the files the wildcard lists.
  extension.ReplaceAll(TString(u"*"), TString());
  TDirectory skin = SkinResourceFolder();
  skin.Descend(TString(u"Skin"));
  // The file name is appended directly, so the folder path has to end in a separator. The skin's
  // own theme is looked for first and wins over the one in "Themes".
  const TString skinTheme = skin.Path() + u"DefaultTheme" + extension;
  if (FileExists(skinTheme)) {
    return skinTheme;
  }
  TDirectory themes = SkinResourceFolder();
  themes.Descend(TString(u"Themes"));
  const TString defaultTheme = themes.Path() + u"Default" + extension;
  return FileExists(defaultTheme) ? defaultTheme : TString();
}

void TSkinColors::LoadDefaultTheme() {
  const TString path = DefaultThemePath();
  if (path.IsEmpty()) {
    return;
  }
  // Only readable exceptions are swallowed, so a broken default theme cannot stop construction;
  // anything else reaches the caller.
  try {
    LoadFromFile(path);
  } catch (const TReadableException&) {
    // The colours keep what the load reached.
  }
}

// Starting from the defaults means that a colour absent from the file gets its default and not the
// value of the theme loaded before.
void TSkinColors::LoadingBegins() { SetDefaultColors(); }

void TSkinColors::LoadingEnds(bool success) {
  // A failed load falls back to the default theme. Loading that theme can end in this method
  // again, and the flag then stops a failing default theme from starting itself over without end.
  if (!success && !mLoadingDefault) {
    mLoadingDefault = true;
    try {
      LoadDefaultTheme();
    } catch (...) {
      // The flag is cleared on this path too; left set, it would switch off the fallback for all
      // later failures.
      mLoadingDefault = false;
      throw;
    }
    mLoadingDefault = false;
  }
  // The loaded colours become the base and the filter returns to neutral, so shifts chosen for the
  // previous theme do not carry over.
  CaptureFilterBase();
  ResetColorFilter();
  // A theme may name a set that is not installed here. The choice steps down from the named set to
  // "Default" and then to "None".
  if (!TSkin::IsTextureSetComplete(mTextureSet.Value())) {
    mTextureSet = TString(u"Default");
    if (!TSkin::IsTextureSetComplete(mTextureSet.Value())) {
      mTextureSet = TString(u"None");
    }
  }
  TSkin* skin = TSkin::Instance();
  if (!skin) {
    return;
  }
  // Copied now because the handler sets mTextureSet to "None" before the message is built, and the
  // message has to name the set that failed.
  const TString failedSet = mTextureSet.Value();
  try {
    skin->LoadTextures();
  } catch (const TReadableException& exception) {
    mTextureSet = TString(u"None");
    if (TSkin* again = TSkin::Instance()) {
      // Textures are loaded again under "None" before the message appears. An exception from this
      // second attempt is not caught here and leaves the method without a message.
      again->LoadTextures();
    }
    ShowMessage(
        TString::Format(TString(u"The texture set '%s' seems incomplete or broken. Switching "
                                u"back to the default set. (Error: '%s')"),
                        failedSet, exception.Message()),
        kErrorMessage);
  }
}

}  // namespace velmora
