/*
 * Drives the strip above a phrase grid and checks it against the phrase behind it: the placing of
 * its children, column buttons, header clicks, renaming, drags, colours and tooltips. Tests write
 * the phrase directly, draw so that positions are current, then send mouse events through the
 * rig's window or call a handler. Input runs inside a gesture, and the step count afterwards tells
 * how many undo steps it made. Where steps are counted after direct writes, Settle comes in
 * between, so that the writes are not counted with the input.
 */
#include <gtest/gtest.h>

#include <string>

#include "PhraseEditorViewTestSupport.h"
#include "PhraseBarsTestSupport.h"
#include "editors/phrase/InstrumentPhraseEditorHeaderView.h"
#include "gui/views/BitmapView.h"
#include "gui/views/ScrollerView.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/TextField.h"
#include "support/TestText.h"

namespace velmora {

using ViewsTest::CentreOf;

namespace {

using THeader = TInstrumentPhraseEditorHeaderView;
using TColumnHeader = TInstrumentPhraseColumnHeaderView;

}  // namespace

// The header strip above the fixture's phrase, input through the headless
// window as the platform sends it.
class PhraseEditorHeaderTest : public PhraseEditorViewFixture {
 protected:
  THeader& Header() const { return View().HeaderView(); }
  // Draws after writing both counts, because callers read child positions and visibility straight
  // afterwards.
  void SetColumns(int notes, int effects) {
    Phrase().SetNumberOfVisibleNoteColumns(notes);
    Phrase().SetNumberOfVisibleEffectColumns(effects);
    Draw();
  }
  void Mouse(TMouseAction action, const TPoint& point, bool repeated = false) {
    mRig.Mouse(action, mpWindow.Get(), repeated, point);
  }
  // Press and release share one gesture, so whatever the click changes is counted as a single
  // step.
  void Click(const TPoint& point) {
    Gesture([&] {
      Mouse(kMouseLeftDown, point);
      Mouse(kMouseLeftUp, point);
    });
  }
  // Every child where the strip's steps put it for the counts and area.
  void ExpectLayout(int n, int m) { PhraseHeaderTest::ExpectHeaderLayout(View(), n, m); }
};

TEST_F(PhraseEditorHeaderTest, TheStripLaysOutItsChildrenForTheColumnCounts) {
  // A narrow grid so that one note column fits: the instrument column and
  // sample effects hidden.
  struct TCase {
    int mNotes;
    int mEffects;
  };
  // The pairs run from the smallest strip, one note column and no effects, to the largest, 12 and
  // 8.
  for (const TCase c : {TCase{1, 0}, TCase{2, 0}, TCase{12, 0}, TCase{1, 8}, TCase{2, 8},
                        TCase{12, 8}, TCase{3, 2}}) {
    SetColumns(c.mNotes, c.mEffects);
    ExpectLayout(c.mNotes, c.mEffects);
  }
  // The first note column's width follows the sub-columns shown.
  Phrase().SetSampleEffectsColumnVisible(false);
  // The counts are still 3 and 2 from the loop's last pair, so what changes here is the set of
  // sub-columns, not the number of columns.
  Phrase().SetVolumeColumnVisible(false);
  Draw();
  ExpectLayout(3, 2);
}

TEST_F(PhraseEditorHeaderTest, ScrollingMovesTheVisibleAreaAndHidesWhatLeavesIt) {
  SetColumns(12, 8);
  // Without a strip wider than the view there would be nothing to scroll and the checks below
  // would say nothing.
  ASSERT_GT(Header().Width(), View().Scroller().VisibleWidth());
  // Three note column widths and 20 more: far enough to put button 3 out of view while button 4
  // stays inside.
  View().Scroller().SetHorizontalOffset(3 * Content().NoteColumnWidth() + 20, false);
  Draw();
  ASSERT_GT(Header().VisibleArea().mX, 0);
  ExpectLayout(12, 8);
  // The first mute buttons lie left of the view now.
  EXPECT_FALSE(Header().MuteButton(0).IsVisible());
  EXPECT_FALSE(Header().MuteButton(3).IsVisible());
  EXPECT_TRUE(Header().MuteButton(4).IsVisible());
  // Scrolling back must show again what scrolling had hidden, so visibility is worked out anew for
  // each offset.
  View().Scroller().SetHorizontalOffset(0, false);
  Draw();
  ExpectLayout(12, 8);
  EXPECT_TRUE(Header().MuteButton(0).IsVisible());
}

TEST_F(PhraseEditorHeaderTest, TheButtonsChangeTheCountsWithinThePhrasesLimits) {
  struct TCase {
    int mNotes;
    int mEffects;
    // 0 append note, 1 delete note, 2 append effect, 3 delete effect.
    int mButton;
    int mNotesAfter;
    int mEffectsAfter;
  };
  // Several rows stop exactly on a limit, such as 11 to 12 note columns, 7 to 8 effects or 1 to 0
  // effects: the last step before a limit must still work. In each row one count changes and the
  // other has to stay.
  const TCase cases[] = {
      {2, 2, 0, 3, 2}, {2, 2, 1, 1, 2}, {11, 2, 0, 12, 2}, {2, 2, 2, 2, 3},
      {2, 7, 2, 2, 8}, {2, 1, 3, 2, 0}, {2, 2, 3, 2, 1},
  };
  for (const TCase& c : cases) {
    SetColumns(c.mNotes, c.mEffects);
    // Keeps the direct writes of SetColumns out of the step count, so the 1 expected below is the
    // click's own.
    Settle();
    // The order matches the codes of mButton, 0 to 3.
    TView* buttons[] = {&Header().AppendNoteColumnButton(), &Header().DeleteNoteColumnButton(),
                        &Header().AppendEffectColumnButton(), &Header().DeleteEffectColumnButton()};
    ASSERT_TRUE(buttons[c.mButton]->IsVisible()) << c.mButton;
    Click(CentreOf(*buttons[c.mButton]));
    EXPECT_EQ(Phrase().NumberOfVisibleNoteColumns(), c.mNotesAfter) << c.mButton;
    EXPECT_EQ(Phrase().NumberOfVisibleEffectColumns(), c.mEffectsAfter) << c.mButton;
    EXPECT_EQ(StepCount(), 1) << c.mButton;
  }
  // At the limits the buttons are hidden and a click there changes nothing.
  SetColumns(12, 8);
  Settle();
  // The hidden button still answers an origin, which gives the click a point where the button
  // would be.
  const TPoint append = Header().AppendNoteColumnButton().AbsoluteOrigin();
  EXPECT_FALSE(Header().AppendNoteColumnButton().IsVisible());
  EXPECT_FALSE(Header().AppendEffectColumnButton().IsVisible());
  Click(TPoint{append.mX + 4, append.mY + 4});
  EXPECT_EQ(Phrase().NumberOfVisibleNoteColumns(), 12);
  // The lower limits differ: one note column has to remain, while the effect columns may go down
  // to none.
  SetColumns(1, 0);
  EXPECT_FALSE(Header().DeleteNoteColumnButton().IsVisible());
  EXPECT_FALSE(Header().DeleteEffectColumnButton().IsVisible());
  // Their handlers run at the limits anyway write nothing.
  struct TLimit {
    int mNotes;
    int mEffects;
    TRecolorableBitmapView* mpButtons[2];
  };
  const TLimit limits[] = {
      {1, 0, {&Header().DeleteNoteColumnButton(), &Header().DeleteEffectColumnButton()}},
      {12, 8, {&Header().AppendNoteColumnButton(), &Header().AppendEffectColumnButton()}},
  };
  for (const TLimit& limit : limits) {
    SetColumns(limit.mNotes, limit.mEffects);
    Settle();
    for (TRecolorableBitmapView* button : limit.mpButtons) {
      // Calling the handler directly gets past the hidden button, so this checks the handler's own
      // limit and not the visibility.
      Gesture([&] { button->mClickHandler(); });
    }
    EXPECT_EQ(Phrase().NumberOfVisibleNoteColumns(), limit.mNotes);
    EXPECT_EQ(Phrase().NumberOfVisibleEffectColumns(), limit.mEffects);
    // No step at all, rather than a step that writes the old value again.
    EXPECT_EQ(StepCount(), 0);
  }
}

TEST_F(PhraseEditorHeaderTest, AHeaderClickPutsTheCursorOnItsColumnButNotARepeatedRelease) {
  SetColumns(2, 2);
  // Starts away from both expected values, on column 0 and its volume field, so the click has to
  // move the column and also reset the sub-column to 0.
  CursorOnNoteField(0, TPatternLineContainer::kVolumeField);
  Click(CentreOf(Header().NoteColumnHeader(1)));
  EXPECT_EQ(Phrase().CursorNoteColumnIndex(), 1);
  EXPECT_EQ(Phrase().CursorSubColumnInNoteColumn(), 0);
  Click(CentreOf(Header().EffectColumnHeader(1)));
  EXPECT_TRUE(Phrase().IsCursorInEffectColumns());
  EXPECT_EQ(Phrase().CursorEffectColumnIndex(), 1);
  EXPECT_EQ(Phrase().CursorSubColumnInEffectColumn(), 0);
  // The mouse handler's repeated release keeps the capture and the cursor.
  const TPoint first = CentreOf(Header().NoteColumnHeader(0));
  Gesture([&] {
    Mouse(kMouseLeftDown, first);
    // Passes the repeated flag. The cursor, left in the effect columns by the click before, must
    // not jump to note column 0.
    Mouse(kMouseLeftUp, first, true);
  });
  EXPECT_TRUE(Phrase().IsCursorInEffectColumns());
  // A plain release ends the press that the repeated one left open.
  Mouse(kMouseLeftUp, first);
}

TEST_F(PhraseEditorHeaderTest, ADoubleClickRenamesANoteColumnAndEffectHeadersIgnoreIt) {
  SetColumns(2, 1);
  TColumnHeader& note = Header().NoteColumnHeader(1);
  EXPECT_EQ(VelmoraTest::Utf8(note.Text()), "Note");
  const TPoint point = CentreOf(note);
  // A double-click arrives as four events, with an ordinary click in front of the double-click
  // message, so the rename must cope with having had a click first.
  Gesture([&] {
    Mouse(kMouseLeftDown, point);
    Mouse(kMouseLeftUp, point);
    Mouse(kMouseLeftDoubleClick, point);
    Mouse(kMouseLeftUp, point);
  });
  // The field exists while the rename lasts: null before and after it, so it is fetched anew for
  // each use instead of being kept.
  ASSERT_NE(note.RenameField(), nullptr);
  EXPECT_TRUE(note.RenameField()->IsEditing());
  Gesture([&] {
    note.RenameField()->SetText(TString(u"Kick"));
    note.RenameField()->EndEditing();
  });
  EXPECT_EQ(note.RenameField(), nullptr);
  // The name is written to the phrase, and the header's text is read back from there.
  EXPECT_EQ(VelmoraTest::Utf8(Phrase().NoteColumnName(1).Value()), "Kick");
  EXPECT_EQ(VelmoraTest::Utf8(note.Text()), "Kick");
  EXPECT_EQ(LastStepName().empty(), false);
  // An empty name shows "Note" again.
  Phrase().NoteColumnName(1) = TString();
  EXPECT_EQ(VelmoraTest::Utf8(note.Text()), "Note");

  TColumnHeader& effect = Header().EffectColumnHeader(0);
  const TPoint fx = CentreOf(effect);
  Gesture([&] {
    Mouse(kMouseLeftDown, fx);
    Mouse(kMouseLeftUp, fx);
    Mouse(kMouseLeftDoubleClick, fx);
    Mouse(kMouseLeftUp, fx);
  });
  EXPECT_EQ(effect.RenameField(), nullptr);
  EXPECT_EQ(VelmoraTest::Utf8(effect.Text()), "FX");
}

// The headless window knows no held buttons, so the moves go to the header
// directly; the Xvfb suite drags with the real pointer.
TEST_F(PhraseEditorHeaderTest, ADragPastTheThresholdCarriesTheColumnAndAlwaysMoves) {
  // Index 1 is used for both kinds of column, so a content that left its index at 0 would be
  // noticed.
  SetColumns(2, 2);
  struct TCase {
    bool mNote;
    int mIndex;
  };
  for (const TCase c : {TCase{true, 1}, TCase{false, 1}}) {
    TColumnHeader& header =
        c.mNote ? Header().NoteColumnHeader(c.mIndex) : Header().EffectColumnHeader(c.mIndex);
    const TPoint press = CentreOf(header);
    Mouse(kMouseLeftDown, press);
    // The moves below skip the window's routing, so the capture is checked first: it is what would
    // bring real moves to this header.
    ASSERT_TRUE(HoldsMouseCapture(&header));
    // Within the threshold nothing starts.
    header.OnMouseDrag(press.mX + 3, press.mY, kMouseFlagLeftHeld);
    EXPECT_FALSE(IsDragging());
    header.OnMouseDrag(press.mX + 12, press.mY, kMouseFlagLeftHeld);
    ASSERT_TRUE(IsDragging());
    auto* content = dynamic_cast<TInstrumentPhraseColumnDragContent*>(DragContent());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(VelmoraTest::Utf8(content->Type()), "InstrumentPhraseColumn");
    EXPECT_EQ(content->SourceView(), &View());
    EXPECT_EQ(content->Phrase(), &Phrase());
    EXPECT_EQ(content->IsNoteColumn(), c.mNote);
    EXPECT_EQ(content->ColumnIndex(), c.mIndex);
    // Never a copy, alias or clone; the editor stays the drop candidate.
    EXPECT_FALSE(content->CanCopy());
    EXPECT_FALSE(content->CanBeCloned());
    EXPECT_TRUE(content->StaysInSourceView());
    // Control is held here, commonly the key that turns a drag into a copy, and the answer is
    // still a move.
    EXPECT_EQ(content->CurrentDragOperation(kKeyModifierControl), kDragMove);
    EXPECT_TRUE(header.IsDragging());
    CancelDrag();
    // The editor hears the drag's end and clears every header's flag.
    EXPECT_FALSE(header.IsDragging());
    // Ends the press before the loop goes on to press the next header.
    Mouse(kMouseLeftUp, press);
  }
}

TEST_F(PhraseEditorHeaderTest, WithoutAPhraseTheStripIsEmptyAndTakesNothing) {
  SetColumns(2, 1);
  // Gives the column a name of its own, so that "Note" further down proves the header no longer
  // reads the deselected phrase.
  Phrase().NoteColumnName(0) = TString(u"Lead");
  Generator().SetSelectedPhraseIndex(-1);
  Draw();
  ASSERT_EQ(View().Phrase(), nullptr);
  // The width goes to 0 while the height stays 58.
  EXPECT_EQ(Header().Size(), (TSurfaceSize{0, 58}));
  TColumnHeader& header = Header().NoteColumnHeader(0);
  EXPECT_EQ(VelmoraTest::Utf8(header.Text()), "Note");
  EXPECT_FALSE(header.OnMouseDrag(header.AbsoluteOrigin().mX + 20, 0, kMouseFlagLeftHeld));
  EXPECT_FALSE(IsDragging());
  header.BeginRename();
  EXPECT_EQ(header.RenameField(), nullptr);
  // Handlers are called directly, since a strip of width 0 offers nothing to click.
  Gesture([&] { Header().MuteButton(0).Button().mClickHandler(); });
  Gesture([&] { Header().AppendNoteColumnButton().mClickHandler(); });
  EXPECT_EQ(StepCount(), 0);
}

TEST_F(PhraseEditorHeaderTest, HeadersMixTheBodyShadeIntoTheBackground) {
  SetColumns(2, 1);
  const TColor back = MainThemeColor(TSkinColors::kMainBack);
  const TColor shade = TSkin::Instance()->BodyShadeColor();
  // With equal colours any blend would give the same pixel, and the comparisons below would pass
  // without proving anything.
  ASSERT_NE(back, shade);
  TMemorySurface* shown = Draw();
  ASSERT_NE(shown, nullptr);
  struct TCase {
    const TColumnHeader* mpHeader;
    // The amount handed to BlendColors: 25 for a note header's face, 89 for an effect header's.
    // The outline takes 128 for both.
    int mShade;
  };
  for (const TCase c : {TCase{&Header().NoteColumnHeader(1), 25},
                        TCase{&Header().EffectColumnHeader(0), 89}}) {
    const TRect rect = c.mpHeader->AbsoluteRect();
    // Right of the text: the face; the top edge: the outline.
    EXPECT_EQ(shown->Pixel(TPoint{rect.mX + rect.mWidth - 4, rect.mY + rect.mHeight / 2}),
              BlendColors(shade, back, c.mShade))
        << c.mShade;
    EXPECT_EQ(shown->Pixel(TPoint{rect.mX + rect.mWidth / 2, rect.mY}),
              BlendColors(shade, back, 128))
        << c.mShade;
  }
  // The strip itself in Main_Back.
  const TRect strip = Header().AbsoluteRect();
  EXPECT_EQ(shown->Pixel(TPoint{strip.mX + 1, strip.mY + 26}), back);
}

TEST_F(PhraseEditorHeaderTest, ThePhraseNameFieldRenamesThePhraseInOneStep) {
  Phrase().Name() = TString(u"Old");
  Draw();
  EXPECT_EQ(VelmoraTest::Utf8(Header().NameField().Text()), "Old");
  // The name "Old" was written directly, so it is settled before the rename is counted.
  Settle();
  Gesture([&] {
    Header().BeginPhraseRename();
    // A failed ASSERT inside a lambda leaves the lambda alone; the checks after the gesture still
    // run.
    ASSERT_TRUE(Header().NameField().IsEditing());
    Header().NameField().SetText(TString(u"Fill"));
    Header().NameField().EndEditing();
  });
  EXPECT_EQ(VelmoraTest::Utf8(Phrase().NameValue()), "Fill");
  EXPECT_EQ(StepCount(), 1);
}

TEST_F(PhraseEditorHeaderTest, EveryPartOfTheStripExplainsItself) {
  struct TCase {
    const TView* mpView;
    const char* mToolTip;
  };
  // The texts are compared word for word. The effect header's lacks the sentence about a custom
  // name, in line with its ignoring the double-click.
  const TCase cases[] = {
      {&Header().AppendNoteColumnButton(), "Append a note column."},
      {&Header().DeleteNoteColumnButton(), "Delete the last note column."},
      {&Header().AppendEffectColumnButton(), "Append an effect column."},
      {&Header().DeleteEffectColumnButton(), "Delete the last effect column."},
      {&Header().MuteButton(0).Button(),
       "Left-click to mute note column, right-click to mute all others."},
      {&Header().NoteColumnHeader(0),
       "Drag to rearrange. Double-click to give column a custom name."},
      {&Header().EffectColumnHeader(0), "Drag to rearrange."},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(VelmoraTest::Utf8(c.mpView->ToolTipText()), c.mToolTip);
  }
  // Column headers show the cursor that says they can be dragged.
  EXPECT_EQ(Header().NoteColumnHeader(3).Cursor(), 2);
}

// The bars over a phrase with named and muted columns, in the normal and
// the big pattern font, for a look.
TEST_F(PhraseEditorHeaderTest, Screenshots) {
  PhraseHeaderTest::DressPhraseForShots(Phrase(), 3, 2);
  View().SetCursorLine(10, 1);
  Screenshot("bars-normal");
  // Changed between the shots, so the second one draws the same phrase and cursor in the big font.
  Prefs().mPatternFont.SetEnumValue(TPatternEditorPrefs::kBig);
  Screenshot("bars-big");
  // Checked after the font change: strip and grid must still have one width, or headers and
  // columns would drift apart.
  EXPECT_EQ(Header().Width(), Content().TotalWidth());
}

}  // namespace velmora
