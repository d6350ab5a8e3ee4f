#pragma once

#include "document/nodes/DocumentNode.h"
#include "document/observables/RangedValue.h"
#include "foundation/math/Numeric.h"
#include "model/instrument/InstrumentTypes.h"

namespace velmora {

// One sample's keyzone: its layer, base note, note and velocity ranges and
// whether key and velocity shape the playback. Start and end of a range
// need not be ordered; the range readers order them.
class TSampleSplitMapping : public TDocumentNode {
 public:
  // Notes 0..119 (C-0 .. B-9).
  static constexpr int kNoteCount = 120;
  static constexpr int kLastNote = kNoteCount - 1;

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
  // The ordered note range inside 0..119: a document may store any value,
  // and tables of the 120 notes are indexed with it.
  TRange<int> ClampedNoteRange() const;
  bool ContainsNote(int note) const;

  // Nothing when unchanged; else one "Update Sample Mapping" edit.
  void SetNoteRange(const TRange<int>& range);
  void SetVelocityRange(const TRange<int>& range);
  // A base note that sits well inside the note range: a C or a G where one
  // fits, else the middle.
  void SnapBaseNoteToRange();

  // The sample's name, or "Sample " with its index in hex.
  TString DisplayName() const;

  // Before and after either end of the range changes.
  TObservable& NoteRangeObservable() { return mNoteRangeBang; }
  TObservable& VelocityRangeObservable() { return mVelocityRangeBang; }

  // Of older documents, read only.
  bool UseEnvelopesLegacy() const { return mUseEnvelopesLegacy; }
  int SampleIndexLegacy() const { return mSampleIndexLegacy; }
  TObservableBaseType<int>& LegacySampleIndex() { return mSampleIndexLegacy; }
  TObservableBaseType<bool>& LegacyUseEnvelopes() { return mUseEnvelopesLegacy; }

 private:
  void SetRange(TObservableBaseType<int>& start, TObservableBaseType<int>& end, const TRange<int>& range);
  void NoteRangeChanged(TObservable* sender, TNotificationKind kind);
  void VelocityRangeChanged(TObservable* sender, TNotificationKind kind);

  TObservableSampleSplitNoteLayer mLayer{TInstrumentTypes::TSampleSplitNoteLayer::kNoteOn};
  // Notes 0 to 119, velocities 0 to 127, however they are set.
  TObservableRangedType<int> mBaseNote{48, 0, 119};
  TObservableRangedType<int> mNoteStart{0, 0, 119};
  TObservableRangedType<int> mNoteEnd{119, 0, 119};
  TObservableBaseType<bool> mMapKeyToPitch{true};
  TObservableRangedType<int> mVelocityStart{0, 0, 127};
  TObservableRangedType<int> mVelocityEnd{127, 0, 127};
  TObservableBaseType<bool> mMapVelocityToVolume{true};
  TObservableBaseType<bool> mUseEnvelopesLegacy{true};
  TObservableBaseType<int> mSampleIndexLegacy{-1};
  TObservableBang mNoteRangeBang;
  TObservableBang mVelocityRangeBang;
};

}  // namespace velmora
