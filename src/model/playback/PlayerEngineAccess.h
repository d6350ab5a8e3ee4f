#pragma once

#include <cstdint>

namespace velmora {

// A range of sequence positions, first and last included; (-1, -1) is none.
struct TSequenceRange {
  int32_t mFirst = -1;
  int32_t mLast = -1;

  bool IsEmpty() const { return mFirst < 0; }
  bool operator==(const TSequenceRange& other) const {
    return mFirst == other.mFirst && mLast == other.mLast;
  }
};

// What the song model may ask of the instance's player engine, which sits
// above it. The engine implements it and is found through Instance; code
// below the engine never sees more of it than this.
class TPlayerEngineAccess {
 public:
  // The calling thread's instance's engine; null when it has none. Answers
  // already while the engine is being built.
  static TPlayerEngineAccess* Instance();

  // The engine is the audio I/O's player and its driver runs.
  virtual bool IsRunning() const = 0;
  virtual int32_t NumOutputPairs() const = 0;

  // Playing, following an outside sync source, or playing at a tempo other
  // than the song's.
  virtual bool IsPlaying() const = 0;
  // The playing state alone.
  virtual bool IsPlayingFlag() const = 0;
  // The second transport flag: a start was asked for and has not happened.
  virtual bool StateByte() const = 0;

  virtual float CurrentBpm() const = 0;
  // Of the timing in use (with the older timing, the ticks per line decide).
  virtual int32_t LinesPerBeat() const = 0;
  virtual int32_t TicksPerLine() const = 0;
  virtual int32_t PlaybackSampleRate() const = 0;
  virtual int32_t LoopCoefficient() const = 0;
  virtual int32_t PlayingLineInPattern() const = 0;

  // Moves playback to a line of the current sequence position, or to a
  // sequence position; with `atLine` at the next line start, else at the
  // next block.
  virtual void SetPlaybackLine(int32_t line, bool atLine) = 0;
  virtual void SetPlaybackSequencePosition(int32_t position, bool atLine) = 0;
  // The engine's loop range with both ends clamped to a sequence of that
  // many positions; none stays none, and so does any range of an empty
  // sequence.
  virtual TSequenceRange ClampLoopToSequence(int32_t sequenceLength) const = 0;
  // Asks the Audio role to chase the song's automation state again at the
  // next line start.
  virtual void PostUpdateAutomationState() = 0;
  // While the song renders to disk not in real time, the MIDI the song's
  // instruments send reaches only devices that take restricted sends.
  virtual bool RestrictsMidiSends() const { return false; }

 protected:
  TPlayerEngineAccess() = default;
  virtual ~TPlayerEngineAccess() = default;

  // The engine's own bookkeeping of the instance's slot.
  static void SetInstance(TPlayerEngineAccess* engine);

 private:
  static int32_t Slot();
  // Hands out the slot number while the library loads, as singletons do.
  static inline const int32_t sSlotAtLoad = Slot();
};

}  // namespace velmora
