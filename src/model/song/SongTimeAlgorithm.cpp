/*
 * Converts between song positions, beats and samples, and finds the tempo, lines per beat, ticks
 * per line and groove in force at a position. Subclasses supply the song data; Refresh condenses
 * it into mStorage when mDirty is set, and the public conversions and queries call it before
 * anything else, because the helpers below them trust the caches. With no timing changes and no
 * groove, conversions multiply by one line duration, using the running line counts in
 * mEntryStarts. Otherwise Walk steps through the song line by line, carrying the current values in
 * a TWalkState. Changed song data must lead to Invalidate or PostInvalidate, or the old caches
 * stay in use.
 */
#include "model/song/SongTimeAlgorithm.h"

#include <algorithm>
#include <cmath>

#include "foundation/threads/Command.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "foundation/threads/ThreadManager.h"
#include "model/devices/TrackMixerDevice.h"

namespace velmora {

namespace {

// Indexed by TTiming, so the order here has to follow that enumeration.
constexpr TPatternLineCharPair kTimingCodes[] = {kTempoCommand, kLinesPerBeatCommand,
                                                 kTicksPerLineCommand, MakeCharPair('Z', 'G')};
// ValueAtLine caps its line at this value.
constexpr int kLastLine = 511;
constexpr int kTicks = 256;
// Below every value a timing command or envelope gives.
constexpr double kNoValue = -2.0;

// Halves go away from zero, so an automated value of 4.5 becomes 5.
int RoundHalfAway(double value) { return int(std::lround(value)); }

// Marks the algorithm's caches dirty in its own role.
class TSongTimeAlgorithmRecalcCacheCommand : public TCommand {
 public:
  explicit TSongTimeAlgorithmRecalcCacheCommand(TSongTimeAlgorithm* algorithm)
      : mpAlgorithm(algorithm) {}
  void Execute() override { mpAlgorithm->Invalidate(); }

 private:
  TPtr<TSongTimeAlgorithm> mpAlgorithm;
};

}  // namespace

// Compares the entry first, then the line, then the fraction. Equal positions give false, so this
// is a strict order.
bool TSongPosition::IsAfter(const TSongPosition& other) const {
  if (mSequenceIndex != other.mSequenceIndex) {
    return mSequenceIndex > other.mSequenceIndex;
  }
  if (mLine != other.mLine) {
    return mLine > other.mLine;
  }
  return mFraction > other.mFraction;
}

TSongTimeAlgorithm::TSongTimeAlgorithm(TThreadRole role) : TObserver(role) {}

TSongTimeAlgorithm::~TSongTimeAlgorithm() = default;

// May be called in a role other than the algorithm's own. Without a thread manager there is nobody
// to hand the work to, and the caches are marked directly.
void TSongTimeAlgorithm::PostInvalidate() {
  TThreadManager* pThreads = TThreadManager::Instance();
  if (!pThreads || pThreads->IsCurrentThread(Role())) {
    Invalidate();
    return;
  }
  // Another role never touches the caches: the role itself marks them.
  if (TCommand* pCommand = new TSongTimeAlgorithmRecalcCacheCommand(this)) {
    TThreadCommunicator::Instance()->PostCommand(Role(), pCommand);
  }
}

// ---- caches

const TSongTimeAlgorithm::TPatternCache* TSongTimeAlgorithm::CacheOf(int pattern) const {
  // A null result covers both -1 for a missing entry and indices beyond the table. A pattern
  // inside the table that the song does not use still gets a cache, one that Refresh never filled.
  const std::vector<TPatternCache>& patterns = mStorage.mPatterns;
  return (pattern >= 0 && pattern < int(patterns.size())) ? &patterns[size_t(pattern)] : nullptr;
}

// The result is a view into the shared track list and is invalid after the next Refresh or
// AdoptRoom.
std::span<const int> TSongTimeAlgorithm::TracksOf(const TPatternCache& cache,
                                                  TTiming timing) const {
  return {mStorage.mTracks.data() + cache.mTrackStart[timing], size_t(cache.mTrackCount[timing])};
}

// Patterns without delay commands store no delays at all, so lines outside the stored run simply
// count as undelayed.
int TSongTimeAlgorithm::DelayOf(const TPatternCache& cache, int line) const {
  return line >= 0 && line < cache.mDelayCount ? mStorage.mDelays[size_t(cache.mDelayStart + line)]
                                               : 0;
}

// ---- room

bool TSongTimeAlgorithm::TRoomSize::Covers(const TRoomSize& need) const {
  return mPatterns >= need.mPatterns && mListedTracks >= need.mListedTracks &&
         mLines >= need.mLines && mEntries >= need.mEntries;
}

TSongTimeAlgorithm::TRoomSize TSongTimeAlgorithm::TRoomSize::GrownFor(const TRoomSize& need) const {
  // Doubling keeps repeated small growth from asking for new room each time: with room for 100, a
  // need of 110 gives 200 and a need of 300 gives 300. Room that suffices stays as it is.
  const auto grow = [](int have, int want) {
    return want <= have ? have : std::max(2 * have, want);
  };
  return {grow(mPatterns, need.mPatterns), grow(mListedTracks, need.mListedTracks),
          grow(mLines, need.mLines), grow(mEntries, need.mEntries)};
}

TSongTimeAlgorithm::TRoomSize TSongTimeAlgorithm::RoomFor(int patterns, int tracks, int lines,
                                                          int entries) {
  // Negative counts become 0. The extra entry at the end is for mEntryStarts, which also holds the
  // end of the song: 20 sequence entries need 21 numbers.
  patterns = std::max(patterns, 0);
  // Every track of every pattern may be listed once for each timing.
  return {patterns, kTimings * patterns * std::max(tracks, 0), std::max(lines, 0),
          std::max(entries, 0) + 1};
}

// All allocation happens here, away from the caches in use, and AdoptRoom can then take over the
// finished buffers by swapping.
TSongTimeAlgorithm::TRoom TSongTimeAlgorithm::MakeRoom(const TRoomSize& size) {
  TRoom room;
  room.mStorage.mPatterns.reserve(size_t(size.mPatterns));
  room.mStorage.mTracks.reserve(size_t(size.mListedTracks));
  room.mStorage.mDelays.reserve(size_t(size.mLines));
  room.mStorage.mEntryStarts.reserve(size_t(size.mEntries));
  return room;
}

void TSongTimeAlgorithm::AdoptRoom(TRoom& room) {
  // Contents need not move: the caches are rebuilt anyway.
  const auto take = [](auto& mine, auto& offered) {
    // Each buffer is judged alone and swapped only when the offered one is larger, so capacity
    // never shrinks. The replaced buffer goes back in the room and is freed when the caller
    // destroys that.
    if (offered.capacity() > mine.capacity()) {
      std::swap(mine, offered);
    }
  };
  take(mStorage.mPatterns, room.mStorage.mPatterns);
  take(mStorage.mTracks, room.mStorage.mTracks);
  take(mStorage.mDelays, room.mStorage.mDelays);
  take(mStorage.mEntryStarts, room.mStorage.mEntryStarts);
  // A swapped-in buffer holds no valid data, so the next query has to rebuild.
  mDirty = true;
}

// Reports capacities, not contents, in the same units as RoomFor, so the result can be compared
// through Covers.
TSongTimeAlgorithm::TRoomSize TSongTimeAlgorithm::Reserved() const {
  return {int(mStorage.mPatterns.capacity()), int(mStorage.mTracks.capacity()),
          int(mStorage.mDelays.capacity()), int(mStorage.mEntryStarts.capacity())};
}

const TFilterDeviceParameter* TSongTimeAlgorithm::TimingParameter(TTiming timing) const {
  const TMasterTrackMixerDevice* pMixer = MasterMixerDevice();
  if (!pMixer) {
    return nullptr;
  }
  switch (timing) {
    case kTempo: return pMixer->BpmParameter();
    case kLinesPerBeat: return pMixer->LpbParameter();
    case kTicksPerLine: return pMixer->TplParameter();
    // Groove has no mixer parameter; it is set by pattern commands alone.
    default: return nullptr;
  }
}

double TSongTimeAlgorithm::MasterAutomationValue(int pattern, TTiming timing, int time) const {
  const TFilterDeviceParameter* pParameter = TimingParameter(timing);
  const TPatternTrackAutomationCache* pCache = CommandCache(pattern, MasterTrackIndex());
  if (!pParameter || !pCache) {
    return kNoValue;
  }
  const float value = pCache->AutomationValue(time, 0, pParameter->ParameterIndex());
  // The cache answers -1 when there is no automation. This has to be caught before scaling, which
  // would turn it into a number that looks like a real value.
  if (value == -1.0f) {
    return kNoValue;
  }
  const TRange<float>& range = pParameter->Range();
  // Automation is stored as a share of the parameter's range: with a range of 20 to 220, a value
  // of 0.5 gives 120.
  return range.mMin + double(value) * (range.mMax - range.mMin);
}

// The earliest break command in a visible column of any track ends the pattern.
int TSongTimeAlgorithm::EffectivePatternLength(int pattern) const {
  int length = NumberOfLines(pattern);
  for (int t = 0; t < TrackCount(pattern); ++t) {
    const TPatternTrackAutomationCache* pCache = CommandCache(pattern, t);
    const auto event = pCache
                           ? pCache->FirstCommandAtOrAfter(VisibleEffectColumns(t), kBreakCommand, 0)
                           : TPatternTrackAutomationCache::TEvent();
    if (!event.IsNone()) {
      length = std::min(length, event.mLine + 1);
    }
  }
  return length;
}

// Delays on one line are not added up. The search runs from the last track and column to the
// first, and the first hit decides: 2 on track 0 and 4 on track 3 give 4. Columns beyond the
// eighth are not looked at.
int TSongTimeAlgorithm::LineDelayAt(int pattern, int line) const {
  for (int t = TrackCount(pattern) - 1; t >= 0; --t) {
    for (int c = std::min(VisibleEffectColumns(t), 8) - 1; c >= 0; --c) {
      if (EffectCommand(pattern, t, line, c) == kDelayCommand) {
        return EffectValue(pattern, t, line, c);
      }
    }
  }
  return 0;
}

// Builds the per-pattern caches, then the song-wide flags, then the running line counts, each step
// reading the one before. The flat lists are shared by all patterns, which find their part by
// start and count.
void TSongTimeAlgorithm::Refresh() {
  if (!mDirty) {
    return;
  }
  // Everything is rebuilt inside the storage there is: with room made
  // beforehand nothing is allocated or freed.
  TStorage& storage = mStorage;
  storage.mPatterns.assign(size_t(std::max(HighestPatternIndex() + 1, 0)), TPatternCache());
  storage.mTracks.clear();
  storage.mDelays.clear();
  const int master = MasterTrackIndex();
  for (const int p : UsedPatterns()) {
    // A pattern is built once even if the list names it again; a second pass would append its
    // tracks and delays twice.
    if (p < 0 || p >= int(storage.mPatterns.size()) || storage.mPatterns[size_t(p)].mBuilt) {
      continue;
    }
    TPatternCache& cache = storage.mPatterns[size_t(p)];
    cache.mBuilt = true;
    const int tracks = TrackCount(p);
    for (int timing = kTempo; timing <= kGroove; ++timing) {
      const TFilterDeviceParameter* pParameter = TimingParameter(TTiming(timing));
      cache.mTrackStart[timing] = int(storage.mTracks.size());
      for (int t = 0; t < tracks; ++t) {
        const TPatternTrackAutomationCache* pCache = CommandCache(p, t);
        // A track is listed when a visible column holds the command, or when it is the master
        // track and the matching mixer parameter is automated.
        if (pCache && (pCache->HasCommandInColumn(VisibleEffectColumns(t), kTimingCodes[timing]) ||
                       (t == master && pParameter &&
                        pCache->HasAutomation(0, pParameter->ParameterIndex())))) {
          storage.mTracks.push_back(t);
        }
      }
      cache.mTrackCount[timing] = int(storage.mTracks.size()) - cache.mTrackStart[timing];
    }
    bool delays = false;
    // Stops at the first track with a delay. Patterns without one skip the search of every line
    // and column below.
    for (int t = 0; t < tracks && !delays; ++t) {
      const TPatternTrackAutomationCache* pCache = CommandCache(p, t);
      delays = pCache && pCache->HasCommandInColumn(VisibleEffectColumns(t), kDelayCommand);
    }
    cache.mLength = EffectivePatternLength(p);
    // Counts a delayed line as one plus its delay: 64 lines with a single delay of 3 weigh 67.
    cache.mWeightedLines = cache.mLength;
    if (delays) {
      cache.mDelayStart = int(storage.mDelays.size());
      cache.mDelayCount = cache.mLength;
      for (int line = 0; line < cache.mLength; ++line) {
        const int delay = LineDelayAt(p, line);
        storage.mDelays.push_back(delay);
        cache.mWeightedLines += delay;
      }
    }
  }
  for (int timing = kTempo; timing <= kGroove; ++timing) {
    mListed[timing] =
        std::any_of(storage.mPatterns.begin(), storage.mPatterns.end(),
                    [timing](const TPatternCache& cache) { return cache.mTrackCount[timing] > 0; });
  }
  // Changes of ticks per line are left out, because Walk does not follow them and Duration does
  // not read them per line.
  mAnyChanges = mListed[kTempo] || mListed[kLinesPerBeat] || mListed[kGroove];
  const int entries = SequenceLength();
  std::vector<double>& starts = storage.mEntryStarts;
  // Holds one number more than there are entries. Patterns weighing 64 and 32 give 0, 64 and 96,
  // so the last number is the weight of the whole song.
  starts.assign(size_t(std::max(entries, 0) + 1), 0.0);
  for (int e = 0; e < entries; ++e) {
    const TPatternCache* pCache = CacheOf(PatternAt(e));
    starts[size_t(e + 1)] = starts[size_t(e)] + (pCache ? pCache->mWeightedLines : 0);
  }
  mDirty = false;
}

// ---- values in force

double TSongTimeAlgorithm::TimingValueAt(int sequenceIndex, int line, TTiming timing) {
  // Searches the whole song for the value in force: back from the position to the start, then
  // forward to the end. Returns kNoValue if nothing is found, which callers recognize by a result
  // not above -1.
  if (!mListed[timing]) {
    return kNoValue;
  }
  const TPatternLineCharPair code = kTimingCodes[timing];
  const int master = MasterTrackIndex();
  const auto visit = [&](int entry, bool backwards) -> double {
    const int pattern = PatternAt(entry);
    const TPatternCache* pCache = CacheOf(pattern);
    if (!pCache) {
      return kNoValue;
    }
    const std::span<const int> tracks = TracksOf(*pCache, timing);
    if (tracks.empty()) {
      return kNoValue;
    }
    // Within one entry, master automation outranks the commands. Only when it has no value at that
    // time are the tracks searched.
    if (TimingParameter(timing) &&
        std::find(tracks.begin(), tracks.end(), master) != tracks.end()) {
      // The position's own entry is read at its line. An earlier entry is read at its last moment,
      // 16383 for 64 lines, and a later one at its first.
      const int time = entry == sequenceIndex
                           ? line * kTicks
                           : (backwards ? NumberOfLines(pattern) * kTicks - 1 : 0);
      const double value = MasterAutomationValue(pattern, timing, time);
      if (value > -1.0) {
        return value;
      }
    }
    // One occurrence per listed track, in list order. Looking back the
    // latest line counts, the later track on equal lines; looking forward
    // the earliest line, on equal lines the first track, or on the
    // position's own entry the last one.
    const int at = entry == sequenceIndex ? line : -1;
    const bool lastOnTies = backwards || entry == sequenceIndex;
    bool found = false;
    int foundLine = 0;
    int foundValue = 0;
    for (const int t : tracks) {
      const TPatternTrackAutomationCache* pTrack = CommandCache(pattern, t);
      if (!pTrack) {
        continue;
      }
      const int columns = VisibleEffectColumns(t);
      const auto event = backwards ? pTrack->LastCommandAtOrBefore(columns, code, at)
                                   : pTrack->FirstCommandAtOrAfter(columns, code, at);
      if (event.IsNone()) {
        continue;
      }
      bool better = !found;
      if (found) {
        better = event.mLine == foundLine
                     ? lastOnTies
                     : (backwards ? event.mLine > foundLine : event.mLine < foundLine);
      }
      if (better) {
        found = true;
        foundLine = event.mLine;
        foundValue = event.mValue;
      }
    }
    return found ? double(foundValue) : kNoValue;
  };
  const int entries = SequenceLength();
  // The clamp lets a position behind the end of the song start at the last entry.
  for (int e = std::min(sequenceIndex, entries - 1); e >= 0; --e) {
    if (const double value = visit(e, true); value > -1.0) {
      return value;
    }
  }
  // Reached when nothing precedes the position: the first change further on then applies here too,
  // so a tempo set in entry 2 also holds for entry 0.
  for (int e = std::max(sequenceIndex, 0); e < entries; ++e) {
    if (const double value = visit(e, false); value > -1.0) {
      return value;
    }
  }
  return kNoValue;
}

double TSongTimeAlgorithm::TempoAt(int sequenceIndex, int line) {
  // While the engine plays, its tempo holds for any position and the song's tempo changes are not
  // consulted.
  if (EngineIsPlaying()) {
    return CurrentTempo();
  }
  const double value = TimingValueAt(sequenceIndex, line, kTempo);
  return value > -1.0 ? value : CurrentTempo();
}

int TSongTimeAlgorithm::LinesPerBeatValueAt(int sequenceIndex, int line) {
  // The test uses the engine's playing flag, not EngineIsPlaying as TempoAt does; the two may
  // differ.
  if (!EnginePlayingFlag()) {
    const double value = TimingValueAt(sequenceIndex, line, kLinesPerBeat);
    if (value > -1.0) {
      return RoundHalfAway(value);
    }
  }
  // The older timing counts speeds, which the ticks per line hold.
  return IsLegacyTiming() ? CurrentTicksPerLine() : CurrentLinesPerBeat();
}

int TSongTimeAlgorithm::TicksPerLineValueAt(int sequenceIndex, int line) {
  if (!EnginePlayingFlag()) {
    const double value = TimingValueAt(sequenceIndex, line, kTicksPerLine);
    if (value > -1.0) {
      return RoundHalfAway(value);
    }
  }
  return CurrentTicksPerLine();
}

bool TSongTimeAlgorithm::GrooveAt(int sequenceIndex, int line) {
  const double value = TimingValueAt(sequenceIndex, line, kGroove);
  // A found value of 0 switches groove off, which is different from finding none and taking the
  // default.
  return value > -1.0 ? value > 0.0 : DefaultGrooveState();
}

// Looks only inside the given entry and returns the caller's current value if nothing there has
// applied yet. Walk uses it to carry values from line to line without searching the whole song
// again.
double TSongTimeAlgorithm::ValueAtLine(int sequenceIndex, int line, TTiming timing,
                                       double current) const {
  line = std::min(line, kLastLine);
  const int pattern = PatternAt(sequenceIndex);
  const TPatternCache* pCache = CacheOf(pattern);
  if (!pCache) {
    return current;
  }
  const std::span<const int> tracks = TracksOf(*pCache, timing);
  if (TimingParameter(timing) &&
      std::find(tracks.begin(), tracks.end(), MasterTrackIndex()) != tracks.end()) {
    const double value = MasterAutomationValue(pattern, timing, line * kTicks);
    if (value > -1.0) {
      return value;
    }
  }
  int bestLine = -1;
  double value = current;
  for (const int t : tracks) {
    const TPatternTrackAutomationCache* pTrack = CommandCache(pattern, t);
    const auto event =
        pTrack ? pTrack->LastCommandAtOrBefore(VisibleEffectColumns(t), kTimingCodes[timing], line)
               : TPatternTrackAutomationCache::TEvent();
    // The latest line wins, and through the equality the later track wins on the same line.
    if (!event.IsNone() && event.mLine >= bestLine) {
      bestLine = event.mLine;
      value = event.mValue;
    }
  }
  return value;
}

bool TSongTimeAlgorithm::HasChangesIn(int sequenceIndex, TTiming timing) const {
  // Keeps Walk on the engine's tempo, which StartState took from TempoAt, while the engine plays.
  if (timing == kTempo && EngineIsPlaying()) {
    return false;
  }
  const TPatternCache* pCache = CacheOf(PatternAt(sequenceIndex));
  return pCache && pCache->mTrackCount[timing] > 0;
}

bool TSongTimeAlgorithm::HasCommandsOf(TTiming timing) const { return mListed[timing]; }

bool TSongTimeAlgorithm::HasTempoCommands() {
  // The flags are set during the rebuild, so they are out of date until this has run.
  Refresh();
  return HasCommandsOf(kTempo);
}

bool TSongTimeAlgorithm::HasLinesPerBeatCommands() {
  Refresh();
  return HasCommandsOf(kLinesPerBeat);
}

bool TSongTimeAlgorithm::HasTicksPerLineCommands() {
  Refresh();
  return HasCommandsOf(kTicksPerLine);
}

// ---- durations

double TSongTimeAlgorithm::Divisor(int linesPerBeat) const {
  // In legacy timing the number is a speed from 1 to 31 that has to be translated; otherwise it is
  // the lines per beat itself, limited to 256.
  if (IsLegacyTiming()) {
    return LinesPerBeatForSpeed(std::clamp(linesPerBeat, 1, 31));
  }
  return double(std::clamp(linesPerBeat, 1, 256));
}

// At tempo 125, 4 lines per beat and 44100 Hz, a line takes 60 * 44100 / 500 = 5292 samples and a
// quarter beat. Legacy timing at speed 6 also gives 5292. A delay of 2 makes three repeats, 15876
// samples. mSamplesPerLine stays the plain length, without repeats or groove.
TSongTimeAlgorithm::TLineDuration TSongTimeAlgorithm::Duration(const TWalkState& state, int pattern,
                                                               int line, bool useGroove) const {
  TLineDuration duration;
  // The lower limits on tempo and lines per beat keep the divisions below from dividing by zero.
  const double tempo = std::max(state.mTempo, 1e-3);
  const int perBeat = std::max(state.mLinesPerBeat, 1);
  const double rate = SampleRate();
  duration.mSamplesPerLine =
      IsLegacyTiming() ? 125.0 / (tempo * 50.0) * rate * perBeat : 60.0 * rate / (tempo * perBeat);
  duration.mDivisor = Divisor(perBeat);
  duration.mGroove = (useGroove && state.mGroove) ? GrooveFactor(line, perBeat) : 1.0;
  const TPatternCache* pCache = CacheOf(pattern);
  // Callers pass pattern -1 to get a line without delay.
  const int repeats = 1 + (pCache ? DelayOf(*pCache, line) : 0);
  duration.mSamples = repeats * duration.mSamplesPerLine * duration.mGroove;
  duration.mBeats = repeats / duration.mDivisor * duration.mGroove;
  return duration;
}

// Because the lookup also searches forward, the walk may start with a value whose command comes
// later in the song.
TSongTimeAlgorithm::TWalkState TSongTimeAlgorithm::StartState(bool useGroove) {
  TWalkState state;
  state.mTempo = TempoAt(0, 0);
  state.mLinesPerBeat = LinesPerBeatValueAt(0, 0);
  state.mGroove = useGroove && GrooveAt(0, 0);
  return state;
}

bool TSongTimeAlgorithm::HasNoTimingChanges() const { return !mAnyChanges; }

// Visits the lines in playing order, with break commands already applied to the length, and
// updates the state before each visit, so the visitor can pass it straight to Duration. A visitor
// returning true ends the walk and makes the result true; false means the song ran out. Entries
// without a cached pattern contribute no lines.
template <typename TVisit>
bool TSongTimeAlgorithm::Walk(bool useGroove, TWalkState& state, TVisit visit) {
  const int entries = SequenceLength();
  for (int e = 0; e < entries; ++e) {
    const int pattern = PatternAt(e);
    const TPatternCache* pCache = CacheOf(pattern);
    const int length = pCache ? pCache->mLength : 0;
    // Asked once per entry, so entries without changes skip the lookup on each line.
    const bool tempo = HasChangesIn(e, kTempo);
    const bool perBeat = HasChangesIn(e, kLinesPerBeat);
    const bool groove = useGroove && (state.mGroove || HasChangesIn(e, kGroove));
    for (int line = 0; line < length; ++line) {
      if (tempo) {
        state.mTempo = ValueAtLine(e, line, kTempo, state.mTempo);
      }
      if (perBeat) {
        state.mLinesPerBeat =
            RoundHalfAway(ValueAtLine(e, line, kLinesPerBeat, state.mLinesPerBeat));
      }
      if (groove) {
        state.mGroove = ValueAtLine(e, line, kGroove, state.mGroove ? 1.0 : 0.0) != 0.0;
      }
      if (visit(e, line, pattern)) {
        return true;
      }
    }
  }
  return false;
}

// Measures from the start of the song to the position. Spans between two positions are differences
// of two such sums, which makes them independent of where the changes lie.
void TSongTimeAlgorithm::Accumulate(const TSongPosition& position, bool useGroove, double& samples,
                                    double& beats) {
  samples = 0.0;
  beats = 0.0;
  TWalkState state = StartState(useGroove);
  // Groove rules out the shortcut, since its factor can differ from line to line.
  if (HasNoTimingChanges() && !state.mGroove) {
    // One duration for every line: count the lines up to the position.
    const int entries = SequenceLength();
    // The index may equal the entry count: that slot holds the weight of the whole song, which is
    // the answer for positions behind the end.
    const int entry = std::clamp(position.mSequenceIndex, 0, std::max(entries, 0));
    const std::vector<double>& starts = mStorage.mEntryStarts;
    double lines = starts.empty() ? 0.0 : starts[size_t(entry)];
    const int pattern = entry < entries ? PatternAt(entry) : -1;
    const TPatternCache* pCache = CacheOf(pattern);
    const int length = pCache ? pCache->mLength : 0;
    for (int line = 0; line < std::min(position.mLine, length); ++line) {
      lines += 1 + DelayOf(*pCache, line);
    }
    if (position.mLine < length) {
      lines += position.mFraction;
    }
    // Asked without a pattern, because the delays are already counted in the number of lines.
    const TLineDuration duration = Duration(state, -1, 0, false);
    samples = lines * duration.mSamplesPerLine;
    beats = lines / duration.mDivisor;
    return;
  }
  Walk(useGroove, state, [&](int entry, int line, int pattern) {
    // The position's line may lie behind a break and never be visited. The first line of the next
    // entry then ends the walk, with nothing added for the fraction.
    const bool reached = entry > position.mSequenceIndex ||
                         (entry == position.mSequenceIndex && line >= position.mLine);
    const TLineDuration duration = Duration(state, pattern, line, useGroove);
    if (reached) {
      if (entry == position.mSequenceIndex && line == position.mLine) {
        samples += position.mFraction * duration.mSamples;
        beats += position.mFraction * duration.mBeats;
      }
      return true;
    }
    samples += duration.mSamples;
    beats += duration.mBeats;
    return false;
  });
}

// ---- conversions

int64_t TSongTimeAlgorithm::SamplesBetween(const TSongPosition& a, const TSongPosition& b,
                                           bool useGroove) {
  // Both sums below read the caches, so they have to be current before the first one.
  Refresh();
  double samplesA = 0.0;
  double beatsA = 0.0;
  double samplesB = 0.0;
  double beatsB = 0.0;
  Accumulate(a, useGroove, samplesA, beatsA);
  Accumulate(b, useGroove, samplesB, beatsB);
  const double total = samplesB - samplesA;
  // A span of 10.2 samples therefore gives 11, and one of exactly 10 stays 10.
  const double whole = std::trunc(total);
  // A partial sample counts whole.
  return int64_t(whole) + (total != whole ? 1 : 0);
}

int64_t TSongTimeAlgorithm::TimeSpan(int kind, const TSongPosition& start, const TSongPosition& a,
                                     const TSongPosition& b, bool useGroove) {
  switch (kind) {
    case 0: return SamplesBetween(start, a, useGroove);
    case 2: return SamplesBetween(start, b, useGroove);
    // Subtracting two rounded spans keeps the parts adding up. If a lies at 10.2 and b at 20.4,
    // the spans from the start are 11 and 21 and this one is 10; rounding it directly would give
    // 11.
    default: return SamplesBetween(start, b, useGroove) - SamplesBetween(start, a, useGroove);
  }
}

double TSongTimeAlgorithm::BeatsBetween(const TSongPosition& a, const TSongPosition& b,
                                        bool useGroove) {
  Refresh();
  if (b.mSequenceIndex < a.mSequenceIndex) {
    return 0.0;
  }
  double samplesA = 0.0;
  double beatsA = 0.0;
  double samplesB = 0.0;
  double beatsB = 0.0;
  Accumulate(a, useGroove, samplesA, beatsA);
  Accumulate(b, useGroove, samplesB, beatsB);
  return beatsB - beatsA;
}

TSongPosition TSongTimeAlgorithm::PositionAtBeats(double beats, bool useGroove) {
  Refresh();
  TSongPosition position;
  const int entries = SequenceLength();
  // Written as a negation so that a NaN is turned away as well. Such input and an empty sequence
  // give a default position.
  if (!(beats >= 0.0) || entries <= 0) {
    return position;
  }
  const TSongPosition end{entries - 1, NumberOfLines(PatternAt(entries - 1)), 0.0};
  TWalkState state = StartState(useGroove);
  if (HasNoTimingChanges() && !state.mGroove) {
    const TLineDuration duration = Duration(state, -1, 0, false);
    // With 4 lines per beat, 17.5 beats are 70 lines.
    const double lines = beats * duration.mDivisor;
    const std::vector<double>& starts = mStorage.mEntryStarts;
    if (lines >= starts.back()) {
      return end;
    }
    const auto it = std::upper_bound(starts.begin(), starts.end(), lines);
    const int entry = int(it - starts.begin()) - 1;
    const TPatternCache* pCache = CacheOf(PatternAt(entry));
    double before = starts[size_t(entry)];
    for (int line = 0; pCache && line < pCache->mLength; ++line) {
      const double weight = 1 + DelayOf(*pCache, line);
      if (before + weight > lines) {
        return {entry, line, lines - before};
      }
      before += weight;
    }
    return end;
  }
  double reached = 0.0;
  if (Walk(useGroove, state, [&](int entry, int line, int pattern) {
        const TLineDuration duration = Duration(state, pattern, line, useGroove);
        // The comparison is strict, so beats that fall exactly on a line's end belong to the next
        // line.
        if (reached + duration.mBeats > beats) {
          position = {entry, line, (beats - reached) * duration.mDivisor / duration.mGroove};
          return true;
        }
        reached += duration.mBeats;
        return false;
      })) {
    return position;
  }
  return end;
}

// Groove is left out of this direction, whereas SamplesAtBeats applies it.
double TSongTimeAlgorithm::BeatsAtSamples(int64_t samples) {
  Refresh();
  if (samples <= 0) {
    return 0.0;
  }
  TWalkState state = StartState(false);
  // Also serves as the rate for the extrapolation at the end if the walk meets no line at all.
  TLineDuration last = Duration(state, -1, 0, false);
  if (HasNoTimingChanges()) {
    // With 5292 samples per line and 4 lines per beat, 21168 samples make one beat.
    return double(samples) / last.mSamplesPerLine / last.mDivisor;
  }
  double samplesBefore = 0.0;
  double beatsBefore = 0.0;
  double result = 0.0;
  if (Walk(false, state, [&](int /*entry*/, int line, int pattern) {
        last = Duration(state, pattern, line, false);
        if (samplesBefore + last.mSamples > double(samples)) {
          // Inside the line that contains the target, the rest is converted at the plain line
          // length.
          result = beatsBefore +
                   (double(samples) - samplesBefore) / last.mSamplesPerLine / last.mDivisor;
          return true;
        }
        samplesBefore += last.mSamples;
        beatsBefore += last.mBeats;
        return false;
      })) {
    return result;
  }
  // Past the end: lines of the last duration.
  return beatsBefore + (double(samples) - samplesBefore) / last.mSamplesPerLine / last.mDivisor;
}

int64_t TSongTimeAlgorithm::SamplesAtBeats(double beats) {
  Refresh();
  // Zero, negative and NaN input all end here.
  if (!(beats > 0.0)) {
    return 0;
  }
  TWalkState state = StartState(true);
  TLineDuration last = Duration(state, -1, 0, true);
  if (HasNoTimingChanges() && !state.mGroove) {
    // The cast drops a partial sample, unlike SamplesBetween, which counts it as a whole one.
    return int64_t(beats * last.mDivisor * last.mSamplesPerLine);
  }
  double samplesBefore = 0.0;
  double beatsBefore = 0.0;
  double result = 0.0;
  if (Walk(true, state, [&](int /*entry*/, int line, int pattern) {
        last = Duration(state, pattern, line, true);
        if (beatsBefore + last.mBeats > beats) {
          result = samplesBefore +
                   (beats - beatsBefore) * last.mDivisor * last.mSamplesPerLine * last.mGroove;
          return true;
        }
        samplesBefore += last.mSamples;
        beatsBefore += last.mBeats;
        return false;
      })) {
    return int64_t(result);
  }
  // Beats behind the end of the song are converted at the plain length of the last line visited.
  return int64_t(samplesBefore + (beats - beatsBefore) * last.mDivisor * last.mSamplesPerLine);
}

double TSongTimeAlgorithm::BeatsPerMinuteAt(const TSongPosition& position) {
  // The lookup depends on the cached track lists, so a rebuild due after an edit has to happen
  // first. The queries below follow the same order.
  Refresh();
  return TempoAt(position.mSequenceIndex, position.mLine);
}

int TSongTimeAlgorithm::LinesPerBeatAt(const TSongPosition& position) {
  Refresh();
  return LinesPerBeatValueAt(position.mSequenceIndex, position.mLine);
}

int TSongTimeAlgorithm::TicksPerLineAt(const TSongPosition& position) {
  Refresh();
  return TicksPerLineValueAt(position.mSequenceIndex, position.mLine);
}

double TSongTimeAlgorithm::SamplesPerLineAt(const TSongPosition& position) {
  Refresh();
  TWalkState state;
  state.mTempo = TempoAt(position.mSequenceIndex, position.mLine);
  state.mLinesPerBeat = LinesPerBeatValueAt(position.mSequenceIndex, position.mLine);
  // Without a pattern and without groove, the result is the plain line length at this position,
  // whatever delay the line has.
  return Duration(state, -1, 0, false).mSamplesPerLine;
}

}  // namespace velmora
