/*
 * Runs destructive sample edits on the song's selected sample and wraps each in one undo step.
 * Process checks the guards, settles the selection, then sends the kind down one of three paths:
 * copies, in-place range edits, or structural edits that can change the length. Range edits keep
 * one record with the frames before and after, while structural edits commit two whole-sample
 * records around the change. AdjustVolume and Draw bypass Process and do their own checks and
 * recording. In every path the undo snapshot must come before the first write and the redo
 * snapshot after the last one.
 */
#include "editors/sample/SampleProcessor.h"

#include <cmath>
#include <cstdint>

#include "document/undo/ActionRecord.h"
#include "editors/sample/RestoreableSampleState.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "editors/sample/SampleProcessorShared.h"
#include "files/audio/AudioFile.h"
#include "foundation/application/Clipboard.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/system/SystemServices.h"
#include "foundation/text/Exceptions.h"
#include "model/instrument/InstrumentFileHandler.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// The undo step's name of each kind; null for copy, which changes nothing.
const char16_t* const kOperationUndoNames[kNumSampleOperations] = {
    u"Delete Selection",
    u"Cut Sample",
    nullptr,
    u"Copy into New Sample",
    u"Copy into New Instrument",
    u"Paste in Sample",
    u"Trim Sample",
    u"Reverse Sample",
    u"Cross Reverse Sample",
    u"Cross Fade Sample",
    u"Normalize Sample",
    u"DC Adjust Sample",
    u"Adjust Volume",
    u"Fade Out Sample",
    u"Fade Out Sample Logarithmic",
    u"Fade In Sample",
    u"Fade In Sample Logarithmic",
    u"Smooth Sample",
    u"Process DSP chain on Sample",
    u"Mute Sample",
    u"Invert Sample",
    u"Swap Stereo Channels",
    u"Cross Fade Loop",
    u"Insert Silence in Sample",
};

// Both ends are included, so the callers below depend on the numeric order of TSampleOperation; a
// kind inserted or moved in the enum can silently change its class.
bool IsKind(TSampleOperation kind, TSampleOperation first, TSampleOperation last) {
  return kind >= first && kind <= last;
}

// A kind outside the table or with a null name leaves the step's name alone; kSampleCopy is the
// null case.
void NameUndoStep(TVelmoraSong& song, TSampleOperation kind) {
  if (kind >= 0 && kind < kNumSampleOperations && kOperationUndoNames[kind]) {
    NameSampleUndoStep(song, kOperationUndoNames[kind]);
  }
}

}  // namespace

// Kinds 7 to 11 and 13 to 22. Number 12, kSampleAdjustVolume, is left out because it needs a
// factor, which Process cannot pass; AdjustVolume carries it out.
bool IsRangeOperation(TSampleOperation kind) {
  return IsKind(kind, kSampleReverse, kSampleDcAdjust) ||
         IsKind(kind, kSampleFadeOut, kSampleCrossFadeLoop);
}

bool IsStructuralOperation(TSampleOperation kind) {
  return kind == kSampleDeleteSelection || kind == kSampleCut || kind == kSamplePaste ||
         kind == kSampleTrim || kind == kSampleInsertSilence;
}

bool IsCopyOperation(TSampleOperation kind) {
  return IsKind(kind, kSampleCopy, kSampleCopyIntoNewInstrument);
}

// For these kinds the buffer is marked as 32 bits afterwards, so their results are not cut back to
// the integer grid.
bool ProducesFloatData(TSampleOperation kind) {
  return kind == kSampleAdjustVolume || kind == kSampleSmooth || kind == kSampleProcessFxChain;
}

bool NeedsQuantization(TSampleOperation kind) {
  return IsKind(kind, kSampleCrossFade, kSampleDcAdjust) ||
         IsKind(kind, kSampleFadeOut, kSampleFadeInLogarithmic) ||
         IsKind(kind, kSampleMute, kSampleInsertSilence);
}

// Worked at 16 bits: the shift is 16, so 1.5 becomes 98304, loses its low 16 bits to give 65536
// and returns as 1.0, while -1.5 returns as -2.0. At 24 bits the grid step is 1/256. Depths above
// 24 leave the data untouched, and the lower bound keeps the shift below 32.
void QuantizeValues(float* data, int count, int bits) {
  if (bits > 24 || bits < 1) {
    return;
  }
  const int shift = 32 - bits;
  for (int i = 0; i < count; ++i) {
    // The engine's range times 65536 fills 32 bits; values beyond it
    // saturate instead of overflowing the conversion; no number is
    // silence. Branch-free, so that the loop runs in vectors.
    const float product = data[i] == data[i] ? data[i] * 65536.0f : 0.0f;
    // The upper limit is the largest float below 2 to the power of 31; the next float up would not
    // fit into int32_t.
    const float scaled = std::min(std::max(product, -2147483648.0f), 2147483520.0f);
    // The right shift works on the signed value, which gives the rounding toward minus infinity;
    // the left shift is done unsigned, so that a negative value is not shifted left as a signed
    // number. At most 24 significant bits remain, so the conversion back to float is exact.
    const int32_t grid = int32_t(uint32_t(int32_t(scaled) >> shift) << shift);
    data[i] = ClampToEngineRange(float(grid) * (1.0f / 65536.0f));
  }
}

void QuantizeToBitDepth(TSample& sample, const TRange<int>& frames) {
  if (!sample.HasSampleData()) {
    return;
  }
  TSample::TBuffer& buffer = *sample.Buffer();
  // The range includes its last frame, unlike a selection, so callers holding a selection pass its
  // end minus one. Frames outside the buffer are dropped, and a range wholly outside does nothing.
  const int first = std::max(frames.mMin, 0);
  const int last = std::min(frames.mMax, buffer.FrameCount() - 1);
  if (first > last) {
    return;
  }
  for (int channel = 0; channel < buffer.ChannelCount(); ++channel) {
    QuantizeValues(buffer.ChannelData(channel) + first, last - first + 1, buffer.BitDepth());
  }
}

bool SampleClipboardHasContent() { return TClipboard::HasContent(TClipboard::SampleSlot()); }

float SampleClipboardTimeSinceChange() {
  return TClipboard::TimeSinceChange(TClipboard::SampleSlot());
}

// ---- the processor

namespace {

// The opener a new processor starts with; SetClipboardFileOpener can put another function of the
// same signature in its place.
TPtr<TAudioFile> OpenClipboardAudioFile(const TString& path, TString& errorText) {
  return OpenAudioFile(path, errorText);
}

}  // namespace

TSampleProcessor::TSampleProcessor(TVelmoraSong* song, TSampleWaveViewLink* view)
    : mpSong(song), mpView(view), mpOpenClipboardFile(&OpenClipboardAudioFile) {}

// Defined here, where TVelmoraSong is a complete type; the header only declares it.
TSampleProcessor::~TSampleProcessor() = default;

// Null when nothing is selected or the selection is of another type, so callers must test the
// result.
TVelmoraInstrument* TSampleProcessor::SelectedInstrument() const {
  return dynamic_cast<TVelmoraInstrument*>(mpSong->SelectedInstrument());
}

TSample* TSampleProcessor::SelectedSample() const {
  return dynamic_cast<TSample*>(mpSong->SelectedSample());
}

// Two cases override the undo switch: an edit of the data's length on a sample with slice markers,
// whose changes are recorded regardless of the switch, and a paste that fills a missing or empty
// sample.
bool TSampleProcessor::NeedsForcedSnapshot(const TSample* sample, TSampleOperation kind) const {
  if (IsStructuralOperation(kind) && sample && sample->SliceMarkers().MarkerCount() > 0) {
    return true;
  }
  return kind == kSamplePaste && SampleClipboardHasContent() &&
         (!sample || !sample->HasSampleData());
}

bool TSampleProcessor::UndoWanted(const TSample* sample, TSampleOperation kind) const {
  return SampleEditorUndoIsOn() || NeedsForcedSnapshot(sample, kind);
}

// With 1000 frames and a bare cursor at {500, 500}, a reverse gets {0, 1000} and both channels,
// while a paste keeps the cursor. A negative empty range is no cursor, so even a paste then takes
// the whole sample.
void TSampleProcessor::PrepareSelection(TSampleOperation kind) {
  TSample* pSample = SelectedSample();
  if (!pSample) {
    return;
  }
  const TRange<int> selection = pSample->SelectionRange();
  const bool cursorOnly = selection.mMin == selection.mMax && selection.mMin >= 0;
  if (selection.mMin < selection.mMax ||
      ((kind == kSamplePaste || kind == kSampleInsertSilence) && cursorOnly)) {
    return;
  }
  pSample->SetSelectionRange(TRange<int>{0, pSample->FrameCount()});
  pSample->SetSelectedChannel(TAudioTypes::kChannelLeftAndRight);
  if (mpView) {
    mpView->Invalidate();
  }
}

// A selection read from a document may lie partly outside the data; the
// workers write only inside it.
void TSampleProcessor::ClampSelectionToData(TSample& sample) {
  const TRange<int> selection = sample.SelectionRange();
  const int frames = sample.FrameCount();
  const int first = std::clamp(selection.mMin, 0, frames);
  // The end is clamped from the new start upward, so the range never turns around. With 1000
  // frames, {-5, 2000} becomes {0, 1000} and {1500, 1800} becomes the empty {1000, 1000}.
  const TRange<int> clamped{first, std::clamp(selection.mMax, first, frames)};
  if (clamped != selection) {
    sample.SetSelectionRange(clamped);
  }
}

// The sample is passed by reference because a paste may replace a null pointer with a newly
// inserted sample. For other kinds null can pass; Process and the copy workers deal with it.
bool TSampleProcessor::PassesGuards(TSampleOperation kind, TSample*& sample) {
  if (kind == kSamplePaste) {
    if (!SampleClipboardHasContent() || (sample && sample->IsAlias())) {
      return false;
    }
    if (!sample) {
      TVelmoraInstrument* pInstrument = SelectedInstrument();
      if (!pInstrument) {
        return false;
      }
      TInstrumentSampleGenerator& generator = pInstrument->SampleGenerator();
      // The new sample is appended and selected at once, so that the selected indexes Process
      // reads afterwards point at it.
      generator.InsertSample(generator.SampleCount(), false, false, 0);
      generator.SetSelectedSampleIndex(generator.SampleCount() - 1);
      sample = generator.SelectedSample();
    }
    return sample != nullptr;
  }
  // These two copies leave the source as it is, so an alias is accepted here.
  if (kind == kSampleCopy || kind == kSampleCopyIntoNewInstrument) {
    return true;
  }
  if (sample && sample->IsAlias()) {
    return false;
  }
  // An instrument whose generator is sliced takes no further sample this way.
  if (kind == kSampleCopyIntoNewSample) {
    const TVelmoraInstrument* pInstrument = SelectedInstrument();
    return !pInstrument || !pInstrument->SampleGenerator().IsSliced();
  }
  return true;
}

void TSampleProcessor::Process(TSampleOperation kind) {
  if (!IsAvailable(kind)) {
    return;
  }
  // Opened before everything else and therefore closed last, so a sample added by the guards and
  // the edit itself fall into the same step.
  TUndoManeuverScope step(mpSong.Get());
  TBusyCursor busyCursor;
  // The former value is put back rather than false, so a nested call does not clear the flag of
  // the outer one; the scope exit also covers the early returns and exceptions.
  const bool wasProcessing = mProcessing;
  mProcessing = true;
  TScopeExit restoreProcessing([this, wasProcessing] { mProcessing = wasProcessing; });
  // Named before the first undoable change: a paste may add a sample first.
  NameUndoStep(*mpSong, kind);

  TSample* pSample = SelectedSample();
  if (!PassesGuards(kind, pSample)) {
    return;
  }
  PrepareSelection(kind);
  // Read only after the guards, since a paste may just have added and selected a sample.
  const int instrumentIndex = mpSong->SelectedInstrumentIndex();
  const int sampleIndex = mpSong->SelectedSampleIndex();
  try {
    // Copies are tested before the null check because their workers receive the pointer and handle
    // a missing sample themselves.
    if (IsCopyOperation(kind)) {
      RunCopyOperation(kind);
    } else if (!pSample) {
      return;
    } else if (IsRangeOperation(kind)) {
      if (pSample->HasSampleData()) {
        RunRangeOperation(kind, *pSample);
      }
    } else if (IsStructuralOperation(kind)) {
      RunStructuralOperation(kind, *pSample, instrumentIndex, sampleIndex);
    }
  } catch (const TOutOfMemoryException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
  }
}

// Needs a sample with data. When the worker refuses, the record is dropped uncommitted and the
// sample is not marked as modified.
void TSampleProcessor::RunRangeOperation(TSampleOperation kind, TSample& sample) {
  ClampSelectionToData(sample);
  TPtr<TActionRecord> pRecord(new TActionRecord());
  if (UndoWanted(&sample, kind)) {
    ShowSampleMessage(u"Generating undo data...");
    pRecord->SetUndoState(RangeSnapshot(sample, sample.SelectionRange()));
  }
  ShowSampleMessage(u"Processing sample...");
  if (RunWorker(kind, sample) == TOutcome::kDone) {
    const TRange<int> selection = sample.SelectionRange();
    if (NeedsQuantization(kind)) {
      ShowSampleMessage(u"Quantizing sample data...");
      // The selection's end is exclusive and the quantizer's is inclusive: {100, 200} covers
      // frames 100 to 199.
      QuantizeToBitDepth(sample, TRange<int>{selection.mMin, selection.mMax - 1});
    }
    // Comes after quantizing, so the overview is built from the final values, and before the redo
    // snapshot, so that the snapshot sees the new bit depth.
    FinishEdit(sample, ProducesFloatData(kind) ? 32 : sample.Buffer()->BitDepth());
    if (pRecord->UndoState()) {
      pRecord->SetRedoState(RangeSnapshot(sample, sample.SelectionRange()));
      mpSong->CommitPendingStates(pRecord.Get());
    }
  }
  ShowSampleMessage(u"Done.");
}

void TSampleProcessor::RunStructuralOperation(TSampleOperation kind, TSample& sample,
                                              int instrumentIndex, int sampleIndex) {
  THoldCommandQueues hold(&sample);
  // A load still running is aborted before the snapshot is taken, so that it does not replace the
  // data during the edit.
  if (TInstrumentFileHandler* pHandler = InstrumentFileHandler();
      pHandler && pHandler->IsLoadingSample()) {
    pHandler->AbortSampleLoading();
  }
  // Asked once and kept, because the edit can change the answer: after a paste into an empty
  // sample the forced case no longer holds, and the second snapshot would be missing.
  const bool undo = UndoWanted(&sample, kind);
  if (undo) {
    ShowSampleMessage(u"Generating undo data...");
    CommitSnapshotBefore(instrumentIndex, sampleIndex);
  }
  ShowSampleMessage(u"Processing sample...");
  const bool hasData = sample.HasSampleData();
  switch (kind) {
    case kSampleDeleteSelection:
      if (hasData) DeleteSelection(sample);
      break;
    case kSampleCut:
      if (hasData) {
        // The copy must come first, as the deletion removes the very frames it reads.
        CopyToClipboard(sample);
        DeleteSelection(sample);
      }
      break;
    case kSamplePaste:
      if (SampleClipboardHasContent()) Paste(sample);
      break;
    case kSampleTrim:
      if (hasData) Trim(sample);
      break;
    case kSampleInsertSilence:
      if (hasData) {
        const TRange<int> selection = sample.SelectionRange();
        InsertSilence(sample, selection.mMin < selection.mMax ? selection.Width() : 0);
      }
      break;
    default: break;
  }
  // Asked again instead of using hasData: a paste can give an empty sample its data, and
  // FinishEdit needs a buffer.
  if (sample.HasSampleData()) {
    FinishEdit(sample, sample.Buffer()->BitDepth());
  }
  if (undo) {
    CommitSnapshotAfter(instrumentIndex, sampleIndex);
  }
  ShowSampleMessage(u"Done.");
}

// Undo runs a step's records backwards, so the whole sample before the
// edit goes first as a record of its own: its frames come back after every
// recorded change of the edit, such as a file reference given back, which
// reloads or clears the data.
void TSampleProcessor::CommitSnapshotBefore(int instrumentIndex, int sampleIndex) {
  TPtr<TActionRecord> pRecord(new TActionRecord());
  pRecord->SetUndoState(new TRestoreableSampleState(mpSong.Get(), instrumentIndex, sampleIndex));
  pRecord->SetRedoState(new TVoidRestoreableSampleState());
  mpSong->CommitPendingStates(pRecord.Get());
}

// The counterpart of CommitSnapshotBefore: redo reaches this record last and puts the finished
// sample back, while undo finds an empty state here. Both take the same indexes, so they address
// the same sample even if the edit moves the selection.
void TSampleProcessor::CommitSnapshotAfter(int instrumentIndex, int sampleIndex) {
  TPtr<TActionRecord> pRecord(new TActionRecord());
  pRecord->SetUndoState(new TVoidRestoreableSampleState());
  pRecord->SetRedoState(new TRestoreableSampleState(mpSong.Get(), instrumentIndex, sampleIndex));
  mpSong->CommitPendingStates(pRecord.Get());
}

void TSampleProcessor::RunCopyOperation(TSampleOperation kind) {
  TSample* pSample = SelectedSample();
  switch (kind) {
    case kSampleCopy:
      if (pSample) CopyToClipboard(*pSample);
      break;
    case kSampleCopyIntoNewSample: CopyIntoNewSample(pSample); break;
    case kSampleCopyIntoNewInstrument: CopyIntoNewInstrument(pSample); break;
    default: break;
  }
}

// Requires a buffer and must follow the last write to the data, since it rebuilds the whole
// overview from it.
void TSampleProcessor::FinishEdit(TSample& sample, int bitDepth) {
  TSample::TBuffer& buffer = *sample.Buffer();
  buffer.SetFormatModified(bitDepth, buffer.SampleRate());
  sample.MarkFileReferenceModified();
  sample.SetModified();
  sample.RebuildOverview();
}

// ---- adjust volume and draw

TRestorableState* TSampleProcessor::RangeSnapshot(TSample& sample, const TRange<int>& frames) const {
  return new TRestoreableSampleRangeState(mpSong.Get(), mpSong->SelectedInstrumentIndex(),
                                          mpSong->SelectedSampleIndex(), frames, sample.SelectionRange(),
                                          sample.DisplayRange(), sample.SelectedChannel().EnumValue());
}

// Catches the memory failure itself because AdjustVolume and Draw run outside the try block in
// Process. On null they stop before a single frame has changed.
TPtr<TActionRecord> TSampleProcessor::StartRecord(TSample& sample, const TRange<int>& frames) const {
  TPtr<TActionRecord> pRecord(new TActionRecord());
  try {
    pRecord->SetUndoState(RangeSnapshot(sample, frames));
  } catch (const TOutOfMemoryException& exception) {
    ShowMessage(exception.Message(), kErrorMessage);
    return nullptr;
  }
  return pRecord;
}

void TSampleProcessor::AdjustVolume(float factor) {
  ShowSampleMessage(u"Adjusting Volume...");
  TUndoManeuverScope step(mpSong.Get());
  NameUndoStep(*mpSong, kSampleAdjustVolume);
  PrepareSelection(kSampleAdjustVolume);
  TSample* pSample = SelectedSample();
  if (!pSample || !pSample->HasSampleData() || pSample->IsAlias()) {
    return;
  }
  TSample& sample = *pSample;
  ClampSelectionToData(sample);
  const bool undo = SampleEditorUndoIsOn();
  TPtr<TActionRecord> pRecord;
  if (undo) {
    ShowSampleMessage(u"Generating undo data...");
    if (!(pRecord = StartRecord(sample, sample.SelectionRange()))) {
      return;
    }
  }
  ShowSampleMessage(u"Processing sample...");
  const TRange<int> selection = sample.SelectionRange();
  for (float* pData : TProcessedChannels(*sample.Buffer(), sample.SelectedChannel().EnumValue())) {
    for (int i = selection.mMin; i < selection.mMax; ++i) {
      // Products beyond the engine's range are clamped, so a later reduction cannot bring those
      // peaks back; only undo can. No quantizing follows, as the data is marked as 32 bits.
      pData[i] = ClampToEngineRange(pData[i] * factor);
    }
  }
  // Marked first: the redo snapshot keeps the depth.
  FinishEdit(sample, 32);
  if (undo) {
    pRecord->SetRedoState(RangeSnapshot(sample, selection));
    mpSong->CommitPendingStates(pRecord.Get());
  }
  ShowSampleMessage(u"Done.");
}

void TSampleProcessor::Draw(int channel, int first, int last, float from, float to) {
  TUndoManeuverScope step(mpSong.Get());
  NameSampleUndoStep(*mpSong, u"Draw in Sample");
  TSample* pSample = SelectedSample();
  if (!pSample || !pSample->HasSampleData() || pSample->IsAlias()) {
    return;
  }
  TSample::TBuffer& buffer = *pSample->Buffer();
  first = std::max(first, 0);
  last = std::min(last, buffer.FrameCount() - 1);
  if (channel < 0 || channel >= buffer.ChannelCount() || first > last) {
    return;
  }
  const bool undo = SampleEditorUndoIsOn();
  // The snapshot range has an exclusive end, hence the plus one; the drawing loop and the
  // quantizer use the inclusive `last`.
  const TRange<int> frames{first, last + 1};
  TPtr<TActionRecord> pRecord;
  if (undo && !(pRecord = StartRecord(*pSample, frames))) {
    return;
  }
  float* pData = buffer.ChannelData(channel);
  // Counts the frames, not the gaps between them, so the line stops one step short of `to`. Frames
  // 10 to 13 from 0 to 8 get 0, 2, 4 and 6, and a following stroke can start at frame 14 with 8
  // without repeating a value.
  const float steps = float(last - first + 1);
  for (int i = first; i <= last; ++i) {
    pData[i] = ClampToEngineRange(float(i - first) * (to - from) / steps + from);
  }
  QuantizeToBitDepth(*pSample, TRange<int>{first, last});
  if (undo) {
    // Taken before the buffer is marked below, which is enough here because the bit depth stays
    // the same.
    pRecord->SetRedoState(RangeSnapshot(*pSample, frames));
    mpSong->CommitPendingStates(pRecord.Get());
  }
  buffer.SetFormatModified(buffer.BitDepth(), buffer.SampleRate());
  pSample->MarkFileReferenceModified();
  pSample->SetModified();
  // Takes a start and a count. Only the drawn frames are refreshed, which is why FinishEdit with
  // its full rebuild is not used for a stroke.
  pSample->UpdateOverviewRange(first, last - first + 1);
}

}  // namespace velmora
