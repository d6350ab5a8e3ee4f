/*
 * Holds one sample of an instrument: its stored settings, slice markers, mapping and audio buffer,
 * together with the sample editor's view and selection. The constructor registers the members with
 * the document node, and clearing and copying work by saving one sample to memory and loading the
 * bytes into another. Slices take their name and playing settings from the generator's first
 * sample. Loop, view and selection are kept within the buffer's frame count by separate clamping
 * methods, which have to run again when the data changes. View and selection setters wrap their
 * writes in before and after notifications.
 */
#include "model/instrument/Sample.h"

#include <cmath>

#include "document/undo/ActionRecord.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "foundation/text/Exceptions.h"
#include "foundation/text/ValueText.h"
#include "model/devices/presets/PresetLibraries.h"
#include "model/instrument/InstrumentFileHandler.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/SampleFileAccess.h"

namespace velmora {

namespace {

// Shared by the library list and the user's folder, so both look under the same name.
const char16_t kPresetFolder[] = u"Samples";

// v clamped into [lo, hi], the upper bound tested first.
int Clamp(int v, int lo, int hi) { return v > hi ? hi : (v < lo ? lo : v); }

}  // namespace

// ---- text forms of the reference's date and time

void ValueToText(const TDate& value, TString& text) { text = DateToString(value); }

void ValueToText(const TDayTime& value, TString& text) { text = DayTimeToString(value); }

bool TextToValue(const TString& text, TDate& value) { return StringToDate(value, text); }

bool TextToValue(const TString& text, TDayTime& value) { return StringToDayTime(value, text); }

// ---- construction

TSample::TSample()
    : mpSliceMarkers(new TSampleSliceMarkerList()),
      mpMapping(new TSampleSplitMapping()),
      mpBuffer(new TMasterBuffer()) {
  // Only registered members take part in saving and loading, and so in ClearSample and CopySample:
  // a new setting has to be added here to be carried along.
  VELMORA_ADD_MEMBER(mName, kMemberStored);
  VELMORA_ADD_MEMBER(mFileName, kMemberStored);
  VELMORA_ADD_MEMBER(mFileModificationDate, kMemberStored);
  VELMORA_ADD_MEMBER(mFileModificationDayTime, kMemberStored);
  VELMORA_ADD_MEMBER(mVolume, kMemberStored);
  VELMORA_ADD_MEMBER(mPanning, kMemberStored);
  VELMORA_ADD_MEMBER(mTranspose, kMemberStored);
  VELMORA_ADD_MEMBER(mFinetune, kMemberStored);
  VELMORA_ADD_MEMBER(mBeatSyncIsActive, kMemberStored);
  VELMORA_ADD_MEMBER(mBeatSyncLines, kMemberStored);
  VELMORA_ADD_MEMBER(mOneShotTrigger, kMemberStored);
  VELMORA_ADD_MEMBER(mNewNoteAction, kMemberStored);
  VELMORA_ADD_MEMBER(mOversample, kMemberStored);
  VELMORA_ADD_MEMBER(mInterpolationMode, kMemberStored);
  VELMORA_ADD_MEMBER(mAutoSeek, kMemberStored);
  VELMORA_ADD_MEMBER(mAutoFade, kMemberStored);
  VELMORA_ADD_MEMBER(mLoopMode, kMemberStored);
  VELMORA_ADD_MEMBER(mLoopRelease, kMemberStored);
  VELMORA_ADD_MEMBER(mLoopStart, kMemberStored);
  VELMORA_ADD_MEMBER(mLoopEnd, kMemberStored);
  AddChildNode(mpSliceMarkers.Get(), MemberElementName(u"mpSliceMarkers"), kMemberStored);
  VELMORA_ADD_MEMBER(mSingleSliceTriggerEnabled, kMemberStored);
  VELMORA_ADD_MEMBER(mIsAlias, kMemberStored);
  VELMORA_ADD_MEMBER(mMuteGroupIndex, kMemberStored);
  VELMORA_ADD_MEMBER(mModulationSetIndex, kMemberStored);
  VELMORA_ADD_MEMBER(mDeviceChainIndex, kMemberStored);
  AddChildNode(mpMapping.Get(), MemberElementName(u"mpMapping"), kMemberStored);
  VELMORA_ADD_MEMBER(mDisplayStart, kMemberWritten);
  VELMORA_ADD_MEMBER(mDisplayLength, kMemberWritten);
  VELMORA_ADD_MEMBER(mSelectionRangeStart, kMemberWritten);
  VELMORA_ADD_MEMBER(mSelectionRangeEnd, kMemberWritten);
  VELMORA_ADD_MEMBER(mSelectedChannel, kMemberWritten);
  VELMORA_ADD_MEMBER(mVZoomFactor, kMemberWritten);
  // Registered under a fixed element name instead of one derived from the field, so renaming the
  // field does not affect reading.
  AddMember(&mBaseNoteLegacy, u"BaseNote", kMemberRead);
  UpdateElementName();
  // Both must run with the change itself, whatever thread makes it.
  mFileName.AddObserver(this, &TSample::OnFileNameChanged, kDeliverDirect);
  mIsAlias.AddObserver(this, &TSample::OnIsAliasChanged, kDeliverDirect);
}

// Runs while all members still exist, so the alias master is left before anything it could notify
// is destroyed.
TSample::~TSample() { StopObservingAliasMaster(); }

// ---- place and relations

TInstrumentSampleGenerator* TSample::SampleGenerator() const {
  // Null when the sample has no parent or the parent is of another type. The relations below pass
  // this on: no instrument, and false for both prehear questions.
  return dynamic_cast<TInstrumentSampleGenerator*>(ParentSkippingLists());
}

TVelmoraInstrument* TSample::Instrument() const {
  const TInstrumentSampleGenerator* pGenerator = SampleGenerator();
  return pGenerator ? pGenerator->Instrument() : nullptr;
}

bool TSample::InPrehearInstrument() const {
  const TVelmoraInstrument* pInstrument = Instrument();
  return pInstrument && pInstrument->IsPrehearInstrument();
}

bool TSample::InSecondPrehearInstrument() const {
  const TVelmoraInstrument* pInstrument = Instrument();
  return pInstrument && pInstrument->IsSecondPrehearInstrument();
}

bool TSample::HasSampleData() const { return mpBuffer->FrameCount() > 0; }

int TSample::FrameCount() const { return mpBuffer->FrameCount(); }

// ---- edits

void TSample::ClearSample() {
  // Loads the saved form of a newly made sample into this one, so the defaults stay defined in one
  // place and pointers to this object remain valid.
  SetUndoActionName(ExpandProductMacros(TString(u"Clear Sample")));
  try {
    EnsureTempFileHoldingSong();
    TPtr<TSample> pDefault(new TSample());
    TMemoryStream bytes;
    pDefault->SaveToMemory(bytes, true);
    LoadFromMemory(bytes);
  } catch (const TReadableException& exception) {
    ShowMessage(TString::Format(TString(u"Failed to clear a sample (%s)."), exception.Message()), kErrorMessage);
  }
}

void CopySample(TSample& target, TSample& source) {
  // A sample copied onto itself would only be saved and reloaded, so nothing is done, not even
  // naming an undo action.
  if (&target == &source) {
    return;
  }
  // Lasts until the function returns, so it covers the load and the index clamping after it.
  THoldCommandQueues hold(&target);
  target.SetUndoActionName(ExpandProductMacros(TString(u"Copy Sample")));
  target.EnsureTempFileHoldingSong();
  source.EnsureTempFileHoldingSong();
  // A slice's alias flag stays out of the copy: the target keeps its own.
  const bool sourceIsAlias = source.IsAlias();
  // Remembers the member's name, flags and position, so that it can be put back exactly where it
  // was.
  TDocumentNode::TRemovedMember aliasMember;
  if (sourceIsAlias) {
    aliasMember = source.RemoveMember(&source.mIsAlias);
  }
  TString error;
  bool failed = false;
  try {
    TMemoryStream bytes;
    source.SaveToMemory(bytes, true);
    target.LoadFromMemory(bytes);
  } catch (const TReadableException& exception) {
    // The failure is only noted here, because the source still has to get its alias member back
    // and the target its clamping.
    failed = true;
    error = exception.Message();
  }
  if (sourceIsAlias) {
    source.AddMember(&source.mIsAlias, aliasMember.mName, aliasMember.mFlags, aliasMember.mXmlIndex);
  }
  // The set and chain indices were copied from the source, whose instrument may have more sets or
  // chains than the target's.
  if (TInstrumentSampleGenerator* pGenerator = target.SampleGenerator()) {
    pGenerator->ClampSetAndChainIndices(target);
  }
  target.EnsureTempFile();
  if (failed) {
    ShowMessage(TString::Format(TString(u"Failed to copy a sample (%s)."), error), kErrorMessage);
  }
}

void TSample::ClampLoopToData() {
  // Without data there is no frame count to clamp to, and the loop points keep their values.
  if (!HasSampleData()) {
    return;
  }
  // Works on local copies and writes each point once at the end, so observers see no intermediate
  // values. With 100 frames, a loop of 150 .. 40 becomes 100 .. 40 and is then swapped to 40 ..
  // 100.
  const unsigned int frames = unsigned(FrameCount());
  unsigned int start = mLoopStart;
  unsigned int end = mLoopEnd;
  if (start > frames) {
    start = frames;
  }
  if (end < 1) {
    end = 1;
  } else if (end > frames) {
    end = frames;
  }
  if (start > end) {
    std::swap(start, end);
  } else if (start == end) {
    // An empty loop is widened by one frame: 0 .. 0 has already become 0 .. 1 above, and 50 .. 50
    // becomes 50 .. 51. At the end of the data there is no frame left, and both points stay at the
    // frame count.
    end = start + 1;
    if (end > frames) {
      start = frames;
      end = frames;
    }
  }
  mLoopStart = start;
  mLoopEnd = end;
}

// ---- slices

void TSample::InitializeAsSlice() {
  // The observer of this flag is delivered directly, so its work is done before the frame count is
  // read for the loop end below.
  mIsAlias = true;
  UpdateSliceName();
  const TInstrumentSampleGenerator* pGenerator = SampleGenerator();
  // The first sample has no other to take settings from and keeps its own, as does a sample
  // without a generator.
  if (pGenerator && pGenerator->SampleCount() > 0 && pGenerator->Sample(0) != this) {
    TSample& first = *pGenerator->Sample(0);
    mInterpolationMode.SetValue(first.mInterpolationMode.Value());
    mNewNoteAction.SetValue(first.mNewNoteAction.Value());
    mVolume = first.mVolume.Value();
    mPanning = first.mPanning.Value();
    mTranspose = first.mTranspose.Value();
    mFinetune = first.mFinetune.Value();
    mAutoSeek = first.mAutoSeek.Value();
    mAutoFade = first.mAutoFade.Value();
    mLoopMode.SetValue(first.mLoopMode.Value());
    mLoopRelease = first.mLoopRelease.Value();
  }
  // Loop mode and release come from the first sample, but its loop points refer to other data; the
  // slice loops over its whole length instead.
  mLoopStart = 0u;
  mLoopEnd = unsigned(FrameCount());
}

void TSample::UpdateSliceName() {
  const TInstrumentSampleGenerator* pGenerator = SampleGenerator();
  if (!pGenerator || pGenerator->SampleCount() == 0) {
    return;
  }
  // The index is written as two hexadecimal digits: with a first sample named "Break", the sample
  // at index 10 becomes "Break (S#0A)".
  mName = pGenerator->Sample(0)->mName.Value() + u" (S#" + IntToString(mSampleIndex, TString(u"%02X")) + u")";
}

// ---- beat sync and length

bool TSample::BeatSyncTransposeAndFinetune(int a, int b, int& transpose, int& finetune) const {
  // Set before the first return, so that callers read no shift at all whenever the answer is
  // false.
  transpose = 0;
  finetune = 0;
  if (!HasSampleData()) {
    return false;
  }
  const double target = double(mpBuffer->SampleRate()) * (double(mBeatSyncLines.Value()) * double(a)) / double(b);
  // Written as a negated comparison so that a target that is no number is refused too, as well as
  // zero and negative ones.
  if (!(target > 0.0)) {
    return false;
  }
  // The ratio keeps 32 fractional bits.
  const double exact = double(FrameCount()) / target;
  const double ratio = double(int64_t(exact * 4294967296.0)) * (1.0 / 4294967296.0);
  // Equals 12 times the base-2 logarithm of the ratio, the shift in semitones. A ratio cut down to
  // 0 gives minus infinity, which fails both range tests and returns false.
  const double t = std::log10(ratio) * 12.0 * 3.321928094887362;
  if (t >= 0.0 && t <= 120.0) {
    transpose = int(t);
    // Finetune is the fraction of a semitone in 128ths. Data 1.5 times as long as the target gives
    // about 7.02: transpose 7, finetune 2.
    finetune = int((t - std::floor(t)) * 128.0);
    return true;
  }
  if (t >= -120.0 && t < 0.0) {
    // The cast truncates towards zero, so both parts are negative or zero. A ratio of 0.9 gives
    // about -1.82: transpose -1, finetune -105. Rounding down with floor, as above, would not
    // match this transpose.
    transpose = int(t);
    finetune = int((t - double(transpose)) * 128.0);
    return true;
  }
  return false;
}

float GuessBeatCount(double seconds) {
  if (seconds < 1.5) {
    return 0.0f;
  }
  if (seconds < 3.0) {
    return 4.0f;
  }
  // Takes the smallest count that makes a beat shorter than 0.75 seconds. For 10 seconds, 8 beats
  // would last 1.25 seconds each and 16 last 0.625, so the guess is 16. From 24 seconds on even 32
  // beats are too slow, and 0 means no guess.
  for (const float beats : {4.0f, 8.0f, 16.0f, 32.0f}) {
    if (seconds / beats < 0.75) {
      return beats;
    }
  }
  return 0.0f;
}

int TSample::DurationInLines(int linesPerBeat) const {
  if (!HasSampleData() || mpBuffer->SampleRate() <= 0) {
    return -1;
  }
  const float beats = GuessBeatCount(double(FrameCount()) / double(mpBuffer->SampleRate()));
  // An exact comparison is enough, since 0 is returned as a literal and not computed.
  if (beats == 0.0f) {
    return -1;
  }
  // Adding a half before the cast rounds to the nearest line: 16 beats at 4 lines per beat are 64
  // lines.
  return int16_t(int(float(linesPerBeat) * beats + 0.5f));
}

// ---- sample editor state

TRange<int> TSample::DisplayRange() const { return TRange<int>{mDisplayStart, mDisplayStart + mDisplayLength}; }

int TSample::ClampedDisplayStart(int frame) const {
  // The last start still shows a full window: with 1000 frames and a length of 200 it is 800. The
  // limit depends on the current length, so the order of setting start and length matters.
  return Clamp(frame, 0, std::max(FrameCount() - mDisplayLength, 0));
}

// At least one frame, also without data, so the length is never zero after clamping.
int TSample::ClampedDisplayLength(int frames) const { return Clamp(frames, 1, std::max(FrameCount(), 1)); }

void TSample::SetDisplayValue(TObservableBaseType<int>& value, int clamped) {
  // An unchanged value returns before any notification, so repeated calls do not trigger redraws.
  if (clamped == value) {
    return;
  }
  // A range being set notifies once around both of its values.
  if (!mSettingDisplayRange) {
    mDisplayChanged.NotifyBeforeChange();
  }
  value = clamped;
  if (!mSettingDisplayRange) {
    mDisplayChanged.NotifyAfterChange();
  }
}

void TSample::SetDisplayStart(int frame) { SetDisplayValue(mDisplayStart, ClampedDisplayStart(frame)); }

void TSample::SetDisplayLength(int frames) { SetDisplayValue(mDisplayLength, ClampedDisplayLength(frames)); }

void TSample::SetDisplayRange(const TRange<int>& range) {
  const int length = range.mMax - range.mMin;
  if (range.mMin == mDisplayStart && length == mDisplayLength) {
    return;
  }
  // Reached when an observer of the notifications below sets a range in turn; that nested call is
  // dropped.
  if (mSettingDisplayRange) {
    return;
  }
  mSettingDisplayRange = true;
  mDisplayChanged.NotifyBeforeChange();
  // The start is clamped by the length: a growing range takes its start
  // first, a shrinking one its length.
  if (mDisplayLength < length) {
    SetDisplayStart(range.mMin);
    SetDisplayLength(length);
  } else {
    // Going from 0 .. 1000 to 800 .. 1000 in 1000 frames, the start would be clamped to 0 under
    // the old length; with the length at 200 first, 800 is allowed.
    SetDisplayLength(length);
    SetDisplayStart(range.mMin);
  }
  mDisplayChanged.NotifyAfterChange();
  // Cleared only after the last notification, so that observers called by it are still kept from
  // nesting.
  mSettingDisplayRange = false;
}

TRange<int> TSample::SelectionRange() const { return TRange<int>{mSelectionRangeStart, mSelectionRangeEnd}; }

void TSample::ClampSelection() {
  const int frames = FrameCount();
  // The start goes first because it is the lower bound for the end. With 100 frames, 120 .. 150
  // becomes the empty range 100 .. 100. Notifying is left to the callers.
  mSelectionRangeStart = Clamp(mSelectionRangeStart, 0, frames);
  mSelectionRangeEnd = Clamp(mSelectionRangeEnd, mSelectionRangeStart, frames);
}

void TSample::SetSelectionStart(int frame) {
  mSelectionChanged.NotifyBeforeChange();
  // A start moved past the end turns the selection around instead of emptying it: 10 .. 20 with a
  // start of 30 becomes 20 .. 30.
  if (mSelectionRangeEnd < frame) {
    mSelectionRangeStart = mSelectionRangeEnd.Value();
    mSelectionRangeEnd = frame;
  } else {
    mSelectionRangeStart = frame;
  }
  ClampSelection();
  mSelectionChanged.NotifyAfterChange();
}

void TSample::SetSelectionEnd(int frame) {
  mSelectionChanged.NotifyBeforeChange();
  // The mirror case: 10 .. 20 with an end of 5 becomes 5 .. 10.
  if (frame < mSelectionRangeStart) {
    mSelectionRangeEnd = mSelectionRangeStart.Value();
    mSelectionRangeStart = frame;
  } else {
    mSelectionRangeEnd = frame;
  }
  ClampSelection();
  mSelectionChanged.NotifyAfterChange();
}

void TSample::SetSelectionRange(const TRange<int>& range) {
  mSelectionChanged.NotifyBeforeChange();
  mSelectionRangeStart = range.mMin;
  mSelectionRangeEnd = range.mMax;
  // -1 marks no selection and must survive: clamping would turn -1 .. -1 into 0 .. 0, an empty
  // selection at the first frame.
  if (range.mMin != -1 && range.mMax != -1) {
    ClampSelection();
  }
  mSelectionChanged.NotifyAfterChange();
}

void TSample::SetSelectedChannel(TAudioTypes::TChannelMixMode channel) {
  if (mSelectedChannel.EnumValue() == channel) {
    return;
  }
  mSelectionChanged.NotifyBeforeChange();
  mSelectedChannel.SetEnumValue(channel);
  mSelectionChanged.NotifyAfterChange();
}

void TSample::SetVZoomFactor(float factor) {
  mDisplayChanged.NotifyBeforeChange();
  mVZoomFactor = factor;
  mDisplayChanged.NotifyAfterChange();
}

void TSample::ResetDisplayAndSelection() {
  mDisplayChanged.NotifyBeforeChange();
  // Writes the members directly and not through the setters, so the whole reset is a single
  // display notification, which also stands for the selection.
  mDisplayStart = 0;
  mDisplayLength = FrameCount();
  mVZoomFactor = 1.0f;
  mSelectionRangeStart = -1;
  mSelectionRangeEnd = -1;
  mSelectedChannel.SetEnumValue(TAudioTypes::kChannelLeftAndRight);
  mDisplayChanged.NotifyAfterChange();
}

void TSample::ClampDisplayAndSelection() {
  mDisplayChanged.NotifyBeforeChange();
  const int frames = FrameCount();
  // The length goes first, since the start is clamped by it. When data shrinks to 300 frames under
  // a view of 400 from 500, the length becomes 300 and the start 0.
  mDisplayLength = ClampedDisplayLength(mDisplayLength);
  mDisplayStart = ClampedDisplayStart(mDisplayStart);
  if (mDisplayStart + mDisplayLength > frames) {
    // Never before the first frame, also when the data is shorter than
    // the shortest display.
    mDisplayStart = std::max(frames - mDisplayLength, 0);
  }
  // Puts a reversed selection in order first; ClampSelection would otherwise pull its end up to
  // the start and leave it empty.
  if (mSelectionRangeEnd < mSelectionRangeStart) {
    const int start = mSelectionRangeStart;
    mSelectionRangeStart = mSelectionRangeEnd.Value();
    mSelectionRangeEnd = start;
  }
  if (mSelectionRangeStart != -1 && mSelectionRangeEnd != -1) {
    ClampSelection();
  }
  mDisplayChanged.NotifyAfterChange();
}

// ---- preset document

TString TSample::PresetTypeName() const { return TString(u"Sample"); }

TList<TPresetDocumentNode::TPresetLibrary> TSample::PresetLibraries() const {
  return PresetLibrariesFor(TString(kPresetFolder));
}

TDirectory TSample::UserPresetFolder() const { return UserPresetFolderFor(TString(kPresetFolder)); }

TString TSample::PresetFileWildcard() const {
  // Depends on the current buffer: FLAC where it can hold the rate and bit depth, WAV otherwise.
  // The list of wildcards below does not look at the buffer.
  return FlacCanHoldSampleData(mpBuffer->SampleRate(), mpBuffer->BitDepth()) ? TString(u"*.flac")
                                                                              : TString(u"*.wav");
}

TStringList TSample::PresetFileWildcards() const { return LoadWildcardsForKind(TInstrumentFileHandler::kSampleFile); }

bool TSample::SavePresetFile(const TString& path) {
  TInstrumentSampleGenerator* generator = SampleGenerator();
  // False without a generator, and an empty result from the selected call counts as a failed save
  // as well.
  return generator &&
         generator->WithSampleSelected(SampleIndex(), path, &TInstrumentFileHandler::SaveSampleFile)
             .value_or(false);
}

}  // namespace velmora
