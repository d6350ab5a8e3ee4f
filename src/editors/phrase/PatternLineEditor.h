#pragma once

#include <array>
#include <cstdint>

#include "document/nodes/DocumentRoot.h"
#include "foundation/math/Numeric.h"
#include "foundation/memory/ReferenceCountable.h"
#include "model/song/PatternClipboard.h"
#include "model/song/PatternLine.h"

namespace velmora {

class TPatternLineContainer;

// The block edits of the line editors: each operation names the open undo
// step, then rewrites the lines its iterator covers on working copies, one
// SetLine per line (per step in Flip, Shrink and Expand).
class TPatternLineEditor : public TReferenceCountable {
 public:
  // The clipboard's mask, and the eight field flags of one column: note,
  // instrument, volume, panning, delay, (sample) effect number, amount, and
  // one nobody consults.
  using TMask = TPatternClipboard::TMask;
  using TFieldFlags = std::array<bool, 8>;
  enum TFieldFlag : int {
    kNoteFlag = 0,
    kInstrumentFlag = 1,
    kVolumeFlag = 2,
    kPanningFlag = 3,
    kDelayFlag = 4,
    kNumberFlag = 5,
    kAmountFlag = 6
  };
  enum TColumnKind : int { kNoteColumnKind = 0, kEffectColumnKind = 1 };
  enum TWalkScope : int { kNoteColumnsOnly = 0, kNoteAndEffectColumns = 2 };

  // The scope of one operation. Ranges are half-open; (-1, -1) is empty.
  // Every call within one operation must answer the same.
  class TLineIterator {
   public:
    virtual ~TLineIterator() = default;
    virtual TRange<int> ContainerRange() const = 0;
    virtual TRange<int> TrackRange() const = 0;
    virtual TRange<int> LineRange(int containerOffset) const = 0;
    virtual TRange<int> NoteColumnRange(int trackOffset) const = 0;
    virtual TRange<int> EffectColumnRange(int trackOffset) const = 0;
    virtual void SelectNoteColumnFields(const TPatternLineContainer& container, int column,
                                        const TMask& mask, TFieldFlags& flags) const = 0;
    virtual void SelectEffectColumnFields(const TPatternLineContainer& container, int column,
                                          const TMask& mask, TFieldFlags& flags) const = 0;
    virtual bool CoversWholeContainer(int track) const = 0;
    virtual TPatternLineContainer* LineContainer(int container, int track) const = 0;
    virtual bool IsContainerSkipped(int container) const = 0;
    virtual void PrepareTranspose() {}
  };

  // Answers whether it changed something.
  using TColumnOperation = bool (*)(TPatternLineContainer& container, TPatternLine& line,
                                    int column, TColumnKind kind, void* userData,
                                    const TFieldFlags& flags);

  explicit TPatternLineEditor(TDocumentRoot* song);
  ~TPatternLineEditor() override;

  void Clear(TLineIterator& iterator, const TMask& mask);
  void Randomize(TLineIterator& iterator, const TMask& mask);
  void Humanize(TLineIterator& iterator, const TMask& mask, int32_t numerator, int32_t denominator);
  void TransposeNotes(TLineIterator& iterator, int semitones, bool restrictToInstrument,
                      int instrument, bool onlyIfAllFit);
  void Flip(TLineIterator& iterator, const TMask& mask);
  void Shrink(TLineIterator& iterator, const TMask& mask);
  void Expand(TLineIterator& iterator, const TMask& mask);

  enum TCurve : int { kLinearCurve = 0, kLogarithmicCurve = 1, kExponentialCurve = 2 };
  // Fills the lines between a range's first and last line along the curve.
  void Interpolate(TLineIterator& iterator, const TMask& mask, TCurve curve);
  // Moves notes and their ends to the grid (in 1/256 line); below 2 it
  // does nothing and names nothing.
  void QuantizeNotes(int grid, TLineIterator& iterator, bool preserveLengths,
                     bool restrictToInstrument, int instrument);

  // The walk of Clear, Randomize, Humanize and TransposeNotes.
  void ForEachColumn(TColumnOperation operation, TWalkScope scope, void* userData,
                     TLineIterator& iterator, const TMask& mask);

  // The generator Randomize and Humanize draw from (process-wide).
  static void SeedRandom(uint32_t seed);

 protected:
  // Names the open step; a step keeps the first name it is given.
  void NameStep(const char16_t* name);

 private:
  TPtr<TDocumentRoot> mpSong;
};

// The 14-bit value of a MIDI command in an effect column, and back.
int MidiValueOfEffectColumn(const TPatternLineEffectColumn& column);
TPatternLineEffectColumn EffectColumnOfMidiValue(int value);
// The effect column at `column` of this container's lines holds the value of
// the MIDI command in the line's last visible note column.
bool IsMidiValueColumn(const TPatternLineContainer& container, const TPatternLine& line,
                       int column);

}  // namespace velmora
