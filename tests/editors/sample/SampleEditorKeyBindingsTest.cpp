/*
 * Registers the keyboard commands of the sample editor in a binding table and checks both the
 * table and what the keys do. The expected rows stand in the order of the command values, so the
 * index of a row also finds its handler. Tests of single keys create the editor, prepare a sample
 * and call Press(), which looks the key up in the scope of the waveform view and runs it as one
 * gesture. The effects are then read from the sample, the preferences and the undo history. The
 * key names come from a global translator that the fixture creates and destroys.
 */
#include "editors/sample/SampleEditorKeyBindings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SampleWaveViewTestSupport.h"
#include "document/DocumentGestures.h"
#include "editors/sample/SampleEditorDialogs.h"
#include "editors/sample/SampleSliceMarkerView.h"
#include "gui/keybindings/KeyboardTranslator.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleBuffer.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

// One binding as it should be registered, with the texts a user sees. An empty mKey stands for a
// command without a default key, and mRepeats tells whether holding the key down runs it again.
struct TExpectedRow {
  const char* mCategory;
  const char* mTopic;
  std::string mName;
  const char* mKey;
  bool mRepeats;
};

constexpr const char* kEditor = "Sample Editor";

// The order is part of the expectation: rows 0 and 1 belong to Global and the other 84 to the
// sample editor, and the index cast to TSampleEditorCommand is the command. Inserting or moving a
// row without the same change to the enum would pair the rows after it with the wrong handlers.
// The list is built on the first call and shared from then on.
const std::vector<TExpectedRow>& ExpectedRows() {
  static const std::vector<TExpectedRow> rows = {
      {"Global", "View", "Open Sample Record Dialog...", "Shift + Alt + R", false},
      {"Global", "Playback", "Play Selected Sample", "", false},
      {kEditor, "Navigation", "Move Cursor Left", "Left", true},
      {kEditor, "Navigation", "Move Cursor Right", "Right", true},
      {kEditor, "Navigation", "Move Cursor Up", "Up", true},
      {kEditor, "Navigation", "Move Cursor Down", "Down", true},
      {kEditor, "Navigation", "Move Cursor Left Big Step", "", true},
      {kEditor, "Navigation", "Move Cursor Right Big Step", "", true},
      {kEditor, "Navigation", "Move Cursor to Visible Start", "Control + Left", false},
      {kEditor, "Navigation", "Move Cursor to Sample Start", "Home", false},
      {kEditor, "Navigation", "Move Cursor to Visible End", "Control + Right", false},
      {kEditor, "Navigation", "Move Cursor to Sample End", "End", false},
      {kEditor, "Navigation", "Move Cursor to Visible Start and Select", "Shift + Control + Left", false},
      {kEditor, "Navigation", "Move Cursor to Visible End and Select", "Shift + Control + Right", false},
      {kEditor, "Navigation", "Zoom In", "Control + Up", true},
      {kEditor, "Navigation", "Zoom Out", "Control + Down", true},
      {kEditor, "Navigation", "Zoom In Vertical", "Next", true},
      {kEditor, "Navigation", "Zoom Out Vertical", "Prior", true},
      {kEditor, "Navigation", "Zoom Selection", "Alt + Control + S", true},
      {kEditor, "Navigation", "Zoom Out Full", "Alt + Control + A", true},
      {kEditor, "Navigation", "Select Previous Sample", "", true},
      {kEditor, "Navigation", "Select Next Sample", "", true},
      {kEditor, "Selection", "Select All", "Control + A", false},
      {kEditor, "Selection", "Unselect All", "", false},
      {kEditor, "Selection", "Select Loop", "Control + L", false},
      {kEditor, "Selection", "Select Current Slice", "", false},
      {kEditor, "Selection", "Begin Selection", "Control + B", false},
      {kEditor, "Selection", "End Selection", "Control + E", false},
      {kEditor, "Selection", "Select All Slice Markers", "Shift + Control + A", false},
      {kEditor, "Snapping", "Toggle Snapping", "Control + 0", false},
      {kEditor, "Snapping", "Set Snap Mode1", "Control + 1", false},
      {kEditor, "Snapping", "Set Snap Mode2", "Control + 2", false},
      {kEditor, "Snapping", "Set Snap Mode3", "Control + 3", false},
      {kEditor, "Snapping", "Set Snap Mode4", "Control + 4", false},
      {kEditor, "Snapping", "Set Snap Mode5", "Control + 5", false},
      {kEditor, "Snapping", "Set Snap Mode6", "Control + 6", false},
      {kEditor, "Snapping", "Set Snap Mode7", "Control + 7", false},
      {kEditor, "Snapping", "Set Snap Mode8", "Control + 8", false},
      {kEditor, "Snapping", "Set Snap Mode9", "Control + 9", false},
      {kEditor, "View", "Toggle Draw Mode", "Alt + Control + D", false},
      {kEditor, "Playback", "Play Sample", "", false},
      {kEditor, "Playback", "Play Selection", "Return", false},
      {kEditor, "Playback", "Stop Playing Selection", "Escape", false},
      {kEditor, "Playback", "Play/Stop Selection", "", false},
      {kEditor, "Edit", "Clear Sample", "Control + Delete", false},
      {kEditor, "Edit", "2nd Clear Sample", "Control + Back", false},
      {kEditor, "Edit", "Delete", "Delete", false},
      {kEditor, "Edit", "2nd Delete", "Back", false},
      {kEditor, "Edit", "Cut", "Control + X", false},
      {kEditor, "Edit", "Trim", "Control + T", false},
      {kEditor, "Edit", "Copy", "Control + C", false},
      {kEditor, "Edit", "Copy Into New Sample", "Shift + Control + C", false},
      {kEditor, "Edit", "Copy Into New Instrument", "Shift + Alt + Control + C", false},
      {kEditor, "Edit", "Paste", "Control + V", false},
      {kEditor, "Edit", "Mix Paste", "Shift + Control + V", false},
      {kEditor, "Edit", "Insert Silence", "Control + I", false},
      {kEditor, "Edit", "Load Sample", "Shift + Control + R", false},
      {kEditor, "Edit", "Save Sample As", "", false},
      {kEditor, "Fade", "Fade In", "Shift + Control + I", false},
      {kEditor, "Fade", "Fade In Log", "Shift + Alt + Control + I", false},
      {kEditor, "Fade", "Fade Out", "Shift + Control + O", false},
      {kEditor, "Fade", "Fade Out Log", "Shift + Alt + Control + O", false},
      {kEditor, "Fade", "Cross Fade", "", false},
      {kEditor, "Fade", "Cross Fade Loop", "Control + F", false},
      {kEditor, "Process", "Toggle Undo Enabled", "", false},
      {kEditor, "Process", "Create or Adjust Type", "F11", false},
      {kEditor, "Process", "Adjust Volume", "F10", false},
      {kEditor, "Process", "DC Adjust", "Control + D", false},
      {kEditor, "Process", "Normalize Volume", "Control + P", false},
      {kEditor, "Process", "Mute", "", false},
      {kEditor, "Process", "Invert Phase", "Shift + Control + P", false},
      {kEditor, "Process", "Swap Stereo Channels", "Control + W", false},
      {kEditor, "Process", "Reverse", "Control + R", false},
      {kEditor, "Process", "XReverse", "", false},
      {kEditor, "Process", "Smooth", "", false},
      {kEditor, "Process", "Process DSP FX", "", false},
      {kEditor, "Loop", "Set Loop Start/Range", "Shift + Control + L", false},
      {kEditor, "Loop", "Set Loop End/Range", "Shift + Control + E", false},
      {kEditor, "Slices", "Toggle Slice Tool", "Control + G", false},
      {kEditor, "Slices", "Toggle Single Slice Trigger", "Shift + Control + H", false},
      {kEditor, "Slices", "Detect Beats", "Control + J", false},
      {kEditor, "Slices", "Add Slice Marker", "Control + K", false},
      {kEditor, "Slices", "Delete Slice Marker", "", false},
      {kEditor, "Slices", "Delete All Slice Markers", "", false},
      {kEditor, "Slices", "Destructively Render Slices", "", false},
      {kEditor, "Slices", "Render Slices to Phrase", "", false},
  };
  return rows;
}

// The table registered beside an editor in the rig; keys go to the
// waveform view's category as the window's key handling sends them.
class SampleEditorKeyBindingsTest : public SampleEditorViewTest {
 protected:
  // Two of the rows go to the Global category, which the test table gets here with the scope of
  // every TView. The sample editor's rows are bound to the class of the waveform view instead.
  SampleEditorKeyBindingsTest() {
    TKeyboardTranslator::Create(false);
    mBindings.AddCategory(u"Global", &typeid(TView));
    RegisterSampleEditorKeyBindings(mBindings, KeyBindingScopeOf<TSampleWaveView>());
  }
  // The translator is shared by the whole process, so each test takes its own one down again
  // before the next creates another.
  ~SampleEditorKeyBindingsTest() override { TKeyboardTranslator::Destroy(); }

  static std::string KeyText(const TKeyboardKey& key) {
    // A binding without a key gives the empty text used in the expected rows. Otherwise the prefix
    // brings its own separator, so that "Control + " and "A" join to "Control + A".
    if (key.KeyCode() == kKeyCodeNone) return "";
    const TKeyboardTranslator* names = TKeyboardTranslator::Instance();
    return Utf8(names->ModifierPrefix(key.Modifiers()) + names->KeyName(key.KeyCode()));
  }
  // One gesture, as a key the window handles.
  bool Press(int32_t code, int32_t modifiers, bool released = false, bool repeat = false) {
    // The result tells whether the table took the key, not whether a command ran: the release of a
    // bound key returns true and changes nothing.
    bool handled = false;
    VelmoraTest::Gesture(*mpSong, [&] {
      handled = mBindings.HandleKey(KeyBindingScopeOf<TSampleWaveView>(), TKeyboardKey(code, modifiers),
                                    released, repeat);
    });
    return handled;
  }
  // Takes upper-case letters only and counts on from the code of A, so 'R' is kKeyCodeA + 17.
  static constexpr int32_t Letter(char letter) { return kKeyCodeA + (letter - 'A'); }
  TSampleWaveView& Wave() { return Editor().WaveView(); }

  TKeyboardBindings mBindings;
};

TEST_F(SampleEditorKeyBindingsTest, TheEightySixRowsInOrderWithKeysAndRepeats) {
  const TKeyboardCategory* editor = mBindings.CategoryByName(u"Sample Editor");
  const TKeyboardCategory* global = mBindings.CategoryByName(u"Global");
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(editor->mViewClass, KeyBindingScopeOf<TSampleWaveView>());
  // These counts are asserted, not just expected, because the loop below would otherwise reach
  // past the end of a category's list.
  ASSERT_EQ(ExpectedRows().size(), 86u);
  ASSERT_EQ(global->mKeyBindings.NodeCount(), 2);
  ASSERT_EQ(editor->mKeyBindings.NodeCount(), 84);
  for (size_t i = 0; i < ExpectedRows().size(); ++i) {
    const TExpectedRow& row = ExpectedRows()[i];
    const TKeyboardCategory* category = i < 2 ? global : editor;
    // Each category counts its bindings from 0, so row 2 is the first of the sample editor and row
    // 85 is its number 83.
    const TKeyBinding& binding = *category->mKeyBindings.At(int32_t(i < 2 ? i : i - 2));
    EXPECT_EQ(Utf8(binding.mTopic.Value()), row.mTopic) << i + 1;
    EXPECT_EQ(Utf8(binding.mBinding.Value()), row.mName) << i + 1;
    EXPECT_EQ(KeyText(binding.mKey), row.mKey) << row.mName;
    EXPECT_EQ(binding.mAutoRepeat, row.mRepeats) << row.mName;
    // Comparing handlers ties each name to its command, which a check of the texts and keys alone
    // would miss.
    EXPECT_EQ(binding.mHandler, TKeyBindingHandler(SampleEditorKeyHandler(TSampleEditorCommand(i)))) << row.mName;
  }
  // The codes and masks behind the texts.
  EXPECT_EQ(mBindings.KeyOfBinding(u"Sample Editor", u"Fade", u"Cross Fade Loop"), TKeyboardKey(16, 2));
  EXPECT_EQ(mBindings.KeyOfBinding(u"Global", u"View", u"Open Sample Record Dialog..."), TKeyboardKey(28, 5));
  // Both play commands share one handler; the "and Select" ones have their own.
  EXPECT_EQ(SampleEditorKeyHandler(kSamplePlaySelectedSample), SampleEditorKeyHandler(kSamplePlaySample));
  EXPECT_NE(SampleEditorKeyHandler(kSampleMoveCursorToVisibleStartAndSelect),
            SampleEditorKeyHandler(kSampleMoveCursorToVisibleStart));
}

TEST_F(SampleEditorKeyBindingsTest, AUsersKeySurvivesRegisteringAgain) {
  TKeyBinding* binding = nullptr;
  const TKeyboardCategory* editor = mBindings.CategoryByName(u"Sample Editor");
  for (int32_t i = 0; i < editor->mKeyBindings.NodeCount(); ++i) {
    // The whole name has to match, since XReverse is another command in the same category.
    if (Utf8(editor->mKeyBindings.At(i)->mBinding.Value()) == "Reverse") binding = editor->mKeyBindings.At(i);
  }
  ASSERT_NE(binding, nullptr);
  binding->SetKey(TKeyboardKey(Letter('Q'), kKeyModifierAlt));
  // With the handler cleared but the key changed, registering again has to restore the one and
  // leave the other alone.
  binding->mHandler = TKeyBindingHandler();
  RegisterSampleEditorKeyBindings(mBindings, KeyBindingScopeOf<TSampleWaveView>());
  EXPECT_EQ(KeyText(mBindings.KeyOfBinding(u"Sample Editor", u"Process", u"Reverse")), "Alt + Q");
  EXPECT_EQ(binding->mHandler, TKeyBindingHandler(SampleEditorKeyHandler(kSampleReverseCommand)));
  // The count has not grown, so existing bindings were updated in place instead of being added a
  // second time.
  EXPECT_EQ(mBindings.CategoryByName(u"Sample Editor")->mKeyBindings.NodeCount(), 84);
}

// A release runs nothing; Left repeats, Control + A does not.
TEST_F(SampleEditorKeyBindingsTest, ReleasesRunNothingAndOnlyRepeatingKeysRepeat) {
  Editor();
  TSample& sample = AddSample(44100, 1);
  sample.SetSelectionRange(TRange<int>{20000, 20000});
  // The table takes the release of a bound key, yet the cursor must not move.
  EXPECT_TRUE(Press(kKeyCodeLeft, 0, true));
  EXPECT_EQ(Wave().CursorFrame(), 20000);
  EXPECT_TRUE(Press(kKeyCodeLeft, 0));
  const int afterPress = sample.SelectionRange().mMin;
  // Only the direction is checked, as the size of a step is not what this test is about.
  EXPECT_LT(afterPress, 20000);
  EXPECT_TRUE(Press(kKeyCodeLeft, 0, false, true));
  EXPECT_LT(sample.SelectionRange().mMin, afterPress);

  // This range differs from what Select All sets, so any run of the command would be visible.
  sample.SetSelectionRange(TRange<int>{-1, -1});
  // A repeat of a key that does not repeat is not handled at all, unlike its release, which is
  // taken and ignored.
  EXPECT_FALSE(Press(Letter('A'), kKeyModifierControl, false, true));
  EXPECT_EQ(sample.SelectionRange(), (TRange<int>{-1, -1}));
  EXPECT_TRUE(Press(Letter('A'), kKeyModifierControl, true));
  EXPECT_EQ(sample.SelectionRange(), (TRange<int>{-1, -1}));
  EXPECT_TRUE(Press(Letter('A'), kKeyModifierControl));
  // The end of the range is the frame count itself, so it lies one past the last frame, 44099.
  EXPECT_EQ(sample.SelectionRange(), (TRange<int>{0, 44100}));
}

// The number at the end of the name picks the mode one below it.
TEST_F(SampleEditorKeyBindingsTest, SnapModeKeysSwitchSnappingOnWithTheirMode) {
  Editor();
  const std::pair<int, TSampleEditorPrefs::TSampleSnapMode> cases[] = {
      {1, TSampleEditorPrefs::kSnapZeroCrossing},
      {5, TSampleEditorPrefs::kSnap8th},
      {6, TSampleEditorPrefs::kSnap16th},
      {9, TSampleEditorPrefs::kSnap128th}};
  for (const auto& [number, mode] : cases) {
    // Switched off in each round, so that the key has to turn snapping on as well as choose the
    // mode.
    Prefs().mSnappingEnabled = false;
    // The digit codes follow one another, so number 5 sends Control + 5, which selects the fifth
    // mode, stored as 4.
    Press(kKeyCodeDigit0 + number, kKeyModifierControl);
    EXPECT_TRUE(Prefs().mSnappingEnabled.Value()) << number;
    EXPECT_EQ(Prefs().mSnapMode.EnumValue(), mode) << number;
  }
  // The last round left snapping on, so the toggle has to switch it off here.
  Press(kKeyCodeDigit0, kKeyModifierControl);
  EXPECT_FALSE(Prefs().mSnappingEnabled.Value());
}

// Control + A then Control + R: the frames reversed exactly, one undo step
// that gives the original frames back.
TEST_F(SampleEditorKeyBindingsTest, SelectAllThenReverseIsOneStepUndoneExactly) {
  Editor();
  // The steps of 37 do not repeat a value within 1000 frames, so a frame in the wrong place cannot
  // pass unnoticed. All values are whole numbers from -1000 to 999, which 16 bits hold exactly.
  AddSample(1000, 2, 16, 44100, [](int c, int i) { return float((i * 37 + c * 11) % 2000 - 1000); });
  const std::vector<float> left = Channel(0);
  const std::vector<uint8_t> before = Bytes();
  Press(Letter('A'), kKeyModifierControl);
  Press(Letter('R'), kKeyModifierControl);
  const std::vector<float> reversed = Channel(0);
  ASSERT_EQ(reversed.size(), left.size());
  // Frame 0 must hold the old frame 999 and so on. The assert stops at the first difference
  // instead of reporting up to a thousand of them.
  for (size_t i = 0; i < left.size(); ++i) ASSERT_EQ(reversed[i], left[left.size() - 1 - i]) << i;
  EXPECT_EQ(LastStepName(), "Reverse Sample");
  Undo();
  EXPECT_EQ(Bytes(), before);
}

// Selected markers go before a range; a bare cursor deletes nothing.
TEST_F(SampleEditorKeyBindingsTest, DeleteTakesSelectedMarkersFirstAndNeedsARange) {
  Editor();
  TSample& sample = AddSample(4000, 1, 16, 44100, [](int, int i) { return float(i); });
  sample.SliceMarkers().AddMarker(new TSampleSliceMarker(0u), false);
  sample.SliceMarkers().AddMarker(new TSampleSliceMarker(2000u), false);
  const std::vector<uint8_t> before = Bytes();
  // Marker 1, the one at frame 2000, is selected along with a range of frames, so the key has two
  // things it could delete.
  Wave().SliceMarkerViews().SelectOnly(1);
  sample.SetSelectionRange(TRange<int>{100, 300});
  Press(kKeyCodeDelete, 0);
  // One marker is gone and the frames are unchanged, although the range covered 200 of them.
  EXPECT_EQ(sample.SliceMarkers().MarkerCount(), 1);
  EXPECT_EQ(Bytes(), before);

  // The selected marker went with the first key, so from here on only the range decides. This one
  // is empty.
  sample.SetSelectionRange(TRange<int>{500, 500});
  Press(kKeyCodeBack, 0);
  EXPECT_EQ(Bytes(), before);
  EXPECT_EQ(sample.Buffer()->FrameCount(), 4000);

  sample.SetSelectionRange(TRange<int>{100, 300});
  Press(kKeyCodeBack, 0);
  // The range from 100 to 300 takes out 200 frames. Back does the same as Delete, as both are
  // bound to deleting.
  EXPECT_EQ(sample.Buffer()->FrameCount(), 3800);
}

TEST_F(SampleEditorKeyBindingsTest, ClearSampleOnASliceClearsTheSourceAndKeepsTheTab) {
  Editor();
  TSample& source = AddSample(4000, 1, 16, 44100, [](int, int i) { return float(i); });
  Slice(source);
  TInstrumentSampleGenerator& samples = Instrument().SampleGenerator();
  ASSERT_GT(samples.SampleCount(), 1);
  // The selection is moved to a slice, which has no data of its own to clear. The command has to
  // find its way to the source at index 0.
  samples.SetSelectedSampleIndex(2);
  ASSERT_TRUE(Selected().IsAlias());
  // Another tab is made active beforehand, since clearing must not switch the instrument back to
  // its samples.
  Instrument().ActiveGeneratorTab().SetEnumValue(TVelmoraInstrument::TActiveGenerator::kPlugin);
  Press(kKeyCodeDelete, kKeyModifierControl);
  EXPECT_FALSE(samples.Sample(0)->HasSampleData());
  EXPECT_EQ(Instrument().ActiveGeneratorTab().EnumValue(), TVelmoraInstrument::TActiveGenerator::kPlugin);
}

TEST_F(SampleEditorKeyBindingsTest, ClearSampleEmptiesTheSelectedSampleInOneStep) {
  Editor();
  AddSample(1000, 1);
  AddSample(2000, 2);
  Press(kKeyCodeBack, kKeyModifierControl);
  TInstrumentSampleGenerator& samples = Instrument().SampleGenerator();
  // The sample keeps its slot and stays selected; only its data goes. The first sample shows that
  // nothing else was touched.
  EXPECT_EQ(samples.SelectedSampleIndex(), 1);
  EXPECT_FALSE(Selected().HasSampleData());
  EXPECT_TRUE(samples.Sample(0)->HasSampleData());
  Undo();
  EXPECT_EQ(samples.Sample(1)->Buffer()->FrameCount(), 2000);
}

// Every key without a sample editor, and every key but the ones that open
// a file dialog or the create dialog without a sample, does nothing and
// reports nothing.
TEST_F(SampleEditorKeyBindingsTest, FailingConditionsDoNothingAndReportNothing) {
  // Goes through the table instead of a list of its own, so a new command is covered as soon as it
  // has a row. The three skipped commands open something even without a sample.
  const auto pressAll = [&](bool skipOpeners) {
    for (const TExpectedRow& row : ExpectedRows()) {
      if (skipOpeners && (row.mName == "Load Sample" || row.mName == "Create or Adjust Type" ||
                          row.mName == "Open Sample Record Dialog...")) {
        continue;
      }
      const TKeyboardKey key = mBindings.KeyOfBinding(Text(row.mCategory), Text(row.mTopic), Text(row.mName));
      if (key.KeyCode() == kKeyCodeNone) {
        // Commands without a key cannot go through the table, so their handler is called directly.
        // The distance of the row from the start of the list is its index and thus its command:
        // "Play Selected Sample" gives 1.
        SampleEditorKeyHandler(TSampleEditorCommand(&row - ExpectedRows().data()))(false, false);
      } else {
        mBindings.HandleKey(KeyBindingScopeOf<TSampleWaveView>(), key, false, false);
      }
    }
  };
  // The fixture builds no editor until Editor() is called, and the first pass depends on that. It
  // can include the openers, as they need an editor too.
  ASSERT_EQ(TSampleEditorView::Instance(), nullptr);
  pressAll(false);
  Editor();
  // Messages from before this point are thrown away, so that the check below sees only what the
  // keys report.
  TakeMessages();
  // The history is compared with its state before the keys, not with an empty one, so whatever the
  // setup left there does not matter.
  const bool couldUndo = mpSong->CanUndo();
  const std::string step = LastStepName();
  pressAll(true);
  EXPECT_TRUE(TakeMessages().empty());
  EXPECT_EQ(mpSong->CanUndo(), couldUndo);
  EXPECT_EQ(LastStepName(), step);
  // Mix Paste, Adjust Volume and Insert Silence have keys of their own, and without a sample those
  // must not even open the dialog.
  EXPECT_EQ(TMixPasteDialog::Instance(), nullptr);
  EXPECT_EQ(TAdjustVolumeDialog::Instance(), nullptr);
  EXPECT_EQ(TInsertSilenceDialog::Instance(), nullptr);
}

}  // namespace

}  // namespace velmora
