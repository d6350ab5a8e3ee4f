// The identicon of a phrase of 512 lines and 12 note columns, about half of
// its cells holding notes, and the computer keyboard, on a full-HD frame.
// BM_IdenticonRecompute computes the density map anew, as every line edit
// does (the aim: under 1 ms). BM_IdenticonFullRedraw and
// BM_ComputerKeyboardFullRedraw paint one view whole. BM_SmallViewsIdleFrame
// paints frames with nothing changed: its counters "invalidated" and
// "allocations" over 1,000 frames must stay 0.

#include <benchmark/benchmark.h>

#include "ViewsBenchSupport.h"
#include "editors/small_views/ComputerKeyboardView.h"
#include "editors/small_views/IdenticonView.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "model/instrument/InstrumentPhrase.h"

namespace velmora {

namespace {

constexpr int kLines = 512;
constexpr int kColumns = 12;

// Made anew by each benchmark and torn down with it, including the skin and its colours, so no
// state passes from one benchmark to the next. The frame, the surface and the list of painted
// rectangles come from the base.
struct TSmallViewsFrame : ViewsBench::TFullHdFrame {
  TSmallViewsFrame() : mpPhrase(new TInstrumentPhrase()) {
    TSkinColors::Create(false)->TextureSet() = TString(u"None");
    TSkin::CreateInstance(false);
    mpPhrase->SetNumberOfLines(kLines);
    mpPhrase->SetNumberOfVisibleNoteColumns(kColumns);
    for (int line = 0; line < kLines; ++line) {
      TPatternLine stored;
      for (int column = 0; column < kColumns; ++column) {
        if ((line * 7 + column * 3) % 5 < 3) {
          // Note values run from 36 to 83.
          stored.SetNote(column, TPatternLineNote(uint8_t(36 + (line + column) % 48)));
        }
      }
      mpPhrase->SetLine(line, stored, false);
    }
    mpIdenticon = new TTrackIdenticonView(mpPhrase.Get());
    mpIdenticon->SetColor(TColor(90, 140, 200));
    mpIdenticon->SetPosition(10, 10);
    mpIdenticon->SetSize(240, 480);
    mpIdenticon->SetMarkerPositions({0.25f, 0.5f});
    mpFrame->AddChild(mpIdenticon);
    // The keyboard gets the address of mOctave, which therefore has to outlive it; the destructor
    // lets the keyboard go while mOctave still exists.
    mpKeyboard = new TComputerKeyboardView(nullptr, &mOctave);
    mpKeyboard->SetPosition(300, 10);
    mpKeyboard->SetSize(1500, 160);
    mpFrame->AddChild(mpKeyboard);
    mpFrame->RefreshRecursive();
    // One complete paint before any timing, so that the first iteration does not also pay for the
    // first drawing.
    mpFrame->Invalidate();
    mpFrame->DrawDirtyRects(mPainted, *mpSurface);
  }
  // The members' own destructors would run after this body, when the skin is already destroyed.
  // The views, the frame and the phrase are therefore released by hand first, the views after
  // leaving the frame.
  ~TSmallViewsFrame() {
    mpFrame->RemoveChild(mpIdenticon.Get());
    mpFrame->RemoveChild(mpKeyboard.Get());
    mpIdenticon = nullptr;
    mpKeyboard = nullptr;
    mpFrame = nullptr;
    mpPhrase = nullptr;
    TSkin::DestroyInstance();
    TSkinColors::Destroy();
  }
  void Redraw(benchmark::State& state, TView& view) {
    for (auto _ : state) {
      // Marks one view alone and draws without refreshing the frame, so the time is that of
      // painting this view.
      view.Invalidate();
      mpFrame->DrawDirtyRects(mPainted, *mpSurface);
      benchmark::ClobberMemory();
    }
  }

  TObservableBaseType<int> mOctave{4};
  TPtr<TInstrumentPhrase> mpPhrase;
  TPtr<TTrackIdenticonView> mpIdenticon;
  TPtr<TComputerKeyboardView> mpKeyboard;
};

void BM_IdenticonRecompute(benchmark::State& state) {
  TSmallViewsFrame bench;
  for (auto _ : state) {
    bench.mpIdenticon->Recompute();
    benchmark::ClobberMemory();
  }
  state.counters["lines per pixel"] = bench.mpIdenticon->LinesPerPixel();
}
BENCHMARK(BM_IdenticonRecompute)->Unit(benchmark::kMicrosecond);

void BM_IdenticonFullRedraw(benchmark::State& state) {
  TSmallViewsFrame bench;
  bench.Redraw(state, *bench.mpIdenticon);
}
BENCHMARK(BM_IdenticonFullRedraw)->Unit(benchmark::kMicrosecond);

void BM_ComputerKeyboardFullRedraw(benchmark::State& state) {
  TSmallViewsFrame bench;
  bench.Redraw(state, *bench.mpKeyboard);
}
BENCHMARK(BM_ComputerKeyboardFullRedraw)->Unit(benchmark::kMicrosecond);

void BM_SmallViewsIdleFrame(benchmark::State& state) {
  TSmallViewsFrame bench;
  bench.IdleFrames(
      state, [&] { state.counters["invalidated"] = double(bench.mpFrame->DirtyRects().Count()); });
}
BENCHMARK(BM_SmallViewsIdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
