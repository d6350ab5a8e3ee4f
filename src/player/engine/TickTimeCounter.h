#pragma once

#include <cstdint>

#include "foundation/memory/ReferenceCountable.h"

namespace velmora {

// The engine's clock in song time: how long ticks and lines last at the
// current tempo (with the shuffle groove applied per line), where playback
// stands inside the current line, and how many frames have played. The
// engine cuts every block at its tick boundaries. Two timings exist: the
// current one, where lines per beat and ticks per line are independent, and
// the older one (playback engine version 2 and below), where a tick lasts
// 2.5 / tempo seconds and the ticks per line decide the lines per beat.
// Belongs to the audio thread.
class TTickTimeCounter : public TReferenceCountable {
 public:
  TTickTimeCounter() = default;
  TTickTimeCounter(const TTickTimeCounter& other);
  TTickTimeCounter& operator=(const TTickTimeCounter&) = delete;

  // The shuffle switch and its four amounts, owned by the player song; no
  // groove while either is null or the switch is off.
  void Setup(bool newTiming, int32_t ticksPerLine, int32_t linesPerBeat, float songTempo,
             float currentTempo, bool adjustTempoWithTpl, int32_t sampleRate,
             const bool* shuffleSwitch, const int32_t* shuffleAmounts);
  // The same once more with the stored values (after the line changed).
  void Setup();

  // Advances by a sub-chunk, which never crosses a tick boundary; the
  // total counts only while playing. Inline: the sequencer steps it every
  // sub-chunk.
  void Update(bool playing, int32_t frames) {
    if (playing) {
      mTotalFrames += frames;
    }
    mFramePosition += double(frames);
    while (mFramesPerTick > 0.0 && mFramePosition >= mFramesPerTick) {
      mFramePosition -= mFramesPerTick;
      if (++mTick >= mTicksPerLine) {
        mTick = 0;
      }
    }
  }

  // Frames to the end of the tick, rounded up; a whole tick at its start.
  int32_t FramesToNextTick() const {
    const int32_t frames = CeilFrames(mFramesPerTick - mFramePosition);
    return frames > 0 ? frames : CeilFrames(mFramesPerTick);
  }
  // The lengths of that line's ticks from now on.
  void SetPosition(int32_t line);
  void Reset() {
    mTick = 0;
    mFramePosition = 0.0;
  }
  void SetTotalFrames(int64_t frames) { mTotalFrames = frames; }
  // Frames into the line, within 0 .. frames per line - 0.5.
  void SetFramePosition(double frames);
  // Beats into the line, at the stored lines per beat.
  void SetTickProgress(double beats);

  // Beats into the line without groove, and with it.
  double BeatPosition() const;
  double BeatProgress() const;
  double GrooveFactor() const;
  // The factor of any line from the attached amounts, whatever the switch
  // says (1 without amounts).
  double GrooveFactorAt(int32_t line, int32_t linesPerBeat) const;
  // Lines per beat of the timing in use.
  int32_t TimingLinesPerBeat() const;

  double FramePosition() const { return mFramePosition; }
  int32_t Tick() const { return mTick; }
  double FramesPerTick() const { return mFramesPerTick; }
  double FramesPerTickAtSongTempo() const { return mFramesPerTickAtSongTempo; }
  double StraightFramesPerTick() const { return mStraightFramesPerTick; }
  double FramesPerLine() const { return mFramesPerLine; }
  double FramesPerLineAtSongTempo() const { return mFramesPerLineAtSongTempo; }
  double StraightFramesPerLine() const { return mStraightFramesPerLine; }
  double StraightFramesPerLineAtSongTempo() const { return mStraightFramesPerLineAtSongTempo; }
  int32_t GroovePhase() const { return mGroovePhase; }
  int32_t GrooveSlot() const { return mGrooveSlot; }
  int64_t TotalFrames() const { return mTotalFrames; }
  bool UsesNewTiming() const { return mNewTiming; }
  int32_t TicksPerLine() const { return mTicksPerLine; }
  int32_t LinesPerBeat() const { return mLinesPerBeat; }
  float SongTempo() const { return mSongTempo; }
  float CurrentTempo() const { return mCurrentTempo; }
  bool AdjustsTempoWithTpl() const { return mAdjustTempoWithTpl; }
  int32_t SampleRate() const { return mSampleRate; }

 private:
  // The least whole number not below `frames`, for values far inside the
  // int range: without the vector unit's rounding, the library's ceil took
  // a dozen steps and three constants.
  static int32_t CeilFrames(double frames) {
    const int32_t whole = int32_t(frames);
    return double(whole) < frames ? whole + 1 : whole;
  }
  // The phase and slot of a line.
  void GrooveOf(int32_t line, int32_t linesPerBeat, int32_t& phase, int32_t& slot) const;
  double FactorOf(int32_t phase, int32_t slot) const;
  bool GrooveIsOn() const;

  double mFramePosition = 0.0;
  int32_t mTick = 0;
  double mFramesPerTick = 0.0;
  double mFramesPerTickAtSongTempo = 0.0;
  double mStraightFramesPerTick = 0.0;
  double mStraightFramesPerTickAtSongTempo = 0.0;
  double mFramesPerLine = 0.0;
  double mFramesPerLineAtSongTempo = 0.0;
  double mStraightFramesPerLine = 0.0;
  double mStraightFramesPerLineAtSongTempo = 0.0;
  int32_t mGroovePhase = 0;
  int32_t mGrooveSlot = 0;
  int64_t mTotalFrames = 0;
  bool mNewTiming = true;
  int32_t mTicksPerLine = 0;
  int32_t mLinesPerBeat = 0;
  float mSongTempo = 0.0f;
  float mCurrentTempo = 0.0f;
  bool mAdjustTempoWithTpl = false;
  int32_t mSampleRate = 0;
  const bool* mpShuffleSwitch = nullptr;
  const int32_t* mpShuffleAmounts = nullptr;
};

}  // namespace velmora
