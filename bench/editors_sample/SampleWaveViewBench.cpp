// The waveform view over a 10-million-frame stereo sample in a 1920 x
// 1080 frame: a full peak rebuild with its paint, a zoom step, and idle
// frames whose play positions stay put (they should draw and allocate
// nothing); the whole editor's full redraw and idle frames; the overview
// strip's full column build of the same sample at 1920 columns, and both
// time rulers' redraw at 1920 pixels.

#include <benchmark/benchmark.h>

#include <cmath>

#include "BenchWorld.h"
#include "editors/sample/SampleEditorModule.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "editors/sample/SampleEditorTimeView.h"
#include "editors/sample/SampleEditorView.h"
#include "editors/sample/SamplePreviewView.h"
#include "editors/sample/SampleWaveView.h"
#include "foundation/threads/ThreadManager.h"
#include "foundation/threads/ThreadRole.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/MainFrameView.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/VelmoraInstrument.h"
#include "support/AllocationCounter.h"

namespace velmora {

namespace {

constexpr int32_t kWaveBenchFrames = 10000000;

// Three voices that hold still.
int StillPositions(void* /*owner*/, int /*instrument*/, int /*sample*/,
                   TSamplePlayPosition* positions, int capacity) {
  // Never writes more entries than the caller has room for. With room for three, the positions are
  // frames 2,000,000, 4,000,000 and 6,000,000, all inside the sample; with room for two, the last
  // is dropped.
  const int count = std::min(capacity, 3);
  for (int i = 0; i < count; ++i) positions[i] = TSamplePlayPosition{(i + 1) * 2000000, 0.5f};
  return count;
}

struct TWaveBench {
  TWaveBench()
      : mpFrame(new TMainFrameView()),
        mpSurface(MakeLockedSurface(1920, 1080, TPixelFormatId::kBgra32)) {
    TBenchWorld& world = BenchWorld();
    InitializeSampleEditor();
    TSkinColors::Create(false);
    TSkin::CreateInstance(false);
    auto& instrument = static_cast<TVelmoraInstrument&>(*world.mpSong->Instrument(0));
    TInstrumentSampleGenerator& generator = instrument.SampleGenerator();
    mpSample = generator.InsertSample(generator.SampleCount(), false, false, 0);
    // The view below is given the song and not the sample, so the new sample is made the selected
    // one first.
    generator.SetSelectedSampleIndex(generator.SampleCount() - 1);
    mpSample->CreateSampleData(kWaveBenchFrames, 2, 16, 44100);
    for (int c = 0; c < 2; ++c) {
      float* data = mpSample->Buffer()->ChannelData(c);
      for (int i = 0; i < kWaveBenchFrames; ++i) {
        // A sine with a period of about 6283 frames, fading from 20000 to about 2700 at the end,
        // where the exponent reaches -2. All indices are below 2^24, so the conversion to float is
        // exact.
        data[i] = 20000.0f * std::sin(float(i) * 0.001f) * std::exp(-float(i) * 2e-7f);
      }
    }
    // The frames were written straight into the buffer, so the overview is rebuilt by hand before
    // a view reads it.
    mpSample->RebuildOverview();
    mpFrame->SetSize(1920, 1080);
    mpView = new TSampleWaveView(world.mpSong.Get());
    mpView->SetSize(1920, 1080);
    mpFrame->AddChild(mpView);
    // The null owner is fine with this source, which ignores it.
    mpView->SetPlayPositionSource(&StillPositions, nullptr);
    Paint();
  }
  // Refreshing comes first, so that what the views mark as changed is drawn in the same call and
  // not one frame later.
  void Paint() {
    mpFrame->RefreshRecursive();
    mpFrame->DrawDirtyRects(mPainted, *mpSurface);
  }

  // Declared first, so the thread has the GUI role before the frame and the surface are made, and
  // keeps it until they are gone.
  TScopedThreadRole mGuiRole{kThreadRoleGui};
  TPtr<TMainFrameView> mpFrame;
  TPtr<TMemorySurface> mpSurface;
  TList<TRect> mPainted;
  TSample* mpSample = nullptr;
  TPtr<TSampleWaveView> mpView;
};

// One instance serves several benchmarks, so the zoom left by one is found by the next. Those that
// need the full range call ZoomOutFull themselves.
TWaveBench& WaveBench() {
  static TWaveBench sBench;
  return sBench;
}

void BM_SampleWaveFullRebuildAndDraw(benchmark::State& state) {
  TWaveBench& bench = WaveBench();
  for (auto _ : state) {
    bench.mpView->RefreshWaveform();
    bench.Paint();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SampleWaveFullRebuildAndDraw)->Unit(benchmark::kMillisecond);

void BM_SampleWaveZoomInHalf(benchmark::State& state) {
  TWaveBench& bench = WaveBench();
  for (auto _ : state) {
    // Returning to the full range is not timed, but has to happen in each iteration: without it
    // the second step would go from a half to a quarter, and the measured work would shift from
    // round to round.
    state.PauseTiming();
    bench.mpView->ZoomOutFull();
    bench.Paint();
    state.ResumeTiming();
    bench.mpView->ZoomInHalf();
    bench.Paint();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SampleWaveZoomInHalf)->Unit(benchmark::kMillisecond);

void BM_SampleWaveIdleFrame(benchmark::State& state) {
  TWaveBench& bench = WaveBench();
  // Changes left over from an earlier benchmark are drawn here, before the counting starts.
  bench.mpView->ZoomOutFull();
  bench.Paint();
  const uint64_t allocationsBefore = AllocationCounter::ThreadCount();
  int drawn = 0;
  // A fixed number of frames apart from the timed loop, so that the counters do not depend on how
  // many iterations the library picks. The steps of Paint are written out because the dirty
  // rectangles have to be counted after the refresh and before they are drawn.
  for (int frame = 0; frame < 1000; ++frame) {
    bench.mpFrame->RefreshRecursive();
    drawn += bench.mpFrame->DirtyRects().Count();
    bench.mpFrame->DrawDirtyRects(bench.mPainted, *bench.mpSurface);
  }
  state.counters["allocations"] = double(AllocationCounter::ThreadCount() - allocationsBefore);
  state.counters["dirty_rects"] = double(drawn);
  for (auto _ : state) {
    bench.Paint();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SampleWaveIdleFrame);

// The whole editor (bars, rulers, waveform, overview, scroll bar and
// tools) redrawn at 1920 x 1080; then idle frames, which should draw
// nothing.
void BM_SampleEditorFullRedraw(benchmark::State& state) {
  TWaveBench& bench = WaveBench();
  // A frame of its own, painted onto the shared surface. The editor brings its own waveform view,
  // which needs the still positions as well.
  TPtr<TMainFrameView> frame(new TMainFrameView());
  frame->SetSize(1920, 1080);
  TPtr<TSampleEditorView> editor(new TSampleEditorView(BenchWorld().mpSong.Get()));
  editor->SetSize(1920, 1080);
  frame->AddChild(editor);
  editor->WaveView().SetPlayPositionSource(&StillPositions, nullptr);
  TList<TRect> painted;
  const auto paint = [&] {
    frame->RefreshRecursive();
    frame->DrawDirtyRects(painted, *bench.mpSurface);
  };
  // The first paint of the new editor is kept out of the measurement.
  paint();
  for (auto _ : state) {
    // Invalidate asks for a repaint of the editor; the waveform is refreshed separately so that
    // its rebuild is part of the time too.
    editor->WaveView().RefreshWaveform();
    editor->Invalidate();
    paint();
    benchmark::ClobberMemory();
  }
  int drawn = 0;
  for (int idle = 0; idle < 100; ++idle) {
    frame->RefreshRecursive();
    drawn += frame->DirtyRects().Count();
    frame->DrawDirtyRects(painted, *bench.mpSurface);
  }
  state.counters["idle_dirty_rects"] = double(drawn);
  // The editor goes out of scope before the frame, as locals are released in reverse order, so it
  // is taken out of the frame first.
  frame->RemoveChild(editor.Get());
}
BENCHMARK(BM_SampleEditorFullRedraw)->Unit(benchmark::kMillisecond);

void BM_SamplePreviewFullColumnBuild(benchmark::State& state) {
  TWaveBench& bench = WaveBench();
  TPtr<TSamplePreviewView> strip(new TSamplePreviewView());
  strip->SetSize(1920, 36);
  strip->SetSample(bench.mpSample);
  for (auto _ : state) {
    strip->RebuildColumns(-1, -1);
    benchmark::ClobberMemory();
  }
  // Read once after the loop, so it describes the last rebuild and is not a sum over the
  // iterations.
  state.counters["reads"] = double(strip->LastRebuildReads());
}
BENCHMARK(BM_SamplePreviewFullColumnBuild)->Unit(benchmark::kMillisecond);

void BM_SampleRulersRedraw(benchmark::State& state) {
  TWaveBench& bench = WaveBench();
  TSampleEditorPrefs* prefs = TSampleEditorPrefs::Instance();
  // The rulers are given pointers to the formats in the preferences, so the values set after their
  // construction are the ones they look at.
  TPtr<TSampleEditorTimeView> rulers[2] = {
      new TSampleEditorTimeView(BenchWorld().mpSong.Get(), &prefs->mUpperRulerFormat, true),
      new TSampleEditorTimeView(BenchWorld().mpSong.Get(), &prefs->mLowerRulerFormat, false)};
  prefs->mUpperRulerFormat.SetEnumValue(TSampleEditorPrefs::kRulerMinutes);
  prefs->mLowerRulerFormat.SetEnumValue(TSampleEditorPrefs::kRulerBeats);
  bench.mpView->ZoomOutFull();
  for (int i = 0; i < 2; ++i) {
    // The first ruler sits at the top, the second at 1064, where its 16 pixels end at the lower
    // edge of the 1080-pixel frame.
    rulers[i]->SetPosition(0, i * 1064);
    rulers[i]->SetSize(1920, 16);
    bench.mpFrame->AddChild(rulers[i]);
  }
  // Draws what adding the rulers and zooming out have changed, so that the loop starts from a
  // settled frame.
  bench.Paint();
  for (auto _ : state) {
    for (const TPtr<TSampleEditorTimeView>& ruler : rulers) ruler->Invalidate();
    bench.Paint();
    benchmark::ClobberMemory();
  }
  // The frame is shared, so rulers left in it would be refreshed and painted in later benchmarks
  // too.
  for (const TPtr<TSampleEditorTimeView>& ruler : rulers) bench.mpFrame->RemoveChild(ruler.Get());
}
BENCHMARK(BM_SampleRulersRedraw)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velmora
