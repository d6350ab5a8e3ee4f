#pragma once

#include <cstdint>

#include "audio_io/AudioObject.h"

namespace velmora {

class TPlayerEngine;
class TPlayerPatternLineContainer;
class TPlayerPatternLineProcessor;
class TPlayerSong;
class TPlayerTrack;
class TTickTimeCounter;

// What the autoseek needs of a running phrase: its lines, its timing, the
// line processor that plays them and the silent advance of its voices. The
// note-column player that runs the phrase gives it.
class TPlayerAutoseekPhrase {
 public:
  virtual ~TPlayerAutoseekPhrase() = default;
  // Null without a running phrase.
  virtual const TPlayerPatternLineContainer* SeekLines() const = 0;
  virtual int32_t SeekInstrument() const = 0;
  virtual TPlayerPatternLineProcessor& SeekProcessor() = 0;
  // The engine's tempo and ticks per line at the phrase's lines per beat.
  virtual void SetupSeekCounter(TTickTimeCounter& counter) const = 0;
  // The frames of the block before the phrase's place in it.
  virtual int32_t SeekBlockOffset() const = 0;
  // The phrase's voices move on without sound.
  virtual void AdvancePhraseColumns(int32_t frames) = 0;
  virtual bool PhraseColumnsSound() const = 0;
  virtual void EndSilentBlock() = 0;
};

// Makes autoseeking samples sound from the right place when playback does
// not start at their note: after a jump, a start, a loop or an unmute it
// finds for each track the earliest line whose notes still sound, replays
// the track from there up to the position with its voices advancing
// silently, and leaves them where real playback would have. A phrase that
// starts or moves inside its lines is replayed the same way. Tempo and
// timing met on the way are applied while replaying and restored after.
// Audio role only; allocates nothing.
class TPlayerEngineAutoseek : public TAudioObject {
 public:
  // A place in the song.
  struct TPoint {
    int32_t mSequencePosition = -1;
    int32_t mLine = -1;
    bool IsValid() const { return mSequencePosition >= 0; }
    bool operator<(const TPoint& other) const {
      return mSequencePosition != other.mSequencePosition
                 ? mSequencePosition < other.mSequencePosition
                 : mLine < other.mLine;
    }
  };
  // The earliest line a track's replay starts from, and the latest one a
  // column found: the replay may not stop before that.
  struct TStartPoint {
    TPoint mFirst;
    TPoint mLast;
  };

  TPlayerEngineAutoseek(TPlayerEngine* engine, TPlayerSong* playerSong);

  bool IsRequested() const { return mRequested; }
  bool SilentColumnsOnly() const { return mSilentColumnsOnly; }
  // An autoseek or phrase seek runs.
  bool IsSeeking() const { return mSeeking; }

  // Requests merge until the next line start: silent columns only stays
  // set only when every request asked for it.
  void Request(bool silentColumnsOnly);
  void Cancel() { mRequested = false; }

  // At a line start, before the tracks play the line.
  void Autoseek(int32_t sequencePosition, int32_t line);
  // Replays the player's phrase up to `line`, then `frames` into it.
  void SeekPhrase(TPlayerAutoseekPhrase& phrase, int32_t line, int32_t frames, bool backwards);

  // Where the track's replay up to (position, line) starts; none when no
  // column holds a note that still sounds there.
  TStartPoint FindStartPoint(const TPlayerTrack& track, int32_t sequencePosition, int32_t line,
                             bool silentColumnsOnly) const;
  // The replay leaves the column alone: it played when the unmute that
  // asked for the replay came.
  bool SkipsColumn(const TPlayerTrack& track, int32_t column) const {
    return &track == mpCurrentTrack && column >= 0 && column < 32 &&
           (mSkippedColumns >> column) & 1u;
  }

 private:
  // What of the song changes the replay's timing.
  enum TTimingKind : int32_t { kGlobalCommands = 1, kTimingAutomation = 2 };
  int32_t TimingKinds() const;
  void ReplayTrack(TPlayerTrack& track, const TStartPoint& start, TPoint until, int32_t timing,
                   bool silentColumnsOnly);
  // The song-wide commands of all tracks on the line; a jump they make
  // comes back in `jump`, the pattern delay in `delay`.
  void ReplayGlobalCommands(TPlayerTrack& track, TPoint at, TPoint until, TPoint& jump,
                            int32_t& delay);
  // The voices render the whole block after the replay: those that start
  // first in it move on that much less, the frames of the block before
  // the line or phrase started. What of the frames is left to advance.
  int32_t TakeEarlyFrames(int32_t frames);
  void AdvanceTrack(TPlayerTrack& track, int32_t frames);
  void AdvancePendingFrames(TPlayerTrack& track);
  int32_t PlaybackEngineVersion() const;

  bool mRequested = false;
  bool mSilentColumnsOnly = false;
  bool mSeeking = false;
  int32_t mPendingSilentFrames = 0;
  int32_t mEarlyFrames = 0;
  TPlayerTrack* mpCurrentTrack = nullptr;
  uint32_t mSkippedColumns = 0;
  TPlayerEngine* mpEngine;
  TPlayerSong* mpPlayerSong;
};

}  // namespace velmora
