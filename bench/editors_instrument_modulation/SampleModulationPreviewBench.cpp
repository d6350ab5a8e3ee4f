// The modulation preview of a set's volume chain in a 1920 x 1080 main
// frame, its 6144 points once smooth (drawn as a line) and once noisy
// (drawn as min/max columns): a full redraw each, and idle frames, which
// draw nothing.

#include <benchmark/benchmark.h>

#include <cmath>

#include "BenchWorld.h"
#include "editors/instrument/modulation/SampleModulationPreviewView.h"
#include "editors/instrument/modulation/SampleModulationView.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleModulationDevices.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/VelmoraInstrument.h"
#include "support/ViewFrameBench.h"

namespace velmora {

namespace {

// One instance serves all three benchmarks, so the curve it shows last carries over from one to
// the next.
struct TSampleModulationPreviewBench : TViewFrameBench {
  TSampleModulationPreviewBench() : TViewFrameBench(1920, 1080) {
    TBenchWorld& world = BenchWorld();
    TSkinColors::Create(false);
    TSkin::CreateInstance(false);
    auto* instrument = dynamic_cast<TVelmoraInstrument*>(world.mpSong->SelectedInstrument());
    TInstrumentSampleGenerator& samples = instrument->SampleGenerator();
    // Makes sure a set exists at index 0, which the selection and the dereference below rely on.
    if (samples.ModulationSetCount() == 0) samples.InsertModulationSet(0);
    samples.SetSelectedModulationSetIndex(0);
    TSampleModulationSet& set = *samples.ModulationSet(0);
    const TPtr<TSampleLfoModulationDevice> lfo(new TSampleLfoModulationDevice());
    set.InsertDeviceForTarget(lfo.Get(), TInstrumentTypes::kVolume);
    // The editor is only handed to the preview and never added to the frame, so the redraws
    // measure the preview alone.
    mpEditor = new TSampleModulationView(world.mpSong.Get());
    mpPreview = new TSampleModulationPreviewView(world.mpSong.Get(), mpEditor.Get());
    mpPreview->SetSize(1920, 1080);
    mpFrame->AddChild(mpPreview);
    Paint();
  }
  // The curve as if the Audio role had computed it.
  void ShowCurve(bool noisy) {
    TArray<float>& values = mpPreview->WorkingValues();
    for (int i = 0; i < values.Size(); ++i) {
      // Swings between 0.05 and 0.95 with a period of about 628 points, so 6144 points hold nearly
      // ten waves.
      const float smooth = 0.5f + 0.45f * std::sin(float(i) * 0.01f);
      // Scatters neighbouring points over 0 to 1 without a random generator: points 0 to 3 give 0,
      // 0.41, 0.82 and 0.22, and the pattern repeats every 101 points.
      values[i] = noisy ? float((i * 7919) % 101) / 100.0f : smooth;
    }
    // The loop above writes straight into the preview's own array, so this call is what announces
    // the new values.
    mpPreview->OnValuesCalculated(nullptr, BenchWorld().mpSong->SelectedInstrumentIndex(), 0,
                                  TInstrumentTypes::kVolume, false);
    // Paints the new curve here, before the caller starts to measure.
    Paint();
  }

  TPtr<TSampleModulationView> mpEditor;
  TPtr<TSampleModulationPreviewView> mpPreview;
};

// Built on the first call, inside whichever benchmark runs first, and then reused when the library
// calls a benchmark again with another iteration count.
TSampleModulationPreviewBench& SampleModulationPreviewBench() {
  static TSampleModulationPreviewBench sBench;
  return sBench;
}

void BM_ModulationPreviewLineRedraw(benchmark::State& state) {
  // Set on every run, because the column benchmark leaves the noisy curve in the shared instance.
  SampleModulationPreviewBench().ShowCurve(false);
  SampleModulationPreviewBench().MeasureFullRedraws(state);
}
BENCHMARK(BM_ModulationPreviewLineRedraw)->Unit(benchmark::kMillisecond);

void BM_ModulationPreviewColumnRedraw(benchmark::State& state) {
  SampleModulationPreviewBench().ShowCurve(true);
  SampleModulationPreviewBench().MeasureFullRedraws(state);
}
BENCHMARK(BM_ModulationPreviewColumnRedraw)->Unit(benchmark::kMillisecond);

// Sets no curve of its own: it idles on whatever the benchmark before it left, or on the
// constructor's state when run alone.
void BM_ModulationPreviewIdleFrame(benchmark::State& state) {
  SampleModulationPreviewBench().MeasureIdleFrames(state);
}
BENCHMARK(BM_ModulationPreviewIdleFrame);

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
