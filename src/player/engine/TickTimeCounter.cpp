/*
 * Turns tempo, lines per beat and ticks per line into frame lengths, and places playback inside a
 * line. Setup stores the inputs and derives a straight and a grooved length for ticks and lines,
 * each at the current and at the song tempo. SetPosition picks a line's groove phase and slot and
 * derives the lengths again, so it has to run on each line change for the shuffle to follow. The
 * shuffle switch and amounts are read through pointers and must outlive their use here.
 */
#include "player/engine/TickTimeCounter.h"

#include <algorithm>
#include <cmath>

#include "model/song/GlobalSongData.h"

namespace velmora {

namespace {

constexpr double kShuffleScale = 150.0;
constexpr int32_t kGrooveSlots = 8;

}  // namespace

// The base is built afresh, so the copy does not take over the source's reference count. The
// shuffle pointers are shared: both counters follow the same switch and amounts.
TTickTimeCounter::TTickTimeCounter(const TTickTimeCounter& other)
    : TReferenceCountable(),
      mFramePosition(other.mFramePosition),
      mTick(other.mTick),
      mFramesPerTick(other.mFramesPerTick),
      mFramesPerTickAtSongTempo(other.mFramesPerTickAtSongTempo),
      mStraightFramesPerTick(other.mStraightFramesPerTick),
      mStraightFramesPerTickAtSongTempo(other.mStraightFramesPerTickAtSongTempo),
      mFramesPerLine(other.mFramesPerLine),
      mFramesPerLineAtSongTempo(other.mFramesPerLineAtSongTempo),
      mStraightFramesPerLine(other.mStraightFramesPerLine),
      mStraightFramesPerLineAtSongTempo(other.mStraightFramesPerLineAtSongTempo),
      mGroovePhase(other.mGroovePhase),
      mGrooveSlot(other.mGrooveSlot),
      mTotalFrames(other.mTotalFrames),
      mNewTiming(other.mNewTiming),
      mTicksPerLine(other.mTicksPerLine),
      mLinesPerBeat(other.mLinesPerBeat),
      mSongTempo(other.mSongTempo),
      mCurrentTempo(other.mCurrentTempo),
      mAdjustTempoWithTpl(other.mAdjustTempoWithTpl),
      mSampleRate(other.mSampleRate),
      mpShuffleSwitch(other.mpShuffleSwitch),
      mpShuffleAmounts(other.mpShuffleAmounts) {}

int32_t TTickTimeCounter::TimingLinesPerBeat() const {
  return mNewTiming ? mLinesPerBeat
                    : TGlobalSongData::TplFactor(mTicksPerLine, mAdjustTempoWithTpl);
}

bool TTickTimeCounter::GrooveIsOn() const {
  return mpShuffleSwitch && *mpShuffleSwitch && mpShuffleAmounts;
}

// Lines alternate between phase -1 (long) and 1 (short); 0 means no groove. The slot is twice the
// index of the amount, or one more, so FactorOf halves it.
void TTickTimeCounter::GrooveOf(int32_t line, int32_t linesPerBeat, int32_t& phase,
                                int32_t& slot) const {
  if (line < 0) {
    phase = -1;
    slot = -1;
    return;
  }
  if (mNewTiming) {
    const int32_t lines = std::max(1, linesPerBeat);
    const int32_t step = lines % 3 != 0 ? std::max(1, lines / 4) : lines / 3;
    phase = (line / step) % 2 == 0 ? -1 : 1;
    slot = 2 * ((line / (2 * step)) % (lines < 5 ? lines : 4));
  } else if (mTicksPerLine == 3) {
    slot = (line / 2) % kGrooveSlots;
    phase = line % 2 != 0 ? 0 : (slot % 2 == 0 ? -1 : 1);
  } else {
    slot = line % kGrooveSlots;
    phase = slot % 2 == 0 ? -1 : 1;
  }
}

double TTickTimeCounter::FactorOf(int32_t phase, int32_t slot) const {
  if (!mpShuffleAmounts || phase == 0) {
    return 1.0;
  }
  const int32_t entry = std::clamp(slot / 2, 0, 3);
  // An amount of 30 gives 0.2: a long line lasts 1.2 times its straight length and a short one
  // 0.8, so the pair keeps its total.
  const double amount = double(mpShuffleAmounts[entry]) / kShuffleScale;
  return phase < 0 ? 1.0 + amount : 1.0 - amount;
}

double TTickTimeCounter::GrooveFactor() const {
  return GrooveIsOn() ? FactorOf(mGroovePhase, mGrooveSlot) : 1.0;
}

double TTickTimeCounter::GrooveFactorAt(int32_t line, int32_t linesPerBeat) const {
  int32_t phase = 0;
  int32_t slot = 0;
  GrooveOf(line, linesPerBeat, phase, slot);
  return FactorOf(phase, slot);
}

void TTickTimeCounter::Setup(bool newTiming, int32_t ticksPerLine, int32_t linesPerBeat,
                             float songTempo, float currentTempo, bool adjustTempoWithTpl,
                             int32_t sampleRate, const bool* shuffleSwitch,
                             const int32_t* shuffleAmounts) {
  mNewTiming = newTiming;
  mTicksPerLine = ticksPerLine;
  mLinesPerBeat = linesPerBeat;
  mSongTempo = songTempo;
  mCurrentTempo = currentTempo;
  mAdjustTempoWithTpl = adjustTempoWithTpl;
  mSampleRate = sampleRate;
  mpShuffleSwitch = shuffleSwitch;
  mpShuffleAmounts = shuffleAmounts;
  Setup();
}

void TTickTimeCounter::Setup() {
  const double rate = double(mSampleRate);
  const double ticks = double(std::max(1, mTicksPerLine));
  const double lines = double(std::max(1, mLinesPerBeat));
  // At 120 BPM, 44100 Hz, 4 lines per beat and 12 ticks, the new timing gives 459.375 frames per
  // tick; the older one gives 918.75 whatever the lines and ticks. A tempo of 0 or below gives
  // length 0, which the other methods test for.
  auto straightTick = [&](float tempo) {
    if (tempo <= 0.0f) {
      return 0.0;
    }
    return mNewTiming ? rate * 60.0 / double(tempo) / lines / ticks
                      : 125.0 / (double(tempo) * 50.0) * rate;
  };
  const double groove = GrooveFactor();
  mStraightFramesPerTick = straightTick(mCurrentTempo);
  mStraightFramesPerTickAtSongTempo = straightTick(mSongTempo);
  mStraightFramesPerLine = ticks * mStraightFramesPerTick;
  mStraightFramesPerLineAtSongTempo = ticks * mStraightFramesPerTickAtSongTempo;
  mFramesPerTick = groove * mStraightFramesPerTick;
  mFramesPerTickAtSongTempo = groove * mStraightFramesPerTickAtSongTempo;
  mFramesPerLine = ticks * mFramesPerTick;
  mFramesPerLineAtSongTempo = ticks * mFramesPerTickAtSongTempo;
  // A position beyond the new tick length restarts the line at tick 0. The negated test also
  // catches a zero length.
  if (!(mFramePosition < mFramesPerTick)) {
    Reset();
  }
}

void TTickTimeCounter::SetPosition(int32_t line) {
  GrooveOf(line, mLinesPerBeat, mGroovePhase, mGrooveSlot);
  Setup();
}

void TTickTimeCounter::SetFramePosition(double frames) {
  // Stopping half a frame short of the line's end keeps the tick below the ticks per line.
  frames = std::clamp(frames, 0.0, std::max(0.0, mFramesPerLine - 0.5));
  if (mFramesPerTick <= 0.0) {
    Reset();
    return;
  }
  // 1000 frames at 459.375 per tick give tick 2 and 81.25 frames into it.
  mTick = int32_t(frames / mFramesPerTick);
  mFramePosition = frames - double(mTick) * mFramesPerTick;
}

void TTickTimeCounter::SetTickProgress(double beats) {
  SetFramePosition(beats > 0.0 ? beats * double(mLinesPerBeat) * mFramesPerLine : 0.0);
}

double TTickTimeCounter::BeatPosition() const {
  if (mStraightFramesPerLine <= 0.0) {
    return 0.0;
  }
  // Tick 6 of 12 at 4 lines per beat is half a line, 0.125 beats.
  return (double(mTick) * mStraightFramesPerTick + mFramePosition) / mStraightFramesPerLine /
         double(std::max(1, TimingLinesPerBeat()));
}

double TTickTimeCounter::BeatProgress() const {
  if (mFramesPerLine <= 0.0) {
    return 0.0;
  }
  // The groove factor weights the line by its real length: halfway through a line of factor 1.2
  // gives 0.15 beats, where BeatPosition gives 0.125.
  return GrooveFactor() * (double(mTick) * mFramesPerTick + mFramePosition) / mFramesPerLine /
         double(std::max(1, TimingLinesPerBeat()));
}

}  // namespace velmora
