/*
 * Edits the pattern lines that a line iterator selects: clearing, varying, transposing, flipping,
 * shrinking and expanding them. Clear, Randomize, Humanize and TransposeNotes hand a column
 * operation to ForEachColumn, which applies it to a copy of each line and stores the copy if it
 * differs. Flip, Shrink and Expand move fields between lines and so walk the containers
 * themselves, with the order of their reads and writes mattering. All of them gather the field
 * flags once per container and leave unflagged columns and fields to the operation or untouched.
 * The random values come from one generator shared by all editors.
 */
#include "editors/phrase/PatternLineEditor.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <type_traits>

#include "document/undo/ActionRecord.h"
#include "foundation/product/ProductMacros.h"
#include "model/song/PatternLineContainer.h"

namespace velmora {

namespace {

// Starts from a constant seed, so the same sequence of edits draws the same values in each run
// until SeedRandom sets another. Being shared and without a lock, it must not be used from two
// threads at once.
std::minstd_rand& LineEditRandom() {
  static std::minstd_rand generator(0x5EED);
  return generator;
}

// 0 to range - 1, cut down to the edit step of 16.
int RandomOnStep(int range) {
  // The range must be above 0, as it is the divisor. The integer division drops the remainder: a
  // range of 255 draws 0 to 254 and so gives 0, 16 and so on up to 240; a range of 128 ends at
  // 112.
  const int value = int(LineEditRandom()() % uint32_t(range));
  return value / 16 * 16;
}

// -amount to amount.
int RandomOffset(int amount) { return int(LineEditRandom()() % uint32_t(2 * amount + 1)) - amount; }

constexpr int kMaxLevel = 0x80;
// The largest value of 14 bits, 127 * 128 + 127, which an effect column holds as two parts of 7
// bits.
constexpr int kMaxMidiValue = 0x3FFF;

bool IsRealNote(TPatternLineNote note) { return note.mValue < kPatternLineNoteOff; }

bool IsPlainLevel(TPatternLineVolPan value) { return ParseHexPair(value.mValue) <= kMaxLevel; }

// An effect number with an amount to vary: neither none nor a trigger.
bool HasVariableAmount(TPatternLineEffectNumber number) {
  return !number.IsEmpty() && !IsTriggerCommand(number.mValue);
}

TPatternLineVolPan Level(int value) { return TPatternLineVolPan(SetHexPair(value)); }

// IsMidiValueColumn must be asked first: it refuses a container without visible note columns, for
// which the index of the last one would be -1.
bool IsMidiM1Column(const TPatternLineContainer& container, const TPatternLine& line, int column) {
  return IsMidiValueColumn(container, line, column) &&
         line.NoteColumn(container.NumberOfVisibleNoteColumns() - 1).mPanning.mValue ==
             MakeCharPair('M', '1');
}

// ---- field-wise moves of Flip, Shrink and Expand

void EmptyNoteFields(TPatternLineNoteColumn& column, const TPatternLineEditor::TFieldFlags& flags) {
  if (flags[0]) column.mNote.Clear();
  if (flags[1]) column.mInstrument.Clear();
  if (flags[2]) column.mVolume.Clear();
  if (flags[3]) column.mPanning.Clear();
  if (flags[4]) column.mDelay.Clear();
  if (flags[5]) column.mEffectNumber.Clear();
  if (flags[6]) column.mEffectValue.Clear();
}

void EmptyEffectFields(TPatternLineEffectColumn& column,
                       const TPatternLineEditor::TFieldFlags& flags) {
  // The same two flags stand for the effect fields of a note column and for those of an effect
  // column, so one mask layout serves both kinds.
  if (flags[5]) column.mNumber.Clear();
  if (flags[6]) column.mValue.Clear();
}

// `pick(target, source)` for each flagged field.
template <typename TPick>
void PickNoteFields(TPatternLineNoteColumn& to, const TPatternLineNoteColumn& from,
                    const TPatternLineEditor::TFieldFlags& flags, TPick pick) {
  // The fields are of different types, so `pick` has to be callable with each of them, as a
  // generic lambda is.
  if (flags[0]) pick(to.mNote, from.mNote);
  if (flags[1]) pick(to.mInstrument, from.mInstrument);
  if (flags[2]) pick(to.mVolume, from.mVolume);
  if (flags[3]) pick(to.mPanning, from.mPanning);
  if (flags[4]) pick(to.mDelay, from.mDelay);
  if (flags[5]) pick(to.mEffectNumber, from.mEffectNumber);
  if (flags[6]) pick(to.mEffectValue, from.mEffectValue);
}

template <typename TPick>
void PickEffectFields(TPatternLineEffectColumn& to, const TPatternLineEffectColumn& from,
                      const TPatternLineEditor::TFieldFlags& flags, TPick pick) {
  if (flags[5]) pick(to.mNumber, from.mNumber);
  if (flags[6]) pick(to.mValue, from.mValue);
}

// Visits every container and track of the iterator that is not skipped.
template <typename TVisit>
void ForEachContainer(TPatternLineEditor::TLineIterator& iterator, TVisit visit) {
  const TRange<int> containers = iterator.ContainerRange();
  const TRange<int> tracks = iterator.TrackRange();
  for (int i = containers.mMin; i < containers.mMax; ++i) {
    for (int j = tracks.mMin; j < tracks.mMax; ++j) {
      TPatternLineContainer* pContainer = iterator.LineContainer(i, j);
      if (pContainer && !iterator.IsContainerSkipped(i)) {
        // Lives until the visit returns, so all lines written to this container fall within one
        // batch.
        const TUndoListBatchScope batch(pContainer->Lines());
        // The line and column ranges are asked for by offsets from the start of the selection,
        // while CoversWholeContainer takes the track itself; hence both forms are passed.
        visit(*pContainer, i - containers.mMin, j - tracks.mMin, j);
      }
    }
  }
}

// The flags of every column of the track, gathered once per container.
struct TColumnFlags {
  TRange<int> mNoteColumns;
  TRange<int> mEffectColumns;
  std::array<TPatternLineEditor::TFieldFlags, TPatternLineContainer::kMaxNoteColumns> mNote{};
  std::array<TPatternLineEditor::TFieldFlags, TPatternLineContainer::kMaxEffectColumns> mEffect{};

  TColumnFlags(const TPatternLineEditor::TLineIterator& iterator,
               const TPatternLineContainer& container, int trackOffset,
               const TPatternLineEditor::TMask& mask)
      : mNoteColumns(iterator.NoteColumnRange(trackOffset)),
        mEffectColumns(iterator.EffectColumnRange(trackOffset)) {
    // The iterator's ranges are cut down to the arrays here and in the First and End methods
    // alike. Loops have to use those methods rather than the raw ranges, or they could index
    // outside the flags.
    for (int c = std::max(0, mNoteColumns.mMin);
         c < std::min(mNoteColumns.mMax, TPatternLineContainer::kMaxNoteColumns); ++c) {
      iterator.SelectNoteColumnFields(container, c, mask, mNote[size_t(c)]);
    }
    for (int c = std::max(0, mEffectColumns.mMin);
         c < std::min(mEffectColumns.mMax, TPatternLineContainer::kMaxEffectColumns); ++c) {
      iterator.SelectEffectColumnFields(container, c, mask, mEffect[size_t(c)]);
    }
  }
  int FirstNote() const { return std::max(0, mNoteColumns.mMin); }
  int EndNote() const {
    return std::min(mNoteColumns.mMax, TPatternLineContainer::kMaxNoteColumns);
  }
  int FirstEffect() const { return std::max(0, mEffectColumns.mMin); }
  int EndEffect() const {
    return std::min(mEffectColumns.mMax, TPatternLineContainer::kMaxEffectColumns);
  }
};

// Moves (or merges) the flagged fields of every column from one line copy
// into another.
template <typename TPick>
void PickLineFields(TPatternLine& to, const TPatternLine& from, const TColumnFlags& flags,
                    TPick pick) {
  // Each column is taken out as a copy, changed and put back whole, so the fields without a flag
  // keep what `to` had in them.
  for (int c = flags.FirstNote(); c < flags.EndNote(); ++c) {
    TPatternLineNoteColumn column = to.NoteColumn(c);
    PickNoteFields(column, from.NoteColumn(c), flags.mNote[size_t(c)], pick);
    to.PutNoteColumn(c, column, false);
  }
  for (int c = flags.FirstEffect(); c < flags.EndEffect(); ++c) {
    TPatternLineEffectColumn column = to.EffectColumn(c);
    PickEffectFields(column, from.EffectColumn(c), flags.mEffect[size_t(c)], pick);
    to.PutEffectColumn(c, column, false);
  }
}

void EmptyLineFields(TPatternLine& line, const TColumnFlags& flags) {
  for (int c = flags.FirstNote(); c < flags.EndNote(); ++c) {
    TPatternLineNoteColumn column = line.NoteColumn(c);
    EmptyNoteFields(column, flags.mNote[size_t(c)]);
    line.PutNoteColumn(c, column, false);
  }
  for (int c = flags.FirstEffect(); c < flags.EndEffect(); ++c) {
    TPatternLineEffectColumn column = line.EffectColumn(c);
    EmptyEffectFields(column, flags.mEffect[size_t(c)]);
    line.PutEffectColumn(c, column, false);
  }
}

// ---- column operations of the walk

bool ClearColumn(TPatternLineContainer& /*container*/, TPatternLine& line, int column,
                 TPatternLineEditor::TColumnKind kind, void* /*userData*/,
                 const TPatternLineEditor::TFieldFlags& flags) {
  if (kind == TPatternLineEditor::kNoteColumnKind) {
    TPatternLineNoteColumn value = line.NoteColumn(column);
    const TPatternLineNoteColumn before = value;
    EmptyNoteFields(value, flags);
    line.PutNoteColumn(column, value, false);
    return !(value == before);
  }
  TPatternLineEffectColumn value = line.EffectColumn(column);
  const TPatternLineEffectColumn before = value;
  EmptyEffectFields(value, flags);
  line.PutEffectColumn(column, value, false);
  return !(value == before);
}

struct TVaryData {
  int mAmount = 0;  // Humanize's offset bound; 0 for Randomize
};

// Serves Randomize and Humanize, told apart by the amount: at 0 a value is replaced by a random
// one on the edit step, above 0 it is moved by up to the amount either way and clamped to its
// range. Values that carry a command instead of a quantity stay. When a note column's value
// changes in a hidden sub-column, that sub-column is made visible, so no edit goes unseen.
bool VaryColumn(TPatternLineContainer& container, TPatternLine& line, int column,
                TPatternLineEditor::TColumnKind kind, void* userData,
                const TPatternLineEditor::TFieldFlags& flags) {
  const int amount = static_cast<TVaryData*>(userData)->mAmount;
  const bool randomize = amount == 0;
  bool changed = false;
  if (kind == TPatternLineEditor::kEffectColumnKind) {
    if (!flags[6]) {
      return false;
    }
    TPatternLineEffectColumn value = line.EffectColumn(column);
    // Here number and value of the column together form one 14-bit value, so both are rewritten
    // although only the value's flag is checked. This must come before the test for an ordinary
    // effect, which would vary the low part alone.
    if (IsMidiM1Column(container, line, column)) {
      const int midi = randomize ? RandomOnStep(kMaxMidiValue)
                                 : std::clamp(MidiValueOfEffectColumn(value) + RandomOffset(amount),
                                              0, kMaxMidiValue);
      value = EffectColumnOfMidiValue(midi);
    } else if (HasVariableAmount(value.mNumber)) {
      const int next = randomize ? RandomOnStep(255)
                                 : std::clamp(value.mValue.mValue + RandomOffset(amount), 0, 255);
      value.mValue = TPatternLineEffectValue(uint8_t(next));
    } else {
      return false;
    }
    line.PutEffectColumn(column, value, false);
    return true;
  }
  TPatternLineNoteColumn value = line.NoteColumn(column);
  const bool realNote = IsRealNote(value.mNote);
  // A plain level varies; Humanize also gives a real note without one the
  // level `unset` first.
  const auto varyLevel = [&](TPatternLineVolPan& field, int unset) {
    int level = -1;
    if (IsPlainLevel(field)) {
      level = ParseHexPair(field.mValue);
    } else if (!randomize && field.IsEmpty() && realNote) {
      level = unset;
    }
    if (level < 0) {
      return false;
    }
    // The old level counts for Humanize only; for Randomize it merely shows that there is a level
    // to replace. An empty volume humanized by 8 starts at 0x80 and ends between 0x78 and 0x80,
    // since the clamp cuts off the upper half.
    field = Level(randomize ? RandomOnStep(128)
                            : std::clamp(level + RandomOffset(amount), 0, kMaxLevel));
    return true;
  };
  if (flags[2] && varyLevel(value.mVolume, kMaxLevel)) {
    changed = true;
    if (!container.VolumeColumnIsVisible()) container.SetVolumeColumnVisible(true);
  }
  // An unset panning starts from 0x40, the middle of the range 0 to 0x80, so it can move to both
  // sides.
  if (flags[3] && varyLevel(value.mPanning, 0x40)) {
    changed = true;
    if (!container.PanningColumnIsVisible()) container.SetPanningColumnVisible(true);
  }
  if (flags[4]) {
    const int delay = value.mDelay.mValue;
    // Randomize touches existing delays only; Humanize also gives one to a note that has none.
    if (randomize ? delay != 0 : (!value.mNote.IsEmpty() || delay != 0)) {
      // At least 16, because a delay of 0 counts as none and the next Randomize would pass it
      // over. The result is 16 to 240.
      const int next = randomize ? std::max(16, RandomOnStep(255))
                                 : std::clamp(delay + RandomOffset(amount), 0, 255);
      value.mDelay = TPatternLineDelay(uint8_t(next));
      changed = true;
      if (!container.DelayColumnIsVisible()) container.SetDelayColumnVisible(true);
    }
  }
  if (flags[6] && HasVariableAmount(value.mEffectNumber)) {
    const int next = randomize
                         ? RandomOnStep(255)
                         : std::clamp(value.mEffectValue.mValue + RandomOffset(amount), 0, 255);
    value.mEffectValue = TPatternLineEffectValue(uint8_t(next));
    changed = true;
    if (!container.SampleEffectsColumnIsVisible()) container.SetSampleEffectsColumnVisible(true);
  }
  if (changed) {
    line.PutNoteColumn(column, value, false);
  }
  return changed;
}

// Shared by the checking and the changing pass of TransposeNotes. mAllFit has to start as true,
// since the check only ever sets it to false.
struct TTransposeData {
  int mSemitones = 0;
  int mInstrument = 0;
  bool mRestrict = false;
  bool mAllFit = true;
};

// The upper bound excludes the note-off value: a note two below it fits when raised by 1, but not
// by 2, which would turn it into a note-off.
bool TransposeFits(const TTransposeData& data, const TPatternLineNoteColumn& column) {
  const int moved = column.mNote.mValue + data.mSemitones;
  return moved >= 0 && moved < kPatternLineNoteOff;
}

// Note-offs and empty notes lie outside the real notes and never take part. With the restriction
// on, a note needs exactly the given instrument in its own column; one with an empty instrument
// field is not looked up in earlier lines.
bool TakesPart(const TTransposeData& data, const TPatternLineNoteColumn& column) {
  return IsRealNote(column.mNote) &&
         (!data.mRestrict || column.mInstrument.mValue == data.mInstrument);
}

// Only records a misfit and writes nothing, so the walk finds the line equal to the stored one and
// does not set it.
bool CheckTransposeColumn(TPatternLineContainer& /*container*/, TPatternLine& line, int column,
                          TPatternLineEditor::TColumnKind /*kind*/, void* userData,
                          const TPatternLineEditor::TFieldFlags& /*flags*/) {
  auto& data = *static_cast<TTransposeData*>(userData);
  const TPatternLineNoteColumn& value = line.NoteColumn(column);
  if (TakesPart(data, value) && !TransposeFits(data, value)) {
    data.mAllFit = false;
  }
  return false;
}

bool TransposeColumn(TPatternLineContainer& /*container*/, TPatternLine& line, int column,
                     TPatternLineEditor::TColumnKind /*kind*/, void* userData,
                     const TPatternLineEditor::TFieldFlags& /*flags*/) {
  const auto& data = *static_cast<const TTransposeData*>(userData);
  TPatternLineNoteColumn value = line.NoteColumn(column);
  // Without the check beforehand some notes may not fit. These keep their pitch while the others
  // move, so the intervals between them can change.
  if (!TakesPart(data, value) || !TransposeFits(data, value)) {
    return false;
  }
  value.mNote = TPatternLineNote(uint8_t(value.mNote.mValue + data.mSemitones));
  line.PutNoteColumn(column, value, false);
  return true;
}

}  // namespace

// ---- the MIDI value column

int MidiValueOfEffectColumn(const TPatternLineEffectColumn& column) {
  // The value field can hold up to 255 but supplies only the low 7 bits, so it is capped at 127
  // instead of spilling over into the high part.
  const int amount = std::min<int>(column.mValue.mValue, 127);
  return std::min(ParseHexPair(column.mNumber.mValue) * 128 + amount, kMaxMidiValue);
}

TPatternLineEffectColumn EffectColumnOfMidiValue(int value) {
  // The high 7 bits go into the number as a hex pair, the low 7 into the value: 1000 gives 7 and
  // 104, and MidiValueOfEffectColumn makes 7 * 128 + 104 = 1000 of them again.
  const int clamped = std::clamp(value, 0, kMaxMidiValue);
  TPatternLineEffectColumn column;
  column.mNumber = TPatternLineEffectNumber(SetHexPair(clamped >> 7));
  column.mValue = TPatternLineEffectValue(uint8_t(clamped & 0x7F));
  return column;
}

bool IsMidiValueColumn(const TPatternLineContainer& container, const TPatternLine& line,
                       int column) {
  const int lastNoteColumn = container.NumberOfVisibleNoteColumns() - 1;
  // Only the first effect column can hold a MIDI value, and the command that makes it one stands
  // in the panning field of the last visible note column; with that field hidden the column is an
  // ordinary effect.
  if (column != 0 || lastNoteColumn < 0 || !container.PanningColumnIsVisible()) {
    return false;
  }
  const TPatternLineNoteColumn& last = line.NoteColumn(lastNoteColumn);
  // An empty instrument rules the command out only while the instrument column is visible, where
  // it could have been entered.
  return (!last.mInstrument.IsEmpty() || !container.InstrumentColumnIsVisible()) &&
         IsMidiCommand(last.mPanning.mValue);
}

// ---- the editor

TPatternLineEditor::TPatternLineEditor(TDocumentRoot* song) : mpSong(song) {}

TPatternLineEditor::~TPatternLineEditor() = default;

void TPatternLineEditor::SeedRandom(uint32_t seed) { LineEditRandom().seed(seed); }

void TPatternLineEditor::NameStep(const char16_t* name) {
  // Without a song the step stays unnamed, but the edit itself still runs.
  if (mpSong) {
    mpSong->SetUndoActionName(ExpandProductMacros(TString(name)), false, 0.0f);
  }
}

void TPatternLineEditor::ForEachColumn(TColumnOperation operation, TWalkScope scope, void* userData,
                                       TLineIterator& iterator, const TMask& mask) {
  ForEachContainer(iterator, [&](TPatternLineContainer& container, int containerOffset,
                                 int trackOffset, int /*track*/) {
    const TRange<int> lines = iterator.LineRange(containerOffset);
    // Gathered before the first line is changed: an operation may make columns visible during the
    // walk, and the flags must stay the same for all lines of the container.
    const TColumnFlags flags(iterator, container, trackOffset, mask);
    for (int index = lines.mMin; index < lines.mMax; ++index) {
      const TPatternLine& stored = container.Line(index);
      TPatternLine line(stored, index);
      // Note columns come before effect columns, and both work on the same copy, so an operation
      // on an effect column sees what was already done to the line's note columns.
      for (int c = flags.FirstNote(); c < flags.EndNote(); ++c) {
        operation(container, line, c, kNoteColumnKind, userData, flags.mNote[size_t(c)]);
      }
      if (scope == kNoteAndEffectColumns) {
        for (int c = flags.FirstEffect(); c < flags.EndEffect(); ++c) {
          operation(container, line, c, kEffectColumnKind, userData, flags.mEffect[size_t(c)]);
        }
      }
      // An unchanged line is not written: it would mark the container
      // modified without a change.
      if (line.DiffersFrom(stored)) {
        container.SetLine(index, line, false);
      }
    }
  });
}

void TPatternLineEditor::Clear(TLineIterator& iterator, const TMask& mask) {
  NameStep(u"Clear Pattern Lines");
  ForEachColumn(&ClearColumn, kNoteAndEffectColumns, nullptr, iterator, mask);
}

void TPatternLineEditor::Randomize(TLineIterator& iterator, const TMask& mask) {
  NameStep(u"Randomize Pattern Lines");
  TVaryData data;
  ForEachColumn(&VaryColumn, kNoteAndEffectColumns, &data, iterator, mask);
}

void TPatternLineEditor::Humanize(TLineIterator& iterator, const TMask& mask, int32_t numerator,
                                  int32_t denominator) {
  NameStep(u"Humanize Pattern Lines");
  if (denominator == 0) {
    return;
  }
  // To the nearest integer, halves upwards.
  const double exact = double(numerator) / double(denominator);
  TVaryData data;
  data.mAmount = int(std::floor(exact + 0.5));
  // An amount of 0 would make VaryColumn randomize instead, so small fractions have to end here:
  // 1/3 rounds to 0 and changes nothing, 5/2 rounds to 3.
  if (data.mAmount <= 0) {
    return;
  }
  ForEachColumn(&VaryColumn, kNoteAndEffectColumns, &data, iterator, mask);
}

void TPatternLineEditor::TransposeNotes(TLineIterator& iterator, int semitones,
                                        bool restrictToInstrument, int instrument,
                                        bool onlyIfAllFit) {
  NameStep(u"Transpose Notes in Pattern Lines");
  TTransposeData data{semitones, instrument, restrictToInstrument, true};
  TMask all;
  all.fill(true);
  // A full pass over the selection comes first, because a misfit in the last line must still keep
  // the first from being changed.
  if (onlyIfAllFit) {
    ForEachColumn(&CheckTransposeColumn, kNoteColumnsOnly, &data, iterator, all);
    if (!data.mAllFit) {
      return;
    }
  }
  // Called after the check, so that a refused transposition does not reach it.
  iterator.PrepareTranspose();
  ForEachColumn(&TransposeColumn, kNoteColumnsOnly, &data, iterator, all);
}

void TPatternLineEditor::Flip(TLineIterator& iterator, const TMask& mask) {
  NameStep(u"Flip Pattern Lines");
  ForEachContainer(iterator, [&](TPatternLineContainer& container, int containerOffset,
                                 int trackOffset, int /*track*/) {
    const TRange<int> lines = iterator.LineRange(containerOffset);
    const TColumnFlags flags(iterator, container, trackOffset, mask);
    const int s = lines.mMin;
    const int e = lines.mMax;
    for (int k = s; k < s + (e - s) / 2; ++k) {
      const int d = e + s - k - 1;
      TPatternLine upper(container.Line(k), k);
      TPatternLine lower(container.Line(d), d);
      // `upper` takes over the fields of `lower` first, so its own are kept here for the second
      // half of the swap.
      const TPatternLine upperBefore(upper, k);
      PickLineFields(upper, lower, flags, [](auto& to, const auto& from) { to = from; });
      PickLineFields(lower, upperBefore, flags, [](auto& to, const auto& from) { to = from; });
      container.SetLine(k, upper, false);
      container.SetLine(d, lower, false);
    }
  });
}

void TPatternLineEditor::Shrink(TLineIterator& iterator, const TMask& mask) {
  NameStep(u"Shrink Pattern Lines");
  ForEachContainer(iterator, [&](TPatternLineContainer& container, int containerOffset,
                                 int trackOffset, int track) {
    const TRange<int> lines = iterator.LineRange(containerOffset);
    const TColumnFlags flags(iterator, container, trackOffset, mask);
    const int s = lines.mMin;
    const int n = lines.mMax - lines.mMin;
    // Rounded up, so an odd last line gets a target of its own: five lines from 0 become three,
    // from 0 and 1, 2 and 3, and 4 alone.
    const int m = s + (n + 1) / 2;
    // The second source wins unless it is empty; a note wins over a
    // note-off, which wins only over no note.
    const auto merge = [](auto& to, const auto& from) {
      using TField = std::decay_t<decltype(to)>;
      if constexpr (std::is_same_v<TField, TPatternLineNote>) {
        if (IsRealNote(from) || (from.mValue == kPatternLineNoteOff && !IsRealNote(to))) {
          to = from;
        }
      } else if (!from.IsEmpty()) {
        to = from;
      }
    };
    // Runs upwards because the source f is never before the target c. By the time a line is
    // written as a target, its own fields have already been merged further up and emptied.
    for (int c = s; c < m; ++c) {
      const int f = s + 2 * (c - s);
      const bool hasSecond = f + 1 < lines.mMax;
      TPatternLine first(container.Line(f), f);
      TPatternLine second = hasSecond ? TPatternLine(container.Line(f + 1), f + 1) : TPatternLine();
      TPatternLine merged(first, f);
      PickLineFields(merged, second, flags, merge);
      EmptyLineFields(first, flags);
      EmptyLineFields(second, flags);
      // In the first round source and target are the same line. It then starts from the emptied
      // copy and is written once as the target; storing `first` as well would wipe out the merged
      // fields.
      TPatternLine destination(c == f ? first : TPatternLine(container.Line(c), c), c);
      PickLineFields(destination, merged, flags, [](auto& to, const auto& from) { to = from; });
      container.SetLine(c, destination, false);
      if (f != c) {
        container.SetLine(f, first, false);
      }
      if (hasSecond) {
        container.SetLine(f + 1, second, false);
      }
    }
    // Only a container selected as a whole gets shorter, and only after its lines have been moved.
    // 64 lines become 32, 5 become 3, and 1 stays 1.
    if (iterator.CoversWholeContainer(track)) {
      container.SetNumberOfLines(std::max(1, (container.NumberOfLines() + 1) / 2));
    }
  });
}

void TPatternLineEditor::Expand(TLineIterator& iterator, const TMask& mask) {
  NameStep(u"Expand Pattern Lines");
  constexpr int kLines = TPatternLineContainer::kNumberOfLines;
  ForEachContainer(iterator, [&](TPatternLineContainer& container, int containerOffset,
                                 int trackOffset, int track) {
    if (iterator.CoversWholeContainer(track)) {
      container.SetNumberOfLines(std::clamp(container.NumberOfLines() * 2, 1, kLines));
    }
    const TRange<int> lines = iterator.LineRange(containerOffset);
    const TColumnFlags flags(iterator, container, trackOffset, mask);
    const int s = lines.mMin;
    for (int c = std::min(lines.mMax - 1, container.NumberOfLines()); c >= s; --c) {
      const int e = s + 2 * (c - s);
      // A line whose target lies past the last one is not moved, and a smaller c later writes over
      // its flagged fields.
      if (e >= kLines) {
        continue;
      }
      TPatternLine source(container.Line(c), c);
      TPatternLine target(container.Line(e), e);
      TPatternLine gap(container.Line(e + 1), e + 1);
      const TPatternLine moved(source, c);
      EmptyLineFields(source, flags);
      EmptyLineFields(gap, flags);
      // True for the first line of the range only, which stays in place. Its target is written
      // after the emptied source, so the moved fields are what remains.
      if (e == c) {
        target = source;
      }
      PickLineFields(target, moved, flags, [](auto& to, const auto& from) { to = from; });
      container.SetLine(c, source, false);
      container.SetLine(e, target, false);
      if (e + 1 < kLines) {
        container.SetLine(e + 1, gap, false);
      }
    }
  });
}

}  // namespace velmora
