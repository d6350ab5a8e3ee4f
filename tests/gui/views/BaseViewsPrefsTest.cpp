/*
 * Tests the stored GUI preferences and the start and end of the module that owns them. The
 * preference tests save an object to XML in memory, sometimes replace the content of an element,
 * and load the text into a fresh object, so that what comes back can be told from the defaults.
 * The module tests swap in a skin that records which shared objects exist when it is made and
 * destroyed, and this is how the order of start and end becomes visible. Both the screen geometry
 * and the skin factory are global, so tests that set them must put them back.
 */
#include "gui/views/BaseViewsPrefs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/xml/NodeRegistry.h"
#include "foundation/system/SystemGlobals.h"
#include "foundation/system/TestPluginInstance.h"
#include "foundation/text/Exceptions.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/MessageDialog.h"
#include "gui/views/SizePolicy.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

std::string PrefsXml(TBaseViewsPrefs& prefs) {
  TMemoryStream bytes;
  prefs.SaveToMemory(bytes, true);
  // The length is passed along, so the string doesn't depend on a terminating zero in the stream.
  return std::string(bytes.Data(), size_t(bytes.Size()));
}

// Fresh preferences read from the text.
TPtr<TBaseViewsPrefs> PrefsFromXml(const std::string& xml) {
  TMemoryStream bytes;
  // The size has to be set first, because the loop writes into existing bytes and doesn't append.
  bytes.SetSize(int(xml.size()));
  for (size_t i = 0; i < xml.size(); ++i) bytes[int(i)] = xml[i];
  const TPtr<TBaseViewsPrefs> pPrefs(new TBaseViewsPrefs());
  pPrefs->LoadFromMemory(bytes);
  return pPrefs;
}

// The text with the element's content replaced.
std::string WithElement(std::string xml, const std::string& name, const std::string& content) {
  // Finds the plain opening tag without attributes and the first closing tag of that name. In
  // "<A>12</A>" the tags start at 0 and 5, so 5 - 0 - 3 = 2 characters are replaced. The content
  // goes in as it is, without XML escaping.
  const std::string open = "<" + name + ">";
  const size_t start = xml.find(open);
  const size_t end = xml.find("</" + name + ">");
  if (start == std::string::npos || end == std::string::npos) {
    // Records a failure but returns the text unchanged, so the caller goes on and the report names
    // the element that wasn't found.
    ADD_FAILURE() << name << " not written";
    return xml;
  }
  return xml.replace(start + open.size(), end - start - open.size(), content);
}

// The mapping mode reads as its name and lives in memory only: a document
// read back leaves it as it was, while stored members come back.
TEST(BaseViewsPrefsTest, TheMappingModeIsNamedAndNeverStored) {
  const struct {
    TBaseViewsPrefs::TMappingMode mMode;
    const char* mName;
  } cases[] = {
      {TBaseViewsPrefs::kNoMapping, "None"},
      {TBaseViewsPrefs::kMidiMapping, "Midi Mapping"},
      {TBaseViewsPrefs::kMacroMapping, "Macro Mapping"},
  };
  for (const auto& c : cases) {
    const TPtr<TBaseViewsPrefs> pSaved(new TBaseViewsPrefs());
    pSaved->mMappingFrameMode.SetEnumValue(c.mMode);
    TString text;
    pSaved->mMappingFrameMode.ToString(text);
    EXPECT_EQ(Utf8(text), c.mName);
    // A stored member set next to the mode. Reading it back as 3 proves that the load took effect,
    // so an unchanged mode isn't just the result of a load that did nothing.
    pSaved->mLastShownPreferencePane.SetValue(3);
    const std::string xml = PrefsXml(*pSaved);
    EXPECT_EQ(xml.find("MappingFrameMode"), std::string::npos) << c.mName;

    const TPtr<TBaseViewsPrefs> pRead(new TBaseViewsPrefs());
    // Set to something other than the default before loading, so a load that reset the mode would
    // be noticed as well as one that copied it.
    pRead->mMappingFrameMode.SetEnumValue(TBaseViewsPrefs::kMacroMapping);
    TMemoryStream stream;
    pSaved->SaveToMemory(stream, true);
    pRead->LoadFromMemory(stream);
    EXPECT_EQ(pRead->mLastShownPreferencePane.Value(), 3) << c.mName;
    EXPECT_EQ(pRead->mMappingFrameMode.EnumValue(), TBaseViewsPrefs::kMacroMapping) << c.mName;
  }
  // Checked on a new object, as the ones above had their mode set by hand.
  EXPECT_EQ(TPtr<TBaseViewsPrefs>(new TBaseViewsPrefs())->mMappingFrameMode.EnumValue(),
            TBaseViewsPrefs::kNoMapping);
}

// Every stored member is written behind its group's comment, in the
// table's order, and read back.
TEST(BaseViewsPrefsTest, EveryMemberRoundTripsBehindItsGroupComment) {
  const TPtr<TBaseViewsPrefs> pSaved(new TBaseViewsPrefs());
  TBaseViewsPrefs& p = *pSaved;
  // A value that equals its default would come back right even if the member were never written,
  // so a member added here needs one that differs from its default.
  p.mMidiLearnModeAllowMultiAssignment = true;
  p.mMidiLearnModePreferSecondaryMappings = false;
  p.mCreateEnvelopePointsWithSingleClicks = true;
  p.mEnvelopeEditorDialogMaximized = true;
  p.mEnvelopeEditorDialogPosition = TPoint{10, 20};
  p.mEnvelopeEditorDialogSize = TPoint{640, 480};
  p.mEnvelopeEditorViewDrawModeEnabled = true;
  p.mEnvelopeEditorViewSnapXEnabled = true;
  p.mEnvelopeEditorViewSnapXQuantum = 8;
  p.mEnvelopeEditorViewSnapYEnabled = true;
  p.mEnvelopeEditorViewSnapYQuantum = 12;
  p.mEnvelopeEditorIsDetached = true;
  p.mPresetChooserDialogAutoClose = true;
  p.mPresetChooserDialogSize = TPoint{300, 200};
  p.mShowTooltips = false;
  p.mLastShownPreferencePane = 4;
  p.mLockFocusToMiddleFrame = false;
  p.mWarpCursorOnDrag = false;
  p.mRightMouseButtonRepeatRate = 61;
  p.mLeftMouseButtonRepeatRate = 21;
  p.mKeyboardRepeatRate = 41;
  p.mFindAndReplaceCaseSensitive = true;
  p.mFindAndReplaceMatchWholeWord = true;
  p.mScriptingDialogMaximized = true;
  p.mScriptingDialogPosition = TPoint{30, 40};
  p.mScriptingDialogSize = TPoint{800, 600};
  p.mScriptingDialogSplitterSize = 300;
  p.mScriptTerminalHistory.Append(Text("print(1)"));
  // Holds characters that XML has to escape, so the history also tests that text survives writing
  // and reading.
  p.mScriptTerminalHistory.Append(Text("x < 2 & y"));
  p.mScriptingToolBrowserMaximized = true;
  p.mScriptingToolBrowserPosition = TPoint{50, 60};
  p.mScriptingToolBrowserSize = TPoint{500, 400};
  // A new object already holds 32 default colours; without clearing them the count read back would
  // be 34 and not 2.
  p.mColorPickerUserColors.RemoveAll();
  p.mColorPickerUserColors.Append(TColor(1, 2, 3));
  p.mColorPickerUserColors.Append(TColor(250, 128, 0));
  p.mColorPickerApplyAll = true;

  const std::string xml = PrefsXml(p);
  // Comments and elements in the table's order.
  const std::vector<std::string> order = {
      "<!--MIDI Mapping-->",
      "<MidiLearnModeAllowMultiAssignment>",
      "<MidiLearnModePreferSecondaryMappings>",
      "<!--Envelope Editing-->",
      "<CreateEnvelopePointsWithSingleClicks>",
      "<EnvelopeEditorDialogMaximized>",
      "<EnvelopeEditorDialogPosition>",
      "<EnvelopeEditorDialogSize>",
      "<EnvelopeEditorViewDrawModeEnabled>",
      "<EnvelopeEditorViewSnapXEnabled>",
      "<EnvelopeEditorViewSnapXQuantum>",
      "<EnvelopeEditorViewSnapYEnabled>",
      "<EnvelopeEditorViewSnapYQuantum>",
      "<EnvelopeEditorIsDetached>",
      "<!--Preset Chooser-->",
      "<PresetChooserDialogAutoClose>",
      "<PresetChooserDialogSize>",
      "<!--GUI-->",
      "<ShowTooltips>",
      "<LastShownPreferencePane>",
      "<!--Keyboard Focus-->",
      "<LockFocusToMiddleFrame>",
      "<!--Keyboard/Mouse-->",
      "<WarpCursorOnDrag>",
      "<RightMouseButtonRepeatRate>",
      "<LeftMouseButtonRepeatRate>",
      "<KeyboardRepeatRate>",
      "<!--Find And Replace-->",
      "<FindAndReplaceCaseSensitive>",
      "<FindAndReplaceMatchWholeWord>",
      "<!--Scripting Dialog-->",
      "<ScriptingDialogMaximized>",
      "<ScriptingDialogPosition>",
      "<ScriptingDialogSize>",
      "<ScriptingDialogSplitterSize>",
      "<!--Scripting Editor-->",
      "<ScriptTerminalHistory>",
      "<!--Tool Browser-->",
      "<ScriptingToolBrowserMaximized>",
      "<ScriptingToolBrowserPosition>",
      "<ScriptingToolBrowserSize>",
      "<!--Color Picker-->",
      "<ColorPickerUserColors>",
      "<ColorPickerApplyAll>",
  };
  // The search for each part starts behind the previous one, so a part that is present but too
  // early counts as missing. Other text between the parts, such as values and closing tags, is
  // allowed.
  size_t at = 0;
  for (const std::string& part : order) {
    const size_t found = xml.find(part, at);
    // Ends the test at the first part out of order, since going on from npos would make the
    // following positions meaningless.
    ASSERT_NE(found, std::string::npos) << part << " after position " << at << " in\n" << xml;
    at = found + part.size();
  }

  const TPtr<TBaseViewsPrefs> pRead = PrefsFromXml(xml);
  const TBaseViewsPrefs& r = *pRead;
  EXPECT_TRUE(r.mMidiLearnModeAllowMultiAssignment.Value());
  EXPECT_FALSE(r.mMidiLearnModePreferSecondaryMappings.Value());
  EXPECT_TRUE(r.mCreateEnvelopePointsWithSingleClicks.Value());
  EXPECT_TRUE(r.mEnvelopeEditorDialogMaximized.Value());
  EXPECT_EQ(r.mEnvelopeEditorDialogPosition.Value(), (TPoint{10, 20}));
  EXPECT_EQ(r.mEnvelopeEditorDialogSize.Value(), (TPoint{640, 480}));
  EXPECT_TRUE(r.mEnvelopeEditorViewDrawModeEnabled.Value());
  EXPECT_TRUE(r.mEnvelopeEditorViewSnapXEnabled.Value());
  EXPECT_EQ(r.mEnvelopeEditorViewSnapXQuantum.Value(), 8);
  EXPECT_TRUE(r.mEnvelopeEditorViewSnapYEnabled.Value());
  EXPECT_EQ(r.mEnvelopeEditorViewSnapYQuantum.Value(), 12);
  EXPECT_TRUE(r.mEnvelopeEditorIsDetached.Value());
  EXPECT_TRUE(r.mPresetChooserDialogAutoClose.Value());
  EXPECT_EQ(r.mPresetChooserDialogSize.Value(), (TPoint{300, 200}));
  EXPECT_FALSE(r.mShowTooltips.Value());
  EXPECT_EQ(r.mLastShownPreferencePane.Value(), 4);
  EXPECT_FALSE(r.mLockFocusToMiddleFrame.Value());
  EXPECT_FALSE(r.mWarpCursorOnDrag.Value());
  EXPECT_EQ(r.mRightMouseButtonRepeatRate.Value(), 61);
  EXPECT_EQ(r.mLeftMouseButtonRepeatRate.Value(), 21);
  EXPECT_EQ(r.mKeyboardRepeatRate.Value(), 41);
  EXPECT_TRUE(r.mFindAndReplaceCaseSensitive.Value());
  EXPECT_TRUE(r.mFindAndReplaceMatchWholeWord.Value());
  EXPECT_TRUE(r.mScriptingDialogMaximized.Value());
  EXPECT_EQ(r.mScriptingDialogSize.Value(), (TPoint{800, 600}));
  EXPECT_EQ(r.mScriptingDialogSplitterSize.Value(), 300);
  // The count is asserted before an entry is read, so a lost entry ends the test instead of
  // leading to a read past the end.
  ASSERT_EQ(r.mScriptTerminalHistory.Count(), 2);
  EXPECT_EQ(Utf8(r.mScriptTerminalHistory.Value(1)), "x < 2 & y");
  EXPECT_TRUE(r.mScriptingToolBrowserMaximized.Value());
  EXPECT_EQ(r.mScriptingToolBrowserSize.Value(), (TPoint{500, 400}));
  ASSERT_EQ(r.mColorPickerUserColors.Count(), 2);
  EXPECT_EQ(r.mColorPickerUserColors.Value(0), TColor(1, 2, 3));
  EXPECT_EQ(r.mColorPickerUserColors.Value(1), TColor(250, 128, 0));
  EXPECT_TRUE(r.mColorPickerApplyAll.Value());
  // Without a known screen the scripting positions stay as stored.
  EXPECT_EQ(r.mScriptingDialogPosition.Value(), (TPoint{30, 40}));
  EXPECT_EQ(r.mScriptingToolBrowserPosition.Value(), (TPoint{50, 60}));
}

TEST(BaseViewsPrefsTest, AFreshFileHasSevenHuesInFourShadesThenFourGreys) {
  const TPtr<TBaseViewsPrefs> pPrefs(new TBaseViewsPrefs());
  const auto& colors = pPrefs->mColorPickerUserColors;
  // 7 hues x 4 shades + 4 greys. The shades of a hue lie next to each other, so hue h starts at
  // index 4h: the blue at 16 is the fifth hue, and the greys start at 28.
  ASSERT_EQ(colors.Count(), 32);
  // The four shades of red and of the blue at 220 degrees, then the greys.
  const struct {
    int mIndex;
    TColor mColor;
  } cases[] = {
      {0, TColor(255, 0, 0)},      {1, TColor(153, 0, 0)},   {2, TColor(153, 99, 99)},
      {3, TColor(255, 128, 128)},  {16, TColor(0, 85, 255)}, {17, TColor(0, 51, 153)},
      {28, TColor(0, 0, 0)},       {29, TColor(84, 84, 84)}, {30, TColor(168, 168, 168)},
      {31, TColor(255, 255, 255)},
  };
  for (const auto& c : cases) {
    const TColor color = colors.Value(c.mIndex);
    EXPECT_EQ(color, c.mColor) << c.mIndex << ": " << color.mRed << "," << color.mGreen << ","
                               << color.mBlue;
  }
  // Hue by hue: the first shade of each is fully saturated and bright.
  for (int hue = 0; hue < 7; ++hue) {
    // The tolerance leaves room for the rounding of the channels to 8 bits.
    const THsvColor hsv = colors.Value(hue * 4).ToHsv();
    EXPECT_NEAR(hsv.mSaturation, 1.0f, 0.01f) << hue;
    EXPECT_NEAR(hsv.mValue, 1.0f, 0.01f) << hue;
  }
  // A stored list replaces the defaults, an empty one too.
  const std::string xml = PrefsXml(*pPrefs);
  const TPtr<TBaseViewsPrefs> pRead = PrefsFromXml(WithElement(xml, "ColorPickerUserColors", ""));
  // The new object had its 32 defaults before loading, so a count of 0 means that the empty
  // element cleared them.
  EXPECT_EQ(pRead->mColorPickerUserColors.Count(), 0);
}

// Stored scripting positions off the work area of the monitor nearest to
// them are forgotten after loading; the right and bottom edges lie off it.
TEST(BaseViewsPrefsTest, ScriptingPositionsOffTheWorkAreaAreForgotten) {
  // The geometry is global and outlives the test, so the old one is kept here and put back at the
  // end.
  const TScreenGeometry previous = ScreenGeometry();
  // Has to be in place before the preferences are loaded, because the positions are tested during
  // loading and not when they are read.
  SetScreenGeometry(TScreenGeometry{
      nullptr, [](const TPoint& point) {
        // Two monitors side by side, the work areas without a 30-pixel bar.
        return point.mX < 1920 ? TRect{0, 0, 1920, 1050} : TRect{1920, 0, 1280, 994};
      }});
  const struct {
    TPoint mStored;
    TPoint mLoaded;
  } cases[] = {
      {{100, 100}, {100, 100}}, {{-1, -1}, {-1, -1}},       {{1919, 1049}, {1919, 1049}},
      {{1919, 1050}, {-1, -1}}, {{2000, 993}, {2000, 993}}, {{2000, 1000}, {-1, -1}},
      {{3200, 10}, {-1, -1}},   {{-5, 10}, {-1, -1}},
  };
  const TPtr<TBaseViewsPrefs> pSaved(new TBaseViewsPrefs());
  // The first area covers x 0 to 1919 and y 0 to 1049, the second x 1920 to 3199 and y 0 to 993.
  // So (1919, 1049) stays, while (1919, 1050) is one pixel too low. (2000, 1000) would fit the
  // first monitor's height, but is measured against the second and forgotten. A forgotten position
  // reads as (-1, -1).
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mStored.mX << "," << c.mStored.mY);
    pSaved->mScriptingDialogPosition = c.mStored;
    pSaved->mScriptingToolBrowserPosition = c.mStored;
    pSaved->mEnvelopeEditorDialogPosition = c.mStored;
    // The saving object keeps its positions as set, so the change shows up in the object that
    // loaded them.
    const TPtr<TBaseViewsPrefs> pRead = PrefsFromXml(PrefsXml(*pSaved));
    EXPECT_EQ(pRead->mScriptingDialogPosition.Value(), c.mLoaded);
    EXPECT_EQ(pRead->mScriptingToolBrowserPosition.Value(), c.mLoaded);
    // The envelope dialog tests its own when it opens.
    EXPECT_EQ(pRead->mEnvelopeEditorDialogPosition.Value(), c.mStored);
  }
  SetScreenGeometry(previous);
}

TEST(BaseViewsPrefsTest, MalformedStoredPointsKeepTheDefaults) {
  const TPtr<TBaseViewsPrefs> pSaved(new TBaseViewsPrefs());
  const std::string xml = PrefsXml(*pSaved);
  // No number, one number, three numbers, nothing, a wrong separator, and a second part that isn't
  // a number: a point has to be exactly two numbers with a comma between them.
  for (const char* text : {"abc", "12", "1,2,3", "", "1;2", "4,x"}) {
    SCOPED_TRACE(text);
    std::string changed = WithElement(xml, "ScriptingDialogSize", text);
    // Neither of the two elements is a scripting position, which loading could reset to (-1, -1)
    // by itself, so the result below comes from reading the text.
    changed = WithElement(changed, "EnvelopeEditorDialogPosition", text);
    const TPtr<TBaseViewsPrefs> pRead = PrefsFromXml(changed);
    EXPECT_EQ(pRead->mScriptingDialogSize.Value(), (TPoint{-1, -1}));
    EXPECT_EQ(pRead->mEnvelopeEditorDialogPosition.Value(), (TPoint{-1, -1}));
  }
  // The counterpart: a well-formed point put in the same way does arrive, so the defaults above
  // aren't caused by the replacement itself.
  const TPtr<TBaseViewsPrefs> pRead = PrefsFromXml(WithElement(xml, "ScriptingDialogSize", "7,9"));
  EXPECT_EQ(pRead->mScriptingDialogSize.Value(), (TPoint{7, 9}));
}

// A skin that notes what the start had made when it is made, and what is
// still there when it goes.
struct TModuleStateSeen {
  bool mPrefs = false;
  bool mColors = false;
  bool mLengths = false;
  bool mPicker = false;
};
// Globals because the skin is made by a factory without arguments and is gone by the time its last
// record is read.
TModuleStateSeen gSeenAtSkinStart;
TModuleStateSeen gSeenAtSkinEnd;
bool gSkinFails = false;

TModuleStateSeen SeenNow() {
  // The values are matched to the fields of TModuleStateSeen by position. As they are all bool, a
  // changed order there would mix them up without a compile error.
  return TModuleStateSeen{TBaseViewsPrefs::Instance() != nullptr,
                          TSkinColors::Instance() != nullptr, SharedManualLength() != nullptr,
                          ColorPickerSharedState() != nullptr};
}

class TNotingSkin : public TSkin {
 public:
  TNotingSkin() { gSeenAtSkinStart = SeenNow(); }
  // The body runs before the base class's destructor, so the record shows the state at the moment
  // the skin starts to go.
  ~TNotingSkin() override { gSeenAtSkinEnd = SeenNow(); }
};

TSkin* MakeNotingSkin() {
  // Thrown before anything is allocated, so a failing creation leaves no skin behind.
  if (gSkinFails) throw TReadableException(TString(u"no skin"));
  return new TNotingSkin();
}

class BaseViewsModuleTest : public testing::Test {
 protected:
  // The core classes stay registered for the whole suite, around the module's own start and end in
  // each test.
  static void SetUpTestSuite() { RegisterDocumentCoreClasses(); }
  static void TearDownTestSuite() { UnregisterDocumentCoreClasses(); }
  void SetUp() override {
    // The process's start may have made them already.
    BaseViewsModuleExit();
    // Has to be set before a test starts the module, since the start is what asks the factory for
    // the skin.
    SetSkinFactory(&MakeNotingSkin);
  }
  void TearDown() override {
    gSkinFails = false;
    // Tests that ended the module themselves end it a second time here, so BaseViewsModuleExit has
    // to accept a module that isn't running. The call also cleans up after a test that stopped
    // early at a failed assertion.
    BaseViewsModuleExit();
    SetSkinFactory(nullptr);
  }
};

TEST_F(BaseViewsModuleTest, TheStartMakesInOrderAndTheEndReleasesInReverse) {
  BaseViewsModuleInit(false);
  // Starting the module also registers its preset node class and the list of it, in addition to
  // the core classes registered by the suite.
  EXPECT_TRUE(IsDocumentNodeClassRegistered(u"TNodeListPreset"));
  EXPECT_TRUE(IsDocumentNodeClassRegistered(u"TDocumentList<TNodeListPreset>"));
  // The preferences and colours before the skin, lengths and picker after.
  EXPECT_TRUE(gSeenAtSkinStart.mPrefs);
  EXPECT_TRUE(gSeenAtSkinStart.mColors);
  EXPECT_FALSE(gSeenAtSkinStart.mLengths);
  EXPECT_FALSE(gSeenAtSkinStart.mPicker);
  ASSERT_NE(TBaseViewsPrefs::Instance(), nullptr);
  EXPECT_EQ(TBaseViewsPrefs::Instance()->mColorPickerUserColors.Count(), 32);
  ASSERT_NE(SharedManualLength(), nullptr);
  ASSERT_NE(ColorPickerSharedState(), nullptr);
  // Greys of i x 0.06666667 x 255, truncated.
  const auto& greys = ColorPickerSharedState()->mGreys;
  for (int i = 0; i < TColorPickerSharedState::kGreyCount; ++i) {
    // The factor is slightly above 1/15, so the products land just over the whole number and
    // truncation keeps it: i = 3 gives 51.000003 and so 51. A factor slightly below would give 50.
    EXPECT_EQ(greys[size_t(i)].Value(), TColor(17 * i, 17 * i, 17 * i)) << i;
  }

  // Destroys the skin, which fills gSeenAtSkinEnd; the checks below read that record and then the
  // slots themselves.
  BaseViewsModuleExit();
  // The skin goes after the lengths and the picker, before the colours and
  // the preferences.
  EXPECT_FALSE(gSeenAtSkinEnd.mLengths);
  EXPECT_FALSE(gSeenAtSkinEnd.mPicker);
  EXPECT_TRUE(gSeenAtSkinEnd.mColors);
  EXPECT_TRUE(gSeenAtSkinEnd.mPrefs);
  EXPECT_EQ(TSkin::Instance(), nullptr);
  EXPECT_EQ(TSkinColors::Instance(), nullptr);
  EXPECT_EQ(TBaseViewsPrefs::Instance(), nullptr);
  EXPECT_EQ(SharedManualLength(), nullptr);
  EXPECT_EQ(ColorPickerSharedState(), nullptr);
}

TEST_F(BaseViewsModuleTest, TheToolkitsMessageBoxIsTheHookWhileTheModuleRuns) {
  // Made before the module starts, so that the globals are there to take the hook, and still alive
  // after the end, so that its removal can be read.
  TTestPluginInstance instance;
  TSystemGlobals* globals = TSystemGlobals::Instance();
  ASSERT_NE(globals, nullptr);
  BaseViewsModuleInit(false);
  EXPECT_EQ(globals->mpMessageBoxHook, &ShowMessageDialog);
  BaseViewsModuleExit();
  // The end has to take the hook back, or the globals would keep pointing at a dialog whose skin
  // and colours are gone.
  EXPECT_EQ(globals->mpMessageBoxHook, nullptr);
}

TEST_F(BaseViewsModuleTest, AFailingCreationLeavesItsSlotEmptyAndIsPassedOn) {
  // Makes the factory throw in the middle of the start: after the preferences and colours, before
  // the picker's state.
  gSkinFails = true;
  // The exception comes out of the start unchanged, so the caller learns of it and remains
  // responsible for ending the module.
  EXPECT_THROW(BaseViewsModuleInit(false), TReadableException);
  EXPECT_EQ(TSkin::Instance(), nullptr);
  // What came before stays for the end to release; nothing after was made.
  EXPECT_NE(TBaseViewsPrefs::Instance(), nullptr);
  EXPECT_NE(TSkinColors::Instance(), nullptr);
  EXPECT_EQ(ColorPickerSharedState(), nullptr);
  // Ends a module that started only in part, so the release has to cope with slots that were never
  // filled.
  BaseViewsModuleExit();
  EXPECT_EQ(TBaseViewsPrefs::Instance(), nullptr);
  EXPECT_EQ(TSkinColors::Instance(), nullptr);
}

}  // namespace

}  // namespace velmora
