#pragma once

#include "document/nodes/DocumentNode.h"
#include "model/instrument/InstrumentTypes.h"

namespace velmora {

// Decides which phrase a played note triggers, and maps the 128 programs
// the host sees onto that: 0 no phrase, 1 .. 126 the phrases, 127 the
// keymap. So far it holds the stored mode and selection and the programs;
// the phrases, the phrase map and their edits join later (until then there
// are none).
class TInstrumentPhraseGenerator : public TDocumentNode {
 public:
  static constexpr int kProgramCount = 128;
  static constexpr int kNoPhraseProgram = 0;
  static constexpr int kKeymapProgram = 127;

  TInstrumentPhraseGenerator();
  ~TInstrumentPhraseGenerator() override;

  TObservableBaseType<bool>& PlaybackSync() { return mPlaybackSync; }
  TObservablePhrasePlaybackMode& PlaybackMode() { return mPlaybackMode; }
  int SelectedPhraseIndex() const { return mSelectedPhraseIndex.Value(); }
  TObservableBaseType<int>& SelectedPhraseIndexObservable() { return mSelectedPhraseIndex; }

  int PhraseCount() const { return 0; }

  // ---- phrase programs

  // Derived from the mode and the selection, never stored.
  int ActivePhraseProgram() const { return mActivePhraseProgram.Value(); }
  TObservable& ActivePhraseProgramObservable() { return mActivePhraseProgram; }
  // At once in the GUI role; from any other thread carried there by a
  // command.
  void SetActivePhraseProgram(int program);
  // GUI role: applies the program to the mode and the selection.
  void SetActivePhraseProgramNow(int program);
  // "No Phrase", "Phrase Keymap", the phrase's label, or the number and
  // " - Empty".
  TString ProgramName(int program) const;
  // Renames the phrase behind the program; 0, 127 and empty programs keep
  // their names.
  void SetProgramName(int program, const TString& name);
  // Fires after a phrase's name changed.
  TObservable& PhraseNamesObservable() { return mPhraseNamesChanged; }

 private:
  void ModeOrSelectionChanged(TObservable* sender, int kind);
  void UpdateActivePhraseProgram();

  TObservableBaseType<bool> mPlaybackSync{false};
  TObservablePhrasePlaybackMode mPlaybackMode{TInstrumentTypes::TPhrasePlaybackMode::kSelective};
  TObservableBaseType<int> mSelectedPhraseIndex{-1};
  TObservableBaseType<int> mActivePhraseProgram{kNoPhraseProgram};
  TObservableBang mPhraseNamesChanged;
  bool mApplyingProgram = false;
};

}  // namespace velmora
