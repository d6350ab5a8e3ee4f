// The plug-in's editor frame in a 1920 x 1080 main frame: a full redraw
// (the aim is under 8 ms), and idle frames, which should draw and allocate
// nothing.

#include <benchmark/benchmark.h>

#include "BenchWorld.h"
#include "editors/plugin_views/PlexaEditorFrameView.h"
#include "files/FileHandler.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/surface/MemoryImagePort.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "support/ViewFrameBench.h"

namespace velmora {

namespace {

struct TFrameBench : TViewFrameBench {
  TFrameBench() : TViewFrameBench(1920, 1080) {
    TBenchWorld& world = BenchWorld();
    // The skin's images and the embedded phrase editor's line cache.
    SetGlobalSlot(TGraphPort::Slot(), static_cast<TSingletonBase*>(&mPort));
    TFontEngine::CreateInstance();
    SetDefaultInstrumentPartCounts(1, 1);
    TSkinColors::Create(false);
    TSkin::CreateInstance(false);
    mpView = new TPlexaEditorFrameView(world.mpSong.Get());
    mpView->SetSize(1920, 1080);
    mpFrame->AddChild(mpView);
    Paint();
  }

  TMemoryImagePort mPort;
  TPtr<TPlexaEditorFrameView> mpView;
};

TFrameBench& FrameBench() {
  static TFrameBench sBench;
  return sBench;
}

void BM_PlexaEditorFrameFullRedraw(benchmark::State& state) { FrameBench().MeasureFullRedraws(state); }
BENCHMARK(BM_PlexaEditorFrameFullRedraw)->Unit(benchmark::kMillisecond);

void BM_PlexaEditorFrameIdleFrame(benchmark::State& state) { FrameBench().MeasureIdleFrames(state); }
BENCHMARK(BM_PlexaEditorFrameIdleFrame);

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
