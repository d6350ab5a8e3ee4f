/*
 * Keeps the automation curves of one track in one pattern and ties each to a device parameter
 * through plain indices, looked up in the song's track chain when needed. A change to a curve
 * travels upward: the curve notifies its envelope, the envelope fires an event with its place, and
 * the automation turns that into its own changed event. Adds and removals come from the list's
 * notifications, so code that edits the list gets those events without firing them. Track and
 * pattern indices are cached in both classes, and the automation has to push each new value down
 * to its envelopes.
 */
#include "model/song/PatternTrackAutomation.h"

#include <vector>

#include "document/undo/ActionRecord.h"
#include "foundation/files/File.h"
#include "model/devices/FilterDevice.h"
#include "model/devices/FilterDeviceContainer.h"
#include "model/devices/FilterDeviceParameter.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/song/Pattern.h"
#include "model/song/SequencerTrack.h"
#include "model/song/SongAccess.h"

namespace velmora {

namespace {

// Envelope times count 1/256 of a line.
constexpr int kTicksPerLine = 256;
// The older format stored values 0 .. 128.
constexpr int kLegacyValueRange = 128;

// The chain of the song's track at the index; null outside the song.
TFilterDeviceContainer* TrackChain(const TSongAccess* song, int trackIndex) {
  // An index of -1, which an envelope without a track reports, is caught here before it reaches
  // the song.
  if (!song || trackIndex < 0 || trackIndex >= song->TrackCount()) {
    return nullptr;
  }
  return song->SequencerTrack(trackIndex)->TrackDeviceChain();
}

}  // namespace

// ---- events

TPatternTrackEnvelopeContentChangedObservable::TPatternTrackEnvelopeContentChangedObservable(
    int patternIndex, int trackIndex, int deviceIndex, int parameterIndex,
    TPatternTrackEnvelope* envelope, const TPtr<TEnvelopeData>& data)
    : mPatternIndex(patternIndex),
      mTrackIndex(trackIndex),
      mDeviceIndex(deviceIndex),
      mParameterIndex(parameterIndex),
      mEnvelope(envelope),
      mpData(data) {}

TPatternTrackEnvelopeContentChangedObservable::~TPatternTrackEnvelopeContentChangedObservable() =
    default;

TTrackAutomationEventObservable::TTrackAutomationEventObservable(int trackIndex, int patternIndex,
                                                                 TPatternTrackEnvelope* envelope,
                                                                 TFilterDeviceParameter* parameter)
    : mTrackIndex(trackIndex),
      mPatternIndex(patternIndex),
      mEnvelope(envelope),
      mpParameter(parameter) {}

TTrackAutomationEventObservable::~TTrackAutomationEventObservable() = default;

// ---- envelope

TPatternTrackEnvelope::TPatternTrackEnvelope()
    : mDeviceIndex(-1), mParameterIndex(-1), mpEnvelope(new TEnvelope()) {
  VELMORA_ADD_MEMBER(mDeviceIndex, kMemberStored);
  VELMORA_ADD_MEMBER(mParameterIndex, kMemberStored);
  AddChildNode(mpEnvelope.Get(), MemberElementName(u"mpEnvelope"), kMemberStored);
  // Linear is only the starting mode. The longer constructor and the legacy readers put their own
  // mode or points over it.
  mpEnvelope->PlayModeObservable().SetEnumValue(TEnvelope::kLinear);
  // The observer is attached in the base constructor, so the settings and points that the
  // delegating constructor applies afterwards already pass through EnvelopePointsChanged.
  mpEnvelope->ContentChangedObservable().AddObserver(
      this, &TPatternTrackEnvelope::EnvelopePointsChanged, kDeliverDirect);
  UpdateElementName();
}

TPatternTrackEnvelope::TPatternTrackEnvelope(int deviceIndex, int parameterIndex, int playMode,
                                             int polarity, float valueQuantum, int timeQuantum,
                                             const TEnvelopePointList& points, int numberOfLines)
    : TPatternTrackEnvelope() {
  mDeviceIndex = deviceIndex;
  mParameterIndex = parameterIndex;
  mpEnvelope->PlayModeObservable().SetValue(playMode);
  mpEnvelope->PolarityObservable().SetValue(polarity);
  mpEnvelope->SetValueQuantum(valueQuantum);
  mpEnvelope->SetTimeQuantum(timeQuantum);
  // The curve's length is in ticks: 64 lines give 64 * 256 = 16384.
  mpEnvelope->LengthObservable() = numberOfLines * kTicksPerLine;
  for (const TEnvelopePoint& point : points) {
    mpEnvelope->AddPoint(point.mTime, point.mValue);
  }
}

TPatternTrackEnvelope::~TPatternTrackEnvelope() { DetachAll(); }

TPatternTrackAutomation* TPatternTrackEnvelope::Automation() const {
  // The direct parent is the list node, so lists are skipped to reach the automation. The cast
  // yields null for an envelope that has no parent or sits under another kind of node.
  return dynamic_cast<TPatternTrackAutomation*>(ParentSkippingLists());
}

int TPatternTrackEnvelope::TrackIndex() const {
  // The cached value wins over the owner's, and -1 means it is not set. Removal does not clear the
  // cache, so an envelope taken out of its automation still reports the track it came from.
  if (mTrackIndex != -1) {
    return mTrackIndex;
  }
  const TPatternTrackAutomation* pAutomation = Automation();
  return pAutomation ? pAutomation->TrackIndex() : -1;
}

int TPatternTrackEnvelope::PatternIndex() const {
  if (mPatternIndex != -1) {
    return mPatternIndex;
  }
  const TPatternTrackAutomation* pAutomation = Automation();
  return pAutomation ? pAutomation->PatternIndex() : -1;
}

TFilterDevice* TPatternTrackEnvelope::ResolvedDevice(const TSongAccess* song) const {
  // A default-constructed envelope has -1 for both indices and resolves to nothing. A bad track
  // index is left to TrackChain, which returns null for it.
  if (ParameterIndex() == -1 || DeviceIndex() < 0) {
    return nullptr;
  }
  const TFilterDeviceContainer* pChain = TrackChain(song, TrackIndex());
  return pChain ? pChain->Device(DeviceIndex()) : nullptr;
}

TFilterDeviceParameter* TPatternTrackEnvelope::ResolvedParameter(const TSongAccess* song) const {
  const TFilterDevice* pDevice = ResolvedDevice(song);
  const int index = ParameterIndex();
  // The stored index is checked against the device found now, since the device at that place need
  // not have as many parameters as the one the envelope was made for.
  return (pDevice && index >= 0 && index < pDevice->ParameterCount()) ? pDevice->Parameter(index)
                                                                      : nullptr;
}

TFilterDevice* TPatternTrackEnvelope::ResolvedDevice() const {
  return ResolvedDevice(TSongAccess::Of(this));
}

TFilterDeviceParameter* TPatternTrackEnvelope::ResolvedParameter() const {
  return ResolvedParameter(TSongAccess::Of(this));
}

void TPatternTrackEnvelope::SetNumberOfLines(int count) {
  // The scope must be opened before the length is assigned. It lasts to the end of the function
  // and so covers the assignment.
  TSuspendUndoScope suspend(DocumentRoot());
  mpEnvelope->LengthObservable() = count * kTicksPerLine;
}

void TPatternTrackEnvelope::EnvelopePointsChanged(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TEnvelopeContentChangedObservable*>(sender);
  if (!IsChangeKind(kind) || !pEvent) {
    return;
  }
  // The indices are read at the moment of firing, so an event carries the place the envelope has
  // then, not the one it was created with.
  FireEvent<TPatternTrackEnvelopeContentChangedObservable>(mContentChanged, kind, PatternIndex(),
                                                           TrackIndex(), DeviceIndex(),
                                                           ParameterIndex(), this, pEvent->Data());
}

void TPatternTrackEnvelope::ReadLegacy(TFile& file, int trackIndex, int patternIndex,
                                       int numberOfLines) {
  // The place is set before any tag is read, so both the current and the older branch leave the
  // envelope with it, even while it has no parent to ask.
  mTrackIndex = trackIndex;
  mPatternIndex = patternIndex;
  // On a mismatch the older reader tries its own tags on the same file, which relies on a failed
  // match leaving the read position where it was.
  if (!ReadAndMatchChunkTag("TrackEnvelope03", file)) {
    ReadLegacyOld(file, numberOfLines);
    return;
  }
  // The indices go into locals and reach the members only after the points are read. A read that
  // throws leaves the envelope's device and parameter as they were.
  int32_t device = -1;
  int32_t parameter = -1;
  file.ReadInt32(device);
  file.ReadInt32(parameter);
  mpEnvelope->ReplacePoints(file, kTicksPerLine);
  mDeviceIndex = device;
  mParameterIndex = parameter;
}

void TPatternTrackEnvelope::ReadLegacyOld(TFile& file, int numberOfLines) {
  // Three layouts share the rest of this method and differ in the number of values: a chunk with
  // neither tag has 256, the 02 tag is followed by a stored count, and the 01 tag means one value
  // per line.
  int32_t count = 256;
  if (ReadAndMatchChunkTag("TrackEnvelope02", file)) {
    file.ReadInt32(count);
  } else if (ReadAndMatchChunkTag("TrackEnvelope01", file)) {
    count = numberOfLines;
  }
  uint8_t mode = 0;
  file.ReadByte(mode);
  int32_t device = -1;
  int32_t parameter = -1;
  file.ReadInt32(device);
  file.ReadInt32(parameter);
  // A count the file cannot hold is refused before anything is made of it.
  if (count < 0 || count > file.BytesLeft()) {
    ThrowUnexpectedEndOfFile();
  }
  // Each value takes one byte, which is why the count can be compared directly with the bytes
  // left. A count of zero passes and gives an empty buffer.
  std::vector<uint8_t> values(static_cast<size_t>(count));
  file.ReadByteArray(values.data(), count);
  // Mode 1 becomes points and 2 becomes curve. Every other byte, 0 included, falls back to linear.
  const int playMode =
      mode == 1 ? TEnvelope::kPoints : (mode == 2 ? TEnvelope::kCurve : TEnvelope::kLinear);
  // The number of values and the number of lines are passed separately because they can differ,
  // for example 256 stored values for a pattern of 64 lines.
  mpEnvelope->SetPoints(numberOfLines, values.data(), count, playMode, kLegacyValueRange,
                        kTicksPerLine);
  // The first device's parameters were renumbered since.
  if (device == 0) {
    // Only 8, 10 and 12 change, to 0, 2 and 1. The nested choice tests the old number once, so a
    // result is not mapped again. Parameter 12 of device 0 becomes 1, while 12 of device 3 stays
    // 12.
    parameter = parameter == 8 ? 0 : (parameter == 10 ? 2 : (parameter == 12 ? 1 : parameter));
  }
  mDeviceIndex = device;
  mParameterIndex = parameter;
}

// ---- automation

TPatternTrackAutomation::TPatternTrackAutomation()
    : mpEnvelopes(new TDocumentList<TPatternTrackEnvelope>()) {
  // Items are named after their class.
  TList<TString> classes;
  classes.Append(TString(u"TPatternTrackEnvelope"));
  TList<TString> elements;
  // The element name is derived from the class name just added, which keeps the two lists paired
  // entry for entry.
  elements.Append(XmlElementNameFromClassName(classes.First()));
  mpEnvelopes->SetTypeNames(classes, elements);
  AddChildNode(mpEnvelopes.Get(), MemberElementName(u"mpEnvelopes"), kMemberStored);
  // Observing the list rather than hooking AddEnvelope and RemoveEnvelope means that direct Append
  // and Erase calls elsewhere in this class are reported too.
  mpEnvelopes->AddedObservable().AddObserver(this, &TPatternTrackAutomation::EnvelopeAdded,
                                             kDeliverDirect);
  mpEnvelopes->RemovedObservable().AddObserver(this, &TPatternTrackAutomation::EnvelopeRemoved,
                                               kDeliverDirect);
  UpdateElementName();
}

TPatternTrackAutomation::~TPatternTrackAutomation() {
  // Envelopes are reference counted and can outlive this object, so the delegates that
  // EnvelopeAdded attached have to come off before it goes.
  for (int i = 0; i < EnvelopeCount(); ++i) {
    ObserveDirect(Envelope(i)->ContentChangedObservable(),
                  TObserverDelegate(this, &TPatternTrackAutomation::EnvelopeContentChanged), false);
  }
  DetachAll();
}

// Envelopes are scanned in list order. If two share a device and parameter, the later one is
// reached only after the first is gone.
int TPatternTrackAutomation::FindEnvelopeIndex(int deviceIndex, int parameterIndex) const {
  for (int i = 0; i < EnvelopeCount(); ++i) {
    const TPatternTrackEnvelope* pEnvelope = Envelope(i);
    if (pEnvelope->DeviceIndex() == deviceIndex && pEnvelope->ParameterIndex() == parameterIndex) {
      return i;
    }
  }
  return EnvelopeCount();
}

bool TPatternTrackAutomation::HasEnvelope(int deviceIndex, int parameterIndex) const {
  return FindEnvelopeIndex(deviceIndex, parameterIndex) < EnvelopeCount();
}

TPatternTrackEnvelope* TPatternTrackAutomation::FindEnvelope(int deviceIndex,
                                                             int parameterIndex) const {
  const int index = FindEnvelopeIndex(deviceIndex, parameterIndex);
  return index < EnvelopeCount() ? Envelope(index) : nullptr;
}

TPtr<TPatternTrackEnvelope> TPatternTrackAutomation::RemoveEnvelope(int deviceIndex,
                                                                    int parameterIndex) {
  const int index = FindEnvelopeIndex(deviceIndex, parameterIndex);
  if (index >= EnvelopeCount()) {
    return TPtr<TPatternTrackEnvelope>();
  }
  // This reference is taken before the erase so that the envelope survives leaving the list and
  // can be handed to the caller.
  const TPtr<TPatternTrackEnvelope> pEnvelope(Envelope(index));
  mpEnvelopes->Erase(index);
  return pEnvelope;
}

TPatternTrackEnvelope* TPatternTrackAutomation::EnvelopeForParameter(
    const TFilterDeviceParameter* parameter) const {
  // A null parameter gives a null device and then -1, so the parameter is not dereferenced below.
  // Only places are compared, not tracks: the caller must pass a parameter from this track's own
  // chain.
  const TFilterDevice* pDevice = parameter ? parameter->FindOwnerFilterDevice() : nullptr;
  const int deviceIndex = pDevice ? pDevice->IndexInContainer() : -1;
  if (deviceIndex < 0) {
    return nullptr;
  }
  return FindEnvelope(deviceIndex, parameter->ParameterIndex());
}

bool TPatternTrackAutomation::HasEnvelopeForParameter(
    const TFilterDeviceParameter* parameter) const {
  return EnvelopeForParameter(parameter) != nullptr;
}

TPatternTrackEnvelope* TPatternTrackAutomation::CreateEnvelope(int deviceIndex, int parameterIndex,
                                                               int polarity, float valueQuantum,
                                                               int timeQuantum,
                                                               const TEnvelopePointList& points) {
  // No search for an existing envelope happens here. A caller that wants one per parameter has to
  // check with HasEnvelope first.
  const TPtr<TPatternTrackEnvelope> pEnvelope(
      new TPatternTrackEnvelope(deviceIndex, parameterIndex, TEnvelope::kPoints, polarity,
                                valueQuantum, timeQuantum, points, mNumberOfLines));
  AddEnvelope(pEnvelope.Get());
  return pEnvelope.Get();
}

TPatternTrackEnvelope* TPatternTrackAutomation::CreateEnvelopeFor(
    int deviceIndex, int parameterIndex, const TFilterDeviceParameter& parameter,
    const TEnvelopePointList& points) {
  return CreateEnvelope(deviceIndex, parameterIndex,
                        parameter.Bipolar() ? TEnvelope::kBipolar : TEnvelope::kUnipolar,
                        parameter.RelativeValueStep(), parameter.EnvelopeResolution(), points);
}

void TPatternTrackAutomation::AddEnvelope(TPatternTrackEnvelope* envelope) {
  // The caches must be filled before the append. The list notifies before the change as well, and
  // EnvelopeAdded sets them only afterwards, so the first event would otherwise carry whatever the
  // envelope held, -1 for a new one.
  envelope->SetPatternIndexCache(mPatternIndex);
  envelope->SetTrackIndexCache(mTrackIndex);
  mpEnvelopes->Append(envelope);
}

void TPatternTrackAutomation::DeleteAllEnvelopes() {
  // Erasing one by one gives observers a removal event for each envelope.
  while (EnvelopeCount() > 0) {
    mpEnvelopes->Erase(0);
  }
}

void TPatternTrackAutomation::CopyEnvelopesFrom(const TPatternTrackAutomation& other) {
  if (&other == this) {
    return;
  }
  // Envelopes already here are not cleared first, so those that no source envelope maps to stay
  // untouched.
  for (int i = 0; i < other.EnvelopeCount(); ++i) {
    CopyEnvelope(*other.Envelope(i));
  }
}

void TPatternTrackAutomation::PasteEnvelopesAt(const TPatternTrackAutomation& other, int line) {
  // PasteEnvelope clears the target range before it reads the source's points, so source and
  // target must not be the same envelope.
  if (&other == this) {
    return;
  }
  for (int i = 0; i < other.EnvelopeCount(); ++i) {
    PasteEnvelope(*other.Envelope(i), line);
  }
}

int TPatternTrackAutomation::MatchingDeviceIndex(const TPatternTrackEnvelope& source,
                                                 bool& samePlace) const {
  samePlace = false;
  // The source device is resolved through the source's own song and track, the chain through this
  // automation's. A source that resolves to no device therefore matches nothing.
  const TFilterDevice* pSourceDevice = source.ResolvedDevice();
  const TFilterDeviceContainer* pChain = TrackChain(TSongAccess::Of(this), mTrackIndex);
  if (!pSourceDevice || !pChain) {
    return -1;
  }
  const TString name = pSourceDevice->DisplayName();
  // The same place counts only if the display name agrees as well; this is the one path that sets
  // samePlace.
  const TFilterDevice* pDevice = pChain->Device(source.DeviceIndex());
  if (pDevice && pDevice->DisplayName() == name) {
    samePlace = true;
    return source.DeviceIndex();
  }
  // The whole chain is searched by display name before types are considered, so a later device of
  // the same name beats an earlier one of the same type. With a source "Delay" at 2, a chain that
  // has "Reverb" at 2 and "Delay" at 4 gives 4, with samePlace false.
  for (int i = 0; i < pChain->DeviceCount(); ++i) {
    if (pChain->Device(i)->DisplayName() == name) {
      return i;
    }
  }
  for (int i = 0; i < pChain->DeviceCount(); ++i) {
    if (pChain->Device(i)->DeviceTypeName() == pSourceDevice->DeviceTypeName()) {
      return i;
    }
  }
  return -1;
}

TPatternTrackEnvelope* TPatternTrackAutomation::TargetEnvelope(const TPatternTrackEnvelope& source,
                                                               bool replace) {
  if (!source.ResolvedParameter()) {
    return nullptr;
  }
  bool samePlace = false;
  const int device = MatchingDeviceIndex(source, samePlace);
  if (device == -1) {
    return nullptr;
  }
  const int parameter = source.ParameterIndex();
  TPatternTrackEnvelope* pExisting = FindEnvelope(device, parameter);
  // A paste keeps the existing envelope because its points outside the pasted range must survive.
  // A copy keeps it only at the same place, where its contents are overwritten anyway.
  if (pExisting && (samePlace || !replace)) {
    return pExisting;
  }
  if (pExisting) {
    // A copy matched at another place drops the old envelope and builds a new one. If two source
    // devices map to one device here, the envelope copied last for a parameter is the one that
    // remains.
    RemoveEnvelope(device, parameter);
  }
  const TEnvelope& curve = source.Envelope();
  // The new envelope takes the source curve's settings but no points, since CopyEnvelope and
  // PasteEnvelope each fill it in their own way.
  const TPtr<TPatternTrackEnvelope> pEnvelope(new TPatternTrackEnvelope(
      device, parameter, curve.PlayMode(), curve.Polarity(), curve.ValueQuantum(),
      curve.TimeQuantum(), TEnvelopePointList(), mNumberOfLines));
  AddEnvelope(pEnvelope.Get());
  return pEnvelope.Get();
}

void TPatternTrackAutomation::CopyEnvelope(const TPatternTrackEnvelope& source) {
  TPatternTrackEnvelope* pTarget = TargetEnvelope(source, true);
  if (!pTarget) {
    return;
  }
  pTarget->Envelope().AssignWithConversion(source.Envelope());
  // The length is set after the assignment because the source pattern may have a different number
  // of lines; the curve has to span this pattern.
  pTarget->Envelope().LengthObservable() = mNumberOfLines * kTicksPerLine;
}

void TPatternTrackAutomation::PasteEnvelope(const TPatternTrackEnvelope& source, int line) {
  TPatternTrackEnvelope* pTarget = TargetEnvelope(source, false);
  if (!pTarget) {
    return;
  }
  // The range the source covers is replaced by its points.
  TEnvelope& curve = pTarget->Envelope();
  const int start = line * kTicksPerLine;
  const int length = source.Envelope().Length();
  curve.ClearRange(start, TEnvelope::ClampTime(int64_t(start) + length - 1));
  TEnvelopePointList points;
  source.Envelope().CopyPointsTo(points);
  TEnvelopePointList shifted;
  for (const TEnvelopePoint& point : points) {
    // Points at or past the source's length are left out, because shifted they would land behind
    // the range just cleared, among points that are meant to stay.
    if (point.mTime < length) {
      shifted.Append({TEnvelope::ClampTime(int64_t(start) + point.mTime), point.mValue});
    }
  }
  curve.AddPoints(shifted);
  // The length stays that of this pattern, even when the pasted range runs past its end.
  curve.LengthObservable() = mNumberOfLines * kTicksPerLine;
}

// ---- device edits

void TPatternTrackAutomation::DeviceInserted(int index) {
  for (int i = 0; i < EnvelopeCount(); ++i) {
    TPatternTrackEnvelope* pEnvelope = Envelope(i);
    // The device that stood at the index has moved up too, so equality counts: after an insert at
    // 2, an envelope for device 2 belongs to 3 and one for device 1 stays.
    if (pEnvelope->DeviceIndex() >= index) {
      pEnvelope->SetDeviceIndex(pEnvelope->DeviceIndex() + 1);
    }
  }
}

void TPatternTrackAutomation::DeviceRemoved(int index) {
  for (int i = 0; i < EnvelopeCount();) {
    if (Envelope(i)->DeviceIndex() == index) {
      // The next envelope slides into this position, so the index does not advance after an erase.
      mpEnvelopes->Erase(i);
    } else {
      ++i;
    }
  }
  // Closing the gap has to wait until the erasing is done. With device 1 removed, envelopes of
  // device 2 become 1, and an erase after that would take them as well.
  for (int i = 0; i < EnvelopeCount(); ++i) {
    TPatternTrackEnvelope* pEnvelope = Envelope(i);
    if (pEnvelope->DeviceIndex() > index) {
      pEnvelope->SetDeviceIndex(pEnvelope->DeviceIndex() - 1);
    }
  }
}

void TPatternTrackAutomation::DevicesSwapped(int a, int b) {
  for (int i = 0; i < EnvelopeCount(); ++i) {
    TPatternTrackEnvelope* pEnvelope = Envelope(i);
    if (pEnvelope->DeviceIndex() == a) {
      pEnvelope->SetDeviceIndex(b);
    } else if (pEnvelope->DeviceIndex() == b) {
      pEnvelope->SetDeviceIndex(a);
    }
  }
}

// ---- place and length

void TPatternTrackAutomation::SetPatternIndexCache(int index, bool fixed) {
  // The flag is stored before the early return, so a call with an unchanged index still updates
  // it.
  mIndexFixed = fixed;
  if (index == mPatternIndex) {
    return;
  }
  mPatternIndex = index;
  for (int i = 0; i < EnvelopeCount(); ++i) {
    // Envelopes prefer their own cached index to the automation's, so a new value must be pushed
    // to each of them or they would keep reporting the old one.
    Envelope(i)->SetPatternIndexCache(index);
  }
  // Another pattern can have another length, so the line count is taken again from the pattern
  // above. Without a parent track or pattern the old count stays.
  const auto* pTrack = dynamic_cast<const TPatternTrack*>(ParentSkippingLists());
  if (const TPattern* pPattern = pTrack ? pTrack->Pattern() : nullptr) {
    SetNumberOfLines(pPattern->NumberOfLines());
  }
}

void TPatternTrackAutomation::SetTrackIndexCache(int index, bool fixed) {
  mIndexFixed = fixed;
  if (index == mTrackIndex) {
    return;
  }
  // Unlike the pattern index, a new track index leaves the line count alone, since length belongs
  // to the pattern.
  mTrackIndex = index;
  for (int i = 0; i < EnvelopeCount(); ++i) {
    Envelope(i)->SetTrackIndexCache(index);
  }
}

void TPatternTrackAutomation::SetNumberOfLines(int count) {
  // The count is kept as well as passed on, because envelopes created, copied or pasted later take
  // their length from it.
  mNumberOfLines = count;
  for (int i = 0; i < EnvelopeCount(); ++i) {
    Envelope(i)->SetNumberOfLines(count);
  }
}

// ---- older format

void TPatternTrackAutomation::ReadLegacy(TFile& file, int trackIndex, int patternIndex,
                                         int numberOfLines) {
  mTrackIndex = trackIndex;
  mPatternIndex = patternIndex;
  if (file.BytesLeft() < 4 || !file.Skip(4)) {
    ThrowUnexpectedEndOfFile();
  }
  int32_t count = 0;
  file.ReadInt32(count);
  // Everything is read before anything held changes.
  TList<TPtr<TPatternTrackEnvelope>> read;
  // A zero or negative count skips the loop, and the envelopes held so far are still deleted
  // below.
  for (int32_t i = 0; i < count; ++i) {
    const TPtr<TPatternTrackEnvelope> pEnvelope(new TPatternTrackEnvelope());
    pEnvelope->ReadLegacy(file, trackIndex, patternIndex, numberOfLines);
    read.Append(pEnvelope);
  }
  DeleteAllEnvelopes();
  for (const TPtr<TPatternTrackEnvelope>& pEnvelope : read) {
    AddEnvelope(pEnvelope.Get());
    // The envelope is added before the test because it finds the song through its place in the
    // document. If it resolves to no parameter, it is the last entry and is erased again, so
    // observers see both an add and a removal.
    if (!pEnvelope->ResolvedParameter()) {
      mpEnvelopes->Erase(EnvelopeCount() - 1);
    }
  }
}

// ---- events

TFilterDeviceParameter* TPatternTrackAutomation::ParameterOf(
    TPatternTrackEnvelope* envelope) const {
  if (TFilterDeviceParameter* pParameter = envelope->ResolvedParameter()) {
    return pParameter;
  }
  // A removed envelope has left the document: the song still knows it.
  if (envelope->TrackIndex() == -1 || envelope->ParameterIndex() == -1) {
    return nullptr;
  }
  // The lookup combines this automation's song with the track index cached in the envelope, which
  // is how a removal event can still name its parameter.
  return envelope->ResolvedParameter(TSongAccess::Of(this));
}

template <typename TEvent>
void TPatternTrackAutomation::Fire(TObservable& bang, TNotificationKind kind,
                                   TPatternTrackEnvelope* envelope) {
  // Finding the parameter walks the song's chain, so it is skipped when nobody listens.
  if (bang.HasObservers()) {
    FireEvent<TEvent>(bang, kind, envelope->TrackIndex(), envelope->PatternIndex(), envelope,
                      ParameterOf(envelope));
  }
}

void TPatternTrackAutomation::EnvelopeAdded(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentWasAddedObservable*>(sender);
  if (!IsChangeKind(kind) || !pEvent) {
    return;
  }
  // The unchecked cast relies on the list holding only this one node type.
  auto* pEnvelope = static_cast<TPatternTrackEnvelope*>(pEvent->Node());
  // Setup runs only after the change, so the content observer is attached once per add although
  // this method is called for more than one kind of notification.
  if (kind == kNotifyAfterChange) {
    pEnvelope->SetTrackIndexCache(mTrackIndex);
    pEnvelope->SetPatternIndexCache(mPatternIndex);
    ObserveDirect(pEnvelope->ContentChangedObservable(),
                  TObserverDelegate(this, &TPatternTrackAutomation::EnvelopeContentChanged), true);
  }
  // This stands outside the condition so that the notification before the change is passed on as
  // well.
  Fire<TTrackAutomationAddedObservable>(mAdded, kind, pEnvelope);
}

void TPatternTrackAutomation::EnvelopeRemoved(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentWasRemovedObservable*>(sender);
  if (!IsChangeKind(kind) || !pEvent) {
    return;
  }
  auto* pEnvelope = static_cast<TPatternTrackEnvelope*>(pEvent->Node());
  if (kind == kNotifyAfterChange) {
    // Undoes the attachment made in EnvelopeAdded; otherwise later edits of a removed envelope
    // would still be reported as changes of this automation.
    ObserveDirect(pEnvelope->ContentChangedObservable(),
                  TObserverDelegate(this, &TPatternTrackAutomation::EnvelopeContentChanged), false);
  }
  Fire<TTrackAutomationRemovedObservable>(mRemoved, kind, pEnvelope);
}

void TPatternTrackAutomation::EnvelopeContentChanged(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TPatternTrackEnvelopeContentChangedObservable*>(sender);
  // The event holds the envelope weakly, so the pointer can be null and is checked before use.
  TPatternTrackEnvelope* pEnvelope = pEvent ? pEvent->Envelope() : nullptr;
  if (!IsChangeKind(kind) || !pEnvelope) {
    return;
  }
  Fire<TTrackAutomationChangedObservable>(mChanged, kind, pEnvelope);
}

}  // namespace velmora
