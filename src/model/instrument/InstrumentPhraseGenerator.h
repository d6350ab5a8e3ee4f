#pragma once

#include "document/handles/ScriptingHandles.h"
#include "document/nodes/DocumentListTemplate.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseMap.h"
#include "model/instrument/InstrumentTypes.h"

namespace velmora {

class TVelmoraInstrument;

// Owns an instrument's phrases and decides which phrase a played note
// triggers: none (Off), the selected one (Selective) or the one the phrase
// map gives its key (Keymap). Maps the 128 programs the host sees onto
// that: 0 no phrase, 1 .. 126 the phrases, 127 the keymap. Keeps the sample
// references inside phrases in step with the sample generator and slices.
class TInstrumentPhraseGenerator : public TDocumentNode {
 public:
  static constexpr int kProgramCount = 128;
  static constexpr int kNoPhraseProgram = 0;
  static constexpr int kKeymapProgram = 127;

  TInstrumentPhraseGenerator();
  ~TInstrumentPhraseGenerator() override;

  TVelmoraInstrument* Instrument() const;

  TObservableBaseType<bool>& PlaybackSync() { return mPlaybackSync; }
  TObservablePhrasePlaybackMode& PlaybackMode() { return mPlaybackMode; }
  TInstrumentTypes::TPhrasePlaybackMode PlaybackModeValue() const {
    return mPlaybackMode.EnumValue();
  }

  // ---- phrases and selection
  int PhraseCount() const { return mpPhrases->NodeCount(); }
  TInstrumentPhrase* PhraseAt(int index) const { return mpPhrases->At(index); }
  int IndexOfPhrase(const TInstrumentPhrase* phrase) const;
  TDocumentList<TInstrumentPhrase>& Phrases() const { return *mpPhrases; }
  TInstrumentPhraseMap& PhraseMap() const { return *mpPhraseMap; }

  int SelectedPhraseIndex() const { return mSelectedPhraseIndex.Value(); }
  TObservableBaseType<int>& SelectedPhraseIndexObservable() { return mSelectedPhraseIndex; }
  // Null for no selection or one outside the list.
  TInstrumentPhrase* SelectedPhrase() const;
  // -1 or a valid index; selects the first mapping of the phrase.
  void SetSelectedPhraseIndex(int index);
  // Before the index changes and after another phrase became selected.
  TObservable& SelectedPhraseBang() { return mSelectedPhraseBang; }

  // The phrase the note triggers in the current mode, or null.
  TInstrumentPhrase* PhraseForNote(int note) const;

  TObservable& PhraseAddedObservable() { return mpPhrases->AddedObservable(); }
  TObservable& PhraseRemovedObservable() { return mpPhrases->RemovedObservable(); }
  TObservable& PhrasesSwappedObservable() { return mpPhrases->SwappedObservable(); }
  TObservable& PhrasesChangedObservable() { return mpPhrases->AddedRemovedOrSwappedObservable(); }
  // After any insertion, removal or swap, and around any phrase's renaming.
  TObservable& PhrasesChangedBang() { return mPhrasesChanged; }

  // ---- phrase programs

  // Derived from the mode and the selection, never stored.
  int ActivePhraseProgram() const { return mActivePhraseProgram.Value(); }
  TObservable& ActivePhraseProgramObservable() { return mActivePhraseProgram; }
  // At once in the GUI role; from any other thread carried there by a
  // command, so that the document changes in the GUI role only.
  void SetActivePhraseProgram(int program);
  // GUI role: applies the program to the mode and the selection.
  void SetActivePhraseProgramNow(int program);
  // "No Phrase", "Phrase Keymap", the phrase's display name, or the number
  // and " - Empty".
  TString ProgramName(int program) const;
  // Renames the phrase behind the program; 0, 127 and empty programs keep
  // their names.
  void SetProgramName(int program, const TString& name);
  // Around any phrase's renaming.
  TObservable& PhraseNamesObservable() { return mPhraseNamesChanged; }

  // ---- phrase list edits (GUI role), each one named step
  // "Insert Phrase": a new phrase named after its place, holding C-4.
  TInstrumentPhrase* InsertPhrase(int index);
  // The undoable insertion of a phrase made elsewhere.
  void InsertPhraseNode(TInstrumentPhrase* phrase, int index);
  // "Duplicate Phrase": a "#" copy behind the original; null when the copy
  // failed.
  TInstrumentPhrase* DuplicatePhrase(int index);
  // "Delete Phrase", with the mappings that play it.
  void DeletePhrase(int index);
  // "Swap Phrases".
  void SwapPhrases(int a, int b);
  // "Phrase 7" at place 0 becomes "Phrase 01"; other names stay.
  void RenumberDefaultPhraseNames();

  // ---- sample references in phrases, inside the caller's step
  // Instrument-column values of phrases that show the instrument column.
  void RemapSampleColumnAfterRemoval(int sample);
  void ShiftSampleColumnValues(const TRange<int>& range, int delta);
  void SwapSampleColumnValues(int a, int b);
  // "0S" slice numbers of lines that play only the sample.
  void RemoveSliceCommands(int sample, int slice);
  void ShiftSliceCommands(int sample, const TRange<int>& range, int delta);
  void SwapSliceCommands(int sample, int a, int b);
  // Notes of phrases that hide the instrument column move to the keys
  // their slices moved to; 121 empties the note.
  void RemapPhraseNotes(const TList<TPair<int, int>>& notes);
  // Every note column's instrument is empty or the sample, and its note
  // plays only the sample.
  bool LinePlaysOnlySample(const TPatternLine& line, int sample) const;

  void LoadingEnds(bool success) override;

  TScriptingHandle<TInstrumentPhraseGenerator>& ScriptingHandle() { return mScriptingHandle; }

 private:
  void ModeChanged(TObservable* sender, TNotificationKind kind);
  void PhraseListChanged(TObservable* sender, TNotificationKind kind);
  void PhraseNameChanged(TObservable* sender, TNotificationKind kind);
  void UpdateActivePhraseProgram();
  void UpdateSelectedPhrase();
  template <typename TEdit>
  void EditInstrumentColumns(TEdit edit);
  template <typename TRewrite>
  void RewriteSliceCommands(int sample, TRewrite rewrite);

  TObservableBaseType<bool> mPlaybackSync{false};
  TObservablePhrasePlaybackMode mPlaybackMode{TInstrumentTypes::TPhrasePlaybackMode::kSelective};
  TObservableBaseType<int> mSelectedPhraseIndex{-1};
  TPtr<TDocumentList<TInstrumentPhrase>> mpPhrases;
  TPtr<TInstrumentPhraseMap> mpPhraseMap;
  TObservableBaseType<int> mActivePhraseProgram{kNoPhraseProgram};
  TObservableBang mSelectedPhraseBang;
  TObservableBang mPhraseNamesChanged;
  TObservableBang mPhrasesChanged;
  TWeakPtr<TInstrumentPhrase> mSelectedPhrase;
  bool mApplyingProgram = false;
  TScriptingHandle<TInstrumentPhraseGenerator> mScriptingHandle{this};
};

}  // namespace velmora
