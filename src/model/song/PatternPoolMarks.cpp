// The automation marks of track device parameters (whether commands or
// envelopes of the used patterns automate them) and the pool's operations
// on one parameter's automation. Marks are computed from the command
// caches and the envelopes, never from lines; only the delete and find
// operations walk lines.

#include "document/nodes/DocumentList.h"
#include "document/nodes/DocumentListTemplate.h"
#include "foundation/product/ProductMacros.h"
#include "model/devices/TrackFilterDeviceChain.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/SequencerTrack.h"
#include "model/song/SongAccess.h"

namespace velmora {

namespace {

// A command names its device with one character, 0 to 9 and then A to Y, which makes 10 + 25 = 35
// places, 0 to 34. The next letter, Z, starts the song-wide commands, so a device at place 35 or
// later has no command.
constexpr int kLastCommandDevice = 34;

// Takes null so that callers can hand over the result of a dynamic_cast unchecked; a dead song and
// one without song access both end up as "no mixer".
TMasterTrackMixerDevice* MasterMixerOf(const TSongAccess* song) { return song ? song->MasterMixer() : nullptr; }

}  // namespace

// Filled in by PlaceOfParameter. The defaults mean "nowhere", and mCommand can stay empty in a
// place that was found, so users that search for commands must test it as well.
struct TPatternPool::TParameterPlace {
  int mTrack = -1;
  int mDevice = -1;
  bool mTempo = false;
  TPatternLineCharPair mCommand = kEmptyCommand;
};

// ---- the command of a parameter

bool TPatternPool::IsMasterTempoParameter(const TFilterDeviceParameter* parameter) const {
  // The pool holds its song as a TPatternSong; the mixer and the tracks are reached through the
  // TSongAccess side of the same object, hence the cross cast here and below.
  const TMasterTrackMixerDevice* pMixer = MasterMixerOf(dynamic_cast<TSongAccess*>(Song()));
  return pMixer && parameter && pMixer->IsTempoParameter(parameter);
}

// The inverse of the decoding in OnCommandChanged and MasterTempoParameter: a change to the
// letters or the device range here must be made there too, or marks are no longer updated when
// such a command is edited.
TPatternLineCharPair TPatternPool::CommandOfParameter(
    const TFilterDeviceParameter* parameter) const {
  if (!parameter) {
    return kEmptyCommand;
  }
  // A parameter with a command index is settled in this branch; only one without (-1) goes on to
  // be compared with the master mixer's tempo parameters.
  if (parameter->CommandIndex() != -1) {
    const TFilterDevice* pDevice = parameter->FindOwnerFilterDevice();
    const int device = pDevice ? pDevice->IndexInContainer() : -1;
    // The device at place 3 with command index 11 gives "3B". A place past the last addressable
    // one gives the empty command, not a code that would read as song-wide.
    return (device != -1 && device <= kLastCommandDevice)
               ? MakeDeviceEffectNumber(device, parameter->CommandIndex())
               : kEmptyCommand;
  }
  const TMasterTrackMixerDevice* pMixer = MasterMixerOf(dynamic_cast<TSongAccess*>(Song()));
  if (!pMixer) {
    return kEmptyCommand;
  }
  if (parameter == pMixer->BpmParameter()) {
    return MakeCharPair('Z', 'T');
  }
  if (parameter == pMixer->LpbParameter()) {
    return MakeCharPair('Z', 'L');
  }
  if (parameter == pMixer->TplParameter()) {
    return MakeCharPair('Z', 'K');
  }
  return kEmptyCommand;
}

// Answers true only for a parameter whose device sits in the chain of one of the song's tracks.
// True does not promise a command: a device past place 34 is still found, with mCommand empty,
// which is enough for the envelope operations.
bool TPatternPool::PlaceOfParameter(const TFilterDeviceParameter* parameter,
                                    TParameterPlace& place) const {
  const TFilterDevice* pDevice = parameter ? parameter->FindOwnerFilterDevice() : nullptr;
  const auto* pChain =
      pDevice ? dynamic_cast<const TTrackFilterDeviceChain*>(pDevice->ParentContainer()) : nullptr;
  const auto* pSong = dynamic_cast<const TSongAccess*>(Song());
  if (!pChain || !pSong) {
    return false;
  }
  place.mTrack = -1;
  for (int t = 0; t < pSong->TrackCount(); ++t) {
    if (pSong->SequencerTrack(t)->TrackDeviceChain() == pChain) {
      place.mTrack = t;
    }
  }
  place.mDevice = pDevice->IndexInContainer();
  place.mTempo = IsMasterTempoParameter(parameter);
  place.mCommand = CommandOfParameter(parameter);
  return place.mTrack != -1;
}

// Answers null for codes that do not start with Z and for Z codes other than the three tempo
// commands, so callers may pass it whatever a line contains.
TFilterDeviceParameter* TPatternPool::MasterTempoParameter(TPatternLineCharPair code) const {
  TMasterTrackMixerDevice* pMixer = MasterMixerOf(dynamic_cast<TSongAccess*>(Song()));
  if (!pMixer || FirstChar(code) != u'Z') {
    return nullptr;
  }
  switch (SecondChar(code)) {
    case u'T': return pMixer->BpmParameter();
    case u'L': return pMixer->LpbParameter();
    case u'K': return pMixer->TplParameter();
    default: return nullptr;
  }
}

// ---- marks

void TPatternPool::UpdateCommandMark(TFilterDeviceParameter* parameter, int track) {
  // Without patterns the mark is left as it was, not cleared.
  if (!parameter || PatternCount() == 0) {
    return;
  }
  const TPatternLineCharPair command = CommandOfParameter(parameter);
  bool marked = false;
  const TPatternSong* pSong = Song();
  const TPatternSequence* pSequence = pSong ? pSong->PatternSequence() : nullptr;
  // A parameter that no command can address skips the search and has its mark cleared at the end.
  if (command != kEmptyCommand && pSequence) {
    const bool tempo = IsMasterTempoParameter(parameter);
    // The whole used list is searched again on each update: when one command goes, another pattern
    // may still hold the same one, so the mark can't be derived from the change alone.
    for (const int p : pSequence->UsedPatternList()) {
      const TPattern* pPattern = Pattern(p);
      for (int t = 0; pPattern && !marked && t < pPattern->TrackCount(); ++t) {
        const TPatternTrack& patternTrack = *pPattern->Track(t);
        // Aliases are passed over because they store no lines of their own. The cache is asked
        // with the visible column count, which is why a change of that count must update the
        // marks. Only whether it finds a command matters here, not which.
        marked =
            (tempo || t == track) && !patternTrack.IsAlias() && patternTrack.HasNonEmptyLines() &&
            patternTrack.AutomationCache().IsEnabled() &&
            !patternTrack.AutomationCache()
                 .LastCommandAtOrBefore(patternTrack.NumberOfVisibleEffectColumns(), command, -1)
                 .IsNone();
      }
      if (marked) {
        break;
      }
    }
  }
  // Reached with false too, which is how the mark goes away after the last command was deleted.
  parameter->SetIsAutomated(marked);
}

void TPatternPool::UpdateEnvelopeMark(TFilterDeviceParameter* parameter, int track) {
  if (!parameter) {
    return;
  }
  const TFilterDevice* pDevice = parameter->FindOwnerFilterDevice();
  const int device = pDevice ? pDevice->IndexInContainer() : -1;
  bool marked = false;
  const TPatternSong* pSong = Song();
  const TPatternSequence* pSequence = pSong ? pSong->PatternSequence() : nullptr;
  // Envelopes belong to one track, so tempo parameters get no wider search here, and unlike in
  // UpdateCommandMark aliases are not passed over. The first used pattern with an envelope ends
  // the loop.
  for (int i = 0; pSequence && !marked && i < pSequence->UsedPatternList().Count(); ++i) {
    const TPatternTrack* pTrack = PatternTrack(pSequence->UsedPatternList()[i], track);
    // Envelopes are looked up by device place and parameter index, not by command, so parameters
    // without a command can be marked too. A value of -1.0f is the cache's answer for no envelope.
    marked =
        pTrack && pTrack->AutomationCache().IsEnabled() && pTrack->Automation().HasEnvelopes() &&
        pTrack->AutomationCache().ValueAtLine(device, parameter->ParameterIndex(), -1) != -1.0f;
  }
  parameter->SetHasAutomationEnvelope(marked);
}

void TPatternPool::UpdateDeviceCommandMarks(const TFilterDevice* device, int track) {
  // The null test in the loop condition makes a missing device a no-op; the chain versions below
  // treat a missing chain the same way.
  for (int i = 0; device && i < device->ParameterCount(); ++i) {
    UpdateCommandMark(device->Parameter(i), track);
  }
}

void TPatternPool::UpdateDeviceEnvelopeMarks(const TFilterDevice* device, int track) {
  for (int i = 0; device && i < device->ParameterCount(); ++i) {
    UpdateEnvelopeMark(device->Parameter(i), track);
  }
}

void TPatternPool::UpdateTrackCommandMarks(const TFilterDeviceContainer* chain, int track) {
  for (int i = 0; chain && i < chain->DeviceCount(); ++i) {
    UpdateDeviceCommandMarks(chain->Device(i), track);
  }
}

void TPatternPool::UpdateTrackEnvelopeMarks(const TFilterDeviceContainer* chain, int track) {
  for (int i = 0; chain && i < chain->DeviceCount(); ++i) {
    UpdateDeviceEnvelopeMarks(chain->Device(i), track);
  }
}

void TPatternPool::UpdateAllAutomationMarks() {
  const auto* pSong = dynamic_cast<const TSongAccess*>(Song());
  // The same index serves for the song track and for the pattern track in every pattern, so the
  // marks are right only while both lists keep the same order.
  for (int t = 0; pSong && t < pSong->TrackCount(); ++t) {
    const TFilterDeviceContainer* pChain = pSong->SequencerTrack(t)->TrackDeviceChain();
    UpdateTrackEnvelopeMarks(pChain, t);
    UpdateTrackCommandMarks(pChain, t);
  }
}

// Visits only parameters that have an envelope in this pattern, as no other mark can depend on it.
// Each is then checked against all used patterns, so one that is still automated elsewhere keeps
// its mark. An envelope whose parameter is null is ignored by UpdateEnvelopeMark.
void TPatternPool::UpdateEnvelopeMarksOf(TPattern* pattern) {
  for (int t = 0; t < pattern->TrackCount(); ++t) {
    const TPatternTrackAutomation& automation = pattern->Track(t)->Automation();
    for (int e = 0; e < automation.EnvelopeCount(); ++e) {
      UpdateEnvelopeMark(automation.Envelope(e)->ResolvedParameter(), t);
    }
  }
}

// ---- song tracks and their devices

void TPatternPool::AttachSequencerTrack(TSequencerTrack* track, bool attach) {
  // One method both attaches and detaches, so that the two sides always cover the same
  // observables; anything observed here is released by the call with attach false.
  if (!track) {
    return;
  }
  ObserveDirect(track->NumberOfVisibleEffectColumnsObservable(),
                TObserverDelegate(this, &TPatternPool::OnVisibleEffectColumnsChanged), attach);
  TFilterDeviceContainer* pChain = track->TrackDeviceChain();
  if (!pChain) {
    return;
  }
  ObserveDirect(pChain->DeviceInsertedObservable(),
                TObserverDelegate(this, &TPatternPool::OnDeviceAdded), attach);
  ObserveDirect(pChain->DeviceRemovedObservable(),
                TObserverDelegate(this, &TPatternPool::OnDeviceRemoved), attach);
  ObserveDirect(pChain->DeviceMovedObservable(),
                TObserverDelegate(this, &TPatternPool::OnDevicesMoved), attach);
  // Devices already in the chain announce no insertion, so they are hooked up here; later ones
  // arrive through OnDeviceAdded.
  for (int i = 0; i < pChain->DeviceCount(); ++i) {
    AttachDevice(pChain->Device(i), attach);
  }
}

void TPatternPool::AttachDevice(TFilterDevice* device, bool attach) {
  if (device) {
    ObserveDirect(device->ParameterSetChangedObservable(),
                  TObserverDelegate(this, &TPatternPool::OnParameterSetChanged), attach);
  }
}

int TPatternPool::TrackIndexOfChain(const TFilterDeviceContainer* chain) const {
  const auto* pSong = dynamic_cast<const TSongAccess*>(Song());
  for (int t = 0; chain && pSong && t < pSong->TrackCount(); ++t) {
    if (pSong->SequencerTrack(t)->TrackDeviceChain() == chain) {
      return t;
    }
  }
  return -1;
}

void TPatternPool::OnSongTracksChanged(TObservable* sender, TNotificationKind kind) {
  // The list sends one wrapper for additions, removals and swaps. A swap matches neither branch
  // below and needs nothing: the observers hang on the track objects, not on their indices.
  const auto* pChange = dynamic_cast<TDocumentListAddedRemovedOrSwappedObservable*>(sender);
  if (kind != kNotifyAfterChange || !pChange) {
    return;
  }
  if (const auto* pAdded = dynamic_cast<TDocumentWasAddedObservable*>(pChange->Event())) {
    AttachSequencerTrack(dynamic_cast<TSequencerTrack*>(pAdded->Node()), true);
  } else if (const auto* pRemoved =
                 dynamic_cast<TDocumentWasRemovedObservable*>(pChange->Event())) {
    AttachSequencerTrack(dynamic_cast<TSequencerTrack*>(pRemoved->Node()), false);
  }
}

void TPatternPool::OnDeviceAdded(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentWasAddedObservable*>(sender);
  if (kind != kNotifyAfterChange || !pEvent) {
    return;
  }
  auto* pDevice = dynamic_cast<TFilterDevice*>(pEvent->Node());
  AttachDevice(pDevice, true);
  // The whole chain is updated, not just the new device: inserting at place 2 turns the former
  // device 2 into device 3, so its parameters now answer to commands starting with 3.
  const TFilterDeviceContainer* pChain = pDevice ? pDevice->ParentContainer() : nullptr;
  const int track = TrackIndexOfChain(pChain);
  // DefersMarkUpdate also notes an update for later, so it is asked last, once it is certain that
  // there is something to update. The handlers below keep that order.
  if (track != -1 && !DefersMarkUpdate()) {
    UpdateTrackCommandMarks(pChain, track);
  }
}

void TPatternPool::OnDeviceRemoved(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentWasRemovedObservable*>(sender);
  if (!pEvent) {
    return;
  }
  // The device is asked for its chain while it is still in it. The chain is kept in a member until
  // the second notification, when the remaining devices have their new places.
  if (kind == kNotifyBeforeChange) {
    auto* pDevice = dynamic_cast<TFilterDevice*>(pEvent->Node());
    AttachDevice(pDevice, false);
    mRemovedDeviceChain = pDevice ? pDevice->ParentContainer() : nullptr;
  } else if (kind == kNotifyAfterChange) {
    // The reference is weak: if the chain died in the meantime, this is null, the track index
    // becomes -1 and nothing is updated.
    const TFilterDeviceContainer* pChain = mRemovedDeviceChain.Get();
    mRemovedDeviceChain = nullptr;
    const int track = TrackIndexOfChain(pChain);
    if (track != -1 && !DefersMarkUpdate()) {
      UpdateTrackCommandMarks(pChain, track);
    }
  }
}

void TPatternPool::OnDevicesMoved(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TDocumentListElementsSwappedObservable*>(sender);
  if (kind != kNotifyAfterChange || !pEvent || DefersMarkUpdate()) {
    return;
  }
  // A swap changes the places of these two devices only, so the rest of the chain keeps its
  // commands and marks.
  for (TDocumentNode* pNode : {pEvent->FirstNode(), pEvent->SecondNode()}) {
    const auto* pDevice = dynamic_cast<const TFilterDevice*>(pNode);
    const int track = pDevice ? TrackIndexOfChain(pDevice->ParentContainer()) : -1;
    if (track != -1) {
      UpdateDeviceCommandMarks(pDevice, track);
    }
  }
}

void TPatternPool::OnParameterSetChanged(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TParameterSetChangedObservable*>(sender);
  const TFilterDevice* pDevice = pEvent ? pEvent->Device() : nullptr;
  if (kind != kNotifyAfterChange || !pDevice || DefersMarkUpdate()) {
    return;
  }
  const int track = TrackIndexOfChain(pDevice->ParentContainer());
  if (track != -1) {
    // Both kinds are updated because a new parameter set can change the parameter index, which
    // envelopes use, as well as the command index.
    UpdateDeviceEnvelopeMarks(pDevice, track);
    UpdateDeviceCommandMarks(pDevice, track);
  }
}

void TPatternPool::OnVisibleEffectColumnsChanged(TObservable* sender, TNotificationKind kind) {
  const auto* pSong = dynamic_cast<const TSongAccess*>(Song());
  if (kind != kNotifyAfterChange || !pSong || DefersMarkUpdate()) {
    return;
  }
  for (int t = 0; t < pSong->TrackCount(); ++t) {
    TSequencerTrack* pTrack = pSong->SequencerTrack(t);
    // The event doesn't say which track it came from, so the track is found by comparing the
    // address of its observable with the sender.
    if (&pTrack->NumberOfVisibleEffectColumnsObservable() == sender) {
      UpdateTrackCommandMarks(pTrack->TrackDeviceChain(), t);
    }
  }
}

void TPatternPool::OnCommandChanged(void* context, TPatternTrack* track,
                                    TPatternLineCharPair code) {
  auto* pPool = static_cast<TPatternPool*>(context);
  const auto* pSong = dynamic_cast<const TSongAccess*>(pPool->Song());
  // The index also decides which song track's chain the code is read against, so a track outside
  // the song's range is ignored.
  const int trackIndex = track->TrackIndex();
  if (!pSong || trackIndex < 0 || trackIndex >= pSong->TrackCount()) {
    return;
  }
  TFilterDeviceParameter* pParameter = nullptr;
  const char16_t first = FirstChar(code);
  // Device commands: "3B" looks up the device at place 3 and its parameter with command index 11.
  // Everything else goes to the tempo lookup, which answers null for codes it does not know.
  if ((first >= u'0' && first <= u'9') || (first >= u'A' && first <= u'Y')) {
    const TFilterDeviceContainer* pChain = pSong->SequencerTrack(trackIndex)->TrackDeviceChain();
    const TFilterDevice* pDevice = pChain->Device(FirstCharValue(code));
    pParameter = pDevice ? pDevice->ParameterByCommandIndex(SecondCharValue(code)) : nullptr;
  } else {
    pParameter = pPool->MasterTempoParameter(code);
  }
  if (pParameter) {
    pPool->UpdateCommandMark(pParameter, trackIndex);
  }
}

void TPatternPool::OnEnvelopeEvent(TObservable* sender, TNotificationKind kind) {
  const auto* pEvent = dynamic_cast<TTrackAutomationEventObservable*>(sender);
  if (!IsChangeKind(kind) || !pEvent) {
    return;
  }
  const bool changed = dynamic_cast<const TTrackAutomationChangedObservable*>(pEvent) != nullptr;
  // An event that is neither an addition nor a change counts as a removal.
  TObservable& bang = dynamic_cast<const TTrackAutomationAddedObservable*>(pEvent)
                          ? mTrackAutomationAdded
                          : (changed ? mTrackAutomationChanged : mTrackAutomationRemoved);
  // The pool sends an event object of its own with the same contents, in the same phase as the
  // original, and builds it only when someone observes.
  if (bang.HasObservers()) {
    const TPtr<TTrackAutomationEventObservable> pCopy(
        changed
            ? static_cast<TTrackAutomationEventObservable*>(new TTrackAutomationChangedObservable(
                  pEvent->TrackIndex(), pEvent->PatternIndex(), pEvent->Envelope(),
                  pEvent->Parameter()))
        : &bang == &mTrackAutomationAdded
            ? static_cast<TTrackAutomationEventObservable*>(
                  new TTrackAutomationAddedObservable(pEvent->TrackIndex(), pEvent->PatternIndex(),
                                                      pEvent->Envelope(), pEvent->Parameter()))
            : new TTrackAutomationRemovedObservable(pEvent->TrackIndex(), pEvent->PatternIndex(),
                                                    pEvent->Envelope(), pEvent->Parameter()));
    if (kind == kNotifyBeforeChange) {
      pCopy->FireBefore(bang);
    } else {
      pCopy->FireAfter(bang);
    }
  }
  // Only value changes can be put off; additions and removals update the mark at once. The short
  // circuit matters: DefersMarkUpdate is not called for those two, so they note no later update.
  if (kind == kNotifyAfterChange && pEvent->Parameter() && !(changed && DefersMarkUpdate())) {
    UpdateEnvelopeMark(pEvent->Parameter(), pEvent->TrackIndex());
  }
}

// ---- deleting

void TPatternPool::DeleteAutomationInPattern(int pattern, const TFilterDeviceParameter* parameter) {
  SetUndoActionName(ExpandProductMacros(u"Delete Automation in Pattern"));
  TParameterPlace place;
  const TPattern* pPattern = Pattern(pattern);
  // The test for the empty command is essential: without it the loop below would treat every empty
  // effect column as a match.
  if (!pPattern || !PlaceOfParameter(parameter, place) || place.mCommand == kEmptyCommand) {
    return;
  }
  for (int t = 0; t < pPattern->TrackCount(); ++t) {
    if (!place.mTempo && t != place.mTrack) {
      continue;
    }
    TPatternTrack& track = *pPattern->Track(t);
    // Runs over the container's full capacity and not the pattern's length, so commands on lines
    // past the pattern's end go as well.
    for (int index = 0; index < TPatternLineContainer::kNumberOfLines; ++index) {
      // Works on a copy that is written back only if a column was cleared; untouched lines cause
      // no SetLine call.
      TPatternLine line(track.Line(index));
      bool changed = false;
      for (int c = 0; c < line.EffectColumnCount(); ++c) {
        // A column can hold the same characters as a MIDI value; those are data and not a command,
        // so they stay. FindDeviceEffect makes the same distinction.
        if (line.EffectColumn(c).mNumber.mValue == place.mCommand &&
            !track.EffectColumnHoldsMidiValue(line, c)) {
          line.ClearEffectColumn(c);
          changed = true;
        }
      }
      if (changed) {
        track.SetLine(index, line, false);
      }
    }
  }
}

void TPatternPool::DeleteAutomationInAllPatterns(const TFilterDeviceParameter* parameter) {
  for (int p = 0; p < PatternCount(); ++p) {
    DeleteAutomationInPattern(p, parameter);
  }
}

void TPatternPool::DeleteParameterEnvelopeInPattern(int pattern,
                                                    const TFilterDeviceParameter* parameter) {
  SetUndoActionName(ExpandProductMacros(u"Delete Automation in Pattern"));
  TParameterPlace place;
  TPatternTrack* pTrack =
      PlaceOfParameter(parameter, place) ? PatternTrack(pattern, place.mTrack) : nullptr;
  // Uses the place and the parameter index and ignores mCommand, so envelopes of parameters
  // without a command can be deleted too.
  if (pTrack && pTrack->Automation().HasEnvelope(place.mDevice, parameter->ParameterIndex())) {
    pTrack->Automation().RemoveEnvelope(place.mDevice, parameter->ParameterIndex());
  }
}

void TPatternPool::DeleteParameterEnvelopeInSong(const TFilterDeviceParameter* parameter) {
  SetUndoActionName(ExpandProductMacros(u"Delete Automation in Song"));
  for (int p = 0; p < PatternCount(); ++p) {
    DeleteParameterEnvelopeInPattern(p, parameter);
  }
}

// ---- finding

void TPatternPool::FindNextDeviceEffect(const TFilterDeviceParameter* parameter) {
  FindDeviceEffect(parameter, true);
}

void TPatternPool::FindPreviousDeviceEffect(const TFilterDeviceParameter* parameter) {
  FindDeviceEffect(parameter, false);
}

// Walks sequence positions, then lines, tracks and effect columns, all in the given direction, and
// stops at the first visible command of the parameter. Without a hit nothing moves. The parameter
// must not be null.
void TPatternPool::FindDeviceEffect(const TFilterDeviceParameter* parameter, bool forwards) {
  TParameterPlace place;
  auto* pSong = dynamic_cast<TSongAccess*>(Song());
  TPatternSequence* pSequence = pSong ? pSong->PatternSequence() : nullptr;
  if (!pSequence || !parameter->IsAutomated() || !PlaceOfParameter(parameter, place) ||
      place.mCommand == kEmptyCommand) {
    return;
  }
  const int positions = pSequence->PositionCount();
  // The step is negative when searching backwards, and C++ keeps the sign in a remainder, so the
  // loop adds the count before the second modulo: from position 0 of 4, (-1 + 4) % 4 gives 3.
  const int step = forwards ? 1 : -1;
  const int selected = pSong->SelectedTrackIndex();
  int position = pSequence->CurrentPosition();
  // One more step than positions: the start position is searched again.
  for (int k = 0; k <= positions;
       ++k, position = ((position + step) % positions + positions) % positions) {
    const TPatternSequenceEntry* pEntry = pSequence->Entry(position);
    const TPattern* pPattern = pEntry ? Pattern(pEntry->Pattern()) : nullptr;
    if (!pPattern) {
      continue;
    }
    const int last = pPattern->NumberOfLines() - 1;
    int line = forwards ? 0 : last;
    if (k == 0) {
      line = EditLine() + (place.mTempo ? 0 : step);
    }
    for (; line >= 0 && line <= last; line += step) {
      const int tracks = pPattern->TrackCount();
      for (int i = 0; i < tracks; ++i) {
        // Tracks, like the columns below, are walked in mirrored order, so that searching
        // backwards visits commands in the reverse of the forward order.
        const int t = forwards ? i : tracks - 1 - i;
        if (!place.mTempo && t != place.mTrack) {
          continue;
        }
        // On the edit line itself only the tracks past the selected one.
        if (k == 0 && line == EditLine() && (forwards ? t <= selected : t >= selected)) {
          continue;
        }
        const TPatternTrack& track = *pPattern->Track(t);
        const TPatternLine& text = track.Line(line);
        const int columns = track.NumberOfVisibleEffectColumns();
        for (int j = 0; j < columns; ++j) {
          const int c = forwards ? j : columns - 1 - j;
          // A line may have fewer effect columns than the track shows, so the count is tested
          // before the column is read.
          if (c < text.EffectColumnCount() &&
              text.EffectColumn(c).mNumber.mValue == place.mCommand &&
              !track.EffectColumnHoldsMidiValue(text, c)) {
            // The position goes first because the edit line refers to the current pattern, which
            // the position selects.
            pSequence->SetCurrentPosition(position);
            pSong->SetSelectedTrackIndex(t);
            SetEditLine(line);
            return;
          }
        }
      }
    }
  }
}

// ---- the current pattern

bool TPatternPool::CurrentPatternHasParameterCommands(
    const TFilterDeviceParameter* parameter) const {
  TParameterPlace place;
  const TPatternSong* pSong = Song();
  // The mark serves as a quick way out: an unmarked parameter is answered without a look at any
  // track.
  if (!pSong || !parameter || !parameter->IsAutomated() || !PlaceOfParameter(parameter, place) ||
      place.mCommand == kEmptyCommand) {
    return false;
  }
  const TPattern* pPattern = Pattern(pSong->PatternSequence()->CurrentPatternIndex());
  for (int t = 0; pPattern && t < pPattern->TrackCount(); ++t) {
    const TPatternTrack& track = *pPattern->Track(t);
    // Unlike in UpdateCommandMark, aliases are not passed over: an alias in the current pattern
    // counts when its cache finds the command.
    if ((place.mTempo || t == place.mTrack) && track.AutomationCache().IsEnabled() &&
        !track.AutomationCache()
             .LastCommandAtOrBefore(track.NumberOfVisibleEffectColumns(), place.mCommand, -1)
             .IsNone()) {
      return true;
    }
  }
  return false;
}

bool TPatternPool::CurrentPatternHasParameterEnvelope(
    const TFilterDeviceParameter* parameter) const {
  TParameterPlace place;
  const TPatternSong* pSong = Song();
  // Needs no command, only a device that has a place in its chain, as envelopes exist for
  // parameters that commands can't address.
  if (!pSong || !parameter || !parameter->HasAutomationEnvelope() ||
      !PlaceOfParameter(parameter, place) || place.mDevice == -1) {
    return false;
  }
  const TPatternTrack* pTrack =
      PatternTrack(pSong->PatternSequence()->CurrentPatternIndex(), place.mTrack);
  return pTrack && pTrack->Automation().HasEnvelopeForParameter(parameter);
}

}  // namespace velmora
