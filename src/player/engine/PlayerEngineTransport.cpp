/*
 * Moves the playback position through the song and starts, stops and loops it. The GUI-side calls
 * only note the wish and post a request to the Audio role; the methods after them change the slot,
 * the line, the loops and the tick counter directly. While playing, PlayingLineStart steps the
 * line through AdvanceLine and then runs the tracks. Slot and line are the source of the position:
 * code that jumps sets and clamps them first, then calls Resynchronise for the frame count and
 * RecomputePositions for the beats, and refreshes the loop bounds where they depend on the slot.
 */
#include <algorithm>
#include <cmath>

#include "audio_io/AudioIO.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "player/engine/NoteOnOffInputHandler.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerEngineCommands.h"
#include "player/engine/PlayerPatternTrackAutomation.h"
#include "player/engine/PlayerRecordManager.h"

namespace velmora {

namespace {

// Beat positions closer than this are the same place.
constexpr double kBeatTolerance = 1.0 / 64.0;
// QueueSequencePosition ignores further positions once this many are waiting.
constexpr int32_t kQueuedPositionRoom = 128;
constexpr int32_t kMetronomeColumn = 9;
constexpr int32_t kMetronomeInstrument = -2;
constexpr int32_t kMetronomeBarNote = 60;
constexpr int32_t kMetronomeBeatNote = 48;
// The mute kinds OnTrackMuteStateChanged reacts to by stopping notes; 0 stands for unmuted there.
constexpr int32_t kStopMuted = 1;
constexpr int32_t kStopSoloMuted = 2;

// The comparison is strict: beats 4.0 and 4.01 match, 4.0 and 4.02 do not.
bool SameBeat(double a, double b) { return std::fabs(a - b) < kBeatTolerance; }

// Posts a transport request to the Audio role, to run at the next block
// start or, with `atLine`, at the next line start.
void PostTransportRequest(TPlayerEngine* engine, TCommand* request, bool atLine) {
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  // Takes hold of the request before the checks, so that an early return releases it instead of
  // leaking it.
  TPtr<TCommand> held(request);
  if (!communicator || !request) {
    return;
  }
  TPtr<TCommand> wrapped;
  if (atLine) {
    wrapped = new TPlayerEngineCommands::TLineRedirector(engine, request);
  } else {
    wrapped = new TPlayerEngineCommands::TTransportRedirector(engine, request);
  }
  communicator->PostCommand(kThreadRoleAudio, wrapped.Get());
}

}  // namespace

const char16_t TPlayerEngine::kAudioIoDisabledTitle[] = u"Audio IO disabled";
const char16_t TPlayerEngine::kAudioIoDisabledText[] =
    u"Can not start playing because Audio IO is disabled.\n\nSet up an audio device or make sure "
    u"the selected device is running properly in $MProductString's audio preferences please.";

// ---- GUI side

void TPlayerEngine::StartPlaying(int32_t sequenceIndex, int32_t playMode, bool restart) {
  // Set on the calling side at once, before the audio side has acted; StartPlayingAt and StopSong
  // clear it again.
  mStartRequested = true;
  mWasPlayingBeforeStop = false;
  mRequestedPlayMode = playMode;
  PostTransportRequest(this, new TPlaySongRequest(sequenceIndex, playMode, restart), false);
  // The request is posted either way, and the warning is shown only when the caller is the GUI
  // thread.
  if (InThreadRole(kThreadRoleGui) && !IsActiveDriverPlayer()) {
    ShowWarningMessage(ExpandProductMacros(TString(kAudioIoDisabledText)),
                       TString(kAudioIoDisabledTitle));
  }
}

void TPlayerEngine::StopPlaying() {
  mStartRequested = false;
  mWasPlayingBeforeStop = false;
  PostTransportRequest(this, new TStopSongRequest(), false);
}

void TPlayerEngine::SetPlayMode(int32_t mode) {
  mRequestedPlayMode = mode;
  PostTransportRequest(this, new TSetPlayModeRequest(mode), false);
  // A free beat loop outranks the play mode in LoopKind, so it is switched off here or the new
  // mode would not show in the loop bounds. Its start and end are passed along unchanged.
  PostTransportRequest(
      this, new TSetFreeBeatLoopRequest(false, mFreeBeatLoopStart, mFreeBeatLoopEnd), false);
}

void TPlayerEngine::SetBeatLoop(bool on, double start, double end) {
  if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
    TPtr<TCommand> request(new TSetLoopModeFromBeatLoopRequest(on, start, end));
    if (request) {
      communicator->PostCommand(kThreadRoleAudio, request.Get());
    }
  }
}

void TPlayerEngine::SetPlaybackSequencePosition(int32_t position, bool atLine) {
  PostTransportRequest(this, new TSetCurrentPosInSequencerRequest(position), atLine);
}

void TPlayerEngine::SetPlaybackLine(int32_t line, bool atLine) {
  PostTransportRequest(this, new TSetCurrentLineInPatternRequest(line), atLine);
}

void TPlayerEngine::SetPlaybackTime(double beats) {
  PostTransportRequest(this, new TSetPositionInBeatsRequest(beats), false);
}

void TPlayerEngine::PostStopAllNotes() {
  if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
    TPtr<TCommand> request(new TStopAllNotesRequest());
    if (request) {
      communicator->PostCommand(kThreadRoleAudio, request.Get());
    }
  }
}

// ---- common steps

int32_t TPlayerEngine::LinesPerBar() const {
  const TPlayerGlobalSongData& data = mpPlayerSong->GlobalSongData();
  const int32_t denominator = data.mSignatureDenominator.Value();
  // With 4 lines per beat a 4/4 bar has 4 * 4 * 4 / 4 = 16 lines and a 6/8 bar 6 * 4 * 4 / 8 = 12.
  // The division truncates, and an unset denominator gives 0, so callers have to expect 0.
  return denominator > 0 ? data.mSignatureNumerator.Value() * LinesPerBeat() * 4 / denominator : 0;
}

int32_t TPlayerEngine::LinesOfSequenceSlot(int32_t sequenceIndex) const {
  const int32_t pattern = mpPlayerSong->Sequence().PatternAt(sequenceIndex);
  const TPlayerPatternPool* pool = mpPlayerSong->PatternPool();
  // A slot without a pattern still gets a usable length, which the clamping and loop code relies
  // on.
  if (pattern < 0 || !pool) {
    return TPlayerPatternPool::kDefaultNumberOfLines;
  }
  return pool->NumberOfLines(pattern);
}

int32_t TPlayerEngine::ClampSequenceIndex(int32_t index) const {
  // The inner max keeps the upper bound from falling to -1 on an empty sequence, where std::clamp
  // would be undefined; the result is then 0.
  return std::clamp(index, 0, std::max(mpPlayerSong->Sequence().SlotCount() - 1, 0));
}

int32_t TPlayerEngine::ClampLine(int32_t line) const {
  // Measures against the current slot, so mSequenceIndex must be updated before a line is clamped.
  return std::clamp(line, 0, std::max(LinesOfSequenceSlot(mSequenceIndex) - 1, 0));
}

TSongPosition TPlayerEngine::CurrentSongPosition() const {
  TSongPosition position;
  position.mSequenceIndex = mSequenceIndex;
  position.mLine = mLine;
  return position;
}

// The slot may be one past the last and the line may equal the slot's line count: callers use both
// to get an end position.
double TPlayerEngine::BeatsAt(int32_t slot, int32_t line) {
  TSongPosition position;
  position.mSequenceIndex = slot;
  position.mLine = line;
  return mpPlayerSong->SongTime().BeatsBetween(TSongPosition(), position, true);
}

void TPlayerEngine::Resynchronise() {
  // The total is the frames from the song start to the current line plus what has already elapsed
  // inside that line, so a jump in the middle of a line keeps its offset.
  const int64_t frames =
      mpPlayerSong->SongTime().SamplesBetween(TSongPosition(), CurrentSongPosition(), true);
  mpTickTimeCounter->SetTotalFrames(frames + FramePositionInLine());
}

void TPlayerEngine::RecomputePositions() {
  TPlayerSongTime& time = mpPlayerSong->SongTime();
  const TSongPosition position = CurrentSongPosition();
  mSlotStart = BeatsAt(mSequenceIndex, 0);
  // The last argument separates grooved from straight time. The two results match what AdvanceLine
  // adds per line: the groove factor over the lines per beat here, plain 1 over the lines per beat
  // for the straight position.
  mSongPosition = time.BeatsBetween(TSongPosition(), position, true);
  mStraightSongPosition = time.BeatsBetween(TSongPosition(), position, false);
  mSongLength = BeatsAt(mpPlayerSong->Sequence().SlotCount(), 0);
}

// The order of the tests is the precedence when several loops are set. A sequence range is kept
// but has no effect on the bounds while the play mode is 1.
TPlayerEngine::TLoopKind TPlayerEngine::LoopKind() const {
  if (mFreeBeatLoopOn) {
    return kFreeBeatLoop;
  }
  if (mBlockLoopOn) {
    return kBlockLoop;
  }
  if (mPlayMode == 1) {
    return kPatternLoop;
  }
  return mSequenceLoopRange.IsEmpty() ? kNoLoop : kSequenceRangeLoop;
}

void TPlayerEngine::RecomputeLoopBounds() {
  switch (LoopKind()) {
    case kFreeBeatLoop:
      mLoopStart = mFreeBeatLoopStart;
      mLoopEnd = mFreeBeatLoopEnd;
      break;
    case kBlockLoop:
      mLoopStart = BeatsAt(mBlockLoopSequenceIndex, mBlockLoopStart);
      mLoopEnd = BeatsAt(mBlockLoopSequenceIndex, mBlockLoopStart + mBlockLoopLength);
      break;
    case kPatternLoop:
      mLoopStart = BeatsAt(mSequenceIndex, 0);
      mLoopEnd = BeatsAt(mSequenceIndex, LinesOfSequenceSlot(mSequenceIndex));
      break;
    case kSequenceRangeLoop:
      // The end is exclusive: a range of slots 2 to 3 ends where slot 4 starts.
      mLoopStart = BeatsAt(mSequenceLoopRange.mFirst, 0);
      mLoopEnd = BeatsAt(mSequenceLoopRange.mLast + 1, 0);
      break;
    case kNoLoop:
      mLoopStart = 0.0;
      mLoopEnd = BeatsAt(mpPlayerSong->Sequence().SlotCount(), 0);
      break;
  }
}

double TPlayerEngine::SongPositionInBeats() const {
  // mSongPosition stands at the start of the line; the progress within the line counts only while
  // the song itself is running, not during the precount.
  if (!mPlaying || mPrecountLength > 0) {
    return mSongPosition;
  }
  return mSongPosition + mpTickTimeCounter->BeatProgress();
}

// Refits the block after a change of slot or pattern length. With 64 lines and a coefficient of 4
// the length is 16 and the start can be at most 48; a pattern shorter than the coefficient gives a
// block of one line. With `adoptSlot` the block moves to the current slot first.
void TPlayerEngine::UpdateBlockLoop(bool adoptSlot) {
  const int32_t oldSlot = mBlockLoopSequenceIndex;
  const int32_t oldStart = mBlockLoopStart;
  const int32_t oldLength = mBlockLoopLength;
  if (adoptSlot) {
    mBlockLoopSequenceIndex = mSequenceIndex;
  }
  const int32_t lines = LinesOfSequenceSlot(mBlockLoopSequenceIndex);
  const int32_t coefficient = mBlockLoopCoefficient;
  mBlockLoopLength = coefficient > 0 ? std::max(lines / coefficient, 1) : 1;
  mBlockLoopStart = std::clamp(mBlockLoopStart, 0, std::max(lines - mBlockLoopLength, 0));
  const bool changed = oldSlot != mBlockLoopSequenceIndex || oldStart != mBlockLoopStart ||
                       oldLength != mBlockLoopLength;
  if (changed && mBlockLoopOn) {
    RecomputeLoopBounds();
  }
}

// Expects mSequenceIndex to hold the new slot already. Tracks muted in that slot are stopped even
// if the option is off; the others only if the pattern number differs, so moving between two slots
// of the same pattern lets notes ring.
void TPlayerEngine::StopNotesOnPositionChange(int32_t oldSlot) {
  const TPlayerPatternSequence& sequence = mpPlayerSong->Sequence();
  const int32_t oldPattern = sequence.PatternAt(oldSlot);
  const int32_t newPattern = sequence.PatternAt(mSequenceIndex);
  for (int32_t t = 0; t < mpPlayerSong->SequencerTrackCount(); ++t) {
    const bool patternChanged = mStopNotesOnSongPosChanges && oldPattern != newPattern;
    if (patternChanged || sequence.IsTrackMutedAt(t, mSequenceIndex)) {
      for (int32_t c = 0; c < TPlayerTrack::kNoteColumns; ++c) {
        mpPlayerSong->StopTrackNote(t, c, 0, false, 0);
      }
    }
  }
}

void TPlayerEngine::LatchMeters() {
  // The meters of the document's tracks latch with the track views, which
  // read the player's peaks; nothing is held here yet.
}

// ---- start and stop

void TPlayerEngine::StartPlayingAt(int32_t sequenceIndex, int32_t playMode, bool restart,
                                   bool resetTick) {
  const bool wasPlaying = mPlaying;
  // Plug-in mode stays in mode 1 whatever was asked for, except while rendering.
  if (mPluginMode && !mRendering) {
    playMode = 1;
  }
  ApplyPlayMode(playMode);
  const int32_t oldIndex = mSequenceIndex;
  // Has to come before UpdateBlockLoop and ClampLine, which both read the current slot.
  mSequenceIndex = ClampSequenceIndex(sequenceIndex);
  mQueuedSequencePositions.ClearCount();
  TTickTimeCounter& counter = *mpTickTimeCounter;

  if (restart) {
    mJumpPending = false;
    mPatternDelayLines = 0;
    mPatternDelayCounter = 0;
    if (mBlockLoopOn) {
      UpdateBlockLoop(true);
      mLine = mBlockLoopStart;
    } else {
      mLine = 0;
    }
    counter.Reset();
    // PlayingLineStart increments this before the tracks run, so the first line played counts as
    // 0.
    mLinesPlayed = -1;
    mLoopCounter = 0;
    mIdleLines = 0;
    // Makes the next PlayingLineStart play mLine itself; otherwise it would advance first and skip
    // the first line.
    mLineStarted = true;
    ResetMidiClock();
    if (!mPluginMode) {
      LatchMeters();
      // The loops below include this index, so they reach one track past the sequencer tracks if
      // there is one: with 8 sequencer tracks of 11 it is 8, with 8 tracks in all it is 7.
      const int32_t last =
          std::min(mpPlayerSong->SequencerTrackCount(), mpPlayerSong->TrackCount() - 1);
      for (int32_t t = 0; t <= last; ++t) {
        mpPlayerSong->PluginAllNotesOff(t);
      }
      for (int32_t t = 0; t <= last; ++t) {
        mpPlayerSong->MidiAllNotesOff(t);
      }
    }
  } else {
    // Without a restart the line is kept, but the new slot may have a shorter pattern.
    mLine = ClampLine(mLine);
    if (resetTick) {
      counter.Reset();
      mLineStarted = true;
      ResetMidiClock();
    }
  }

  const bool changed = restart || resetTick || mSequenceIndex != oldIndex;
  mPlaying = true;
  mpPlayerSong->GlobalSongData().SetPlaying(true);
  mStartRequested = false;
  mRequestedPlayMode = -1;
  mRepositionPending = changed;
  mSongPositionPointerPending = changed;
  mRelocated = changed || !wasPlaying;
  if (!mSyncToMidiClock) {
    mCurrentTempo = mSongTempo;
  }
  counter.SetPosition(mLine);
  // Starting a song that already plays at this place changes nothing audible, so there is no chase
  // and nothing is broadcast.
  if (!changed && wasPlaying) {
    return;
  }
  Resynchronise();
  RecomputePositions();
  // Only these loops depend on the current slot; ApplyPlayMode has handled a change of mode
  // already.
  if (mBlockLoopOn || mPlayMode == 1) {
    RecomputeLoopBounds();
  }
  Chase(true);
  mpAutoseek->Request(false);
  // A start during playback reaches the listeners as a relocation, and the MIDI start is sent only
  // from standstill.
  if (wasPlaying) {
    mpPlayerSong->BroadcastRelocate(SongPositionInBeats());
  } else {
    mpPlayerSong->BroadcastStartPlaying(SongPositionInBeats());
    SendMidiStart();
    if (TPlayerRecordManager* recorder = mpPlayerSong->RecordManager()) {
      recorder->OnTransportStop(true);
    }
  }
}

void TPlayerEngine::StopSong() {
  mCurrentTempo = mSongTempo;
  mStartRequested = false;
  mStartedBeforeSong = false;
  mQueuedSequencePositions.ClearCount();
  mJumpPending = false;
  mPatternDelayLines = 0;
  mPatternDelayCounter = 0;
  mPrecountCounter = 0;
  mPrecountLength = 0;
  // Remembered before it is cleared, so a second stop does not broadcast again. It still silences
  // the notes and sends the MIDI stop.
  const bool wasPlaying = mPlaying;
  mPlaying = false;
  mpPlayerSong->GlobalSongData().SetPlaying(false);
  ResetMidiClock();
  // The reset must come first, because Resynchronise adds the counter's offset within the line to
  // the total.
  mpTickTimeCounter->Reset();
  Resynchronise();
  RecomputePositions();
  // A start waiting for the next line would undo the stop.
  mLineStartQueue.ReleaseIf([](TCommand& command) {
    // A queued command may be the request itself or a redirector around it, so the type test looks
    // inside the wrapper. Other waiting requests stay queued.
    const auto* redirector = dynamic_cast<TPlayerEngineCommands::TRedirectorCommand*>(&command);
    return dynamic_cast<TPlaySongRequest*>(redirector ? redirector->Wrapped() : &command) !=
           nullptr;
  });
  LatchMeters();
  StopAllNotes();
  if (wasPlaying) {
    mpPlayerSong->BroadcastStopPlaying();
  }
  SendMidiStop();
  if (TPlayerRecordManager* recorder = mpPlayerSong->RecordManager()) {
    recorder->OnTransportStop(false);
  }
}

void TPlayerEngine::StopAllNotes() {
  // Queued slots are dropped along with the notes, even when only the notes were asked to stop.
  mQueuedSequencePositions.ClearCount();
  const int32_t last =
      std::min(mpPlayerSong->SequencerTrackCount(), mpPlayerSong->TrackCount() - 1);
  for (int32_t t = 0; t <= last; ++t) {
    mpPlayerSong->StopAllTrackNotes(t, 0, 0);
  }
  for (int32_t t = 0; t <= last; ++t) {
    mpPlayerSong->PluginAllNotesOff(t);
  }
  for (int32_t t = 0; t <= last; ++t) {
    mpPlayerSong->MidiAllNotesOff(t);
  }
  if (TNoteOnOffInputHandler* input = TNoteOnOffInputHandler::Instance()) {
    input->ResetAllNotes();
  }
}

// ---- loops

void TPlayerEngine::ApplyPlayMode(int32_t mode) {
  // -1 means no mode is requested, so the wish counts as served even if the mode already matched.
  mRequestedPlayMode = -1;
  if (mode != mPlayMode) {
    mPlayMode = mode;
    mpPlayerSong->GlobalSongData().SetPlayMode(mode);
    RecomputeLoopBounds();
  }
}

void TPlayerEngine::SetFreeBeatLoop(bool on, double start, double end) {
  // Repeating the same loop returns early and spares the recalculation of the bounds.
  if (on == mFreeBeatLoopOn && start == mFreeBeatLoopStart && end == mFreeBeatLoopEnd) {
    return;
  }
  mFreeBeatLoopOn = on;
  mFreeBeatLoopStart = start;
  mFreeBeatLoopEnd = end;
  RecomputeLoopBounds();
}

void TPlayerEngine::SetBlockLoop(bool on, int32_t coefficient) {
  mBlockLoopOn = on;
  mBlockLoopCoefficient = coefficient;
  if (on) {
    const int32_t lines = LinesOfSequenceSlot(mSequenceIndex);
    mBlockLoopLength = coefficient > 0 ? std::max(lines / coefficient, 1) : 1;
    mBlockLoopStart = mBlockLoopLength * (mLine / mBlockLoopLength);
    mBlockLoopSequenceIndex = mSequenceIndex;
  }
  // Also needed when switching off, because the bounds then fall back to the next loop in
  // LoopKind's order.
  RecomputeLoopBounds();
}

void TPlayerEngine::SetSequenceLoopRange(int32_t first, int32_t last) {
  const TSequenceRange old = mSequenceLoopRange;
  const int32_t slots = mpPlayerSong->Sequence().SlotCount();
  // The ends may come in either order. With 4 slots, 5 and 2 become 2 to 5 and are then cut to 2
  // to 3; a range that begins outside the sequence becomes empty.
  TSequenceRange range{std::min(first, last), std::max(first, last)};
  if (range.mFirst < 0 || range.mFirst >= slots) {
    range = TSequenceRange();
  } else {
    range.mLast = std::min(range.mLast, slots - 1);
  }
  mSequenceLoopRange = range;
  if (!(old == range)) {
    RecomputeLoopBounds();
  }
}

bool TPlayerEngine::FitBlock(int32_t slot, double start, double end, int32_t& first,
                             int32_t& length, int32_t& coefficient) {
  const int32_t lines = LinesOfSequenceSlot(slot);
  first = -1;
  for (int32_t line = 0; line < lines && first < 0; ++line) {
    if (SameBeat(BeatsAt(slot, line), start)) {
      first = line;
    }
  }
  if (first < 0) {
    return false;
  }
  int32_t last = -1;
  // The search stops at half the pattern, which keeps the coefficient at 2 or more. The line past
  // the last is included, so a block may end with the pattern.
  for (int32_t line = first + 1; line <= std::min(first + lines / 2, lines) && last < 0; ++line) {
    if (SameBeat(BeatsAt(slot, line), end)) {
      last = line;
    }
  }
  if (last < 0) {
    return false;
  }
  length = last - first;
  coefficient = lines / length;
  return coefficient >= 2 && coefficient <= 16;
}

// Translates a loop given in beats into the narrowest kind that expresses it, trying the current
// slot, whole slots, a block of the current slot and finally a free beat loop. Each branch clears
// the kinds it does not use, since LoopKind would otherwise pick a leftover one with higher
// precedence.
void TPlayerEngine::SetLoopModeFromBeatLoop(bool on, double start, double end) {
  start = std::max(start, 0.0);
  end = std::min(end, mSongLength);
  // A loop shorter than the tolerance, or turned inside out by the clamping above, counts as
  // switched off.
  if (!on || end - start < kBeatTolerance) {
    mFreeBeatLoopOn = false;
    mFreeBeatLoopStart = start;
    mFreeBeatLoopEnd = end;
    mBlockLoopOn = false;
    mSequenceLoopRange = TSequenceRange();
    ApplyPlayMode(0);
    RecomputeLoopBounds();
    return;
  }
  const int32_t slot = mSequenceIndex;
  const auto loopSlots = [&](int32_t first, int32_t last, int32_t mode) {
    mFreeBeatLoopOn = false;
    mBlockLoopOn = false;
    ApplyPlayMode(mode);
    mSequenceLoopRange = TSequenceRange{first, last};
    // ApplyPlayMode recalculates only when the mode changes, and does so before the range is set,
    // so the bounds are computed again from the final state.
    RecomputeLoopBounds();
  };
  if (SameBeat(start, BeatsAt(slot, 0)) &&
      SameBeat(end, BeatsAt(slot, LinesOfSequenceSlot(slot)))) {
    loopSlots(slot, slot, 1);
    return;
  }
  const int32_t slots = mpPlayerSong->Sequence().SlotCount();
  int32_t first = 0;
  while (first < slots && BeatsAt(first, 0) < start - kBeatTolerance) {
    ++first;
  }
  // May stop at the slot count, whose beat is the end of the song. With slots of 16 beats, a loop
  // from 16 to 48 gives first 1 and after 3, so slots 1 to 2.
  int32_t after = first;
  while (after < slots && BeatsAt(after, 0) < end - kBeatTolerance) {
    ++after;
  }
  if (first < slots && after > first && SameBeat(BeatsAt(first, 0), start) &&
      SameBeat(BeatsAt(after, 0), end)) {
    loopSlots(first, after - 1, (first == slot && after - 1 == slot) ? 1 : 0);
    return;
  }
  int32_t blockStart = 0;
  int32_t length = 0;
  int32_t coefficient = 0;
  if (FitBlock(slot, start, end, blockStart, length, coefficient)) {
    mFreeBeatLoopOn = false;
    mSequenceLoopRange = TSequenceRange();
    ApplyPlayMode(0);
    mBlockLoopOn = true;
    mBlockLoopStart = blockStart;
    mBlockLoopLength = length;
    mBlockLoopCoefficient = coefficient;
    mBlockLoopSequenceIndex = slot;
    RecomputeLoopBounds();
    return;
  }
  // Nothing of this system fits: the loop stays between the beats.
  mBlockLoopOn = false;
  mSequenceLoopRange = TSequenceRange();
  mFreeBeatLoopOn = true;
  mFreeBeatLoopStart = start;
  mFreeBeatLoopEnd = end;
  RecomputeLoopBounds();
}

// ---- positions

void TPlayerEngine::SetCurrentPosInSequencer(int32_t sequenceIndex) {
  // Both flags are set before the early return, so a request for the slot already playing still
  // counts as a relocation.
  mRelocated = true;
  mSongPositionPointerPending = true;
  const int32_t index = ClampSequenceIndex(sequenceIndex);
  if (index == mSequenceIndex) {
    return;
  }
  const int32_t oldSlot = mSequenceIndex;
  mSequenceIndex = index;
  mRepositionPending = true;
  // A block loop follows only if it belonged to the slot being left; one set in another slot stays
  // there.
  UpdateBlockLoop(mBlockLoopSequenceIndex == oldSlot);
  mLine = ClampLine(mLine);
  Resynchronise();
  RecomputePositions();
  RecomputeLoopBounds();
  if (mPlaying) {
    StopNotesOnPositionChange(oldSlot);
  }
  mpPlayerSong->BroadcastRelocate(SongPositionInBeats());
  mChaseNeeded = true;
  mpAutoseek->Request(false);
}

void TPlayerEngine::SetCurrentLine(int32_t line) {
  mRelocated = true;
  mSongPositionPointerPending = true;
  line = ClampLine(line);
  if (line == mLine) {
    return;
  }
  mLine = line;
  // At the very start of a line the new line is still to be played, so it is marked as started.
  // Later in the line the next line start advances, and the line after this one is the first to
  // sound.
  if (mpTickTimeCounter->Tick() == 0 && mpTickTimeCounter->FramePosition() < 1.0) {
    mLineStarted = true;
  }
  mRepositionPending = true;
  Resynchronise();
  RecomputePositions();
  mChaseNeeded = true;
  mpAutoseek->Request(false);
}

void TPlayerEngine::SetPositionInBeats(double beats) {
  if (std::isnan(beats)) {
    beats = 0.0;
  }
  // Has to be noted here, because the wrapping below makes the beats positive.
  mStartedBeforeSong = beats < 0.0;
  mRelocated = true;
  mSongPositionPointerPending = true;
  const double length = mSongLength;
  const double lastSlotStart = BeatsAt(std::max(mpPlayerSong->Sequence().SlotCount() - 1, 0), 0);
  if (length > 0.0) {
    // Positions before the song wrap in from its end: -2 in a song of 64 beats becomes 62. The
    // length test around this keeps an empty song from looping forever.
    while (beats < 0.0) {
      beats += length;
    }
    const double repeat = length - lastSlotStart;
    if (beats >= length && repeat > 0.0) {
      // Positions past the end repeat the last slot. With a length of 64 and the last slot
      // starting at 48, beat 70 becomes 54. The tiny offset makes exactly 64 wrap too, to 48,
      // where ceil(0) would leave it at the end.
      beats -= repeat * std::ceil((beats - length + 1e-12) / repeat);
      // Catches a result that rounding has left on the end.
      if (beats >= length) {
        beats -= repeat;
      }
    }
  }
  const TSongPosition position = mpPlayerSong->SongTime().PositionAtBeats(beats, true);
  const int32_t oldSlot = mSequenceIndex;
  const int32_t oldLine = mLine;
  mSequenceIndex = ClampSequenceIndex(position.mSequenceIndex);
  mLine = ClampLine(position.mLine);
  if (oldSlot != mSequenceIndex || oldLine != mLine) {
    mChaseNeeded = true;
    mpAutoseek->Request(false);
  }
  // The line must be set first, since the length of a line can differ with its position and the
  // fraction is scaled by it.
  mpTickTimeCounter->SetPosition(mLine);
  mpTickTimeCounter->SetFramePosition(position.mFraction * mpTickTimeCounter->FramesPerLine());
  if (mpTickTimeCounter->Tick() == 0 && mpTickTimeCounter->FramePosition() < 1.0) {
    mLineStarted = true;
  }
  mRepositionPending = true;
  // The block keeps its slot; a jump elsewhere leaves it waiting there.
  UpdateBlockLoop(false);
  Resynchronise();
  RecomputePositions();
  if (mPlayMode == 1 || mBlockLoopOn) {
    RecomputeLoopBounds();
  }
  if (mPlaying && (oldSlot != mSequenceIndex || oldLine != mLine)) {
    StopNotesOnPositionChange(oldSlot);
  }
  mpPlayerSong->BroadcastRelocate(beats);
}

void TPlayerEngine::QueueSequencePosition(int32_t sequenceIndex) {
  if (mQueuedSequencePositions.Count() < kQueuedPositionRoom) {
    // Clamped here and again in TakeQueuedPosition, since the sequence may shrink while the
    // position waits.
    mQueuedSequencePositions.Append(ClampSequenceIndex(sequenceIndex));
  }
}

bool TPlayerEngine::SetJump(int32_t line) {
  mJumpPending = true;
  // The jump itself happens in AdvanceLine at the next line start. While the tempo is synced the
  // target line is ignored, and the result tells the caller so.
  mJumpLine = IsTempoSynced() ? 0 : line;
  return IsTempoSynced();
}

void TPlayerEngine::SetPatternDelay(int32_t lines) {
  mPatternDelayLines = std::max(lines, 0);
  mPatternDelayCounter = 0;
}

void TPlayerEngine::RestartIdleLineClock() {
  mpTickTimeCounter->Reset();
  mIdleLines = 0;
  // Outside the command phase the next line start must not advance past the line the clock was
  // restarted on.
  if (!mInCommandPhase) {
    mLineStarted = true;
  }
}

// ---- line advance

void TPlayerEngine::PlayingLineStart() {
  const double linesPerBeat = std::max(LinesPerBeat(), 1);
  // A delay of 2 swallows two line starts: the counter goes to 1, then to 2, and the third start
  // advances. No track is processed meanwhile, so notes are not triggered again, yet the positions
  // keep running. The pending reposition makes AdvanceLine work them out afresh from slot and
  // line.
  if (mPatternDelayLines > 0) {
    if (++mPatternDelayCounter >= mPatternDelayLines) {
      mPatternDelayLines = 0;
      mPatternDelayCounter = 0;
      mRepositionPending = true;
    }
    mStraightSongPosition += 1.0 / linesPerBeat;
    mSongPosition += mpTickTimeCounter->GrooveFactor() / linesPerBeat;
    return;
  }
  const bool first = mLineStarted;
  mLineStarted = false;
  if (!first) {
    AdvanceLine();
  }
  if (mPlaying) {
    ++mLinesPlayed;
    ProcessLineForAllTracks();
  }
}

void TPlayerEngine::LoopedTo(int32_t line) {
  // The line must be set before the rest, since chasing and both recalculations start from it.
  mLine = line;
  Chase(false);
  mpAutoseek->Request(false);
  Resynchronise();
  RecomputePositions();
  ++mLoopCounter;
  mRelocated = true;
  mSongPositionPointerPending = true;
}

// Removes the entry, so callers that need to know whether one was waiting must ask beforehand.
void TPlayerEngine::TakeQueuedPosition() {
  if (mQueuedSequencePositions.IsEmpty()) {
    return;
  }
  mSequenceIndex = ClampSequenceIndex(mQueuedSequencePositions.First());
  mQueuedSequencePositions.RemoveFirst();
}

void TPlayerEngine::AdvanceLine() {
  TTickTimeCounter& counter = *mpTickTimeCounter;
  // Read before the counter moves on, as it belongs to the line that has just ended.
  const double groove = counter.GrooveFactor();
  const double linesPerBeat = std::max(LinesPerBeat(), 1);
  // Copied and cleared at once, so that a jump works for one line start only.
  const bool jumped = mJumpPending;
  mJumpPending = false;
  const int32_t line = mLine + 1;
  mPatternDelayLines = 0;
  mPatternDelayCounter = 0;
  bool reset = false;
  bool movedToQueued = false;

  if (mPluginMode) {
    const int32_t bar = LinesPerBar();
    if (bar > 0 && line >= bar) {
      mLine = 0;
      Resynchronise();
      RecomputePositions();
      ++mLoopCounter;
      reset = true;
    } else {
      mLine = line;
    }
  } else if (mFreeBeatLoopOn && mStraightSongPosition >= mFreeBeatLoopStart &&
             mStraightSongPosition < mFreeBeatLoopEnd &&
             mFreeBeatLoopEnd - mStraightSongPosition <= 1.0 / linesPerBeat + 1e-9) {
    // Wraps when the next line would reach or pass the loop end, and keeps the overshoot. With 4
    // lines per beat and a loop from 4 to 7.9, position 7.75 leads to 7.75 + 0.25 - 7.9 + 4 = 4.1.
    SetPositionInBeats(mStraightSongPosition + 1.0 / linesPerBeat - mFreeBeatLoopEnd +
                       mFreeBeatLoopStart);
    // This line start plays the new line: the next one advances again.
    mLineStarted = false;
    movedToQueued = !mQueuedSequencePositions.IsEmpty();
    TakeQueuedPosition();
    ++mLoopCounter;
    mRelocated = true;
    mSongPositionPointerPending = true;
    reset = true;
  } else if (mBlockLoopOn && mBlockLoopSequenceIndex == mSequenceIndex &&
             line >= mBlockLoopStart + mBlockLoopLength) {
    movedToQueued = !mQueuedSequencePositions.IsEmpty();
    // The queued slot is taken before LoopedTo, which computes the positions from the current
    // slot.
    TakeQueuedPosition();
    LoopedTo(mBlockLoopStart);
    reset = true;
  } else if (line >= LinesOfSequenceSlot(mSequenceIndex) || jumped) {
    // Looping the pattern leaves the queue untouched; queued slots wait until the mode changes.
    if (mPlayMode == 1) {
      LoopedTo(0);
    } else {
      const int32_t oldSlot = mSequenceIndex;
      const TPlayerPatternSequence& sequence = mpPlayerSong->Sequence();
      if (!mQueuedSequencePositions.IsEmpty()) {
        TakeQueuedPosition();
        movedToQueued = true;
      } else {
        mSequenceIndex = sequence.NextSequenceIndex(oldSlot, mSequenceLoopRange);
      }
      const int32_t newSlot = mSequenceIndex;
      // Must follow the change of mSequenceIndex, because mute changes for any slot but the
      // current one are ignored.
      OnMutedTracksChanged(newSlot, sequence.MutedTracksAt(oldSlot),
                           sequence.MutedTracksAt(newSlot));
      mLine = jumped && mJumpLine < LinesOfSequenceSlot(newSlot) ? mJumpLine : 0;
      UpdateBlockLoop(true);
      // Only a plain step to the following slot counts as continuous play. A repeated or jumped-to
      // slot needs its notes chased and is reported as a relocation.
      const bool skipped = newSlot == oldSlot || newSlot != oldSlot + 1;
      if (skipped) {
        Chase(newSlot != oldSlot);
        mpAutoseek->Request(false);
        ++mLoopCounter;
      }
      Resynchronise();
      RecomputePositions();
      mRelocated = skipped;
      mSongPositionPointerPending = skipped;
    }
    reset = true;
  } else {
    mLine = line;
  }

  counter.SetPosition(mLine);
  // The branches that set `reset` have already computed the positions; adding a line on top would
  // put them one line ahead.
  if (reset) {
    mRepositionPending = false;
  } else if (mRepositionPending) {
    mRepositionPending = false;
    Resynchronise();
    RecomputePositions();
  } else {
    // The normal case adds one line to each position instead of measuring from the song start
    // again.
    mStraightSongPosition += 1.0 / linesPerBeat;
    mSongPosition += groove / linesPerBeat;
  }
  if (movedToQueued) {
    // Comes last because it carries the final frame count and song position of the new place.
    TPtr<TCommand> chase(new TPlayerEngineCommands::TApplySongChaseAudioTimeEvent(
        this, double(counter.TotalFrames()), mSongPosition));
    ScheduleRenderCommand(chase.Get(), mSubChunkOffset);
  }
}

// ---- the tracks' passes

void TPlayerEngine::ProcessLineForAllTracks() {
  if (!mPluginMode && !mRendering) {
    const int32_t pattern = mpPlayerSong->Sequence().PatternAt(mSequenceIndex);
    const TPlayerPatternPool* pool = mpPlayerSong->PatternPool();
    const TPlayerPattern* pPattern = pool ? pool->Pattern(pattern) : nullptr;
    // The smaller of the two counts, so that the index is valid for the song and the pattern
    // alike; without a pattern it is 0 and the loops below do nothing.
    const int32_t tracks =
        std::min(mpPlayerSong->TrackCount(), pPattern ? pPattern->TrackCount() : 0);
    // Every track's song-wide commands come before any track's notes.
    const int32_t line = mLine;
    // Slot and line are read once, so every track plays the same line even if a command moves the
    // position in between.
    const int32_t slot = mSequenceIndex;
    if (mPrecountLength == 0) {
      mpAutoseek->Autoseek(slot, line);
    }
    for (int32_t t = 0; t < tracks; ++t) {
      if (const TPlayerPatternTrack* lines = pPattern->Track(t)) {
        mpPlayerSong->Track(t)->ProcessLineEffects(*lines, line, 8);
      }
    }
    // mPlaying is tested for each track, so that a stop raised during the passes ends them.
    for (int32_t t = 0; t < tracks && mPlaying; ++t) {
      if (const TPlayerPatternTrack* lines = pPattern->Track(t)) {
        TPlayerTrack* track = mpPlayerSong->Track(t);
        track->NoteColumnPass(*lines, slot, line, 15);
        track->ProcessLineEffects(*lines, line, 7);
      }
    }
  }
  if (mMetronomeIsOn || mPrecountLength > 0) {
    PlayMetronome();
  }
}

// Plug-in mode plays no lines of tracks, but their ticks and automation.
void TPlayerEngine::ProcessTickForAllTracks() {
  // Offline rendering runs neither the tick pass nor the automation here.
  if (mRendering && mOfflineRendering) {
    return;
  }
  const int32_t pattern = mpPlayerSong->Sequence().PatternAt(mSequenceIndex);
  const TPlayerPatternPool* pool = mpPlayerSong->PatternPool();
  const TPlayerPattern* pPattern = pool ? pool->Pattern(pattern) : nullptr;
  const int32_t tracks =
      std::min(mpPlayerSong->TrackCount(), pPattern ? pPattern->TrackCount() : 0);
  const int32_t tick = mpTickTimeCounter->Tick();
  for (int32_t t = 0; t < tracks; ++t) {
    if (const TPlayerPatternTrack* lines = pPattern->Track(t)) {
      TPlayerTrack* track = mpPlayerSong->Track(t);
      track->TickPass(*lines, mSequenceIndex, mLine, tick, 15);
      track->ProcessAutomation(*lines, mLine, tick);
    }
  }
}

void TPlayerEngine::PlayMetronome() {
  const int32_t beat =
      mMetronomeLinesPerBeat.Value() > 0 ? mMetronomeLinesPerBeat.Value() : LinesPerBeat();
  // The precount counter is one ahead, so its first line counts as 0. Otherwise the count is the
  // line within the pattern, and the bars start anew with each pattern.
  const int32_t counted = mPrecountLength > 0 ? mPrecountCounter - 1 : int32_t(mLine);
  if (beat <= 0 || counted < 0 || counted % beat != 0) {
    return;
  }
  const int32_t beatsPerBar = mMetronomeBeatsPerBar.Value();
  const bool barStart = beatsPerBar > 0 && (counted / beat) % beatsPerBar == 0;
  const TPlayerTrack* master = mpPlayerSong->MasterTrack();
  if (!master) {
    return;
  }
  const float volume = barStart ? mMetronomeVolume.Value() : mMetronomeVolume.Value() * 0.5f;
  mpPlayerSong->TriggerNote(master->Index(), kMetronomeColumn,
                            barStart ? kMetronomeBarNote : kMetronomeBeatNote, kMetronomeInstrument,
                            -1, volume, false, false);
}

// ---- boundaries

int32_t TPlayerEngine::FramesUntilBoundary(int32_t kind) const {
  // Kind 1 asks for the next line, 2 for the next beat, 3 for the next bar; any other kind means
  // no waiting.
  if (kind <= 0 || kind > 3) {
    return 0;
  }
  const TTickTimeCounter& counter = *mpTickTimeCounter;
  const bool atLineStart = counter.Tick() == 0 && counter.FramePosition() < 1.0;
  int32_t line =
      mPrecountLength > 0 ? mPrecountCounter - 1 : (mPlaying ? mLine.load() : mIdleLines);
  // During the command phase of a line start the current line itself can still be the boundary;
  // otherwise the search begins with the next line.
  if (!(mInCommandPhase && atLineStart)) {
    line += 1;
  }
  const int32_t linesPerBeat = std::max(LinesPerBeat(), 1);
  int32_t step = 0;
  if (kind == 2) {
    step = linesPerBeat;
  } else if (kind == 3) {
    step = std::max(LinesPerBar(), 1);
  }
  const int32_t add = step > 0 ? (step - line % step) % step : 0;
  // Works on a copy, so the running counter is not moved.
  TTickTimeCounter copy(counter);
  double frames = 0.0;
  if (!atLineStart) {
    frames =
        copy.FramesPerLine() - (double(copy.Tick()) * copy.FramesPerTick() + copy.FramePosition());
  }
  const int32_t lines = std::max(LinesOfSequenceSlot(mSequenceIndex), 1);
  for (int32_t i = 0; i < add; ++i) {
    // Each line is measured at its own position, since lines can differ in length. The position
    // wraps inside the current slot's pattern.
    copy.SetPosition((line + i) % lines);
    frames += copy.FramesPerLine();
  }
  return int32_t(frames);
}

// ---- offline rendering

void TPlayerEngine::BeginOfflineRender() {
  mOfflineRendering = true;
  // Offline time counts from zero and not from the song position; EndOfflineRender restores the
  // latter from slot and line.
  mSongPosition = 0.0;
  mStraightSongPosition = 0.0;
  mpTickTimeCounter->Reset();
  mpTickTimeCounter->SetTotalFrames(0);
  StoreTimeInfoPosition(0.0, 0.0);
  PublishTimeInfo();
}

void TPlayerEngine::AdvanceOffline(int32_t frames) {
  TTickTimeCounter& counter = *mpTickTimeCounter;
  while (frames > 0) {
    // Steps never cross a tick, and the minimum of one frame guarantees that the loop ends.
    const int32_t step = std::min(frames, std::max(counter.FramesToNextTick(), 1));
    counter.Update(true, step);
    frames -= step;
  }
  const double beatFrames = counter.StraightFramesPerLine() * counter.TimingLinesPerBeat();
  const double total = double(counter.TotalFrames());
  // Beats come straight from the frames: with 22050 frames per beat, a total of 44100 is beat 2. A
  // zero beat length gives 0 instead of a division by zero.
  StoreTimeInfoPosition(total, beatFrames > 0.0 ? total / beatFrames : 0.0);
}

void TPlayerEngine::EndOfflineRender() {
  mOfflineRendering = false;
  mpTickTimeCounter->Reset();
  Resynchronise();
  RecomputePositions();
  PublishTimeInfo();
  mLoadMeter.Reset();
  mExtraMilliseconds = 0.0f;
  // Every column back to rest, every device stopped.
  mpPlayerSong->ResetAll();
  mLoadMeter.Reset();
  mExtraMilliseconds = 0.0f;
}

// ---- structure and mutes

void TPlayerEngine::OnSequenceChanged() {
  // Comes first, since all the positions and bounds below are read from the song time.
  mpPlayerSong->SongTime().Invalidate();
  const int32_t slots = mpPlayerSong->Sequence().SlotCount();
  // Runs backwards, so that a removal does not shift entries still to be checked.
  for (int32_t i = mQueuedSequencePositions.Count() - 1; i >= 0; --i) {
    if (mQueuedSequencePositions[i] >= slots) {
      mQueuedSequencePositions.RemoveAt(i);
    }
  }
  mBlockLoopSequenceIndex = ClampSequenceIndex(mBlockLoopSequenceIndex);
  const int32_t index = ClampSequenceIndex(mSequenceIndex);
  if (index != mSequenceIndex) {
    mSequenceIndex = index;
    mRepositionPending = true;
  }
  if (!mSequenceLoopRange.IsEmpty()) {
    // Setting the range again cuts it to the new slot count: 2 to 5 becomes 2 to 3 with 4 slots
    // left and empty with 2.
    SetSequenceLoopRange(mSequenceLoopRange.mFirst, mSequenceLoopRange.mLast);
  }
  mLine = ClampLine(mLine);
  UpdateBlockLoop(false);
  Resynchronise();
  RecomputePositions();
  RecomputeLoopBounds();
  // Everything that depends on the song time has just been recomputed, so no later pass is needed.
  mSongTimeCachesDirty = false;
  mTempoChanged = true;
}

void TPlayerEngine::OnPatternLengthChanged() {
  mpPlayerSong->SongTime().Invalidate();
  const int32_t line = ClampLine(mLine);
  if (line != mLine) {
    mLine = line;
    mRepositionPending = true;
  }
  UpdateBlockLoop(false);
  // Only marks the positions and bounds as outdated, unlike OnSequenceChanged, which recomputes
  // them on the spot.
  mSongTimeCachesDirty = true;
}

void TPlayerEngine::OnAutomationEnvelopeChanged(const TPlayerPatternTrackEnvelope& envelope) {
  if (IsMasterTimingParameter(envelope.Parameter())) {
    mpPlayerSong->SongTime().Invalidate();
    mSongTimeCachesDirty = true;
  }
}

// Compares the two lists and reports only the differences: from 1, 3 to 3, 4 track 4 is muted,
// track 1 is unmuted and track 3 is left alone. Both lists must be sorted for the lookup to work.
void TPlayerEngine::OnMutedTracksChanged(int32_t slot, const TList<int32_t>& before,
                                         const TList<int32_t>& after) {
  if (slot != mSequenceIndex) {
    return;
  }
  for (const int32_t track : after) {
    if (before.IndexOfSorted(track) < 0) {
      OnTrackMuteStateChanged(track, kStopMuted);
    }
  }
  for (const int32_t track : before) {
    if (after.IndexOfSorted(track) < 0) {
      OnTrackMuteStateChanged(track, 0);
    }
  }
}

void TPlayerEngine::OnTrackMuteStateChanged(int32_t track, int32_t kind) {
  const TPlayerTrack* pTrack = mpPlayerSong->Track(track);
  if (pTrack && kind == 0) {
    // Unmuted: its autoseeking notes come back where they would be.
    mpAutoseek->Request(true);
  }
  if (!pTrack || (kind != kStopMuted && kind != kStopSoloMuted)) {
    return;
  }
  const auto stop = [&](int32_t index) {
    for (int32_t c = 0; c < TPlayerTrack::kNoteColumns; ++c) {
      // A solo mute cuts the column, an ordinary mute sends it a regular note stop.
      if (kind == kStopSoloMuted) {
        mpPlayerSong->CutNoteColumn(index, c);
      } else {
        mpPlayerSong->StopTrackNote(index, c, 0, false, 0);
      }
    }
  };
  stop(track);
  for (int32_t t = 0; t < mpPlayerSong->TrackCount(); ++t) {
    const TPlayerTrack* member = mpPlayerSong->Track(t);
    // Muting a group also stops the tracks inside it, except those that are muted themselves.
    if (t != track && member->IsInside(pTrack) && !mpPlayerSong->IsTrackMuted(t)) {
      stop(t);
    }
  }
}

}  // namespace velmora
