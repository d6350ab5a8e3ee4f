/*
 * Checks that theme files of earlier versions come out right under the current layout. Load writes
 * a theme with a chosen doc_version and loads it, and the tests then read the resulting members.
 * The version in the file decides where the chain of upgrade steps starts: a step runs for files
 * of its own number or lower, and the steps run in ascending order. Expected values are therefore
 * often the result of several steps, and a change to one step can show up in the tests of older
 * versions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using SkinRig::SkinFixture;
using VelmoraTest::Text;

using TSC = TSkinColors;

// Main and Pattern return colours by value, so a test can use them across loads without holding
// references.
class SkinColorsUpgradesTest : public SkinFixture {
 protected:
  // Calls Colors() before any test body runs, so the theme is set up even where a test starts with
  // a load.
  SkinColorsUpgradesTest() { Colors(); }
  TColor Main(int index) { return Colors().MainColor(index).Value(); }
  TColor Pattern(int index) { return Colors().PatternColor(index).Value(); }
  // Version 0 leaves the attribute out altogether, which is how the oldest layout is recognised.
  // The file name carries the version, so a second load of the same version writes to the same
  // path.
  void Load(int version, const std::string& body) {
    const std::string attribute =
        version > 0 ? " doc_version=\"" + std::to_string(version) + "\"" : std::string();
    Colors().LoadFromFile(Text(WriteFile("v" + std::to_string(version) + ".xvmc",
                                         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<SkinColors" +
                                             attribute + ">" + body + "</SkinColors>\n")));
  }
  // The oldest files keep values in the attribute "value" of "Property"
  // elements, inside group wrappers.
  static std::string Property(const std::string& name, const std::string& value) {
    return "<Property name=\"" + name + "\" value=\"" + value + "\"/>";
  }
  // A group is itself a Property element, but with children in place of a value attribute. Groups
  // can nest, as mMain does inside mpSkinColors.
  static std::string Group(const std::string& name, const std::string& children) {
    return "<Property name=\"" + name + "\">" + children + "</Property>";
  }
};

// The oldest layout: properties in group wrappers under older names.
TEST_F(SkinColorsUpgradesTest, TheOldestLayoutMovesRenamesAndDerives) {
  Load(0, Group("mpSkinColors",
                Property("mTextureSet", "None") + Property("mButtonBevalAmount", "1.5") +
                    Group("mMain",
                          Property("MainBack", "100,100,100") + Property("Button", "200,200,200") +
                              Property("selected ButtonFont", "10,20,30") +
                              Property("SelectionBar", "50,60,70") +
                              Property("SelectedText", "1,2,3") + Property("Slider", "9,9,9")) +
                    Group("mEnvelope", Property("Grid", "4,5,6")) +
                    Group("mPatternSmall", Property("default back", "7,8,9")) +
                    Group("mVuMeter", Property("Meter", "11,12,13") + Property("Peak", "1,1,1"))));
  // The two selected button colours are derived crosswise: the back takes the old selected font,
  // 10,20,30, and the font takes the old button colour, 200,200,200.
  EXPECT_EQ(Main(TSC::kSelectedButtonBack), TColor(10, 20, 30));
  EXPECT_EQ(Main(TSC::kSelectedButtonFont), TColor(200, 200, 200));
  EXPECT_EQ(Main(TSC::kScrollbar), TColor(228, 228, 228));
  EXPECT_EQ(Main(TSC::kButtonBack), TColor(200, 200, 200));
  // Its slider went to "Fader", which no member takes.
  EXPECT_EQ(Main(TSC::kSlider), TColor(120, 235, 254));
  EXPECT_EQ(Colors().AutomationColor(TSC::kAutomationGrid).Value(), TColor(4, 5, 6));
  EXPECT_EQ(Pattern(TSC::kPatternDefaultBack), TColor(7, 8, 9));
  EXPECT_EQ(Colors().VuMeterColor(TSC::kVuMeterMeter).Value(), TColor(11, 12, 13));
  // The file says 1,1,1 for Peak, but that value does not arrive in this member.
  EXPECT_EQ(Colors().VuMeterColor(TSC::kVuMeterPeak).Value(), TColor(200, 40, 40));
  // Halfway between the old selection bar and the main back: (50 + 100) / 2 = 75, (60 + 100) / 2 =
  // 80 and (70 + 100) / 2 = 85. The font checked next is the old SelectedText.
  EXPECT_EQ(Pattern(TSC::kPatternCenterBarBack), TColor(75, 80, 85));
  EXPECT_EQ(Pattern(TSC::kPatternCenterBarFont), TColor(1, 2, 3));
  // Step 3 too: 10^(1.5 - 1) is above 2.
  EXPECT_EQ(Colors().ButtonBevalAmount().Value(), 2.0f);
}

TEST_F(SkinColorsUpgradesTest, TheSliderElementWasFaderUpToVersionEleven) {
  // A version 11 file still gets the rename from Fader to Slider. In version 12 the same element
  // is unknown, so the slider falls back to its default and does not keep 1,2,3 from the load
  // before.
  Load(11, "<Fader>1,2,3</Fader>");
  EXPECT_EQ(Main(TSC::kSlider), TColor(1, 2, 3));
  Load(12, "<Fader>1,2,3</Fader>");
  EXPECT_EQ(Main(TSC::kSlider), TColor(120, 235, 254));
  // Two more renames of the same step: Mute_State becomes the pattern's mute colour and
  // SliderBar_Back the scrollbar.
  Load(11, "<Mute_State>4,5,6</Mute_State><SliderBar_Back>7,8,9</SliderBar_Back>");
  EXPECT_EQ(Pattern(TSC::kPatternMuteState), TColor(4, 5, 6));
  EXPECT_EQ(Main(TSC::kScrollbar), TColor(7, 8, 9));
}

TEST_F(SkinColorsUpgradesTest, BevelAmountsMoveToTheLogarithmicScale) {
  // The new amount is 10^(old - 1), capped at 2. So 1 stays 1, 1.2 becomes about 1.585, and 1.5
  // would be about 3.16 and is cut to 2.
  const struct {
    const char* mStored;
    float mExpected;
  } cases[] = {{"1", 1.0f}, {"1.5", 2.0f}, {"1.2", std::pow(10.0f, 0.2f)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mStored);
    Load(3, std::string("<ButtonBevalAmount>") + c.mStored +
                "</ButtonBevalAmount><BodyBevalAmount>" + c.mStored + "</BodyBevalAmount>");
    EXPECT_FLOAT_EQ(Colors().ButtonBevalAmount().Value(), c.mExpected);
    EXPECT_FLOAT_EQ(Colors().BodyBevalAmount().Value(), c.mExpected);
  }
}

// Step 1 divides by the ratio of the two fonts' sums: a black highlighted
// font gives an infinite factor (black), both black not a number (white).
TEST_F(SkinColorsUpgradesTest, HighlightedEffectFontsOfBlackAndWhiteFonts) {
  // The factor is the default font's sum over the highlighted font's sum. 30 / 0 is infinite and
  // dividing by it gives 0; 0 / 0 is not a number and ends at 255; 300 / 300 is 1, which still
  // turns 189,255,199 into 188,254,198.
  const struct {
    const char* mDefault;
    const char* mHighlighted;
    TColor mExpected;
  } cases[] = {
      {"10,10,10", "0,0,0", {0, 0, 0}},
      {"0,0,0", "0,0,0", {255, 255, 255}},
      {"100,100,100", "100,100,100", {188, 254, 198}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mDefault) + " / " + c.mHighlighted);
    Load(1, std::string("<Pattern_Default_Font>") + c.mDefault +
                "</Pattern_Default_Font><Pattern_Highlighted_Font>" + c.mHighlighted +
                "</Pattern_Highlighted_Font>");
    EXPECT_EQ(Pattern(TSC::kPatternDefaultFontVolume), TColor(189, 255, 199));
    // Relies on the five effect fonts following each other from Volume on, in the same order for
    // the default and the highlighted set.
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(i);
      // In the third row 188,254,198 fits the volume font alone, so it serves as a marker here:
      // each highlighted font is compared with its own default font divided by 1. The first two
      // rows expect the same colour for all five.
      EXPECT_EQ(Pattern(TSC::kPatternHighlightedFontVolume + i),
                c.mExpected == TColor(188, 254, 198)
                    ? DivideColor(Pattern(TSC::kPatternDefaultFontVolume + i), 1.0f)
                    : c.mExpected);
    }
  }
}

// A version-5 file: steps 5 to 10 in order, then 11's renames; the
// earlier callbacks stay out.
TEST_F(SkinColorsUpgradesTest, AVersionFiveFileRunsTheLaterStepsInOrder) {
  // The greys differ so that a result can be traced to its source. Midi_Mapping_Back is given
  // although a step replaces it, and Alternate_Main_Back is 180 away from Main_Back to trigger
  // step 10. For step 5, the expected 80 is three parts 40 and one part 200: (3 * 40 + 200) / 4.
  Load(5,
       "<Main_Back>200,200,200</Main_Back><Main_Font>1,2,3</Main_Font>"
       "<Alternate_Main_Back>20,20,20</Alternate_Main_Back>"
       "<Button_Font>40,40,40</Button_Font><ValueBox_Back>200,200,200</ValueBox_Back>"
       "<ValueBox_Font>100,100,100</ValueBox_Font><Button_Back>250,250,250</Button_Back>"
       "<Body_Font>8,8,8</Body_Font><Strong_Body_Font>7,7,7</Strong_Body_Font>"
       "<Pattern_Default_Font>50,50,50</Pattern_Default_Font>"
       "<Pattern_Highlighted_Font>60,60,60</Pattern_Highlighted_Font>"
       "<Midi_Mapping_Back>1,1,1</Midi_Mapping_Back>"
       "<Fader>5,6,7</Fader><ButtonBevalAmount>1.5</ButtonBevalAmount>");
  // 5: blend3 of button font and value box back.
  EXPECT_EQ(Main(TSC::kValueBoxFontIcons), TColor(80, 80, 80));
  // 6, 7, 8, 9.
  EXPECT_EQ(Main(TSC::kMidiMappingBack), TColor(255, 0, 0));
  // This and the next two colours are not in the file; the upgrade gives them the value that the
  // file has for ValueBox_Font.
  EXPECT_EQ(Main(TSC::kButtonHighlightFont), TColor(100, 100, 100));
  EXPECT_EQ(Pattern(TSC::kPatternMuteState), TColor(100, 100, 100));
  EXPECT_EQ(Colors().AutomationColor(TSC::kAutomationMarkerDiamond).Value(), TColor(100, 100, 100));
  // The effect fonts are missing from the file too and take the plain pattern font of their row:
  // 50 for the default ones, 60 for the highlighted ones.
  EXPECT_EQ(Pattern(TSC::kPatternDefaultFontOther), TColor(50, 50, 50));
  EXPECT_EQ(Pattern(TSC::kPatternHighlightedFontDspFx), TColor(60, 60, 60));
  // The font for unused entries is weaker: 125 is halfway between the default font's 50 and 200.
  EXPECT_EQ(Pattern(TSC::kPatternDefaultFontUnused), TColor(125, 125, 125));
  // 10: the alternate back was far from the main back.
  EXPECT_EQ(Main(TSC::kAlternateMainBack), ScaleColor(TColor(200, 200, 200), 0.85f));
  EXPECT_EQ(Main(TSC::kAlternateMainFont), TColor(1, 2, 3));
  // 11.
  EXPECT_EQ(Main(TSC::kSlider), TColor(5, 6, 7));
  // Steps 3 and 4 did not run.
  EXPECT_EQ(Colors().ButtonBevalAmount().Value(), 1.5f);
  // Step 4 would have derived the strong font from the body font. Both keep the file's values
  // because the file is newer than that step.
  EXPECT_EQ(Main(TSC::kStrongBodyFont), TColor(7, 7, 7));
  EXPECT_EQ(Main(TSC::kBodyFont), TColor(8, 8, 8));
}

TEST_F(SkinColorsUpgradesTest, TheStrongBodyFontIsTheOldFontMadeStronger) {
  // Stronger means further from the middle: the light font 200 is scaled up by 1.25, the dark font
  // 40 divided by it. Both rows use the same black body back, so the font itself decides the
  // direction.
  const struct {
    const char* mFont;
    TColor mStrong;
  } cases[] = {{"200,200,200", ScaleColor(TColor(200, 200, 200), 1.25f)},
               {"40,40,40", DivideColor(TColor(40, 40, 40), 1.25f)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mFont);
    Load(4, std::string("<Body_Font>") + c.mFont + "</Body_Font><Body_Back>0,0,0</Body_Back>");
    EXPECT_EQ(Main(TSC::kStrongBodyFont), c.mStrong);
  }
  // The last file gave 40,40,40, so the step changes the body font as well as filling in the
  // strong one.
  EXPECT_EQ(Main(TSC::kBodyFont), TColor(30, 30, 30));
}

}  // namespace

}  // namespace velmora
