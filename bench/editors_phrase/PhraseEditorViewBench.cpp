// The phrase editor on the largest phrase: 512 lines of 12 note columns
// with every field shown and 8 effect columns, at 1920 x 1080 in the
// product's "Normal" pattern font. BM_PhraseEditorFullRedraw paints the
// whole editor from a built line cache (aim 8 ms); BM_PhraseEditorCursorStep
// moves the cursor one line and paints what that invalidates (aim 2 ms);
// BM_PhraseEditorIdleFrame counts the dirty rectangles and allocations of
// 1000 frames in which nothing changes (both 0 expected).

#include <benchmark/benchmark.h>

#include "PatternFontFolder.h"
#include "editors/phrase/InstrumentPhraseEditorView.h"
#include "editors/phrase/PatternEditorPrefs.h"
#include "editors/phrase/PhraseRendererRig.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/skins/Skin.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/MainFrameView.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/GlobalSongData.h"
#include "model/song/PatternLine.h"
#include "model/song/SongModelClasses.h"
#include "model/song/VelmoraSong.h"
#include "support/AllocationCounter.h"
#include "support/BenchInstance.h"

namespace velmora {

namespace {

using PhraseLinesTest::PutEffect;
using PhraseLinesTest::PutField;
using PhraseLinesTest::PutNote;
using PhraseLinesTest::TCountingSurface;
using PhraseLinesTest::TPhrasePort;

// The instance with a flat skin, a song whose selected phrase is the full
// one, and the editor focused in edit mode in a 1920 x 1080 frame.
class TPhraseEditorBenchWorld {
 public:
  TPhraseEditorBenchWorld() {
    // The slot gets the address of a member, so the destructor has to empty it before that member
    // goes.
    SetGlobalSlot(TGraphPort::Slot(), static_cast<TSingletonBase*>(&mPort));
    TFontEngine::CreateInstance();
    TSkinColors* colors = TSkinColors::Create(false);
    // Without textures: the port decodes no images.
    colors->TextureSet() = TString(u"None");
    TSkin::CreateInstance(false);
    TPatternEditorPrefs::Create(false);
    TPlayerPrefs::Create(false);
    // Set up before any phrase line exists; the destructor calls the matching exit after the song
    // is gone.
    PatternLineModuleInit();
    RegisterInstrumentModelClasses();
    RegisterSongModelClasses();
    mpSong = new TVelmoraSong();
    mpSong->SetNumberOfInstruments(1);
    auto& instrument = static_cast<TVelmoraInstrument&>(*mpSong->Instrument(0));
    TInstrumentPhrase& phrase = *instrument.PhraseGenerator().InsertPhrase(0);
    instrument.PhraseGenerator().SetSelectedPhraseIndex(0);
    phrase.SetNumberOfLines(TPatternLineContainer::kNumberOfLines);
    phrase.SetNumberOfVisibleNoteColumns(TPatternLineContainer::kMaxNoteColumns);
    phrase.SetNumberOfVisibleEffectColumns(TPatternLineContainer::kMaxEffectColumns);
    phrase.SetInstrumentColumnVisible(true);
    phrase.SetPanningColumnVisible(true);
    phrase.SetDelayColumnVisible(true);
    using C = TPatternLineContainer;
    for (int line = 0; line < C::kNumberOfLines; ++line) {
      for (int column = 0; column < C::kMaxNoteColumns; column += 1 + line % 3) {
        PutNote(phrase, line, column, (line * 7 + column) % 121, (line + column) % 40);
        PutField(phrase, line, column, C::kVolumeField, line % 2 ? "40" : "G2");
        PutField(phrase, line, column, C::kPanningField, "80");
        PutField(phrase, line, column, C::kSampleEffectNumberField, "0A");
        PutField(phrase, line, column, C::kSampleEffectAmountField, "1F");
      }
      PutEffect(phrase, line, line % C::kMaxEffectColumns, "0D", line % 256);
    }
    // Starts well inside the phrase, so there are lines both above and below the cursor.
    phrase.SetCurrentLine(200);
    mpSong->GlobalSongData()->EditModeObservable() = true;
    mpFrame = new TMainFrameView();
    mpFrame->SetSize(1920, 1080);
    mpView = new TInstrumentPhraseEditorView(mpSong.Get());
    mpView->SetSize(1920, 1080);
    mpFrame->AddChild(mpView);
    TView::SetKeyboardFocus(mpView.Get(), true);
    mpSurface = new TCountingSurface({1920, 1080});
    // Locked once for the life of the world, so locking is not part of any measured frame.
    mpSurface->Lock();
    // The first paint does the one-time work, such as filling the line cache, before a benchmark
    // starts its loop.
    Paint();
  }
  // Tears down in reverse: the surface, frame and view before the song, the song before the
  // model's globals, and the skin, colours and font engine after everything that draws with them.
  // The slot is emptied last, while the port, a member, is still alive.
  ~TPhraseEditorBenchWorld() {
    mpSurface = nullptr;
    mpFrame = nullptr;
    mpView = nullptr;
    mpSong = nullptr;
    ReleaseSongModelGlobals();
    PatternLineModuleExit();
    TPlayerPrefs::Destroy();
    TPatternEditorPrefs::Destroy();
    TSkin::DestroyInstance();
    TSkinColors::Destroy();
    TFontEngine::DestroyInstance();
    SetGlobalSlot(TGraphPort::Slot(), nullptr);
  }
  // One frame: the refresh lets the views bring themselves up to date, then only the rectangles
  // that are dirty are drawn. With nothing invalidated there is nothing to draw, which is what the
  // idle benchmark relies on.
  void Paint() {
    mpFrame->RefreshRecursive();
    mpFrame->DrawDirtyRects(mPainted, *mpSurface);
  }

  // These first four members are built before the constructor's body runs and destroyed after the
  // destructor's. The font folder must be in place before the font engine is created, and is
  // removed only after the engine is gone.
  BenchConfig::TBenchInstance mInstance;
  TScopedThreadRole mGuiRole{kThreadRoleGui};
  TPhrasePort mPort;
  TPatternFontFolder mFonts{"velmora-phrase-editor-bench"};
  TPtr<TVelmoraSong> mpSong;
  TPtr<TMainFrameView> mpFrame;
  TPtr<TInstrumentPhraseEditorView> mpView;
  TPtr<TCountingSurface> mpSurface;
  // Kept between frames and handed to each draw, so a frame does not need a list of its own.
  TList<TRect> mPainted;
};

void BM_PhraseEditorFullRedraw(benchmark::State& state) {
  TPhraseEditorBenchWorld world;
  for (auto _ : state) {
    // Marks the whole view dirty; without it, iterations after the first would find nothing to
    // paint.
    world.mpView->Invalidate();
    world.Paint();
    benchmark::ClobberMemory();
  }
  const TInstrumentPhraseEditorContentView& content = world.mpView->ContentView();
  // Reports 0 when the content view is not shown, so a layout that hides the rows is visible in
  // the result instead of passing for a fast redraw.
  state.counters["rows"] = double(content.IsShownInTree() ? content.LinesAboveCursor() +
                                                                content.LinesFromCursor()
                                                          : 0);
  state.counters["width"] = double(content.Width());
}
BENCHMARK(BM_PhraseEditorFullRedraw)->Unit(benchmark::kMillisecond);

void BM_PhraseEditorCursorStep(benchmark::State& state) {
  TPhraseEditorBenchWorld world;
  int step = 0;
  for (auto _ : state) {
    world.mpView->SetCursorLine(200 + step % 100, 1);
    world.Paint();
    ++step;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PhraseEditorCursorStep)->Unit(benchmark::kMillisecond);

void BM_PhraseEditorIdleFrame(benchmark::State& state) {
  TPhraseEditorBenchWorld world;
  // Settles anything still pending, so the count below starts from an unchanged editor.
  world.Paint();
  const uint64_t before = AllocationCounter::ThreadCount();
  int dirty = 0;
  // Spells out the steps of Paint so that the dirty rectangles can be counted between the refresh
  // and the draw.
  for (int frame = 0; frame < 1000; ++frame) {
    world.mpFrame->RefreshRecursive();
    dirty += world.mpFrame->DirtyRects().Count();
    world.mpFrame->DrawDirtyRects(world.mPainted, *world.mpSurface);
  }
  // Both counters are totals over the 1000 frames, not per frame, and are taken before the timed
  // loop, so they do not depend on the iteration count.
  state.counters["allocations"] = double(AllocationCounter::ThreadCount() - before);
  state.counters["dirty_rects"] = double(dirty);
  // Times the idle frame separately from the counting above.
  for (auto _ : state) {
    world.Paint();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PhraseEditorIdleFrame);

}  // namespace

}  // namespace velmora
