/*
 * Brings long sample notes that began before a playback position to the state they would have
 * there. A backward search finds the note each column would still be holding, then the lines from
 * the earliest such note up to the position are run again while the voices advance silently by
 * each tick's frames. Autoseek does this for the song's tracks once a request is set, SeekPhrase
 * for the lines of a phrase. Both share the frame budgets mPendingSilentFrames and mEarlyFrames,
 * which each replay sets afresh before its first line, and both hold mSeeking while they work.
 */
#include "player/engine/PlayerEngineAutoseek.h"

#include <algorithm>
#include <iterator>
#include <optional>

#include "model/devices/PlaybackEngineVersions.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/song/PatternLineFields.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerPatternPool.h"
#include "player/engine/PlayerSong.h"
#include "player/engine/PlayerSongInstrument.h"
#include "player/engine/PlayerTrack.h"

namespace velmora {

namespace {

constexpr TPatternLineCharPair kGlideCommand = MakeCharPair('0', 'G');
// Sizes the search arrays and caps a pattern's visible column count, so an index below it is valid
// in both.
constexpr int32_t kSeekColumns = TPlayerPatternLine::kNoteColumns;
// The replays run their voices and the line processor with this flag set.
constexpr int32_t kSeekFlags = TPlayerPatternLineProcessor::kPlayLine;

// Sets a flag for a scope and puts its old value back.
class TScopedFlag {
 public:
  // The initializer list saves the old value before the body overwrites the flag, so nested scopes
  // unwind in order and each early return restores it.
  TScopedFlag(bool& flag, bool value) : mFlag(flag), mOld(flag) { flag = value; }
  ~TScopedFlag() { mFlag = mOld; }
  TScopedFlag(const TScopedFlag&) = delete;
  TScopedFlag& operator=(const TScopedFlag&) = delete;

 private:
  // A reference, so the flag has to outlive this object.
  bool& mFlag;
  bool mOld;
};

// The velocity a line's note column gives its keyzone lookup: the volume
// column's level, 127 when it is empty or holds more.
int32_t LookupVelocity(const TPlayerPatternLineContainer& lines,
                       const TPatternLineNoteColumn& column) {
  const TPatternLineCharPair volume = column.mVolume.mValue;
  if (!lines.VolumeColumnVisible() || volume == TPatternLineVolPan::kEmpty) {
    return 127;
  }
  // A parsed 64 is returned as 64, while 128 or a negative result falls back to 127.
  const int32_t value = ParseHexPair(volume);
  return value >= 0 && value <= 127 ? value : 127;
}

// What a note column's search does at a note.
enum class TColumnStep { kPass, kEnd, kFound };

// The search of one column meets a line's note: an empty note passes, a
// note-off or a note that does not autoseek ends the search, a glide goes on
// to the note it continues.
template <typename TEligible>
TColumnStep StepAtNote(int32_t note, const TPlayerPatternLineProcessor& processor,
                       const TPlayerPatternLineContainer& lines, int32_t line, TEligible eligible) {
  // Tested before the range check, so the empty marker passes whatever its value is. Beyond that,
  // only notes up to 119 reach the caller's eligibility test.
  if (note == kPatternLineNoteEmpty) {
    return TColumnStep::kPass;
  }
  if (note > 119) {
    return TColumnStep::kEnd;
  }
  // Eligibility comes before the glide test: a note that fails it ends the search even when its
  // line carries a glide, and an earlier note is then not considered.
  const TColumnStep step = eligible();
  if (step != TColumnStep::kFound) {
    return step;
  }
  // Only there to satisfy the call; the glide's presence decides, not its amount.
  int32_t amount = 0;
  return processor.FindEffectCommand(lines, line, kGlideCommand, amount) ? TColumnStep::kPass
                                                                         : TColumnStep::kFound;
}

}  // namespace

TPlayerEngineAutoseek::TPlayerEngineAutoseek(TPlayerEngine* engine, TPlayerSong* playerSong)
    : mpEngine(engine), mpPlayerSong(playerSong) {}

void TPlayerEngineAutoseek::Request(bool silentColumnsOnly) {
  // Requests made before the next Autoseek merge, and the wider one wins: true followed by false
  // gives false, and a later true cannot narrow it again. The first request takes its own value
  // regardless of what the member held.
  mSilentColumnsOnly = mRequested ? mSilentColumnsOnly && silentColumnsOnly : silentColumnsOnly;
  mRequested = true;
}

int32_t TPlayerEngineAutoseek::PlaybackEngineVersion() const {
  return mpEngine->mPlaybackEngineVersion.Value();
}

// ---- start points

TPlayerEngineAutoseek::TStartPoint TPlayerEngineAutoseek::FindStartPoint(
    const TPlayerTrack& track, int32_t sequencePosition, int32_t line,
    bool silentColumnsOnly) const {
  TStartPoint start;
  const TPlayerPatternPool* pool = mpPlayerSong->PatternPool();
  const TPlayerPatternSequence& sequence = mpPlayerSong->Sequence();
  if (!pool || sequencePosition < 0 || sequencePosition >= sequence.SlotCount()) {
    return start;
  }
  bool searching[kSeekColumns];
  for (int32_t c = 0; c < kSeekColumns; ++c) {
    // A column without a player has no voice to advance, so it is out of the search from the
    // start.
    searching[c] = track.NoteColumnPlayer(c) != nullptr;
  }
  int32_t left = kSeekColumns;
  for (int32_t s = sequencePosition; s >= 0 && left > 0; --s) {
    // A muted slot stops the search for the whole track, since notes before it are not carried
    // across. A slot without lines is merely stepped over further down.
    if (sequence.IsTrackMutedAt(track.Index(), s)) {
      break;
    }
    const TPlayerPattern* pattern = pool->Pattern(sequence.PatternAt(s));
    const TPlayerPatternTrack* lines = pattern ? pattern->Track(track.Index()) : nullptr;
    if (!lines || !lines->HasLines()) {
      continue;
    }
    const int32_t columns = std::min(lines->VisibleNoteColumns(), kSeekColumns);
    const int32_t last = lines->NumberOfLines() - 1;
    // The start slot is entered at the requested line, limited to the track's last line; each
    // earlier slot is entered at its end.
    const int32_t from = s == sequencePosition ? std::min(line, last) : last;
    for (int32_t l = from; l >= 0 && left > 0; --l) {
      const TPlayerPatternLine& patternLine = track.LineAt(*lines, l);
      if (patternLine.IsEmpty()) {
        continue;
      }
      // Recounted on each line that has content: only columns that pass add to it. With three
      // columns searching, one find, one end and one pass leave 1, and at 0 both loops stop.
      left = 0;
      for (int32_t c = 0; c < kSeekColumns; ++c) {
        // A column hidden in this pattern is dropped for good, even if an earlier pattern shows
        // it.
        if (!searching[c] || c >= columns) {
          searching[c] = false;
          continue;
        }
        const TPatternLineNoteColumn& column = patternLine.NoteColumn(c);
        const TColumnStep step = StepAtNote(column.mNote.mValue, track, *lines, l, [&] {
          const int32_t instrument = column.mInstrument.mValue;
          // A note without an instrument number leaves this null and so ends the column's search.
          const TPlayerSongInstrument* player =
              instrument == kPatternLineValueEmpty ? nullptr : mpPlayerSong->Instrument(instrument);
          const int32_t note = column.mNote.mValue;
          // Notes that trigger a phrase are refused here, as are notes that map to no autoseeking
          // sample at their velocity.
          if (!player || player->HasPhraseForNote(note) ||
              !player->MapsToAutoseekSample(note, LookupVelocity(*lines, column))) {
            return TColumnStep::kEnd;
          }
          // A column already playing keeps its voice. ReplayTrack leaves out the same columns
          // through mSkippedColumns.
          if (silentColumnsOnly && mpPlayerSong->IsNoteColumnSounding(track.Index(), c)) {
            return TColumnStep::kEnd;
          }
          return TColumnStep::kFound;
        });
        if (step == TColumnStep::kPass) {
          ++left;
          continue;
        }
        searching[c] = false;
        // Normal playback plays a note of the line it starts on.
        if (step == TColumnStep::kFound && !(s == sequencePosition && l == line)) {
          // Reached only for notes before the requested line; a note on that line still closes its
          // column but adds no start point.
          const TPoint found{s, l};
          if (!start.mFirst.IsValid() || found < start.mFirst) {
            start.mFirst = found;
          }
          if (!start.mLast.IsValid() || start.mLast < found) {
            start.mLast = found;
          }
        }
      }
    }
  }
  return start;
}

// ---- the autoseek

int32_t TPlayerEngineAutoseek::TimingKinds() const {
  const TPlayerPatternPool* pool = mpPlayerSong->PatternPool();
  const TPlayerPatternSequence& sequence = mpPlayerSong->Sequence();
  const TPlayerTrack* master = mpPlayerSong->MasterTrack();
  const TMasterTrackMixerDevice* mixer = mpEngine->MasterMixer();
  if (!pool) {
    return 0;
  }
  // A bit set built from every slot of the song, not just the stretch to be replayed. Zero lets
  // the caller skip the chase and the per-line timing work altogether.
  int32_t kinds = 0;
  for (int32_t s = 0; s < sequence.SlotCount(); ++s) {
    const TPlayerPattern* pattern = pool->Pattern(sequence.PatternAt(s));
    if (!pattern) {
      continue;
    }
    const TPlayerPatternTrack* masterLines = master ? pattern->Track(master->Index()) : nullptr;
    if (masterLines && mixer) {
      for (const TFilterDeviceParameter* parameter :
           {mixer->BpmParameter(), mixer->LpbParameter(), mixer->TplParameter()}) {
        if (parameter &&
            masterLines->AutomationCache().HasAutomation(0, parameter->ParameterIndex())) {
          kinds |= kTimingAutomation;
        }
      }
    }
    // One global command anywhere settles this bit, so the pattern scan stops there, while the
    // outer loop keeps looking for master automation in later slots.
    for (int32_t t = 0; t < pattern->TrackCount() && !(kinds & kGlobalCommands); ++t) {
      const TPlayerPatternTrack* lines = pattern->Track(t);
      if (!lines || !lines->HasLines()) {
        continue;
      }
      const int32_t columns =
          std::min(lines->VisibleEffectColumns(), TPlayerPatternLine::kEffectColumns);
      for (int32_t l = 0; l < pattern->NumberOfLines() && !(kinds & kGlobalCommands); ++l) {
        const TPlayerPatternLine& line = lines->LineAt(l);
        for (int32_t c = 0; c < columns; ++c) {
          const TPatternLineCharPair number = line.EffectColumn(c).mNumber.mValue;
          if (number == kTempoCommand || number == kLinesPerBeatCommand ||
              number == kTicksPerLineCommand || number == kBreakCommand ||
              number == kDelayCommand) {
            kinds |= kGlobalCommands;
          }
        }
      }
    }
  }
  return kinds;
}

void TPlayerEngineAutoseek::Autoseek(int32_t sequencePosition, int32_t line) {
  if (!mRequested) {
    return;
  }
  // Copied before the members are cleared. The request is consumed even when the engine version
  // then rules the autoseek out.
  const bool silentColumnsOnly = mSilentColumnsOnly;
  mRequested = false;
  mSilentColumnsOnly = false;
  if (PlaybackEngineVersion() < kEngineVersionAutoseek) {
    return;
  }
  const TScopedFlag seeking(mSeeking, true);
  // A pending chase runs now, so that the timing values saved below belong to the seek position,
  // and is flagged again so it stays outstanding.
  if (mpEngine->ChaseNeeded()) {
    mpEngine->Chase(false, sequencePosition, line);
    mpEngine->SetChaseNeeded();
  }
  const bool chasePending = mpEngine->ChaseNeeded();
  bool chased = false;
  const int32_t ticksPerLine = mpEngine->TicksPerLine();
  const int32_t linesPerBeat = mpEngine->LinesPerBeat();
  const float songTempo = mpEngine->SongBpm();
  const float currentTempo = mpEngine->CurrentBpm();

  const TPlayerTrack* master = mpPlayerSong->MasterTrack();
  // With a master track present only the tracks before it are visited: a master at index 8 means
  // tracks 0 to 7.
  const int32_t tracks = master ? master->Index() : mpPlayerSong->TrackCount();
  // Minus one means not yet scanned. The whole-song scan runs at most once per autoseek, and only
  // if some track found a start point.
  int32_t timing = -1;
  for (int32_t t = 0; t < tracks; ++t) {
    TPlayerTrack* track = mpPlayerSong->Track(t);
    if (!track || track->IsOff() || mpPlayerSong->Sequence().IsTrackMutedAt(t, sequencePosition)) {
      continue;
    }
    const TStartPoint start = FindStartPoint(*track, sequencePosition, line, silentColumnsOnly);
    if (!start.mFirst.IsValid()) {
      continue;
    }
    if (timing < 0) {
      timing = TimingKinds();
    }
    if (timing != 0) {
      mpEngine->Chase(false, start.mFirst.mSequencePosition, start.mFirst.mLine - 1);
      chased = true;
    }
    ReplayTrack(*track, start, {sequencePosition, line}, timing, silentColumnsOnly);
  }

  // The replay's chases took the groove of their start lines.
  if (chased) {
    mpEngine->Chase(false, sequencePosition, line);
  }
  if (chasePending) {
    mpEngine->SetChaseNeeded();
  }
  // The saved values go back after the last chase so that they have the final word, and a setter
  // is called only where the value differs.
  if (mpEngine->TicksPerLine() != ticksPerLine) {
    mpEngine->SetTicksPerLine(ticksPerLine, false);
  }
  if (mpEngine->LinesPerBeat() != linesPerBeat) {
    mpEngine->SetLinesPerBeat(linesPerBeat, false);
  }
  if (mpEngine->SongBpm() != songTempo || mpEngine->CurrentBpm() != currentTempo) {
    mpEngine->SetBpm(songTempo, currentTempo, false);
  }
}

int32_t TPlayerEngineAutoseek::TakeEarlyFrames(int32_t frames) {
  // Spends the early budget before any frames reach a voice: with 100 early frames, two calls of
  // 60 return 0 and then 20. The inner max keeps the upper bound from falling below 0, which
  // std::clamp does not allow.
  const int32_t early = std::clamp(mEarlyFrames, 0, std::max(frames, 0));
  mEarlyFrames -= early;
  return frames - early;
}

void TPlayerEngineAutoseek::AdvanceTrack(TPlayerTrack& track, int32_t frames) {
  // Taken once for the track, ahead of the loop, so that all columns advance by the same amount.
  frames = TakeEarlyFrames(frames);
  for (int32_t c = 0; c < TPlayerTrack::kNoteColumns && frames > 0; ++c) {
    TPlayerTrackColumnPlayer* player = track.NoteColumnPlayer(c);
    if (player && !SkipsColumn(track, c)) {
      player->AdvanceSilently(frames);
    }
  }
}

void TPlayerEngineAutoseek::AdvancePendingFrames(TPlayerTrack& track) {
  // Frames of empty lines are collected and spent in one step. This has to happen before a note,
  // effect or timing change takes hold, or the voices would meet it too early.
  if (mPendingSilentFrames > 0) {
    AdvanceTrack(track, mPendingSilentFrames);
  }
  mPendingSilentFrames = 0;
}

void TPlayerEngineAutoseek::ReplayGlobalCommands(TPlayerTrack& track, TPoint at, TPoint until,
                                                 TPoint& jump, int32_t& delay) {
  // The pool is used unchecked: a valid start point exists only when FindStartPoint had one.
  const TPlayerPatternPool* pool = mpPlayerSong->PatternPool();
  const TPlayerPatternSequence& sequence = mpPlayerSong->Sequence();
  const TPlayerPattern* pattern = pool->Pattern(sequence.PatternAt(at.mSequencePosition));
  if (!pattern) {
    return;
  }
  // Goes through all tracks, not just the replayed one, because a tempo or break command on any
  // track moves the time its voices run in. If a line holds several breaks or delays, the last one
  // visited wins.
  for (int32_t t = 0; t < pattern->TrackCount(); ++t) {
    const TPlayerPatternTrack* lines = pattern->Track(t);
    TPlayerTrack* owner = mpPlayerSong->Track(t);
    if (!lines || !owner || at.mLine >= lines->NumberOfLines()) {
      continue;
    }
    const TPlayerPatternLine& line = lines->LineAt(at.mLine);
    const int32_t columns =
        std::min(lines->VisibleEffectColumns(), TPlayerPatternLine::kEffectColumns);
    for (int32_t c = 0; c < columns; ++c) {
      const TPatternLineEffectColumn& column = line.EffectColumn(c);
      const TPatternLineCharPair number = column.mNumber.mValue;
      if (FirstChar(number) != u'Z' || lines->EffectColumnUsedByMidi(line, c)) {
        continue;
      }
      const int32_t amount = column.mValue.mValue;
      if (number == kBreakCommand) {
        const int32_t next = at.mSequencePosition + 1;
        const int32_t nextLines =
            next < sequence.SlotCount() ? pool->NumberOfLines(sequence.PatternAt(next)) : 0;
        TPoint target{next, amount < nextLines ? amount : 0};
        // The replay never passes the place it seeks to.
        jump = until < target ? until : target;
      } else if (number == kDelayCommand) {
        delay = std::max(amount, 0);
      } else if (number == kTempoCommand || number == kLinesPerBeatCommand ||
                 number == kTicksPerLineCommand) {
        // The flush is for the track being replayed, while the command goes to the track that
        // holds it.
        AdvancePendingFrames(track);
        owner->TimingCommand(SecondChar(number), amount, *lines);
      }
    }
  }
}

void TPlayerEngineAutoseek::ReplayTrack(TPlayerTrack& track, const TStartPoint& start, TPoint until,
                                        int32_t timing, bool silentColumnsOnly) {
  const TPlayerPatternPool* pool = mpPlayerSong->PatternPool();
  const TPlayerPatternSequence& sequence = mpPlayerSong->Sequence();
  const TPlayerTrack* master = mpPlayerSong->MasterTrack();
  mpCurrentTrack = &track;
  // Replaying the line of a column that plays would start its note again.
  mSkippedColumns = 0;
  for (int32_t c = 0; c < TPlayerTrack::kNoteColumns && silentColumnsOnly; ++c) {
    if (mpPlayerSong->IsNoteColumnSounding(track.Index(), c)) {
      // One bit per column: columns 0 and 3 sounding give 1 + 8 = 9.
      mSkippedColumns |= 1u << c;
    }
  }
  mPendingSilentFrames = 0;
  mEarlyFrames = std::max(mpEngine->SubChunkOffset(), 0);
  // Empty until the first line has been set up, so that line starts without a carried frame
  // position.
  std::optional<TTickTimeCounter> counter;
  TPoint at{start.mFirst.mSequencePosition, start.mFirst.mLine - 1};
  TPoint jump;
  int32_t delay = 0;
  for (bool replaying = true; replaying;) {
    // The next line; a pattern delay plays the line's ticks again, not
    // its notes and commands.
    const bool repeated = delay > 0;
    // Repeats are used up before a jump is taken, so a line with both a delay and a break finishes
    // its extra rounds first. A delay of 3 plays the line's ticks four times in all.
    if (repeated) {
      --delay;
    } else if (jump.IsValid()) {
      at = jump;
      jump = TPoint();
    } else if (++at.mLine >= pool->NumberOfLines(sequence.PatternAt(at.mSequencePosition))) {
      at = {at.mSequencePosition + 1, 0};
    }
    // The target line itself is left to normal playback. A break past the target was cut back to
    // it and ends the loop here as well.
    if (!(at < until)) {
      break;
    }
    const TPlayerPattern* pattern = pool->Pattern(sequence.PatternAt(at.mSequencePosition));
    const TPlayerPatternTrack* lines = pattern ? pattern->Track(track.Index()) : nullptr;
    if ((timing & kGlobalCommands) && !repeated) {
      ReplayGlobalCommands(track, at, until, jump, delay);
    }
    if ((timing & kTimingAutomation) && master && pattern && !repeated) {
      if (const TPlayerPatternTrack* masterLines = pattern->Track(master->Index())) {
        AdvancePendingFrames(track);
        mpPlayerSong->MasterTrack()->ProcessAutomation(*masterLines, at.mLine, 0, true);
      }
    }
    // The engine's timing as the line's commands left it; the part of a
    // tick the last line ran over carries on, as in real playback.
    const double carry = counter ? counter->FramePosition() : 0.0;
    counter.emplace(mpEngine->TickTimeCounter());
    counter->Reset();
    counter->SetPosition(at.mLine);
    counter->SetFramePosition(carry);
    // A pattern without lines for this track counts as empty lines, so its time still passes for
    // the voices.
    const bool empty = !lines || track.LineAt(*lines, at.mLine).IsEmpty();
    if (!empty && !repeated) {
      AdvancePendingFrames(track);
      track.NoteColumnPass(*lines, at.mSequencePosition, at.mLine, kSeekFlags);
      track.ProcessLineEffects(*lines, at.mLine, kSeekFlags);
    }
    // At least one tick, so that a line always takes time.
    const int32_t ticks = std::max(counter->TicksPerLine(), 1);
    for (int32_t tick = 0; tick < ticks; ++tick) {
      const int32_t frames = counter->FramesToNextTick();
      if (empty) {
        mPendingSilentFrames += frames;
      } else {
        // The tick's commands run before its frames, so the voices advance with the values that
        // tick has set.
        track.TickPass(*lines, at.mSequencePosition, at.mLine, tick, kSeekFlags);
        AdvanceTrack(track, frames);
        // Nothing sounds once the last column that found a note has started it.
        if (tick == ticks - 1 && !(at < start.mLast) &&
            !mpPlayerSong->IsTrackSounding(track.Index())) {
          // Decided only on a line's last tick, and only from mLast onwards; stopping sooner could
          // miss a later column's note.
          replaying = false;
        }
      }
      counter->Update(true, frames);
    }
  }
  // Empty lines just before the target have left frames that no later line has flushed.
  AdvancePendingFrames(track);
  for (int32_t c = 0; c < TPlayerTrack::kNoteColumns; ++c) {
    if (TPlayerTrackColumnPlayer* player = track.NoteColumnPlayer(c)) {
      player->EndSilentBlock();
    }
  }
  mpCurrentTrack = nullptr;
  mSkippedColumns = 0;
}

// ---- phrases

void TPlayerEngineAutoseek::SeekPhrase(TPlayerAutoseekPhrase& phrase, int32_t line, int32_t frames,
                                       bool backwards) {
  const TPlayerPatternLineContainer* lines = phrase.SeekLines();
  if (!lines || PlaybackEngineVersion() < kEngineVersionAutoseek) {
    return;
  }
  const TScopedFlag seeking(mSeeking, true);
  const TPlayerPatternLineProcessor& processor = phrase.SeekProcessor();
  const TPlayerSongInstrument* instrument = mpPlayerSong->Instrument(phrase.SeekInstrument());
  const int32_t count = lines->NumberOfLines();
  const int32_t step = backwards ? -1 : 1;
  const int32_t columns = std::min(lines->VisibleNoteColumns(), kSeekColumns);
  bool searching[kSeekColumns];
  std::fill(std::begin(searching), std::end(searching), true);
  int32_t first = -1;
  int32_t last = -1;
  int32_t left = columns;
  for (int32_t l = line - step; l >= 0 && l < count && left > 0; l -= step) {
    const TPlayerPatternLine& phraseLine = processor.LineAt(*lines, l);
    if (phraseLine.IsEmpty()) {
      continue;
    }
    left = 0;
    for (int32_t c = 0; c < columns; ++c) {
      if (!searching[c]) {
        continue;
      }
      const TPatternLineNoteColumn& column = phraseLine.NoteColumn(c);
      const TColumnStep found = StepAtNote(column.mNote.mValue, processor, *lines, l, [&] {
        if (!instrument) {
          return TColumnStep::kEnd;
        }
        // With the instrument column hidden, the note and velocity pick the sample through the
        // instrument's mapping; when it is shown, its value is the sample's index.
        if (!lines->InstrumentColumnVisible()) {
          return instrument->MapsToAutoseekSample(column.mNote.mValue,
                                                  LookupVelocity(*lines, column))
                     ? TColumnStep::kFound
                     : TColumnStep::kEnd;
        }
        const int32_t sample = column.mInstrument.mValue;
        // A note without a sample number is passed over here, whereas the song pattern search ends
        // at one.
        if (sample == kPatternLineValueEmpty) {
          return TColumnStep::kPass;
        }
        return sample < instrument->SampleCount() && instrument->SampleAutoseeks(sample)
                   ? TColumnStep::kFound
                   : TColumnStep::kEnd;
      });
      if (found == TColumnStep::kPass) {
        ++left;
        continue;
      }
      searching[c] = false;
      if (found == TColumnStep::kFound) {
        // Overwritten by each find, so it ends up as the farthest line from the target, while last
        // keeps the nearest one. The replay starts at first and may stop early only from last
        // onwards.
        first = l;
        last = last < 0 ? l : last;
      }
    }
  }
  if (first < 0) {
    return;
  }
  TPlayerPatternLineProcessor& player = phrase.SeekProcessor();
  // A copy, so the replay can move it without touching the engine's own counter.
  TTickTimeCounter counter(mpEngine->TickTimeCounter());
  mPendingSilentFrames = 0;
  mEarlyFrames = phrase.SeekBlockOffset();
  const auto advance = [&](int32_t frames) {
    if ((frames = TakeEarlyFrames(frames)) > 0) {
      phrase.AdvancePhraseColumns(frames);
    }
  };
  bool replaying = true;
  for (int32_t l = first; l != line && replaying; l += step) {
    // The first line must not inherit the frame position that came with the engine's copy; later
    // lines carry on from the line before.
    const double carry = l == first ? 0.0 : counter.FramePosition();
    phrase.SetupSeekCounter(counter);
    counter.Reset();
    counter.SetPosition(l);
    counter.SetFramePosition(carry);
    const bool empty = player.LineAt(*lines, l).IsEmpty();
    if (!empty) {
      advance(mPendingSilentFrames);
      mPendingSilentFrames = 0;
      // Phrase lines have no place in the sequence, so -1 is passed as the slot.
      player.NoteColumnPass(*lines, -1, l, kSeekFlags);
      player.EffectColumnPass(*lines, l, kSeekFlags);
    }
    const int32_t ticks = std::max(counter.TicksPerLine(), 1);
    for (int32_t tick = 0; tick < ticks; ++tick) {
      const int32_t tickFrames = counter.FramesToNextTick();
      if (empty) {
        mPendingSilentFrames += tickFrames;
      } else {
        player.TickPass(*lines, -1, l, tick, kSeekFlags);
        advance(tickFrames);
        if (tick == ticks - 1 && (l - last) * step >= 0 && !phrase.PhraseColumnsSound()) {
          replaying = false;
        }
      }
      counter.Update(true, tickFrames);
    }
  }
  // Adds the frames already elapsed within the target line, which the loop does not play, and
  // counts a negative value as 0.
  advance(mPendingSilentFrames + std::max(frames, 0));
  mPendingSilentFrames = 0;
  phrase.EndSilentBlock();
}

}  // namespace velmora
