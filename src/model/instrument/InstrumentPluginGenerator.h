#pragma once

#include "document/nodes/DocumentNode.h"

namespace velmora {

// Makes an instrument play a hosted plug-in, its own or another's through
// an alias. So far it holds the stored values and the owner's index; the
// plug-in slot, the output routings and the alias edits join later.
class TInstrumentPluginGenerator : public TDocumentNode {
 public:
  TInstrumentPluginGenerator();
  ~TInstrumentPluginGenerator() override;

  TObservableBaseType<char>& Channel() { return mChannel; }
  TObservableBaseType<int>& Transpose() { return mTranspose; }
  TObservableBaseType<float>& Volume() { return mVolume; }
  TObservableBaseType<bool>& AutoSuspend() { return mAutoSuspend; }
  TObservableBaseType<int>& AliasInstrumentIndex() { return mAliasInstrumentIndex; }
  bool HasAliasInstrument() const { return mAliasInstrumentIndex.Value() != -1; }

  // The owning instrument's place in the song.
  int InstrumentIndex() const { return mInstrumentIndex; }
  void SetInstrumentIndex(int index) { mInstrumentIndex = index; }

  // The alias chain ends in a generator that hosts a plug-in. Never yet:
  // there is no plug-in slot.
  bool ResolvesToPlugin() const { return false; }

 private:
  TObservableBaseType<char> mChannel{0};
  TObservableBaseType<int> mTranspose{0};
  TObservableBaseType<float> mVolume{1.0f};
  TObservableBaseType<bool> mAutoSuspend{true};
  TObservableBaseType<int> mAliasInstrumentIndex{-1};
  int mInstrumentIndex = -3;
};

}  // namespace velmora
