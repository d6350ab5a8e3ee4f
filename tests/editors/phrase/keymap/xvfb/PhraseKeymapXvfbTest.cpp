#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "editors/phrase/keymap/InstrumentPhraseMapView.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentPhraseMap.h"
#include "model/instrument/VelmoraInstrument.h"
#include "xvfb/PhraseBarsXvfbFixture.h"

namespace velmora {

// The phrase editor with the keymap row under it in a real X window; the
// row is 840 pixels wide, seven pixels a key.
class PhraseKeymapXvfbTest : public PhraseBarsXvfbTest {
 protected:
  using TRanges = std::vector<std::pair<int, int>>;
  static constexpr int32_t kRowTop = 440;

  void SetUp() override {
    PhraseBarsXvfbTest::SetUp();
    if (!HasDisplay()) return;
    mpView->SetSize(kWidth, 400);
    Gesture([&] {
      Generator().PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kKeymap);
    });
    mpKeymap = new TInstrumentPhraseMapView(mpSong.Get());
    mpKeymap->SetPosition(20 - TInstrumentPhraseMapView::kMargin, kRowTop);
    mpKeymap->SetSize(840 + 2 * TInstrumentPhraseMapView::kMargin, 40);
    mpFrame->AddChild(mpKeymap);
    Pump();
  }
  void TearDown() override {
    if (mpKeymap) mpFrame->RemoveChild(mpKeymap.Get());
    mpKeymap.Reset();
    PhraseBarsXvfbTest::TearDown();
  }
  TInstrumentPhraseGenerator& Generator() const {
    return static_cast<TVelmoraInstrument&>(*mpSong->Instrument(0)).PhraseGenerator();
  }
  TInstrumentPhraseMap& Map() const { return Generator().PhraseMap(); }
  TInstrumentPhraseMapContainerView& Keymap() const { return mpKeymap->ContainerView(); }
  void MapRanges(const TRanges& ranges) {
    Gesture([&] {
      for (const auto& [start, end] : ranges) {
        Map().InsertNewPhrase(Map().MappingCount(), nullptr)->SetNoteRange(TRange<int>{start, end});
      }
      Map().SetSelectedMappingIndex(-1);
    });
    Pump();
    mpSong->ClearUndoHistory();
  }
  TRanges Ranges() const {
    TRanges ranges;
    for (int i = 0; i < Map().MappingCount(); ++i) {
      ranges.emplace_back(Map().MappingAt(i)->NoteRange().mMin, Map().MappingAt(i)->NoteRange().mMax);
    }
    return ranges;
  }
  // The middle of the note's key, half-way down the row.
  TPoint AtNote(int note) const {
    const TPoint origin = Keymap().AbsoluteOrigin();
    return TPoint{origin.mX + note * 7 + 3, origin.mY + Keymap().Height() / 2};
  }
  // A press on the note, a move past the threshold and on to the other
  // note; the drag is held there.
  void HoldDrag(int fromNote, int toNote) {
    const TPoint from = AtNote(fromNote);
    MoveTo(from);
    Button(1, true);
    Pump();
    MoveTo(TPoint{from.mX + 10, from.mY});
    ASSERT_TRUE(WaitUntil([&] { return Pump(), IsDragging(); }));
    MoveTo(AtNote(toNote));
  }

  TPtr<TInstrumentPhraseMapView> mpKeymap;
};

// Two boxes moved by one's body with the real pointer: their snapshots
// ride on the row and the marker shows the start; the release moves both
// as one step.
TEST_F(PhraseKeymapXvfbTest, TwoBoxesDraggedByABodyMoveAsOneStep) {
  MapRanges({{24, 35}, {36, 47}, {84, 95}});
  ClickAt(AtNote(40), 1);
  Key(KeyCodeOfSymbol(XK_Shift_L), true);
  ClickAt(AtNote(28), 1);
  Key(KeyCodeOfSymbol(XK_Shift_L), false);
  Pump();
  ASSERT_EQ(Keymap().MappingViews()[0]->SelectionState(), kDragBoxSelected);
  ASSERT_EQ(Keymap().MappingViews()[1]->SelectionState(), kDragBoxCurrent);
  HoldDrag(30, 56);
  ASSERT_TRUE(WaitUntil([&] { return Pump(), Keymap().InsertNote() == 50; }));
  EXPECT_FALSE(Keymap().MappingViews()[0]->IsVisible());
  EXPECT_FALSE(Keymap().MappingViews()[1]->IsVisible());
  ASSERT_NE(DragContent(), nullptr);
  EXPECT_EQ(DragContent()->DragImages().Count(), 2);
  TMemorySurface* shot = Shot("keymap-move");
  ASSERT_NE(shot, nullptr);
  // The marker's left column in the selection colour (the images start
  // right of it).
  EXPECT_EQ(shot->Pixel(TPoint{Keymap().AbsoluteOrigin().mX + 50 * 7 - 1, AtNote(50).mY}),
            MainThemeColor(TSkinColors::kSelectionBack));
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return Pump(), !IsDragging(); }));
  EXPECT_EQ(Ranges(), (TRanges{{50, 61}, {62, 73}, {84, 95}}));
  EXPECT_TRUE(Keymap().MappingViews()[0]->IsVisible());
  EXPECT_EQ(LastStepName(), "Move Phrase Mappings");
  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_EQ(Ranges(), (TRanges{{24, 35}, {36, 47}, {84, 95}}));
}

// Control held copies the box into the gap with a new phrase; the boxes
// stay in sight while the copy is held.
TEST_F(PhraseKeymapXvfbTest, ControlDragCopiesABox) {
  MapRanges({{24, 35}, {84, 95}});
  // Away from the press that follows: no double click.
  ClickAt(AtNote(26), 1);
  const int phrases = Generator().PhraseCount();
  Key(KeyCodeOfSymbol(XK_Control_L), true);
  HoldDrag(32, 58);
  ASSERT_TRUE(WaitUntil([&] { return Pump(), Keymap().InsertNote() == 50; }));
  EXPECT_TRUE(Keymap().MappingViews()[0]->IsVisible());
  Shot("keymap-copy");
  Button(1, false);
  ASSERT_TRUE(WaitUntil([&] { return Pump(), !IsDragging(); }));
  Key(KeyCodeOfSymbol(XK_Control_L), false);
  Pump();
  EXPECT_EQ(Ranges(), (TRanges{{24, 35}, {50, 61}, {84, 95}}));
  EXPECT_EQ(Generator().PhraseCount(), phrases + 1);
  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_EQ(Ranges(), (TRanges{{24, 35}, {84, 95}}));
}

// A right click on free keys opens "Phrase Mappings"; its "Insert" maps a
// phrase over the clicked octave.
TEST_F(PhraseKeymapXvfbTest, TheMenuInsertsOnFreeKeys) {
  MapRanges({{24, 35}});
  ClickAt(AtNote(64), 3);
  std::vector<TContextMenu*> menus;
  ASSERT_TRUE(WaitUntil([&] { return Pump(), menus = Menus(), !menus.empty(); }));
  ViewsXvfbTest::WindowScreenshot(*menus[0], "phrase-keymap-x11-menu");
  ASSERT_TRUE(ClickMenuEntry(*menus[0]->RootLevel(), u"Insert"));
  ASSERT_TRUE(WaitUntil([&] { return Pump(), Map().MappingCount() == 2; }));
  EXPECT_EQ(Ranges(), (TRanges{{24, 35}, {60, 71}}));
  EXPECT_EQ(UndoSteps(), 1);
}

}  // namespace velmora
