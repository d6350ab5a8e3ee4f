#include <gtest/gtest.h>

#include "PhraseEditorViewTestSupport.h"
#include "editors/SongEngineTestSupport.h"
#include "editors/phrase/InstrumentPhraseEditorPreview.h"
#include "editors/phrase/PhraseEditorKeyBindings.h"
#include "editors/phrase/grid/InstrumentPhraseGridView.h"

namespace velmora {

// The grid beside the fixture's phrase editor over an engine of the song:
// blocks of 256 frames at 44100 Hz, the preview's commands run at each
// block's start.
class PhraseGridPreviewTest : public PhraseEditorViewFixture {
 protected:
  static constexpr int32_t kBlock = 256;

  PhraseGridPreviewTest() : mEngine(mpSong.Get(), 44100, kBlock) {
    TInstancePhrasePreview::Create(false);
    mpView->SetSize(600, kHeight);
    mpGrid = new TInstrumentPhraseGridView(mpSong.Get());
    mpGrid->SetPosition(620, 10);
    mpGrid->SetSize(150, 300);
    mpFrame->AddChild(mpGrid);
    Gesture([&] { Generator().InsertPhrase(1); });
    Generator().SetSelectedPhraseIndex(0);
    Settle();
    mEngine.Render(1);
  }
  ~PhraseGridPreviewTest() override {
    mpFrame->RemoveChild(mpGrid.Get());
    mpGrid = nullptr;
    TInstancePhrasePreview::Destroy();
  }
  void Blocks(int count) { mEngine.Render(count); }
  TPlayerSong& Player() { return mEngine.Get()->PlayerSong(); }
  bool PreviewRuns() { return Player().IsPhrasePreviewPlaying(Player().PreviewTrackIndex()); }
  int PreviewPhraseIndex() { return mEngine.PhrasePreviewColumn().PhraseIndex(); }
  // Return on the grid, as the user previews the selected tile.
  void ReturnOnGrid() {
    Gesture([&] { mpGrid->ContentView().OnKeyboardEvent(TKeyboardKey(kKeyCodeReturn, 0), 0, false); });
  }
  // The song plays, more than two blocks before its next beat; answers the
  // frames to it.
  int32_t PlayFarFromTheBeat() {
    {
      TScopedThreadRole role(kThreadRoleAudio);
      mEngine.Get()->StartPlayingAt(0, 0, true, true);
    }
    int32_t frames = 0;
    for (int i = 0; i < 400 && frames <= 2 * kBlock; ++i) {
      Blocks(1);
      TScopedThreadRole role(kThreadRoleAudio);
      frames = mEngine.Get()->FramesUntilBoundary(kPreviewSyncBeat);
    }
    EXPECT_GT(frames, 2 * kBlock);
    return frames;
  }
  void StopSong() {
    TScopedThreadRole role(kThreadRoleAudio);
    mEngine.Get()->StopSong();
  }
  void DropEditor() {
    mpFrame->RemoveChild(mpView.Get());
    mpView = nullptr;
    ASSERT_EQ(TInstrumentPhraseEditorView::Current(), nullptr);
  }

  TScopedSongEngine mEngine;
  TPtr<TInstrumentPhraseGridView> mpGrid;
};

// With the editor the tile's start is the editor's own: counted before it
// ran and stopped by "Stop Phrase".
TEST_F(PhraseGridPreviewTest, ATilePlaysThroughTheEditorShowingItsPhrase) {
  mpGrid->ContentView().Tile(1).PreviewPhrase();
  EXPECT_EQ(Generator().SelectedPhraseIndex(), 1);
  EXPECT_EQ(View().Phrase(), Generator().PhraseAt(1));
  EXPECT_EQ(View().PreviewState().mPendingStarts.load(), 1);
  EXPECT_TRUE(View().IsPreviewPlaying());
  Blocks(1);
  ASSERT_TRUE(PreviewRuns());
  EXPECT_EQ(PreviewPhraseIndex(), 1);
  EXPECT_TRUE(View().IsPreviewPlaying()) << "published in the editor's state";
  StopPhraseHandler(false, false);
  Blocks(1);
  EXPECT_FALSE(PreviewRuns());
  EXPECT_FALSE(View().IsPreviewPlaying());
}

// While the song plays a tile's start waits for the beat; the editor's
// Stop cancels it (a start of its own, not a stranger's).
TEST_F(PhraseGridPreviewTest, TheEditorsStopCancelsATilesWaitingStart) {
  const int32_t frames = PlayFarFromTheBeat();
  ASSERT_GT(frames, 2 * kBlock);
  Generator().SetSelectedPhraseIndex(1);
  ReturnOnGrid();
  Blocks(1);
  EXPECT_FALSE(PreviewRuns()) << "waits for the beat";
  EXPECT_TRUE(View().IsPreviewPlaying());
  View().StopPreview();
  Blocks(frames / kBlock + 2);
  EXPECT_FALSE(PreviewRuns());
  EXPECT_FALSE(View().IsPreviewPlaying());
  StopSong();
}

// Without an editor the same Return still plays the tile's phrase, and
// the grid leaves the song's undo history alone either way.
TEST_F(PhraseGridPreviewTest, WithoutAnEditorATileStillPlays) {
  DropEditor();
  Generator().SetSelectedPhraseIndex(1);
  ReturnOnGrid();
  Blocks(1);
  ASSERT_TRUE(PreviewRuns());
  EXPECT_EQ(PreviewPhraseIndex(), 1);
  // "Stop Phrase" needs no editor; the key of "Play Phrase" does.
  StopPhraseHandler(false, false);
  Blocks(1);
  EXPECT_FALSE(PreviewRuns());
  PlayPhraseHandler(false, false);
  Blocks(1);
  EXPECT_FALSE(PreviewRuns());
  EXPECT_EQ(StepCount(), 0);
}

// Without an editor a tile's start still waits under a preview state of
// the instance: "Stop Phrase" before the beat cancels it, so the phrase
// never sounds; after the beat it ends the phrase.
TEST_F(PhraseGridPreviewTest, WithoutAnEditorStopCancelsATilesWaitingStart) {
  DropEditor();
  const TInstrumentPhrasePreviewState& instance = TInstancePhrasePreview::Instance()->State();
  int32_t frames = PlayFarFromTheBeat();
  ASSERT_GT(frames, 2 * kBlock);
  Generator().SetSelectedPhraseIndex(1);
  ReturnOnGrid();
  EXPECT_EQ(instance.mPendingStarts.load(), 1);
  Blocks(1);
  EXPECT_FALSE(PreviewRuns()) << "waits for the beat";
  StopPhraseHandler(false, false);
  for (int rendered = 0; rendered < frames + 2 * kBlock; rendered += kBlock) {
    Blocks(1);
    ASSERT_FALSE(PreviewRuns()) << "the stopped start sounded after " << rendered << " frames";
  }
  EXPECT_EQ(instance.mPendingStarts.load(), 0);

  // The next start plays at its beat and the stop ends it.
  frames = PlayFarFromTheBeat();
  ReturnOnGrid();
  Blocks(frames / kBlock + 2);
  ASSERT_TRUE(PreviewRuns());
  EXPECT_EQ(PreviewPhraseIndex(), 1);
  EXPECT_EQ(instance.mPendingStarts.load(), 0);
  StopPhraseHandler(false, false);
  Blocks(1);
  EXPECT_FALSE(PreviewRuns());
  StopSong();
  EXPECT_EQ(StepCount(), 0);
}

}  // namespace velmora
