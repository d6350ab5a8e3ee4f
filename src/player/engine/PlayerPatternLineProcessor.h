#pragma once

#include <cstdint>

#include "player/engine/PlayerPatternLine.h"

namespace velmora {

class TPlayerPatternLineFxProcessor;
class TPlayerPatternLineProcessor;

// The (processor, container) pairs an effect-column command reaches; lives
// on the stack of a pass.
struct TPlayerAffectedPairs {
  static constexpr int32_t kRoom = 256;
  struct TPair {
    TPlayerPatternLineProcessor* mpProcessor;
    const TPlayerPatternLineContainer* mpContainer;
  };
  void Add(TPlayerPatternLineProcessor* processor, const TPlayerPatternLineContainer* container) {
    if (mCount < kRoom) {
      mPairs[mCount++] = {processor, container};
    }
  }
  TPair mPairs[kRoom];
  int32_t mCount = 0;
};

// Decodes the lines of a pattern track or a phrase into calls on the
// note columns' effect interfaces: notes with their volume, panning,
// delay and letter commands, the sample effects and the note commands of
// the effect columns, the probability of each column and the amounts
// remembered for commands given with 0. Three passes run per line: the
// note-column and effect-column passes at its start, the tick pass at
// every tick including 0. Audio role only; allocates nothing.
class TPlayerPatternLineProcessor {
 public:
  static constexpr int32_t kNoteColumns = TPlayerPatternLine::kNoteColumns;
  static constexpr int32_t kEffectColumns = TPlayerPatternLine::kEffectColumns;
  // Flag bits of the passes.
  enum TPassFlag : int32_t {
    kPlayLine = 1,
    // The track and device-parameter commands of the effect columns.
    kTrackCommands = 2,
    // Also the messages meant for MIDI and plug-in instruments.
    kDeviceMessages = 4,
    // The song-wide commands of the effect columns.
    kGlobalCommands = 8,
  };

  explicit TPlayerPatternLineProcessor(TPlayerSong* song);
  virtual ~TPlayerPatternLineProcessor() = default;

  virtual bool IsPatternDelayRunning() const { return false; }
  virtual bool IsMutedAt(int32_t sequencePosition) const { return false; }
  virtual bool IsNoteColumnMuted(int32_t column) const { return false; }
  virtual int32_t NoteColumnCount() const { return 0; }
  virtual TPlayerPatternLineFxProcessor* NoteColumnProcessor(int32_t column) const {
    return nullptr;
  }
  // A shown effect column of the line holds something.
  virtual bool HasEffectCommands(const TPlayerPatternLineContainer& container,
                                 int32_t lineIndex) const;
  virtual const TPlayerPatternLine& LineAt(const TPlayerPatternLineContainer& container,
                                           int32_t lineIndex) const {
    return container.LineAt(lineIndex);
  }
  // The last shown effect column holding the command gives its amount.
  virtual bool FindEffectCommand(const TPlayerPatternLineContainer& container, int32_t lineIndex,
                                 TPatternLineCharPair command, int32_t& amount) const;
  // The effect columns first, then the note column's shown sample effect.
  virtual bool FindCommand(const TPlayerPatternLineContainer& container, int32_t lineIndex,
                           int32_t noteColumn, TPatternLineCharPair command, int32_t& amount) const;
  virtual void CollectAffected(const TPlayerPatternLineContainer& container,
                               TPlayerAffectedPairs& pairs);

  void NoteColumnPass(const TPlayerPatternLineContainer& container, int32_t sequencePosition,
                      int32_t lineIndex, int32_t flags);
  void EffectColumnPass(const TPlayerPatternLineContainer& container, int32_t lineIndex,
                        int32_t flags);
  void TickPass(const TPlayerPatternLineContainer& container, int32_t sequencePosition,
                int32_t lineIndex, int32_t tick, int32_t flags);

  double LineRandom() const { return mLineRandom; }
  bool IsSkippedByMaybe(int32_t column) const {
    return column >= 0 && column < kNoteColumns && mMaybeSkipped[column];
  }

 protected:
  TPlayerSong* LineSong() const { return mpLineSong; }

 private:
  struct TNoteArguments;
  struct TColumnView;

  int32_t PlaybackEngineVersion() const;
  // The column's note with its arguments, at the volume given.
  static void StartNote(TPlayerPatternLineFxProcessor& fx, const TColumnView& column,
                        const TNoteArguments& arguments, float volume, bool tickTrigger);
  // A "Q" come due: the note starts, a note-off ends the note.
  void DelayedTrigger(const TPlayerPatternLineContainer& container, int32_t lineIndex,
                      const TColumnView& column, TPlayerPatternLineFxProcessor& fx) const;
  TNoteArguments NoteArguments(const TPlayerPatternLineContainer& container, int32_t lineIndex,
                               const TColumnView& column, TPlayerPatternLineFxProcessor& fx) const;
  void DecideMaybeColumns(const TPlayerPatternLineContainer& container, int32_t lineIndex);
  // The notes of one note-column pass, the MIDI commands after them.
  void NoteColumnSweeps(const TPlayerPatternLineContainer& container, int32_t lineIndex,
                        int32_t flags);
  void MidiCommands(const TPlayerPatternLineContainer& container, const TPlayerPatternLine& line);
  // A sample-effect or effect column's "B", "E" or "M" on one column.
  void LineStartEffect(const TPlayerPatternLineContainer& container, int32_t lineIndex,
                       int32_t column, char16_t letter, int32_t amount, bool effectColumn);
  void VolumePanningLetter(const TPlayerPatternLineContainer& container, int32_t sequencePosition,
                           int32_t lineIndex, const TColumnView& column, char16_t letter,
                           int32_t digit, bool panningField, int32_t tick);
  void EffectLetter(const TPlayerPatternLineContainer& container, int32_t sequencePosition,
                    int32_t lineIndex, const TColumnView& column, char16_t letter, int32_t amount,
                    int32_t tick);
  // Every shown note column of every pair an effect column reaches.
  template <typename TEach>
  void ForEachAffectedColumn(const TPlayerPatternLineContainer& container, TEach each);
  bool Guarded(int32_t sequencePosition, int32_t column) const;
  // The amount memory of the commands given with 0.
  int32_t RememberedAmount(int32_t& memory, char16_t letter, int32_t amount) const;
  // The digit memory of the volume and panning slide letters.
  TPatternLineCharPair RememberedDigit(int32_t& memory, TPatternLineCharPair field,
                                       bool panningField) const;

  double mLineRandom;
  bool mMaybeSkipped[kNoteColumns] = {};
  int32_t mEffectAmountMemory[kEffectColumns] = {};
  int32_t mSampleEffectAmountMemory[kNoteColumns] = {};
  int32_t mVolumeDigitMemory[kNoteColumns] = {};
  int32_t mPanningDigitMemory[kNoteColumns] = {};
  TPlayerSong* mpLineSong;
};

}  // namespace velmora
