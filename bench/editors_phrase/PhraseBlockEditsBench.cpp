// The phrase editor's block commands in phrase scope on the largest
// phrase: 512 lines of 12 note and 8 effect columns, every line holding a
// note, volume, panning, delay, sample effect and effect commands. One
// iteration is one command as one undo step; the phrase's lines are put
// back outside the timing. The aim: well within one 16 ms frame.

#include <benchmark/benchmark.h>

#include <functional>

#include "document/undo/ActionRecord.h"
#include "editors/phrase/InstrumentPhraseEditor.h"
#include "foundation/threads/ThreadRole.h"
#include "model/instrument/InstrumentModel.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/SongModelClasses.h"
#include "model/song/VelmoraSong.h"
#include "support/BenchInstance.h"

namespace velmora {

namespace {

using TScope = TInstrumentPhraseEditor::TScope;
using TCommand = std::function<void(TInstrumentPhraseEditor&, TPatternSelection&)>;

// Fills every note and effect column with values derived only from the line index and column, so
// each run edits the same data.
TPatternLine FullLine(int index) {
  TPatternLine line;
  for (int column = 0; column < TPatternLineContainer::kMaxNoteColumns; ++column) {
    TPatternLineNoteColumn fields;
    fields.mNote = TPatternLineNote(uint8_t(24 + (index + column) % 72));
    fields.mInstrument = TPatternLineInstr(0);
    fields.mVolume = TPatternLineVolPan(SetHexPair((index * 7 + column) % 0x80));
    fields.mPanning = TPatternLineVolPan(SetHexPair((index * 5 + column) % 0x80));
    fields.mDelay = TPatternLineDelay(uint8_t(index * 13 % 256));
    fields.mEffectNumber = TPatternLineEffectNumber(MakeCharPair(u'0', u'U'));
    fields.mEffectValue = TPatternLineEffectValue(uint8_t(index % 256));
    line.PutNoteColumn(column, fields, false);
  }
  for (int column = 0; column < TPatternLineContainer::kMaxEffectColumns; ++column) {
    TPatternLineEffectColumn effect;
    effect.mNumber = TPatternLineEffectNumber(MakeCharPair(u'0', u'V'));
    effect.mValue = TPatternLineEffectValue(uint8_t((index + column) % 256));
    line.PutEffectColumn(column, effect, false);
  }
  return line;
}

// The instance, a song with the full phrase selected, and the lines to put
// back after each command.
class TBlockEditWorld {
 public:
  // The model classes are registered before the song is made, and Restore comes last because it
  // needs the phrase, the song and the filled line list.
  TBlockEditWorld() {
    RegisterInstrumentModelClasses();
    RegisterSongModelClasses();
    mpSong = new TVelmoraSong();
    mpSong->SetNumberOfInstruments(1);
    auto& instrument = static_cast<TVelmoraInstrument&>(*mpSong->Instrument(0));
    mpPhrase = instrument.PhraseGenerator().InsertPhrase(0);
    // The editor is given only the song, so the phrase to edit has to be the selected one.
    instrument.PhraseGenerator().SetSelectedPhraseIndex(0);
    mpPhrase->SetNumberOfLines(TPatternLineContainer::kNumberOfLines);
    mpPhrase->SetNumberOfVisibleNoteColumns(TPatternLineContainer::kMaxNoteColumns);
    mpPhrase->SetNumberOfVisibleEffectColumns(TPatternLineContainer::kMaxEffectColumns);
    mpPhrase->SetInstrumentColumnVisible(true);
    mpPhrase->SetPanningColumnVisible(true);
    mpPhrase->SetDelayColumnVisible(true);
    for (int index = 0; index < TPatternLineContainer::kNumberOfLines; ++index) {
      mLines.Append(FullLine(index));
    }
    mpEditor = new TInstrumentPhraseEditor(mpSong.Get());
    // A fixed seed makes the random commands start from the same sequence in every world.
    mpEditor->SeedRandom(7);
    Restore();
  }
  // Releases the editor before the song it was built on, and the song before the model's globals.
  // The thread role and the instance are members, so they outlast this body.
  ~TBlockEditWorld() {
    mpEditor = nullptr;
    mpSong = nullptr;
    ReleaseSongModelGlobals();
  }

  // Puts the line count back first, in case a command changed it, then every line. The undo
  // history is cleared last, so it does not grow over the iterations and anything recorded while
  // restoring goes too.
  void Restore() {
    mpPhrase->SetNumberOfLines(TPatternLineContainer::kNumberOfLines);
    for (int index = 0; index < mLines.Count(); ++index) {
      mpPhrase->SetLine(index, mLines[index], false);
    }
    mpSong->ClearUndoHistory();
  }

  // The undo scope closes when this returns, so finishing the undo step is part of the measured
  // time. The selection is a fresh default one, since the commands work in phrase scope.
  void Run(const TCommand& command) {
    TPatternSelection selection;
    TUndoManeuverScope scope(mpSong.Get());
    command(*mpEditor, selection);
  }

 private:
  // The instance and the role are declared first so that they exist before the song and editor are
  // made and are destroyed after them.
  BenchConfig::TBenchInstance mInstance;
  TScopedThreadRole mGuiRole{kThreadRoleGui};
  TPtr<TVelmoraSong> mpSong;
  // A plain pointer to the phrase inserted into the song's instrument; it must not be used once
  // the song is released.
  TInstrumentPhrase* mpPhrase = nullptr;
  TPtr<TInstrumentPhraseEditor> mpEditor;
  TList<TPatternLine> mLines;
};

// Sets the first seven flags; the mask starts out all false.
TPatternClipboard::TMask AllFields() {
  TPatternClipboard::TMask mask{};
  for (int flag = 0; flag < 7; ++flag) {
    mask[size_t(flag)] = true;
  }
  return mask;
}

// Each call builds its own world, so no command sees what another benchmark left behind.
void RunCommand(benchmark::State& state, const TCommand& command) {
  TBlockEditWorld world;
  for (auto _ : state) {
    state.PauseTiming();
    // Without this, a repeated command would work on its own output: a second Shrink, for
    // instance, would start from an already shrunk phrase.
    world.Restore();
    state.ResumeTiming();
    world.Run(command);
    // Makes the compiler treat memory as read and written here, so the edits cannot be optimised
    // away.
    benchmark::ClobberMemory();
  }
}

constexpr TScope kWhole = TInstrumentPhraseEditor::kPhraseScope;

// Defines and registers one benchmark. Call is pasted after "e.", so it can use the lambda's s as
// the selection: the Clear line below becomes BM_PhraseClear, which runs e.Clear(kWhole, s,
// AllFields()). The arguments are evaluated inside the lambda, so building the mask is timed as
// well.
#define VELMORA_BLOCK_BENCH(Name, Call)                                                  \
  void BM_Phrase##Name(benchmark::State& state) {                                        \
    RunCommand(state, [](TInstrumentPhraseEditor& e, TPatternSelection& s) { e.Call; }); \
  }                                                                                      \
  BENCHMARK(BM_Phrase##Name)->Unit(benchmark::kMillisecond)

VELMORA_BLOCK_BENCH(Clear, Clear(kWhole, s, AllFields()));
VELMORA_BLOCK_BENCH(Randomize, Randomize(kWhole, s, AllFields()));
VELMORA_BLOCK_BENCH(Humanize, HumanizeDefault(kWhole, s, AllFields()));
VELMORA_BLOCK_BENCH(Transpose, TransposeNotes(12, kWhole, s, false));
VELMORA_BLOCK_BENCH(Flip, Flip(kWhole, s, AllFields()));
VELMORA_BLOCK_BENCH(Shrink, Shrink(kWhole, s, AllFields()));
VELMORA_BLOCK_BENCH(Expand, Expand(kWhole, s, AllFields()));
VELMORA_BLOCK_BENCH(InterpolateLinear, InterpolateLinear(kWhole, s, AllFields()));
VELMORA_BLOCK_BENCH(InterpolateExponential, InterpolateExponential(kWhole, s, AllFields()));
VELMORA_BLOCK_BENCH(Quantize, QuantizeNotes(4, kWhole, s, true));

}  // namespace

}  // namespace velmora

BENCHMARK_MAIN();
