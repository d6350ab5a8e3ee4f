#include "editors/instrument/modulation/SampleModulationPreviewView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "SampleModulationPreviewTestSupport.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/widgets/ValueBox.h"
#include "model/instrument/Sample.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/InstanceGlobals.h"
#include "support/RealtimeProbe.h"

namespace velmora {

namespace {

using VelmoraTest::Utf8;
using TTypes = TInstrumentTypes;

// An empty chain draws a flat line at the mixer's input for the target:
// full volume, centred panning; no query runs for it.
TEST_F(SampleModulationPreviewViewTest, AnEmptyChainShowsTheMixersInput) {
  struct TRow {
    int mTarget;
    float mValue;
  };
  const TRow rows[] = {{TTypes::kVolume, 1.0f}, {TTypes::kPanning, 0.5f}, {TTypes::kPitch, 0.5f}};
  for (const TRow& row : rows) {
    mpEditor->SetCurrentTarget(row.mTarget);
    Draw();
    const std::vector<float> shown = Shown();
    ASSERT_EQ(shown.size(), size_t(TSampleModulationPreviewView::kPointCount)) << row.mTarget;
    EXPECT_EQ(shown.front(), row.mValue) << row.mTarget;
    EXPECT_EQ(shown.back(), row.mValue) << row.mTarget;
    EXPECT_FALSE(mpPreview->HasPendingQuery());
  }
  Screenshot("preview-pitch-flat");
  // Without a set the curve empties to -1.
  Samples().SetSelectedModulationSetIndex(-1);
  Draw();
  EXPECT_EQ(Shown().front(), -1.0f);
}

// Without an engine a chain with devices posts no query and keeps its curve.
TEST_F(SampleModulationPreviewViewTest, WithoutAnEngineNoQueryIsPosted) {
  ASSERT_EQ(TPlayerEngine::Instance(), nullptr);
  TPtr<TSampleLfoModulationDevice> lfo(new TSampleLfoModulationDevice());
  Gesture([&] { Set().InsertDeviceForTarget(lfo.Get(), TTypes::kVolume); });
  Draw();
  EXPECT_FALSE(mpPreview->HasPendingQuery());
}

// A result for another target, instrument or set is dropped; a dropped
// answer ends its query without touching the curve; a matching one shows.
TEST_F(SampleModulationPreviewViewTest, ResultsForAnotherTargetAreDiscarded) {
  Draw();
  TArray<float>& working = mpPreview->WorkingValues();
  for (int i = 0; i < working.Size(); ++i) working[i] = float(i % 2);
  const std::vector<float> before = Shown();
  struct TCase {
    const char* mName;
    int mInstrument;
    int mSet;
    int mTarget;
    bool mDropped;
    bool mShown;
  };
  const TCase cases[] = {{"other target", 0, 0, TTypes::kPitch, false, false},
                         {"other set", 0, 1, TTypes::kVolume, false, false},
                         {"other instrument", 1, 0, TTypes::kVolume, false, false},
                         {"dropped", 0, 0, TTypes::kVolume, true, false},
                         {"current", 0, 0, TTypes::kVolume, false, true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    mpPreview->OnValuesCalculated(0, c.mInstrument, c.mSet, c.mTarget, c.mDropped);
    EXPECT_EQ(Shown() != before, c.mShown);
  }
  EXPECT_EQ(Shown()[1], 1.0f);
}

// The labels per target; the pitch range rounds halves away from zero.
TEST_F(SampleModulationPreviewViewTest, LabelsFollowTheTargetAndRange) {
  struct TRow {
    int mTarget;
    float mRange;
    std::vector<std::string> mLabels;
  };
  const TRow rows[] = {
      {TTypes::kVolume, 12, {"0 dB", "", "-INF dB"}},   {TTypes::kPanning, 12, {"50 R", "0", "-50 L"}},
      {TTypes::kPitch, 12, {"12 st", "0", "-12 st"}},   {TTypes::kPitch, 2.5f, {"3 st", "0", "-3 st"}},
      {TTypes::kCutoff, 12, {"100%", "", "0%"}},        {TTypes::kDrive, 12, {"100%", "", "0%"}},
  };
  for (const TRow& row : rows) {
    TString labels[3];
    TSampleModulationPreviewView::TargetLabels(row.mTarget, row.mRange, labels);
    EXPECT_EQ((std::vector<std::string>{Utf8(labels[0]), Utf8(labels[1]), Utf8(labels[2])}),
              row.mLabels)
        << row.mTarget << " " << row.mRange;
  }
}

// The Pitch target shows the range box, which stays within 1..96.
TEST_F(SampleModulationPreviewViewTest, ThePitchRangeBoxStaysInItsRange) {
  EXPECT_EQ(mpPreview->PitchPanel(), nullptr);
  mpEditor->SetCurrentTarget(TTypes::kPitch);
  Draw();
  TDynamicRowLayoutView* panel = mpPreview->PitchPanel();
  ASSERT_NE(panel, nullptr);
  auto* box = dynamic_cast<TValueBox<float>*>(panel->Children()[1].Get());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Size(), (TSurfaceSize{80, 18}));
  EXPECT_EQ(Utf8(box->Text()), "12.0 st");
  TObservableBaseType<float>& range = Set().MixerDevice()->mPitchModulationRange;
  for (int i = 0; i < 10; ++i) Gesture([&] { box->StepUpLarge(); });
  EXPECT_EQ(range.Value(), 96.0f);
  for (int i = 0; i < 10; ++i) Gesture([&] { box->StepDownLarge(); });
  EXPECT_EQ(range.Value(), 1.0f);
  Screenshot("preview-pitch-panel");
  mpEditor->SetCurrentTarget(TTypes::kVolume);
  Draw();
  EXPECT_EQ(mpPreview->PitchPanel(), nullptr);
}

// A query still waiting when its engine goes runs without it: it answers
// empty and the next paint under a new engine asks again.
TEST_F(SampleModulationPreviewViewTest, AQueryWhoseEngineWentAnswersEmpty) {
  TPtr<TSampleLfoModulationDevice> lfo(new TSampleLfoModulationDevice());
  Gesture([&] { Set().InsertDeviceForTarget(lfo.Get(), TTypes::kVolume); });
  const std::vector<float> before = Shown();
  {
    TScopedSongEngine engine(mpSong.Get(), 44100, 256);
    Draw();
    ASSERT_TRUE(mpPreview->HasPendingQuery());
  }
  ProcessPendingCommands();
  EXPECT_FALSE(mpPreview->HasPendingQuery());
  EXPECT_EQ(Shown(), before);
  TScopedSongEngine engine(mpSong.Get(), 44100, 256);
  Draw();
  ASSERT_TRUE(mpPreview->HasPendingQuery());
  for (int i = 0; i < 200 && mpPreview->HasPendingQuery(); ++i) {
    engine.Render(1);
    ProcessPendingCommands();
  }
  EXPECT_FALSE(mpPreview->HasPendingQuery());
  EXPECT_NE(Shown(), before);
}

// The Drive note on old filters goes with the version's change, without
// another cause for a redraw; the screenshots per target.
TEST_F(SampleModulationPreviewViewTest, TheOldFilterNoteGoesWithTheVersion) {
  const auto pixels = [&] {
    TMemorySurface* surface = Draw();
    std::vector<TColor> all;
    for (int32_t y = 0; surface && y < kH; ++y) {
      for (int32_t x = 0; x < kW; ++x) all.push_back(surface->Pixel(TPoint{x, y}));
    }
    return all;
  };
  const char* const names[] = {"volume", "panning", "pitch", "cutoff", "resonance", "drive"};
  Set().FilterTypeObservable().SetValue(2);
  for (int target = 0; target < 6; ++target) {
    mpEditor->SetCurrentTarget(target);
    Screenshot(std::string("preview-flat-") + names[target]);
  }
  Set().FilterBankVersionObservable().SetValue(2);
  mpPreview->Invalidate();
  Screenshot("preview-drive-old-filters");
  const std::vector<TColor> old = pixels();
  Set().FilterBankVersionObservable().SetValue(3);
  const std::vector<TColor> changed = pixels();
  mpPreview->Invalidate();
  const std::vector<TColor> fresh = pixels();
  ASSERT_EQ(fresh.size(), size_t(kW) * size_t(kH));
  EXPECT_TRUE(changed == fresh);
  EXPECT_FALSE(old == fresh);
}

// A noisy curve draws as columns, a smooth one as a line.
TEST_F(SampleModulationPreviewViewTest, NoisyCurvesDrawAsColumns) {
  TArray<float> noisy(TSampleModulationPreviewView::kPointCount);
  TArray<float> ramp(TSampleModulationPreviewView::kPointCount);
  for (int i = 0; i < noisy.Size(); ++i) {
    noisy[i] = float(i % 2);
    ramp[i] = float(i) / float(ramp.Size());
  }
  EXPECT_TRUE(TSampleModulationPreviewView::IsColumnCurve(noisy.Data(), noisy.Size(), 500));
  EXPECT_FALSE(TSampleModulationPreviewView::IsColumnCurve(ramp.Data(), ramp.Size(), 500));
  // Out-of-range values count clamped: a constant above 1 is smooth.
  for (int i = 0; i < noisy.Size(); ++i) noisy[i] = 1.5f + float(i % 2);
  EXPECT_FALSE(TSampleModulationPreviewView::IsColumnCurve(noisy.Data(), noisy.Size(), 500));
}

// The graph's area: the view inside its inset, below the pitch panel.
TRect PreviewGraph(const TSampleModulationPreviewView& preview) {
  const TRect r = preview.AbsoluteRect();
  const int32_t top = preview.PitchPanel() ? preview.PitchPanel()->Height() : 0;
  return TRect{r.mX + 3, r.mY + top + 3, r.mWidth - 6, r.mHeight - top - 6};
}

// Rows of pixel column x inside the graph inked by the curve: at least 30%
// of the way from the background to the curve colour, as a smoothed line's
// pixels are; the grid and the release area stay below that.
std::vector<int32_t> PreviewInkRows(TMemorySurface& surface, const TRect& g, int32_t x) {
  const TColor back = MainThemeColor(TSkinColors::kBodyBack);
  const TColor font = MainThemeColor(TSkinColors::kBodyFont);
  const auto distance = [](const TColor& a, const TColor& b) {
    return std::abs(a.mRed - b.mRed) + std::abs(a.mGreen - b.mGreen) + std::abs(a.mBlue - b.mBlue);
  };
  std::vector<int32_t> rows;
  for (int32_t y = g.mY; y < g.mY + g.mHeight; ++y) {
    if (10 * distance(surface.Pixel(TPoint{x, y}), back) > 3 * distance(font, back)) rows.push_back(y);
  }
  return rows;
}

// Pixel columns of the graph away from the labels, the centred texts and
// the release caption.
std::vector<int32_t> PreviewFreeColumns(const TRect& g) {
  return {g.mX + g.mWidth / 5, g.mX + g.mWidth / 3, g.mX + g.mWidth * 2 / 3, g.mX + g.mWidth * 9 / 10};
}

// The curve drawn with the values given, as the audio side's answer
// lands; the Volume chain has a device, so that no flat line replaces it
// (without an engine no query runs).
class SampleModulationPreviewCurveTest : public SampleModulationPreviewViewTest {
 protected:
  SampleModulationPreviewCurveTest() {
    TPtr<TSampleLfoModulationDevice> lfo(new TSampleLfoModulationDevice());
    Gesture([&] { Set().InsertDeviceForTarget(lfo.Get(), TTypes::kVolume); });
  }
  template <typename TValue>
  TMemorySurface* DrawCurve(TValue value) {
    TArray<float>& working = mpPreview->WorkingValues();
    for (int i = 0; i < working.Size(); ++i) working[i] = value(i);
    mpPreview->OnValuesCalculated(0, 0, 0, TTypes::kVolume, false);
    return Draw();
  }
};

// A noisy curve fills each pixel column from its maximum down to its
// minimum in solid strokes of the curve colour; a ramp draws as one thin
// smoothed line through its values. (A smoothed polyline over the noise
// would cover much the same band, but with blended pixels.) Columns away
// from the labels, the centred name and the release caption.
TEST_F(SampleModulationPreviewCurveTest, NoisyCurvesDrawAsColumnsSmoothOnesAsALine) {
  const TRect g = PreviewGraph(*mpPreview);
  const int32_t n = TSampleModulationPreviewView::kPointCount;
  const TColor font = MainThemeColor(TSkinColors::kBodyFont);
  const auto rowOf = [&](float v) { return g.mY + g.mHeight - int32_t(v * float(g.mHeight)); };
  const std::vector<int32_t> columns = PreviewFreeColumns(g);

  TMemorySurface* surface = DrawCurve([](int i) { return i % 2 ? 0.75f : 0.25f; });
  ASSERT_NE(surface, nullptr);
  Screenshot("preview-noisy-columns");
  for (const int32_t x : columns) {
    const std::vector<int32_t> rows = PreviewInkRows(*surface, g, x);
    ASSERT_FALSE(rows.empty()) << x;
    EXPECT_NEAR(rows.front(), rowOf(0.75f), 1) << x;
    EXPECT_NEAR(rows.back(), rowOf(0.25f), 1) << x;
    EXPECT_EQ(int32_t(rows.size()), rows.back() - rows.front() + 1) << x << ": one unbroken column";
    int solid = 0;
    for (const int32_t y : rows) solid += surface->Pixel(TPoint{x, y}) == font ? 1 : 0;
    EXPECT_EQ(solid, int(rows.size())) << x;
  }

  surface = DrawCurve([n](int i) { return float(i) / float(n - 1); });
  ASSERT_NE(surface, nullptr);
  Screenshot("preview-ramp-line");
  for (const int32_t x : columns) {
    const std::vector<int32_t> rows = PreviewInkRows(*surface, g, x);
    ASSERT_FALSE(rows.empty()) << x;
    EXPECT_LE(rows.size(), 4u) << x << ": a line, not a column";
    const float v = float(x - g.mX) / float(g.mWidth);
    EXPECT_NEAR(rows.front(), rowOf(v), 3) << x;
    int blended = 0;
    for (const int32_t y : rows) blended += surface->Pixel(TPoint{x, y}) != font ? 1 : 0;
    EXPECT_GT(blended, 0) << x;
  }
}

// With autoseek on a sample of the instrument the Pitch curve gives way to
// a centred note; other targets, and Pitch without autoseek, keep their
// curve, name and release caption.
TEST_F(SampleModulationPreviewViewTest, AutoseekReplacesThePitchCurveWithANote) {
  TSample& sample = *Samples().InsertSample(0, false, false, 0);
  struct TCase {
    const char* mName;
    int mTarget;
    bool mAutoSeek;
    std::vector<std::string> mNotes;
    bool mCurve;
  };
  const TCase cases[] = {
      {"pitch, autoseek", TTypes::kPitch, true, {"Modulation disabled", "with autoseek"}, false},
      {"pitch", TTypes::kPitch, false, {"Release", "Pitch"}, true},
      {"volume, autoseek", TTypes::kVolume, true, {"Release", "Volume"}, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    sample.AutoSeek().SetValue(c.mAutoSeek);
    mpEditor->SetCurrentTarget(c.mTarget);
    // The view does not watch the samples' autoseek.
    mpPreview->Invalidate();
    Draw();
    const TRect view = mpPreview->AbsoluteRect();
    const TPtr<SkinRig::TTextSurface> texts = SkinRig::MakeTextSurface(kW, kH);
    mpPreview->Draw(*texts);
    std::vector<std::string> notes;
    std::vector<int> rows;
    for (const std::string& placed : texts->mTexts) {
      const std::string text = placed.substr(placed.find(':') + 1);
      // The labels at the left edge are not notes.
      const int x = std::stoi(placed.substr(0, placed.find(',')));
      if (x < view.mX + 20) continue;
      notes.push_back(text);
      rows.push_back(std::stoi(placed.substr(placed.find(',') + 1)));
      if (text != "Release") {
        EXPECT_NEAR(x + 7 * int(text.size()) / 2, view.mX + view.mWidth / 2, 4) << text;
      }
    }
    EXPECT_EQ(notes, c.mNotes);
    if (!c.mCurve) {
      ASSERT_EQ(rows.size(), 2u);
      EXPECT_GT(rows[1], rows[0]) << "two lines";
    }
    // The flat line of the mixer's input crosses the graph, or nothing.
    TMemorySurface* surface = Draw();
    ASSERT_NE(surface, nullptr);
    const TRect g = PreviewGraph(*mpPreview);
    for (const int32_t x : PreviewFreeColumns(g)) {
      EXPECT_EQ(PreviewInkRows(*surface, g, x).empty(), !c.mCurve) << x;
    }
  }
  sample.AutoSeek().SetValue(true);
  mpEditor->SetCurrentTarget(TTypes::kPitch);
  mpPreview->Invalidate();
  Screenshot("preview-pitch-autoseek");
}


// The curve the Audio role sends back is the graph context's, point for
// point; one query runs at a time.
TEST_F(SampleModulationPreviewEngineTest, TheAudioSideCurveMatchesTheGraphContext) {
  Draw();
  ASSERT_TRUE(mpPreview->HasPendingQuery());
  RunQueries(200);
  ASSERT_FALSE(mpPreview->HasPendingQuery());
  const std::vector<float> expected = Expected(TTypes::kVolume);
  EXPECT_EQ(Shown(), expected);
  float low = 1.0f;
  float high = 0.0f;
  for (const float v : expected) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
  EXPECT_LT(low, high);
  Screenshot("preview-volume-lfo");
}

// A target switch while the query runs drops its answer; the next paint
// asks again for the new target.
TEST_F(SampleModulationPreviewEngineTest, SwitchingTheTargetDiscardsARunningQuery) {
  Draw();
  ASSERT_TRUE(mpPreview->HasPendingQuery());
  mEngine.Render(1);
  mpEditor->SetCurrentTarget(TTypes::kPanning);
  RunQueries(200);
  ASSERT_FALSE(mpPreview->HasPendingQuery());
  // Not the volume curve: panning's empty chain shows its flat centre at
  // the next paint.
  Draw();
  EXPECT_EQ(Shown().front(), 0.5f);
  EXPECT_EQ(Shown().back(), 0.5f);
  mpEditor->SetCurrentTarget(TTypes::kVolume);
  Draw();
  EXPECT_TRUE(mpPreview->HasPendingQuery());
}

// A query the Audio role drops (here: a cancelled one, and one that finds
// no engine) still answers, and only the query it belongs to ends.
TEST_F(SampleModulationPreviewEngineTest, DroppedQueriesAnswerEmpty) {
  Draw();
  ASSERT_TRUE(mpPreview->HasPendingQuery());
  mpPreview->CancelQuery();
  EXPECT_FALSE(mpPreview->HasPendingQuery());
  const std::vector<float> before = Shown();
  Draw();
  ASSERT_TRUE(mpPreview->HasPendingQuery());
  // The cancelled query's empty answer leaves the new query running.
  mEngine.Render(1);
  ProcessPendingCommands();
  EXPECT_TRUE(mpPreview->HasPendingQuery());
  RunQueries(200);
  EXPECT_FALSE(mpPreview->HasPendingQuery());
  EXPECT_NE(Shown(), before);
}

// Command memory of a given size, to lay out the GUI role's pool.
template <size_t Size>
class TPoolPadCommand : public TCommand {
 public:
  void Execute() override {}

 private:
  uint8_t mPad[Size - sizeof(TCommand)] = {};
};

// A cancelled query dies on the Audio role once it has answered, and the
// next query may be made in its memory while that answer still waits in
// the GUI role's queue: the late answer must not end the new query, else
// it runs on unwatched and a third one writes the working values beside it.
// The pads give the first query a chunk of its own size with free memory
// behind it once it has gone.
TEST_F(SampleModulationPreviewEngineTest, ALateAnswerNeverEndsTheNextQuery) {
  constexpr size_t kQuerySize = sizeof(TQueryPlayerSampleModulationValuesCommand);
  using TSlot = TPoolPadCommand<kQuerySize + TCommandPoolAllocator::kHeaderSize>;
  using TFollower = TPoolPadCommand<kQuerySize>;
  RunQueries(1);
  TPtr<TSlot> slot(new TSlot());
  TPtr<TFollower> follower(new TFollower());
  ASSERT_TRUE(slot && follower);
  slot = nullptr;
  Draw();
  ASSERT_TRUE(mpPreview->HasPendingQuery());
  follower = nullptr;
  mpPreview->CancelQuery();
  mEngine.Render(1);
  Draw();
  ASSERT_TRUE(mpPreview->HasPendingQuery());
  ProcessPendingCommands();
  EXPECT_TRUE(mpPreview->HasPendingQuery());
  RunQueries(400);
  ASSERT_FALSE(mpPreview->HasPendingQuery());
  EXPECT_EQ(Shown(), Expected(TTypes::kVolume));
}

// The Audio role runs a query's steps and answers it, also when it drops a
// cancelled one, without a heap allocation; the answers still land.
TEST_F(SampleModulationPreviewEngineTest, TheAudioRoleAllocatesNothing) {
  const int32_t instance = CurrentInstanceIndex();
  for (const bool cancelled : {true, false}) {
    SCOPED_TRACE(cancelled ? "cancelled" : "finished");
    Draw();
    ASSERT_TRUE(mpPreview->HasPendingQuery());
    if (cancelled) mpPreview->CancelQuery();
    const TRealtimeCounts counts = TRealtimeProbe::Run([&](TRealtimeProbe& probe) {
      TScopedInstanceContext context(instance);
      probe.Begin();
      mEngine.Render(200);
      probe.End();
    });
    // The queue's own try-lock per run is not the query's doing.
    EXPECT_EQ(counts.mAllocations, 0u);
    ProcessPendingCommands();
    EXPECT_FALSE(mpPreview->HasPendingQuery());
  }
  EXPECT_EQ(Shown(), Expected(TTypes::kVolume));
}

// With the Audio role's command pool used up, a query still answers: its
// answer is made with it, in the GUI role; otherwise the view would wait
// for it and never ask again.
TEST_F(SampleModulationPreviewEngineTest, AQueryAnswersWithTheAudioPoolUsedUp) {
  Draw();
  ASSERT_TRUE(mpPreview->HasPendingQuery());
  std::vector<void*> taken;
  {
    TScopedThreadRole role(kThreadRoleAudio);
    TCommandPoolAllocator& pool = *TCommandPoolGlobals::Instance()->AudioPool();
    for (size_t size = pool.BlockSize() - TCommandPoolAllocator::kHeaderSize; size >= 8; size /= 2) {
      while (void* chunk = pool.Allocate(size)) taken.push_back(chunk);
    }
    ASSERT_EQ(pool.Allocate(8), nullptr);
  }
  // No GUI turn between the blocks: the pool's refill waits for one.
  mEngine.Render(200);
  ProcessPendingCommands();
  for (void* chunk : taken) TCommandPoolAllocator::Free(chunk);
  EXPECT_FALSE(mpPreview->HasPendingQuery());
  EXPECT_EQ(Shown(), Expected(TTypes::kVolume));
}

// A held note of a sample that uses the set marks its place on the curve,
// within the held part, and moves on with the blocks; autoseek hides the
// pitch curve but keeps the marks.
TEST_F(SampleModulationPreviewEngineTest, SoundingVoicesAreMarkedOnTheCurve) {
  TSample& sample = *Samples().InsertSample(0, false, false, 0);
  ASSERT_TRUE(sample.CreateSampleData(1 << 16, 1, 16, 44100));
  sample.ModulationSetIndex().SetValue(0);
  mEngine.Render(1);
  Draw();
  EXPECT_TRUE(mpPreview->VoicePositions().IsEmpty());
  {
    TScopedThreadRole role(kThreadRoleAudio);
    mEngine.Get()->PlayerSong().TriggerNote(0, 0, 48, 0, 0, 1.0f, false, true);
  }
  mEngine.Render(3);
  Draw();
  ASSERT_EQ(mpPreview->VoicePositions().Count(), 1);
  const double first = mpPreview->VoicePositions()[0];
  EXPECT_GT(first, 0.0);
  EXPECT_LE(first, double(TSampleModulationPreviewView::kReleasePoint));
  mEngine.Render(2);
  Draw();
  ASSERT_EQ(mpPreview->VoicePositions().Count(), 1);
  EXPECT_GT(mpPreview->VoicePositions()[0], first);
  sample.AutoSeek().SetValue(true);
  mpEditor->SetCurrentTarget(TTypes::kPitch);
  mEngine.Render(1);
  Draw();
  EXPECT_EQ(mpPreview->VoicePositions().Count(), 1);
  Screenshot("preview-autoseek-voice");
}

}  // namespace

}  // namespace velmora
