#pragma once

#include <span>
#include <vector>

#include "document/observables/Observable.h"
#include "model/song/PatternTrackAutomationCache.h"

namespace velmora {

class TFilterDeviceParameter;
class TMasterTrackMixerDevice;

// A place in the song: a sequence position, a line of its pattern and the
// part of that line already passed.
struct TSongPosition {
  int mSequenceIndex = 0;
  int mLine = 0;
  double mFraction = 0.0;

  bool IsAfter(const TSongPosition& other) const;
  bool IsAfterOrEqual(const TSongPosition& other) const { return !other.IsAfter(*this); }
  bool IsNotAfter(const TSongPosition& other) const { return !IsAfter(other); }
  bool Equals(const TSongPosition& other) const { return !IsAfter(other) && !other.IsAfter(*this); }
};

// Converts song positions into beats and samples along the tempo, lines
// per beat and ticks per line that the patterns' timing commands ("ZT",
// "ZL", "ZK", "ZG", "ZB", "ZD") and the master mixer's automation set. It
// reads the song only through the data operations below, so that the
// document's song and the player's mirror of it share the rules. Caches
// are rebuilt lazily in the algorithm's role after Invalidate.
class TSongTimeAlgorithm : public TObserver {
 public:
  explicit TSongTimeAlgorithm(TThreadRole role);
  ~TSongTimeAlgorithm() override;

  // ---- conversions (each refreshes the caches first)

  // Samples: kind 0 from start to a, 2 from start to b, 1 from a to b.
  int64_t TimeSpan(int kind, const TSongPosition& start, const TSongPosition& a,
                   const TSongPosition& b, bool useGroove);
  // Whole samples from a to b, a partial one counting whole.
  int64_t SamplesBetween(const TSongPosition& a, const TSongPosition& b, bool useGroove);
  // 0 when b's position lies before a's.
  double BeatsBetween(const TSongPosition& a, const TSongPosition& b, bool useGroove);
  // Negative or not-a-number beats give the song start; past the end, the
  // end of the last position.
  TSongPosition PositionAtBeats(double beats, bool useGroove);
  // Beyond the song both extrapolate with the last line's duration.
  double BeatsAtSamples(int64_t samples);
  int64_t SamplesAtBeats(double beats);

  double BeatsPerMinuteAt(const TSongPosition& position);
  int LinesPerBeatAt(const TSongPosition& position);
  int TicksPerLineAt(const TSongPosition& position);
  // Samples per line at a position with the values in force there.
  double SamplesPerLineAt(const TSongPosition& position);

  bool HasTempoCommands();
  bool HasLinesPerBeatCommands();
  bool HasTicksPerLineCommands();

  // Marks the caches dirty; any role may ask through PostInvalidate.
  void Invalidate() { mDirty = true; }
  bool IsDirty() const { return mDirty; }
  // From the algorithm's role at once, from others by a command posted to it.
  void PostInvalidate();
  TThreadRole Role() const { return HomeRole(); }

  // ---- storage of the caches, so that a refresh in a role that must not
  // allocate finds its room made beforehand

  // Room for that many patterns, listed tracks (every timing of every
  // pattern together), delayed lines and sequence positions.
  struct TRoomSize {
    int mPatterns = 0;
    int mListedTracks = 0;
    int mLines = 0;
    int mEntries = 0;

    bool Covers(const TRoomSize& need) const;
    // At least the need, and twice what it grows beyond.
    TRoomSize GrownFor(const TRoomSize& need) const;
  };
  // What a song of that many patterns, tracks, lines (all patterns
  // together) and sequence positions needs.
  static TRoomSize RoomFor(int patterns, int tracks, int lines, int entries);
  class TRoom;
  // Made where allocating is allowed.
  static TRoom MakeRoom(const TRoomSize& size);
  // In the algorithm's role: a larger room takes over and the old storage
  // stays in `room`, to be freed where it came from; nothing is allocated
  // or freed here. The caches are rebuilt at the next query.
  void AdoptRoom(TRoom& room);
  TRoomSize Reserved() const;

  // ---- what the algorithm reads of its song

  virtual bool IsLegacyTiming() const = 0;
  virtual double LinesPerBeatForSpeed(int speed) const = 0;
  virtual bool DefaultGrooveState() const = 0;
  virtual double GrooveFactor(int line, int linesPerBeat) const = 0;
  virtual int SequenceLength() const = 0;
  virtual int HighestPatternIndex() const = 0;
  virtual const TList<int>& UsedPatterns() const = 0;
  virtual int PatternAt(int sequenceIndex) const = 0;
  virtual int TrackCount(int pattern) const = 0;
  // Null without such a track.
  virtual const TPatternTrackAutomationCache* CommandCache(int pattern, int track) const = 0;
  virtual int NumberOfLines(int pattern) const = 0;
  virtual int VisibleEffectColumns(int track) const = 0;
  virtual TPatternLineCharPair EffectCommand(int pattern, int track, int line,
                                             int column) const = 0;
  virtual int EffectValue(int pattern, int track, int line, int column) const = 0;
  // Null without a master track.
  virtual const TMasterTrackMixerDevice* MasterMixerDevice() const = 0;
  virtual int MasterTrackIndex() const = 0;
  // ---- and of its engine: the values in force when nothing in the song
  // says otherwise
  virtual bool EngineIsPlaying() const = 0;
  virtual bool EnginePlayingFlag() const = 0;
  virtual double CurrentTempo() const = 0;
  virtual int CurrentLinesPerBeat() const = 0;
  virtual int CurrentTicksPerLine() const = 0;
  virtual double SampleRate() const = 0;

 private:
  enum TTiming : int { kTempo = 0, kLinesPerBeat = 1, kTicksPerLine = 2, kGroove = 3 };
  static constexpr int kTimings = 4;
  // Plain values pointing into the shared lists, so that rebuilding reuses
  // the storage as it is.
  struct TPatternCache {
    // The listed tracks of each timing: [start, start + count) of mTracks.
    int mTrackStart[kTimings] = {0, 0, 0, 0};
    int mTrackCount[kTimings] = {0, 0, 0, 0};
    // Per line the line's extra repeats, in mDelays; none without "ZD".
    int mDelayStart = 0;
    int mDelayCount = 0;
    int mLength = 0;
    // Lines counted with their repeats.
    int mWeightedLines = 0;
    bool mBuilt = false;
  };
  struct TStorage {
    std::vector<TPatternCache> mPatterns;
    std::vector<int> mTracks;
    std::vector<int> mDelays;
    // Per sequence position: lines (with repeats) before it, for songs
    // without changes.
    std::vector<double> mEntryStarts;
  };
  // What a walk over the song carries from line to line.
  struct TWalkState {
    double mTempo = 125.0;
    int mLinesPerBeat = 4;
    bool mGroove = false;
  };
  struct TLineDuration {
    double mSamples = 0.0;
    double mBeats = 0.0;
    double mDivisor = 1.0;
    double mSamplesPerLine = 0.0;
    double mGroove = 1.0;
  };

  void Refresh();
  int EffectivePatternLength(int pattern) const;
  int LineDelayAt(int pattern, int line) const;
  const TPatternCache* CacheOf(int pattern) const;
  std::span<const int> TracksOf(const TPatternCache& cache, TTiming timing) const;
  // The line's repeats beyond the first.
  int DelayOf(const TPatternCache& cache, int line) const;
  const TFilterDeviceParameter* TimingParameter(TTiming timing) const;
  // The master mixer's automation of the parameter at a time, converted to
  // its real value; below -1 for none.
  double MasterAutomationValue(int pattern, TTiming timing, int time) const;
  double TimingValueAt(int sequenceIndex, int line, TTiming timing);
  double TempoAt(int sequenceIndex, int line);
  int LinesPerBeatValueAt(int sequenceIndex, int line);
  int TicksPerLineValueAt(int sequenceIndex, int line);
  bool GrooveAt(int sequenceIndex, int line);
  // The value listed for the entry's line, or the current one.
  double ValueAtLine(int sequenceIndex, int line, TTiming timing, double current) const;
  bool HasChangesIn(int sequenceIndex, TTiming timing) const;
  bool HasCommandsOf(TTiming timing) const;
  bool HasNoTimingChanges() const;
  double Divisor(int linesPerBeat) const;
  TLineDuration Duration(const TWalkState& state, int pattern, int line, bool useGroove) const;
  TWalkState StartState(bool useGroove);
  // Walks the lines in order until the visit answers true; false when the
  // song ended first. The visit sees the state in force on the line.
  template <typename TVisit>
  bool Walk(bool useGroove, TWalkState& state, TVisit visit);
  // Samples and beats from the song start to the position.
  void Accumulate(const TSongPosition& position, bool useGroove, double& samples, double& beats);

  TStorage mStorage;
  // Per timing: whether any used pattern lists a track for it; without,
  // nothing in the song sets it and no position needs visiting.
  bool mListed[4] = {false, false, false, false};
  bool mAnyChanges = false;
  bool mDirty = true;
};

class TSongTimeAlgorithm::TRoom {
  friend class TSongTimeAlgorithm;
  TStorage mStorage;
};

}  // namespace velmora
