// The upgrade steps of theme files: older layouts and names, and colours
// added since, derived from the ones a file holds.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "document/upgrades/DocumentTranslator.h"
#include "gui/skins/SkinColors.h"

namespace velmora {

namespace {

using TSC = TSkinColors;

// One renamed property. Both names are compared as whole "name" attributes, so spaces and capitals
// count.
struct TThemeRename {
  const char16_t* mpOld;
  const char16_t* mpNew;
};

// A wrapper element of the oldest layout with the renames of the properties inside it. A property
// without a row is not moved out and is lost when the wrapper is removed.
struct TThemeGroup {
  const char16_t* mpWrapper;
  const TThemeRename* mpRenames;
  int mCount;
};

// The new names are those the following version expects, not the current ones: "Slider" becomes
// "Fader" here, and the last version turns Fader into Slider. "Folder" keeps its name but still
// needs its row, because the row is also what moves the property to the root.
const TThemeRename kMainRenames[] = {
    {u"MainBack", u"Main Back"},
    {u"MainText", u"Main Font"},
    {u"SelectedText", u"Selection Font"},
    {u"SelectionBar", u"Selection Back"},
    {u"Body", u"Body Back"},
    {u"BodyFont", u"Body Font"},
    {u"Button", u"Button Back"},
    {u"ButtonFont", u"Button Font"},
    {u"selected ButtonFont", u"Selected Button Font"},
    {u"Slider", u"Fader"},
    {u"Folder", u"Folder"},
    {u"ValueFont", u"ValueBox Font"},
    {u"ValueBack", u"ValueBox Back"},
    {u"ToolTipBack", u"ToolTip Back"},
    {u"ToolTipText", u"ToolTip Font"},
};
const TThemeRename kEnvelopeRenames[] = {
    {u"Line", u"Automation Line Edge"},         {u"Point", u"Automation Point"},
    {u"LineFill", u"Automation Line Fill"},     {u"Grid", u"Automation Grid"},
    {u"PlayingPos", u"Automation Marker Play"}, {u"SingleMarker", u"Automation Marker Single"},
    {u"LoopMarker", u"Automation Marker Pair"},
};
const TThemeRename kPatternRenames[] = {
    {u"default", u"Pattern Default Font"},
    {u"default back", u"Pattern Default Back"},
    {u"highlighted", u"Pattern Highlighted Font"},
    {u"highlighted back", u"Pattern Highlighted Back"},
    {u"PlayerPosition", u"Pattern PlayPosition Font"},
    {u"PlayerPosition Back", u"Pattern PlayPosition Back"},
    {u"marked back", u"Pattern Selection"},
    {u"center bar", u"Pattern CenterBar Font"},
    {u"center bar back", u"Pattern CenterBar Back"},
};
const TThemeRename kVuMeterRenames[] = {
    {u"Meter", u"VuMeter Meter"},
    {u"Back normal", u"VuMeter Back Normal"},
    {u"Back clipped", u"VuMeter Back Clipped"},
    {u"Peak", u"VuMeter Peak"},
};
const TThemeGroup kThemeGroups[] = {
    {u"/SkinColors/Property[@name='mMain']", kMainRenames, int(std::size(kMainRenames))},
    {u"/SkinColors/Property[@name='mEnvelope']", kEnvelopeRenames,
     int(std::size(kEnvelopeRenames))},
    {u"/SkinColors/Property[@name='mPatternSmall']", kPatternRenames,
     int(std::size(kPatternRenames))},
    {u"/SkinColors/Property[@name='mVuMeter']", kVuMeterRenames, int(std::size(kVuMeterRenames))},
};

// Matches at any depth, not just inside one wrapper. An old name used by two groups would
// therefore be renamed by the first group that lists it.
TString PropertyNamed(const char16_t* name) {
  return TString(u"//Property[@name='") + TString(name) + u"']";
}

// (a + b) * 128 >> 8: the floor of the mean.
TColor Average(const TColor& a, const TColor& b) {
  return TColor(((a.mRed + b.mRed) * 128) >> 8, ((a.mGreen + b.mGreen) * 128) >> 8,
                ((a.mBlue + b.mBlue) * 128) >> 8);
}

// (3a + b) * 64 >> 8.
TColor Blend3(const TColor& a, const TColor& b) {
  // Three parts of the first colour to one of the second, rounded down: channels 0 and 200 give
  // 200 * 64 >> 8 = 50. Used to soften a font towards its background.
  return TColor(((3 * a.mRed + b.mRed) * 64) >> 8, ((3 * a.mGreen + b.mGreen) * 64) >> 8,
                ((3 * a.mBlue + b.mBlue) * 64) >> 8);
}

// The plain mean of the channels, rounded down and without weighting: (200, 40, 40) gives 280 / 3
// = 93. The thresholds below are in these units.
int Brightness(const TColor& c) { return (c.mRed + c.mGreen + c.mBlue) / 3; }

// The cast is unchecked, so the callbacks may only be registered for a root whose node is a
// TSkinColors.
TSC& Theme(TDocumentNode* node) { return *static_cast<TSC*>(node); }

// Returns a copy, so a colour read this way keeps its value when the field is overwritten
// afterwards.
TColor Main(TSC& t, int index) { return t.MainColor(index).Value(); }
TColor Pattern(TSC& t, int index) { return t.PatternColor(index).Value(); }

// Fills colours that the oldest layout's rename tables do not supply. Like the other callbacks it
// works on the fields of the theme object, so it is written with the current enumerators whatever
// the elements were called.
void UpgradeOldestColors(TDocumentNode* node) {
  TSC& t = Theme(node);
  t.VuMeterColor(TSC::kVuMeterPeak) = TColor(200, 40, 40);
  // The back must take the selected font before the next line replaces that font. In the opposite
  // order both would end up as the button back, and the text would vanish.
  t.MainColor(TSC::kSelectedButtonBack) = Main(t, TSC::kSelectedButtonFont);
  t.MainColor(TSC::kSelectedButtonFont) = Main(t, TSC::kButtonBack);
  t.MainColor(TSC::kScrollbar) = ScaleColor(Main(t, TSC::kButtonBack), 1.15f);
  t.PatternColor(TSC::kPatternCenterBarBack) =
      Average(Main(t, TSC::kMainBack), Main(t, TSC::kSelectionBack));
  t.PatternColor(TSC::kPatternCenterBarFont) = Main(t, TSC::kSelectionFont);
}

void AddEffectFontColors(TDocumentNode* node) {
  TSC& t = Theme(node);
  const TColor defaults[] = {
      {189, 255, 199}, {235, 235, 151}, {255, 190, 135}, {174, 199, 249}, {246, 171, 229}};
  for (int i = 0; i < 5; ++i) {
    // Relies on volume, panning, pitch, delay and global being consecutive enumerators; one
    // inserted between them would shift the colours.
    t.PatternColor(TSC::kPatternDefaultFontVolume + i) = defaults[i];
  }
  const TColor font = Pattern(t, TSC::kPatternDefaultFont);
  const TColor highlighted = Pattern(t, TSC::kPatternHighlightedFont);
  // The ratio of the two fonts' channel sums carries the step from default to highlighted over to
  // the effect colours. Sums of 300 and 600 give 0.5, and dividing by 0.5 brightens the
  // highlighted set as the highlighted font is brighter.
  const float x = float(font.mRed + font.mGreen + font.mBlue) /
                  float(highlighted.mRed + highlighted.mGreen + highlighted.mBlue);
  for (int i = 0; i < 5; ++i) {
    t.PatternColor(TSC::kPatternHighlightedFontVolume + i) =
        DivideColor(Pattern(t, TSC::kPatternDefaultFontVolume + i), x);
  }
}

void AddAlternateMainColors(TDocumentNode* node) {
  TSC& t = Theme(node);
  t.MainColor(TSC::kAlternateMainBack) = ScaleColor(Main(t, TSC::kMainBack), 0.985f);
  t.MainColor(TSC::kAlternateMainFont) = ScaleColor(Main(t, TSC::kMainFont), 0.985f);
}

// Maps the old linear amount to a power of ten, capped at 2: 0 gives 0.1, 1 stays 1, 1.25 gives
// about 1.78, and 1.5 would give 3.16 but becomes 2. Applying it twice changes the result again,
// so it must run once per file.
float LogBevelAmount(float amount) { return std::min(std::pow(10.0f, amount - 1.0f), 2.0f); }

void RescaleBevelAmounts(TDocumentNode* node) {
  TSC& t = Theme(node);
  t.ButtonBevalAmount() = LogBevelAmount(t.ButtonBevalAmount().Value());
  t.BodyBevalAmount() = LogBevelAmount(t.BodyBevalAmount().Value());
}

void AddStrongBodyFont(TDocumentNode* node) {
  TSC& t = Theme(node);
  // The strong font takes the original body font before that is softened. Blending first would
  // pass the paler colour on to it.
  t.MainColor(TSC::kStrongBodyFont) = Main(t, TSC::kBodyFont);
  t.MainColor(TSC::kBodyFont) = Blend3(Main(t, TSC::kBodyFont), Main(t, TSC::kBodyBack));
  const TColor strong = Main(t, TSC::kStrongBodyFont);
  // Pushes the strong font further towards the end it is already near: a light font gets lighter
  // and a dark one darker.
  t.MainColor(TSC::kStrongBodyFont) =
      Brightness(strong) > 127 ? ScaleColor(strong, 1.25f) : DivideColor(strong, 1.25f);
}

void AddValueBoxIconColor(TDocumentNode* node) {
  TSC& t = Theme(node);
  t.MainColor(TSC::kValueBoxFontIcons) =
      Blend3(Main(t, TSC::kButtonFont), Main(t, TSC::kValueBoxBack));
  // An icon within 20 of its background would hardly show, so the value box font replaces the
  // button font in the mix. Button font 200 on back 220 gives 205, only 15 away; a value box font
  // of 0 then gives 55.
  if (std::abs(Brightness(Main(t, TSC::kValueBoxFontIcons)) -
               Brightness(Main(t, TSC::kValueBoxBack))) < 20) {
    t.MainColor(TSC::kValueBoxFontIcons) =
        Blend3(Main(t, TSC::kValueBoxFont), Main(t, TSC::kValueBoxBack));
  }
}

void AddMidiMappingColors(TDocumentNode* node) {
  TSC& t = Theme(node);
  t.MainColor(TSC::kMidiMappingBack) = TColor(255, 0, 0);
  t.MainColor(TSC::kMidiMappingFont) = TColor(0, 0, 0);
}

void AddButtonHighlightFont(TDocumentNode* node) {
  TSC& t = Theme(node);
  t.MainColor(TSC::kButtonHighlightFont) = Main(t, TSC::kValueBoxFont);
  const TColor font = Main(t, TSC::kButtonHighlightFont);
  const int fontBrightness = Brightness(font);
  const int backBrightness = Brightness(Main(t, TSC::kButtonBack));
  // Asks for a distance of 100 from the button back and otherwise moves the font away from it,
  // lighter when it is at least as bright. Font 120 on back 180 is halved to 60, which widens the
  // gap from 60 to 120.
  if (std::abs(fontBrightness - backBrightness) < 100) {
    t.MainColor(TSC::kButtonHighlightFont) =
        fontBrightness >= backBrightness ? ScaleColor(font, 2.0f) : DivideColor(font, 2.0f);
  }
}

void AddMuteAndDiamondColors(TDocumentNode* node) {
  TSC& t = Theme(node);
  t.PatternColor(TSC::kPatternMuteState) = Main(t, TSC::kValueBoxFont);
  t.AutomationColor(TSC::kAutomationMarkerDiamond) = Main(t, TSC::kValueBoxFont);
}

void AddOtherEffectFontColors(TDocumentNode* node) {
  TSC& t = Theme(node);
  const TColor font = Pattern(t, TSC::kPatternDefaultFont);
  const TColor highlighted = Pattern(t, TSC::kPatternHighlightedFont);
  t.PatternColor(TSC::kPatternDefaultFontOther) = font;
  t.PatternColor(TSC::kPatternDefaultFontDspFx) = font;
  t.PatternColor(TSC::kPatternHighlightedFontOther) = highlighted;
  t.PatternColor(TSC::kPatternHighlightedFontDspFx) = highlighted;
  // Unused effects get a faded font, halfway to the main back: font 0 on back 162 gives 81.
  // Default and highlighted lines share it.
  const TColor unused = Average(font, Main(t, TSC::kMainBack));
  t.PatternColor(TSC::kPatternDefaultFontUnused) = unused;
  t.PatternColor(TSC::kPatternHighlightedFontUnused) = unused;
}

void SeparateAlternateMainBack(TDocumentNode* node) {
  TSC& t = Theme(node);
  const TColor back = Main(t, TSC::kMainBack);
  const int a = Brightness(back);
  const int b = Brightness(Main(t, TSC::kAlternateMainBack));
  // Only an alternate back more than 16 away from the main back is replaced; a closer one, such as
  // the 0.985 copy made by an earlier step, stays. A main back of 162 is scaled by 0.85, while one
  // of 64 or less is divided by 0.65 and so becomes lighter.
  if (std::abs(a - b) > 16) {
    t.MainColor(TSC::kAlternateMainBack) =
        a > 64 ? ScaleColor(back, 0.85f) : DivideColor(back, 0.65f);
    t.MainColor(TSC::kAlternateMainFont) = Main(t, TSC::kMainFont);
  }
}

// The oldest layout: every value a "Property" in group wrappers, under
// older names.
void AddOldestLayoutStep(TDocumentTranslator& t) {
  t.BeginVersion();
  // The content is lifted out of its wrapper first, because the group paths below expect their
  // wrappers directly under the root.
  t.MoveNode(u"/SkinColors/Property[@name='mpSkinColors']/*", u"/SkinColors");
  t.RemoveNode(u"/SkinColors/Property[@name='mpSkinColors']");
  t.ChangeAttributeValue(PropertyNamed(u"mTextureSet"), u"name", u"TextureSet");
  t.ChangeAttributeValue(PropertyNamed(u"mButtonBevalAmount"), u"name", u"ButtonBevalAmount");
  t.ChangeAttributeValue(PropertyNamed(u"mBodyBevalAmount"), u"name", u"BodyBevalAmount");
  for (const TThemeGroup& group : kThemeGroups) {
    for (int i = 0; i < group.mCount; ++i) {
      t.ChangeAttributeValue(PropertyNamed(group.mpRenames[i].mpOld), u"name",
                             group.mpRenames[i].mpNew);
      // Looks for the new name, so it must follow the rename.
      t.MoveNode(PropertyNamed(group.mpRenames[i].mpNew), u"/SkinColors");
    }
    // Comes after the loop, since removing the wrapper earlier would take its colours with it.
    t.RemoveNode(group.mpWrapper);
  }
  t.AddCallback(&UpgradeOldestColors);
  t.EndVersion();
}

// Gives one callback a version of its own, so each step can be applied separately to files of
// different ages.
void AddCallbackStep(TDocumentTranslator& t, TDocumentTranslator::TNodeCallback callback) {
  t.BeginVersion();
  t.AddCallback(callback);
  t.EndVersion();
}

}  // namespace

void RegisterSkinColorsUpgrades() {
  auto* translator = new TDocumentTranslator();
  TDocumentTranslator& t = *translator;
  AddOldestLayoutStep(t);
  // The list order is the version order, and later steps read what earlier ones set. The icon
  // step, for one, comes after the oldest layout has supplied the button and value box colours.
  // New steps belong after the existing versions, not between them.
  for (const TDocumentTranslator::TNodeCallback callback :
       {&AddEffectFontColors, &AddAlternateMainColors, &RescaleBevelAmounts, &AddStrongBodyFont,
        &AddValueBoxIconColor, &AddMidiMappingColors, &AddButtonHighlightFont,
        &AddMuteAndDiamondColors, &AddOtherEffectFontColors, &SeparateAlternateMainBack}) {
    AddCallbackStep(t, callback);
  }
  t.BeginVersion();
  t.RenameNode(u"//Mute_State", u"Pattern_Mute_State");
  t.RenameNode(u"//SliderBar_Back", u"Scrollbar");
  // Completes the rename begun in the oldest layout step, where the property was called "Fader".
  t.RenameNode(u"//Fader", u"Slider");
  t.EndVersion();
  // The translator is handed over complete, with all its versions, and is not deleted here.
  RegisterDocumentTranslator(u"SkinColors", translator);
}

}  // namespace velmora
