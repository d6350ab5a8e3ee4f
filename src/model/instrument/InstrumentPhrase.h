#pragma once

#include "model/instrument/InstrumentPhraseMap.h"
#include "model/song/PatternLineContainer.h"
#include "model/song/SequencerTrack.h"

namespace velmora {

class TInstrumentPhraseGenerator;
class TVelmoraInstrument;

// One phrase of an instrument: pattern lines a triggering note plays, with
// their own length, timing, shown columns and per-column names and states,
// and the trigger options it starts with. Phrase presets are phrase files.
class TInstrumentPhrase : public TPatternLineContainer {
 public:
  static constexpr int kDefaultNumberOfLines = 32;
  static constexpr int kDefaultLinesPerBeat = 4;
  static constexpr int kShuffleAmountCount = 4;

  TInstrumentPhrase();
  ~TInstrumentPhrase() override;

  TInstrumentPhraseGenerator* PhraseGenerator() const;
  TVelmoraInstrument* Instrument() const;
  // The place in the generator's list, -1 outside one.
  int PhraseIndex() const;

  TObservableBaseType<TString>& Name() { return mName; }
  TString NameValue() const { return mName.Value(); }
  TObservableBaseType<int>& LinesPerBeat() { return mLinesPerBeat; }
  TObservableBaseType<bool>& ShuffleIsActive() { return mShuffleIsActive; }
  TObservableList<TObservableBaseType<int>>& ShuffleAmounts() { return mShuffleAmounts; }
  TObservableBaseType<int>& NumberOfLinesObservable() { return mNumberOfLines; }
  TObservableBaseType<int>& VisibleNoteColumns() { return mVisibleNoteColumns; }
  TObservableBaseType<int>& VisibleEffectColumns() { return mVisibleEffectColumns; }
  TObservableBaseType<bool>& InstrumentColumnIsVisibleObservable() {
    return mInstrumentColumnIsVisible;
  }
  TObservableBaseType<bool>& VolumeColumnIsVisibleObservable() { return mVolumeColumnIsVisible; }
  TObservableBaseType<bool>& PanningColumnIsVisibleObservable() { return mPanningColumnIsVisible; }
  TObservableBaseType<bool>& DelayColumnIsVisibleObservable() { return mDelayColumnIsVisible; }
  TObservableBaseType<bool>& SampleEffectsColumnIsVisibleObservable() {
    return mSampleEffectsColumnIsVisible;
  }
  TObservableTrackState& NoteColumnState(int index) { return mNoteColumnStates[index]; }
  TSequencerTrackTypes::TTrackState NoteColumnStateValue(int index) const {
    return TSequencerTrackTypes::TTrackState(mNoteColumnStates[index].Value());
  }
  TObservableBaseType<TString>& NoteColumnName(int index) { return mNoteColumnNames[index]; }
  TInstrumentPhraseTriggerOptions& TriggerOptions() const { return *mpTriggerOptions; }

  // "Phrase 03" stays, another name is "02 - Drums", none is "02".
  TString DisplayName() const;
  // As DisplayName, with the number for a default name.
  TString ShortDisplayName() const;

  void ToggleNoteColumnMute(int index);
  // Soloing the soloed column again unmutes all.
  void ToggleNoteColumnSolo(int index);
  // Shows or hides the instrument column and rewrites the notes, so that
  // the phrase plays the same samples at the same pitches either way.
  void SetInstrumentColumnVisibleAndConvert(bool visible);

  // ---- editor cursor
  int CurrentLine() const { return mCurrentLine.Value(); }
  void SetCurrentLine(int line) { mCurrentLine = line; }
  TObservableBaseType<int>& CurrentLineObservable() { return mCurrentLine; }
  int CursorPosition() const { return mCursorPosition.Value(); }
  void SetCursorPosition(int position) { mCursorPosition = position; }
  TObservableBaseType<int>& CursorPositionObservable() { return mCursorPosition; }
  bool IsCursorInNoteColumns() const;
  bool IsCursorAtNoteColumnStart() const;
  // -1 outside the note columns.
  int CursorNoteColumnIndex() const;
  int CursorSubColumnInNoteColumn() const;
  void SetCursorInNoteColumn(int column, int sub);
  bool IsCursorInEffectColumns() const;
  int CursorEffectColumnIndex() const;
  int CursorSubColumnInEffectColumn() const;
  void SetCursorInEffectColumn(int column, int sub);

  // ---- the container's answers
  int NumberOfLines() const override { return mNumberOfLines.Value(); }
  // The loops of the phrase and of the mappings that play it follow.
  void SetNumberOfLines(int count) override;
  int MinVisibleNoteColumns() const override { return 1; }
  int MaxVisibleNoteColumns() const override { return kMaxNoteColumns; }
  int NumberOfVisibleNoteColumns() const override { return mVisibleNoteColumns.Value(); }
  // MIDI commands move with the last shown column.
  void SetNumberOfVisibleNoteColumns(int count) override;
  int MinVisibleEffectColumns() const override { return 0; }
  int MaxVisibleEffectColumns() const override { return kMaxEffectColumns; }
  int NumberOfVisibleEffectColumns() const override { return mVisibleEffectColumns.Value(); }
  void SetNumberOfVisibleEffectColumns(int count) override;
  bool InstrumentColumnIsVisible() const override { return mInstrumentColumnIsVisible.Value(); }
  // The flag alone; the cursor stays on its field where it can.
  void SetInstrumentColumnVisible(bool visible) override;
  bool VolumeColumnIsVisible() const override { return mVolumeColumnIsVisible.Value(); }
  void SetVolumeColumnVisible(bool visible) override;
  bool PanningColumnIsVisible() const override { return mPanningColumnIsVisible.Value(); }
  void SetPanningColumnVisible(bool visible) override;
  bool DelayColumnIsVisible() const override { return mDelayColumnIsVisible.Value(); }
  void SetDelayColumnVisible(bool visible) override;
  bool SampleEffectsColumnIsVisible() const override {
    return mSampleEffectsColumnIsVisible.Value();
  }
  void SetSampleEffectsColumnVisible(bool visible) override;
  bool IsEffectCommandValid(TPatternLineCharPair number) const override {
    return IsSampleEffectCommandAllowed(number);
  }
  // Back to a new phrase's layout without lines; the name stays.
  void Clear() override;
  void CopyFrom(const TPatternLineContainer& other) override;
  void SwapNoteColumns(int a, int b) override;
  void SwapEffectColumns(int a, int b) override;

  void LoadingBegins() override;
  void LoadingEnds(bool success) override;

  // ---- preset document
  TString PresetTypeName() const override { return TString(u"Phrase"); }
  TList<TPresetLibrary> PresetLibraries() const override;
  TDirectory UserPresetFolder() const override;
  TString PresetFileWildcard() const override;
  TStringList PresetFileWildcards() const override;
  // One line with C-4 in note column 0.
  void ResetToInitPreset() override;
  // Through the file handler, on this phrase selected; false outside a song.
  bool LoadPresetFile(const TString& path) override;
  bool SavePresetFile(const TString& path) override;

 private:
  // Runs the file operation with this phrase and its instrument selected.
  bool WithPhraseSelected(const TString& path, bool load);
  void SetSubColumnFlag(TObservableBaseType<bool>& flag, bool visible);
  void ClampCurrentLine(TObservable* sender, TNotificationKind kind);
  void ClampCursor(TObservable* sender, TNotificationKind kind);
  void ConvertInstrumentColumn(bool visible);

  TObservableBaseType<TString> mName;
  TObservableBaseType<int> mLinesPerBeat{kDefaultLinesPerBeat};
  TObservableBaseType<bool> mShuffleIsActive{false};
  TObservableList<TObservableBaseType<int>> mShuffleAmounts;
  TObservableBaseType<int> mNumberOfLines{kDefaultNumberOfLines};
  TObservableBaseType<int> mVisibleNoteColumns{4};
  TObservableBaseType<int> mVisibleEffectColumns{1};
  TObservableList<TObservableBaseType<TString>> mNoteColumnNames;
  TObservableList<TObservableTrackState> mNoteColumnStates;
  TObservableBaseType<bool> mInstrumentColumnIsVisible{false};
  TObservableBaseType<bool> mVolumeColumnIsVisible{true};
  TObservableBaseType<bool> mPanningColumnIsVisible{false};
  TObservableBaseType<bool> mDelayColumnIsVisible{false};
  TObservableBaseType<bool> mSampleEffectsColumnIsVisible{true};
  TPtr<TInstrumentPhraseTriggerOptions> mpTriggerOptions;
  TObservableBaseType<int> mCurrentLine{0};
  TObservableBaseType<int> mCursorPosition{0};
  int mSoloNoteColumn = -1;
};

}  // namespace velmora
