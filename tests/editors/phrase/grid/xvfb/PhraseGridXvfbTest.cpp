#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/SongEngineTestSupport.h"
#include "editors/phrase/grid/InstrumentPhraseGridView.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/VelmoraInstrument.h"
#include "xvfb/PhraseBarsXvfbFixture.h"

namespace velmora {

// The phrase editor with the grid beside it in a real X window.
class PhraseGridXvfbTest : public PhraseBarsXvfbTest {
 protected:
  void SetUp() override {
    PhraseBarsXvfbTest::SetUp();
    if (!HasDisplay()) return;
    mpView->SetSize(600, kHeight);
    mpGrid = new TInstrumentPhraseGridView(mpSong.Get());
    mpGrid->SetPosition(620, 20);
    mpGrid->SetSize(150, 300);
    mpFrame->AddChild(mpGrid);
    Pump();
  }
  void TearDown() override {
    if (mpGrid) mpFrame->RemoveChild(mpGrid.Get());
    mpGrid.Reset();
    PhraseBarsXvfbTest::TearDown();
  }
  TInstrumentPhraseGenerator& Generator() const {
    return static_cast<TVelmoraInstrument&>(*mpSong->Instrument(0)).PhraseGenerator();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int i = 0; i < Generator().PhraseCount(); ++i) {
      names.push_back(VelmoraTest::Utf8(Generator().PhraseAt(i)->Name().Value()));
    }
    return names;
  }

  TPtr<TInstrumentPhraseGridView> mpGrid;
};

// A tile pressed and dragged onto the left edge of slot 4: the bar marks
// the slot while the snapshot follows the pointer, and the drop moves the
// phrase there in one step.
TEST_F(PhraseGridXvfbTest, ATileDraggedOntoASlotMovesItsPhraseThere) {
  Gesture([&] {
    while (Generator().PhraseCount() < 6) Generator().InsertPhrase(Generator().PhraseCount());
    for (int i = 0; i < 6; ++i) {
      Generator().PhraseAt(i)->Name().SetValue(VelmoraTest::Text("P" + std::to_string(i)));
    }
  });
  Pump();
  mpSong->ClearUndoHistory();
  TInstrumentPhraseGridContentView& content = mpGrid->ContentView();
  const int size = content.TileSize();
  ASSERT_GT(size, 20);
  // Grabbed near its top: the snapshot hangs below the pointer and leaves
  // the upper part of the drop bar in sight.
  const TPoint press{CentreOf(content.Tile(1)).mX, content.Tile(1).AbsoluteRect().mY + 4};
  MoveTo(press);
  Button(1, true);
  Pump();
  EXPECT_EQ(Generator().SelectedPhraseIndex(), 1);
  MoveTo(TPoint{press.mX + 10, press.mY + 10});
  // The drag waits for the threshold.
  ASSERT_TRUE(WaitUntil([&] { return Pump(), IsDragging(); }));
  ASSERT_NE(dynamic_cast<TInstrumentPhraseDragContent*>(DragContent()), nullptr);
  const TPoint origin = content.AbsoluteOrigin();
  const TPoint target{origin.mX + (4 % 3) * size + 2, origin.mY + (4 / 3) * size + size / 2};
  MoveTo(target);
  ASSERT_TRUE(WaitUntil([&] { return Pump(), content.DropIndex() == 4; }));
  TMemorySurface* shot = Shot("grid-drag");
  ASSERT_NE(shot, nullptr);
  EXPECT_EQ(shot->Pixel(TPoint{origin.mX + size + 1, origin.mY + size + 2}),
            MainThemeColor(TSkinColors::kSelectionBack));
  Button(1, false);
  Pump();
  ASSERT_TRUE(WaitUntil([&] { return Pump(), !IsDragging(); }));
  EXPECT_EQ(Names(), (std::vector<std::string>{"P0", "P2", "P3", "P4", "P1", "P5"}));
  EXPECT_EQ(LastStepName(), "Swap Phrases");
  EXPECT_EQ(UndoSteps(), 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"P0", "P1", "P2", "P3", "P4", "P5"}));
  Shot("grid-after-undo");
}

// A right click on a tile selects its phrase and opens the grid's menu;
// "Duplicate" there copies the phrase after it in one step.
TEST_F(PhraseGridXvfbTest, ARightClickOnATileSelectsItAndItsMenuDuplicates) {
  Gesture([&] {
    while (Generator().PhraseCount() < 3) Generator().InsertPhrase(Generator().PhraseCount());
  });
  Generator().SetSelectedPhraseIndex(0);
  Pump();
  mpSong->ClearUndoHistory();
  TInstrumentPhraseGridContentView& content = mpGrid->ContentView();
  ClickAt(CentreOf(content.Tile(2)), 3);
  ASSERT_TRUE(WaitUntil([&] { return Pump(), Menus().size() == 1; }));
  EXPECT_EQ(Generator().SelectedPhraseIndex(), 2);
  TContextMenu& menu = *Menus()[0];
  ASSERT_TRUE(WaitViewable(HandleOf(&menu)));
  ViewsXvfbTest::WindowScreenshot(menu, "phrase-grid-x11-context-menu");
  ASSERT_TRUE(ClickMenuEntry(*menu.RootLevel(), u"Duplicate"));
  ASSERT_TRUE(WaitUntil([&] { return Pump(), Menus().empty(); }));
  EXPECT_EQ(Generator().PhraseCount(), 4);
  EXPECT_EQ(Generator().SelectedPhraseIndex(), 3);
  EXPECT_EQ(LastStepName(), "Duplicate Phrase");
  EXPECT_EQ(UndoSteps(), 1);
}

// A tile's "Start/Stop Preview", chosen with the real pointer, starts the
// phrase through the editor beside the grid: the editor counts it at once
// and the engine plays the tile's phrase.
TEST_F(PhraseGridXvfbTest, ATilesPreviewFromItsMenuPlaysThroughTheEditor) {
  TScopedSongEngine engine(mpSong.Get(), 44100, 256);
  engine.Render(1);
  Gesture([&] {
    while (Generator().PhraseCount() < 3) Generator().InsertPhrase(Generator().PhraseCount());
  });
  Generator().SetSelectedPhraseIndex(0);
  Pump();
  mpSong->ClearUndoHistory();
  ClickAt(CentreOf(mpGrid->ContentView().Tile(2)), 3);
  ASSERT_TRUE(WaitUntil([&] { return Pump(), Menus().size() == 1; }));
  ASSERT_TRUE(WaitViewable(HandleOf(Menus()[0])));
  ASSERT_TRUE(ClickMenuEntry(*Menus()[0]->RootLevel(), u"Start/Stop Preview"));
  ASSERT_TRUE(WaitUntil([&] { return Pump(), Menus().empty(); }));
  EXPECT_EQ(mpView->Phrase(), Generator().PhraseAt(2));
  EXPECT_TRUE(mpView->IsPreviewPlaying()) << "counted by the editor before it ran";
  engine.Render(1);
  TPlayerSong& player = engine.Get()->PlayerSong();
  const int track = player.PreviewTrackIndex();
  ASSERT_TRUE(player.IsPhrasePreviewPlaying(track));
  EXPECT_EQ(engine.PhrasePreviewColumn().PhraseIndex(), 2);
  mpGrid->ContentView().Tile(2).UpdatePlayPositions();
  EXPECT_EQ(mpGrid->ContentView().Tile(2).PlayPositions().Count(), 1);
  Shot("grid-preview");
  mpView->StopPreview();
  engine.Render(1);
  EXPECT_FALSE(player.IsPhrasePreviewPlaying(track));
  EXPECT_EQ(UndoSteps(), 0);
}

}  // namespace velmora
