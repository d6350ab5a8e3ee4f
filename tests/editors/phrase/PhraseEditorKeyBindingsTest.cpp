/*
 * Checks the phrase editor's key table and what its handlers do. ExpectedPhraseKeyRows holds the
 * whole table in order, and the first test compares the registered category with it row by row.
 * The other tests find a row by topic and name, then send its key through the registry with Key,
 * or call its handler with Run where it has no default key. Both wrap the call in a gesture, so an
 * edit can be checked as one named step and undone. The step and quantization amounts live in
 * preferences, which tests set before a key and read after it.
 */
#include "editors/phrase/PhraseEditorKeyBindings.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "PhraseEditorViewTestSupport.h"
#include "editors/phrase/InstrumentPhraseEditorHeaderView.h"
#include "gui/keybindings/KeyboardTranslator.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/views/BitmapView.h"
#include "gui/views/TextField.h"
#include "gui/widgets/SwitchButton.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/song/PatternClipboard.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

// mKey is the text KeyText makes of a binding, empty for a row without a default key. mRepeats is
// compared with the binding's mAutoRepeat.
struct TPhraseKeyRow {
  std::string mTopic;
  std::string mName;
  std::string mKey;
  bool mRepeats;
};

// The table as the user meets it: topic, name, default key and repeat.
std::vector<TPhraseKeyRow> ExpectedPhraseKeyRows() {
  // The order is part of what is tested, so a new binding needs its row at the same place here.
  // Names alone are not unique, "Copy" for one stands under three topics. Prior and Next are the
  // page keys, Back is backspace.
  std::vector<TPhraseKeyRow> rows = {
      {"Navigation", "Select Previous Phrase", "Control + Left", true},
      {"Navigation", "Select Next Phrase", "Control + Right", true},
      {"Navigation", "Select First Phrase", "", false},
      {"Navigation", "Select Last Phrase", "", false},
      {"Navigation", "Move to Previous Column", "Left", true},
      {"Navigation", "Move to Next Column", "Right", true},
      {"Navigation", "Move to Previous Row", "Up", true},
      {"Navigation", "Move to Next Row", "Down", true},
      {"Navigation", "Move to Previous Row with EditStep", "Shift + Control + Up", true},
      {"Navigation", "Move to Next Row with EditStep", "Shift + Control + Down", true},
      {"Navigation", "Move to Previous Row with Note", "Shift + Control + Prior", true},
      {"Navigation", "Move to Next Row with Note", "Shift + Control + Next", true},
      {"Navigation", "Jump 16 Rows Up", "Prior", true},
      {"Navigation", "Jump 16 Rows Down", "Next", true},
      {"Navigation", "Jump to First Row", "Home", false},
      {"Navigation", "Jump to Last Row", "End", false},
      {"Navigation", "Jump to Row 0", "F9", false},
      {"Navigation", "Jump to Row 16", "F10", false},
      {"Navigation", "Jump to Row 32", "F11", false},
      {"Navigation", "Jump to Row 48", "F12", false},
      {"Navigation", "Jump to Previous Column", "Shift + Tab", true},
      {"Navigation", "Jump to Next Column", "Tab", true},
      {"Insert/Delete", "Clear Current Note or Effect", "Delete", true},
      {"Insert/Delete", "Clear Current Note or Effect (2nd)", "", true},
      {"Insert/Delete", "Clear Whole Note or Effect", "", true},
      {"Insert/Delete", "Clear Whole Row", "Alt + Delete", true},
      {"Insert/Delete", "Insert New Row", "Insert", true},
      {"Insert/Delete", "Insert New Row (2nd)", "", true},
      {"Insert/Delete", "Delete Current Row", "Back", true},
      {"Insert/Delete", "Delete Previous Row", "", true},
      {"Insert/Delete", "Insert New Row in Column", "Shift + Control + Insert", true},
      {"Insert/Delete", "Delete Current Row in Column", "Shift + Control + Delete", true},
      {"Insert/Delete", "Delete Previous Row in Column", "", true},
      {"Insert/Delete", "Increase Phrase Length", "", true},
      {"Insert/Delete", "Decrease Phrase Length", "", true},
      {"Playback", "Play/Stop Phrase", "Return", false},
      {"Playback", "Play/Stop Phrase from Cursor", "Shift + Return", false},
      {"Playback", "Play Phrase", "", false},
      {"Playback", "Stop Phrase", "", false},
      {"Edit Step", "Increase EditStep", "Control + Equals", true},
      {"Edit Step", "Decrease EditStep", "Control + Minus", true},
      {"Edit Step", "Double EditStep", "Alt + Equals", true},
      {"Edit Step", "Halve EditStep", "Alt + Minus", true},
  };
  // Digits start at 0 here, as an EditStep of 0 is allowed.
  for (int digit = 0; digit <= 9; ++digit) {
    rows.push_back({"Edit Step", "Set EditStep To " + std::to_string(digit),
                    "Control + " + std::to_string(digit), false});
  }
  // Larger amounts have no digit key, so they come without a default.
  for (const char* step : {"12", "16", "18", "24", "32"}) {
    rows.push_back({"Edit Step", std::string("Set EditStep To ") + step, "", false});
  }
  rows.push_back({"Record", "Toggle Edit Mode", "Escape", false});
  rows.push_back({"Record", "Increase Quantization", "Shift + Control + Equals", true});
  rows.push_back({"Record", "Decrease Quantization", "Shift + Control + Minus", true});
  // Starts at 1, not 0: the quantization amount does not go below 1.
  for (int digit = 1; digit <= 9; ++digit) {
    rows.push_back({"Record", "Set Quantization To " + std::to_string(digit),
                    "Shift + Control + " + std::to_string(digit), false});
  }
  for (const char* amount : {"12", "16", "18", "24", "32"}) {
    rows.push_back({"Record", std::string("Set Quantization To ") + amount, "", false});
  }
  // The last entry, "Rename Phrase", already belongs to "Phrase Operations", so it opens that
  // topic ahead of the rows appended below.
  const std::vector<TPhraseKeyRow> columnsAndSelection = {
      {"Columns", "Decrease Number of Columns", "Shift + Control + Left", true},
      {"Columns", "Increase Number of Columns", "Shift + Control + Right", true},
      {"Columns", "View/Hide Instrument Column", "Shift + Control + K", false},
      {"Columns", "View/Hide Volume Column", "Shift + Control + V", false},
      {"Columns", "View/Hide Panning Column", "Shift + Control + P", false},
      {"Columns", "View/Hide Delay Column", "Shift + Control + D", false},
      {"Columns", "View/Hide Sample FX Column", "Shift + Control + E", false},
      {"Columns", "Mute/Unmute Selected Column", "Backslash", false},
      {"Columns", "Solo/Unsolo Selected Column", "Control + Backslash", false},
      {"Selection", "Begin Selection", "Control + B", false},
      {"Selection", "End Selection", "Control + E", false},
      {"Selection", "Flexible Mark Whole Phrase", "", false},
      {"Selection", "Flexible Mark in Block Loop Range", "Alt + Q", false},
      {"Selection", "Flexible Mark Above Current Line", "Alt + A", false},
      {"Selection", "Flexible Mark Below Current Line", "Alt + Z", false},
      {"Selection", "Mark Whole Column", "", false},
      {"Selection", "Mark Column in Block Loop Range", "Shift + Alt + W", false},
      {"Selection", "Mark Column Above Current Line", "Shift + Alt + S", false},
      {"Selection", "Mark Column Below Current Line", "Shift + Alt + X", false},
      {"Selection", "Mark Whole Phrase", "Control + A", false},
      {"Selection", "Mark Phrase in Block Loop Range", "Alt + W", false},
      {"Selection", "Mark Phrase Above Current Line", "Alt + S", false},
      {"Selection", "Mark Phrase Below Current Line", "Alt + X", false},
      {"Block Operations", "Transpose One Note Up", "Alt + F2", true},
      {"Block Operations", "Transpose One Note Down", "Alt + F1", true},
      {"Block Operations", "Transpose One Octave Up", "Alt + F12", false},
      {"Block Operations", "Transpose One Octave Down", "Alt + F11", false},
      {"Block Operations", "Clear", "Shift + Delete", false},
      {"Block Operations", "Copy and Clear", "Alt + F3", false},
      {"Block Operations", "Copy and Clear (2nd)", "Control + X", false},
      {"Block Operations", "Copy", "Alt + F4", false},
      {"Block Operations", "Copy (2nd)", "Control + C", false},
      {"Block Operations", "Paste", "Alt + F5", false},
      {"Block Operations", "Paste (2nd)", "Control + V", false},
      {"Block Operations", "Paste Continuously", "Control + P", false},
      {"Block Operations", "Flip", "Alt + F6", false},
      {"Block Operations", "Flip (2nd)", "Control + F", false},
      {"Block Operations", "Shrink", "Alt + F8", false},
      {"Block Operations", "Shrink (2nd)", "", false},
      {"Block Operations", "Expand", "Alt + F9", false},
      {"Block Operations", "Expand (2nd)", "", false},
      {"Block Operations", "Randomize", "Alt + F7", false},
      {"Block Operations", "Randomize (2nd)", "", false},
      {"Block Operations", "Interpolate Linear", "Control + I", false},
      {"Block Operations", "Interpolate Logarithmic", "Control + L", false},
      {"Block Operations", "Interpolate Exponential", "", false},
      {"Block Operations", "Humanize", "Control + H", false},
      {"Block Operations", "Quantize Notes", "Control + Q", false},
      {"Block Operations", "Quantize Notes (Preserve Lengths)", "", false},
      {"Column Operations", "Transpose One Note Up", "Shift + Control + F2", true},
      {"Column Operations", "Transpose One Note Down", "Shift + Control + F1", true},
      {"Column Operations", "Transpose One Octave Up", "Shift + Control + F12", false},
      {"Column Operations", "Transpose One Octave Down", "Shift + Control + F11", false},
      {"Column Operations", "Clear and Copy", "Shift + Control + F3", false},
      {"Column Operations", "Copy", "Shift + Control + F4", false},
      {"Column Operations", "Paste", "Shift + Control + F5", false},
      {"Column Operations", "Flip", "Shift + Control + F6", false},
      {"Column Operations", "Shrink", "Shift + Control + F8", false},
      {"Column Operations", "Expand", "Shift + Control + F9", false},
      {"Column Operations", "Randomize", "Shift + Control + F7", false},
      {"Column Operations", "Interpolate Linear", "Shift + Control + I", false},
      {"Column Operations", "Interpolate Logarithmic", "Shift + Control + L", false},
      {"Column Operations", "Interpolate Exponential", "", false},
      {"Column Operations", "Humanize", "Shift + Control + H", false},
      {"Column Operations", "Quantize Notes", "Shift + Control + Q", false},
      {"Column Operations", "Quantize Notes (Preserve Lengths)", "", false},
      {"Phrase Operations", "Rename Phrase", "Control + R", false},
  };
  rows.insert(rows.end(), columnsAndSelection.begin(), columnsAndSelection.end());
  // The phrase scope's operations with their shifted second keys.
  const struct {
    const char* mName;
    // The number of the function key both rows share. "Flip" with 6 gives "Flip" on Control + F6
    // and "Flip (2nd)" on Shift + F6.
    int mF;
    bool mRepeats;
  } phraseOperations[] = {{"Transpose One Note Up", 2, true},     {"Transpose One Note Down", 1, true},
                          {"Transpose One Octave Up", 12, false}, {"Transpose One Octave Down", 11, false},
                          {"Clear and Copy", 3, false},           {"Copy", 4, false},
                          {"Paste", 5, false},                    {"Flip", 6, false},
                          {"Shrink", 8, false},                   {"Expand", 9, false},
                          {"Randomize", 7, false}};
  // Each operation adds its two rows next to each other, 22 in all for the 11 operations.
  for (const auto& operation : phraseOperations) {
    const std::string f = "F" + std::to_string(operation.mF);
    rows.push_back({"Phrase Operations", operation.mName, "Control + " + f, operation.mRepeats});
    rows.push_back({"Phrase Operations", std::string(operation.mName) + " (2nd)", "Shift + " + f,
                    operation.mRepeats});
  }
  for (const char* name : {"Interpolate Linear", "Interpolate Logarithmic", "Interpolate Exponential",
                           "Humanize", "Quantize Notes", "Quantize Notes (Preserve Lengths)"}) {
    rows.push_back({"Phrase Operations", name, "", false});
  }
  return rows;
}

}  // namespace

// The table registered beside a phrase editor in the rig; keys go to the
// editor's category as the window's key handling sends them.
class PhraseEditorKeyBindingsTest : public PhraseEditorViewFixture {
 protected:
  // KeyText asks the translator for its names, so the translator has to exist as long as a test
  // runs. It is a single shared instance, which the destructor takes down again.
  PhraseEditorKeyBindingsTest() {
    TKeyboardTranslator::Create(false);
    RegisterPhraseEditorKeyBindings(mBindings);
  }
  ~PhraseEditorKeyBindingsTest() override { TKeyboardTranslator::Destroy(); }

  // A binding without a key gives an empty text, the same as an empty mKey in the expected rows.
  // Otherwise the modifiers' prefix stands before the key's name, as in "Shift + Control + Up".
  static std::string KeyText(const TKeyboardKey& key) {
    if (key.KeyCode() == kKeyCodeNone) return "";
    const TKeyboardTranslator* names = TKeyboardTranslator::Instance();
    return Utf8(names->ModifierPrefix(key.Modifiers()) + names->KeyName(key.KeyCode()));
  }
  // Needs topic and name together, as "Flip" for example occurs under three topics. Answers null
  // when the category or the row is not there. The registry is a parameter because some tests
  // compare a second one with the fixture's.
  const TKeyBinding* Binding(const TKeyboardBindings& bindings, const std::string& topic,
                             const std::string& name) const {
    const TKeyboardCategory* category = bindings.CategoryByName(u"Phrase Editor");
    for (int32_t i = 0; category && i < category->mKeyBindings.NodeCount(); ++i) {
      const TKeyBinding* binding = category->mKeyBindings.At(i);
      if (Utf8(binding->mTopic.Value()) == topic && Utf8(binding->mBinding.Value()) == name) {
        return binding;
      }
    }
    return nullptr;
  }
  // The bound key as one gesture; answers whether the registry used it.
  bool Key(const std::string& topic, const std::string& name, bool released = false) {
    const TKeyBinding* binding = Binding(mBindings, topic, name);
    EXPECT_NE(binding, nullptr) << name;
    bool handled = false;
    Gesture([&] {
      // What is sent is the key, not the row: the registry finds the handler from the scope and
      // the key, as it does for a real press. A key that two rows shared would therefore show up
      // as a wrong result.
      handled = mBindings.HandleKey(KeyBindingScopeOf<TInstrumentPhraseEditorView>(), binding->mKey,
                                    released, false);
    });
    return handled;
  }
  // A row without a default key, run as its menu entry would.
  void Run(const std::string& topic, const std::string& name) {
    // Goes past the registry straight to the handler, so it also works for rows such as "Increase
    // Phrase Length" that have no key to send.
    const TKeyBindingHandler::TFunction handler = PhraseEditorKeyHandler(Text(topic), Text(name));
    ASSERT_NE(handler, nullptr) << name;
    // The first argument false means pressed, true released.
    Gesture([&] { handler(false, false); });
  }
  void SetLength(int lines) { Phrase().SetNumberOfLines(lines); }
  int Line() const { return View().CursorLine(); }
  // Answers the stored preference itself, so a test can set the start value through it and read
  // what the key left there.
  TObservableBaseType<int>& EditStep() { return Prefs().mPatternEditStep; }
  TObservableBaseType<int>& Quantization() { return TPlayerPrefs::Instance()->mRecordQuantizationAmount; }

  TKeyboardBindings mBindings;
};

TEST_F(PhraseEditorKeyBindingsTest, TheHundredSeventyRowsInOrderWithKeysRepeatsAndOwnHandlers) {
  const TKeyboardCategory* category = mBindings.CategoryByName(u"Phrase Editor");
  ASSERT_NE(category, nullptr);
  EXPECT_EQ(category->mViewClass, KeyBindingScopeOf<TInstrumentPhraseEditorView>());
  const std::vector<TPhraseKeyRow> rows = ExpectedPhraseKeyRows();
  // Both sizes are asserted before the loop, which indexes the two lists with the same number.
  ASSERT_EQ(rows.size(), 170u);
  ASSERT_EQ(category->mKeyBindings.NodeCount(), 170);
  std::vector<std::string> topics;
  // A set keeps each function once, so its size tells how many different handlers the rows have.
  std::set<TKeyBindingHandler::TFunction> handlers;
  for (size_t i = 0; i < rows.size(); ++i) {
    const TKeyBinding& binding = *category->mKeyBindings.At(int32_t(i));
    EXPECT_EQ(Utf8(binding.mTopic.Value()), rows[i].mTopic) << i;
    EXPECT_EQ(Utf8(binding.mBinding.Value()), rows[i].mName) << i;
    EXPECT_EQ(KeyText(binding.mKey), rows[i].mKey) << rows[i].mName;
    EXPECT_EQ(binding.mAutoRepeat, rows[i].mRepeats) << rows[i].mName;
    // A topic is noted when it differs from the row before. Were a topic split into two runs, it
    // would be counted twice and the total of 10 would fail.
    if (topics.empty() || topics.back() != rows[i].mTopic) topics.push_back(rows[i].mTopic);
    const TKeyBindingHandler::TFunction handler =
        PhraseEditorKeyHandler(binding.mTopic.Value(), binding.mBinding.Value());
    ASSERT_NE(handler, nullptr) << rows[i].mName;
    // The function registered for a row must be the one found by its topic and name, since menus
    // and tests look it up that way.
    EXPECT_EQ(binding.mHandler, TKeyBindingHandler(handler)) << rows[i].mName;
    handlers.insert(handler);
  }
  EXPECT_EQ(topics.size(), 10u);
  // One function for "Jump to First Row" and "Jump to Row 0": its key is Home.
  EXPECT_EQ(handlers.size(), 169u);
  EXPECT_EQ(PhraseEditorKeyHandler(u"Navigation", u"Jump to First Row"),
            PhraseEditorKeyHandler(u"Navigation", u"Jump to Row 0"));
  // Two rows have this handler, on Home and on F9. The answer is the key of the earlier row, Home.
  EXPECT_EQ(KeyText(mBindings.KeyForHandlerFunction(
                PhraseEditorKeyHandler(u"Navigation", u"Jump to Row 0"))),
            "Home");
  EXPECT_EQ(PhraseEditorKeyHandler(u"Playback", u"Play Phrase"), &PlayPhraseHandler);
  EXPECT_EQ(PhraseEditorKeyHandler(u"Playback", u"Stop Phrase"), &StopPhraseHandler);
  EXPECT_EQ(PhraseEditorKeyHandler(u"Playback", u"Nothing"), nullptr);
  // The codes behind the texts the layout names.
  EXPECT_EQ(mBindings.KeyOfBinding(u"Phrase Editor", u"Columns", u"Mute/Unmute Selected Column"),
            TKeyboardKey(45, 0));
  EXPECT_EQ(mBindings.KeyOfBinding(u"Phrase Editor", u"Edit Step", u"Decrease EditStep"),
            TKeyboardKey(51, kKeyModifierControl));
}

// A "Pattern Editor" category that came with the user's file takes three
// keys; the registry's clean-up removes that category afterwards.
TEST_F(PhraseEditorKeyBindingsTest, APatternEditorCategoryTakesTheMuteSoloAndRenameKeys) {
  TKeyboardBindings withPatternEditor;
  // The category has to be there before the phrase editor's keys are registered, because
  // registering looks for it when it chooses the three keys.
  withPatternEditor.AddCategory(u"Pattern Editor", KeyBindingScopeOf<TNullClass>());
  RegisterPhraseEditorKeyBindings(withPatternEditor);
  // With the other category present, mute moves to Shift + Control + Backslash, while solo and
  // rename go without a key.
  const struct {
    const char* mTopic;
    const char* mName;
    const char* mWithout;
    const char* mWith;
  } cases[] = {
      {"Columns", "Mute/Unmute Selected Column", "Backslash", "Shift + Control + Backslash"},
      {"Columns", "Solo/Unsolo Selected Column", "Control + Backslash", ""},
      {"Phrase Operations", "Rename Phrase", "Control + R", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeyText(Binding(mBindings, c.mTopic, c.mName)->mKey), c.mWithout) << c.mName;
    EXPECT_EQ(KeyText(Binding(withPatternEditor, c.mTopic, c.mName)->mKey), c.mWith) << c.mName;
  }
  // The category was added with the null class as its scope, so it counts as invalid and goes,
  // while the phrase editor's category stays.
  withPatternEditor.RemoveInvalidBindings();
  EXPECT_EQ(withPatternEditor.CategoryByName(u"Pattern Editor"), nullptr);
  EXPECT_NE(withPatternEditor.CategoryByName(u"Phrase Editor"), nullptr);
}

TEST_F(PhraseEditorKeyBindingsTest, AUsersKeySurvivesRegisteringAgain) {
  TKeyBinding* binding =
      const_cast<TKeyBinding*>(Binding(mBindings, "Block Operations", "Copy and Clear (2nd)"));
  ASSERT_NE(binding, nullptr);
  // Letter codes follow each other, so ten past A is K.
  binding->SetKey(TKeyboardKey(kKeyCodeA + ('K' - 'A'), kKeyModifierAlt));
  // The second registration finds the rows already there: it must neither put back Control + X nor
  // add rows, so the count stays 170.
  RegisterPhraseEditorKeyBindings(mBindings);
  EXPECT_EQ(KeyText(Binding(mBindings, "Block Operations", "Copy and Clear (2nd)")->mKey), "Alt + K");
  EXPECT_EQ(mBindings.CategoryByName(u"Phrase Editor")->mKeyBindings.NodeCount(), 170);
}

// The jumps and moves on phrases of several lengths.
TEST_F(PhraseEditorKeyBindingsTest, RowJumpsAndMovesKeepToThePhrase) {
  // The expected rows for the 16, 32 and 48 jumps are one, two and three whole quarters of the
  // length: 10 lines give 10 / 4 = 2, so rows 2, 4 and 6, and 3 lines give 0 each time. Jumps of
  // 16 stop at the ends, 60 going to 63. Moves wrap round instead: with a step of 4 on 64 lines,
  // 62 becomes 66 and so row 2, and 1 becomes -3 and so row 61.
  const struct {
    const char* mName;
    int mLength;
    int mFrom;
    int mStep;
    int mTo;
  } cases[] = {
      {"Jump to Row 16", 10, 9, 1, 2},        {"Jump to Row 32", 10, 9, 1, 4},
      {"Jump to Row 48", 10, 0, 1, 6},        {"Jump to Row 16", 3, 2, 1, 0},
      {"Jump to Row 32", 3, 2, 1, 0},         {"Jump to Row 48", 3, 2, 1, 0},
      {"Jump to Row 16", 64, 0, 1, 16},       {"Jump to Row 32", 64, 0, 1, 32},
      {"Jump to Row 48", 64, 0, 1, 48},       {"Jump 16 Rows Up", 64, 5, 1, 0},
      {"Jump 16 Rows Down", 64, 60, 1, 63},   {"Move to Previous Row", 64, 0, 1, 63},
      {"Move to Next Row", 20, 19, 1, 0},     {"Move to Next Row with EditStep", 64, 62, 4, 2},
      {"Move to Previous Row with EditStep", 64, 1, 4, 61},
      {"Jump to First Row", 64, 40, 1, 0},    {"Jump to Row 0", 64, 40, 1, 0},
      {"Jump to Last Row", 30, 3, 1, 29},     {"Jump to Row 48", 20, 0, 1, 15},
      {"Move to Previous Row", 16, 0, 1, 15}, {"Jump 16 Rows Up", 16, 3, 1, 0},
  };
  for (const auto& c : cases) {
    SetLength(c.mLength);
    // Set after the length, so that the start line exists in the phrase being tested.
    View().SetCursorLine(c.mFrom, 1);
    EditStep() = c.mStep;
    EXPECT_TRUE(Key("Navigation", c.mName));
    EXPECT_EQ(Line(), c.mTo) << c.mName << " on " << c.mLength << " lines from " << c.mFrom;
  }
}

// Without edit mode the line edits change nothing; the length keys still
// work and stop at their limits.
TEST_F(PhraseEditorKeyBindingsTest, LineEditsNeedEditModeAndTheLengthStaysInItsLimits) {
  // Two notes on neighbouring lines, so a line moved by an edit can be told apart from its
  // neighbour.
  Put(4, 0, 48, 0, "..", "..");
  Put(5, 0, 50, 0, "..", "..");
  View().SetCursorLine(4, 1);
  Content().Phrase()->SetCursorInNoteColumn(0, 0);
  SetEditMode(false);
  Settle();
  // The whole phrase as text, so a change anywhere in it is noticed and not just one at the
  // cursor.
  const std::string before = PhraseXml();
  for (const char* name : {"Clear Current Note or Effect", "Insert New Row", "Delete Current Row",
                           "Clear Whole Row", "Insert New Row in Column"}) {
    Key("Insert/Delete", name);
    EXPECT_EQ(PhraseXml(), before) << name;
  }
  // Refused edits leave no empty step behind either.
  EXPECT_EQ(StepCount(), 0);
  const struct {
    const char* mName;
    int mFrom;
    // The length keeps between 1 and 512: at either end the key leaves it as it is, one step
    // inside it still moves.
    int mTo;
  } lengths[] = {{"Increase Phrase Length", 64, 65}, {"Increase Phrase Length", 512, 512},
                 {"Decrease Phrase Length", 1, 1},   {"Decrease Phrase Length", 2, 1}};
  for (const auto& c : lengths) {
    SetLength(c.mFrom);
    // Edit mode is still off here, which shows that the length keys do not depend on it.
    Run("Insert/Delete", c.mName);
    EXPECT_EQ(View().PhraseLength(), c.mTo) << c.mName << " at " << c.mFrom;
  }

  SetLength(64);
  SetEditMode(true);
  Key("Insert/Delete", "Insert New Row");
  EXPECT_EQ(NoteAt(5), 48);
  EXPECT_EQ(View().PhraseLength(), 64) << "a line edit keeps the length";
  EXPECT_EQ(LastStepName(), "Insert Line in Phrase");
  Key("Insert/Delete", "Delete Current Row");
  EXPECT_EQ(NoteAt(4), 48);
  EXPECT_EQ(LastStepName(), "Delete Line in Phrase");
}

TEST_F(PhraseEditorKeyBindingsTest, EditStepAndQuantizationStayInTheirLimits) {
  // EditStep keeps between 0 and 64, the quantization between 1 and 32. Doubling 40 would give 80
  // and stops at 64; doubling 0 stays 0. Halving 3 gives 1, and halving 1 stays at 1 although the
  // step itself may be 0.
  const struct {
    const char* mTopic;
    const char* mName;
    int mFrom;
    int mTo;
  } cases[] = {
      {"Edit Step", "Double EditStep", 40, 64},       {"Edit Step", "Double EditStep", 0, 0},
      {"Edit Step", "Halve EditStep", 1, 1},          {"Edit Step", "Halve EditStep", 3, 1},
      {"Edit Step", "Increase EditStep", 64, 64},     {"Edit Step", "Decrease EditStep", 0, 0},
      {"Edit Step", "Set EditStep To 7", 1, 7},       {"Record", "Decrease Quantization", 1, 1},
      {"Record", "Increase Quantization", 32, 32},    {"Record", "Increase Quantization", 4, 5},
      {"Record", "Set Quantization To 3", 1, 3},
  };
  for (const auto& c : cases) {
    // The topic decides which preference the row works on. It is compared as a std::string, since
    // comparing the two char pointers would not compare the text.
    TObservableBaseType<int>& value =
        std::string(c.mTopic) == "Edit Step" ? EditStep() : Quantization();
    value = c.mFrom;
    // A key that finds its value already at the limit is still taken as handled.
    EXPECT_TRUE(Key(c.mTopic, c.mName));
    EXPECT_EQ(value.Value(), c.mTo) << c.mName << " at " << c.mFrom;
  }
}

// The grid is 256 units a line times the recording quantization, an
// amount below 1 counting as 1.
TEST_F(PhraseEditorKeyBindingsTest, QuantizeNotesUsesTheRecordingQuantization) {
  const struct {
    int mAmount;
    int mLine;
    int mDelay;
    int mTo;
  } cases[] = {{4, 5, 0, 4}, {4, 6, 0, 8}, {1, 5, 0xC0, 6}, {0, 5, 0xC0, 6}, {0, 5, 0x40, 5}};
  for (const auto& c : cases) {
    // Clears the note of the case before, which could otherwise be found on the expected line.
    Phrase().ClearAllLines();
    Put(c.mLine, 0, 48, 0, "..", "..", c.mDelay);
    Quantization() = c.mAmount;
    // The phrase-wide quantize has no default key, so it cannot go through Key.
    Run("Phrase Operations", "Quantize Notes");
    EXPECT_EQ(NoteAt(c.mTo), 48) << "amount " << c.mAmount << " from " << c.mLine << "/" << c.mDelay;
    EXPECT_EQ(LastStepName(), "Quantize Notes in Phrase");
  }
}

// Rename starts when the key goes up; every other key acts on the press.
TEST_F(PhraseEditorKeyBindingsTest, RenamePhraseStartsOnTheReleaseOnly) {
  TTextField& field = View().HeaderView().NameField();
  // The press goes to the same handler and must leave the field alone.
  Key("Phrase Operations", "Rename Phrase");
  EXPECT_FALSE(field.IsEditing());
  Key("Phrase Operations", "Rename Phrase", true);
  EXPECT_TRUE(field.IsEditing());
  field.EndEditing();

  // The counterpart: a release of a movement key must not move the cursor a second time after its
  // press.
  View().SetCursorLine(10, 1);
  Key("Navigation", "Move to Next Row", true);
  EXPECT_EQ(Line(), 10);
}

TEST_F(PhraseEditorKeyBindingsTest, ToggleEditModeFocusesAShownEditorOnly) {
  SetEditMode(false);
  // The focus is taken away first, so that finding it on the view afterwards is the key's doing.
  SetFocus(false);
  Key("Record", "Toggle Edit Mode");
  EXPECT_TRUE(View().IsEditMode());
  EXPECT_TRUE(HasKeyboardFocus(mpView.Get()));

  // Switches the mode off again, so the third press below is once more one that switches it on,
  // this time with the view hidden.
  Key("Record", "Toggle Edit Mode");
  EXPECT_FALSE(View().IsEditMode());
  SetFocus(false);
  View().SetVisible(false);
  Key("Record", "Toggle Edit Mode");
  EXPECT_TRUE(View().IsEditMode());
  EXPECT_FALSE(HasKeyboardFocus(mpView.Get())) << "a hidden editor leaves the focus where it was";
}

// Block Copy needs a selection, block Paste does not; the column's Copy
// takes the cursor's column either way. Each edit is one named step that
// undo takes back.
TEST_F(PhraseEditorKeyBindingsTest, BlockColumnAndPhraseScopes) {
  Put(0, 0, 48, 0, "..", "..");
  Put(1, 0, 50, 0, "..", "..");
  Put(0, 1, 60, 0, "..", "..");
  Settle();
  TPatternClipboard& clipboard = *View().BlockEditor().Clipboard();
  View().Selection()->Clear();
  Key("Block Operations", "Copy");
  EXPECT_EQ(clipboard.BlockBuffer().LineCount(), 0) << "nothing selected, nothing copied";
  EXPECT_EQ(StepCount(), 0);

  View().SetCursorLine(0, 1);
  Content().Phrase()->SetCursorInNoteColumn(1, 0);
  Key("Column Operations", "Copy");
  View().SetCursorLine(10, 1);
  Content().Phrase()->SetCursorInNoteColumn(0, 0);
  Key("Column Operations", "Paste");
  EXPECT_EQ(NoteAt(0, 0), 60) << "the copied column was the cursor's";
  EXPECT_EQ(LastStepName(), "Paste in Phrase");
  mpSong->Undo();
  EXPECT_EQ(NoteAt(0, 0), 48);
  // A selection in another column changes nothing of that.
  Content().Phrase()->SetCursorInNoteColumn(0, 0);
  // Puts column 0 into the clipboard first. Without this the 60 from the earlier copy would still
  // be there and the check below could pass with nothing copied.
  Key("Column Operations", "Copy");
  // The selection lies in column 0 while the cursor goes to column 1, so the pasted result tells
  // which of the two the copy used.
  SelectBlock(*View().Selection(), 0, 0, 0, 1);
  View().SetCursorLine(0, 1);
  Content().Phrase()->SetCursorInNoteColumn(1, 0);
  Key("Column Operations", "Copy");
  View().Selection()->Clear();
  Content().Phrase()->SetCursorInNoteColumn(0, 0);
  Key("Column Operations", "Paste");
  EXPECT_EQ(NoteAt(0, 0), 60) << "the cursor's column copied beside a selection";
  EXPECT_EQ(NoteAt(1, 0), kPatternLineNoteEmpty);
  mpSong->Undo();
  EXPECT_EQ(NoteAt(0, 0), 48);

  SelectBlock(*View().Selection(), 0, 0, 0, 1);
  Key("Block Operations", "Copy (2nd)");
  View().Selection()->Clear();
  View().SetCursorLine(20, 1);
  Key("Block Operations", "Paste (2nd)");
  EXPECT_EQ(NoteAt(20), 48) << "pasted at the cursor without a selection";
  EXPECT_EQ(NoteAt(21), 50);
  mpSong->Undo();
  EXPECT_EQ(NoteAt(20), kPatternLineNoteEmpty);

  // Taken before the transpose, so the undo is measured against the whole phrase and not just the
  // two notes looked at.
  const std::string before = PhraseXml();
  // With nothing selected and the cursor in one column, both columns still move up by one: 48 to
  // 49 and 60 to 61.
  Key("Phrase Operations", "Transpose One Note Up (2nd)");
  EXPECT_EQ(NoteAt(0, 0), 49);
  EXPECT_EQ(NoteAt(0, 1), 61);
  EXPECT_EQ(LastStepName(), "Transpose Notes in Phrase");
  mpSong->Undo();
  EXPECT_EQ(PhraseXml(), before);
}

// The mute and solo keys act on the cursor's note column, the header's
// buttons on their own through the same operations: the cursor stays, an
// effect column takes no key, and each toggle is one step undo takes back.
TEST_F(PhraseEditorKeyBindingsTest, MuteKeysAndMuteButtonsToggleOneColumnEach) {
  TRecolorableMultiBitmapView& second = View().HeaderView().MuteButton(1).Button();
  const auto states = [&] {
    // A column state other than 0 counts as muted, so the lists hold 1 for muted and 0 for
    // sounding, by column.
    return std::vector<int>{Phrase().NoteColumnStateValue(0) != 0, Phrase().NoteColumnStateValue(1) != 0,
                            Phrase().NoteColumnStateValue(2) != 0};
  };
  // Button handlers are called directly and need a gesture around them; Key brings its own.
  const auto press = [&](const std::function<void()>& handler) { Gesture([&] { handler(); }); };
  CursorOnNoteField(0, 0);
  struct TCase {
    const char* mWhat;
    std::function<void()> mRun;
    std::vector<int> mMuted;
  };
  // Each row builds on the one before. The right click on the second button unmutes column 1 and
  // mutes the others, giving 1, 0, 1. Solo with the cursor on column 0 does the same for that
  // column, giving 0, 1, 1, and a second solo lets all three sound again. Reordering rows changes
  // the expected lists.
  const TCase cases[] = {
      {"mute key", [&] { Key("Columns", "Mute/Unmute Selected Column"); }, {1, 0, 0}},
      {"second button", [&] { press(second.mClickHandler); }, {1, 1, 0}},
      {"second button's right click", [&] { press(second.mRightClickHandler); }, {1, 0, 1}},
      {"solo key", [&] { Key("Columns", "Solo/Unsolo Selected Column"); }, {0, 1, 1}},
      {"solo key again", [&] { Key("Columns", "Solo/Unsolo Selected Column"); }, {0, 0, 0}},
  };
  int steps = 0;
  for (const TCase& c : cases) {
    c.mRun();
    EXPECT_EQ(states(), c.mMuted) << c.mWhat;
    // One step per toggle even where several columns change, as with the first solo, which turns
    // 1, 0, 1 into 0, 1, 1.
    EXPECT_EQ(StepCount(), ++steps) << c.mWhat;
    EXPECT_TRUE(Phrase().IsCursorInNoteColumns());
    EXPECT_EQ(Phrase().CursorNoteColumnIndex(), 0) << c.mWhat;
  }
  // One undo after the last case leads to the state of the case before it, so the walk back starts
  // at the last but one. The loop undoes four times, and the undo after it is the fifth, back to
  // no muted column.
  for (auto c = std::rbegin(cases) + 1; c != std::rend(cases); ++c) {
    mpSong->Undo();
    EXPECT_EQ(states(), c->mMuted) << "undo back to " << c->mWhat;
  }
  mpSong->Undo();
  EXPECT_EQ(states(), (std::vector<int>{0, 0, 0}));
  // In an effect column there is no note column for the keys to act on: nothing changes and no
  // step is made.
  Phrase().SetCursorInEffectColumn(0, 0);
  Settle();
  Key("Columns", "Mute/Unmute Selected Column");
  Key("Columns", "Solo/Unsolo Selected Column");
  EXPECT_EQ(states(), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(StepCount(), 0);
}

// With an editor that edits no phrase no key does anything or reports
// anything (the phrase choosers excepted: they pick one).
TEST_F(PhraseEditorKeyBindingsTest, WithoutAPhraseNothingHappens) {
  Generator().SetSelectedPhraseIndex(-1);
  ASSERT_EQ(View().Phrase(), nullptr);
  Settle();
  // Emptied after the setup, so a message found at the end comes from a handler.
  mMessages.clear();
  for (const TPhraseKeyRow& row : ExpectedPhraseKeyRows()) {
    // Names beginning with "Select " are the four phrase choosers, which could give the editor a
    // phrase and spoil the rows after them. Toggle Edit Mode is left out too, since it works on
    // the editor and not on its phrase.
    if (row.mName == "Toggle Edit Mode" || row.mName.rfind("Select ", 0) == 0) continue;
    Run(row.mTopic, row.mName);
    // Released as well, because renaming waits for the release and would otherwise go untested.
    PhraseEditorKeyHandler(Text(row.mTopic), Text(row.mName))(true, false);
  }
  EXPECT_EQ(View().Phrase(), nullptr);
  EXPECT_EQ(StepCount(), 0);
  EXPECT_TRUE(mMessages.empty());
}

// The context menu and the editor's controls show the keys the window's
// registry holds for their handlers, and follow a rebinding.
TEST_F(PhraseEditorKeyBindingsTest, MenusAndControlsShowTheBoundKeys) {
  mRig.mpPlatform->mpMainWindow = mpWindow.Get();
  // ResetKeyBindings makes the window's registry through this creator. It is cleared right
  // afterwards, so no later test gets its registry from here.
  SetWindowKeyBindingsCreator([] { return TPtr<TWindowKeyBindings>(new TKeyboardBindings()); });
  mpWindow->ResetKeyBindings();
  SetWindowKeyBindingsCreator(nullptr);
  auto* bindings = dynamic_cast<TKeyboardBindings*>(mpWindow->KeyBindings());
  ASSERT_NE(bindings, nullptr);
  // The window's own registry needs the table too; it is a different object from the fixture's
  // mBindings.
  RegisterPhraseEditorKeyBindings(*bindings);
  SelectBlock(*View().Selection(), 0, 0, 0, 1);
  // An empty sub-menu name looks among the top entries, any other among that entry's children.
  // "missing" keeps an absent entry apart from one without a key, which gives an empty text. The
  // entries are asked for on each call, so a changed binding is seen.
  const auto shown = [&](const char* subMenu, const char* caption) {
    for (const TPtr<TMenuEntry>& entry : View().ContextMenuEntries()) {
      if (!*subMenu && Utf8(entry->mCaption) == caption) return KeyText(entry->ShortcutKey());
      if (Utf8(entry->mCaption) != subMenu) continue;
      for (const TPtr<TMenuEntry>& child : entry->Children()) {
        if (Utf8(child->mCaption) == caption) return KeyText(child->ShortcutKey());
      }
    }
    return std::string("missing");
  };
  // One operation can show different keys by place: "Cut" at the top shows the second key, Control
  // + X, and inside "Selection" the first, Alt + F3. The captions also differ from the binding
  // names, so entry and key meet through the handler and not through the text.
  const struct {
    const char* mSubMenu;
    const char* mCaption;
    const char* mKey;
  } cases[] = {
      {"", "Cut", "Control + X"},
      {"", "Copy", "Control + C"},
      {"", "Paste", "Control + V"},
      {"", "Paste Continuously", "Control + P"},
      {"Selection", "Cut", "Alt + F3"},
      {"Selection", "Copy", "Alt + F4"},
      {"Selection", "Paste", "Alt + F5"},
      {"Selection", "Transpose Notes Up 12", "Alt + F12"},
      {"Column", "Cut", "Shift + Control + F3"},
      {"Column", "Hide Volume Column", "Shift + Control + V"},
      {"Phrase", "Flip", "Control + F6"},
      {"Phrase", "Select", "Control + A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(c.mSubMenu, c.mCaption), c.mKey) << c.mSubMenu << "/" << c.mCaption;
  }
  // Changed in the window's registry, since that is the one the menu reads.
  TKeyBinding* cut = const_cast<TKeyBinding*>(Binding(*bindings, "Block Operations", "Copy and Clear (2nd)"));
  cut->SetKey(TKeyboardKey(kKeyCodeA + ('K' - 'A'), kKeyModifierAlt));
  EXPECT_EQ(shown("", "Cut"), "Alt + K");
  // The first key's row has a handler of its own and is not touched by the rebinding.
  EXPECT_EQ(shown("Selection", "Cut"), "Alt + F3");

  EXPECT_EQ(KeyText(View().EditOnOffBox().BoundKey()), "Escape");
  // The second column's button shows the key although that key mutes the cursor's column, not this
  // one.
  EXPECT_EQ(KeyText(View().HeaderView().MuteButton(1).Button().BoundKey()), "Backslash");
  using TSwitch = TInstrumentPhraseEditorPropertiesView;
  EXPECT_EQ(KeyText(View().PropertiesView().ColumnSwitch(TSwitch::kDelaySwitch).BoundKey()),
            "Shift + Control + D");
  // The platform outlasts no promise about this window, so its pointer is taken back before the
  // test ends.
  mRig.mpPlatform->mpMainWindow = nullptr;
}

// Before any phrase editor exists every handler passes, pressed and
// released.
TEST(PhraseEditorKeysWithoutEditorTest, EveryHandlerPasses) {
  // A plain TEST without the fixture, which would bring a view along. The plugin instance and the
  // GUI thread role are set up by hand instead.
  TTestPluginInstance instance;
  TScopedThreadRole gui(kThreadRoleGui);
  // The precondition: with an editor present the handlers would act on it and the test would check
  // something else.
  ASSERT_EQ(TInstrumentPhraseEditorView::Current(), nullptr);
  for (const TPhraseKeyRow& row : ExpectedPhraseKeyRows()) {
    const TKeyBindingHandler::TFunction handler = PhraseEditorKeyHandler(Text(row.mTopic), Text(row.mName));
    ASSERT_NE(handler, nullptr) << row.mName;
    handler(false, false);
    handler(true, false);
  }
  // The handlers must not have made an editor on their own either.
  EXPECT_EQ(TInstrumentPhraseEditorView::Current(), nullptr);
}

}  // namespace velmora
