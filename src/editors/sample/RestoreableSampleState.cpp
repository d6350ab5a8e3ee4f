/*
 * Saves the frames of a sample when a state is constructed from a song and puts them back in
 * Restore. Both kinds find the sample through LocateSample, let ChooseFile pick a format that
 * keeps the floats exact, and call RestoreView once the frames are back. The whole-sample state
 * reloads a file or clears the sample; the range state writes byte bags or a file into the
 * existing data. The factories at the end make empty states, which hold no frames until their
 * registered members are filled.
 */
#include "editors/sample/RestoreableSampleState.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/observables/ElementNames.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/SampleFileAccess.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

void ShowSnapshotError(const TString& text) {
  ShowMessage(ExpandProductMacros(text), kErrorMessage);
}

// Every value of the frames is a whole step of an integer sample of the
// depth, so an integer file gives it back exactly.
bool LiesOnIntegerGrid(const TSample::TBuffer& buffer, int firstFrame, int frameCount) {
  const int bits = buffer.BitDepth();
  // A float carries 24 significant bits, so deeper data cannot be checked for whole steps this way
  // and counts as off the grid.
  if (bits < 1 || bits > 24) {
    return false;
  }
  // Sample values are on a 16-bit scale whatever the depth. At 24 bits the factor is 256, so 0.5
  // becomes step 128 and passes; at 16 bits the factor is 1 and 0.5 is refused. At 8 bits a value
  // of 256 is step 1, and steps run from -128 to 127.
  const float scale = std::ldexp(1.0f, bits - 16);
  const float lowest = -std::ldexp(1.0f, bits - 1);
  const float highest = std::ldexp(1.0f, bits - 1) - 1.0f;
  for (int channel = 0; channel < buffer.ChannelCount(); ++channel) {
    const float* pData = buffer.ChannelData(channel) + firstFrame;
    for (int i = 0; i < frameCount; ++i) {
      // The range test below is written as a negation so that a NaN, for which both comparisons
      // are false, is refused too.
      const float step = pData[i] * scale;
      // A negative zero would come back positive.
      if (!(step >= lowest && step <= highest) || step != std::trunc(step) ||
          (step == 0.0f && std::signbit(step))) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

void ValueToText(const TRange<int>& value, TString& text) {
  text = IntToString(value.mMin) + u":" + IntToString(value.mMax);
}

bool TextToValue(const TString& text, TRange<int>& value) {
  const TStringList parts = text.Split(u':');
  // Parsed into a local first: for "3:x" the start is already stored when the end fails, and the
  // caller's range must not be left half changed.
  TRange<int> range;
  if (parts.Count() != 2 || !StringToInt(range.mMin, parts[0]) ||
      !StringToInt(range.mMax, parts[1])) {
    return false;
  }
  value = range;
  return true;
}

// ---- base

TRestoreableSampleStateBase::TRestoreableSampleStateBase()
    : mpSampleDataBags(new TDocumentList<TDocumentByteBag>()) {
  RegisterMembers();
}

TRestoreableSampleStateBase::TRestoreableSampleStateBase(TVelmoraSong* song, int instrumentIndex,
                                                         int sampleIndex)
    : TRestorableState(song->UndoChain()), mpSampleDataBags(new TDocumentList<TDocumentByteBag>()) {
  RegisterMembers();
  mInstrumentIndex = instrumentIndex;
  mSampleIndex = sampleIndex;
}

// Both constructors come through here, so a state made empty by a factory has the same registered
// members as one captured from a sample.
void TRestoreableSampleStateBase::RegisterMembers() {
  AddStateMember(&mInstrumentIndex, u"mInstrumentIndex");
  AddStateMember(&mSampleIndex, u"mSampleIndex");
  AddStateMember(&mSampleDataFileRef, u"mSampleDataFileRef");
  AddChildNode(mpSampleDataBags.Get(), MemberElementName(u"mpSampleDataBags"), kMemberWritten);
  AddStateMember(&mProcessingRange, u"mProcessingRange");
  AddStateMember(&mSelectionRange, u"mSelectionRange");
  AddStateMember(&mDisplayRange, u"mDisplayRange");
  AddStateMember(&mSelectedChannel, u"mSelectedChannel");
}

// The lookup runs anew at capture and at every restore, because the song may have changed in
// between. A root that is no song, the initial index -1, or an index past the end gives null, and
// the callers then leave the song alone.
TSample* TRestoreableSampleStateBase::LocateSample(TDocumentRoot* root) const {
  auto* pSong = dynamic_cast<TVelmoraSong*>(root);
  const int instrumentIndex = mInstrumentIndex.Value();
  if (!pSong || instrumentIndex < 0 || instrumentIndex >= pSong->InstrumentCount()) {
    return nullptr;
  }
  auto* pInstrument = dynamic_cast<TVelmoraInstrument*>(pSong->Instrument(instrumentIndex));
  if (!pInstrument) {
    return nullptr;
  }
  const TInstrumentSampleGenerator& generator = pInstrument->SampleGenerator();
  const int sampleIndex = mSampleIndex.Value();
  return sampleIndex >= 0 && sampleIndex < generator.SampleCount() ? generator.Sample(sampleIndex)
                                                                   : nullptr;
}

// FLAC where it holds the data exactly and takes the rate, an integer WAV
// where only the rate is refused, else a float WAV: FLAC's and WAV's
// 32-bit integers would lose the low bits of 32-bit data.
TString TRestoreableSampleStateBase::ChooseFile(const TSample& sample, int firstFrame,
                                                int frameCount, int& format) const {
  const TSample::TBuffer& buffer = *sample.Buffer();
  if (!LiesOnIntegerGrid(buffer, firstFrame, frameCount)) {
    format = kSampleFileWavFloat;
  } else if (FlacCanHoldSampleData(buffer.SampleRate(), buffer.BitDepth())) {
    format = kSampleFileFlac;
  } else {
    format = kSampleFileWav;
  }
  // Integer and float WAV share the extension, so the format returned through the reference is
  // what tells them apart. It must be passed on to the save together with this name.
  return TempFileName(TString(format == kSampleFileFlac ? u".flac" : u".wav"));
}

// Both Restore methods call this last, when the sample holds the frames the saved ranges refer to.
void TRestoreableSampleStateBase::RestoreView(TSample& sample) const {
  sample.SetDisplayRange(mDisplayRange.Value());
  sample.SetSelectionRange(mSelectionRange.Value());
  sample.SetSelectedChannel(mSelectedChannel.EnumValue());
}

// ---- whole sample

TRestoreableSampleState::TRestoreableSampleState() {
  AddStateMember(&mIsUnusable, u"mIsUnusable");
  UpdateElementName();
}

TRestoreableSampleState::TRestoreableSampleState(TVelmoraSong* song, int instrumentIndex,
                                                 int sampleIndex)
    : TRestoreableSampleStateBase(song, instrumentIndex, sampleIndex) {
  AddStateMember(&mIsUnusable, u"mIsUnusable");
  UpdateElementName();
  TSample* pSample = LocateSample(song);
  // For a sample without data the file reference stays empty and mIsUnusable false. Restore reads
  // that pair as "was empty" and clears the sample.
  if (!pSample || !pSample->HasSampleData()) {
    return;
  }
  try {
    int format = kSampleFileWav;
    const TString path = ChooseFile(*pSample, 0, pSample->FrameCount(), format);
    // Without its folder the chain said that undo is off; nothing to add.
    if (path.IsEmpty()) {
      // Without this flag the empty file reference would look like a snapshot of an empty sample,
      // and Restore would clear the data.
      mIsUnusable = true;
      return;
    }
    pSample->SaveToFile(path, format, false);
    // Set only after the save went through, so a failed save leaves no reference to a partial
    // file.
    mSampleDataFileRef = path;
  } catch (const TOutOfMemoryException&) {
    // Running out of memory is passed on to the caller, who then gets no state object, instead of
    // being reported as a file error.
    throw;
  } catch (const TReadableException& exception) {
    mIsUnusable = true;
    ShowSnapshotError(TString::Format(
        TString(u"There was a file I/O error while trying to generate a sample action (%s)!"),
        exception.Message()));
    return;
  }
  mSelectionRange = pSample->SelectionRange();
  mDisplayRange = pSample->DisplayRange();
  mSelectedChannel.SetEnumValue(pSample->SelectedChannel().EnumValue());
  mProcessingRange = TRange<int>{0, pSample->FrameCount()};
}

void TRestoreableSampleState::Restore(TDocumentRoot* root) {
  TSample* pSample = LocateSample(root);
  if (!pSample || mIsUnusable.Value()) {
    return;
  }
  if (mSampleDataFileRef.Value().IsEmpty()) {
    pSample->ClearSampleData();
    return;
  }
  try {
    pSample->LoadFromFile(mSampleDataFileRef.Value(), false);
  } catch (const TReadableException&) {
    ShowSnapshotError(
        TString(u"There was a file I/O error while trying to restore a sample action!"));
    return;
  }
  RestoreView(*pSample);
}

// ---- range

TRestoreableSampleRangeState::TRestoreableSampleRangeState() {
  AddStateMember(&mBitDepth, u"mBitDepth");
  UpdateElementName();
}

TRestoreableSampleRangeState::TRestoreableSampleRangeState(
    TVelmoraSong* song, int instrumentIndex, int sampleIndex, const TRange<int>& processingRange,
    const TRange<int>& selectionRange, const TRange<int>& displayRange,
    TAudioTypes::TChannelMixMode selectedChannel)
    : TRestoreableSampleStateBase(song, instrumentIndex, sampleIndex) {
  AddStateMember(&mBitDepth, u"mBitDepth");
  UpdateElementName();
  TSample* pSample = LocateSample(song);
  // A missing sample or one without data counts as 0 frames, which forces count to 0 and ends the
  // constructor before pSample is used.
  const int frames = pSample && pSample->HasSampleData() ? pSample->FrameCount() : 0;
  const int first = std::clamp(processingRange.mMin, 0, frames);
  // The end is clamped to at least first, so a reversed range gives 0 and not a negative count.
  // With 1000 frames, {-20, 1500} becomes first 0 and count 1000, while {1200, 1300} becomes first
  // 1000 and count 0.
  const int count = std::clamp(processingRange.mMax, first, frames) - first;
  if (count == 0) {
    return;
  }
  const TSample::TBuffer& buffer = *pSample->Buffer();
  const int channels = buffer.ChannelCount();
  mBitDepth = buffer.BitDepth();
  // Counted in 64 bits because channels times frames can exceed an int. The limit is 262144
  // values: 131072 stereo frames go to a file, 131071 stay in bags.
  if (int64_t(channels) * count >= kMinValuesInFile) {
    try {
      int format = kSampleFileWav;
      const TString path = ChooseFile(*pSample, first, count, format);
      if (path.IsEmpty()) {
        return;
      }
      pSample->SaveRangeToFile(first, count, TSample::kAllChannels, path, format, false);
      mSampleDataFileRef = path;
    } catch (const TOutOfMemoryException&) {
      throw;
    } catch (const TReadableException&) {
      ShowSnapshotError(
          TString(u"There was a file I/O error while trying to generate a sample action!"));
      return;
    }
  } else {
    mpSampleDataBags->ClearAndReserve(channels);
    for (int channel = 0; channel < channels; ++channel) {
      TPtr<TDocumentByteBag> pBag(new TDocumentByteBag());
      pBag->SetData(buffer.ChannelData(channel) + first, count * int(sizeof(float)));
      mpSampleDataBags->Append(pBag.Get());
    }
  }
  // The clamped range is stored, not the requested one, since Restore takes its first frame from
  // here. The early returns above leave bags and file reference empty, and Restore then changes
  // nothing.
  mProcessingRange = TRange<int>{first, first + count};
  mSelectionRange = selectionRange;
  mDisplayRange = displayRange;
  mSelectedChannel.SetEnumValue(selectedChannel);
}

void TRestoreableSampleRangeState::Restore(TDocumentRoot* root) {
  TSample* pSample = LocateSample(root);
  if (!pSample || !pSample->HasSampleData()) {
    return;
  }
  const int first = mProcessingRange.Value().mMin;
  const int frames = pSample->FrameCount();
  if (mpSampleDataBags->NodeCount() > 0) {
    TSample::TBuffer& buffer = *pSample->Buffer();
    // The sample may have another channel count by now; only channels present on both sides are
    // written.
    const int channels = std::min(buffer.ChannelCount(), mpSampleDataBags->NodeCount());
    int written = 0;
    for (int channel = 0; channel < channels; ++channel) {
      const TDocumentByteBag& bag = *mpSampleDataBags->At(channel);
      // A bag read back from a damaged file writes no frame beyond the data.
      const int count = first < 0 || first > frames
                            ? 0
                            : std::min(bag.Size() / int(sizeof(float)), frames - first);
      if (count > 0) {
        std::memcpy(buffer.ChannelData(channel) + first, bag.Data(), size_t(count) * sizeof(float));
      }
      // The overview is refreshed over the longest stretch written to any channel.
      written = std::max(written, count);
    }
    pSample->UpdateOverviewRange(first, written);
  } else if (!mSampleDataFileRef.Value().IsEmpty()) {
    try {
      pSample->InsertFromFile(first, TSample::kAllChannels, mSampleDataFileRef.Value());
    } catch (const TReadableException&) {
      ShowSnapshotError(
          TString(u"There was a file I/O error while trying to restore a sample action!"));
      return;
    }
  } else {
    return;
  }
  TSample::TBuffer& buffer = *pSample->Buffer();
  // The rate is passed through as it is now, because a range state does not save one.
  buffer.SetFormatModified(mBitDepth.Value() > 0 ? mBitDepth.Value() : buffer.BitDepth(),
                           buffer.SampleRate());
  RestoreView(*pSample);
}

// ---- void

TVoidRestoreableSampleState::TVoidRestoreableSampleState() { UpdateElementName(); }

// These build states with both indices at -1, so Restore finds no sample until the members are
// filled in.
TRestorableState* CreateRestoreableSampleState() { return new TRestoreableSampleState(); }
TRestorableState* CreateRestoreableSampleRangeState() { return new TRestoreableSampleRangeState(); }
TRestorableState* CreateVoidRestoreableSampleState() { return new TVoidRestoreableSampleState(); }

}  // namespace velmora
