#pragma once

#include <cstdint>

#include "foundation/memory/List.h"
#include "model/instrument/InstrumentTypes.h"
#include "player/engine/AudioValue.h"
#include "player/engine/MirrorListChange.h"
#include "player/engine/PlayerPatternLine.h"

namespace velmora {

class TInstrumentPhrase;
class TInstrumentPhraseGenerator;
class TInstrumentPhraseMapping;
class TInstrumentPhraseTriggerOptions;
class TPatternLineContainer;
class TPatternLine;
class TPlayerInstrumentPhraseGenerator;
class TPlayerSongInstrument;

// How a phrase follows the note that started it.
struct TPlayerPhraseTriggerOptions {
  TInstrumentTypes::TPhraseKeyTrackingMode mKeyTracking =
      TInstrumentTypes::TPhraseKeyTrackingMode::kNone;
  int32_t mBaseNote = 48;
  bool mLoop = true;
  int32_t mLoopStart = 0;
  int32_t mLoopEnd = 32;
};

// The audio side's copy of a phrase's or a mapping's trigger options.
class TPlayerInstrumentPhraseTriggerOptions : public TAudioObject {
 public:
  // Without a document the defaults stay.
  explicit TPlayerInstrumentPhraseTriggerOptions(TInstrumentPhraseTriggerOptions* document);
  ~TPlayerInstrumentPhraseTriggerOptions() override;
  TPlayerPhraseTriggerOptions Options() const;

  TAudioValue<int> mKeyTracking;
  TAudioValue<int> mBaseNote;
  TAudioValue<bool> mLoop;
  TAudioValue<int> mLoopStart;
  TAudioValue<int> mLoopEnd;
};

// One phrase of an instrument on the audio side: its lines, timing, shown
// columns and muted columns. Edited lines arrive line by line as commands.
class TPlayerInstrumentPhrase : public TPlayerPatternLineContainer {
 public:
  static constexpr int32_t kNoteColumns = 12;
  static constexpr int32_t kShuffleAmounts = 4;

  // Without a document (tests) the values keep their defaults: 64 lines
  // at 4 per beat, one note and one effect column, the volume and
  // panning columns shown.
  explicit TPlayerInstrumentPhrase(TPlayerInstrumentPhraseGenerator* generator = nullptr,
                                   TInstrumentPhrase* document = nullptr);
  ~TPlayerInstrumentPhrase() override;

  TInstrumentPhrase* Document() const { return mpDocument.Get(); }
  // Its place in the generator's list; -1 when it left it.
  int32_t Index() const;
  TPlayerPhraseTriggerOptions TriggerOptions() const { return mpTriggerOptions->Options(); }

  int32_t VisibleNoteColumns() const override { return mVisibleNoteColumns.Value(); }
  int32_t VisibleEffectColumns() const override { return mVisibleEffectColumns.Value(); }
  bool InstrumentColumnVisible() const override { return mInstrumentColumnIsVisible.Value(); }
  bool VolumeColumnVisible() const override { return mVolumeColumnIsVisible.Value(); }
  bool PanningColumnVisible() const override { return mPanningColumnIsVisible.Value(); }
  bool DelayColumnVisible() const override { return mDelayColumnIsVisible.Value(); }
  bool SampleEffectColumnVisible() const override { return mSampleEffectsColumnIsVisible.Value(); }
  int32_t NumberOfLines() const override { return mNumberOfLines.Value(); }
  // Unlike a pattern track's, the column's instrument is not asked.
  bool EffectColumnUsedByMidi(const TPlayerPatternLine& line, int32_t effectColumn) const override {
    return effectColumn == 0 && LastColumnCarriesMidi(line, false);
  }

  // The document's line listener: posts the line to the Audio role.
  static void OnLineChanged(void* context, TPatternLineContainer* container, int index,
                            const TPatternLine& oldLine, const TPatternLine& newLine);

  TAudioValue<int> mNumberOfLines;
  TAudioValue<int> mLinesPerBeat;
  TAudioValue<bool> mShuffleIsActive;
  int32_t mShuffleAmounts[kShuffleAmounts] = {0, 0, 0, 0};
  // A column state other than active mutes the column.
  bool mNoteColumnMuted[kNoteColumns] = {};
  TAudioValue<int> mVisibleNoteColumns;
  TAudioValue<int> mVisibleEffectColumns;
  TAudioValue<bool> mInstrumentColumnIsVisible;
  TAudioValue<bool> mVolumeColumnIsVisible;
  TAudioValue<bool> mPanningColumnIsVisible;
  TAudioValue<bool> mDelayColumnIsVisible;
  TAudioValue<bool> mSampleEffectsColumnIsVisible;

 protected:
  void AudioValuesChanged(TObservable* source) override;

 private:
  void OnDocumentChanged(TObservable* sender, TNotificationKind kind);
  void CopyShuffleAmounts();
  void Observe(bool attach);

  TPtr<TPlayerInstrumentPhraseTriggerOptions> mpTriggerOptions;
  TPlayerInstrumentPhraseGenerator* mpGenerator;
  TPtr<TInstrumentPhrase> mpDocument;
};

// One entry of the keymap: a note range playing a phrase.
class TPlayerInstrumentPhraseMapping : public TAudioObject {
 public:
  TPlayerInstrumentPhraseMapping(TPlayerInstrumentPhraseGenerator* generator,
                                 TInstrumentPhraseMapping* document);
  ~TPlayerInstrumentPhraseMapping() override;
  // The range in ascending order holds the note, ends included.
  bool Contains(int32_t note) const;
  // Null for an index outside the generator's phrases.
  TPlayerInstrumentPhrase* Phrase() const;
  TPlayerPhraseTriggerOptions TriggerOptions() const { return mpTriggerOptions->Options(); }

  TAudioValue<int> mPhraseIndex;
  TAudioValue<int> mNoteRangeStart;
  TAudioValue<int> mNoteRangeEnd;

 private:
  TPtr<TPlayerInstrumentPhraseTriggerOptions> mpTriggerOptions;
  TPlayerInstrumentPhraseGenerator* mpGenerator;
  TPtr<TInstrumentPhraseMapping> mpDocument;
};

// The phrase an instrument plays for a note: the phrase, its index, the
// trigger options in force and, in keymap mode, the mapping's note range.
struct TPlayerPhraseChoice {
  TPlayerInstrumentPhrase* mpPhrase = nullptr;
  int32_t mIndex = -1;
  bool mFromMapping = false;
  int32_t mNoteRangeStart = 0;
  int32_t mNoteRangeEnd = 119;
  TPlayerPhraseTriggerOptions mOptions;
};

// The audio side of an instrument's phrases: the playback mode, the
// selected phrase, the phrases and the keymap, kept in step with the
// document. Running phrases follow insertions, removals, swaps, muted
// columns and timing changes through the tracks' note-column players.
class TPlayerInstrumentPhraseGenerator : public TAudioObject {
 public:
  enum TMode : int32_t { kOff = 0, kSelective = 1, kKeymap = 2 };
  // Without a document (tests) no phrase plays until one is inserted.
  TPlayerInstrumentPhraseGenerator(TPlayerSong* song, TInstrumentPhraseGenerator* document,
                                   const TPlayerSongInstrument* instrument);
  ~TPlayerInstrumentPhraseGenerator() override;

  TPlayerSong* Song() const { return mpSong; }
  int32_t InstrumentIndex() const;
  int32_t PhraseCount() const { return mPhrases.Count(); }
  // Null outside the list.
  TPlayerInstrumentPhrase* Phrase(int32_t index) const;
  int32_t IndexOfPhrase(const TPlayerInstrumentPhrase* phrase) const;
  int32_t MappingCount() const { return mMappings.Count(); }
  TPlayerInstrumentPhraseMapping* Mapping(int32_t index) const;
  // The first mapping in list order whose range holds the note.
  TPlayerInstrumentPhraseMapping* MappingForNote(int32_t note) const;
  TPlayerInstrumentPhrase* SelectedPhrase() const { return Phrase(mSelectedPhrase.Value()); }
  // False without a phrase for the note in the current mode.
  bool PhraseForNote(int32_t note, TPlayerPhraseChoice& choice) const;
  int32_t PlaybackMode() const { return mPlaybackMode.Value(); }
  bool PlaybackSync() const { return mPlaybackSync.Value(); }

  // ---- for tests and the running phrases (Audio role)
  void InsertPhrase(const TPtr<TPlayerInstrumentPhrase>& phrase, int32_t index,
                    TList<TPtr<TPlayerInstrumentPhrase>>& room);
  TPtr<TPlayerInstrumentPhrase> RemovePhrase(int32_t index);
  void SwapPhrases(int32_t a, int32_t b);
  // A phrase's note column state or lines per beat changed.
  void PhraseColumnStateChanged(const TPlayerInstrumentPhrase* phrase, int32_t column,
                                int32_t state);
  void PhraseTimingChanged();

  TAudioValue<int> mSelectedPhrase;
  TAudioValue<bool> mPlaybackSync;
  TAudioValue<int> mPlaybackMode;

 protected:
  // A new selection syncs at the next bar, a new mode or sync switch at once.
  void AudioValuesChanged(TObservable* source) override;

 private:
  // Every note-column player of every track.
  template <typename TCall>
  void ForEachColumnPlayer(TCall call) const;
  void PhraseListChanged(TObservable* sender, TNotificationKind kind);
  void MappingListChanged(TObservable* sender, TNotificationKind kind);

  TList<TPtr<TPlayerInstrumentPhrase>> mPhrases;
  TList<TPtr<TPlayerInstrumentPhraseMapping>> mMappings;
  TMirrorListRoom mPhraseRoom;
  TMirrorListRoom mMappingRoom;
  TPlayerSong* mpSong;
  const TPlayerSongInstrument* mpInstrument;
  TPtr<TInstrumentPhraseGenerator> mpDocument;
};

}  // namespace velmora
