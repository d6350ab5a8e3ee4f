/*
 * Publishes the engine's time records, makes the engine follow a plug-in host or another transport
 * master, and sends MIDI sync. PublishTimeInfo fills record 0 from the tick counter and, for a
 * compensating slave, derives record 1 from it, moved back by the latency; later changes within a
 * block go to both through WriteTimeInfo. The follow methods take over tempo and signature first,
 * then compare beat positions and either relocate or bend the current tempo with
 * CorrectTempoDrift. They keep the record just followed in mLastMasterTransport, which phrase
 * syncs and the master's start and stop edges are read from.
 */
#include <algorithm>
#include <cmath>

#include "audio_io/AudioIO.h"
#include "audio_io/PluginHostSlaveDriver.h"
#include "audio_io/midi/MidiIO.h"
#include "dsp/library/AudioTypes.h"
#include "foundation/threads/Timers.h"
#include "model/song/GlobalSongData.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerEngineCommands.h"
#include "player/engine/PlayerSongInstrument.h"

namespace velmora {

namespace {

// Positions closer than this are in step; the drift correction leaves the
// tempo alone.
constexpr double kInStep = 1.0 / 512.0;
// A master's position this far off after a tempo change is a relocation.
constexpr double kFineTolerance = 1.0 / 1024.0;
// Otherwise the engine follows by tempo up to this distance.
constexpr double kCoarseTolerance = 0.125;
// End, in beats, of the loop that is published during offline rendering; it starts at 0 and stands
// in for the song's own loop range.
constexpr double kOfflineLoopEnd = 100000000.0;
constexpr int32_t kClocksPerBeat = 24;

constexpr uint8_t kMidiClock = 0xF8;
constexpr uint8_t kMidiStart = 0xFA;
constexpr uint8_t kMidiStop = 0xFC;
constexpr uint8_t kMidiSongPosition = 0xF2;
constexpr uint8_t kMmcPlay[] = {0xF0, 0x7F, 0x0D, 0x06, 0x02, 0xF7};
constexpr uint8_t kMmcStop[] = {0xF0, 0x7F, 0x0D, 0x06, 0x01, 0xF7};

// A field of a record counts only when its flag is set, so readers test the flag before they use
// the value.
bool Has(const TAudioTimeInfo& info, uint32_t flag) { return (info.mFlags & flag) != 0; }

// The value moved into [start, start + length); the amount taken off.
double WrapInto(double& value, double start, double length) {
  // Written as a negated test so that a NaN length is caught too; the value then stays as it is
  // and nothing is reported as taken off.
  if (!(length > 0.0)) {
    return 0.0;
  }
  // floor rather than truncation, so values below the start move up: with start 0 and length 4, -1
  // gives a shift of -4 and ends at 3, while 9 gives 8 and ends at 1.
  const double shift = std::floor((value - start) / length) * length;
  value -= shift;
  return shift;
}

// The signed distance from a to b on a circle of that length.
double ShortestDistance(double a, double b, double length) {
  // fmod leaves less than one turn, so a single correction is enough. From 3.9 to 0.1 on a circle
  // of 4 it gives -3.8, which is below -2 and becomes 0.2. The length must not be zero, or the
  // result is NaN; callers make sure of that.
  double distance = std::fmod(b - a, length);
  if (distance > length / 2.0) {
    distance -= length;
  } else if (distance < -length / 2.0) {
    distance += length;
  }
  return distance;
}

}  // namespace

// ---- the published records

double TPlayerEngine::FramesPerBeat() const {
  const TTickTimeCounter& counter = *mpTickTimeCounter;
  // A count of zero lines is taken as one, so it does not by itself give a beat of zero frames.
  // Callers still test the result before they divide by it.
  return counter.StraightFramesPerLine() * std::max(counter.TimingLinesPerBeat(), 1);
}

void TPlayerEngine::RefreshDirtySongTime() {
  if (!mSongTimeCachesDirty || !mpPlayerSong) {
    return;
  }
  // Cleared before the work starts, so a call that comes back here meanwhile returns at once.
  mSongTimeCachesDirty = false;
  mTempoChanged = true;
  // The cached song times must go first; positions and loop bounds worked out before that would
  // rest on the old timing.
  mpPlayerSong->SongTime().Invalidate();
  Resynchronise();
  RecomputePositions();
  RecomputeLoopBounds();
}

// Every publication passes here: the usual case, no compensating slave,
// stays in the caller.
inline void TPlayerEngine::MoveBackByLatency() {
  // Record 1 counts as stale until it is built again, and WriteTimeInfo leaves it alone while this
  // is false.
  mTimeInfoMovedBack = false;
  if (!mpPdc) {
    return;
  }
  if (!mCompensateLatenciesAsTransportSlave) {
    // Pending delay compensation is applied here even though the latency itself is not needed; the
    // compensating path gets the same by asking for Latency().
    mpPdc->ApplyPendingOnAudioThread();
    return;
  }
  MoveBackByCompensatedLatency();
}

[[gnu::hot]] void TPlayerEngine::PublishTimeInfo(TSystemTime systemTime) {
  RefreshDirtySongTime();
  const TTickTimeCounter& counter = *mpTickTimeCounter;
  // During a precount the song stands still: the record then says "not playing" and the beat stays
  // at mSongPosition.
  const bool advancing = mPlaying && mPrecountLength == 0;
  double beats = mSongPosition;
  if (advancing) {
    beats += counter.BeatProgress();
    // A block that starts on a line start plays the next line first.
    if (counter.Tick() == 0 && counter.FramePosition() < 1.0 && !mLineStarted) {
      // The published beat is that of the line about to play, not of the one just finished. With 4
      // lines per beat and a groove factor of 1 this adds 0.25 beats.
      beats += counter.GrooveFactor() / std::max(LinesPerBeat(), 1);
    }
  }
  const bool relocated = mRelocated;
  // Taken and cleared in one go, so a relocation is reported by one publication and not repeated
  // by the next.
  mRelocated = false;

  // For a systemTime that is neither of the two cases below, the time of the previous publication
  // is kept.
  int64_t systemNanoseconds = mTimeInfo[0].mSystemTime;
  if (systemTime == TSystemTime::kNow) {
    systemNanoseconds = int64_t(MillisecondClock()) * 1000000;
  } else if (systemTime == TSystemTime::kBlockStart) {
    systemNanoseconds = int64_t(mBlockTimer.StartMilliseconds()) * 1000000;
  }
  const int32_t sampleRate = SampleRate();
  const int32_t blockSize = BlockSize();
  const double samplePosition = double(counter.TotalFrames());
  // 1 stands for offline rendering, 2 for rendering without the offline flag, 0 for live playing.
  const int32_t offline = mOfflineRendering ? 1 : (mRendering ? 2 : 0);
  const float tempo = ConvertTempo(mSongTempo, mTicksPerLine);
  const int32_t linesPerBeat = LinesPerBeat();
  const double lineFrames = counter.StraightFramesPerLine();
  int32_t numerator = 0;
  int32_t denominator = 0;
  double loopStart = mLoopStart;
  double loopEnd = mLoopEnd;
  if (mBusyConfiguring || !mpPlayerSong) {
    // While the engine is being configured, or has no player song, the signature comes from the
    // song's own data instead of the player's copy.
    TGlobalSongData& data = mpSong->GlobalSongData();
    numerator = data.SignatureNumerator().Value();
    denominator = data.SignatureDenominator().Value();
  } else {
    const TPlayerGlobalSongData& data = mpPlayerSong->GlobalSongData();
    numerator = data.mSignatureNumerator.Value();
    denominator = data.mSignatureDenominator.Value();
    if (mOfflineRendering) {
      loopStart = 0.0;
      loopEnd = kOfflineLoopEnd;
    }
  }
  TAudioTimeInfo& info = mTimeInfo[0];
  info.mFlags = TAudioTimeInfo::kAllValid;
  info.mSampleRate = sampleRate;
  info.mBlockSize = blockSize;
  info.mSystemTime = systemNanoseconds;
  info.mBeatPosition = beats;
  info.mSamplePosition = samplePosition;
  info.mPlaying = advancing ? 1 : 0;
  info.mPositionJumped = relocated ? 1 : 0;
  info.mOffline = offline;
  info.mTempo = tempo;
  info.mLinesPerBeat = linesPerBeat;
  info.mTicksPerLine = mTicksPerLine;
  info.mLineFrames = lineFrames;
  info.mLoopActive = 1;
  info.mTimeSignatureNumerator = numerator;
  info.mTimeSignatureDenominator = denominator;
  info.mLoopStart = loopStart;
  info.mLoopEnd = loopEnd;
  if (mBusyConfiguring) {
    // The latency is not asked for while configuring, so pending compensation is not applied from
    // here either and record 0 stands alone.
    mTimeInfoMovedBack = false;
  } else {
    MoveBackByLatency();
  }
}

void TPlayerEngine::MoveBackByCompensatedLatency() {
  const int32_t latency = mpPdc->Latency();
  // Without latency the two records would be equal, so record 1 stays unused.
  if (latency <= 0) {
    return;
  }
  // Copied after record 0's narrow stores: a stall, but only here.
  TAudioTimeInfo& info = mTimeInfo[1];
  info = mTimeInfo[0];
  mTimeInfoMovedBack = true;
  const double framesPerBeat = FramesPerBeat();
  // Both positions go back by the same time. At 22050 frames per beat, a latency of 2205 frames
  // takes off 0.1 beats; near the song's start the results may be negative.
  info.mSamplePosition -= latency;
  if (framesPerBeat > 0.0) {
    info.mBeatPosition -= latency / framesPerBeat;
  }
}

// Makes one change in record 0 and, when it is in use, in record 1. It suits values that are the
// same in both; a new position instead goes through StoreTimeInfoPosition, which derives record 1
// again.
template <typename TWrite>
void TPlayerEngine::WriteTimeInfo(TWrite write) {
  write(mTimeInfo[0]);
  if (mTimeInfoMovedBack) {
    write(mTimeInfo[1]);
  }
}

// Moves a record on by the frames just played, so that it fits the next part of the block without
// a full publication.
void TPlayerEngine::AdvanceTimeEvent(TAudioTimeInfo& info, int32_t frames) {
  if (Has(info, TAudioTimeInfo::kPositionJumpedValid)) {
    // The jump belongs to the stretch that began with it; once frames have passed it must not be
    // seen again.
    info.mPositionJumped = 0;
  }
  if (!Has(info, TAudioTimeInfo::kBeatPositionValid)) {
    return;
  }
  const bool samples = Has(info, TAudioTimeInfo::kSamplePositionValid);
  // Offline, just the sample position moves on here; the beat keeps the value it was published
  // with.
  if (mOfflineRendering) {
    if (samples) {
      info.mSamplePosition += frames;
    }
    return;
  }
  if (!mPlaying || mPrecountLength > 0) {
    return;
  }
  const double rate = info.mSampleRate > 0 ? info.mSampleRate : SampleRate();
  // At 120 BPM and 48000 Hz a frame is 1/24000 beat, so 480 frames advance the record by 0.02
  // beats.
  const double beatsPerFrame = rate > 0.0 ? double(info.mTempo) / 60.0 / rate : 0.0;
  const double before = info.mBeatPosition;
  double beats = before + beatsPerFrame * frames;
  double wrapped = 0.0;
  // The position before the step decides: one that was inside the loop wraps at the loop's end,
  // one outside it runs on and wraps at the end of the song.
  if (before >= info.mLoopStart && before < info.mLoopEnd) {
    wrapped = WrapInto(beats, info.mLoopStart, info.mLoopEnd - info.mLoopStart);
  } else {
    wrapped = WrapInto(beats, 0.0, mSongLength);
  }
  info.mBeatPosition = beats;
  if (samples) {
    // The sample position takes the same wrap as the beat. A step from 3.99 to 4.01 in a loop from
    // 0 to 4 takes off 4 beats, which at 120 BPM and 48000 Hz is 96000 frames.
    info.mSamplePosition += frames - (beatsPerFrame > 0.0 ? wrapped / beatsPerFrame : 0.0);
  }
}

void TPlayerEngine::AdvanceTimeInfo(int32_t frames) {
  WriteTimeInfo([&](TAudioTimeInfo& info) { AdvanceTimeEvent(info, frames); });
}

void TPlayerEngine::StoreTimeInfoPlaying(bool playing) {
  WriteTimeInfo([&](TAudioTimeInfo& info) { info.mPlaying = playing ? 1 : 0; });
}

void TPlayerEngine::StoreTimeInfoPosition(double samplePosition, double beats) {
  TAudioTimeInfo& info = mTimeInfo[0];
  info.mSamplePosition = samplePosition;
  info.mBeatPosition = beats;
  info.mPositionJumped = 1;
  // Record 1 is derived again from the new position rather than shifted. The jump is already
  // marked in the record, so mRelocated is cleared to keep the next publication from reporting it
  // a second time.
  MoveBackByLatency();
  mRelocated = false;
}

void TPlayerEngine::StoreTimeInfoTempo(float songTempo, float currentTempo, int32_t ticksPerLine,
                                       double lineFrames) {
  // Records carry the converted tempo, not the song's; FollowOutsideTempo makes the way back with
  // HostTempoToSongTempo.
  const float tempo = ConvertTempo(songTempo, ticksPerLine);
  WriteTimeInfo([&](TAudioTimeInfo& info) {
    info.mTempo = tempo;
    info.mLineFrames = lineFrames;
  });
}

void TPlayerEngine::StoreTimeInfoTiming(float songTempo, float currentTempo, int32_t linesPerBeat,
                                        int32_t ticksPerLine, double lineFrames) {
  StoreTimeInfoTempo(songTempo, currentTempo, ticksPerLine, lineFrames);
  WriteTimeInfo([&](TAudioTimeInfo& info) {
    info.mLinesPerBeat = linesPerBeat;
    info.mTicksPerLine = ticksPerLine;
  });
}

// ---- following a host

double TPlayerEngine::BeatsOfRecord(const TAudioTimeInfo& info, bool& known) {
  // The beat is preferred; a sample position is turned into beats through the song's timing. With
  // neither usable, `known` is false and the returned 0 must not be taken as a position.
  known = true;
  if (Has(info, TAudioTimeInfo::kBeatPositionValid) && std::isfinite(info.mBeatPosition)) {
    return info.mBeatPosition;
  }
  if (Has(info, TAudioTimeInfo::kSamplePositionValid) && std::isfinite(info.mSamplePosition)) {
    return mpPlayerSong->SongTime().BeatsAtSamples(int64_t(info.mSamplePosition));
  }
  known = false;
  return 0.0;
}

void TPlayerEngine::FollowOutsideTempo(const TAudioTimeInfo& info) {
  if (Has(info, TAudioTimeInfo::kTempoValid) && info.mTempo > 0.0f && std::isfinite(info.mTempo)) {
    // The conversion depends on the ticks per line, so the sender's count is used when it gives
    // one, else the engine's own.
    const int32_t ticks = Has(info, TAudioTimeInfo::kLinesPerBeatValid) && info.mTicksPerLine > 0
                              ? info.mTicksPerLine
                              : int32_t(mTicksPerLine);
    const float tempo = ClampTempo(HostTempoToSongTempo(info.mTempo, ticks));
    // SetBpm writes to the song and the master mixer, so it runs on a real change and not for
    // every block that repeats the tempo.
    if (tempo != mSongTempo) {
      SetBpm(tempo, tempo, false);
    }
  }
  if (Has(info, TAudioTimeInfo::kTimeSignatureValid) && info.mTimeSignatureNumerator > 0 &&
      info.mTimeSignatureDenominator > 0) {
    TPlayerGlobalSongData& data = mpPlayerSong->GlobalSongData();
    // The song's copy follows only when the write came back.
    const bool waiting = data.SongWritesInFlight();
    if (info.mTimeSignatureNumerator != data.mSignatureNumerator.Value() &&
        !(waiting && info.mTimeSignatureNumerator == mWrittenSignature[0])) {
      mWrittenSignature[0] = info.mTimeSignatureNumerator;
      data.SetSignatureNumerator(info.mTimeSignatureNumerator);
    }
    if (info.mTimeSignatureDenominator != data.mSignatureDenominator.Value() &&
        !(waiting && info.mTimeSignatureDenominator == mWrittenSignature[1])) {
      mWrittenSignature[1] = info.mTimeSignatureDenominator;
      data.SetSignatureDenominator(info.mTimeSignatureDenominator);
    }
  }
}

double TPlayerEngine::BarLengthInBeats(const TAudioTimeInfo& info) const {
  int32_t numerator = mpPlayerSong->GlobalSongData().mSignatureNumerator.Value();
  int32_t denominator = mpPlayerSong->GlobalSongData().mSignatureDenominator.Value();
  if (Has(info, TAudioTimeInfo::kTimeSignatureValid) && info.mTimeSignatureNumerator > 0 &&
      info.mTimeSignatureDenominator > 0) {
    numerator = info.mTimeSignatureNumerator;
    denominator = info.mTimeSignatureDenominator;
  }
  // A beat is a quarter note here: 6/8 gives 4 * 6 / 8 = 3 beats. The result is above zero in
  // every case, as callers divide by it.
  const double bar = denominator > 0 ? 4.0 * numerator / denominator : 4.0;
  return bar > 0.0 ? bar : 4.0;
}

double TPlayerEngine::WrappedEnginePosition() const {
  double position = SongPositionInBeats();
  if (position >= mLoopStart && position < mLoopEnd && LoopKind() != kNoLoop) {
    WrapInto(position, mLoopStart, mLoopEnd - mLoopStart);
  } else {
    WrapInto(position, 0.0, mSongLength);
  }
  return position;
}

void TPlayerEngine::FollowHostTransport(const TAudioTimeInfo& host, int32_t frames) {
  bool started = false;
  bool stopped = false;
  bool jumped = false;
  const bool hostPlays = Has(host, TAudioTimeInfo::kTransportValid) && host.mPlaying != 0;
  if (Has(host, TAudioTimeInfo::kTransportValid)) {
    if (hostPlays && !mPlaying) {
      // The engine starts at its current slot; the beat comparison below then moves it to the
      // host's place in the bar.
      StartPlayingAt(mSequenceIndex, mPlayMode, false, false);
      started = true;
    } else if (!hostPlays && mPlaying) {
      StopSong();
      stopped = true;
    }
  }
  FollowOutsideTempo(host);

  bool known = false;
  double target = BeatsOfRecord(host, known);
  if (known && hostPlays && mPlaying) {
    const double bar = BarLengthInBeats(host);
    if (target < 0.0) {
      // Hosts may report beats before zero, for example in a count-in. Whole bars are added, which
      // keeps the phase: -0.5 in a bar of 4 becomes 3.5.
      target += bar * std::ceil(-target / bar);
    }
    const double position = WrappedEnginePosition();
    const double phase = std::fmod(position, bar);
    const double distance = ShortestDistance(phase, std::fmod(target, bar), bar);
    // Only the place within the bar is matched, not the song position. A fresh start takes the
    // host's phase at once, however small the distance; otherwise small distances are left to the
    // tempo.
    if (started || std::fabs(distance) > kCoarseTolerance) {
      // The engine stays in its own bar: at position 9 with bars of 4 the phase is 1, and a host
      // at beat 2.5 moves it to 9 - 1 + 2.5 = 10.5.
      SetPositionInBeats(position - phase + std::fmod(target, bar));
      jumped = true;
    } else {
      CorrectTempoDrift(false, position, position + distance, frames);
    }
  } else if (known && !mPlaying) {
    // The tick counter shows where in the line the host stands.
    const double linesPerBeat = std::max(LinesPerBeat(), 1);
    const double lines = std::max(target, 0.0) * linesPerBeat;
    const double within = (lines - std::floor(lines)) / linesPerBeat;
    TTickTimeCounter& counter = *mpTickTimeCounter;
    if (std::fabs(within - counter.BeatProgress()) > kInStep) {
      counter.SetTickProgress(within);
    }
  }
  // Stored before the phrase sync runs, because that reads the host's beat from here.
  mLastMasterTransport = host;
  if (started || stopped || jumped) {
    RunPhrasePlaybackSync(started || stopped, jumped);
  }
}

bool TPlayerEngine::CorrectTempoDrift(bool relocate, double position, double target,
                                      int32_t frames) {
  // After a tempo change small offsets already count as relocations. The flag is used up here, so
  // the next call is back to the coarse limit.
  const double tolerance = mTempoChanged ? kFineTolerance : kCoarseTolerance;
  mTempoChanged = false;
  const double distance = target - position;
  if (relocate && std::fabs(distance) > tolerance) {
    SetPositionInBeats(target);
    return true;
  }
  float tempo = mSongTempo;
  if (std::fabs(distance) > kInStep && frames > 0) {
    const double lowest = std::max(double(mSongTempo) / 2.0, 32.0);
    const double highest = std::min(double(mSongTempo) * 2.0, 999.0);
    // The tempo that would close the gap within this block: 0.01 beats over 480 frames at 48000 Hz
    // is 60 BPM on top of the song's, so 120 becomes 180. It is held between half and double the
    // song's tempo, and the upper limit is kept from falling below the lower, as std::clamp
    // requires.
    tempo = float(std::clamp(mSongTempo + distance * 60.0 * SampleRate() / frames, lowest,
                             std::max(lowest, highest)));
  }
  // Once the positions are in step `tempo` is the song's own again, so this also ends an earlier
  // correction.
  if (tempo != mCurrentTempo) {
    // The song's tempo stays: only the engine plays faster or slower.
    TakeBpm(mSongTempo, tempo, false);
    // A correction of its own is no change of the song's tempo.
    mTempoChanged = false;
  }
  return false;
}

void TPlayerEngine::RunPhrasePlaybackSync(bool retrigger, bool relocate) {
  TPlayerSongInstrument* instrument = mpPlayerSong->SelectedInstrument();
  const int32_t track = mpPlayerSong->SelectedTrackIndex();
  // The sync concerns the selected instrument on the selected track; without both, or with nothing
  // started, stopped or moved, there is nothing to do.
  if (!instrument || !mpPlayerSong->Track(track) || !(retrigger || relocate)) {
    return;
  }
  const bool hasBeat = Has(mLastMasterTransport, TAudioTimeInfo::kBeatPositionValid);
  // The host told the beat of the block's start; a sync due later in the
  // block (the next bar's) moves on by the frames played since.
  double beat = mLastMasterTransport.mBeatPosition;
  if (mPlaying && mSubChunkOffset > 0 && SampleRate() > 0) {
    // At 120 BPM and 48000 Hz, an offset of 2400 frames into the block adds 0.1 beats.
    beat += double(mSubChunkOffset) * mCurrentTempo.load(std::memory_order_relaxed) /
            (60.0 * SampleRate());
  }
  instrument->SyncPhrasePlayback(track, mPlaying, hasBeat, beat);
}

void TPlayerEngine::PostPhrasePlaybackSync() {
  TPtr<TCommand> sync(new TPlayerEngineCommands::TApplyPhrasePlaybackSync(this));
  if (sync) {
    SendCommand(sync.Get(), 0);
  }
}

void TPlayerEngine::SchedulePhrasePlaybackSync() {
  const TPlayerSongInstrument* instrument = mpPlayerSong->SelectedInstrument();
  if (!instrument || !instrument->PlaysPhrases()) {
    return;
  }
  TPtr<TCommand> sync(new TPlayerEngineCommands::TApplyPhrasePlaybackSync(this));
  if (!sync) {
    return;
  }
  // While playing the sync waits for a boundary; at a standstill there is none to wait for and it
  // runs at once.
  if (mPlaying) {
    mpSequencerScheduler->Schedule(sync.Get(), FramesUntilBoundary(3));
  } else {
    sync->Execute();
  }
}

// ---- following a transport master

void TPlayerEngine::FollowTransportMaster(const TAudioTimeInfo& master, int32_t frames) {
  FollowOutsideTempo(master);
  // Full sync follows the master's position, loop and play state; otherwise the engine matches
  // just the phase within a grid and the master's starts and stops.
  const bool full = mTransportSlaveMode.Value() == TAudioTypes::kFullTransportSync;
  const bool masterLoop = Has(master, TAudioTimeInfo::kLoopValid);
  double loopStart = masterLoop ? master.mLoopStart : mLoopStart;
  double loopEnd = masterLoop ? master.mLoopEnd : mLoopEnd;
  const auto applyMasterLoop = [&] {
    // Differences below 1/64 beat do not count, so rounding in the master's bounds does not set
    // the loop again in each block.
    if (full && masterLoop &&
        (!master.mLoopActive || std::fabs(master.mLoopStart - mLoopStart) >= 1.0 / 64.0 ||
         std::fabs(master.mLoopEnd - mLoopEnd) >= 1.0 / 64.0 || LoopKind() == kNoLoop)) {
      SetLoopModeFromBeatLoop(master.mLoopActive != 0, master.mLoopStart, master.mLoopEnd);
    }
  };
  applyMasterLoop();

  bool known = false;
  double target = BeatsOfRecord(master, known);
  const double position = WrappedEnginePosition();
  if (known) {
    const int32_t latency = mpPdc->Latency();
    if (mCompensateLatenciesAsTransportSlave && latency > 0 && FramesPerBeat() > 0.0) {
      // A compensating slave has to play ahead by its latency to be heard in time; the sum may
      // pass the loop's end and is then wrapped back into the loop.
      target += latency / FramesPerBeat();
      if (masterLoop && master.mLoopActive) {
        WrapInto(target, master.mLoopStart, master.mLoopEnd - master.mLoopStart);
      }
    }
    if (!full) {
      // Only the phase within a grid counts.
      double gridStart = mSlotStart;
      double gridLength = BeatsAt(mSequenceIndex + 1, 0) - mSlotStart;
      // The grid is the current pattern slot unless a block loop or play mode 1 is on; then it is
      // the loop.
      if (mBlockLoopOn || mPlayMode == 1) {
        gridStart = mLoopStart;
        gridLength = mLoopEnd - mLoopStart;
      }
      double grid = gridLength;
      if (mPlaying) {
        // While playing, the largest of these that divides the grid evenly is used, so the engine
        // is moved less far: a length of 16 gives 4, 6 gives 3 and 10 gives 2. Other lengths, and
        // a stopped engine, use the whole length.
        for (const double beats : {4.0, 3.0, 2.0}) {
          if (gridLength > 0.0 && std::fabs(std::remainder(gridLength, beats)) < 1e-9) {
            grid = beats;
            break;
          }
        }
      }
      if (grid > 0.0) {
        // Takes the nearest position with the master's phase. With a grid of 4 from 0, position 5
        // and target 12.5 have phases 1 and 0.5, so the target becomes 4.5.
        target = position + ShortestDistance(std::fmod(position - gridStart, grid),
                                             std::fmod(target - gridStart, grid), grid);
        WrapInto(target, gridStart, gridLength);
      }
      loopStart = gridStart;
      loopEnd = gridStart + gridLength;
    } else {
      WrapInto(target, 0.0, mSongLength);
    }
  }

  const bool masterPlays = Has(master, TAudioTimeInfo::kTransportValid) && master.mPlaying != 0;
  const bool masterPlayed = mLastMasterTransport.mPlaying != 0;
  bool jumped = false;
  // Full sync compares the master with the engine's own state. Otherwise only the master's change
  // counts, so an engine started or stopped by hand stays so until the master next starts or
  // stops.
  const bool start = !full ? (masterPlays && !masterPlayed) : (masterPlays && !mPlaying);
  const bool stop =
      !full ? (!masterPlays && masterPlayed && Has(master, TAudioTimeInfo::kTransportValid))
            : (Has(master, TAudioTimeInfo::kTransportValid) && !masterPlays && mPlaying);
  const double line = 1.0 / std::max(LinesPerBeat(), 1);
  // Within a line of a loop bound one side may have wrapped already and the other not; the
  // apparent distance is then no reason to jump or to correct.
  const bool nearLoopBounds =
      std::fabs(target - loopStart) < line || std::fabs(target - loopEnd) < line;
  if (start) {
    if (known && std::fabs(target - position) > kFineTolerance) {
      // The position is set before the start, so playing begins at the target.
      SetPositionInBeats(target);
      jumped = true;
    }
    StartPlayingAt(mSequenceIndex, mPlayMode, false, false);
  } else if (stop) {
    StopSong();
  } else if (known && !nearLoopBounds && Has(master, TAudioTimeInfo::kPositionJumpedValid) &&
             master.mPositionJumped && std::fabs(target - position) > kFineTolerance) {
    SetPositionInBeats(target);
    jumped = true;
  }
  const bool playing = !Has(master, TAudioTimeInfo::kTransportValid) || masterPlays;
  if (mPlaying && playing && known && !jumped && !nearLoopBounds && !IsPatternDelayRunning()) {
    jumped = CorrectTempoDrift(full, position, target, frames);
  } else if (mCurrentTempo != mSongTempo) {
    // Where no correction may run, a tempo bent by an earlier one is put back to the song's.
    TakeBpm(mSongTempo, mSongTempo, false);
  }
  if (jumped) {
    // Relocating may have changed the engine's loop, so the master's is compared and set again.
    applyMasterLoop();
  }
  mLastMasterTransport = master;
}

// ---- MIDI sync out

float TPlayerEngine::AudioOutputLatencyMs() const {
  const TAudioIO* audio = TAudioIO::Instance();
  TAudioIOArchitecture* driver = audio ? audio->CurrentDriver() : nullptr;
  // Inside a plug-in host the output latency is not counted here and is taken as 0.
  return driver && !dynamic_cast<TPluginHostSlaveDriver*>(driver) ? driver->OutputLatencyMs()
                                                                  : 0.0f;
}

float TPlayerEngine::MidiEventDelay(double frameOffset) const {
  float latency = mSyncOutOffset.Value() + AudioOutputLatencyMs();
  if (SampleRate() > 0) {
    latency += 1000.0f * float(PdcLatency()) / float(SampleRate());
  }
  const double perMs = SampleRate() / 1000.0;
  // The event's place in the block less the time already spent on it: 480 frames at 48000 Hz are
  // 10 ms, and after 4 ms 6 remain. The sum of offset and latencies is added; each part is held at
  // zero or above, so the delay is not negative.
  const double eventTime = perMs > 0.0 ? (std::max(mSubChunkOffset, 0) + frameOffset) / perMs : 0.0;
  const double elapsed = mBlockTimer.ElapsedMs();
  return std::max(latency, 0.0f) + float(std::max(eventTime - elapsed, 0.0));
}

void TPlayerEngine::SendSyncShort(uint8_t status, int32_t data1, int32_t data2, float delay) {
  TMidiIO* midi = TMidiIO::Instance();
  if (!midi || mMidiSyncOutputDevice < 0) {
    return;
  }
  const TMidiMessageRecord record{status, data1, data2, midi->CurrentTime()};
  midi->SendShortMessage(mMidiSyncOutputDevice, record, kMidiSendQueued, delay, mOfflineRendering);
  midi->ArmActivityB();
}

void TPlayerEngine::SendSyncSysex(const uint8_t* bytes, int32_t length, float delay) {
  TMidiIO* midi = TMidiIO::Instance();
  if (!midi || mMidiSyncOutputDevice < 0) {
    return;
  }
  const TMidiSysexMessageRecord record{bytes, length, kSysexComplete, midi->CurrentTime()};
  midi->SendSysexMessage(mMidiSyncOutputDevice, record, kMidiSendQueued, delay, mOfflineRendering);
  midi->ArmActivityB();
}

// Sync messages are only queued when sent; this wakes the output server to take them up.
void TPlayerEngine::RequestSyncFlush() {
  if (TMidiIO* midi = TMidiIO::Instance(); midi && mMidiSyncOutputDevice >= 0) {
    midi->WakeOutputServer();
  }
}

void TPlayerEngine::ResetMidiClock() {
  // One short of a full beat, so the first clock after a reset completes the count and causes a
  // flush at once.
  mMidiClocksInBeat = kClocksPerBeat - 1;
  mMidiClockAccumulator = 0.0;
}

void TPlayerEngine::SendMidiStartOrStop(bool start) {
  if (mMidiSyncOutputDevice < 0) {
    return;
  }
  if (mSyncSendStartStop) {
    SendSyncShort(start ? kMidiStart : kMidiStop, 0, 0, MidiEventDelay(0.0));
  }
  if (mSyncSendMMC) {
    // Both messages have the same length, so one sizeof serves for either.
    SendSyncSysex(start ? kMmcPlay : kMmcStop, int32_t(sizeof(kMmcPlay)), MidiEventDelay(0.0));
  }
  RequestSyncFlush();
}

void TPlayerEngine::SendMidiStart() { SendMidiStartOrStop(true); }

void TPlayerEngine::SendMidiStop() { SendMidiStartOrStop(false); }

void TPlayerEngine::SendSongPositionPointer() {
  if (!mSongPositionPointerPending) {
    return;
  }
  mSongPositionPointerPending = false;
  if (mMidiSyncOutputDevice < 0) {
    return;
  }
  if (mSyncSendSPP) {
    // MIDI counts song positions in sixteenths, sent as two 7-bit halves, low one first. Beat 100
    // is 400 sixteenths, sent as 16 and 3, since 3 * 128 + 16 = 400.
    const int32_t sixteenths = std::max(int32_t(mStraightSongPosition * 4.0 + 0.5), 0);
    SendSyncShort(kMidiSongPosition, sixteenths & 0x7F, (sixteenths >> 7) & 0x7F,
                  MidiEventDelay(0.0) + 1.0f);
  }
  RequestSyncFlush();
  // Clocks count from the position just sent, so the counters begin anew with it.
  ResetMidiClock();
}

void TPlayerEngine::SendMidiClock() {
  if (mMidiSyncOutputDevice < 0 || !mSyncSendClock || !mPlaying) {
    return;
  }
  // Clocks due per tick, which need not be whole: 4 lines per beat and 12 ticks per line give 0.5.
  const double increment =
      double(kClocksPerBeat) / std::max(LinesPerBeat(), 1) / std::max(int32_t(mTicksPerLine), 1);
  mMidiClockAccumulator += increment;
  const double total = mMidiClockAccumulator;
  const double framesPerTick = mpTickTimeCounter->FramesPerTick();
  while (mMidiClockAccumulator > 1e-9) {
    const double offset = framesPerTick * (total - mMidiClockAccumulator) / increment;
    mMidiClockAccumulator -= 1.0;
    SendSyncShort(kMidiClock, 0, 0, MidiEventDelay(offset));
    if (++mMidiClocksInBeat >= kClocksPerBeat) {
      mMidiClocksInBeat = 0;
      RequestSyncFlush();
    }
  }
}

}  // namespace velmora
