/*
 * Changes tempo, lines per beat and ticks per line, and finds the values that hold at a song
 * position by searching the patterns for timing commands. A Set method writes the value to the
 * song's data and passes it to its Take method, which updates the master mixer's parameter under a
 * guard and, if the value is new, lets an Apply method retime the tick counter and inform tracks
 * and time records. Requests from the GUI side are posted to the audio thread as commands. Chase
 * goes through the same setters with the values it found, so a start in mid-song has the timing
 * the patterns ask for.
 */
#include <alloca.h>

#include <algorithm>
#include <cmath>

#include "foundation/threads/Thread.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/song/GlobalSongData.h"
#include "model/song/Pattern.h"
#include "model/song/SequencerTrack.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerEngineCommands.h"
#include "player/engine/PlayerTrack.h"

namespace velmora {

namespace {

constexpr float kLowestTempo = 32.0f;
constexpr float kHighestTempo = 999.0f;
constexpr TPatternLineCharPair kGrooveCommand = MakeCharPair('Z', 'G');
// The master mixer's timing parameters.
// The same tempo within this.
constexpr float kTempoEpsilon = 0.000001f;

}  // namespace

float TPlayerEngine::ClampTempo(float tempo) {
  // NaN fails every comparison and would pass through the limits, so it is tested by itself and
  // becomes the lowest tempo.
  if (std::isnan(tempo) || tempo < kLowestTempo) {
    return kLowestTempo;
  }
  return std::min(tempo, kHighestTempo);
}

bool TPlayerEngine::IsTempoSynced() const {
  // Tells whether the tempo is led from outside. With MIDI clock this holds only while playing at
  // a tempo that differs from the song's.
  return mPluginMode ||
         (mSyncToMidiClock && mPlaying && std::fabs(mCurrentTempo - mSongTempo) > kTempoEpsilon);
}

// ---- GUI side

void TPlayerEngine::SetBpmRange(float songTempo, float currentTempo) {
  // The pending values are set before anything is posted and stay until SetBpm has run and puts
  // them back to -1.
  mPendingSongTempo = ClampTempo(songTempo);
  mPendingCurrentTempo = ClampTempo(currentTempo);
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  TPtr<TCommand> request(new TSetBeatsBerMinRequest(mPendingSongTempo, mPendingCurrentTempo));
  if (!communicator || !request) {
    return;
  }
  TPtr<TCommand> wrapped;
  // The request is wrapped differently while playing, through a line redirector, than at a
  // standstill, through a transport redirector.
  if (mPlaying) {
    wrapped = new TPlayerEngineCommands::TLineRedirector(this, request.Get());
  } else {
    wrapped = new TPlayerEngineCommands::TTransportRedirector(this, request.Get());
  }
  if (wrapped) {
    communicator->PostCommand(kThreadRoleAudio, wrapped.Get());
  }
}

void TPlayerEngine::SetSignatureNumerator(int32_t numerator) {
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  TPtr<TCommand> request(new TSetSignatureNumeratorRequest(numerator));
  TPtr<TCommand> wrapped(new TPlayerEngineCommands::TTransportRedirector(this, request.Get()));
  if (communicator && request && wrapped) {
    communicator->PostCommand(kThreadRoleAudio, wrapped.Get());
  }
}

void TPlayerEngine::SetSignatureDenominator(int32_t denominator) {
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  TPtr<TCommand> request(new TSetSignatureDenominatorRequest(denominator));
  TPtr<TCommand> wrapped(new TPlayerEngineCommands::TTransportRedirector(this, request.Get()));
  if (communicator && request && wrapped) {
    communicator->PostCommand(kThreadRoleAudio, wrapped.Get());
  }
}

// ---- the setters

const TMasterTrackMixerDevice* TPlayerEngine::MasterMixer() const {
  // The mixer is looked for as the first device of the master track's document; each step may be
  // missing, and the result is then null.
  const TPlayerTrack* master = mpPlayerSong->MasterTrack();
  const TSequencerTrack* document = master ? master->Document() : nullptr;
  return document && document->TrackDeviceChain()->DeviceCount() > 0
             ? dynamic_cast<const TMasterTrackMixerDevice*>(document->TrackDeviceChain()->Device(0))
             : nullptr;
}

bool TPlayerEngine::IsMasterTimingParameter(const TFilterDeviceParameter* parameter) const {
  const TMasterTrackMixerDevice* mixer = MasterMixer();
  return mixer && parameter && mixer->IsTempoParameter(parameter);
}

void TPlayerEngine::SetMasterTimingParameter(int32_t which, float value) {
  const TPlayerTrack* master = mpPlayerSong->MasterTrack();
  const TMasterTrackMixerDevice* mixer = MasterMixer();
  // A mixer implies a master track, since MasterMixer finds none without one. The player's own
  // device chain is separate and may still be empty.
  if (!mixer || master->DeviceChain().DeviceCount() == 0) {
    return;
  }
  const TFilterDeviceParameter* parameter = which == kBpmParameter   ? mixer->BpmParameter()
                                            : which == kLpbParameter ? mixer->LpbParameter()
                                                                     : mixer->TplParameter();
  if (parameter) {
    master->DeviceChain().Device(0)->SetParameterValue(parameter->ParameterIndex(), value);
  }
}

void TPlayerEngine::OnMasterTimingParameter(int32_t which, float value) {
  // Setting the mixer's parameter from Guarded may come back here; the guard ends that circle.
  if (mSetterGuard || !std::isfinite(value)) {
    return;
  }
  // Parameters are floats, lines and ticks whole numbers of at least 1: 3.6 becomes 4 and 0.2
  // becomes 1.
  const int32_t whole = std::max(int32_t(std::lround(value)), 1);
  switch (which) {
    case kBpmParameter: SetBpm(ClampTempo(value), ClampTempo(value), true); break;
    case kLpbParameter: SetLinesPerBeat(whole, true); break;
    case kTplParameter: SetTicksPerLine(whole, true); break;
    default: break;
  }
}

void TPlayerEngine::SetBpm(float songTempo, float currentTempo, bool automation) {
  // Holds the new tempo while it is written to the song's data; -1 afterwards means nothing is
  // pending.
  mPendingSongTempo = songTempo;
  mpPlayerSong->GlobalSongData().SetBpm(songTempo, automation);
  mPendingSongTempo = -1.0f;
  mPendingCurrentTempo = -1.0f;
  TakeBpm(songTempo, currentTempo, automation);
}

// Shared frame of the Take methods. The mixer parameter is set even when the engine's value is
// unchanged, so the two agree. `apply` runs with the guard still on, so any Take call made from
// inside it has no effect.
template <typename TApply>
void TPlayerEngine::Guarded(int32_t parameter, float value, bool changed, TApply apply) {
  if (mSetterGuard) {
    return;
  }
  mSetterGuard = true;
  SetMasterTimingParameter(parameter, value);
  if (changed) {
    apply();
  }
  mSetterGuard = false;
}

void TPlayerEngine::TakeBpm(float songTempo, float currentTempo, bool automation) {
  // The mixer shows the song's tempo; a drift correction changes only the current one, which still
  // counts as a change and gets applied.
  Guarded(kBpmParameter, songTempo, songTempo != mSongTempo || currentTempo != mCurrentTempo, [&] {
    mSongTempo = songTempo;
    mCurrentTempo = currentTempo;
    ApplyTempo(automation);
  });
}

void TPlayerEngine::SetLinesPerBeat(int32_t lines, bool automation) {
  mPendingLinesPerBeat = lines;
  mpPlayerSong->GlobalSongData().SetLinesPerBeat(lines);
  mPendingLinesPerBeat = -1;
  TakeLinesPerBeat(lines, automation);
}

void TPlayerEngine::TakeLinesPerBeat(int32_t lines, bool automation) {
  Guarded(kLpbParameter, float(lines), lines != mLinesPerBeat, [&] {
    mLinesPerBeat = lines;
    ApplyLinesPerBeat(automation);
  });
}

void TPlayerEngine::SetTicksPerLine(int32_t ticks, bool automation) {
  mPendingTicksPerLine = ticks;
  mpPlayerSong->GlobalSongData().SetTicksPerLine(ticks);
  mPendingTicksPerLine = -1;
  TakeTicksPerLine(ticks, automation);
}

void TPlayerEngine::TakeTicksPerLine(int32_t ticks, bool automation) {
  Guarded(kTplParameter, float(ticks), ticks != mTicksPerLine, [&] {
    mTicksPerLine = ticks;
    ApplyTicksPerLine(automation);
  });
}

void TPlayerEngine::ApplyTempo(bool automation) {
  TTickTimeCounter& counter = *mpTickTimeCounter;
  // While seeking, only the counter and the time record are kept right; tracks are not told, and
  // no automation event is scheduled.
  if (IsAutoseeking()) {
    RetimeTickCounter();
    StoreTimeInfoTempo(mSongTempo, mCurrentTempo, mTicksPerLine, counter.FramesPerLine());
    return;
  }
  if (mSubChunkOffset != -1) {
    mpPlayerSong->BroadcastTempo(mCurrentTempo);
  }
  RetimeTickCounter();
  // An automated change reaches the time record through an event scheduled at its frame within the
  // block; any other change is stored at once and the tracks' beat sync is refreshed.
  if (automation) {
    TPtr<TCommand> event(new TPlayerEngineCommands::TApplyBpmAutomationAudioTimeEvent(
        this, mSongTempo, mCurrentTempo, mTicksPerLine, counter.FramesPerLine()));
    ScheduleRenderCommand(event.Get(), std::max(mSubChunkOffset, 0));
  } else {
    StoreTimeInfoTempo(mSongTempo, mCurrentTempo, mTicksPerLine, counter.FramesPerLine());
    mpPlayerSong->BeatSyncRefreshAllTracks();
  }
  mTempoChanged = true;
}

void TPlayerEngine::ApplyTicksPerLine(bool automation) {
  TTickTimeCounter& counter = *mpTickTimeCounter;
  // Setting up the counter anew would lose the place within the line, so the frame position is
  // read before and put back after.
  const double frames = FramePositionInLine();
  SetupTickCounter();
  counter.SetFramePosition(frames);
  if (mSubChunkOffset != -1 && !IsAutoseeking()) {
    mpPlayerSong->BroadcastTiming(LinesPerBeat(), mTicksPerLine);
  }
  if (automation && !IsAutoseeking()) {
    TPtr<TCommand> event(new TPlayerEngineCommands::TApplyTickTimeAutomationAudioTimeEvent(
        this, mSongTempo, mCurrentTempo, LinesPerBeat(), mTicksPerLine, counter.FramesPerLine()));
    ScheduleRenderCommand(event.Get(), std::max(mSubChunkOffset, 0));
    return;
  }
  StoreTimeInfoTiming(mSongTempo, mCurrentTempo, LinesPerBeat(), mTicksPerLine,
                      counter.FramesPerLine());
  mpPlayerSong->BeatSyncRefreshAllTracks();
  // In this mode the ticks per line also have a part in the tempo, so cached song times, positions
  // and loop bounds have to be worked out again.
  if (!UsesNewTiming() && mAdjustVstTempoWithTPL) {
    mpPlayerSong->SongTime().Invalidate();
    RecomputePositions();
    RecomputeLoopBounds();
    mTempoChanged = true;
  }
}

void TPlayerEngine::ApplyLinesPerBeat(bool automation) {
  TTickTimeCounter& counter = *mpTickTimeCounter;
  const double beats = counter.BeatProgress();
  SetupTickCounter();
  // The beat progress is kept, but must stay inside the new, perhaps shorter line. From 4 to 8
  // lines per beat, a progress of 0.2 is cut to 1/8 - 1/1024, about 0.124.
  const double limit = 1.0 / std::max(LinesPerBeat(), 1) - 1.0 / 1024.0;
  counter.SetTickProgress(std::clamp(beats, 0.0, std::max(limit, 0.0)));
  if (mSubChunkOffset != -1 && !IsAutoseeking()) {
    mpPlayerSong->BroadcastTiming(LinesPerBeat(), mTicksPerLine);
  }
  if (automation && !IsAutoseeking()) {
    TPtr<TCommand> event(new TPlayerEngineCommands::TApplyTickTimeAutomationAudioTimeEvent(
        this, mSongTempo, mCurrentTempo, LinesPerBeat(), mTicksPerLine,
        counter.StraightFramesPerLineAtSongTempo()));
    ScheduleRenderCommand(event.Get(), std::max(mSubChunkOffset, 0));
    return;
  }
  StoreTimeInfoTiming(mSongTempo, mCurrentTempo, LinesPerBeat(), mTicksPerLine,
                      counter.StraightFramesPerLineAtSongTempo());
  mpPlayerSong->BeatSyncRefreshAllTracks();
  mpPlayerSong->SongTime().Invalidate();
  RecomputePositions();
  RecomputeLoopBounds();
  mTempoChanged = true;
}

void TPlayerEngine::SetGrooveFromCommand(int32_t value) {
  // Any value above zero switches the shuffle on and zero switches it off; the counter is then set
  // to the current line again so that it takes the change in.
  mpPlayerSong->GlobalSongData().SetShuffleIsActive(value > 0);
  mpTickTimeCounter->SetPosition(mLine);
}

float TPlayerEngine::HostTempoToSongTempo(float tempo, int32_t ticksPerLine) const {
  const float converted = ConvertTempo(tempo, ticksPerLine);
  // Inverts ConvertTempo without knowing its factor, provided it only scales. If it doubled
  // tempos, 120 would convert to 240, and 120 * 120 / 240 = 60 is the song tempo that converts to
  // 120.
  return converted > 0.0f ? tempo * tempo / converted : tempo;
}

// ---- chase

int32_t TPlayerEngine::ChasedCommand(TPatternLineCharPair code, int32_t slot, int32_t line) const {
  const TPlayerPatternSequence& sequence = mpPlayerSong->Sequence();
  const TPlayerPatternPool* pool = mpPlayerSong->PatternPool();
  if (!pool) {
    // -1 means that no value was found; callers then keep what they have.
    return -1;
  }
  const int32_t version = mPlaybackEngineVersion.Value();
  // The last valid occurrence at or before `upTo` (any line for -1), in
  // line order, later tracks and columns winning on one line; with
  // `first` the earliest one instead.
  const auto find = [&](int32_t s, int32_t upTo, bool first, int32_t& foundLine) {
    const TPlayerPattern* pattern = pool->Pattern(sequence.PatternAt(s));
    int32_t amount = -1;
    foundLine = -1;
    if (!pattern) {
      return amount;
    }
    const int32_t lines = pattern->NumberOfLines();
    for (int32_t t = 0; t < pattern->TrackCount(); ++t) {
      const TPlayerPatternTrack* track = pattern->Track(t);
      const int32_t columns =
          std::min(track->VisibleEffectColumns(), TPlayerPatternLine::kEffectColumns);
      const int32_t last = upTo < 0 ? lines - 1 : std::min(upTo, lines - 1);
      for (int32_t l = 0; l <= last; ++l) {
        // When the earliest line is wanted, lines after the best one so far cannot win, so the
        // rest of this track is skipped.
        if (first && foundLine >= 0 && l > foundLine) {
          break;
        }
        const TPlayerPatternLine& patternLine = track->LineAt(l);
        for (int32_t c = 0; c < columns; ++c) {
          const TPatternLineEffectColumn& column = patternLine.EffectColumn(c);
          if (column.mNumber.mValue != code || track->EffectColumnUsedByMidi(patternLine, c) ||
              !TPatternTrack::IsTimingCommandValueValid(code, column.mValue.mValue, version)) {
            continue;
          }
          if (first ? (foundLine < 0 || l <= foundLine) : l >= foundLine) {
            foundLine = l;
            amount = column.mValue.mValue;
          }
        }
      }
    }
    return amount;
  };
  int32_t foundLine = -1;
  const int32_t slots = sequence.SlotCount();
  if (slot >= 0 && slot < slots) {
    int32_t amount = find(slot, std::max(line, 0), false, foundLine);
    if (amount < 0) {
      // Nothing up to the line: the first after it in this slot.
      amount = find(slot, -1, true, foundLine);
    }
    if (amount >= 0) {
      return amount;
    }
  }
  // Earlier slots are searched backwards for their last occurrence, the value that would still be
  // in force. Later slots come after that, for their first one. The limits also cover a slot
  // outside the sequence.
  for (int32_t s = std::min(slot - 1, slots - 1); s >= 0; --s) {
    if (const int32_t amount = find(s, -1, false, foundLine); amount >= 0) {
      return amount;
    }
  }
  for (int32_t s = std::max(slot + 1, 0); s < slots; ++s) {
    if (const int32_t amount = find(s, -1, true, foundLine); amount >= 0) {
      return amount;
    }
  }
  return -1;
}

void TPlayerEngine::Chase(bool withTracks, int32_t slot, int32_t line) {
  mChaseNeeded = false;
  // -2 stands for the current slot or line.
  slot = slot == -2 ? int32_t(mSequenceIndex) : slot;
  line = line == -2 ? int32_t(mLine) : line;
  // Without commands the song's values stay: the engine holds what it
  // last wrote of them, which the song's copies may not show yet.
  if (!IsTempoSynced()) {
    const int32_t tempo = ChasedCommand(kTempoCommand, slot, line);
    const float bpm = tempo >= 0 ? float(tempo) : mSongTempo;
    SetBpm(bpm, bpm, true);
  }
  // In plug-in mode the line and tick counts are not chased, just as the tempo is not.
  if (!mPluginMode) {
    const int32_t lines = ChasedCommand(kLinesPerBeatCommand, slot, line);
    if (UsesNewTiming()) {
      SetLinesPerBeat(lines >= 0 ? lines : mLinesPerBeat, true);
      const int32_t ticks = ChasedCommand(kTicksPerLineCommand, slot, line);
      SetTicksPerLine(ticks >= 0 ? ticks : int32_t(mTicksPerLine), true);
    } else {
      // With the old timing the command for lines per beat sets the ticks per line instead, and
      // the lines per beat stay untouched.
      SetTicksPerLine(lines >= 0 ? lines : int32_t(mTicksPerLine), true);
    }
  }
  const int32_t groove = ChasedCommand(kGrooveCommand, slot, line);
  if (groove >= 0) {
    SetGrooveFromCommand(groove);
  }
  if (withTracks) {
    ChaseTracks(slot, line);
  }
}

void TPlayerEngine::ChaseTracks(int32_t slot, int32_t line) {
  // Back from the slot to the song's start, then on from it to the end.
  const int32_t slots = mpPlayerSong->Sequence().SlotCount();
  if (slots == 0 || slot < 0 || slot >= slots) {
    return;
  }
  // The start slot is entered twice, once for each direction. With 5 slots and a start at 2 the
  // order is 2, 1, 0 and then 2, 3, 4, which makes 6 entries.
  const size_t count = size_t(slots) + 1;
  const size_t bytes = StackArraySize(count);
  // alloca has to be called in this function itself, because its memory lasts until the function
  // returns. It is used only while the size fits mChaseStackRoom.
  void* memory = bytes <= mChaseStackRoom ? alloca(bytes) : nullptr;
  TStackArray<TPlayerTrack::TChasePosition> positions(count);
  positions.Attach(memory);
  size_t n = 0;
  for (int32_t s = slot; s >= 0; --s) {
    positions[n++] = {s, true};
  }
  for (int32_t s = slot; s < slots; ++s) {
    positions[n++] = {s, false};
  }
  for (int32_t t = 0; t < mpPlayerSong->TrackCount(); ++t) {
    // The tracks share one list of positions, built once; the flag in each entry says whether it
    // belongs to the way back.
    mpPlayerSong->Track(t)->ChaseParameters(slot, line, positions.Data(), int32_t(n));
  }
}

}  // namespace velmora
