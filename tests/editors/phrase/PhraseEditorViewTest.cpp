/*
 * Drives the phrase editor view through a shared fixture and checks both what it shows and what it
 * does to the phrase. Drawing tests render into a memory surface and compare pixels with skin
 * colours; the others send keys, wheel steps or direct calls and then read the phrase, the cursor
 * and the recorded step name. Several widgets pick up a change when the frame is refreshed, so
 * those tests keep to the order change, refresh, read. The clipboard slot, the audio callbacks and
 * the note input handler outlive a test, so the tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PhraseEditorViewTestSupport.h"
#include "foundation/application/Clipboard.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "editors/phrase/InstrumentPhraseEditorHeaderView.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/ScrollBar.h"
#include "gui/views/ScrollerView.h"
#include "gui/widgets/ValueBox.h"
#include "model/song/GlobalSongData.h"
#include "player/engine/NoteOnOffInputHandler.h"
#include "support/AllocationCounter.h"

namespace velmora {

using PhraseEditorViewTest::kKey3;
using PhraseEditorViewTest::kKeyC;
using PhraseEditorViewTest::kKeyF;
using PhraseEditorViewTest::kKeyX;
using PhraseEditorViewTest::kKeyZ;

namespace {

using C = TPatternLineContainer;

// Command batches the Audio role ran.
int gAudioBatches = 0;

}  // namespace

// Adds nothing to the shared fixture; the separate name gives these tests a suite of their own.
class InstrumentPhraseEditorViewTest : public PhraseEditorViewFixture {};

// ---- the view

TEST_F(InstrumentPhraseEditorViewTest, TheNewestViewIsCurrentAndTheOlderReturns) {
  TInstrumentPhraseEditorView* first = &View();
  EXPECT_EQ(TInstrumentPhraseEditorView::Current(), first);
  {
    // The second view is never added to the frame: being constructed is enough to become current,
    // and leaving the scope hands the role back to the first.
    TPtr<TInstrumentPhraseEditorView> second(new TInstrumentPhraseEditorView(mpSong.Get()));
    EXPECT_EQ(TInstrumentPhraseEditorView::Current(), second.Get());
  }
  EXPECT_EQ(TInstrumentPhraseEditorView::Current(), first);
  // The first dying while a second lives leaves the second.
  TPtr<TInstrumentPhraseEditorView> second(new TInstrumentPhraseEditorView(mpSong.Get()));
  // The view leaves its parent before the owning pointer lets go of it, so the frame is not left
  // with a child that is gone.
  mpFrame->RemoveChild(mpView.Get());
  mpView = nullptr;
  EXPECT_EQ(TInstrumentPhraseEditorView::Current(), second.Get());
  // With the last view gone Current() must be null, not a pointer to a dead view.
  second = nullptr;
  EXPECT_EQ(TInstrumentPhraseEditorView::Current(), nullptr);
}

TEST_F(InstrumentPhraseEditorViewTest, SetCursorLineWrapsOrClamps) {
  Phrase().SetNumberOfLines(16);
  struct TCase {
    int mLine;
    int mMode;
    int mExpected;
  };
  // Mode 0 wraps and mode 1 clamps, here over 16 lines. 35 wraps to 35 - 32 = 3 but clamps to 15,
  // and -1 wraps to 15. Far below zero the wrap gives up: -20 ends on 0, not on the 12 that a
  // plain modulo would give.
  const TCase cases[] = {{-1, 0, 15}, {35, 0, 3}, {35, 1, 15}, {-20, 0, 0}, {16, 0, 0}, {7, 1, 7}};
  for (const TCase& c : cases) {
    View().SetCursorLine(c.mLine, c.mMode);
    EXPECT_EQ(View().CursorLine(), c.mExpected) << c.mLine << " mode " << c.mMode;
  }
}

TEST_F(InstrumentPhraseEditorViewTest, LengthBoxFollowsTheNumberFormat) {
  Phrase().SetNumberOfLines(16);
  mpFrame->RefreshRecursive();
  EXPECT_EQ(VelmoraTest::Utf8(View().LengthBox().Text()), "16");
  Prefs().mPatternNrFormatIsHex = true;
  mpFrame->RefreshRecursive();
  EXPECT_EQ(VelmoraTest::Utf8(View().LengthBox().Text()), "10");
  // No refresh comes between this change and the next read, so the text has to follow the
  // preference by itself. 16 lines read "16" in decimal and "10" in hex.
  Prefs().mPatternNrFormatIsHex = false;
  EXPECT_EQ(VelmoraTest::Utf8(View().LengthBox().Text()), "16");
}

TEST_F(InstrumentPhraseEditorViewTest, OnlyTheButtonShowsInATinyView) {
  EXPECT_TRUE(Content().IsShownInTree());
  EXPECT_FALSE(View().CreatePhraseButton().IsVisible());
  // One side is tiny in each size while the other is ample, so the width and the height must each
  // be enough to hide the parts.
  for (const TSurfaceSize size : {TSurfaceSize{7, 300}, TSurfaceSize{300, 7}}) {
    View().SetSize(size.mWidth, size.mHeight);
    EXPECT_FALSE(Content().IsShownInTree()) << size.mWidth;
    EXPECT_FALSE(View().EditOnOffBox().IsVisible()) << size.mWidth;
    EXPECT_FALSE(View().LengthBox().IsVisible()) << size.mWidth;
    EXPECT_FALSE(View().LineScrollBar().IsVisible()) << size.mWidth;
  }
  // Back at full size the lines must show again without a new phrase or a refresh, which proves
  // that hiding them was not a one-way step.
  View().SetSize(kWidth, kHeight);
  EXPECT_TRUE(Content().IsShownInTree());
}

// The height limit counts the header: one pixel less than its height + 8
// leaves only the button.
TEST_F(InstrumentPhraseEditorViewTest, TheHeaderCountsInTheHeightLimit) {
  const int header = View().HeaderView().Height();
  // A header of height 0 would turn the two limits below into a plain 7 and 8, and the test would
  // no longer show that the header counts.
  ASSERT_GT(header, 0);
  View().SetSize(kWidth, header + 7);
  EXPECT_FALSE(View().LengthBox().IsVisible());
  EXPECT_FALSE(View().Scroller().IsVisible());
  View().SetSize(kWidth, header + 8);
  EXPECT_TRUE(View().LengthBox().IsVisible());
  EXPECT_TRUE(View().Scroller().IsVisible());
}

// The red frame and the edit box follow the song's edit mode; the box's
// caption is two lines, the second "on" or the wider "off".
TEST_F(InstrumentPhraseEditorViewTest, TheEditFrameAndBoxShowTheEditMode) {
  const TColor red(180, 30, 0);
  const TRect view = View().AbsoluteRect();
  const TRect box = View().EditOnOffBox().AbsoluteRect();
  const TPoint frameOuter{view.mX, view.mY + view.mHeight / 2};
  const TPoint frameInner{view.mX + 1, view.mY + view.mHeight / 2};
  const TPoint face{box.mX + 2, box.mY + 2};
  // One drawing of the box, reduced to three probe colours and the horizontal extent of each
  // caption line. A line without caption pixels keeps last at -1, which the ASSERT_GE checks catch
  // before any widths are compared.
  struct TSample {
    TColor mOuter, mInner, mFace;
    // Columns of the box that hold caption pixels, per line.
    int mUpperFirst = 1 << 20, mUpperLast = -1, mLowerFirst = 1 << 20, mLowerLast = -1;
  };
  // Draws the view, then scans the box two pixels inside its edge for pixels of exactly the text
  // colour. Rows above half the box height count for the upper caption line, the others for the
  // lower, and the smallest and largest x become first and last.
  const auto sample = [&](const TColor& text) {
    TMemorySurface* surface = Draw();
    TSample s{surface->Pixel(frameOuter), surface->Pixel(frameInner), surface->Pixel(face)};
    for (int y = box.mY + 2; y < box.mY + box.mHeight - 2; ++y) {
      const bool upper = y < box.mY + box.mHeight / 2;
      for (int x = box.mX + 2; x < box.mX + box.mWidth - 2; ++x) {
        if (surface->Pixel(TPoint{x, y}) != text) continue;
        int& first = upper ? s.mUpperFirst : s.mLowerFirst;
        int& last = upper ? s.mUpperLast : s.mLowerLast;
        first = std::min(first, x);
        last = std::max(last, x);
      }
    }
    return s;
  };
  const TSample on = sample(TColor(220, 220, 220));
  Screenshot("editor-edit-on");
  EXPECT_EQ(on.mOuter, red);
  EXPECT_EQ(on.mInner, red);
  EXPECT_EQ(on.mFace, red);
  ASSERT_GE(on.mUpperLast, 0);
  ASSERT_GE(on.mLowerLast, 0);

  SetEditMode(false);
  const TColor frame = TSkin::Instance()->BodyFrameColor();
  // Outside edit mode the caption is looked for in the inverse of the frame colour: a channel of
  // 40 in the frame gives 215 in the text. The box's face must then be the frame colour itself.
  const TSample off =
      sample(TColor(255 - frame.mRed, 255 - frame.mGreen, 255 - frame.mBlue));
  Screenshot("editor-edit-off");
  // The test frame paints no background under the editor's ring, so only
  // the outer frame line is sampled here.
  EXPECT_NE(off.mOuter, red);
  EXPECT_EQ(off.mFace, frame);
  ASSERT_GE(off.mUpperLast, 0);
  ASSERT_GE(off.mLowerLast, 0);
  // "edit" both times; "off" wider than "on".
  EXPECT_EQ(off.mUpperLast - off.mUpperFirst, on.mUpperLast - on.mUpperFirst);
  // The extents are last minus first, so they compare the drawn widths of "on" and "off" without
  // depending on where the caption is centred.
  EXPECT_GT(off.mLowerLast - off.mLowerFirst, on.mLowerLast - on.mLowerFirst);
}

// Frame lines part the line numbers from the lines on both sides and the
// properties bar from the lines.
TEST_F(InstrumentPhraseEditorViewTest, FrameLinesPartTheLinesFromTheBars) {
  const TColor frame = TSkin::Instance()->BodyFrameColor();
  const TRect properties = View().PropertiesView().AbsoluteRect();
  // The right line numbers start 13 pixels after the lines end, as
  // TheScrollerFollowsTheColumnsWidth checks, so the probe 7 pixels left of them lies 6 pixels
  // into the gap, clear of both.
  const TPoint right = View().RightLineNumbers().AbsoluteOrigin();
  const int left = View().AbsoluteOrigin().mX + 3 * Content().CellWidth() + 10;
  const int middle = Content().AbsoluteOrigin().mY + Content().Height() / 2;
  TMemorySurface* surface = Draw();
  // Left and right are probed at half the height of the lines, the properties bar at half its
  // width and two pixels above its top edge.
  EXPECT_EQ(surface->Pixel(TPoint{left, middle}), frame);
  EXPECT_EQ(surface->Pixel(TPoint{right.mX - 7, middle}), frame);
  EXPECT_EQ(surface->Pixel(TPoint{properties.mX + properties.mWidth / 2, properties.mY - 2}),
            frame);
}

// In playback mode Off the editor lies under half of the main back and
// shows no edit frame; without a phrase nothing is dimmed.
TEST_F(InstrumentPhraseEditorViewTest, PlaybackModeOffDimsTheEditor) {
  const TRect box = View().EditOnOffBox().AbsoluteRect();
  const TPoint face{box.mX + 2, box.mY + 2};
  const TPoint frame{View().AbsoluteOrigin().mX, View().AbsoluteOrigin().mY + kHeight / 2};
  const TColor red(180, 30, 0);
  const TColor back = TSkinColors::Instance()->MainColor(TSkinColors::kMainBack).Value();
  // The undimmed face has to be red first; otherwise the blend expected below would start from the
  // wrong colour.
  ASSERT_EQ(Draw()->Pixel(face), red);
  Generator().PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kOff);
  TMemorySurface* dimmed = Draw();
  // Half of the back over the red face, give or take the rounding.
  const TColor expected = BlendColors(back, red, 128);
  const TColor seen = dimmed->Pixel(face);
  EXPECT_NEAR(seen.mRed, expected.mRed, 1);
  EXPECT_NEAR(seen.mGreen, expected.mGreen, 1);
  EXPECT_NEAR(seen.mBlue, expected.mBlue, 1);
  EXPECT_NE(dimmed->Pixel(frame), red);
  Screenshot("editor-playback-off");
}

// With phrases but none selected the text shows in the middle; without
// phrases the button alone, centred 18 pixels below the middle.
TEST_F(InstrumentPhraseEditorViewTest, WithoutASelectedPhraseTheTextOrTheButtonShows) {
  const TColor font = TSkinColors::Instance()->MainColor(TSkinColors::kMainFont).Value();
  const TRect view = View().AbsoluteRect();
  const int middle = view.mY + view.mHeight / 2;
  // Pixels of the main font in a band around the middle.
  const auto textPixels = [&] {
    TMemorySurface* surface = Draw();
    int count = 0;
    for (int y = middle - 6; y <= middle + 6; ++y) {
      for (int x = view.mX + 4; x < view.mX + view.mWidth - 4; ++x) {
        count += surface->Pixel(TPoint{x, y}) == font;
      }
    }
    return count;
  };
  // Index -1 means that no phrase is selected, while the instrument still has its phrases. That is
  // why the text shows here and not the button.
  Generator().SetSelectedPhraseIndex(-1);
  EXPECT_GT(textPixels(), 10);
  EXPECT_FALSE(View().CreatePhraseButton().IsVisible());
  Screenshot("editor-no-phrase-selected");

  // An instrument without phrases.
  mpSong->SetNumberOfInstruments(2);
  mpSong->SetSelectedInstrumentIndex(1);
  ASSERT_EQ(static_cast<TVelmoraInstrument&>(*mpSong->Instrument(1)).PhraseGenerator().PhraseCount(),
            0);
  // The band around the middle must hold no font-coloured pixels although the button is shown; its
  // own caption lies lower, by the 18 pixels checked below.
  EXPECT_EQ(textPixels(), 0);
  TButton& button = View().CreatePhraseButton();
  EXPECT_TRUE(button.IsVisible());
  EXPECT_EQ(button.Width(), 88);
  EXPECT_EQ(button.Height(), 22);
  EXPECT_EQ(button.Position().mX, (kWidth - 88) / 2);
  // Centred as if alone and then moved down: in a view 400 pixels high the top would be (400 - 22)
  // / 2 + 18 = 207.
  EXPECT_EQ(button.Position().mY, (kHeight - 22) / 2 + 18);
  Screenshot("editor-create-phrase");
}

TEST_F(InstrumentPhraseEditorViewTest, CreatePhraseSelectsTheNewPhrase) {
  // Starts from playback mode Off, in which a phrase can't be edited, so that creating one has to
  // switch the mode to Selective for the new phrase to be usable.
  Generator().PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kOff);
  const int before = Generator().PhraseCount();
  Command([&] { View().OnCreatePhraseClicked(); });
  EXPECT_EQ(Generator().PlaybackModeValue(), TInstrumentTypes::TPhrasePlaybackMode::kSelective);
  EXPECT_EQ(Generator().PhraseCount(), before + 1);
  // Indices count from 0, so the old count is the index of a phrase appended at the end: with one
  // phrase before, the new one is number 1 of a count of 2.
  EXPECT_EQ(Generator().SelectedPhraseIndex(), before);
  EXPECT_EQ(View().Phrase(), Generator().SelectedPhrase());
}

TEST_F(InstrumentPhraseEditorViewTest, CreatePhraseInKeymapModeMapsTheMiddleOctave) {
  Generator().PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kKeymap);
  Command([&] { View().OnCreatePhraseClicked(); });
  // In Keymap mode a phrase is reached through its key range, so creating one has to add and
  // select a mapping too. It spans the twelve notes 48 to 59, with the lowest of them as the base
  // note.
  TInstrumentPhraseMapping* mapping = Generator().PhraseMap().SelectedMapping();
  ASSERT_NE(mapping, nullptr);
  EXPECT_EQ(mapping->NoteRange().mMin, 48);
  EXPECT_EQ(mapping->NoteRange().mMax, 59);
  EXPECT_EQ(mapping->TriggerOptions().BaseNoteValue(), 48);
}

// Edit mode here is the song's switch and phrase playback together. First the playback mode alone
// turns it off while the song's switch stays on, then the song's switch alone does so while
// playback is enabled.
TEST_F(InstrumentPhraseEditorViewTest, EditModeNeedsPhrasePlayback) {
  EXPECT_TRUE(View().IsEditMode());
  Generator().PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kOff);
  EXPECT_FALSE(View().IsEditMode());
  EXPECT_FALSE(View().IsPhrasePlaybackEnabled());
  Generator().PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kSelective);
  SetEditMode(false);
  EXPECT_FALSE(View().IsEditMode());
}

// ---- the line area

TEST_F(InstrumentPhraseEditorViewTest, RowsSplitAThirdAboveTheCursor) {
  const int h = Content().LineHeight();
  // Room for 30 rows plus the 6 pixels by which the cursor row is taller. A third of the rows, 10,
  // goes above the cursor, and the other 20 start with the cursor row itself.
  Content().SetSize(Content().Width(), 6 + 30 * h);
  EXPECT_EQ(Content().LinesAboveCursor(), 10);
  EXPECT_EQ(Content().LinesFromCursor(), 20);
  Phrase().SetCurrentLine(12);
  EXPECT_EQ(Content().RowTop(12), 10 * h);
  EXPECT_EQ(Content().RowTop(2), 0);
  // The row after the cursor's starts one line height plus the extra 6 pixels below it: 10 * h + h
  // + 6. Every row below the cursor carries this shift.
  EXPECT_EQ(Content().RowTop(13), 11 * h + 6);
  // Maps row tops back to lines at the places where the arithmetic changes: the first row in view,
  // the rows around the taller cursor row and the last one, 12 + 20 - 1 = 31.
  for (const int line : {2, 11, 12, 13, 31}) {
    EXPECT_EQ(Content().LineAtY(Content().RowTop(line)), line) << line;
  }
}

// Rows before the first and after the last line are empty: the background
// with the column separators only.
TEST_F(InstrumentPhraseEditorViewTest, RowsBeyondThePhraseAreEmpty) {
  Phrase().SetNumberOfLines(16);
  Put(0, 0, 48, 255, "40", "80");
  Put(15, 0, 50, 255, "40", "80");
  const TColor back = TSkinColors::Instance()->MainColor(TSkinColors::kMainBack).Value();
  const int x = Content().AbsoluteOrigin().mX + 2;
  // Samples near the row's top left corner, two pixels in and one down. Each call draws anew, so
  // the colour belongs to the cursor line set last.
  const auto rowColor = [&](int line) {
    return Draw()->Pixel(TPoint{x, Content().AbsoluteOrigin().mY + Content().RowTop(line) + 1});
  };
  View().SetCursorLine(0, 1);
  EXPECT_EQ(rowColor(-1), back);
  EXPECT_EQ(rowColor(-Content().LinesAboveCursor()), back);
  EXPECT_NE(rowColor(1), back);
  View().SetCursorLine(15, 1);
  EXPECT_EQ(rowColor(16), back);
  EXPECT_NE(rowColor(14), back);
}

TEST_F(InstrumentPhraseEditorViewTest, HidingTheVolumeColumnNarrowsEveryNoteColumn) {
  const int w = Content().CellWidth();
  const int noteColumn = Content().NoteColumnWidth();
  const int total = Content().TotalWidth();
  Phrase().SetVolumeColumnVisible(false);
  // A volume field takes two cells and 6 pixels. The phrase shows two note columns, so the total
  // shrinks by that amount twice.
  EXPECT_EQ(Content().NoteColumnWidth(), noteColumn - (2 * w + 6));
  EXPECT_EQ(Content().TotalWidth(), total - 2 * (2 * w + 6));
}

// Columns added or shown widen the lines' scroller while the editor has
// room, and the right line numbers move along; hidden ones narrow it.
TEST_F(InstrumentPhraseEditorViewTest, TheScrollerFollowsTheColumnsWidth) {
  const auto rightOfLines = [&] {
    return View().Scroller().AbsoluteOrigin().mX + View().Scroller().Width();
  };
  ASSERT_EQ(View().Scroller().Width(), Content().TotalWidth());
  Phrase().SetNumberOfVisibleNoteColumns(4);
  EXPECT_EQ(View().Scroller().Width(), Content().TotalWidth());
  // The gap of 13 pixels is measured from the scroller's right edge and not from the width of the
  // columns, so it also holds further down, where the scroller is narrower than its content.
  EXPECT_EQ(View().RightLineNumbers().AbsoluteOrigin().mX, rightOfLines() + 13);
  Phrase().SetVolumeColumnVisible(false);
  EXPECT_EQ(View().Scroller().Width(), Content().TotalWidth());
  // Wider than the room: the room.
  Phrase().SetNumberOfVisibleNoteColumns(12);
  EXPECT_LT(View().Scroller().Width(), Content().TotalWidth());
  EXPECT_EQ(View().RightLineNumbers().AbsoluteOrigin().mX, rightOfLines() + 13);
  Screenshot("editor-twelve-columns");
}

// Lines wider than the editor scroll sideways to keep the cursor's column
// in view.
// The cursor line's bar: its page is the rows from the cursor down, so
// its range ends with the last line; dragging it moves the cursor.
TEST_F(InstrumentPhraseEditorViewTest, TheLineBarFollowsAndMovesTheCursor) {
  Phrase().SetNumberOfLines(40);
  View().SetCursorLine(12, 1);
  mpFrame->RefreshRecursive();
  TScrollBar& bar = View().LineScrollBar();
  EXPECT_EQ(bar.ScrollPosition(), 12);
  EXPECT_EQ(bar.PageSize(), Content().LinesFromCursor());
  // The last position a bar can reach is its range minus its page. With a page of 20 the range is
  // 59, which leaves 59 - 20 = 39, the last of 40 lines; asking for 200 below ends there as well.
  EXPECT_EQ(bar.Range(), Content().LinesFromCursor() + 39);
  Gesture([&] { bar.SetScrollPosition(30); });
  EXPECT_EQ(View().CursorLine(), 30);
  Gesture([&] { bar.SetScrollPosition(200); });
  EXPECT_EQ(View().CursorLine(), 39);
}

TEST_F(InstrumentPhraseEditorViewTest, TheCursorColumnFollowsIntoView) {
  // Room for about three note columns.
  View().SetSize(500, kHeight);
  Phrase().SetNumberOfVisibleNoteColumns(12);
  TScrollerView& scroller = View().Scroller();
  ASSERT_LT(scroller.VisibleWidth(), Content().TotalWidth());
  EXPECT_EQ(scroller.HorizontalOffset(), 0);
  // The left edge of a column within the lines: the width of the columns before it plus a margin
  // of 6 pixels. The offsets expected below are built from it.
  const auto start = [&](int column) { return Content().ColumnSpanWidth(0, column) + 6; };
  // Right of the view: its right edge comes to the view's right edge.
  Phrase().SetCursorInNoteColumn(11, 0);
  // The offset is the column's right edge minus the visible width: if that edge is at 1000 and 400
  // pixels are visible, the lines scroll to 600, just far enough to show the whole column.
  EXPECT_EQ(scroller.HorizontalOffset(),
            start(11) + Content().ColumnSpanWidth(11, 12) - scroller.VisibleWidth());
  const int right = scroller.HorizontalOffset();
  // In view: nothing moves.
  Phrase().SetCursorInNoteColumn(10, 0);
  EXPECT_EQ(scroller.HorizontalOffset(), right);
  // Left of it: its left edge to the view's left edge.
  Phrase().SetCursorInNoteColumn(8, 0);
  // Makes sure that column 8 really starts left of the view; if it were already in view nothing
  // would scroll and the next check would test the wrong case.
  ASSERT_LT(start(8), right);
  EXPECT_EQ(scroller.HorizontalOffset(), start(8));
  Phrase().SetCursorInNoteColumn(0, 0);
  // The first column scrolls right back to 0 and not to its start, which would leave the 6 pixel
  // margin cut off.
  EXPECT_EQ(scroller.HorizontalOffset(), 0);
}

// Scrolling the lines brings the cursor into the columns in view.
TEST_F(InstrumentPhraseEditorViewTest, ScrollingKeepsTheCursorInVisibleColumns) {
  // Room for about three note columns.
  View().SetSize(500, kHeight);
  Phrase().SetNumberOfVisibleNoteColumns(12);
  TScrollerView& scroller = View().Scroller();
  Phrase().SetCursorInNoteColumn(0, 3);
  const int start8 = Content().ColumnSpanWidth(0, 8) + 6;
  scroller.SetHorizontalOffset(start8, false);
  // Column 0 has left the view, so the cursor goes to the first column shown, and to its first
  // sub-column instead of keeping sub-column 3.
  EXPECT_EQ(Phrase().CursorNoteColumnIndex(), 8);
  EXPECT_EQ(Phrase().CursorSubColumnInNoteColumn(), 0);
  // Moving the cursor normally scrolls it into view. Here that must not feed back into the offset
  // the scroll has just set, or the two would push each other.
  EXPECT_EQ(scroller.HorizontalOffset(), start8);
  Phrase().SetCursorInNoteColumn(11, 0);
  scroller.SetHorizontalOffset(0, false);
  // Scrolled the other way, the cursor stops in a column whose right edge still fits the view. The
  // check for a column above 0 rules out a cursor that simply jumps to the first one.
  EXPECT_LE(Content().ColumnSpanWidth(0, Phrase().CursorNoteColumnIndex() + 1) + 6,
            scroller.VisibleWidth());
  EXPECT_GT(Phrase().CursorNoteColumnIndex(), 0);
  EXPECT_EQ(scroller.HorizontalOffset(), 0);
}

TEST_F(InstrumentPhraseEditorViewTest, EachClipboardSlotKeepsItsSelection) {
  ASSERT_EQ(TClipboard::CurrentClipboard(), 0);
  Content().Selection().Begin(Phrase(), 0, 3, 0, 0);
  // Selection() means the selection of the current slot, so switching slots swaps it. Slot 2 has
  // none yet, and the one begun in slot 0 must not show through.
  TClipboard::SelectClipboard(2);
  EXPECT_FALSE(Content().Selection().IsValid());
  Content().Selection().Begin(Phrase(), 0, 9, 1, 0);
  // Returning to slot 0 shows that its selection was kept, and also leaves the clipboard as the
  // assertion at the start of the test expects to find it.
  TClipboard::SelectClipboard(0);
  EXPECT_EQ(Content().Selection().mLines.mMin, 3);
  EXPECT_EQ(Content().SelectionOfSlot(2).mLines.mMin, 9);
}

TEST_F(InstrumentPhraseEditorViewTest, ALinePlayingTwiceIsListedTwice) {
  // Drawing first uses up the dirty rectangles left from the set-up, so that those read below come
  // from the play positions.
  Draw();
  Content().SetPlayingLinesSource([](const TInstrumentPhrase&, TList<int>& lines) {
    lines.Append(5);
    lines.Append(5);
    lines.Append(9);
  });
  mpFrame->RefreshRecursive();
  ASSERT_EQ(Content().PlayingLines().Count(), 3);
  const int top = Content().AbsoluteOrigin().mY;
  std::vector<int> rows;
  for (const TRect& rect : mpFrame->DirtyRects()) rows.push_back(rect.mY - top);
  EXPECT_EQ(rows, (std::vector<int>{Content().RowTop(5), Content().RowTop(9)}));
  // Unchanged lists invalidate nothing.
  Draw();
  mpFrame->RefreshRecursive();
  EXPECT_TRUE(mpFrame->DirtyRects().IsEmpty());
}

// A play position is drawn in its row, once however often it is listed,
// and never over the cursor row.
TEST_F(InstrumentPhraseEditorViewTest, PlayPositionsAreDrawnOnceAndNeverOverTheCursor) {
  for (const int line : {2, 5, 9}) Put(line, 0, 48 + line, 1, "40", "80");
  View().SetCursorLine(2, 1);
  const auto rowPixels = [&](int line) {
    TMemorySurface* surface = Draw();
    const TPoint origin = Content().AbsoluteOrigin();
    const int height = Content().LineHeight() + (line == 2 ? 6 : 0);
    std::vector<TColor> pixels;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < Content().TotalWidth(); ++x) {
        pixels.push_back(surface->Pixel(TPoint{origin.mX + x, origin.mY + Content().RowTop(line) + y}));
      }
    }
    return pixels;
  };
  const auto play = [&](std::vector<int> lines) {
    // The list is captured by value, because the view may ask the source again after this call has
    // returned and its argument is gone.
    Content().SetPlayingLinesSource([lines](const TInstrumentPhrase&, TList<int>& out) {
      for (const int line : lines) out.Append(line);
    });
    mpFrame->RefreshRecursive();
  };
  const std::vector<TColor> idle5 = rowPixels(5);
  const std::vector<TColor> idleCursor = rowPixels(2);
  play({5});
  const std::vector<TColor> playing5 = rowPixels(5);
  EXPECT_NE(playing5, idle5);
  EXPECT_EQ(rowPixels(2), idleCursor);
  Screenshot("editor-play-position");
  // Twice on two tracks and once on the cursor line.
  play({5, 2, 5});
  EXPECT_EQ(rowPixels(5), playing5);
  EXPECT_EQ(rowPixels(2), idleCursor);
  play({});
  // An empty list has to restore the row completely; a leftover mark would show up as a difference
  // from the idle pixels.
  EXPECT_EQ(rowPixels(5), idle5);
}

// A frame in which nothing changed, with the player running two lines of
// the phrase: no dirty rectangle and no allocation.
TEST_F(InstrumentPhraseEditorViewTest, AnIdleFrameDrawsAndAllocatesNothing) {
  // The widest layout, 12 note and 8 effect columns, with a note on every third line, so that a
  // cost per column or per written line would show in the counts below.
  Phrase().SetNumberOfVisibleNoteColumns(12);
  Phrase().SetNumberOfVisibleEffectColumns(8);
  for (int line = 0; line < 64; line += 3) Put(line, line % 12, 48 + line % 24, 1, "40", "80");
  Content().SetPlayingLinesSource([](const TInstrumentPhrase&, TList<int>& lines) {
    lines.Append(5);
    lines.Append(9);
  });
  // On a written line: the properties bar polls the fields under the cursor.
  View().SetCursorLine(21, 1);
  // Two rounds of refresh and draw come before the count, so that work done on first use, and the
  // change of the cursor line, are over when it starts.
  mpFrame->RefreshRecursive();
  Draw();
  mpFrame->RefreshRecursive();
  Draw();
  const uint64_t before = AllocationCounter::ThreadCount();
  // The refresh and the view's timer run together, as in a live frame, and the dirty list has to
  // be empty after each round, not just after the last.
  for (int frame = 0; frame < 3; ++frame) {
    mpFrame->RefreshRecursive();
    View().OnTimer();
    EXPECT_TRUE(mpFrame->DirtyRects().IsEmpty()) << frame;
  }
  EXPECT_EQ(AllocationCounter::ThreadCount(), before);
}

// ---- navigation

TEST_F(InstrumentPhraseEditorViewTest, NavigationCommands) {
  struct TCase {
    const char* mName;
    int mLength;
    int mStartLine;
    std::function<void(TInstrumentPhraseEditorView&)> mCommand;
    int mExpected;
  };
  // The name labels a failure and nothing else. The cases wrap 0 - 1 to 15, clamp 3 - 16 = -13 to
  // 0, and take 20 / 4 * 3 = 15, where the division comes first.
  const TCase cases[] = {
      {"Move to Previous Row", 16, 0,
       [](TInstrumentPhraseEditorView& v) { v.SetCursorLine(v.CursorLine() - 1, 0); }, 15},
      {"Jump 16 Rows Up", 16, 3,
       [](TInstrumentPhraseEditorView& v) { v.SetCursorLine(v.CursorLine() - 16, 1); }, 0},
      {"Jump to Row 48", 20, 0,
       [](TInstrumentPhraseEditorView& v) { v.SetCursorLine(v.PhraseLength() / 4 * 3, 1); }, 15},
  };
  for (const TCase& c : cases) {
    Phrase().SetNumberOfLines(c.mLength);
    View().SetCursorLine(c.mStartLine, 1);
    c.mCommand(View());
    EXPECT_EQ(View().CursorLine(), c.mExpected) << c.mName;
  }
}

TEST_F(InstrumentPhraseEditorViewTest, ColumnMovesWrapAroundTheLine) {
  Phrase().SetCursorPosition(Phrase().NumberOfSubColumns() - 1);
  View().MoveToNextColumn();
  EXPECT_EQ(Phrase().CursorPosition(), 0);
  View().MoveToPreviousColumn();
  EXPECT_EQ(Phrase().CursorPosition(), Phrase().NumberOfSubColumns() - 1);

  Phrase().SetNumberOfVisibleNoteColumns(3);
  // Without effect columns the jump wraps from the last note column straight to the first. It
  // lands on sub-column 0 although it started from 3.
  Phrase().SetNumberOfVisibleEffectColumns(0);
  Phrase().SetCursorInNoteColumn(2, 3);
  View().JumpToNextColumn();
  EXPECT_EQ(Phrase().CursorNoteColumnIndex(), 0);
  EXPECT_EQ(Phrase().CursorSubColumnInNoteColumn(), 0);
  View().JumpToPreviousColumn();
  EXPECT_EQ(Phrase().CursorNoteColumnIndex(), 2);
  // With effect columns shown, the one after the last note column is effect column 0, and jumping
  // back crosses the same border the other way.
  Phrase().SetNumberOfVisibleEffectColumns(2);
  View().JumpToNextColumn();
  EXPECT_EQ(Phrase().CursorEffectColumnIndex(), 0);
  View().JumpToPreviousColumn();
  EXPECT_EQ(Phrase().CursorNoteColumnIndex(), 2);
}

TEST_F(InstrumentPhraseEditorViewTest, ColumnCountsStopAtTheirLimits) {
  // The kind of column under the cursor decides which count changes, so the cursor is placed
  // before each step. Note columns stay within 1 to 12 and effect columns within 0 to 8.
  Phrase().SetNumberOfVisibleNoteColumns(12);
  Phrase().SetCursorInNoteColumn(0, 0);
  View().IncreaseNumberOfColumns();
  EXPECT_EQ(Phrase().NumberOfVisibleNoteColumns(), 12);
  Phrase().SetNumberOfVisibleNoteColumns(1);
  Phrase().SetCursorInNoteColumn(0, 0);
  View().DecreaseNumberOfColumns();
  EXPECT_EQ(Phrase().NumberOfVisibleNoteColumns(), 1);
  Phrase().SetNumberOfVisibleEffectColumns(8);
  Phrase().SetCursorInEffectColumn(7, 0);
  View().IncreaseNumberOfColumns();
  EXPECT_EQ(Phrase().NumberOfVisibleEffectColumns(), 8);
  Phrase().SetNumberOfVisibleEffectColumns(1);
  Phrase().SetCursorInEffectColumn(0, 0);
  View().DecreaseNumberOfColumns();
  EXPECT_EQ(Phrase().NumberOfVisibleEffectColumns(), 0);
  // The step before removed the column the cursor stood in; another one must still leave the count
  // at 0 and not take it below.
  View().DecreaseNumberOfColumns();
  EXPECT_EQ(Phrase().NumberOfVisibleEffectColumns(), 0);
}

TEST_F(InstrumentPhraseEditorViewTest, MuteAndSoloSkipEffectColumns) {
  // Mute and solo act on note columns. With the cursor in an effect column both states have to
  // stay 0, so neither command may fall back to a neighbouring note column.
  Phrase().SetCursorInEffectColumn(0, 0);
  View().ToggleColumnMute();
  View().ToggleColumnSolo();
  EXPECT_EQ(Phrase().NoteColumnState(0).Value(), 0);
  EXPECT_EQ(Phrase().NoteColumnState(1).Value(), 0);
  Phrase().SetCursorInNoteColumn(1, 0);
  View().ToggleColumnMute();
  EXPECT_NE(Phrase().NoteColumnState(1).Value(), 0);
}

TEST_F(InstrumentPhraseEditorViewTest, TheWheelMovesTheCursorLine) {
  View().SetCursorLine(4, 1);
  const TRect content = Content().VisibleRect();
  const TPoint inside{content.mX + 5, content.mY + 5};
  EXPECT_TRUE(View().OnMouseWheelDown(inside.mX, inside.mY, 0));
  EXPECT_EQ(View().CursorLine(), 5);
  EXPECT_TRUE(View().OnMouseWheelUp(inside.mX, inside.mY, 0));
  EXPECT_EQ(View().CursorLine(), 4);
  // Three pixels above the view the wheel is refused: the call returns false, so another target
  // can take it, and the cursor stays where it is.
  EXPECT_FALSE(View().OnMouseWheelUp(inside.mX, View().AbsoluteOrigin().mY - 3, 0));
  EXPECT_EQ(View().CursorLine(), 4);
  // With Alt, and sideways, the wheel scrolls the lines' scroller.
  Phrase().SetNumberOfVisibleNoteColumns(12);
  EXPECT_TRUE(View().OnMouseWheelDown(inside.mX, inside.mY, kMouseFlagAlt));
  EXPECT_EQ(View().CursorLine(), 4);
  // The twelve columns are needed for this part: lines that fit their scroller would have nothing
  // to scroll, and the offset would stay 0.
  const int offset = View().Scroller().HorizontalOffset();
  EXPECT_GT(offset, 0);
  EXPECT_TRUE(View().OnMouseWheelLeft(inside.mX, inside.mY, 0));
  EXPECT_LT(View().Scroller().HorizontalOffset(), offset);
}

TEST_F(InstrumentPhraseEditorViewTest, PhraseLengthStepsStayWithinTheirLimits) {
  struct TCase {
    int mLength;
    bool mIncrease;
    int mExpected;
  };
  // Lengths run from 1 to 512. A step beyond either end leaves the length as it is and does not
  // wrap to the other end.
  const TCase cases[] = {{16, true, 17}, {512, true, 512}, {16, false, 15}, {1, false, 1}};
  for (const TCase& c : cases) {
    Phrase().SetNumberOfLines(c.mLength);
    if (c.mIncrease) {
      View().IncreasePhraseLength();
    } else {
      View().DecreasePhraseLength();
    }
    EXPECT_EQ(View().PhraseLength(), c.mExpected) << c.mLength << " " << c.mIncrease;
  }
}

// ---- entry

TEST_F(InstrumentPhraseEditorViewTest, APianoKeyWritesOneStepAndMovesByTheEditStep) {
  Phrase().SetInstrumentColumnVisible(false);
  Settle();
  // The result tells whether the key was consumed. It is false here although the note was written,
  // so the key goes on to sound live as well.
  EXPECT_FALSE(PianoKey(kKeyZ));
  EXPECT_EQ(NoteAt(0), 48);
  EXPECT_EQ(StepCount(), 1);
  EXPECT_EQ(LastStepName(), "Phrase Step Recording");
  EXPECT_EQ(View().CursorLine(), 1);
  // Octave 9: the key's note would pass B-9.
  mpSong->GlobalSongData()->Octave() = 9;
  // With notes counted from 0 and twelve to the octave, B-9 is 9 * 12 + 11 = 119. A key beyond it
  // writes nothing, and the cursor must not move by the edit step either.
  PianoKey(kKeyCodeA + ('Q' - 'A'));
  EXPECT_EQ(NoteAt(1), kPatternLineNoteEmpty);
  EXPECT_EQ(View().CursorLine(), 1);
}

// A phrase the player runs sounds the written note itself: the key does
// not play live as well.
TEST_F(InstrumentPhraseEditorViewTest, APhraseThePlayerRunsConsumesThePianoKey) {
  Content().SetPlayingLinesSource(
      [](const TInstrumentPhrase&, TList<int>& lines) { lines.Append(3); });
  Phrase().SetCursorInNoteColumn(0, 0);
  EXPECT_TRUE(PianoKey(kKeyZ));
  EXPECT_EQ(NoteAt(0), 48);
  // Outside edit mode nothing is written that the running phrase could sound, so the key is left
  // unconsumed for live play.
  SetEditMode(false);
  EXPECT_FALSE(PianoKey(kKeyZ));
  EXPECT_EQ(NoteAt(1), kPatternLineNoteEmpty);
}

TEST_F(InstrumentPhraseEditorViewTest, PianoNotesTakeSampleAndVelocity) {
  struct TCase {
    bool mInstrumentColumn;
    bool mVelocity;
    int mInstrument;
    const char* mVolume;
  };
  // The sample index goes into the instrument field if that column is shown, otherwise the field
  // stays at its empty 255. A velocity of 100 is written in hex: 6 * 16 + 4 gives "64".
  const TCase cases[] = {{true, false, 3, ".."}, {false, false, 255, ".."}, {true, true, 3, "64"}};
  mpSong->SetSelectedSampleIndex(3);
  int line = 0;
  for (const TCase& c : cases) {
    Phrase().SetInstrumentColumnVisible(c.mInstrumentColumn);
    TPlayerPrefs::Instance()->mComputerKeyboardVelocityEnabled = c.mVelocity;
    // Set in the cases with velocity switched off too, so that the ".." there shows that the
    // switch decides and not a missing value.
    TPlayerPrefs::Instance()->mComputerKeyboardVelocity = 100;
    Phrase().SetCursorInNoteColumn(0, 0);
    View().SetCursorLine(line, 1);
    PianoKey(kKeyZ);
    EXPECT_EQ(int(Phrase().Line(line).NoteColumn(0).mInstrument.mValue), c.mInstrument) << line;
    EXPECT_EQ(VolumeAt(line), c.mVolume) << line;
    ++line;
  }
}

TEST_F(InstrumentPhraseEditorViewTest, TheEditStepWrapsAtThePhraseEnd) {
  Phrase().SetNumberOfLines(16);
  Prefs().mPatternEditStep = 4;
  View().SetCursorLine(14, 1);
  PianoKey(kKeyZ);
  EXPECT_EQ(NoteAt(14), 48);
  EXPECT_EQ(View().CursorLine(), 2);
}

TEST_F(InstrumentPhraseEditorViewTest, ShiftWritesAChordAcrossOpenedColumns) {
  Phrase().SetNumberOfVisibleNoteColumns(1);
  Phrase().SetCursorInNoteColumn(0, 0);
  Gesture([&] {
    for (const int32_t key : {kKeyZ, kKeyX, kKeyC}) {
      EXPECT_FALSE(View().HandlePianoKey(TKeyboardKey(key, kKeyModifierShift), false));
      View().HandlePianoKey(TKeyboardKey(key, kKeyModifierShift), true);
    }
  });
  EXPECT_EQ(NoteAt(0, 0), 48);
  EXPECT_EQ(NoteAt(0, 1), 50);
  EXPECT_EQ(NoteAt(0, 2), 52);
  // Three notes but four columns: the last one was opened in advance for a note that has not come
  // yet.
  EXPECT_EQ(Phrase().NumberOfVisibleNoteColumns(), 4);
  // Shift let go: the column opened for a fourth note closes again.
  Gesture([&] { View().HandlePianoKey(TKeyboardKey(kKeyCodeLShift, kKeyModifierNone), true); });
  EXPECT_EQ(Phrase().NumberOfVisibleNoteColumns(), 3);
  EXPECT_EQ(Phrase().CursorNoteColumnIndex(), 0);
  EXPECT_EQ(View().CursorLine(), 1);
}

TEST_F(InstrumentPhraseEditorViewTest, TypedCharactersFillAField) {
  // Without Shift each character is the field's first on its own line.
  CursorOnNoteField(0, C::kVolumeField);
  EXPECT_TRUE(EditKey(kKey3));
  EXPECT_TRUE(EditKey(kKeyF));
  EXPECT_EQ(LastStepName(), "Phrase Step Recording");
  // The first character alone is compared, as typing without Shift sets that one and moves on to
  // the next line.
  EXPECT_EQ(VolumeAt(0).substr(0, 1), "3");
  EXPECT_EQ(VolumeAt(1).substr(0, 1), "F");
  EXPECT_EQ(View().CursorLine(), 2);
  // With Shift both characters of one field, then down and back.
  View().SetCursorLine(8, 1);
  CursorOnNoteField(0, C::kVolumeField);
  // Remembered before typing: once the second character is in, the cursor has to be back on this
  // sub-column so that the next line's field can be typed.
  const int start = Phrase().CursorSubColumnInNoteColumn();
  EditKey(kKey3, kKeyModifierShift);
  EditKey(kKeyF, kKeyModifierShift);
  EXPECT_EQ(VolumeAt(8), "3F");
  EXPECT_EQ(View().CursorLine(), 9);
  EXPECT_EQ(Phrase().CursorSubColumnInNoteColumn(), start);
  // Shift let go after one character: back to the first, one step down.
  EditKey(kKey3, kKeyModifierShift);
  EditKey(kKeyCodeLShift, kKeyModifierNone);
  EXPECT_EQ(Phrase().CursorSubColumnInNoteColumn(), start);
  EXPECT_EQ(View().CursorLine(), 10);
}

TEST_F(InstrumentPhraseEditorViewTest, ATypedCommandShowsItsHelp) {
  PutFx(0, 0, "0D", 0);
  Settle();
  Phrase().SetCursorInEffectColumn(0, 1);
  // Emptied just before the key, so that the single message counted below is the one for the typed
  // command and not one from the set-up.
  mMessages.clear();
  EXPECT_TRUE(EditKey(kKeyCodeA + ('D' - 'A')));
  ASSERT_EQ(mMessages.size(), 1u);
  EXPECT_EQ(mMessages[0].substr(0, 3), "0: ");
  // Clearing shows nothing.
  mMessages.clear();
  // Typing moved the cursor line on, so it is set back to the line that holds the command.
  // Clearing an empty line would prove nothing about the help.
  View().SetCursorLine(0, 1);
  Command([&] { View().ClearCurrentNote(); });
  EXPECT_TRUE(mMessages.empty());
}

TEST_F(InstrumentPhraseEditorViewTest, ClearCurrentNoteClearsAVolumeField) {
  Put(0, 0, 50, 1, "40", "80");
  Settle();
  CursorOnNoteField(0, C::kVolumeField);
  Command([&] { View().ClearCurrentNote(); });
  EXPECT_EQ(VolumeAt(0), "..");
  // On the volume field the command clears that field alone; the note of the same column has to
  // survive until the cursor stands on it.
  EXPECT_EQ(NoteAt(0), 50);
  Phrase().SetCursorInNoteColumn(0, 0);
  // Sets the line again so that the second clear aims at the same note wherever the first one left
  // the cursor.
  View().SetCursorLine(0, 1);
  Command([&] { View().ClearCurrentNote(); });
  EXPECT_EQ(NoteAt(0), kPatternLineNoteEmpty);
}

TEST_F(InstrumentPhraseEditorViewTest, NoteOffsNameTheirStepsAndWrite) {
  struct TCase {
    const char* mStep;
    void (TInstrumentPhraseEditorView::*mCommand)();
    bool mWholeRow;
  };
  const TCase cases[] = {
      {"Add Note Off in Pattern", &TInstrumentPhraseEditorView::AddNoteOff, false},
      {"Add Smart Note Off in Pattern", &TInstrumentPhraseEditorView::AddSmartNoteOff, false},
      {"Add Note Off Row in Pattern", &TInstrumentPhraseEditorView::AddNoteOffRow, true},
      {"Add Smart Note Off Row in Pattern", &TInstrumentPhraseEditorView::AddSmartNoteOffRow, true},
  };
  int line = 0;
  for (const TCase& c : cases) {
    Phrase().SetCursorInNoteColumn(0, 0);
    View().SetCursorLine(line, 1);
    // Calls the command through its member pointer. Each case runs on a line of its own and must
    // leave the cursor one line further down, where the next case starts.
    Command([&] { (View().*c.mCommand)(); });
    EXPECT_EQ(LastStepName(), c.mStep);
    EXPECT_EQ(NoteAt(line, 0), kPatternLineNoteOff) << c.mStep;
    // Column 1 tells the two kinds apart: the row commands write a note-off there as well, the
    // others leave it empty.
    EXPECT_EQ(NoteAt(line, 1), c.mWholeRow ? kPatternLineNoteOff : kPatternLineNoteEmpty)
        << c.mStep;
    EXPECT_EQ(View().CursorLine(), line + 1) << c.mStep;
    ++line;
  }
}

// Each note-off command posts its live note-off to the Audio role, also
// outside edit mode where nothing is written; off a note the column's
// note-off posts nothing.
TEST_F(InstrumentPhraseEditorViewTest, NoteOffsPostTheirLiveNoteOffs) {
  TNoteOnOffInputHandler::Create();
  // The counter is global because the callback captures nothing and has no other place to count,
  // so it has to start from 0 here.
  gAudioBatches = 0;
  TThreadCommunicator& communicator = *TThreadCommunicator::Instance();
  communicator.SetProcessingCallbacks(
      kThreadRoleAudio, [](void*) { ++gAudioBatches; }, [](void*) {}, nullptr);
  // Takes the Audio role on the test's own thread for the length of the call and runs what was
  // posted for it. The commands can thus be counted without a second thread or any waiting.
  const auto runAudio = [&] {
    TScopedThreadRole audio(kThreadRoleAudio);
    communicator.ProcessCommandsOf(kThreadRoleAudio);
  };
  SetEditMode(false);
  Phrase().SetCursorInNoteColumn(0, 0);
  int expected = 0;
  for (void (TInstrumentPhraseEditorView::*command)() :
       {&TInstrumentPhraseEditorView::AddNoteOff, &TInstrumentPhraseEditorView::AddSmartNoteOff,
        &TInstrumentPhraseEditorView::AddNoteOffRow,
        &TInstrumentPhraseEditorView::AddSmartNoteOffRow}) {
    Command([&] { (View().*command)(); });
    runAudio();
    // Each command has to add exactly one batch, so the count runs 1, 2, 3, 4 over the four of
    // them.
    EXPECT_EQ(gAudioBatches, ++expected);
  }
  CursorOnNoteField(0, C::kVolumeField);
  Command([&] { View().AddNoteOff(); });
  runAudio();
  // On a volume field the count stays at 4. With edit mode off the checks after it show that none
  // of the five commands wrote to the line or recorded a step.
  EXPECT_EQ(gAudioBatches, expected);
  EXPECT_EQ(StepCount(), 0);
  EXPECT_TRUE(Phrase().LineIsEmpty(0));
  // The communicator is shared by the whole process, so the callbacks are taken out again;
  // otherwise later tests would go on counting.
  communicator.ClearProcessingCallbacks(kThreadRoleAudio);
  TNoteOnOffInputHandler::Destroy();
}

TEST_F(InstrumentPhraseEditorViewTest, SmartNoteOffClearsOlderOffsOfTheColumn) {
  Put(0, 0, 48, 255, "FF", "FF");
  Put(4, 0, kPatternLineNoteOff, 255, "FF", "FF");
  Settle();
  Phrase().SetCursorInNoteColumn(0, 0);
  View().SetCursorLine(2, 1);
  Command([&] { View().AddSmartNoteOff(); });
  EXPECT_EQ(NoteAt(2), kPatternLineNoteOff);
  EXPECT_EQ(NoteAt(4), kPatternLineNoteEmpty);
  EXPECT_EQ(NoteAt(0), 48);
}

TEST_F(InstrumentPhraseEditorViewTest, ColumnLineShiftsStayInTheColumn) {
  Put(511, 0, 60, 255, "FF", "FF");
  Put(511, 1, 61, 255, "FF", "FF");
  Put(3, 0, 50, 255, "FF", "FF");
  Settle();
  Phrase().SetNumberOfLines(512);
  Phrase().SetCursorInNoteColumn(0, 0);
  View().SetCursorLine(511, 1);
  Command([&] { View().InsertLineInColumn(); });
  EXPECT_EQ(LastStepName(), "Insert Line in Phrase Column");
  // Inserting on the last line pushes the note there off the end, as no line follows to take it.
  // Column 1 keeps its 61, so the shift did not touch the neighbour.
  EXPECT_EQ(NoteAt(511, 0), kPatternLineNoteEmpty);
  EXPECT_EQ(NoteAt(511, 1), 61);
  View().SetCursorLine(2, 1);
  Command([&] { View().DeleteLineInColumn(); });
  EXPECT_EQ(NoteAt(2, 0), 50);
  EXPECT_EQ(NoteAt(3, 0), kPatternLineNoteEmpty);
  Command([&] { View().InsertLine(); });
  EXPECT_EQ(LastStepName(), "Insert Line in Phrase");
  EXPECT_EQ(NoteAt(3, 0), 50);
}

// ---- bad input

TEST_F(InstrumentPhraseEditorViewTest, KeysWithoutFocusOrEditModeWriteNothing) {
  SetFocus(false);
  EXPECT_FALSE(PianoKey(kKeyZ));
  EXPECT_EQ(NoteAt(0), kPatternLineNoteEmpty);
  CursorOnNoteField(0, C::kVolumeField);
  EXPECT_FALSE(EditKey(kKey3));
  SetFocus(true);
  SetEditMode(false);
  EXPECT_FALSE(EditKey(kKey3));
  Phrase().SetCursorInNoteColumn(0, 0);
  EXPECT_FALSE(PianoKey(kKeyZ));
  SetEditMode(true);
  // Shift is not in the list because it writes chords. With these three the key stays free for
  // shortcuts, so it has to be refused and not written as a note.
  for (const int32_t modifier : {kKeyModifierControl, kKeyModifierAlt, kKeyModifierWinKey}) {
    EXPECT_FALSE(PianoKey(kKeyZ, modifier)) << modifier;
  }
  // Checked once at the end, so it covers every refused key above: neither a missing focus, nor
  // edit mode off, nor a modifier may record a step or move the cursor.
  EXPECT_EQ(StepCount(), 0);
  EXPECT_EQ(NoteAt(0), kPatternLineNoteEmpty);
  EXPECT_EQ(View().CursorLine(), 0);
}

TEST_F(InstrumentPhraseEditorViewTest, WithoutAPhraseNothingHappens) {
  Generator().SetSelectedPhraseIndex(-1);
  ASSERT_EQ(View().Phrase(), nullptr);
  EXPECT_FALSE(PianoKey(kKeyZ));
  EXPECT_FALSE(EditKey(kKey3));
  View().SetCursorLine(5, 1);
  View().AddNoteOffRow();
  View().InsertLineInColumn();
  View().JumpToNextColumn();
  View().IncreaseNumberOfColumns();
  EXPECT_EQ(View().CursorLine(), 0);
  EXPECT_EQ(View().PhraseLength(), 0);
  EXPECT_EQ(StepCount(), 0);
  EXPECT_FALSE(Content().IsShownInTree());
}

}  // namespace velmora
