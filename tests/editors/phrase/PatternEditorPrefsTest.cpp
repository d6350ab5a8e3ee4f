/*
 * Checks the pattern editor preferences as a saved and loaded XML document, and the key commands
 * that change the edit step and the record quantization. The fixture creates both preference
 * singletons for a test and destroys them afterwards, so a test starts from the defaults. Commands
 * are found by name in the binding table and called directly. They act on the singletons, and the
 * tests read the result there or through an observer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/MemberExpectations.h"
#include "document/observables/Observable.h"
#include "editors/phrase/PatternEditorPrefs.h"
#include "foundation/system/TestPluginInstance.h"
#include "foundation/threads/ThreadRole.h"
#include "model/playback/PlayerPrefs.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Utf8;

namespace {

// Counts the after-change notices of an observable.
class TChangeCounter : public TGuiObject {
 public:
  // Other kinds of notice pass uncounted, so one assignment that announces itself before and after
  // still adds 1.
  void Changed(TObservable* /*sender*/, TNotificationKind kind) {
    mChanges += kind == kNotifyAfterChange ? 1 : 0;
  }
  int mChanges = 0;
};

// Searches the binding table row by row and returns the handler of the first exact name match, or
// nullptr if no row has that name. Callers must not call the result without knowing that the name
// exists.
TPatternKeyCommand CommandNamed(const std::string& name) {
  int count = 0;
  const TKeyBindingRow* pBindings = PatternEditStepKeyBindings(count);
  for (int i = 0; i < count; ++i) {
    if (name == Utf8(TString(pBindings[i].mName))) return pBindings[i].mHandler;
  }
  return nullptr;
}

}  // namespace

class PatternEditorPrefsTest : public ::testing::Test {
 protected:
  // The members are built before this body runs, so the plugin instance and the GUI thread role
  // are already in place when the singletons are created. The destructor body runs before the
  // members go, which keeps both in place until the singletons are destroyed.
  PatternEditorPrefsTest() {
    TPatternEditorPrefs::Create(false);
    TPlayerPrefs::Create(false);
  }
  ~PatternEditorPrefsTest() override {
    TPlayerPrefs::Destroy();
    TPatternEditorPrefs::Destroy();
  }
  // Runs once for the whole suite, before the first fixture is constructed, not once per test.
  static void SetUpTestSuite() { RegisterDocumentCoreClasses(); }
  static void TearDownTestSuite() { UnregisterDocumentCoreClasses(); }
  TPatternEditorPrefs& Prefs() const { return *TPatternEditorPrefs::Instance(); }
  // Writes the current preferences to the test's file and reads it back as text, so expectations
  // apply to what is really on disk.
  std::string Saved() {
    Prefs().SaveToFile(VelmoraTest::Text(mPath), true);
    return VelmoraTest::ReadFileText(mPath);
  }
  // ASSERT_TRUE returns only from this function. After a failed write the test is marked as failed
  // but continues with the preferences unchanged.
  void Load(const std::string& text) {
    ASSERT_TRUE(VelmoraTest::WriteFileText(mPath, text));
    Prefs().LoadFromFile(VelmoraTest::Text(mPath));
  }

  TTestPluginInstance mInstance;
  TScopedThreadRole mGuiRole{kThreadRoleGui};
  const std::string mPath = VelmoraTest::CurrentTestFolder("prefs-") + "Prefs.xml";
};

TEST_F(PatternEditorPrefsTest, TwentyEightMembersInOrderWithDefaultsAndTwoComments) {
  // The order counts as well as the values. The first six belong to the matrix group and the other
  // 22 to the editor group.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"PatternMatrixIsVisible", "false"},
      {"PatternMatrixShowTrackNames", "true"},
      {"PatternMatrixShowTrackMeters", "true"},
      {"PatternMatrixShowTrackColors", "true"},
      {"PatternMatrixShowContentRepeats", "false"},
      {"PatternMatrixOrientationFlipped", "false"},
      {"PatternNrFormatIsHex", "false"},
      {"HideZeroPatternEffects", "true"},
      {"ContinuesPatternEditing", "false"},
      {"ShowPreviousAndNextPattern", "true"},
      {"SyntaxHighlightingInPattern", "true"},
      {"PatternVSpacing", "2"},
      {"PatternHSpacing", "1"},
      {"PatternFont", "Normal"},
      {"SingleClickNavigationInPatternEditor", "true"},
      {"InstantDragAndDropInPatternEditor", "true"},
      {"PatternEditorShowTrackColors", "true"},
      {"PatternEditorViewRouting", "false"},
      {"PatternEditorViewPanning", "false"},
      {"PatternEditorSingleTrackModeInMatrix", "false"},
      {"PatternEditStep", "1"},
      {"RecordParameterTweaksToEnvelopes", "false"},
      {"AdvancedEditIsVisible", "false"},
      {"AdvancedEditMaskPaneIsVisible", "false"},
      {"AdvancedEditCutCopyPaneIsVisible", "true"},
      {"AdvancedEditEffectPaneIsVisible", "false"},
      {"AdvancedEditInstrumentPaneIsVisible", "false"},
      {"AdvancedEditNotePaneIsVisible", "false"},
  };
  VelmoraTest::ExpectMembers(Prefs(), expected, 2);
  // The saved document reads as two commented groups.
  VelmoraTest::ExpectInOrder(
      Saved(), {"<!--Pattern Sequencer / Matrix-->", "<PatternMatrixIsVisible>",
                "<PatternMatrixOrientationFlipped>", "<!--Pattern Editor-->",
                "<PatternNrFormatIsHex>", "<PatternFont>Normal</PatternFont>",
                "<AdvancedEditNotePaneIsVisible>"});
}

TEST_F(PatternEditorPrefsTest, FontSizesAreStoredByNameAndMissingElementsKeepTheirDefaults) {
  Load(
      "<PatternEditorPrefs><PatternFont>Huge</PatternFont>"
      "<PatternEditStep>99</PatternEditStep></PatternEditorPrefs>");
  EXPECT_EQ(Prefs().mPatternFont.EnumValue(), TPatternEditorPrefs::kHuge);
  EXPECT_EQ(Prefs().mPatternFont.Value(), 3);
  // Loading does not clamp: 99 is kept although the commands stop at 64. The key command cases
  // below rely on such a value being possible.
  EXPECT_EQ(Prefs().mPatternEditStep.Value(), 99);
  // The three members below are absent from the loaded text and still hold what a new instance
  // starts with.
  EXPECT_EQ(Prefs().mPatternVSpacing.Value(), 2);
  EXPECT_TRUE(Prefs().mHideZeroPatternEffects.Value());
  EXPECT_TRUE(Prefs().mAdvancedEditCutCopyPaneIsVisible.Value());

  TList<TString> names;
  Prefs().mPatternFont.ValueNames(names);
  ASSERT_EQ(names.Count(), 4);
  EXPECT_EQ(Utf8(names[0]) + Utf8(names[1]) + Utf8(names[2]) + Utf8(names[3]),
            "SmallNormalBigHuge");

  // An unknown name leaves the size alone.
  Load("<PatternEditorPrefs><PatternFont>Giant</PatternFont></PatternEditorPrefs>");
  // The size is still Huge from the first load. Normal here would mean that an unknown name resets
  // to the default instead of being ignored.
  EXPECT_EQ(Prefs().mPatternFont.EnumValue(), TPatternEditorPrefs::kHuge);
}

// The edit-step and quantization commands as the key table calls them:
// (binding, start value, released, expected value, notices).
TEST_F(PatternEditorPrefsTest, KeyCommandsStepWithinTheirRangesAndNotifyOnlyOnChange) {
  // Doubling caps at 64, so 40 gives 80 and then 64. Halving is integer division, 7 to 3, but
  // stops at 1 instead of reaching 0, while a step that is already 0 stays 0. Decreasing the edit
  // step may reach 0, whereas quantization stays within 1 to 32.
  const struct {
    const char* mBinding;
    int mStart;
    bool mReleased;
    int mExpected;
  } cases[] = {
      {"Double EditStep", 0, false, 0},
      {"Double EditStep", 40, false, 64},
      {"Double EditStep", 33, false, 64},
      {"Halve EditStep", 1, false, 1},
      {"Halve EditStep", 0, false, 0},
      {"Halve EditStep", 7, false, 3},
      {"Increase EditStep", 64, false, 64},
      {"Increase EditStep", 5, false, 6},
      {"Decrease EditStep", 0, false, 0},
      {"Decrease EditStep", 5, false, 4},
      // A loaded step outside the range stays until a command changes it.
      {"Decrease EditStep", 99, false, 98},
      {"Increase EditStep", 99, false, 99},
      {"Set EditStep To 18", 3, false, 18},
      {"Set EditStep To 0", 64, false, 0},
      // A release changes nothing.
      {"Increase EditStep", 5, true, 5},
      {"Set EditStep To 18", 3, true, 3},
      {"Increase Quantization", 32, false, 32},
      {"Increase Quantization", 4, false, 5},
      {"Decrease Quantization", 1, false, 1},
      {"Decrease Quantization", 4, false, 3},
      {"Set Quantization To 24", 1, false, 24},
      {"Decrease Quantization", 4, true, 4},
  };
  for (const auto& c : cases) {
    // The binding's name decides which of the two singletons holds the value under test.
    const bool quantization = std::string(c.mBinding).find("Quantization") != std::string::npos;
    TObservableBaseType<int>& value = quantization
                                          ? TPlayerPrefs::Instance()->mRecordQuantizationAmount
                                          : Prefs().mPatternEditStep;
    // Assigned before the observer is attached, so that setting the start value is not counted as
    // a notice.
    value = c.mStart;
    TPtr<TChangeCounter> counter(new TChangeCounter());
    // Delivery has to be direct because the count is read right after the command returns.
    value.AddObserver(counter.Get(), &TChangeCounter::Changed, kDeliverDirect);
    const TPatternKeyCommand command = CommandNamed(c.mBinding);
    ASSERT_NE(command, nullptr) << c.mBinding;
    command(c.mReleased, false);
    EXPECT_EQ(value.Value(), c.mExpected) << c.mBinding << " from " << c.mStart;
    // A case that ends where it started expects no notice at all, for example increasing from 64.
    EXPECT_EQ(counter->mChanges, c.mExpected != c.mStart ? 1 : 0) << c.mBinding;
    // The preference value outlives the counter, which is released at the end of this pass, so the
    // link is cut first.
    counter->DetachAll();
  }
  // An auto-repeated press steps on.
  Prefs().mPatternEditStep = 1;
  // The second argument marks a repeated press. Two of them take the step from 1 over 2 to 3.
  CommandNamed("Increase EditStep")(false, true);
  CommandNamed("Increase EditStep")(false, true);
  EXPECT_EQ(Prefs().mPatternEditStep.Value(), 3);
}

TEST_F(PatternEditorPrefsTest, TheKeyTableHoldsEveryBindingWithItsRepeatFlag) {
  int count = 0;
  const TKeyBindingRow* pBindings = PatternEditStepKeyBindings(count);
  // The sum is 35 rows: the 6 stepping commands that repeat and 29 that set a fixed number.
  ASSERT_EQ(count, 4 + 15 + 2 + 14);
  int repeating = 0;
  for (int i = 0; i < count; ++i) {
    const std::string name = Utf8(TString(pBindings[i].mName));
    // rfind with position 0 can match only at the start of the name, which makes it a prefix test.
    // Holding a key is useful for stepping but pointless for assigning a fixed number, so the flag
    // is the opposite of the prefix.
    EXPECT_EQ(pBindings[i].mAutoRepeat, name.rfind("Set ", 0) != 0) << name;
    EXPECT_EQ(Utf8(TString(pBindings[i].mTopic)),
              name.find("EditStep") != std::string::npos ? "Edit Step" : "Record");
    repeating += pBindings[i].mAutoRepeat ? 1 : 0;
  }
  EXPECT_EQ(repeating, 6);
  // Each set command assigns the number its name ends with.
  for (int i = 0; i < count; ++i) {
    const std::string name = Utf8(TString(pBindings[i].mName));
    if (name.rfind("Set ", 0) != 0) continue;
    // Takes the text after the last space, so "Set EditStep To 18" gives 18. A set binding whose
    // name does not end in a number would make stoi throw.
    const int number = std::stoi(name.substr(name.rfind(' ') + 1));
    pBindings[i].mHandler(false, false);
    const int value = name.find("EditStep") != std::string::npos
                          ? Prefs().mPatternEditStep.Value()
                          : TPlayerPrefs::Instance()->mRecordQuantizationAmount.Value();
    EXPECT_EQ(value, number) << name;
  }
}

}  // namespace velmora
