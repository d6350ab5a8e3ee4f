// The phrase line cache on the largest phrase: 512 lines of 12 note and 8
// effect columns with every sub-column shown, in the product's "Normal"
// pattern font. BM_PhraseCacheBuild draws every line into the cache after
// an invalidation, so it includes making the nine chunk surfaces (about
// 74 MB of pixels at this width);
// BM_PhraseRepaint paints one full-HD screen of rows from it (copies, the
// cursor line and the play line). The aim: a repaint under 8 ms. Counters:
// "idle_allocations" and "idle_lines" of an update with nothing changed
// (both 0 expected), "changed_line_draws" of an update after one line
// changed (1 expected).

#include <benchmark/benchmark.h>

#include <string>

#include "PatternFontFolder.h"
#include "editors/phrase/PhraseRendererRig.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/fonts/FontLibrary.h"
#include "gui/skins/SkinColors.h"
#include "model/song/PatternLine.h"
#include "support/AllocationCounter.h"
#include "support/BenchInstance.h"

namespace velmora {

namespace {

using PhraseLinesTest::PaintGrid;
using PhraseLinesTest::PutEffect;
using PhraseLinesTest::PutField;
using PhraseLinesTest::PutNote;
using PhraseLinesTest::TCountingSurface;
using PhraseLinesTest::TPhrasePort;
using PhraseLinesTest::TTestPhraseRenderer;

// The instance, the skin folder with the product's pattern fonts, and the
// full phrase with its renderer, for as long as one benchmark runs.
class TPhraseBenchWorld {
 public:
  TPhraseBenchWorld() {
    SetGlobalSlot(TGraphPort::Slot(), static_cast<TSingletonBase*>(&mPort));
    TFontEngine::CreateInstance();
    TSkinColors::Create(false);
    TPatternEditorPrefs::Create(false);
    PatternLineModuleInit();
    mpMaster = new TPatternMasterFont();
    mpFont = new TPatternFont(mpMaster.Get());
    mpPhrase = PhraseLinesTest::MakePhrase(512);
    TInstrumentPhrase& phrase = *mpPhrase;
    phrase.SetNumberOfVisibleNoteColumns(12);
    phrase.SetNumberOfVisibleEffectColumns(8);
    using C = TPatternLineContainer;
    for (int line = 0; line < 512; ++line) {
      for (int column = 0; column < 12; column += 1 + line % 3) {
        PutNote(phrase, line, column, (line * 7 + column) % 121, (line + column) % 40);
        PutField(phrase, line, column, C::kVolumeField, line % 2 ? "40" : "G2");
        PutField(phrase, line, column, C::kSampleEffectNumberField, line % 4 ? "0A" : "0B");
        PutField(phrase, line, column, C::kSampleEffectAmountField, "1F");
      }
      PutEffect(phrase, line, line % 8, "0D", line % 256);
    }
    mpRenderer = new TTestPhraseRenderer(mpFont.Get(), mpPhrase.Get());
    mpRenderer->mSelection.SelectColumn(phrase, 0, 3, {100, 140});
    mpFrame = new TCountingSurface({1920, 1080});
    mpFrame->Lock();
  }
  ~TPhraseBenchWorld() {
    mpFrame = nullptr;
    mpRenderer = nullptr;
    mpPhrase = nullptr;
    mpFont = nullptr;
    mpMaster = nullptr;
    PatternLineModuleExit();
    TPatternEditorPrefs::Destroy();
    TSkinColors::Destroy();
    TFontEngine::DestroyInstance();
    SetGlobalSlot(TGraphPort::Slot(), nullptr);
  }
  int Rows() const { return (1080 - 6) / mpFont->CellHeight(); }
  int Paint(int firstLine) {
    return PaintGrid(*mpRenderer, *mpFrame, firstLine, Rows(), firstLine + Rows() / 3,
                     firstLine + 5);
  }

  BenchConfig::TBenchInstance mInstance;
  TScopedThreadRole mGuiRole{kThreadRoleGui};
  TPhrasePort mPort;
  TPatternFontFolder mFonts{"velmora-phrase-bench"};
  TPtr<TPatternMasterFont> mpMaster;
  TPtr<TPatternFont> mpFont;
  TPtr<TInstrumentPhrase> mpPhrase;
  TPtr<TTestPhraseRenderer> mpRenderer;
  TPtr<TCountingSurface> mpFrame;
};

void BM_PhraseCacheBuild(benchmark::State& state) {
  TPhraseBenchWorld world;
  for (auto _ : state) {
    world.mpRenderer->mDrawnLines.clear();
    world.mpRenderer->Invalidate();
    world.mpRenderer->UpdateCache(512);
    benchmark::ClobberMemory();
  }
  state.counters["lines"] = double(world.mpRenderer->mDrawnLines.size());
}
BENCHMARK(BM_PhraseCacheBuild)->Unit(benchmark::kMillisecond);

void BM_PhraseRepaint(benchmark::State& state) {
  TPhraseBenchWorld world;
  TTestPhraseRenderer& renderer = *world.mpRenderer;
  world.Paint(200);
  int first = 0;
  for (auto _ : state) {
    world.Paint(first);
    first = (first + 37) % 400;
    benchmark::ClobberMemory();
  }
  // An update with nothing changed, then one after a single changed line.
  renderer.mDrawnLines.clear();
  renderer.mDrawnLines.reserve(16);
  const uint64_t before = AllocationCounter::ThreadCount();
  if (renderer.NeedsUpdate()) renderer.UpdateCache(512);
  state.counters["idle_allocations"] = double(AllocationCounter::ThreadCount() - before);
  state.counters["idle_lines"] = double(renderer.mDrawnLines.size());
  PutNote(*world.mpPhrase, 300, 4, 60, 1);
  renderer.MarkLinesChanged();
  if (renderer.NeedsUpdate()) renderer.UpdateCache(512);
  state.counters["changed_line_draws"] = double(renderer.mDrawnLines.size());
}
BENCHMARK(BM_PhraseRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
