#pragma once

#include "document/handles/ScriptingHandles.h"
#include "document/nodes/DocumentListTemplate.h"
#include "foundation/system/Colour.h"
#include "model/song/PatternLineContainer.h"
#include "model/song/PatternTrackAutomation.h"
#include "model/song/PatternTrackAutomationCache.h"

namespace velmora {

class TPattern;
class TPatternPool;
class TPatternSong;

// Subscribes the delegate, delivered directly, unless it is subscribed; or
// removes it.
void ObserveDirect(TObservable& observable, const TObserverDelegate& delegate, bool observe);

// Fires a new event made of the arguments on the bang, before or after a
// change by the kind; nothing is made while nobody observes the bang.
template <typename TEvent, typename... TArguments>
void FireEvent(TObservable& bang, TNotificationKind kind, TArguments&&... arguments) {
  if (!bang.HasObservers()) {
    return;
  }
  const TPtr<TEvent> pEvent(new TEvent(std::forward<TArguments>(arguments)...));
  if (kind == kNotifyBeforeChange) {
    pEvent->FireBefore(bang);
  } else {
    pEvent->FireAfter(bang);
  }
}

// The command cache of a document pattern track: it reads the track's
// lines and envelopes and reports command changes to the callback the
// pattern installs.
class TPatternTrackAutomationCacheImpl : public TPatternTrackAutomationCache {
 public:
  using TCommandChangedFunction = void (*)(void* context, TPatternTrack* track,
                                           TPatternLineCharPair code);

  explicit TPatternTrackAutomationCacheImpl(TPatternTrack* track)
      : TPatternTrackAutomationCache(kGrowAsNeeded), mpTrack(track) {}

  void SetCommandChangedCallback(void* context, TCommandChangedFunction function) {
    mpContext = context;
    mpFunction = function;
  }
  // The track clears it as it dies.
  void DetachTrack() { mpTrack = nullptr; }

  int NumberOfLines() const override;
  void CommandRange(TPatternLineCharPair& lowest, TPatternLineCharPair& highest) const override;
  TEvent FindCommand(TPatternLineCharPair code, int from, int to, bool backwards) const override;
  TEvent FindCommandInColumn(TPatternLineCharPair code, int column, int from, int to,
                             bool backwards) const override;
  float AutomationValue(int time, int deviceIndex, int parameterIndex) const override;
  void CommandChanged(TPatternLineCharPair code) override;

 private:
  TPatternTrack* mpTrack;
  void* mpContext = nullptr;
  TCommandChangedFunction mpFunction = nullptr;
};

// The lines of one song track in one pattern. Its column layout belongs to
// the song's track at the same index, which it reads and writes there.
//
// A track may be an alias of the track at the same index in another
// pattern: it then keeps no lines of its own and every line access is served
// by that target. A target is never itself an alias; an alias whose target
// does not exist (or is an alias after all, as a broken file may say)
// serves empty lines.
class TPatternTrack : public TPatternLineContainer {
 public:
  TPatternTrack();
  ~TPatternTrack() override;

  TString PresetTypeName() const override { return TString(u"PatternTrack"); }

  // ---- place in the song

  // The pattern that holds the track, or null.
  TPattern* Pattern() const;
  TPatternPool* Pool() const;
  TPatternSong* Song() const;
  // The cached indices; while they are not fixed and unknown (-1) they are
  // looked up.
  int TrackIndex() const;
  int PatternIndex() const;
  void SetTrackIndexCache(int index, bool fixed);
  void SetPatternIndexCache(int index, bool fixed);
  // The type of the song's track at the track's index (0 sequencer, 1
  // master, 2 send, 3 group); outside a song the type of the class.
  int TrackType() const;

  // ---- aliases

  bool IsAlias() const { return mAliasPatternIndex.Value() != -1; }
  int AliasPatternIndex() const { return mAliasPatternIndex.Value(); }
  // The track at this index in the aliased pattern; null when this is no
  // alias or the target does not exist or is an alias itself.
  TPatternTrack* AliasTarget() const;
  // Makes the track an alias of the pattern (the target's own target when
  // that is an alias); -1 releases the alias. The pattern's own index, and
  // negative values other than -1, change nothing. Aliases of this track
  // follow it to the new target.
  void SetAlias(int patternIndex);
  void ReleaseAlias();
  // Turns an alias into a copy of its target's lines.
  void MakeUnique();
  // The patterns (ascending) whose track at this index aliases this one.
  TList<int> AliasingPatterns() const;
  // Releases an own alias, then takes the other track's colour and lines.
  void CopyFromTrack(const TPatternTrack& other);
  TObservableBaseType<int>& AliasPatternIndexObservable() { return mAliasPatternIndex; }
  // Fires before and after the alias changes (a TPatternTrackAliasChangedObservable).
  TObservable& AliasChangedObservable() { return mAliasChanged; }

  // ---- colour, automation, command cache

  bool ColorEnabled() const { return mColorEnabled.Value(); }
  TColor Color() const { return mColor.Value(); }
  TObservableBaseType<bool>& ColorEnabledObservable() { return mColorEnabled; }
  TObservableBaseType<TColor>& ColorObservable() { return mColor; }
  TPatternTrackAutomation& Automation() const { return *mpAutomations; }
  TPatternTrackAutomationCacheImpl& AutomationCache() const { return *mpAutomationCache; }

  // ---- command searches of the command cache. A search reads through an
  // alias; a column past a line's columns, and column 0 when it holds MIDI
  // data, read as no command; only valid occurrences count.

  // "00" twice when no column holds a command.
  void CommandRange(TPatternLineCharPair& lowest, TPatternLineCharPair& highest) const;
  // Backwards from `from` down to `to` (included), forwards from `from` up
  // to `to` (excluded); the shown columns, the last first.
  TPatternTrackAutomationCache::TEvent FindCommand(TPatternLineCharPair code, int from, int to,
                                                   bool backwards) const;
  TPatternTrackAutomationCache::TEvent FindCommandInColumn(TPatternLineCharPair code, int column,
                                                           int from, int to, bool backwards) const;
  // Tempo below 32, and lines per beat or ticks per line outside what the
  // song's playback engine takes, are no timing commands.
  bool IsTimingCommandValueValid(TPatternLineCharPair code, int value) const;
  static bool IsTimingCommandValueValid(TPatternLineCharPair code, int value,
                                        int playbackEngineVersion);

  // ---- the line container's answers

  void LoadingEnds(bool success) override;
  int NumberOfLines() const override { return mNumberOfLines; }
  // Hands the number on to the automation and the pattern.
  void SetNumberOfLines(int count) override;
  // Tracks other than sequencer tracks show effect columns only.
  int MinVisibleNoteColumns() const override { return HasNoteColumns() ? 1 : 0; }
  int MaxVisibleNoteColumns() const override { return HasNoteColumns() ? kMaxNoteColumns : 0; }
  int MinVisibleEffectColumns() const override { return HasNoteColumns() ? 0 : 1; }
  int MaxVisibleEffectColumns() const override { return kMaxEffectColumns; }
  int NumberOfVisibleNoteColumns() const override;
  void SetNumberOfVisibleNoteColumns(int count) override;
  int NumberOfVisibleEffectColumns() const override;
  void SetNumberOfVisibleEffectColumns(int count) override;
  bool InstrumentColumnIsVisible() const override { return true; }
  void SetInstrumentColumnVisible(bool /*visible*/) override {}
  bool VolumeColumnIsVisible() const override;
  void SetVolumeColumnVisible(bool visible) override;
  bool PanningColumnIsVisible() const override;
  void SetPanningColumnVisible(bool visible) override;
  bool DelayColumnIsVisible() const override;
  void SetDelayColumnVisible(bool visible) override;
  bool SampleEffectsColumnIsVisible() const override;
  void SetSampleEffectsColumnVisible(bool visible) override;
  bool IsEffectCommandValid(TPatternLineCharPair /*number*/) const override { return true; }

  // On an alias these reach the target.
  bool HasNonEmptyLines() const override;
  TObservableList<TPatternLine>& Lines() override;
  const TObservableList<TPatternLine>& Lines() const;
  bool LineIsEmpty(int index) const override;
  const TPatternLine& Line(int index) const override;
  // Writing into an alias without target is dropped.
  void SetLine(int index, const TPatternLine& line, bool notify) override;
  // Releases an alias, the colour, the own lines and the envelopes.
  void Clear() override;
  void CopyFrom(const TPatternLineContainer& other) override;
  // Makes an alias unique first.
  void PasteLinesAt(const TPatternLineContainer& other, int firstLine) override;
  void ResetLines() override;
  void SwapNoteColumns(int a, int b) override;
  void SwapEffectColumns(int a, int b) override;
  void LineChanged(int index, const TPatternLine& oldLine, const TPatternLine& newLine) override;

 protected:
  // The track type the class stands for.
  virtual int ClassTrackType() const { return 0; }

 private:
  bool HasNoteColumns() const { return ClassTrackType() == 0; }
  // The song's answer for the track at this index, or outside a song what a
  // new track of the kind shows.
  template <typename TValue, typename TRead>
  TValue ReadLayout(TValue outsideSong, TRead read) const;
  template <typename TWrite>
  void WriteLayout(TWrite write);
  void AliasIndexChanged(TObservable* sender, TNotificationKind kind);
  void FireAliasChanged(TNotificationKind kind);
  // The command caches of this track and of the tracks that alias it.
  void UpdateCommandCaches(const TPatternLine& oldLine, const TPatternLine& newLine);

  TObservableBaseType<int> mAliasPatternIndex;
  TObservableBaseType<bool> mColorEnabled;
  TObservableBaseType<TColor> mColor;
  TPtr<TPatternTrackAutomation> mpAutomations;
  TPtr<TPatternTrackAutomationCacheImpl> mpAutomationCache;
  TObservableBang mAliasChanged;
  int mTrackIndex = -1;
  int mPatternIndex = -1;
  bool mIndexFixed = false;
  int mNumberOfLines = -1;
  bool mSettingAlias = false;
};

// The pattern tracks of the master, send and group tracks: effect columns
// only.
class TPatternMasterTrack : public TPatternTrack {
 public:
  TPatternMasterTrack() { UpdateElementName(); }

 protected:
  int ClassTrackType() const override { return 1; }
};

class TPatternSendTrack : public TPatternTrack {
 public:
  TPatternSendTrack() { UpdateElementName(); }

 protected:
  int ClassTrackType() const override { return 2; }
};

class TPatternGroupTrack : public TPatternSendTrack {
 public:
  TPatternGroupTrack() { UpdateElementName(); }

 protected:
  int ClassTrackType() const override { return 3; }
};

// The events of a pattern's tracks, which the pattern pool passes on.
class TPatternTrackEvent : public TObservableOneShotBang {
 public:
  TPatternTrackEvent(TPatternTrack* track, int index, TPattern* pattern);
  ~TPatternTrackEvent() override;
  TPatternTrack* Track() const { return mpTrack.Get(); }
  int Index() const { return mIndex; }
  TPattern* Pattern() const { return mpPattern.Get(); }

 private:
  TPtr<TPatternTrack> mpTrack;
  int mIndex;
  TPtr<TPattern> mpPattern;
};

class TPatternTrackWasAddedObservable : public TPatternTrackEvent {
 public:
  TPatternTrackWasAddedObservable(TPatternTrack* track, int index, TPattern* pattern,
                                  int aliasIndex)
      : TPatternTrackEvent(track, index, pattern), mAliasIndex(aliasIndex) {}
  int AliasIndex() const { return mAliasIndex; }

 private:
  int mAliasIndex;
};

class TPatternTrackWasRemovedObservable : public TPatternTrackEvent {
  using TPatternTrackEvent::TPatternTrackEvent;
};

class TPatternTracksSwappedObservable : public TObservableOneShotBang {
 public:
  TPatternTracksSwappedObservable(int first, int second, TPatternTrack* firstTrack,
                                  TPatternTrack* secondTrack, TPattern* pattern);
  ~TPatternTracksSwappedObservable() override;
  int First() const { return mFirst; }
  int Second() const { return mSecond; }
  TPatternTrack* FirstTrack() const { return mpFirstTrack.Get(); }
  TPatternTrack* SecondTrack() const { return mpSecondTrack.Get(); }
  TPattern* Pattern() const { return mpPattern.Get(); }

 private:
  int mFirst;
  int mSecond;
  TPtr<TPatternTrack> mpFirstTrack;
  TPtr<TPatternTrack> mpSecondTrack;
  TPtr<TPattern> mpPattern;
};

// Before a change it carries the old alias index, after it the new one.
class TPatternTrackAliasChangedObservable : public TObservableOneShotBang {
 public:
  TPatternTrackAliasChangedObservable(int patternIndex, int trackIndex, int aliasIndex)
      : mPatternIndex(patternIndex), mTrackIndex(trackIndex), mAliasIndex(aliasIndex) {}
  int PatternIndex() const { return mPatternIndex; }
  int TrackIndex() const { return mTrackIndex; }
  int AliasIndex() const { return mAliasIndex; }

 private:
  int mPatternIndex;
  int mTrackIndex;
  int mAliasIndex;
};

// The tracks of a pattern, each written as an element named after its
// class.
class TPatternTrackList : public TDocumentList<TPatternTrack> {
 public:
  TPatternTrackList();
};

// One pattern of the pool: a name, a number of lines (1 to 512) that all
// its tracks share, and one pattern track per song track. It passes its
// tracks' line and command changes to the hooks the pool installs.
class TPattern : public TDocumentNode, private TPatternLineContainer::TLineSetListener {
 public:
  using TLineChangedHook = void (*)(void* context, TPattern* pattern, TPatternTrack* track,
                                    int index, const TPatternLine& oldLine,
                                    const TPatternLine& newLine);
  using TLineWrittenHook = void (*)(void* context, TPattern* pattern, TPatternTrack* track,
                                    int index);
  using TCommandChangedHook = TPatternTrackAutomationCacheImpl::TCommandChangedFunction;

  static constexpr int kDefaultNumberOfLines = 64;

  TPattern();
  ~TPattern() override;

  void LoadingEnds(bool success) override;

  TString Name() const { return mName.Value(); }
  void SetName(const TString& name) { mName = name; }
  int NumberOfLines() const { return mNumberOfLines.Value(); }
  // Kept within 1 to 512.
  void SetNumberOfLines(int count);
  TObservableBaseType<TString>& NameObservable() { return mName; }
  TObservableBaseType<int>& NumberOfLinesObservable() { return mNumberOfLines; }

  int TrackCount() const { return mpTracks->NodeCount(); }
  // Null outside the list.
  TPatternTrack* Track(int index) const;
  int IndexOfTrack(const TPatternTrack* track) const;
  TPatternTrackList& Tracks() const { return *mpTracks; }

  // The pool that holds the pattern, or null.
  TPatternPool* Pool() const;
  // While the index is not fixed and unknown (-1) it is looked up.
  int IndexInPool() const;
  void SetIndexInPool(int index);

  // ---- tracks (undoable list changes; indices outside the list change
  // nothing)

  // The pattern track class of a song track type.
  void InsertTrack(int trackType, int index);
  TPtr<TPatternTrack> RemoveTrack(int index);
  void SwapTracks(int a, int b);
  void ReleaseAllAliases();
  void ReleaseAliasOfTrack(int index);
  // The empty name, and every track cleared.
  void Clear();

  bool HasContent() const;
  bool HasAutomation() const;
  int NumberOfMasterAndSendTracks() const;
  int NumberOfSequencerAndGroupTracks() const;

  // ---- hooks and events

  void SetLineChangedHook(void* context, TLineChangedHook function);
  void SetLineWrittenHook(void* context, TLineWrittenHook function);
  void SetCommandChangedHook(void* context, TCommandChangedHook function);
  // Fired after a track was added; removal before and after.
  TObservable& TrackAddedObservable() { return mTrackAdded; }
  TObservable& TrackRemovedObservable() { return mTrackRemoved; }
  TObservable& TracksSwappedObservable() { return mTracksSwapped; }
  TScriptingHandle<TPattern>& ScriptingHandle() { return mScriptingHandle; }

 private:
  template <typename TFunction>
  struct THook {
    void* mpContext = nullptr;
    TFunction mpFunction = nullptr;
  };

  static void TrackLineChanged(void* context, TPatternLineContainer* container, int index,
                               const TPatternLine& oldLine, const TPatternLine& newLine);
  static void TrackCommandChanged(void* context, TPatternTrack* track, TPatternLineCharPair code);
  void LineWasSet(TPatternLineContainer* container, int index) override;

  void TrackAdded(TObservable* sender, TNotificationKind kind);
  void TrackRemoved(TObservable* sender, TNotificationKind kind);
  void TracksSwapped(TObservable* sender, TNotificationKind kind);
  void NumberOfLinesChanged(TObservable* sender, TNotificationKind kind);
  void ReindexTracks();

  TObservableBaseType<TString> mName;
  TObservableBaseType<int> mNumberOfLines;
  TPtr<TPatternTrackList> mpTracks;
  int mIndexInPool = -1;
  bool mIndexFixed = false;
  THook<TLineChangedHook> mLineChangedHook;
  THook<TLineWrittenHook> mLineWrittenHook;
  THook<TCommandChangedHook> mCommandChangedHook;
  TObservableBang mTrackAdded;
  TObservableBang mTrackRemoved;
  TObservableBang mTracksSwapped;
  TScriptingHandle<TPattern> mScriptingHandle{this};
};

}  // namespace velmora
