#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "editors/phrase/PatternLineEditorTestSupport.h"
#include "editors/phrase/grid/InstrumentPhraseGridView.h"
#include "editors/phrase/keymap/InstrumentPhraseMapAndPianoView.h"
#include "editors/phrase/keymap/InstrumentPhraseMapView.h"
#include "editors/phrase/keymap/PhraseKeymapFixture.h"
#include "editors/small_views/PianoView.h"
#include "foundation/system/Messages.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/GuiEventTarget.h"
#include "gui/views/ViewTestSupport.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentPhraseMap.h"
#include "model/instrument/VelmoraInstrument.h"
#include "support/TestText.h"

namespace velmora {

using VelmoraTest::Utf8;

TEST_F(PhraseKeymapTest, BoxesCoverTheirKeysOverTheWholeHeight) {
  struct TCase {
    int32_t mWidth;
    int mStart, mEnd;
    int32_t mX, mBoxWidth;
  };
  // Pixels round half away from zero: at 1000 a key is 8.33 wide.
  const TCase cases[] = {
      {1200, 0, 11, 0, 120},  {1200, 36, 47, 360, 120}, {1200, 60, 60, 600, 10},
      {1200, 108, 119, 1080, 120}, {1000, 1, 2, 8, 17}, {1000, 3, 3, 25, 8},
      {1000, 119, 119, 992, 8},
  };
  for (const TCase& c : cases) {
    Gesture([&] {
      while (Map().MappingCount() > 0) Map().RemovePhrase(0);
    });
    Keymap().SetSize(c.mWidth, kHeight);
    MapRanges({{c.mStart, c.mEnd}});
    ASSERT_EQ(Keymap().MappingViews().Count(), 1);
    EXPECT_EQ(Keymap().MappingViews()[0]->AbsoluteRect(),
              (TRect{kLeft + c.mX, kTop, c.mBoxWidth, kHeight}))
        << c.mWidth << " " << c.mStart << ".." << c.mEnd;
  }
  // A resize lays the boxes out anew.
  Keymap().SetSize(600, kHeight);
  EXPECT_EQ(Keymap().MappingViews()[0]->AbsoluteRect(), (TRect{kLeft + 595, kTop, 5, kHeight}));
}

// While an edge is held its note shows beside it, inside the row near its
// ends; the insert marker shows the note a drop would map.
TEST_F(PhraseKeymapTest, NoteLabelsBesideHeldEdgesAndTheInsertMarker) {
  using ViewTest::TViewRig;
  using TLabels = std::vector<std::pair<int32_t, std::string>>;
  const auto labels = [&] {
    TLabels found;
    for (const TView::TNoteLabel& label : Keymap().NoteLabels()) {
      EXPECT_EQ(label.mRect.mWidth, TView::kNoteLabelWidth);
      EXPECT_EQ(label.mRect.mHeight, kHeight);
      found.emplace_back(label.mRect.mX - kLeft, Utf8(label.mText));
    }
    return found;
  };
  MapRanges({{1, 11}, {48, 59}, {108, 118}});
  struct TCase {
    int mBox;
    bool mRight;
    TLabels mLabels;
  };
  const TCase cases[] = {
      {1, false, {{480 - 29, "C-4"}}}, {1, true, {{600 + 4, "B-4"}}},
      {0, false, {{10 + 5, "C#0"}}},   {2, true, {{1190 + 4 - 34, "A#9"}}},
  };
  for (const TCase& c : cases) {
    const TPoint from = c.mRight ? RightEdgeOf(c.mBox) : LeftEdgeOf(c.mBox);
    TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, from);
    TViewRig::Mouse(kMouseLeftDown, mpWindow.Get(), false, from);
    // Past the drag threshold, still on the edge's own key.
    const TPoint held{from.mX + (c.mRight ? -5 : 5), from.mY};
    TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, held);
    EXPECT_EQ(labels(), c.mLabels) << c.mBox << " " << c.mRight;
    TViewRig::Mouse(kMouseLeftUp, mpWindow.Get(), false, held);
    EXPECT_EQ(labels(), TLabels{});
  }
  EXPECT_EQ(Ranges(), (TRanges{{1, 11}, {48, 59}, {108, 118}}));
  ASSERT_TRUE(DragPhrase(Map().MappingAt(0)->Phrase(), 30, false));
  EXPECT_EQ(labels(), (TLabels{{300 - 1 - 29, "F#2"}}));
  Keymap().OnDragLeave(0, 0, nullptr);
  EXPECT_EQ(labels(), TLabels{});
}

TEST_F(PhraseKeymapTest, BoxesFollowTheMapAndItsMode) {
  MapRanges({{0, 11}, {24, 35}});
  EXPECT_EQ(Keymap().MappingViews().Count(), 2);
  EXPECT_EQ(Utf8(Keymap().MappingViews()[1]->Caption()),
            Utf8(Map().MappingAt(1)->Phrase()->ShortDisplayName()));
  Gesture([&] { Map().MappingAt(1)->SetNoteRange(TRange<int>{48, 50}); });
  EXPECT_EQ(Keymap().MappingViews()[1]->AbsoluteRect(), (TRect{kLeft + 480, kTop, 30, kHeight}));
  // A renamed phrase relabels its box; another phrase index too.
  Gesture([&] { Map().MappingAt(1)->Phrase()->Name() = VelmoraTest::Text("Lead"); });
  EXPECT_EQ(Utf8(Keymap().MappingViews()[1]->Caption()),
            Utf8(Map().MappingAt(1)->Phrase()->ShortDisplayName()));
  Gesture([&] { Map().MappingAt(1)->PhraseIndex() = 0; });
  EXPECT_EQ(Utf8(Keymap().MappingViews()[1]->Caption()),
            Utf8(Generator().PhraseAt(0)->ShortDisplayName()));
  // Only Keymap mode shows boxes.
  Gesture([&] {
    Generator().PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kSelective);
  });
  EXPECT_EQ(Keymap().MappingViews().Count(), 0);
  EXPECT_TRUE(Keymap().IsEditingLocked());
  mpSong->Undo();
  EXPECT_EQ(Keymap().MappingViews().Count(), 2);
  EXPECT_FALSE(Keymap().IsEditingLocked());
}

TEST_F(PhraseKeymapTest, SelectionKeysWithoutACurrentMapping) {
  using K = TView::TMoveKind;
  struct TCase {
    K mKind;
    bool mCursor;
    std::string mStates;
  };
  const TCase cases[] = {
      {K::kMoveFirst, false, "c--"},           {K::kMoveLast, false, "--c"},
      {K::kMoveSelectionPrevious, false, "--c"}, {K::kMoveSelectionNext, false, "c--"},
      {K::kMovePrevious, true, "---"},         {K::kMoveNext, true, "c--"},
      {K::kMoveFirst, true, "c--"},            {K::kMoveLast, true, "--c"},
  };
  MapRanges({{0, 11}, {24, 35}, {48, 59}});
  for (const TCase& c : cases) {
    Keymap().DeselectAll();
    ASSERT_EQ(Map().SelectedMappingIndex(), -1);
    if (c.mCursor) {
      Keymap().MoveCursor(c.mKind);
    } else {
      Keymap().MoveSelection(c.mKind);
    }
    EXPECT_EQ(States(), c.mStates) << int(c.mKind) << " " << c.mCursor;
    EXPECT_EQ(Map().SelectedMappingIndex(), int(c.mStates.find('c')) < 0 ? -1 : int(c.mStates.find('c')));
  }
}

TEST_F(PhraseKeymapTest, ClicksSelectAndShiftSelectsByStartNotes) {
  MapRanges({{0, 11}, {24, 35}, {48, 59}, {72, 83}});
  ClickAt(50);
  EXPECT_EQ(States(), "--c-");
  EXPECT_EQ(Map().SelectedMappingIndex(), 2);
  EXPECT_EQ(Generator().SelectedPhrase(), Map().MappingAt(2)->Phrase());
  // Shift: the boxes starting from the clicked one's start to the current
  // one's, the current kept.
  ClickAt(5, kMouseFlagShift);
  EXPECT_EQ(States(), "ssc-");
  EXPECT_EQ(Map().SelectedMappingIndex(), 2);
  Keymap().SelectAll();
  EXPECT_EQ(States(), "sscs");
  // A click on a box of the selection selects it alone on release.
  ClickAt(74);
  EXPECT_EQ(States(), "---c");
  // Free keys change nothing.
  ClickAt(65);
  EXPECT_EQ(States(), "---c");
  // Shift held on the keys: the range runs from the anchor.
  Keymap().SetShiftHeld(true);
  Keymap().MoveSelection(TView::kMoveSelectionPrevious);
  Keymap().MoveSelection(TView::kMoveSelectionPrevious);
  EXPECT_EQ(States(), "-css");
  Keymap().SetShiftHeld(false);
  Keymap().MoveSelection(TView::kMoveSelectionNext);
  EXPECT_EQ(States(), "--c-");
}

TEST_F(PhraseKeymapTest, DoubleClickMapsANewPhraseOverTheOctave) {
  const int phrases = Generator().PhraseCount();
  // E-3 on an empty keymap: the initial phrase over C-3 .. B-3.
  DoubleClickAt(40);
  EXPECT_EQ(Ranges(), (TRanges{{36, 47}}));
  EXPECT_EQ(BaseNotes(), (std::vector<int>{36}));
  EXPECT_EQ(States(), "c");
  EXPECT_EQ(StepCount(), 1);
  EXPECT_EQ(LastStepName(), "Create Initial Phrase");
  mpSong->Undo();
  EXPECT_EQ(Ranges(), TRanges{});
  EXPECT_EQ(Generator().PhraseCount(), phrases);
  Settle();

  // Between mappings ending at D-3 and starting at A-3: D#-3 .. G#-3.
  MapRanges({{26, 38}, {45, 50}});
  const int mapped = Generator().PhraseCount();
  DoubleClickAt(40);
  EXPECT_EQ(Ranges(), (TRanges{{26, 38}, {39, 44}, {45, 50}}));
  EXPECT_EQ(BaseNotes()[1], 39);
  EXPECT_EQ(Generator().PhraseCount(), mapped + 1);
  EXPECT_EQ(Map().MappingAt(1)->Phrase(), Generator().PhraseAt(mapped));
  EXPECT_EQ(States(), "-c-");
  EXPECT_EQ(StepCount(), 1);
  mpSong->Undo();
  EXPECT_EQ(Ranges(), (TRanges{{26, 38}, {45, 50}}));
  EXPECT_EQ(Generator().PhraseCount(), mapped);
  EXPECT_EQ(Keymap().MappingViews().Count(), 2);
}

TEST_F(PhraseKeymapTest, InsertFillsTheGapAfterTheCurrentMapping) {
  MapRanges({{0, 11}, {48, 59}, {60, 71}});
  const int phrases = Generator().PhraseCount();
  Keymap().SelectMapping(Map().MappingAt(0), true);
  Settle();
  Gesture([&] { Keymap().InsertMapping(); });
  EXPECT_EQ(Ranges(), (TRanges{{0, 11}, {12, 47}, {48, 59}, {60, 71}}));
  EXPECT_EQ(States(), "-c--");
  EXPECT_EQ(Generator().PhraseCount(), phrases + 1);
  EXPECT_EQ(StepCount(), 1);
  mpSong->Undo();
  EXPECT_EQ(Ranges(), (TRanges{{0, 11}, {48, 59}, {60, 71}}));
  EXPECT_EQ(Generator().PhraseCount(), phrases);
}

TEST_F(PhraseKeymapTest, EditsRefusedWithoutRoomOrWhileLocked) {
  MapRanges({{0, 11}, {12, 23}, {48, 59}});
  Keymap().SelectMapping(Map().MappingAt(0), true);
  Settle();
  const TRanges ranges = Ranges();
  // No free key after the current mapping.
  Gesture([&] { Keymap().InsertMapping(); });
  // A double click on a box maps nothing.
  DoubleClickAt(5);
  // Locked: nothing made, but clicks still select.
  Keymap().SetEditingLocked(true);
  DoubleClickAt(30);
  Keymap().SelectMapping(Map().MappingAt(1), true);
  Gesture([&] { Keymap().InsertMapping(); });
  Gesture([&] { Keymap().DeleteMappings(); });
  ClickAt(50);
  EXPECT_EQ(States(), "--c");
  EXPECT_EQ(Ranges(), ranges);
  EXPECT_EQ(StepCount(), 0);
  EXPECT_TRUE(mMessages.empty());
}

TEST_F(PhraseKeymapTest, NoPhrasePastTheInstrumentsLimit) {
  MapRanges({{0, 11}});
  Gesture([&] {
    while (Generator().PhraseCount() < TInstrumentPhraseGridContentView::kMaxPhrases) {
      Generator().InsertPhrase(Generator().PhraseCount());
    }
  });
  Keymap().SelectMapping(Map().MappingAt(0), true);
  Settle();
  Gesture([&] { Keymap().InsertMapping(); });
  DoubleClickAt(40);
  EXPECT_EQ(Ranges(), (TRanges{{0, 11}}));
  EXPECT_EQ(Generator().PhraseCount(), TInstrumentPhraseGridContentView::kMaxPhrases);
  EXPECT_EQ(StepCount(), 0);
  const std::string warning =
      "1: Sorry, only up to 126 phrases are supported per instrument. Please remove a phrase "
      "first.";
  EXPECT_EQ(mMessages, (std::vector<std::string>{warning, warning}));
}

TEST_F(PhraseKeymapTest, DeleteRemovesMappingsNotPhrases) {
  MapRanges({{0, 11}, {24, 35}, {48, 59}});
  const int phrases = Generator().PhraseCount();
  Keymap().SelectMapping(Map().MappingAt(0), true);
  ClickAt(50, kMouseFlagShift);
  Settle();
  Gesture([&] { Keymap().DeleteMappings(); });
  EXPECT_EQ(Ranges(), TRanges{});
  EXPECT_EQ(Keymap().MappingViews().Count(), 0);
  EXPECT_EQ(Generator().PhraseCount(), phrases);
  EXPECT_EQ(StepCount(), 1);
  mpSong->Undo();
  EXPECT_EQ(Ranges(), (TRanges{{0, 11}, {24, 35}, {48, 59}}));
}

TEST_F(PhraseKeymapTest, EdgeDragsStopAtNeighboursAndOwnEdges) {
  // C-4 .. B-4 with the next mapping at E-5: the right edge stops at D#-5.
  MapRanges({{48, 59}, {64, 70}});
  ClickAt(50);
  Settle();
  Drag(RightEdgeOf(0), AtNote(80));
  EXPECT_EQ(Ranges(), (TRanges{{48, 63}, {64, 70}}));
  EXPECT_EQ(StepCount(), 1);
  mpSong->Undo();
  EXPECT_EQ(Ranges(), (TRanges{{48, 59}, {64, 70}}));
  Settle();
  // The left edge past the own end leaves one key at the end.
  Drag(LeftEdgeOf(0), AtNote(62));
  EXPECT_EQ(Ranges(), (TRanges{{59, 59}, {64, 70}}));
  EXPECT_EQ(States(), "c-");
}

TEST_F(PhraseKeymapTest, EdgeDragMovesEverySelectedMappingAsOneStep) {
  MapRanges({{0, 11}, {14, 20}, {36, 47}, {52, 60}});
  ClickAt(38);
  ClickAt(2, kMouseFlagShift);
  EXPECT_EQ(States(), "ssc-");
  Settle();
  // Ends move right by five: 11 stops below 14, 20 goes to 25, 47 stops
  // below 52.
  Drag(RightEdgeOf(2), AtNote(52));
  EXPECT_EQ(Ranges(), (TRanges{{0, 13}, {14, 25}, {36, 51}, {52, 60}}));
  EXPECT_EQ(StepCount(), 1);
  EXPECT_EQ(States(), "ssc-") << "a drag that changed something keeps the selection";
  mpSong->Undo();
  EXPECT_EQ(Ranges(), (TRanges{{0, 11}, {14, 20}, {36, 47}, {52, 60}}));
}

TEST_F(PhraseKeymapTest, DuplicateClonesMappingsAndPhrasesAfterTheSelection) {
  MapRanges({{48, 59}, {60, 71}});
  Gesture([&] {
    Map().MappingAt(0)->Phrase()->Name() = VelmoraTest::Text("Lead");
    Map().MappingAt(1)->Phrase()->Name() = VelmoraTest::Text("Bass");
    Map().MappingAt(1)->TriggerOptions().BaseNote() = 65;
    Map().MappingAt(1)->TriggerOptions().Loop() = false;
    Map().MappingAt(1)->Phrase()->SetNumberOfLines(7);
  });
  ClickAt(50);
  ClickAt(62, kMouseFlagShift);
  Settle();
  const int phrases = Generator().PhraseCount();
  Gesture([&] { Keymap().DuplicateMappings(); });
  EXPECT_EQ(Ranges(), (TRanges{{48, 59}, {60, 71}, {72, 83}, {84, 95}}));
  EXPECT_EQ(PhraseNames(), (std::vector<std::string>{"Lead", "Bass", "#Lead", "#Bass"}));
  EXPECT_EQ(BaseNotes()[3], 65 + 24);
  EXPECT_FALSE(Map().MappingAt(3)->TriggerOptions().Loop().Value());
  EXPECT_EQ(Map().MappingAt(3)->Phrase()->NumberOfLines(), 7);
  EXPECT_NE(Map().MappingAt(3)->Phrase(), Map().MappingAt(1)->Phrase());
  EXPECT_EQ(Generator().PhraseCount(), phrases + 2);
  EXPECT_EQ(States(), "--cs");
  EXPECT_EQ(StepCount(), 1);
  mpSong->Undo();
  EXPECT_EQ(Ranges(), (TRanges{{48, 59}, {60, 71}}));
  EXPECT_EQ(Generator().PhraseCount(), phrases);
}

TEST_F(PhraseKeymapTest, DuplicateRefusedWithoutRoom) {
  struct TCase {
    TRanges mRanges;
    int mPhrases;  // made in all before the duplicate
    std::string mMessage;
  };
  const std::string keys = "0: Couldn't clone, not enough space.";
  const std::string limit =
      "1: Sorry, only up to 126 phrases are supported per instrument. Please remove a phrase "
      "first.";
  const TCase cases[] = {
      {{{48, 59}, {71, 80}}, 0, keys},   // 11 keys free after 12
      {{{108, 119}}, 0, keys},           // nothing after the last key
      {{{48, 59}}, 126, limit},          // the instrument is full
  };
  for (const TCase& c : cases) {
    Gesture([&] {
      while (Map().MappingCount() > 0) Map().RemovePhrase(0);
    });
    MapRanges(c.mRanges);
    Gesture([&] {
      while (Generator().PhraseCount() < c.mPhrases) Generator().InsertPhrase(0);
    });
    Keymap().SelectMapping(Map().MappingAt(0), true);
    Settle();
    mMessages.clear();
    const int phrases = Generator().PhraseCount();
    Gesture([&] { Keymap().DuplicateMappings(); });
    EXPECT_EQ(Ranges(), c.mRanges);
    EXPECT_EQ(Generator().PhraseCount(), phrases);
    EXPECT_EQ(StepCount(), 0);
    EXPECT_EQ(mMessages, std::vector<std::string>{c.mMessage});
  }
}

TEST_F(PhraseKeymapTest, GridPhraseDropPositions) {
  MapRanges({{0, 11}, {48, 59}, {64, 70}, {71, 80}});
  TInstrumentPhrase* phrase = Map().MappingAt(0)->Phrase();
  const std::pair<int, int> cases[] = {
      {30, 30},   // free keys
      {50, 47},   // lower half: just before the mapping
      {56, 60},   // upper half: right after it
      {66, 63},   // lower half with a free key before it
      {73, -1},   // lower half of a mapping right after its neighbour
      {76, 81},   // upper half of the last mapping
      {100, 100},
  };
  for (const auto& [over, note] : cases) {
    ASSERT_TRUE(DragPhrase(phrase, over, false));
    EXPECT_EQ(Keymap().InsertNote(), note) << over;
  }
  Keymap().OnDragLeave(0, 0, nullptr);
  EXPECT_EQ(Keymap().InsertNote(), -1);
}

TEST_F(PhraseKeymapTest, GridPhraseDropMapsItAfterTheMappingBelow) {
  // Upper half of C-4 .. B-4 with the next mapping at E-5: C-5 .. D#-5
  // with base C-5; the phrase leaves its mapping at C-0.
  MapRanges({{0, 11}, {48, 59}, {64, 70}});
  TInstrumentPhrase* phrase = Map().MappingAt(0)->Phrase();
  const int phrases = Generator().PhraseCount();
  ASSERT_TRUE(DragPhrase(phrase, 56, true));
  EXPECT_EQ(Ranges(), (TRanges{{48, 59}, {60, 63}, {64, 70}}));
  EXPECT_EQ(BaseNotes()[1], 60);
  EXPECT_EQ(Map().MappingAt(1)->Phrase(), phrase);
  EXPECT_EQ(States(), "-c-");
  EXPECT_EQ(Generator().PhraseCount(), phrases);
  EXPECT_EQ(Keymap().InsertNote(), -1);
  EXPECT_EQ(StepCount(), 1);
  mpSong->Undo();
  EXPECT_EQ(Ranges(), (TRanges{{0, 11}, {48, 59}, {64, 70}}));
  EXPECT_EQ(Map().MappingAt(0)->Phrase(), phrase);
}

TEST_F(PhraseKeymapTest, GridPhraseDropsRefused) {
  MapRanges({{0, 11}, {12, 23}});
  TInstrumentPhrase* phrase = Map().MappingAt(0)->Phrase();
  // No position: nothing changes.
  ASSERT_TRUE(DragPhrase(phrase, 13, true));
  EXPECT_EQ(Keymap().InsertNote(), -1);
  EXPECT_EQ(Ranges(), (TRanges{{0, 11}, {12, 23}}));
  // A phrase of no instrument here.
  TPtr<TInstrumentPhrase> stray(new TInstrumentPhrase());
  EXPECT_FALSE(DragPhrase(stray.Get(), 60, true));
  // Locked.
  Keymap().SetEditingLocked(true);
  EXPECT_FALSE(DragPhrase(phrase, 60, true));
  EXPECT_EQ(Ranges(), (TRanges{{0, 11}, {12, 23}}));
  EXPECT_EQ(StepCount(), 0);
}

// The drop position went while the drag hovered (the map changed under
// it): the phrase still leaves its earlier mapping, nothing new is mapped.
TEST_F(PhraseKeymapTest, GridPhraseDropOnAPositionTheMapCannotTake) {
  MapRanges({{0, 11}, {12, 23}, {48, 59}});
  TInstrumentPhrase* phrase = Map().MappingAt(2)->Phrase();
  const int phrases = Generator().PhraseCount();
  ASSERT_TRUE(DragPhrase(phrase, 30, false));
  ASSERT_EQ(Keymap().InsertNote(), 30);
  Gesture([&] { Map().MappingAt(1)->SetNoteRange(TRange<int>{12, 47}); });
  const int steps = StepCount();
  TList<TPtr<TInstrumentPhrase>> dragged;
  dragged.Append(TPtr<TInstrumentPhrase>(phrase));
  TPtr<TInstrumentPhraseDragContent> content(
      new TInstrumentPhraseDragContent(mpFrame.Get(), TDragContent::TDragImages(), dragged));
  Gesture([&] { Keymap().OnDrop(XOfNote(30), kTop + 5, content.Get(), 0); });
  EXPECT_EQ(Ranges(), (TRanges{{0, 11}, {12, 47}}));
  EXPECT_EQ(Generator().PhraseCount(), phrases);
  EXPECT_GE(Generator().IndexOfPhrase(phrase), 0);
  EXPECT_EQ(Keymap().InsertNote(), -1);
  EXPECT_EQ(StepCount(), steps + 1);
  mpSong->Undo();
  EXPECT_EQ(Ranges(), (TRanges{{0, 11}, {12, 47}, {48, 59}}));
  EXPECT_EQ(Map().MappingAt(2)->Phrase(), phrase);
}

// The keymap's fixture with the skin's images decoded from files, for the
// piano's keys.
class PhraseKeymapPianoTest : public PhraseKeymapTest {
 protected:
  SkinRig::TImageFilePort mPort;
};

// In Keymap mode the piano marks the current mapping's base note, not its
// phrase's own, and no key without a current mapping.
TEST_F(PhraseKeymapPianoTest, ThePianoMarksTheCurrentMappingsBaseNote) {
  mpWindow->Impl()->SetClientSize(TSurfaceSize{kWidth + 20, 200});
  const TPtr<TInstrumentPhraseMapAndPianoContentView> content(new TInstrumentPhraseMapAndPianoContentView(mpSong.Get()));
  content->SetPosition(kLeft, kTop + kHeight + 10);
  mpFrame->AddChild(content);
  MapRanges({{0, 11}, {48, 59}});
  Gesture([&] {
    Map().MappingAt(1)->TriggerOptions().BaseNote() = 50;
    Map().MappingAt(1)->Phrase()->TriggerOptions().BaseNote() = 40;
  });
  const auto marked = [&] {
    mRig.Draw(mpWindow.Get());
    std::vector<int> notes;
    for (int note = 0; note < 120; ++note) {
      if (content->Piano().KeyOf(note)->IsMarked()) notes.push_back(note);
    }
    return notes;
  };
  EXPECT_EQ(marked(), std::vector<int>{});
  Keymap().SelectMapping(Map().MappingAt(1), true);
  EXPECT_EQ(marked(), std::vector<int>{50});
  Gesture([&] { Map().MappingAt(1)->TriggerOptions().BaseNote() = 52; });
  EXPECT_EQ(marked(), std::vector<int>{52});
  Keymap().DeselectAll();
  EXPECT_EQ(marked(), std::vector<int>{});
  mpFrame->RemoveChild(content.Get());
}

// The keymap row over the piano: Keymap mode only, and without phrases
// only while the full editor shows the phrase editor.
TEST_F(PhraseKeymapPianoTest, TheKeymapRowShowsInKeymapModeWithPhrasesOrTheEditor) {
  using TMode = TInstrumentTypes::TPhrasePlaybackMode;
  struct TCase {
    TMode mMode;
    int mPhrases;
    bool mEditor;
    bool mPhraseEditor;
    bool mShown;
  };
  const TCase cases[] = {
      {TMode::kKeymap, 1, false, false, true},  {TMode::kKeymap, 0, false, false, false},
      {TMode::kKeymap, 0, false, true, false},  {TMode::kKeymap, 0, true, false, false},
      {TMode::kKeymap, 0, true, true, true},    {TMode::kSelective, 1, true, true, false},
      {TMode::kSelective, 0, false, false, false}, {TMode::kOff, 1, true, true, false},
  };
  const TPtr<TInstrumentPhraseMapAndPianoContentView> content(new TInstrumentPhraseMapAndPianoContentView(mpSong.Get()));
  mpFrame->AddChild(content);
  const TPtr<TInstrumentPhrase> keep(mpPhrase);
  TVelmoraInstrument& instrument = static_cast<TVelmoraInstrument&>(*mpSong->Instrument(0));
  for (const TCase& c : cases) {
    Gesture([&] {
      while (Generator().PhraseCount() > c.mPhrases) Generator().DeletePhrase(0);
      while (Generator().PhraseCount() < c.mPhrases) Generator().InsertPhrase(0);
      Generator().PlaybackMode().SetEnumValue(c.mMode);
      instrument.PhraseEditorVisible() = c.mPhraseEditor;
    });
    content->UpdateMapVisibility(c.mEditor);
    EXPECT_EQ(content->MapView().IsVisible(), c.mShown) << &c - cases;
  }
  mpFrame->RemoveChild(content.Get());
  UsePhrase(Generator().PhraseAt(0));
}

TEST_F(PhraseKeymapTest, StatusTextsWhileNoBoxShows) {
  using TMode = TInstrumentTypes::TPhrasePlaybackMode;
  struct TCase {
    TMode mMode;
    int mPhrases;
    int mSelected;
    bool mLocked;
    std::string mText;
  };
  const TCase cases[] = {
      {TMode::kOff, 1, 0, false, "Phrase playback disabled."},
      {TMode::kSelective, 0, -1, false, "No phrases present."},
      {TMode::kSelective, 1, 0, false, "Phrase 01 - Single playback mode."},
      {TMode::kSelective, 12, 11, true, "Phrase 12 - Single playback mode."},
      {TMode::kSelective, 2, -1, false, "No phrase selected - Single playback mode."},
      {TMode::kKeymap, 1, 0, false, "Drag and drop phrases from grid here."},
      {TMode::kKeymap, 0, -1, false, "No phrases present - double-click to create and map."},
      {TMode::kKeymap, 1, 0, true, "No phrases mapped - Open editor to create mappings."},
      {TMode::kKeymap, 0, -1, true, "No phrases present - Open editor to create mappings."},
  };
  // The fixture still listens to its phrase.
  const TPtr<TInstrumentPhrase> keep(mpPhrase);
  for (const TCase& c : cases) {
    Gesture([&] {
      while (Generator().PhraseCount() > c.mPhrases) Generator().DeletePhrase(0);
      while (Generator().PhraseCount() < c.mPhrases) Generator().InsertPhrase(0);
      Generator().SetSelectedPhraseIndex(c.mSelected);
      Generator().PlaybackMode().SetEnumValue(c.mMode);
    });
    Keymap().SetEditingLocked(c.mLocked);
    EXPECT_EQ(Utf8(Keymap().StatusText()), c.mText) << c.mText;
  }
  // A box hides the text.
  Gesture([&] { Generator().PlaybackMode().SetEnumValue(TMode::kKeymap); });
  Keymap().SetEditingLocked(false);
  MapRanges({{0, 11}});
  EXPECT_EQ(Utf8(Keymap().StatusText()), "");
  UsePhrase(Generator().PhraseAt(0));
}

// The row as a user sees it: boxes with their phrase names, the current
// one brightest; then the empty row's text.
TEST_F(PhraseKeymapTest, RowScreenshots) {
  mpFrame->RemoveChild(mpKeymap.Get());
  mpWindow->Impl()->SetClientSize(TSurfaceSize{620, 60});
  TPtr<TInstrumentPhraseMapView> row(new TInstrumentPhraseMapView(mpSong.Get()));
  row->SetPosition(10, 10);
  row->SetSize(600, 40);
  mpFrame->AddChild(row);
  EXPECT_EQ(row->ContainerView().AbsoluteRect(), (TRect{12, 12, 596, 36}));
  const auto shot = [&](const std::string& name) {
    TMemorySurface* surface = mRig.Draw(mpWindow.Get());
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "phrase-keymap", name).empty());
  };
  shot("empty-keymap");
  MapRanges({{24, 35}, {36, 47}, {60, 83}, {96, 99}});
  row->ContainerView().SelectMapping(Map().MappingAt(1), true);
  row->ContainerView().SelectMapping(Map().MappingAt(2), false);
  shot("mappings");
  // A grid phrase held over free keys shows where it lands.
  TList<TPtr<TInstrumentPhrase>> phrases;
  phrases.Append(TPtr<TInstrumentPhrase>(Map().MappingAt(0)->Phrase()));
  TPtr<TInstrumentPhraseDragContent> content(
      new TInstrumentPhraseDragContent(mpFrame.Get(), TDragContent::TDragImages(), phrases));
  row->ContainerView().OnDragOver(12 + 50 * 596 / 120, 30, content.Get());
  EXPECT_EQ(row->ContainerView().InsertNote(), 50);
  ASSERT_EQ(row->ContainerView().NoteLabels().size(), 1u);
  EXPECT_EQ(Utf8(row->ContainerView().NoteLabels()[0].mText), "D-4");
  shot("drop-marker");
  row->ContainerView().OnDragLeave(0, 0, content.Get());
  // A double click on free keys calls the owner's handler and maps there.
  int calls = 0;
  row->SetDoubleClickHandler([&](const TPoint&, TInstrumentPhraseMapView*) { ++calls; });
  const int32_t x = 12 + 90 * 596 / 120;
  Gesture([&] {
    mpFrame->HandleMouseEvent(x, 30, kMouseLeftDoubleClick, kMouseFlagLeftHeld);
    mpFrame->HandleMouseEvent(x, 30, kMouseLeftUp, 0);
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Ranges(), (TRanges{{24, 35}, {36, 47}, {60, 83}, {84, 95}, {96, 99}}));
  row->SetEditingLocked(true);
  Gesture([&] {
    mpFrame->HandleMouseEvent(x + 100, 30, kMouseLeftDoubleClick, kMouseFlagLeftHeld);
    mpFrame->HandleMouseEvent(x + 100, 30, kMouseLeftUp, 0);
  });
  EXPECT_EQ(calls, 1);
  Gesture([&] { Generator().PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kSelective); });
  shot("single-playback");
  mpFrame->RemoveChild(row.Get());
}

// Edge cursors: none for an edge of a one-key mapping with no free key
// beside it, none at all while locked.
TEST_F(PhraseKeymapTest, HandleCursorsOfOneKeyMappings) {
  struct TCase {
    TRanges mRanges;
    int32_t mLeft, mRight;
  };
  for (const TCase& c : {TCase{{{24, 35}, {36, 36}, {37, 47}}, -1, -1},
                         TCase{{{24, 35}, {38, 38}, {39, 47}}, 19, -1},
                         TCase{{{24, 35}, {36, 36}, {40, 47}}, -1, 19},
                         TCase{{{24, 35}, {36, 37}, {38, 47}}, 19, 19}}) {
    Gesture([&] {
      while (Map().MappingCount() > 0) Map().RemovePhrase(0);
    });
    MapRanges(c.mRanges);
    const TInstrumentPhraseMappingView& box = *Keymap().MappingViews()[1];
    EXPECT_EQ(box.CursorForHandle(kDragBoxLeftEdge), c.mLeft) << c.mRanges[1].first;
    EXPECT_EQ(box.CursorForHandle(kDragBoxRightEdge), c.mRight) << c.mRanges[1].first;
    EXPECT_EQ(box.CursorForHandle(kDragBoxBody), 15);
  }
  Keymap().SetEditingLocked(true);
  EXPECT_EQ(Keymap().MappingViews()[1]->CursorForHandle(kDragBoxBody), -1);
  EXPECT_EQ(Keymap().MappingViews()[0]->CursorForHandle(kDragBoxRightEdge), -1);
}

// A box meeting the insert marker gives way to it while the drag is over
// the row, and takes its keys again when it leaves.
TEST_F(PhraseKeymapTest, BoxesGiveWayToTheInsertMarker) {
  MapRanges({{24, 35}, {37, 47}});
  TInstrumentPhrase* phrase = Map().MappingAt(0)->Phrase();
  Gesture([&] { Generator().InsertPhrase(Generator().PhraseCount()); });
  phrase = Generator().PhraseAt(Generator().PhraseCount() - 1);
  ASSERT_TRUE(DragPhrase(phrase, 36, false));
  EXPECT_EQ(Keymap().InsertNote(), 36);
  // The marker covers pixels 359 and 360 of the row: the left box ends
  // three pixels short.
  EXPECT_EQ(Keymap().MappingViews()[0]->AbsoluteRect(), (TRect{kLeft + 240, kTop, 117, kHeight}));
  EXPECT_EQ(Keymap().MappingViews()[1]->AbsoluteRect(), (TRect{kLeft + 370, kTop, 110, kHeight}));
  Keymap().OnDragLeave(0, 0, nullptr);
  EXPECT_EQ(Keymap().MappingViews()[0]->AbsoluteRect(), (TRect{kLeft + 240, kTop, 120, kHeight}));
}

// The current mapping's base note carries a dot when it tracks keys.
TEST_F(PhraseKeymapTest, TheBaseNoteDotFollowsKeyTracking) {
  MapRanges({{24, 35}});
  Keymap().SelectMapping(Map().MappingAt(0), true);
  TInstrumentPhraseTriggerOptions& options = Map().MappingAt(0)->TriggerOptions();
  Gesture([&] {
    options.BaseNote() = 33;
    options.KeyTracking().SetEnumValue(TInstrumentTypes::TPhraseKeyTrackingMode::kTranspose);
  });
  // A white key: half-way down the row's keys, right of the caption.
  const int32_t h = kHeight - 2;
  const TPoint dot{kLeft + 33 * 10 + 5, kTop + h - h / 2};
  const TPoint beside{kLeft + 31 * 10 + 5, dot.mY};
  const auto pixels = [&] {
    mpFrame->RefreshRecursive();
    TMemorySurface* surface = mRig.Draw(mpWindow.Get());
    return std::make_pair(surface->Pixel(dot), surface->Pixel(beside));
  };
  auto [atDot, besideDot] = pixels();
  EXPECT_TRUE(atDot.IsDarkerThan(besideDot));
  Gesture([&] {
    options.KeyTracking().SetEnumValue(TInstrumentTypes::TPhraseKeyTrackingMode::kNone);
  });
  std::tie(atDot, besideDot) = pixels();
  EXPECT_EQ(atDot, besideDot);
}

// The frames by state: the current box's outline stands out more than an
// unselected one's, and a hover strengthens the unselected outline.
TEST_F(PhraseKeymapTest, FramesFollowTheStateAndTheHover) {
  MapRanges({{24, 35}, {48, 59}});
  Keymap().SelectMapping(Map().MappingAt(0), true);
  // A pixel on each box's top outline, away from the corners and caption.
  const auto outline = [&](int box) {
    mpFrame->RefreshRecursive();
    TMemorySurface* surface = mRig.Draw(mpWindow.Get());
    const TRect inner = Keymap().MappingViews()[box]->InnerRect();
    return surface->Pixel(TPoint{inner.mX + inner.mWidth - 20, inner.mY});
  };
  const TColor edge = Keymap().MappingViews()[0]->FrameColor();
  const auto distance = [&](const TColor& c) {
    return std::abs(c.mRed - edge.mRed) + std::abs(c.mGreen - edge.mGreen) +
           std::abs(c.mBlue - edge.mBlue);
  };
  const TColor current = outline(0);
  const TColor unselected = outline(1);
  EXPECT_LT(distance(current), distance(unselected));
  ViewTest::TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, AtNote(52));
  EXPECT_TRUE(Keymap().MappingViews()[1]->IsHighlighted());
  EXPECT_LT(distance(outline(1)), distance(unselected));
}

}  // namespace velmora
