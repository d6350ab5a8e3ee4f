#pragma once

#include "document/nodes/DocumentListTemplate.h"
#include "document/undo/RestorableState.h"
#include "document/xml/DocumentByteBag.h"
#include "foundation/math/Numeric.h"
#include "model/instrument/InstrumentTypes.h"

namespace velmora {

class TSample;
class TVelmoraSong;

// "start:end"; reading takes exactly two integers and otherwise leaves the
// range as it was.
void ValueToText(const TRange<int>& value, TString& text);
bool TextToValue(const TString& text, TRange<int>& value);

// The sample data of one sample of a song, saved for undo or redo. The
// undo chain does not see the frames the sample processor changes, so an
// edit stores one snapshot before and one after it. A snapshot finds its
// sample by index (it holds no pointer to it) and keeps the frames in a
// temporary file of the undo chain or, when they are few, in byte bags.
class TRestoreableSampleStateBase : public TRestorableState {
 public:
  // Frames of fewer values than this stay in byte bags.
  static constexpr int kMinValuesInFile = 0x40000;

  TRestoreableSampleStateBase();
  TRestoreableSampleStateBase(TVelmoraSong* song, int instrumentIndex, int sampleIndex);

  TObservableBaseType<int> mInstrumentIndex{-1};
  TObservableBaseType<int> mSampleIndex{-1};
  // The temporary FLAC or WAV file of the frames; empty when they are in
  // the bags or nothing was saved.
  TObservableBaseType<TString> mSampleDataFileRef;
  // One bag per channel with the frames as raw floats.
  TPtr<TDocumentList<TDocumentByteBag>> mpSampleDataBags;
  // {start, end}, the end exclusive.
  TObservableBaseType<TRange<int>> mProcessingRange;
  TObservableBaseType<TRange<int>> mSelectionRange;
  TObservableBaseType<TRange<int>> mDisplayRange;
  TObservableChannelMixMode mSelectedChannel{TAudioTypes::kChannelLeftAndRight};

 protected:
  // The sample at the indices, or null.
  TSample* LocateSample(TDocumentRoot* root) const;
  // The file name for the frames and the format to write them in, or an
  // empty name without an undo chain.
  TString ChooseFile(const TSample& sample, int firstFrame, int frameCount, int& format) const;
  void RestoreView(TSample& sample) const;

 private:
  void RegisterMembers();
};

// The whole sample: its frames, channels, depth and rate.
class TRestoreableSampleState : public TRestoreableSampleStateBase {
 public:
  TRestoreableSampleState();
  TRestoreableSampleState(TVelmoraSong* song, int instrumentIndex, int sampleIndex);

  void Restore(TDocumentRoot* root) override;

  // Set when the frames could not be saved: restoring then keeps the sample
  // as it is instead of clearing it.
  TObservableBaseType<bool> mIsUnusable{false};
};

// The frames of a range, every channel. The processor's edits change
// values in place, sometimes outside the selected channel, so every
// channel is saved and written back.
class TRestoreableSampleRangeState : public TRestoreableSampleStateBase {
 public:
  TRestoreableSampleRangeState();
  TRestoreableSampleRangeState(TVelmoraSong* song, int instrumentIndex, int sampleIndex,
                               const TRange<int>& processingRange,
                               const TRange<int>& selectionRange, const TRange<int>& displayRange,
                               TAudioTypes::TChannelMixMode selectedChannel);

  void Restore(TDocumentRoot* root) override;

  // The depth the data reported, given back with the frames (an edit may
  // have left float data behind); 0, from older undo files, keeps it.
  TObservableBaseType<int> mBitDepth{0};
};

// Holds and restores nothing.
class TVoidRestoreableSampleState : public TRestorableState {
 public:
  TVoidRestoreableSampleState();
  void Restore(TDocumentRoot*) override {}
};

TRestorableState* CreateRestoreableSampleState();
TRestorableState* CreateRestoreableSampleRangeState();
TRestorableState* CreateVoidRestoreableSampleState();

}  // namespace velmora
