#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "PhraseBarsXvfbFixture.h"
#include "editors/phrase/PhraseEditorKeyBindings.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/keybindings/KeyboardTranslator.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/platform/x11/KeyboardHandler.h"
#include "gui/views/TextField.h"
#include "model/song/GlobalSongData.h"

namespace velmora {

namespace {

TWindow* gPhraseKeysMainWindow = nullptr;

}  // namespace

// The phrase editor in the main window of a real X display, its keys from
// the window's registry as the user types them through XTest.
class PhraseEditorKeysXvfbTest : public PhraseBarsXvfbTest {
 protected:
  void SetUp() override {
    PhraseBarsXvfbTest::SetUp();
    if (!HasDisplay()) return;
    // Menus name the keys after the layout.
    TKeyboardTranslator::Create(false);
    SetWindowKeyBindingsCreator([] { return TPtr<TWindowKeyBindings>(new TKeyboardBindings()); });
    mpWindow->ResetKeyBindings();
    SetWindowKeyBindingsCreator(nullptr);
    auto* bindings = dynamic_cast<TKeyboardBindings*>(mpWindow->KeyBindings());
    ASSERT_NE(bindings, nullptr);
    RegisterPhraseEditorKeyBindings(*bindings);
    // Menus show the keys of the main window's registry.
    mSavedMainWindow = WindowApplicationHooks().mpMainWindow;
    gPhraseKeysMainWindow = mpWindow.Get();
    WindowApplicationHooks().mpMainWindow = [] { return gPhraseKeysMainWindow; };
    Prefs().mPatternEditStep = 1;
    SetEditMode(true);
    // The keyboard is taken at its first poll, as each frame polls it; keys
    // that came before are dropped.
    PumpKeys();
    mpSong->ClearUndoHistory();
  }
  void TearDown() override {
    if (HasDisplay()) {
      mpWindow->CloseOpenChildWindows();
      Pump();
      WindowApplicationHooks().mpMainWindow = mSavedMainWindow;
      gPhraseKeysMainWindow = nullptr;
      TKeyboardTranslator::Destroy();
    }
    PhraseBarsXvfbTest::TearDown();
  }
  TPatternEditorPrefs& Prefs() const { return *TPatternEditorPrefs::Instance(); }
  void SetEditMode(bool on) { mpSong->GlobalSongData()->EditModeObservable() = on; }
  bool EditMode() const { return mpSong->GlobalSongData()->EditModeObservable().Value(); }
  void Focus() {
    GrabKeyboardFocus(mpView.Get());
    Pump();
    ASSERT_TRUE(HasKeyboardFocus(mpView.Get()));
  }

  TWindow* (*mSavedMainWindow)() = nullptr;
};

// The row jumps and moves, typed, on phrases of several lengths.
TEST_F(PhraseEditorKeysXvfbTest, RowKeysJumpAndWrapOnThePhrase) {
  ASSERT_NO_FATAL_FAILURE(Focus());
  const struct {
    const char* mWhat;
    int mLength;
    int mFrom;
    int mStep;
    unsigned long mKey;
    std::initializer_list<unsigned long> mHeld;
    int mTo;
  } cases[] = {
      {"F10 on 10 lines", 10, 9, 1, XK_F10, {}, 2},
      {"F11 on 10 lines", 10, 9, 1, XK_F11, {}, 4},
      {"F12 on 10 lines", 10, 0, 1, XK_F12, {}, 6},
      {"F10 on 3 lines", 3, 2, 1, XK_F10, {}, 0},
      {"F11 on 3 lines", 3, 2, 1, XK_F11, {}, 0},
      {"F12 on 3 lines", 3, 2, 1, XK_F12, {}, 0},
      {"F10 on 64 lines", 64, 0, 1, XK_F10, {}, 16},
      {"F11 on 64 lines", 64, 0, 1, XK_F11, {}, 32},
      {"F12 on 64 lines", 64, 0, 1, XK_F12, {}, 48},
      {"Prior from 5", 64, 5, 1, XK_Prior, {}, 0},
      {"Up from 0", 64, 0, 1, XK_Up, {}, 63},
      {"Shift Control Down by 4 from 62", 64, 62, 4, XK_Down, {XK_Shift_L, XK_Control_L}, 2},
      {"Home", 64, 30, 1, XK_Home, {}, 0},
  };
  for (const auto& c : cases) {
    Phrase().SetNumberOfLines(c.mLength);
    mpView->SetCursorLine(c.mFrom, 1);
    Prefs().mPatternEditStep = c.mStep;
    Pump();
    Stroke(c.mKey, c.mHeld);
    EXPECT_EQ(mpView->CursorLine(), c.mTo) << c.mWhat;
  }
}

// The edit step and quantization keys, typed, keep to their limits.
TEST_F(PhraseEditorKeysXvfbTest, StepAndQuantizationKeysStopAtTheirLimits) {
  ASSERT_NO_FATAL_FAILURE(Focus());
  TObservableBaseType<int>& quantization = TPlayerPrefs::Instance()->mRecordQuantizationAmount;
  const struct {
    const char* mWhat;
    bool mQuantization;
    unsigned long mKey;
    std::initializer_list<unsigned long> mHeld;
    int mFrom;
    int mTo;
  } cases[] = {
      {"double 40", false, XK_equal, {XK_Alt_L}, 40, 64},
      {"double 0", false, XK_equal, {XK_Alt_L}, 0, 0},
      {"halve 1", false, XK_minus, {XK_Alt_L}, 1, 1},
      {"halve 3", false, XK_minus, {XK_Alt_L}, 3, 1},
      {"increase at 64", false, XK_equal, {XK_Control_L}, 64, 64},
      {"decrease at 0", false, XK_minus, {XK_Control_L}, 0, 0},
      {"quantization down at 1", true, XK_minus, {XK_Shift_L, XK_Control_L}, 1, 1},
      {"quantization up at 32", true, XK_equal, {XK_Shift_L, XK_Control_L}, 32, 32},
      {"quantization up at 4", true, XK_equal, {XK_Shift_L, XK_Control_L}, 4, 5},
  };
  for (const auto& c : cases) {
    TObservableBaseType<int>& value = c.mQuantization ? quantization : Prefs().mPatternEditStep;
    value = c.mFrom;
    Pump();
    Stroke(c.mKey, c.mHeld);
    EXPECT_EQ(value.Value(), c.mTo) << c.mWhat;
  }
}

// Out of edit mode Delete, Insert and Back leave the phrase; in it each
// is one named step.
TEST_F(PhraseEditorKeysXvfbTest, LineKeysWriteOnlyInEditMode) {
  ASSERT_NO_FATAL_FAILURE(Focus());
  Put(4, 0, 48, 0, "..", "..");
  Put(5, 0, 50, 0, "..", "..");
  mpView->SetCursorLine(4, 1);
  Phrase().SetCursorInNoteColumn(0, 0);
  SetEditMode(false);
  mpSong->ClearUndoHistory();
  const std::string before = PhraseXml();
  for (const unsigned long key : {XK_Delete, XK_Insert, XK_BackSpace}) {
    Stroke(key);
    EXPECT_EQ(PhraseXml(), before) << key;
  }
  EXPECT_FALSE(mpSong->CanUndo());
  SetEditMode(true);
  Stroke(XK_Insert);
  EXPECT_EQ(NoteAt(5), 48);
  EXPECT_EQ(LastStepName(), "Insert Line in Phrase");
  Stroke(XK_BackSpace);
  EXPECT_EQ(NoteAt(4), 48);
  EXPECT_EQ(LastStepName(), "Delete Line in Phrase");
}

// Alt + A marks the cursor's field up to its line, again the column; Alt +
// F2 transposes the block one step up, undone back to the phrase.
TEST_F(PhraseEditorKeysXvfbTest, AMarkedBlockTransposedByKeys) {
  ASSERT_NO_FATAL_FAILURE(Focus());
  for (int line = 0; line < 8; ++line) Put(line, 0, 48 + line, 0, "40", "..");
  Put(2, 1, 60, 0, "..", "..");
  mpView->SetCursorLine(5, 1);
  Phrase().SetCursorInNoteColumn(0, 0);
  Pump();
  mpSong->ClearUndoHistory();
  const std::string before = PhraseXml();
  Stroke(XK_a, {XK_Alt_L});
  Stroke(XK_a, {XK_Alt_L});
  ASSERT_TRUE(mpView->Selection()->IsValid());
  Shot("keys-block-marked");
  Stroke(XK_F2, {XK_Alt_L});
  EXPECT_EQ(NoteAt(0), 49);
  EXPECT_EQ(NoteAt(5), 54);
  EXPECT_EQ(NoteAt(6), 54) << "below the mark";
  EXPECT_EQ(NoteAt(2, 1), 60) << "another column";
  EXPECT_EQ(LastStepName(), "Transpose Notes in Phrase");
  Shot("keys-block-transposed");
  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_EQ(PhraseXml(), before);
}

// Escape switches edit mode and, turning it on, focuses the shown editor;
// the edit box does the same and shows the key.
TEST_F(PhraseEditorKeysXvfbTest, EscapeAndTheEditBoxToggleEditMode) {
  ASSERT_NO_FATAL_FAILURE(Focus());
  Stroke(XK_Escape);
  EXPECT_FALSE(EditMode());
  Stroke(XK_Escape);
  EXPECT_TRUE(EditMode());
  EXPECT_TRUE(HasKeyboardFocus(mpView.Get()));

  EXPECT_EQ(mpView->EditOnOffBox().BoundKey(), TKeyboardKey(kKeyCodeEscape, 0));
  ClickAt(CentreOf(mpView->EditOnOffBox()), 1);
  EXPECT_FALSE(EditMode());
  ClickAt(CentreOf(mpView->EditOnOffBox()), 1);
  EXPECT_TRUE(EditMode());
  EXPECT_TRUE(HasKeyboardFocus(mpView.Get()));
}

// Control + R starts the rename once the key is up, so the R is not typed.
TEST_F(PhraseEditorKeysXvfbTest, ControlRRenamesOnTheRelease) {
  ASSERT_NO_FATAL_FAILURE(Focus());
  TTextField& field = Header().NameField();
  const int control = KeyCodeOfSymbol(XK_Control_L);
  const int r = KeyCodeOfSymbol(XK_r);
  Key(control, true);
  PumpKeys();
  Key(r, true);
  PumpKeys();
  EXPECT_FALSE(field.IsEditing());
  Key(r, false);
  PumpKeys();
  Key(control, false);
  PumpKeys();
  EXPECT_TRUE(field.IsEditing());
  EXPECT_EQ(field.Text(), Phrase().NameValue()) << "nothing typed into the name";
  field.EndEditing();
}

// The menu's clipboard entries show the second keys of the block
// operations, its selection sub-menu the first ones.
TEST_F(PhraseEditorKeysXvfbTest, TheContextMenuShowsTheBoundKeys) {
  Put(2, 0, 50, 0, "FF", "FF");
  SelectBlock(*mpView->Selection(), 0, 0, 2, 3);
  Pump();
  ClickAt(TPoint{LeftOfColumn(0) + 10, YOfLine(2)}, 3);
  ASSERT_TRUE(WaitUntil([&] { return Pump(), Menus().size() == 1; }));
  TContextMenu& menu = *Menus()[0];
  ASSERT_TRUE(WaitViewable(HandleOf(&menu)));
  ViewsXvfbTest::WindowScreenshot(menu, "phrase-keys-x11-context-menu");
  const auto keyOf = [](const TContextMenuMainFrameView& level, const char16_t* caption) {
    for (const TPtr<TMenuEntry>& entry : level.Content()->Entries()) {
      if (entry->mCaption == TString(caption)) return entry->ShortcutKey();
    }
    return TKeyboardKey(-2, 0);
  };
  constexpr int32_t kX = kKeyCodeA + ('X' - 'A');
  EXPECT_EQ(keyOf(*menu.RootLevel(), u"Cut"), TKeyboardKey(kX, kKeyModifierControl));
  // A click on "Selection" opens its sub-menu beside the menu.
  ASSERT_TRUE(ClickMenuEntry(*menu.RootLevel(), u"Selection"));
  ASSERT_TRUE(WaitUntil([&] { return Pump(), menu.RootLevel()->SubMenu() != nullptr; }));
  TViewWindow& sub = *menu.RootLevel()->SubMenuWindow();
  ASSERT_TRUE(WaitViewable(HandleOf(&sub)));
  ViewsXvfbTest::WindowScreenshot(sub, "phrase-keys-x11-selection-menu");
  EXPECT_EQ(keyOf(*menu.RootLevel()->SubMenu(), u"Cut"), TKeyboardKey(kKeyCodeF1 + 2, kKeyModifierAlt));
  EXPECT_EQ(keyOf(*menu.RootLevel()->SubMenu(), u"Transpose Notes Up 1"),
            TKeyboardKey(kKeyCodeF1 + 1, kKeyModifierAlt));
}

}  // namespace velmora
