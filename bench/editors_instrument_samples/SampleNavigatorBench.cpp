// The sample pane of an instrument with 500 named samples in keyzone
// mode, beside the instrument editor's body, in a 1920 x 1080 main frame:
// a full redraw, and idle frames, which should draw and allocate nothing
// (the lamps ask the player every frame and redraw only on a change).

#include <benchmark/benchmark.h>

#include <string>

#include "BenchWorld.h"
#include "editors/instrument/InstrumentEditorPrefs.h"
#include "editors/instrument/SampleGeneratorView.h"
#include "editors/instrument/samples/SampleNavigatorListView.h"
#include "editors/instrument/samples/SampleNavigatorView.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/instrument/VelmoraInstrument.h"
#include "support/ViewFrameBench.h"

namespace velmora {

namespace {

bool NothingSounds(void*, int32_t, int32_t) { return false; }

struct TSampleNavigatorBench : TViewFrameBench {
  TSampleNavigatorBench() : TViewFrameBench(1920, 1080) {
    TBenchWorld& world = BenchWorld();
    TSkinColors::Create(false);
    TSkin::CreateInstance(false);
    if (!TInstrumentEditorPrefs::Instance()) TInstrumentEditorPrefs::Create(false);
    auto* instrument = dynamic_cast<TVelmoraInstrument*>(world.mpSong->SelectedInstrument());
    TInstrumentSampleGenerator& samples = instrument->SampleGenerator();
    while (samples.SampleCount() < 500) {
      TSample* sample = samples.InsertSample(samples.SampleCount(), false, false, 0);
      const int i = samples.SampleCount() - 1;
      sample->Name().SetValue(TString(("Sample number " + std::to_string(i)).c_str()));
      sample->Mapping().SetNoteRange(TRange<int>{i % 120, i % 120});
      sample->MuteGroupIndex().SetValue(i % 4 == 0 ? i % 16 - 1 : -1);
    }
    mpBody = new TSampleGeneratorView(world.mpSong.Get());
    mpBody->SetSize(1920 - 300, 1080);
    mpFrame->AddChild(mpBody);
    mpPane = new TSampleNavigatorView(mpBody.Get(), world.mpSong.Get());
    mpPane->SetPosition(1920 - 300, 0);
    mpPane->SetSize(300, 1080);
    mpFrame->AddChild(mpPane);
    mpPane->SampleList().SetPlayingQuery(&NothingSounds, nullptr);
    // A third of the rows selected.
    TList<int32_t> rows;
    for (int row = 0; row < 500; row += 3) rows.Append(row);
    mpPane->SampleList().SelectIndexes(rows);
    mpPane->SampleList().SetFirstVisibleRow(0);
    Paint();
  }

  TPtr<TSampleGeneratorView> mpBody;
  TPtr<TSampleNavigatorView> mpPane;
};

TSampleNavigatorBench& SampleNavigatorBench() {
  static TSampleNavigatorBench sBench;
  return sBench;
}

void BM_SampleNavigatorFullRedraw(benchmark::State& state) {
  TSampleNavigatorBench& bench = SampleNavigatorBench();
  state.counters["rows"] = double(bench.mpPane->SampleList().RowCount());
  bench.MeasureFullRedraws(state);
}
BENCHMARK(BM_SampleNavigatorFullRedraw)->Unit(benchmark::kMillisecond);

void BM_SampleNavigatorIdleFrame(benchmark::State& state) {
  SampleNavigatorBench().MeasureIdleFrames(state);
}
BENCHMARK(BM_SampleNavigatorIdleFrame);

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
