/*
 * Holds the playback copies of a pattern track's parameter envelopes and searches its lines for
 * effect commands. A document change rebuilds all envelopes in the changing thread; the Audio role
 * then swaps the list in and tells the engine about both old and new ones. Envelopes refer to
 * their device by index, so the device insert, remove and swap methods must keep those indices in
 * step with the chain. The cache class reads commands through the track's alias, but takes
 * automation values from the track itself.
 */
#include "player/engine/PlayerPatternTrackAutomation.h"

#include <algorithm>
#include <utility>

#include "model/song/Pattern.h"
#include "model/song/PatternSong.h"
#include "model/song/PatternTrackAutomation.h"
#include "player/engine/MirrorListChange.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerPatternPool.h"
#include "player/engine/PlayerSong.h"
#include "player/engine/PlayerTrack.h"
#include "player/engine/devices/DspDevice.h"
#include "player/engine/devices/PlayerDspDeviceChain.h"

namespace velmora {

// ---- TPlayerPatternTrackEnvelope

TPlayerPatternTrackEnvelope::TPlayerPatternTrackEnvelope(TPlayerSong* song,
                                                         const TPtr<TEnvelopeData>& data,
                                                         int32_t deviceIndex,
                                                         int32_t parameterIndex,
                                                         int32_t patternIndex, int32_t trackIndex)
    : mDeviceIndex(deviceIndex),
      mParameterIndex(parameterIndex),
      mpData(data),
      mPatternIndex(patternIndex),
      mTrackIndex(trackIndex),
      mpSong(song) {}

TPlayerPatternTrackEnvelope::~TPlayerPatternTrackEnvelope() = default;

// Exchanges rather than assigns: the caller gets the former data back and decides where its
// reference is released.
void TPlayerPatternTrackEnvelope::SetData(TPtr<TEnvelopeData>& data) { std::swap(mpData, data); }

// The static list gives callers a valid reference when there is no data.
const TEnvelopePointList& TPlayerPatternTrackEnvelope::Points() const {
  static const TEnvelopePointList kNoPoints;
  return mpData ? mpData->Points() : kNoPoints;
}

// A result of -1 means that there is no value here, because data or points are missing.
// AutomationValue uses the same mark for a missing envelope.
float TPlayerPatternTrackEnvelope::ValueAtPosition(int32_t position, float fraction) const {
  if (!mpData || mpData->Points().IsEmpty()) {
    return -1.0f;
  }
  return EnvelopeValueAt(mpData->Points(), mpData->Length(), mpData->PlayMode(), position,
                         fraction);
}

// Looked up anew on each call instead of keeping a pointer, so the result follows the current
// track and device indices. Null when the song, the track or a device at that index is missing.
TDspDevice* TPlayerPatternTrackEnvelope::Device() const {
  const TPlayerTrack* track = mpSong ? mpSong->Track(mTrackIndex) : nullptr;
  if (!track || mDeviceIndex < 0 || mDeviceIndex >= track->DeviceChain().DeviceCount()) {
    return nullptr;
  }
  return track->DeviceChain().Device(mDeviceIndex);
}

TFilterDeviceParameter* TPlayerPatternTrackEnvelope::Parameter() const {
  const TDspDevice* device = Device();
  return device && mParameterIndex >= 0 ? device->ParameterByIndex(mParameterIndex) : nullptr;
}

// ---- TPlayerPatternTrackAutomation

TPlayerPatternTrackAutomation::TPlayerPatternTrackAutomation(TPlayerSong* song,
                                                             TPatternTrackAutomation* document)
    : mpDocument(document), mpSong(song) {
  if (!mpDocument) {
    return;
  }
  // Direct delivery runs the handler in the thread that changes the document, where the new
  // envelopes can be built from it.
  for (TObservable* event : {&mpDocument->AddedObservable(), &mpDocument->RemovedObservable(),
                             &mpDocument->ChangedObservable()}) {
    event->AddObserver(this, &TPlayerPatternTrackAutomation::OnDocumentChanged, kDeliverDirect);
  }
  BuildEnvelopes(mEnvelopes);
}

TPlayerPatternTrackAutomation::~TPlayerPatternTrackAutomation() = default;

// Appends to the list, so callers pass an empty one, and needs a document. The envelopes take the
// track and pattern index known at this moment; later changes reach them through the setters.
void TPlayerPatternTrackAutomation::BuildEnvelopes(TEnvelopeList& envelopes) const {
  envelopes.Reserve(mpDocument->EnvelopeCount());
  for (int32_t i = 0; i < mpDocument->EnvelopeCount(); ++i) {
    const TPatternTrackEnvelope* document = mpDocument->Envelope(i);
    const TEnvelope& envelope = document->Envelope();
    // The points are copied into data of their own, so playback does not read the document's
    // envelope while it is being edited.
    TEnvelopePointList points;
    envelope.CopyPointsTo(points);
    const TPtr<TEnvelopeData> data(
        new TEnvelopeData(envelope.PlayMode(), envelope.ValueQuantum(), envelope.Length(), points));
    envelopes.Append(TPtr<TPlayerPatternTrackEnvelope>(
        new TPlayerPatternTrackEnvelope(mpSong, data, document->DeviceIndex(),
                                        document->ParameterIndex(), mPatternIndex, mTrackIndex)));
  }
}

void TPlayerPatternTrackAutomation::OnDocumentChanged(TObservable* /*sender*/,
                                                      TNotificationKind kind) {
  if (kind != kNotifyAfterChange) {
    return;
  }
  TEnvelopeList envelopes;
  BuildEnvelopes(envelopes);
  // `self` holds a reference that keeps this object alive until the command has run; the plain
  // `this` is there for member access.
  LinkInAudioRole([this, self = TPtr<TPlayerPatternTrackAutomation>(this),
                   envelopes = std::move(envelopes)]() mutable {
    // After the swap the captured list holds the former envelopes, which are still needed for the
    // first TellEngine call.
    std::swap(mEnvelopes, envelopes);
    // The track or pattern may have been renumbered between building the list and running this
    // command, so the current indices are written again.
    for (const TPtr<TPlayerPatternTrackEnvelope>& envelope : mEnvelopes) {
      envelope->SetPatternIndex(mPatternIndex);
      envelope->SetTrackIndex(mTrackIndex);
    }
    // What went may have driven the tempo as much as what came.
    TellEngine(envelopes);
    TellEngine(mEnvelopes);
  });
}

void TPlayerPatternTrackAutomation::TellEngine(const TEnvelopeList& envelopes) const {
  TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  if (!engine) {
    return;
  }
  for (const TPtr<TPlayerPatternTrackEnvelope>& envelope : envelopes) {
    engine->OnAutomationEnvelopeChanged(*envelope);
  }
}

// Compares the parameter each envelope resolves to at present. The null test matters: an envelope
// whose device is gone resolves to null and would otherwise match a null argument.
TPlayerPatternTrackEnvelope* TPlayerPatternTrackAutomation::FindEnvelope(
    const TFilterDeviceParameter* parameter) const {
  for (const TPtr<TPlayerPatternTrackEnvelope>& envelope : mEnvelopes) {
    if (parameter && envelope->Parameter() == parameter) {
      return envelope.Get();
    }
  }
  return nullptr;
}

// Compares the stored indices only, so it finds an envelope even when no such device exists in the
// chain.
TPlayerPatternTrackEnvelope* TPlayerPatternTrackAutomation::FindEnvelope(
    int32_t deviceIndex, int32_t parameterIndex) const {
  for (const TPtr<TPlayerPatternTrackEnvelope>& envelope : mEnvelopes) {
    if (envelope->DeviceIndex() == deviceIndex && envelope->ParameterIndex() == parameterIndex) {
      return envelope.Get();
    }
  }
  return nullptr;
}

void TPlayerPatternTrackAutomation::SetTrackIndex(int32_t index) {
  mTrackIndex = index;
  for (const TPtr<TPlayerPatternTrackEnvelope>& envelope : mEnvelopes) {
    envelope->SetTrackIndex(index);
  }
}

void TPlayerPatternTrackAutomation::SetPatternIndex(int32_t index) {
  // The envelopes held here already carry this index, both from building and from the swap, so
  // there is nothing to pass on.
  if (index == mPatternIndex) {
    return;
  }
  mPatternIndex = index;
  for (const TPtr<TPlayerPatternTrackEnvelope>& envelope : mEnvelopes) {
    envelope->SetPatternIndex(index);
  }
}

// Inserting at 2 moves envelopes of devices 2 and 3 to 3 and 4, while device 1 keeps its number.
// The device that stood at the insertion point moves too, hence the inclusive comparison.
void TPlayerPatternTrackAutomation::DeviceInserted(int32_t index) {
  for (const TPtr<TPlayerPatternTrackEnvelope>& envelope : mEnvelopes) {
    if (envelope->DeviceIndex() >= index) {
      envelope->SetDeviceIndex(envelope->DeviceIndex() + 1);
    }
  }
}

// Removing device 2 turns index 3 into 2 and leaves 1 alone. The comparison is strict, unlike the
// one for insertion.
void TPlayerPatternTrackAutomation::DeviceRemoved(int32_t index) {
  for (const TPtr<TPlayerPatternTrackEnvelope>& envelope : mEnvelopes) {
    if (envelope->DeviceIndex() > index) {
      envelope->SetDeviceIndex(envelope->DeviceIndex() - 1);
    }
  }
}

// Each envelope changes at most once. With a = 1 and b = 3, a second independent test would send
// an envelope just moved from 1 to 3 straight back to 1.
void TPlayerPatternTrackAutomation::DevicesSwapped(int32_t a, int32_t b) {
  for (const TPtr<TPlayerPatternTrackEnvelope>& envelope : mEnvelopes) {
    if (envelope->DeviceIndex() == a) {
      envelope->SetDeviceIndex(b);
    } else if (envelope->DeviceIndex() == b) {
      envelope->SetDeviceIndex(a);
    }
  }
}

// ---- TPlayerPatternTrackAutomationCache

TPlayerPatternTrackAutomationCache::TPlayerPatternTrackAutomationCache(TPlayerSong* song,
                                                                       TPlayerPatternTrack* track)
    : mpTrack(track), mpSong(song) {}

TPlayerPatternTrackAutomationCache::~TPlayerPatternTrackAutomationCache() = default;

int TPlayerPatternTrackAutomationCache::NumberOfLines() const {
  return mpTrack ? mpTrack->NumberOfLines() : 0;
}

// An alias pattern index of -1 means the track plays its own lines. Otherwise the target's lines
// are read, or none when AliasTarget finds no usable target. A non-null result also implies that
// mpTrack is set, which SearchedCommand relies on.
const TPlayerPatternTrack* TPlayerPatternTrackAutomationCache::LinesTrack() const {
  if (!mpTrack) {
    return nullptr;
  }
  return mpTrack->AliasPatternIndex() == -1 ? mpTrack : mpTrack->AliasTarget();
}

// Reports no command for a line without storage, recognized by the address of the shared empty
// line, and for a column that MIDI uses. The MIDI question goes to mpTrack, the track being
// played, even when `lines` is its alias target.
TPatternLineCharPair TPlayerPatternTrackAutomationCache::SearchedCommand(
    const TPlayerPatternTrack& lines, int line, int column) const {
  const TPlayerPatternLine& stored = lines.LineAtDirect(line);
  if (&stored == &TPlayerPatternLine::SharedEmpty() ||
      mpTrack->EffectColumnUsedByMidi(stored, column)) {
    return kEmptyCommand;
  }
  return stored.EffectColumn(column).mNumber.mValue;
}

// Which values count as valid depends on the song's playback engine version; without an engine the
// current version is assumed.
bool TPlayerPatternTrackAutomationCache::IsValid(TPatternLineCharPair code, int value) const {
  const TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  const int version =
      engine ? engine->mPlaybackEngineVersion.Value() : TPatternSong::kCurrentPlaybackEngineVersion;
  return TPatternTrack::IsTimingCommandValueValid(code, value, version);
}

// Narrows in from the opposite extremes, so a track whose only command is ZB ends with ZB as both
// bounds. It looks at every column, hidden or used by MIDI, and at invalid values too, so the
// range may be wider than what the searches can find.
void TPlayerPatternTrackAutomationCache::CommandRange(TPatternLineCharPair& lowest,
                                                      TPatternLineCharPair& highest) const {
  lowest = MakeCharPair('Z', 'Z');
  highest = kEmptyCommand;
  if (const TPlayerPatternTrack* lines = LinesTrack()) {
    for (int32_t i = 0; i < lines->StoredEntryCount(); ++i) {
      const TPlayerPatternLine& line = lines->LineAtDirect(i);
      for (int32_t c = 0; c < kColumns; ++c) {
        const TPatternLineCharPair code = line.EffectColumn(c).mNumber.mValue;
        if (code != kEmptyCommand) {
          lowest = std::min(lowest, code);
          highest = std::max(highest, code);
        }
      }
    }
  }
  // With no command found, `lowest` would still be ZZ and lie above `highest`; both are made empty
  // instead.
  if (highest == kEmptyCommand) {
    lowest = kEmptyCommand;
  }
}

// The visitor returns true once it has filled `found`. If it never does, or the alias has no
// target, the caller gets a default event.
template <typename TVisit>
TPatternTrackAutomationCache::TEvent TPlayerPatternTrackAutomationCache::Search(
    int from, int to, bool backwards, TVisit visit) const {
  TEvent found;
  const TPlayerPatternTrack* lines = LinesTrack();
  if (!lines) {
    return found;
  }
  VisitSearchLines(from, to, backwards, lines->StoredEntryCount(),
                   [&](int line) { return visit(*lines, line, found); });
  return found;
}

TPatternTrackAutomationCache::TEvent TPlayerPatternTrackAutomationCache::FindCommand(
    TPatternLineCharPair code, int from, int to, bool backwards) const {
  // Visibility comes from the playing track, not from an alias target. The clamp keeps the loop
  // within the columns a line has, and without a track none are searched.
  const int columns = std::clamp(mpTrack ? mpTrack->VisibleEffectColumns() : 0, 0, kColumns);
  return Search(
      from, to, backwards, [&](const TPlayerPatternTrack& lines, int line, TEvent& found) {
        // Goes from right to left whatever the direction of the search through the lines. If
        // columns 0 and 2 of three visible ones hold the command with valid values, the value in
        // column 2 is returned.
        for (int column = columns - 1; column >= 0; --column) {
          const uint8_t value = lines.LineAtDirect(line).EffectColumn(column).mValue.mValue;
          // A command with an invalid value does not end the search, which goes on to the next
          // column to the left and then to further lines.
          if (SearchedCommand(lines, line, column) == code && IsValid(code, value)) {
            found = {int16_t(line), value};
            return true;
          }
        }
        return false;
      });
}

// Unlike FindCommand this does not ask whether the column is visible; any index within kColumns is
// searched, and one outside gives a default event.
TPatternTrackAutomationCache::TEvent TPlayerPatternTrackAutomationCache::FindCommandInColumn(
    TPatternLineCharPair code, int column, int from, int to, bool backwards) const {
  if (column < 0 || column >= kColumns) {
    return TEvent();
  }
  return Search(from, to, backwards,
                [&](const TPlayerPatternTrack& lines, int line, TEvent& found) {
                  const uint8_t value = lines.LineAtDirect(line).EffectColumn(column).mValue.mValue;
                  if (SearchedCommand(lines, line, column) != code || !IsValid(code, value)) {
                    return false;
                  }
                  found = {int16_t(line), value};
                  return true;
                });
}

// Reads the envelopes of the track itself; no alias is followed here, unlike in the command
// searches. The time is a whole position, hence the fraction of 0.
float TPlayerPatternTrackAutomationCache::AutomationValue(int time, int deviceIndex,
                                                          int parameterIndex) const {
  const TPlayerPatternTrackAutomation* automation = mpTrack ? &mpTrack->Automation() : nullptr;
  const TPlayerPatternTrackEnvelope* envelope =
      automation ? automation->FindEnvelope(deviceIndex, parameterIndex) : nullptr;
  return envelope ? envelope->ValueAtPosition(time, 0.0f) : -1.0f;
}

}  // namespace velmora
