#pragma once

#include "document/nodes/DocumentNode.h"
#include "foundation/math/Numeric.h"
#include "model/instrument/InstrumentTypes.h"

namespace velmora {

// One sample's keyzone: its layer, base note, note and velocity ranges and
// whether key and velocity shape the playback. Start and end of a range
// need not be ordered; the range readers order them.
class TSampleSplitMapping : public TDocumentNode {
 public:
  TSampleSplitMapping();
  ~TSampleSplitMapping() override;

  TObservableSampleSplitNoteLayer& Layer() { return mLayer; }
  TObservableBaseType<int>& BaseNote() { return mBaseNote; }
  TObservableBaseType<int>& NoteStart() { return mNoteStart; }
  TObservableBaseType<int>& NoteEnd() { return mNoteEnd; }
  TObservableBaseType<bool>& MapKeyToPitch() { return mMapKeyToPitch; }
  TObservableBaseType<int>& VelocityStart() { return mVelocityStart; }
  TObservableBaseType<int>& VelocityEnd() { return mVelocityEnd; }
  TObservableBaseType<bool>& MapVelocityToVolume() { return mMapVelocityToVolume; }

  TRange<int> NoteRange() const;
  TRange<int> VelocityRange() const;

  // Of older documents, read only.
  bool UseEnvelopesLegacy() const { return mUseEnvelopesLegacy; }
  int SampleIndexLegacy() const { return mSampleIndexLegacy; }

 private:
  TObservableSampleSplitNoteLayer mLayer{TInstrumentTypes::TSampleSplitNoteLayer::kNoteOn};
  TObservableBaseType<int> mBaseNote{48};
  TObservableBaseType<int> mNoteStart{0};
  TObservableBaseType<int> mNoteEnd{119};
  TObservableBaseType<bool> mMapKeyToPitch{true};
  TObservableBaseType<int> mVelocityStart{0};
  TObservableBaseType<int> mVelocityEnd{127};
  TObservableBaseType<bool> mMapVelocityToVolume{true};
  TObservableBaseType<bool> mUseEnvelopesLegacy{true};
  TObservableBaseType<int> mSampleIndexLegacy{-1};
};

}  // namespace velmora
