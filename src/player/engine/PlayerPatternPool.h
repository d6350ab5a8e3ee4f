#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/threads/Command.h"
#include "foundation/threads/Lock.h"
#include "player/engine/AudioValue.h"
#include "player/engine/MirrorListChange.h"
#include "player/engine/PlayerPatternLine.h"
#include "player/engine/PlayerPatternTrackAutomation.h"

namespace velmora {

class TPattern;
class TPatternPool;
class TPatternTrack;
class TPlayerPatternPool;
class TPlayerTrack;

// The lines of one track in one pattern. An alias plays the lines of the
// track with its index in the alias pattern; its own storage is not read.
class TPlayerPatternTrack : public TPlayerPatternLineContainer {
 public:
  TPlayerPatternTrack(TPlayerSong* song, TPlayerPatternPool* pool, TPatternTrack* document,
                      int32_t trackIndex, int32_t patternIndex, int32_t aliasPatternIndex,
                      int32_t numberOfLines);
  ~TPlayerPatternTrack() override;

  TPatternTrack* Document() const { return mpDocument.Get(); }
  int32_t TrackIndex() const { return mTrackIndex; }
  int32_t PatternIndex() const { return mPatternIndex; }
  int32_t AliasPatternIndex() const { return mAliasPatternIndex; }

  // The columns the player track with this index shows.
  int32_t VisibleNoteColumns() const override;
  int32_t VisibleEffectColumns() const override;
  bool InstrumentColumnVisible() const override { return false; }
  bool VolumeColumnVisible() const override;
  bool PanningColumnVisible() const override;
  bool DelayColumnVisible() const override;
  bool SampleEffectColumnVisible() const override;
  int32_t NumberOfLines() const override { return mNumberOfLines; }
  bool EffectColumnUsedByMidi(const TPlayerPatternLine& line, int32_t effectColumn) const override;

  // Through the alias. An alias whose target is missing or itself an
  // alias reads the empty line and stores nothing.
  const TPlayerPatternLine& LineAt(int32_t index) const override;
  void SetLine(int32_t index, const TPlayerPatternLine& line, bool notify) override;

  // The target when this is an alias of a track that is none; else null.
  TPlayerPatternTrack* AliasTarget() const;
  bool HasLines() const;
  bool SameContent(const TPlayerPatternTrack& other) const;

  void SetTrackIndex(int32_t index);
  void SetPatternIndex(int32_t index);
  // A new length rebuilds the command cache.
  void SetNumberOfLines(int32_t lines);
  // Rebuilds the cache when the alias is gone or resolves.
  void SetAlias(int32_t aliasPatternIndex);
  // Once the pool is complete: an alias's cache reads its target.
  void BuildAliasCache();

  TPlayerPatternTrackAutomation& Automation() const { return *mpAutomation; }
  TPlayerPatternTrackAutomationCache& AutomationCache() const { return *mpAutomationCache; }
  // Keeps the command caches of this track and of its aliases current.
  void LineChanged(int32_t index, const TPlayerPatternLine& oldLine,
                   const TPlayerPatternLine& newLine) override;

 private:
  // The track whose storage this one plays: itself, the alias target, or
  // null for an alias that resolves to nothing.
  const TPlayerPatternTrack* Resolved() const;
  // The mirrored value of the player track with this index; false or 0
  // without one.
  template <typename TValue>
  auto TrackValue(TValue TPlayerTrack::*member) const;

  int32_t mTrackIndex;
  int32_t mPatternIndex;
  int32_t mNumberOfLines;
  TPtr<TPatternTrack> mpDocument;
  TPtr<TPlayerPatternTrackAutomation> mpAutomation;
  TPtr<TPlayerPatternTrackAutomationCache> mpAutomationCache;
  int32_t mAliasPatternIndex;
  bool mCacheBuilt = false;
  TPlayerPatternPool* mpPool;
};

// The tracks of one pattern, in the document's order.
class TPlayerPattern : public TAudioObject {
 public:
  // Builds a mirror of every document track with its alias.
  TPlayerPattern(TPlayerSong* song, TPlayerPatternPool* pool, TPattern* document, int32_t index,
                 const TList<TPtr<TPatternTrack>>& tracks, const TList<int>& aliases);
  ~TPlayerPattern() override;

  TPattern* Document() const { return mpDocument.Get(); }
  int32_t Index() const { return mIndex; }
  int32_t NumberOfLines() const { return mNumberOfLines; }
  int32_t TrackCount() const { return mTracks.Count(); }
  // Null outside the list.
  TPlayerPatternTrack* Track(int32_t index) const;

  // Audio role, with the track built beforehand; the list takes larger
  // storage from `room` when it needs it and leaves the old one there.
  void InsertTrack(const TPtr<TPlayerPatternTrack>& track, int32_t index,
                   TList<TPtr<TPlayerPatternTrack>>& room);
  TPtr<TPlayerPatternTrack> RemoveTrack(int32_t index);
  void SwapTracks(int32_t a, int32_t b);
  void SetIndex(int32_t index);
  // Audio role: each track's command cache adopts its room (made in the
  // writing thread, the old storage goes back in it).
  void SetNumberOfLines(int32_t lines, std::vector<TPatternTrackAutomationCache::TRoom>& rooms);
  void BuildAliasCaches();

 private:
  void Renumber();

  int32_t mIndex;
  int32_t mNumberOfLines;
  TList<TPtr<TPlayerPatternTrack>> mTracks;
  TPtr<TPattern> mpDocument;
};

// The audio side of the song's patterns. Structural changes are built in
// the changing thread and linked in by the Audio role; every written line
// travels there as one command carrying the whole line.
class TPlayerPatternPool : public TAudioObject {
 public:
  // The number of lines of a pattern the pool does not hold.
  static constexpr int32_t kDefaultNumberOfLines = 64;

  TPlayerPatternPool(TPlayerSong* song, TPatternPool* document);
  ~TPlayerPatternPool() override;

  TPatternPool* Document() const { return mpDocument.Get(); }
  TPlayerSong* Song() const { return mpSong; }
  int32_t PatternCount() const { return mPatterns.Count(); }
  // Null outside the list.
  TPlayerPattern* Pattern(int32_t index) const;
  int32_t NumberOfLines(int32_t patternIndex) const;
  int32_t CurrentLine() const { return mCurrentLine.Value(); }

  // The document's line listener: posts the line to the Audio role.
  static void OnNewLine(void* object, TPattern* pattern, TPatternTrack* track, int index,
                        const TPatternLine& oldLine, const TPatternLine& newLine);

 private:
  TPtr<TPlayerPattern> MakePattern(TPattern* document, int32_t index,
                                   const TList<TPtr<TPatternTrack>>& tracks,
                                   const TList<int>& aliases);
  TPtr<TPlayerPatternTrack> MakeTrack(TPattern* pattern, TPatternTrack* document, int32_t index,
                                      int32_t alias);
  // Writing thread: the mirror of a document track, null when none.
  TPtr<TPlayerPatternTrack> WriterTrack(const TPatternTrack* document) const;
  void ForgetWriterTracks(TPattern* pattern);
  void Renumber();

  // ---- document events (direct: built here, linked in by the Audio role)
  void OnPatternAdded(TObservable* sender, TNotificationKind kind);
  void OnPatternRemoved(TObservable* sender, TNotificationKind kind);
  void OnPatternsSwapped(TObservable* sender, TNotificationKind kind);
  void OnPatternTrackAdded(TObservable* sender, TNotificationKind kind);
  void OnPatternTrackRemoved(TObservable* sender, TNotificationKind kind);
  void OnPatternTracksSwapped(TObservable* sender, TNotificationKind kind);
  void OnAliasChanged(TObservable* sender, TNotificationKind kind);
  void OnNumberOfLinesChanged(TObservable* sender, TNotificationKind kind);
  template <typename TEach>
  void ForEachEvent(TEach each);

  TList<TPtr<TPlayerPattern>> mPatterns;
  TAudioValue<int> mCurrentLine;
  TPtr<TPatternPool> mpDocument;
  TPlayerSong* mpSong;
  TMirrorListRoom mPatternRoom;
  // The writing threads' view: which mirror a document track's lines go
  // to. Never read on the audio thread.
  mutable TCriticalSection mWriterLock;
  std::unordered_map<const TPatternTrack*, TPtr<TPlayerPatternTrack>> mWriterTracks;
};

// A written line on its way to its line storage: stored in the Audio
// role, then back in the GUI role, where what the store let go dies.
class TPlayerPatternPoolSetNewLineCommand : public TCommand {
 public:
  TPlayerPatternPoolSetNewLineCommand(TPlayerPatternLineContainer* container, int32_t lineIndex,
                                      const TPatternLine& line);
  void Execute() override;
  // Writing thread: sends the line on its way, or stores it at once in
  // the Audio role and where no command can carry it.
  static void Post(TPlayerPatternLineContainer* container, int32_t lineIndex,
                   const TPatternLine& line);

 private:
  TPtr<TPlayerPatternLineContainer> mpContainer;
  int32_t mLineIndex;
  TPlayerPatternLine mLine;
  TPlayerLineStoreRoom mRoom;
  bool mStored = false;
};

}  // namespace velmora
