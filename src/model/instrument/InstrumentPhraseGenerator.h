#pragma once

#include "document/nodes/DocumentNode.h"
#include "model/instrument/InstrumentTypes.h"

namespace velmora {

// Decides which phrase a played note triggers. So far it holds the stored
// mode and selection; the phrases, the phrase map and their edits join
// later.
class TInstrumentPhraseGenerator : public TDocumentNode {
 public:
  TInstrumentPhraseGenerator();
  ~TInstrumentPhraseGenerator() override;

  TObservableBaseType<bool>& PlaybackSync() { return mPlaybackSync; }
  TObservablePhrasePlaybackMode& PlaybackMode() { return mPlaybackMode; }
  int SelectedPhraseIndex() const { return mSelectedPhraseIndex.Value(); }
  TObservableBaseType<int>& SelectedPhraseIndexObservable() { return mSelectedPhraseIndex; }

 private:
  TObservableBaseType<bool> mPlaybackSync{false};
  TObservablePhrasePlaybackMode mPlaybackMode{TInstrumentTypes::TPhrasePlaybackMode::kSelective};
  TObservableBaseType<int> mSelectedPhraseIndex{-1};
};

}  // namespace velmora
