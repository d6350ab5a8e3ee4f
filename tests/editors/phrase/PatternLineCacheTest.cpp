/*
 * Checks the cache that keeps phrase lines drawn in surfaces of 64 lines and redraws only lines
 * whose appearance changed. Update compares the phrase, selection and state with what was drawn
 * and brings the chunks up to date, after which DrawCachedLines copies ranges from them. The test
 * renderer logs the lines it draws, so most tests change something, update and compare that log
 * with the lines expected.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "editors/phrase/PhraseLinesTestSupport.h"
#include "support/AllocationCounter.h"

namespace velmora {

using PhraseLinesTest::MakePhrase;
using PhraseLinesTest::PhraseLinesFixture;
using PhraseLinesTest::PutField;
using PhraseLinesTest::PutNote;
using PhraseLinesTest::TCountingSurface;
using PhraseLinesTest::TTestPhraseRenderer;

// The renderer's cache, counting the lines it draws.
class PatternLineCacheTest : public PhraseLinesFixture {
 protected:
  // The order follows the dependencies: the master font reads the font files, the pattern font
  // needs the master, and the renderer needs both the font and the phrase.
  PatternLineCacheTest() {
    WriteFixtureFonts();
    mpMaster = new TPatternMasterFont();
    mpFont = new TPatternFont(mpMaster.Get());
    mpPhrase = MakePhrase(64);
    mpRenderer = new TTestPhraseRenderer(mpFont.Get(), mpPhrase.Get());
  }
  // The lines the next update draws, in order.
  std::vector<int> Updated() {
    mpRenderer->mDrawnLines.clear();
    mpRenderer->Update();
    return mpRenderer->mDrawnLines;
  }
  // The end is excluded, so Lines(0, 0) is empty and stands for an update that draws nothing.
  static std::vector<int> Lines(int first, int end) {
    std::vector<int> lines;
    for (int j = first; j < end; ++j) lines.push_back(j);
    return lines;
  }
  // The index must name a chunk that an update has already created.
  TCountingSurface& ChunkAt(int k) const {
    return *static_cast<TCountingSurface*>(mpRenderer->Chunk(k));
  }

  TPtr<TPatternMasterFont> mpMaster;
  TPtr<TPatternFont> mpFont;
  TPtr<TInstrumentPhrase> mpPhrase;
  TPtr<TTestPhraseRenderer> mpRenderer;
};

TEST_F(PatternLineCacheTest, ChunksHoldSixtyFourLinesEach) {
  // The slot count is lines / 64 + 1, so 63 lines need 1 slot, 64 already 2, and 512 need 9. Going
  // from 64 lines to 1 also shows that slots are given up again.
  const struct {
    int mLines;
    int mChunks;
  } cases[] = {{63, 1}, {64, 2}, {1, 1}, {512, 9}};
  for (const auto& c : cases) {
    mpPhrase->SetNumberOfLines(c.mLines);
    ASSERT_TRUE(mpRenderer->NeedsUpdate());
    Updated();
    EXPECT_EQ(mpRenderer->ChunkSlotCount(), c.mChunks) << c.mLines;
  }
  EXPECT_EQ(ChunkAt(0).Size(), (TSurfaceSize{mpRenderer->TotalWidth(), 64 * mpFont->CellHeight()}));
}

TEST_F(PatternLineCacheTest, GrowingDrawsTheNewLinesOnly) {
  mpPhrase->SetNumberOfLines(200);
  EXPECT_EQ(Updated(), Lines(0, 200));
  mpPhrase->SetNumberOfLines(64);
  EXPECT_EQ(Updated(), Lines(0, 0));
  // From 200 / 64 + 1 = 4 slots down to 2. Lines beyond the new end lose their drawn state, even
  // those in the chunk that stays.
  EXPECT_EQ(mpRenderer->ChunkSlotCount(), 2);
  mpPhrase->SetNumberOfLines(200);
  EXPECT_EQ(Updated(), Lines(64, 200));
  EXPECT_EQ(mpRenderer->ChunkSlotCount(), 4);
  for (int j = 0; j < 200; ++j) EXPECT_TRUE(mpRenderer->IsLineRendered(j)) << j;
  EXPECT_FALSE(mpRenderer->IsLineRendered(200));
}

TEST_F(PatternLineCacheTest, OnlyWhatChangedIsDrawnAgain) {
  EXPECT_EQ(Updated(), Lines(0, 64));
  EXPECT_FALSE(mpRenderer->NeedsUpdate());
  EXPECT_EQ(Updated(), Lines(0, 0));

  // Moving the selection redraws the lines it left and the lines it took.
  mpRenderer->mSelection.SelectColumn(*mpPhrase, 0, 0, {4, 6});
  Updated();
  mpRenderer->mSelection.SelectColumn(*mpPhrase, 0, 0, {10, 12});
  EXPECT_EQ(Updated(), (std::vector<int>{4, 5, 6, 10, 11, 12}));
  // A new anchor alone is no change.
  mpRenderer->mSelection.mAnchorLine = 30;
  EXPECT_FALSE(mpRenderer->NeedsUpdate());

  // A changed line, told by the container's notice.
  PutField(*mpPhrase, 20, 0, TPatternLineContainer::kVolumeField, "40");
  mpRenderer->MarkLinesChanged();
  EXPECT_EQ(Updated(), (std::vector<int>{20}));
  // The same content stored again draws nothing.
  PutField(*mpPhrase, 20, 0, TPatternLineContainer::kVolumeField, "40");
  mpRenderer->MarkLinesChanged();
  EXPECT_EQ(Updated(), Lines(0, 0));

  // A mute redraws every line, and so does dimming.
  mpPhrase->NoteColumnState(3).SetValue(1);
  EXPECT_EQ(Updated(), Lines(0, 64));
  mpRenderer->mDimmed = true;
  EXPECT_EQ(Updated(), Lines(0, 64));
  // Invalidate drops the chunks and draws everything.
  mpRenderer->Invalidate();
  EXPECT_EQ(mpRenderer->ChunkSlotCount(), 0);
  EXPECT_TRUE(mpRenderer->NeedsUpdate());
  EXPECT_EQ(Updated(), Lines(0, 64));
}

TEST_F(PatternLineCacheTest, ALostChunkDrawsEverythingAgain) {
  Updated();
  // The chunk's own restore callback, as a lost device calls it.
  const TRestoreCallback* pRestore = Port().RestoreOf(mpRenderer->Chunk(0));
  ASSERT_NE(pRestore, nullptr);
  (*pRestore)();
  EXPECT_TRUE(mpRenderer->NeedsUpdate());
  // All lines are drawn again, although only one chunk reported the loss.
  EXPECT_EQ(Updated(), Lines(0, 64));
}

TEST_F(PatternLineCacheTest, NothingToDoWithoutAContainer) {
  TPtr<TTestPhraseRenderer> renderer(new TTestPhraseRenderer(mpFont.Get(), mpPhrase.Get()));
  renderer->SetLineContainer(nullptr, true);
  EXPECT_FALSE(renderer->NeedsUpdate());
  EXPECT_EQ(renderer->ChunkCount(), 0);
  // A container that goes away is dropped.
  EXPECT_TRUE(mpRenderer->NeedsUpdate());
  // The test renderer and the fixture each hold the phrase, so both must let go before it is
  // destroyed. The null container afterwards shows that the cache itself does not keep it alive.
  mpRenderer->mpPhrase = nullptr;
  mpPhrase = nullptr;
  EXPECT_EQ(mpRenderer->LineContainer(), nullptr);
  EXPECT_FALSE(mpRenderer->NeedsUpdate());
}

TEST_F(PatternLineCacheTest, OneLockAndOneUnlockPerUpdate) {
  // 100 lines take two chunks.
  mpPhrase->SetNumberOfLines(100);
  Updated();
  // Chunks come locked from the port: the first update only unlocks them.
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(ChunkAt(k).mLocks, 0);
    EXPECT_EQ(ChunkAt(k).mUnlocks, 1);
    EXPECT_FALSE(ChunkAt(k).IsLocked());
  }
  PutNote(*mpPhrase, 70, 0, 50);
  mpRenderer->MarkLinesChanged();
  EXPECT_EQ(Updated(), (std::vector<int>{70}));
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(ChunkAt(k).mLocks, 1);
    EXPECT_EQ(ChunkAt(k).mUnlocks, 2);
  }
}

TEST_F(PatternLineCacheTest, CopyingAcrossAChunkBoundaryIsTwoCopies) {
  mpPhrase->SetNumberOfLines(128);
  // Varied notes on every third line, so that a copy shifted by a line would not match.
  for (int j = 0; j < 128; j += 3) PutNote(*mpPhrase, j, 0, j % 120, j % 200);
  Updated();
  const int H = mpFont->CellHeight();
  const int width = mpRenderer->TotalWidth();
  TPtr<TCountingSurface> target(new TCountingSurface({width, 10 * H}));
  mpRenderer->DrawCachedLines(TRect{0, 60 * H, width, 10 * H}, *target, TPoint{0, 0});
  EXPECT_EQ(target->mDeviceCopies, 2);
  // What arrived equals lines 60 to 69 drawn directly.
  TPtr<TCountingSurface> direct(new TCountingSurface({width, 10 * H}));
  direct->Lock();
  for (int j = 60; j < 70; ++j) {
    // The qualified name calls the base class's drawing directly, whatever the test renderer
    // overrides.
    mpRenderer->TPatternLineRenderer::DrawLine(*direct, *mpPhrase, TPoint{0, (j - 60) * H}, j,
                                               false, true, false, true);
  }
  int differing = 0;
  for (int y = 0; y < 10 * H; ++y) {
    for (int x = 0; x < width; ++x) {
      differing += target->PixelAt(x, y) != direct->Pixel({x, y}) ? 1 : 0;
    }
  }
  EXPECT_EQ(differing, 0);
  // A range inside one chunk is one copy.
  target->mDeviceCopies = 0;
  mpRenderer->DrawCachedLines(TRect{0, 2 * H, width, 5 * H}, *target, TPoint{0, 0});
  EXPECT_EQ(target->mDeviceCopies, 1);
}

TEST_F(PatternLineCacheTest, AnUnchangedRepaintDrawsAndAllocatesNothing) {
  mpPhrase->SetNumberOfLines(512);
  Updated();
  mpRenderer->mDrawnLines.clear();
  // Room is reserved before measuring, so that the log itself could not add an allocation to the
  // count.
  mpRenderer->mDrawnLines.reserve(16);
  const uint64_t before = AllocationCounter::ThreadCount();
  const bool ran = mpRenderer->Update();
  const uint64_t after = AllocationCounter::ThreadCount();
  // Checked after the second reading, because the expectations may allocate themselves.
  EXPECT_FALSE(ran);
  EXPECT_EQ(after - before, 0u);
  EXPECT_TRUE(mpRenderer->mDrawnLines.empty());
}

}  // namespace velmora
