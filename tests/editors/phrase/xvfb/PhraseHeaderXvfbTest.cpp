#include "PhraseBarsXvfbFixture.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include "editors/phrase/InstrumentPhraseEditorLineNumbers.h"
#include "editors/phrase/PhraseBarsTestSupport.h"
#include "gui/views/ScrollerView.h"
#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/application/ApplicationEvents.h"
#include "gui/views/TextField.h"
#include "gui/widgets/ToolTip.h"
#include "gui/widgets/ValueBox.h"

namespace velmora {

// The strip's children read back in the shown window for the column
// counts, then with the grid scrolled sideways.
TEST_F(PhraseBarsXvfbTest, TheHeaderStripLaysOutForTheCountsAndTheScroll) {
  struct TCase {
    int mNotes;
    int mEffects;
  };
  for (const TCase c : {TCase{1, 0}, TCase{2, 0}, TCase{12, 0}, TCase{1, 8}, TCase{2, 8},
                        TCase{12, 8}}) {
    Phrase().SetNumberOfVisibleNoteColumns(c.mNotes);
    Phrase().SetNumberOfVisibleEffectColumns(c.mEffects);
    Pump();
    PhraseHeaderTest::ExpectHeaderLayout(*mpView, c.mNotes, c.mEffects);
  }
  Shot("header-12-8");
  ASSERT_GT(Header().Width(), mpView->Scroller().VisibleWidth());
  mpView->Scroller().SetHorizontalOffset(3 * mpView->ContentView().NoteColumnWidth() + 20, false);
  Pump();
  ASSERT_GT(Header().VisibleArea().mX, 0);
  PhraseHeaderTest::ExpectHeaderLayout(*mpView, 12, 8);
  EXPECT_FALSE(Header().MuteButton(0).IsVisible());
  Shot("header-scrolled");
}

// Real clicks: the cursor lands on sub-column 0 of the clicked column, a
// double click renames a note column from the keyboard while an effect
// header ignores it, and the buttons stop at the phrase's limits.
TEST_F(PhraseBarsXvfbTest, HeaderClicksRenameAndCountWithinTheLimits) {
  Phrase().SetNumberOfVisibleNoteColumns(2);
  Phrase().SetNumberOfVisibleEffectColumns(1);
  Phrase().SetCursorInNoteColumn(0, Phrase().NoteColumnFieldPosition(TPatternLineContainer::kVolumeField));
  PumpKeys();
  mpSong->ClearUndoHistory();
  TInstrumentPhraseColumnHeaderView& note = Header().NoteColumnHeader(1);
  ClickAt(CentreOf(note), 1);
  EXPECT_EQ(Phrase().CursorNoteColumnIndex(), 1);
  EXPECT_EQ(Phrase().CursorSubColumnInNoteColumn(), 0);
  // The second press on the spot (the clock stands still) is the double
  // click.
  ClickAt(CentreOf(note), 1);
  ASSERT_NE(note.RenameField(), nullptr);
  ASSERT_TRUE(note.RenameField()->IsEditing());
  for (const unsigned long keysym : {XK_h, XK_a, XK_t, XK_Return}) Stroke(keysym);
  ASSERT_TRUE(WaitUntil([&] { return Pump(), note.RenameField() == nullptr; }));
  EXPECT_EQ(VelmoraTest::Utf8(Phrase().NoteColumnName(1).Value()), "hat");
  EXPECT_EQ(VelmoraTest::Utf8(note.Text()), "hat");
  Shot("header-renamed");
  TInstrumentPhraseColumnHeaderView& effect = Header().EffectColumnHeader(0);
  ClickAt(CentreOf(effect), 1);
  ClickAt(CentreOf(effect), 1);
  EXPECT_EQ(effect.RenameField(), nullptr);
  EXPECT_TRUE(Phrase().IsCursorInEffectColumns());
  EXPECT_EQ(Phrase().CursorSubColumnInEffectColumn(), 0);
  EXPECT_EQ(UndoSteps(), 1);

  // At 12 and 8 the append buttons are gone: a click where they were
  // changes nothing; at 1 and 0 the delete buttons likewise.
  struct TCase {
    int mNotes;
    int mEffects;
    TView& mButton;
  };
  const TCase cases[] = {{12, 8, Header().AppendNoteColumnButton()},
                         {12, 8, Header().AppendEffectColumnButton()},
                         {1, 0, Header().DeleteNoteColumnButton()},
                         {1, 0, Header().DeleteEffectColumnButton()}};
  for (const TCase& c : cases) {
    Phrase().SetNumberOfVisibleNoteColumns(c.mNotes == 12 ? 11 : 2);
    Phrase().SetNumberOfVisibleEffectColumns(c.mEffects == 8 ? 7 : 1);
    Pump();
    const TPoint where = CentreOf(c.mButton);
    Phrase().SetNumberOfVisibleNoteColumns(c.mNotes);
    Phrase().SetNumberOfVisibleEffectColumns(c.mEffects);
    Pump();
    mpSong->ClearUndoHistory();
    EXPECT_FALSE(c.mButton.IsVisible());
    ClickAt(where, 1);
    // Apart from the next press: the frozen clock would make it a double
    // click.
    MoveTo(TPoint{where.mX, where.mY + 300});
    EXPECT_EQ(Phrase().NumberOfVisibleNoteColumns(), c.mNotes);
    EXPECT_EQ(Phrase().NumberOfVisibleEffectColumns(), c.mEffects);
    EXPECT_FALSE(mpSong->CanUndo());
  }
}

// The bars with the skin's icons around a phrase with named, muted and
// looped lines, in the normal and the big pattern font, for a look.
TEST_F(PhraseBarsXvfbTest, TheBarsOverAFixturePhraseInTwoFontSizes) {
  PhraseHeaderTest::DressPhraseForShots(Phrase(), 3, 2);
  PutFx(4, 0, "0A", 0x37);
  mpView->SetCursorLine(10, 1);
  Phrase().SetCursorInNoteColumn(0, Phrase().NoteColumnFieldPosition(TPatternLineContainer::kVolumeField));
  for (const auto font : {TPatternEditorPrefs::kNormal, TPatternEditorPrefs::kBig}) {
    SCOPED_TRACE(font);
    TPatternEditorPrefs::Instance()->mPatternFont.SetEnumValue(font);
    Pump();
    const int cell = mpView->ContentView().CellWidth();
    EXPECT_EQ(mpView->LeftLineNumbers().Width(), 3 * cell + 6);
    EXPECT_EQ(Header().Width(), mpView->ContentView().TotalWidth());
    EXPECT_EQ(mpView->PropertiesView().EditStepBox().Width(), 3 * cell + 2);
    EXPECT_TRUE(Header().MuteButton(2).IsShownInTree());
    EXPECT_EQ(Header().MuteButton(2).StateValue(), 1);
    Shot(font == TPatternEditorPrefs::kBig ? "bars-big" : "bars-normal");
  }
  TPatternEditorPrefs::Instance()->mPatternFont.SetEnumValue(TPatternEditorPrefs::kNormal);
}

namespace {

uint64_t gPhraseHeaderNow = 5000;
uint64_t PhraseHeaderClock() { return gPhraseHeaderNow; }

}  // namespace

// The bars on a clock the test moves on, frame by frame.
class PhraseHeaderTimedXvfbTest : public PhraseBarsXvfbTest {
 protected:
  void SetUp() override {
    PhraseBarsXvfbTest::SetUp();
    if (!HasDisplay()) return;
    gPhraseHeaderNow = 5000;
    TGuiEventTarget::SetClock(&PhraseHeaderClock);
    Phrase().SetNumberOfVisibleNoteColumns(2);
    Phrase().SetNumberOfVisibleEffectColumns(1);
    Pump();
  }
  void Frame(uint64_t afterMs) {
    gPhraseHeaderNow += afterMs;
    Pump();
    TApplicationEventQueue::Instance()->SendEvent(new TBeginOfNewFrameEvent());
  }
};

// Resting on a part of the strip shows its tooltip beside the pointer.
TEST_F(PhraseHeaderTimedXvfbTest, ThePartsOfTheStripShowTheirToolTipsAfterRest) {
  struct TCase {
    const TView& mView;
    const char* mToolTip;
  };
  const TCase cases[] = {
      {Header().MuteButton(1).Button(), "Left-click to mute note column, right-click to mute all others."},
      {Header().NoteColumnHeader(1), "Drag to rearrange. Double-click to give column a custom name."},
      {Header().EffectColumnHeader(0), "Drag to rearrange."},
      {Header().AppendNoteColumnButton(), "Append a note column."},
      {Header().DeleteEffectColumnButton(), "Delete the last effect column."},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mToolTip);
    MoveTo(CentreOf(c.mView));
    Frame(10);
    Frame(800);
    const TPtr<TToolTipWindow> tip(TToolTipWindow::Shown());
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(VelmoraTest::Utf8(tip->Text()), c.mToolTip);
    ASSERT_TRUE(WaitUntil([&] { return Pump(), tip->IsVisible(); }));
  }
  ViewsXvfbTest::WindowScreenshot(*TToolTipWindow::Shown(), "phrase-bars-x11-header-tooltip");
  MoveTo(TPoint{600, 300});
  Frame(800);
}

// A button held on a header repeats its release; only the real release
// moves the cursor.
TEST_F(PhraseHeaderTimedXvfbTest, OnlyTheRealReleaseOfAHeldHeaderMovesTheCursor) {
  Phrase().SetCursorInNoteColumn(0, 0);
  const TPoint at = CentreOf(Header().EffectColumnHeader(0));
  MoveTo(at);
  Frame(10);
  Button(1, true);
  Pump();
  for (int i = 0; i < 10; ++i) Frame(60);
  EXPECT_TRUE(Phrase().IsCursorInNoteColumns());
  EXPECT_FALSE(IsDragging());
  Button(1, false);
  Frame(10);
  EXPECT_TRUE(Phrase().IsCursorInEffectColumns());
  EXPECT_EQ(Phrase().CursorEffectColumnIndex(), 0);
}

}  // namespace velmora
