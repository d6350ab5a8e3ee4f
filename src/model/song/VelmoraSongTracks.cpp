// The song's edits of its track list: the numbers of tracks, inserting,
// deleting, moving and swapping tracks, groups, solo and mute. Each is one
// undo step that holds the command queues while the list is half changed
// and keeps every stored track index pointing where it did: the
// instruments' MIDI inputs and plug-in outputs, the record manager, the
// spectrum displays, the sequence's muted tracks, the patterns' commands
// and the devices of every track chain.

#include <algorithm>
#include <cmath>

#include "foundation/product/ProductMacros.h"
#include "foundation/text/ValueText.h"
#include "model/devices/MultiSendDevice.h"
#include "model/devices/TrackMixerDevice.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSequence.h"
#include "model/song/RecordManager.h"
#include "model/song/TrackColorProvider.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

using TTrackState = TSequencerTrackTypes::TTrackState;

// Where deleting a track leaves spectrum displays: showing a deleted track.
constexpr int kSpectrumOfDeletedTrack = -3;

// Pads to two digits: 3 after the prefix "Track " gives "Track 03". That is the form
// IsNumberedName accepts, so RenumberDefaultTrackNames can later keep the number in step with the
// track's place.
TString DefaultTrackName(const char16_t* prefix, int number) {
  return ExpandProductMacros(TString(prefix)) + IntToString(number, TString(u"%.2d"));
}

// Gives the track its mixer, selected.
template <typename TMixer>
void InsertMixer(TSequencerTrack& track) {
  const TPtr<TMixer> pMixer(new TMixer());
  track.TrackDeviceChain()->AppendDevice(pMixer.Get());
  track.TrackDeviceChain()->SelectDevice(pMixer.Get());
}

// The prefix followed by digits only.
bool IsNumberedName(const TString& name, const TString& prefix) {
  // The bare prefix has no number and doesn't count. With the prefix "S", the names "S", "Strings"
  // and "S1b" are left alone, while "S12" counts as a numbered name.
  if (!name.StartsWith(prefix) || name.Length() <= prefix.Length()) {
    return false;
  }
  for (int i = prefix.Length(); i < name.Length(); ++i) {
    if (name.CharAt(i) < u'0' || name.CharAt(i) > u'9') {
      return false;
    }
  }
  return true;
}

// Negative values are marks, not tracks (-1 for no track, -3 for a deleted one in a spectrum
// display), so they stay as they are. Both ends of the range are included.
void ShiftValueInRange(TObservableBaseType<int>& value, int first, int last, int delta) {
  if (value.Value() >= 0 && value.Value() >= first && value.Value() <= last) {
    value = value.Value() + delta;
  }
}

void SwapValue(TObservableBaseType<int>& value, int a, int b) {
  // The second test has to be an else: once a has become b, it would turn the value straight back
  // into a.
  if (value.Value() == a) {
    value = b;
  } else if (value.Value() == b) {
    value = a;
  }
}

void AppendUnique(TList<int>& list, int value) {
  if (!list.Contains(value)) {
    list.Append(value);
  }
}

}  // namespace

void TVelmoraSong::NameUndoStep(const char16_t* name) {
  TDocumentNode::SetUndoActionName(ExpandProductMacros(TString(name)));
}

// ---- references

void TVelmoraSong::EffectNumbersDeviceInserted(int track, int device) {
  mpPatternPool->ShiftEffectNumbersAfterDeviceInsert(track, device);
}

void TVelmoraSong::EffectNumbersDeviceRemoved(int track, int device) {
  mpPatternPool->ShiftEffectNumbersAfterDeviceRemoval(track, device);
}

void TVelmoraSong::EffectNumbersDevicesSwapped(int track, int deviceA, int deviceB) {
  mpPatternPool->SwapEffectNumbersAfterDeviceSwap(track, deviceA, deviceB);
}

void TVelmoraSong::PluginFxAliasesShifted(int track, const TRange<int>& devices, int delta) {
  for (int i = 0; i < InstrumentCount(); ++i) {
    Instrument(i)->ShiftPluginFxAlias(track, devices, delta);
  }
}

void TVelmoraSong::PluginFxAliasDeviceRemoved(int track, int device) {
  for (int i = 0; i < InstrumentCount(); ++i) {
    Instrument(i)->ReleasePluginFxAliasOfRemovedDevice(track, device);
  }
}

void TVelmoraSong::PluginFxAliasDevicesSwapped(int track, int deviceA, int deviceB) {
  for (int i = 0; i < InstrumentCount(); ++i) {
    Instrument(i)->SwapPluginFxAliasDevices(track, deviceA, deviceB);
  }
}

// `first` to `last` are the old places of the tracks that moved, both included; `delta` is 1 after
// an insertion and -1 after a deletion. A reference to a deleted track lies outside that range, so
// it must be cleared beforehand, or it would name the track that took its place.
void TVelmoraSong::ShiftTrackReferences(int first, int last, int delta) {
  const TRange<int> range{first, last};
  for (int i = 0; i < InstrumentCount(); ++i) {
    Instrument(i)->ShiftAssignedTracks(range, delta);
  }
  ShiftValueInRange(mpRecordManager->LinkedTrackIndex(), first, last, delta);
  ShiftValueInRange(mSpectrumTrackDisplayA, first, last, delta);
  ShiftValueInRange(mSpectrumTrackDisplayB, first, last, delta);
  if (mLastSoloedTrack >= first && mLastSoloedTrack <= last) {
    mLastSoloedTrack += delta;
  }
  mpPatternSequence->ShiftMutedTracks(first, last, delta);
  mpPatternPool->ShiftTrackReferences(range, delta);
  ForEachTrackDevice([&](TFilterDevice& device) { device.BroadcastChainsShifted(range, delta); });
}

// ---- numbers of tracks, inserting

// Tracks and groups stand before the master, sends after it, and a song
// holds one master.
bool TVelmoraSong::IsTrackPlace(int trackType, int index) const {
  // Tracks and groups may go as far as the master's own place, which pushes the master on by one.
  // With 4 sequencer tracks and 7 tracks in all, the master is at 4: tracks fit at 0 to 4, sends
  // at 5 to 7.
  const int masterIndex = SequencerTrackCount();
  switch (trackType) {
    case TSequencerTrack::kSend: return index > masterIndex && index <= TrackCount();
    case TSequencerTrack::kMaster: return false;
    default: return index >= 0 && index <= masterIndex;
  }
}

// Works one track at a time through the insert and delete methods, so each of them keeps
// references and names in order. Both sections grow and shrink at their ends: going from 4
// sequencer tracks to 2 deletes index 3, then index 2. The second number includes the master,
// hence its minimum of 1.
void TVelmoraSong::SetNumberOfTracks(int sequencerTracks, int masterAndSendTracks) {
  NameUndoStep(u"Change Number of Tracks");
  THoldCommandQueues hold(this);
  sequencerTracks = std::max(sequencerTracks, 0);
  masterAndSendTracks = std::max(masterAndSendTracks, 1);
  // Each pass stops when an edit changes nothing (a song without master).
  for (int count = -1; SequencerTrackCount() > sequencerTracks && count != TrackCount();) {
    count = TrackCount();
    DeleteTrack(SequencerTrackCount() - 1);
  }
  for (int count = -1; SequencerTrackCount() < sequencerTracks && count != TrackCount();) {
    count = TrackCount();
    InsertTrack(SequencerTrackCount());
  }
  for (int count = -1; MasterAndSendTrackCount() > masterAndSendTracks && count != TrackCount();) {
    count = TrackCount();
    DeleteTrack(TrackCount() - 1);
  }
  for (int count = -1; MasterAndSendTrackCount() < masterAndSendTracks && count != TrackCount();) {
    count = TrackCount();
    InsertSendTrack(TrackCount());
  }
}

void TVelmoraSong::InsertTrack(int index) {
  if (index < 0 || index > SequencerTrackCount()) {
    return;
  }
  NameUndoStep(u"Insert Track");
  const TPtr<TSequencerTrack> pTrack(new TSequencerTrack());
  // This number is only a start, since InsertTrackAt renumbers by place at its end: inserted at 0
  // before three tracks, "Track 04" becomes "Track 01".
  pTrack->SetName(DefaultTrackName(u"Track ", SequencerTrackCount() + 1));
  InsertMixer<TTrackMixerDevice>(*pTrack);
  InsertTrackAt(pTrack.Get(), index);
}

void TVelmoraSong::InsertSendTrack(int index) {
  if (index <= SequencerTrackCount() || index > TrackCount()) {
    return;
  }
  NameUndoStep(u"Insert Send");
  const TPtr<TSequencerSendTrack> pTrack(new TSequencerSendTrack());
  // The count is taken before the insertion and includes the master, so it equals the new send's
  // number: a master and two sends give "S03".
  pTrack->SetName(DefaultTrackName(u"S", MasterAndSendTrackCount()));
  InsertMixer<TSendTrackMixerDevice>(*pTrack);
  InsertTrackAt(pTrack.Get(), index);
}

// With `takeSelected`, the selected track is fetched as a pointer before the insertion, because
// its index may shift when the group goes in.
void TVelmoraSong::InsertGroupTrack(int index, bool takeSelected) {
  if (index < 0 || index > SequencerTrackCount()) {
    return;
  }
  NameUndoStep(u"Insert Group");
  THoldCommandQueues hold(this);
  // The master and the sends join no group.
  TSequencerTrack* pSelected =
      takeSelected && SelectedTrackIndex() < SequencerTrackCount() ? SelectedTrack() : nullptr;
  const TPtr<TSequencerGroupTrack> pGroup(new TSequencerGroupTrack());
  pGroup->SetName(DefaultTrackName(u"Group ", SequencerTrackCount() + 1));
  InsertMixer<TGroupTrackMixerDevice>(*pGroup);
  InsertTrackAt(pGroup.Get(), index);
  if (pSelected) {
    AddTrackToGroup(pSelected, pGroup.Get());
  }
}

void TVelmoraSong::InsertTrackAt(TSequencerTrack* track, int index) {
  if (!track || track->Parent() || !IsTrackPlace(track->Type(), index)) {
    return;
  }
  NameUndoStep(u"Insert Track");
  THoldCommandQueues hold(this);
  if (const TTrackColorProvider provider = TrackColorProvider()) {
    track->SetColor(provider());
  }
  // Read before the list changes. A track inserted at the selected place becomes the selected one
  // itself.
  const bool wasSelectedIndex = SelectedTrackIndex() == index;
  const int countBefore = TrackCount();
  // The new track joins the group of the track before it. With members at 1 and 2 and their group
  // at 3, inserting at 3 joins that group, while inserting at 4 takes the group's own parent. At 0
  // nothing stands before it, so it joins none.
  TSequencerTrack* pGroup = index > 0 ? SequencerTrack(index - 1)->ParentGroup() : nullptr;
  const bool groupFolded = pGroup && static_cast<TSequencerGroupTrack*>(pGroup)->IsFolded();

  mpTracks->Insert(track, index);
  AssignTrackToGroup(track, pGroup, false);
  // The fold state was read before the track joined; folding again covers the new member too.
  if (groupFolded) {
    static_cast<TSequencerGroupTrack*>(pGroup)->Fold();
  }
  mpPatternPool->InsertTrack(track->Type(), index);
  track->SetColorBlend(SequencerTrack(0)->ColorBlend());
  // Also in a song without sequencer tracks: its master and sends move too.
  if (index < countBefore) {
    // With 5 tracks, an insertion at 2 moves the old 2 to 4 on to 3 to 5. A track appended at the
    // end moves none, so this is skipped.
    ShiftTrackReferences(index, countBefore - 1, 1);
  }
  if (wasSelectedIndex) {
    SetSelectedTrackIndex(index);
  }
  RenumberDefaultTrackNames();
}

// ---- groups

void TVelmoraSong::AssignTrackToGroup(TSequencerTrack* track, TSequencerTrack* target,
                                      bool recursive) {
  // A target that is no group gets a new group directly behind it. InsertTrackAt nests that group
  // in the target's former group, then the target becomes its member and `track` joins it below.
  if (target && target->Type() != TSequencerTrack::kGroup) {
    const int groupIndex = target->TrackIndex() + 1;
    InsertGroupTrack(groupIndex, false);
    TSequencerTrack* pGroup = SequencerTrack(groupIndex);
    target->SetGroupParent(pGroup, true);
    target->SetTrackRouting(-1);
    target = pGroup;
  }
  track->SetGroupParent(target, recursive);
  // -1 routes the track into the group it just joined; 0 goes with having no group.
  track->SetTrackRouting(target ? -1 : 0);
}

void TVelmoraSong::AddTrackToGroup(TSequencerTrack* track, TSequencerTrack* group) {
  // Turns away calls that would change nothing (already a direct member) or close a loop (a group
  // put into something nested inside itself). The index tests keep the master and the sends out on
  // both sides.
  if (!track || !group || track == group || track->ParentGroup() == group ||
      group->IsInsideGroup(track) || !IsTrackIndex(track->TrackIndex()) ||
      track->TrackIndex() >= SequencerTrackCount() ||
      group->TrackIndex() >= SequencerTrackCount()) {
    return;
  }
  NameUndoStep(u"Add Track to Group");
  THoldCommandQueues hold(this);
  const bool groupFolded = group->Type() == TSequencerTrack::kGroup &&
                           static_cast<TSequencerGroupTrack*>(group)->IsFolded();
  // Members stand before their group, so the track has to end directly before `group`. If it is
  // there already the move must be skipped: MoveTrack would return 0, which is taken as a failure
  // here.
  if (group->TrackIndex() != track->TrackIndex() + 1 &&
      MoveTrack(track->TrackIndex(), group->TrackIndex(), kJoinGroupBefore) == 0) {
    return;
  }
  AssignTrackToGroup(track, group, true);
  if (groupFolded) {
    if (TSequencerTrack* pParent = track->ParentGroup()) {
      static_cast<TSequencerGroupTrack*>(pParent)->Fold();
    }
  }
}

// ---- deleting

void TVelmoraSong::DeleteTrack(int index) {
  if (!IsTrackIndex(index) || IsMasterTrack(index)) {
    return;
  }
  NameUndoStep(u"Delete Track");
  THoldCommandQueues hold(this);
  const int countBefore = TrackCount();
  const int last = std::max(countBefore - 2, 0);
  // Counts in places after the removal. Deleting the selected track selects the one before it;
  // deleting another selects the one that closes the gap. With 6 tracks, deleting 3 gives 2 if 3
  // was selected, otherwise 3, which is the old track 4.
  int selection = std::clamp(SelectedTrackIndex() == index ? index - 1 : index, 0, last);
  // Counted over the tracks that stay: the nearest visible one before a
  // hidden place (after it at 0), wrapping.
  const int remaining = countBefore - 1;
  const auto visibleAfterRemoval = [&](int place) {
    return SequencerTrack(place < index ? place : place + 1)->IsVisible();
  };
  if (!visibleAfterRemoval(selection)) {
    const int step = selection == 0 ? 1 : -1;
    for (int k = 1; k < remaining; ++k) {
      // The second remainder brings negative places back into range: from 1 with 5 remaining, k =
      // 2 gives -1, which becomes 4.
      const int place = ((selection + step * k) % remaining + remaining) % remaining;
      if (visibleAfterRemoval(place)) {
        selection = place;
        break;
      }
    }
  }
  SetSelectedTrackIndex(selection);

  // From here to the pattern pool's DeleteTrack, references to the track itself are released while
  // the old numbering still holds. Left alone, they would come to name the next track, which takes
  // over this index.
  for (int i = 0; i < InstrumentCount(); ++i) {
    Instrument(i)->ClearAssignedTrack(index);
  }
  if (mpRecordManager->LinkedTrackIndex().Value() == index) {
    mpRecordManager->LinkedTrackIndex() = -1;
  }
  for (TObservableBaseType<int>* pDisplay : {&mSpectrumTrackDisplayA, &mSpectrumTrackDisplayB}) {
    if (pDisplay->Value() == index) {
      *pDisplay = kSpectrumOfDeletedTrack;
    }
  }
  mpPatternSequence->RemoveMutedTrack(index);
  mpPatternPool->RemoveTrackReferences(index);
  ForEachTrackDevice([&](TFilterDevice& device) { device.BroadcastChainRemoved(index); });
  mpPatternPool->DeleteTrack(index);

  TSequencerTrack* pTrack = SequencerTrack(index);
  if (pTrack->Type() == TSequencerTrack::kGroup) {
    TList<TSequencerTrack*> members;
    pTrack->MemberTracks(members, false);
    TSequencerTrack* pParent = pTrack->ParentGroup();
    // Members outlive their group and move up to its parent. Hidden ones are shown, because the
    // group they could be unfolded from is about to go.
    for (TSequencerTrack* pMember : members) {
      pMember->SetGroupParent(pParent, true);
      if (!pMember->IsVisible()) {
        pMember->SetVisible(true);
      }
    }
  }
  // Without real solo a track soloed by another's solo just goes: soloing it
  // would silence the rest of that solo.
  if (pTrack->IsSoloed() && (RealSoloEnabled() || mLastSoloedTrack == index)) {
    // Toggles the solo off while the track and its routing still exist, since ToggleSolo needs
    // both to settle the states of the other tracks.
    SoloTrack(index);
  }
  // Can still be set after the toggle: with real solo, ToggleSolo returns early while other solos
  // remain. Kept, it would name the next track.
  if (mLastSoloedTrack == index) {
    mLastSoloedTrack = -1;
  }
  mpTracks->Erase(index);
  // With 6 tracks and 2 deleted, the old 3 to 5 become 2 to 4. Deleting the last track moves none.
  if (index < countBefore - 1) {
    ShiftTrackReferences(index + 1, countBefore - 1, -1);
  }
  RenumberDefaultTrackNames();
}

// ---- swapping and moving

void TVelmoraSong::SwapTracks(int a, int b) {
  // Both tracks must stand on the same side of the master, so that a swap can't bring a send among
  // the tracks or a track among the sends.
  if (!IsTrackIndex(a) || !IsTrackIndex(b) || a == b || IsMasterTrack(a) || IsMasterTrack(b) ||
      (a < SequencerTrackCount()) != (b < SequencerTrackCount())) {
    return;
  }
  NameUndoStep(u"Swap Tracks");
  THoldCommandQueues hold(this);
  mpTracks->Swap(a, b);
  mpPatternPool->SwapTracks(a, b);
  for (int i = 0; i < InstrumentCount(); ++i) {
    Instrument(i)->SwapAssignedTracks(a, b);
  }
  SwapValue(mpRecordManager->LinkedTrackIndex(), a, b);
  SwapValue(mSpectrumTrackDisplayA, a, b);
  SwapValue(mSpectrumTrackDisplayB, a, b);
  if (mLastSoloedTrack == a || mLastSoloedTrack == b) {
    // The sum less one index gives the other: for 2 and 5, 7 - 2 = 5.
    mLastSoloedTrack = a + b - mLastSoloedTrack;
  }
  mpPatternPool->SwapTrackReferences(a, b);
  mpPatternSequence->SwapMutedTracks(a, b);
  ForEachTrackDevice([&](TFilterDevice& device) { device.BroadcastChainsSwapped(a, b); });
  // MoveTrack makes a long row of swaps and renumbers once at its own end.
  if (!mMovingFlag) {
    RenumberDefaultTrackNames();
  }
}

// `to` is a gap in the old numbering: the track ends before the one that stood there. Moving 1 to
// 4 ends at index 3, moving 4 to 1 ends at index 1. The result is the clamped `to` less `from`,
// not the change of the index, and it is 0 when the order stays the same, even if the track
// changed its group.
int TVelmoraSong::MoveTrack(int from, int to, TTrackMoveGroup group) {
  const int count = TrackCount();
  if (count == 0) {
    return 0;
  }
  from = std::clamp(from, 0, count - 1);
  TSequencerTrack* pMoved = SequencerTrack(from);
  // The master stays, and no track passes it: tracks and groups stay before
  // it, sends after it.
  const int masterIndex = SequencerTrackCount();
  if (from == masterIndex) {
    return 0;
  }
  to = from < masterIndex ? std::clamp(to, 0, masterIndex) : std::clamp(to, masterIndex + 1, count);
  const int distance = to - from;
  const bool isGroup = pMoved->Type() == TSequencerTrack::kGroup;
  TList<TSequencerTrack*> block;
  block.Append(pMoved);
  if (isGroup) {
    pMoved->MemberTracks(block, true);
  }
  const int blockSize = block.Count();
  const int memberCount = blockSize - 1;
  // A gap inside the group's own block is no target. With the group at 5 and members at 3 and 4,
  // `to` 4 or 5 ends here. 3 and 6 are the block's edges: nothing moves there, but the group
  // around the block can still change below.
  if (isGroup && distance <= 0 && distance > 1 - blockSize) {
    return 0;
  }
  const bool moves =
      isGroup ? distance != -memberCount && distance != 1 : distance != 0 && distance != 1;

  NameUndoStep(u"Move Track");
  THoldCommandQueues hold(this);
  const bool wasMoving = mMovingFlag;
  mMovingFlag = true;
  TList<int> routings;
  TList<int> relativeLevels;
  // Saved because a move zeroes both before swapping. Levels are kept relative to the moved track,
  // so a member one level deeper than it is one level deeper at the destination too.
  for (TSequencerTrack* pTrack : block) {
    routings.Append(pTrack->TrackRouting());
    relativeLevels.Append(pTrack->GroupNestingLevel() - pMoved->GroupNestingLevel());
  }

  if (moves) {
    for (TSequencerTrack* pTrack : block) {
      pTrack->SetTrackRouting(0);
      pTrack->SetGroupNestingLevel(0);
    }
    if (to > from) {
      // Towards the end the group goes first and its members follow, the nearest one next. A group
      // at 5 with members at 3 and 4, moved to 8: 5 goes to 7, 4 to 6 and 3 to 5, while the old 6
      // and 7 end at 3 and 4.
      for (int n = 0; n < blockSize; ++n) {
        for (int i = from - n; i < from - n + distance - 1; ++i) {
          SwapTracks(i, i + 1);
        }
      }
    } else {
      // Towards the start each pass carries the track at `from` up to `to`, and the rest of the
      // block slides down into `from`. The same group moved to 1 lands at 1 and is pushed to 2,
      // then 3, as its members arrive before it, so the block keeps its order.
      for (int n = 0; n < blockSize; ++n) {
        for (int i = from; i > to; --i) {
          SwapTracks(i, i - 1);
        }
      }
    }
    const int movedIndex = pMoved->TrackIndex();
    TSequencerTrack* pFollowing = nullptr;
    if (movedIndex + 1 < TrackCount()) {
      TSequencerTrack* pNext = SequencerTrack(movedIndex + 1);
      // A group directly behind means the block landed at the end of that group's members; another
      // track behind passes on the group it is in itself.
      pFollowing = pNext->Type() == TSequencerTrack::kGroup ? pNext : pNext->ParentGroup();
    }
    AssignTrackToGroup(pMoved, pFollowing, false);
    for (int i = 1; i < blockSize; ++i) {
      block[i]->SetGroupNestingLevel(pMoved->GroupNestingLevel() + relativeLevels[i]);
    }
  }

  const int movedIndex = pMoved->TrackIndex();
  // The neighbour that decides which group to join. For kJoinGroupBefore it is the one before the
  // block: a group at 5 in a block of 3 gives 5 - 3 = 2, as the block begins at 3. Otherwise it is
  // the one after the block, or what stands at `to` if nothing moved. Past either end of the list
  // there is none, and the track leaves its group.
  const int lookedIndex =
      group == kJoinGroupBefore ? movedIndex - blockSize : (moves ? movedIndex + 1 : to);
  if (!IsTrackIndex(lookedIndex)) {
    AssignTrackToGroup(pMoved, nullptr, true);
  } else {
    TSequencerTrack* pLooked = SequencerTrack(lookedIndex);
    TSequencerTrack* pCandidate =
        group == kJoinGroupAfter && pLooked->Type() == TSequencerTrack::kGroup
            ? pLooked
            : pLooked->ParentGroup();
    TSequencerTrack* pParent = pMoved->ParentGroup();
    // The track stays in its group when the neighbour is that very group, and a group is not put
    // into itself or into one of its own members.
    if (pCandidate != pParent && pCandidate != pMoved && pLooked != pParent &&
        !(pCandidate && pCandidate->IsInsideGroup(pMoved))) {
      AssignTrackToGroup(pMoved, pCandidate, true);
    }
  }

  for (int i = 0; i < blockSize; ++i) {
    // A route can't lead out through more groups than now hold the track: an old -2 becomes -1 at
    // nesting level 1 and 0 at level 0.
    const int routing = std::max(routings[i], -block[i]->GroupNestingLevel());
    // The moved track itself gets its old routing back only if that was positive; otherwise the
    // one that goes with its present group stands.
    if (i > 0 || routing > 0) {
      block[i]->SetTrackRouting(routing);
    }
  }
  RenumberDefaultTrackNames();
  mMovingFlag = wasMoving;
  return moves ? distance : 0;
}

// Only a prefix followed by digits is rewritten, so other names survive. Tracks and groups share
// one count by place: "Group 02" at index 4 becomes "Group 05". Sends count from behind the
// master: with the master at 6, the send at 7 is "S01".
void TVelmoraSong::RenumberDefaultTrackNames() {
  const TString trackPrefix = ExpandProductMacros(TString(u"Track "));
  const TString groupPrefix = ExpandProductMacros(TString(u"Group "));
  const TString sendPrefix(u"S");
  const int masterIndex = SequencerTrackCount();
  for (int i = 0; i < TrackCount(); ++i) {
    TSequencerTrack* pTrack = SequencerTrack(i);
    const TString name = pTrack->Name();
    if (i < masterIndex) {
      for (const TString* pPrefix : {&trackPrefix, &groupPrefix}) {
        if (IsNumberedName(name, *pPrefix)) {
          pTrack->SetName(*pPrefix + IntToString(i + 1, TString(u"%.2d")));
        }
      }
    } else if (i > masterIndex && IsNumberedName(name, sendPrefix)) {
      pTrack->SetName(sendPrefix + IntToString(i - masterIndex, TString(u"%.2d")));
    }
  }
}

// ---- solo and mute

bool TVelmoraSong::RealSoloEnabled() const {
  const TPlayerPrefs* pPrefs = TPlayerPrefs::Instance();
  return pPrefs && pPrefs->mRealSoloEnabled.Value();
}

// kMute is also the answer when there are no preferences.
TSequencerTrackTypes::TTrackState TVelmoraSong::SoloMuteMode() const {
  const TPlayerPrefs* pPrefs = TPlayerPrefs::Instance();
  return pPrefs && pPrefs->mDefaultTrackMuteMode.Value() == TSequencerTrackTypes::kOff
             ? TSequencerTrackTypes::kOff
             : TSequencerTrackTypes::kMute;
}

void TVelmoraSong::SoloTrack(int index) {
  if (!IsTrackIndex(index)) {
    return;
  }
  NameUndoStep(u"Solo Track");
  if (IsMasterTrack(index)) {
    if (RealSoloEnabled()) {
      SoloAllTracks();
    } else {
      MuteAllTracks();
    }
    return;
  }
  ToggleSolo(index, SoloMuteMode());
}

void TVelmoraSong::SetTrackSoloed(int index, bool on) {
  // SoloTrack toggles, so it may only be called when the state differs from the wanted one.
  if (IsTrackIndex(index) && SequencerTrack(index)->IsSoloed() != on) {
    SoloTrack(index);
  }
}

void TVelmoraSong::SoloAllTracks() {
  NameUndoStep(u"Solo All Tracks");
  // Works as a toggle: if even one track is soloed, the flags are cleared on all but the master.
  // The tracks become active either way.
  const bool soloed = !AnyTrackSoloed();
  for (int i = 0; i < TrackCount(); ++i) {
    if (!IsMasterTrack(i)) {
      SequencerTrack(i)->ApplySoloState(TSequencerTrackTypes::kActive);
      SequencerTrack(i)->SetSoloed(soloed);
    }
  }
}

void TVelmoraSong::MuteAllTracks() {
  NameUndoStep(u"Mute All Tracks");
  for (int i = 0; i < TrackCount(); ++i) {
    // A single track that isn't active, the master included, turns the call into an unmute of all.
    if (SequencerTrack(i)->State() != TSequencerTrackTypes::kActive) {
      UnmuteAllTracks();
      return;
    }
  }
  const TTrackState mode = SoloMuteMode();
  for (int i = 0; i < TrackCount(); ++i) {
    if (!IsMasterTrack(i)) {
      SequencerTrack(i)->SetState(mode);
    }
  }
}

void TVelmoraSong::UnmuteAllTracks() {
  NameUndoStep(u"Unmute All Tracks");
  const bool realSolo = RealSoloEnabled();
  for (int i = 0; i < TrackCount(); ++i) {
    SequencerTrack(i)->SetState(TSequencerTrackTypes::kActive);
    // With real solo the solo flags outlast an unmute.
    if (!realSolo) {
      SequencerTrack(i)->SetSoloed(false);
    }
  }
}

void TVelmoraSong::UnsoloAllTracks() {
  NameUndoStep(u"Unsolo All Tracks");
  for (int i = 0; i < TrackCount(); ++i) {
    SetTrackSoloed(i, false);
  }
}

void TVelmoraSong::CollectDownstreamTracks(int index, TList<int>& tracks) const {
  const TSequencerTrack* pTrack = SequencerTrack(index);
  // A negative routing leads into a group, whose own routing is followed in turn, so nested groups
  // are collected outwards.
  if (pTrack->TrackRouting() < 0) {
    if (const TSequencerTrack* pGroup = pTrack->RoutingTargetTrack();
        pGroup && !tracks.Contains(pGroup->TrackIndex())) {
      tracks.Append(pGroup->TrackIndex());
      CollectDownstreamTracks(pGroup->TrackIndex(), tracks);
    }
  }
  const int firstSend = SequencerTrackCount() + 1;
  const TTrackFilterDeviceChain* pChain = pTrack->TrackDeviceChain();
  for (int d = 1; d < pChain->DeviceCount(); ++d) {
    const auto* pSend = dynamic_cast<const TMultiSendDevice*>(pChain->Device(d));
    if (!pSend || !pSend->IsActive()) {
      continue;
    }
    for (int s = 0; s < pSend->SendCount(); ++s) {
      const float target = pSend->ReceiverParameter(s).Value();
      // Receivers count the sends from 0, and a negative value means none. With 4 sequencer tracks
      // the master is 4 and the first send 5, so a value of 1 gives track 6.
      const int receiver = firstSend + int(std::lround(target));
      if (target >= 0.0f && IsTrackIndex(receiver) && !tracks.Contains(receiver)) {
        // Listed before the recursion, so that sends feeding each other in a circle end at the
        // Contains test.
        tracks.Append(receiver);
        CollectDownstreamTracks(receiver, tracks);
      }
    }
  }
}

// The reverse of CollectDownstreamTracks: it scans the devices of each track for an active send to
// `sendIndex`. One hit is enough, and a track already listed isn't followed again, which ends
// circles here too.
void TVelmoraSong::CollectSendFeeders(int sendIndex, TList<int>& tracks, bool recursive) const {
  const int firstSend = SequencerTrackCount() + 1;
  for (int t = 0; t < TrackCount(); ++t) {
    const TTrackFilterDeviceChain* pChain = SequencerTrack(t)->TrackDeviceChain();
    bool feeds = false;
    for (int d = 0; d < pChain->DeviceCount() && !feeds; ++d) {
      const auto* pSend = dynamic_cast<const TMultiSendDevice*>(pChain->Device(d));
      if (!pSend || !pSend->IsActive()) {
        continue;
      }
      for (int s = 0; s < pSend->SendCount() && !feeds; ++s) {
        const float target = pSend->ReceiverParameter(s).Value();
        feeds = target >= 0.0f && firstSend + int(std::lround(target)) == sendIndex;
      }
    }
    if (feeds && !tracks.Contains(t)) {
      tracks.Append(t);
      if (recursive) {
        CollectUpstreamTracks(t, tracks, true);
      }
    }
  }
}

// A plain track yields nothing. Group members are taken at all depths whatever `recursive` says;
// it matters only for the feeders of sends.
void TVelmoraSong::CollectUpstreamTracks(int index, TList<int>& tracks, bool recursive) const {
  const TSequencerTrack* pTrack = SequencerTrack(index);
  if (pTrack->Type() == TSequencerTrack::kSend) {
    CollectSendFeeders(index, tracks, recursive);
  } else if (pTrack->Type() == TSequencerTrack::kGroup) {
    TList<TSequencerTrack*> members;
    pTrack->MemberTracks(members, true);
    for (const TSequencerTrack* pMember : members) {
      if (pMember->RoutesInto(pTrack)) {
        AppendUnique(tracks, pMember->TrackIndex());
      }
    }
  }
}

// The track's solo flag picks the half that runs: clear leads to soloing, set leads to ending the
// solo. Without real solo the flag is adjusted first, so that the right half is reached.
void TVelmoraSong::ToggleSolo(int index, TTrackState mode) {
  if (!IsTrackIndex(index)) {
    return;
  }
  NameUndoStep(u"Solo Track");
  const bool realSolo = RealSoloEnabled();
  TSequencerTrack* pTrack = SequencerTrack(index);
  const bool isGroup = pTrack->Type() == TSequencerTrack::kGroup;
  TList<int> down;
  TList<int> up;
  CollectDownstreamTracks(index, down);
  if (isGroup || pTrack->Type() == TSequencerTrack::kSend) {
    CollectUpstreamTracks(index, up, true);
  }
  // A soloed group must also keep the sends its members feed audible, not just its own.
  if (isGroup) {
    TList<TSequencerTrack*> members;
    pTrack->MemberTracks(members, true);
    for (const TSequencerTrack* pMember : members) {
      CollectDownstreamTracks(pMember->TrackIndex(), down);
    }
  }

  if (!realSolo) {
    bool othersSilent = true;
    for (int i = 0; i < SequencerTrackCount(); ++i) {
      othersSilent = othersSilent &&
                     (i == index || SequencerTrack(i)->State() != TSequencerTrackTypes::kActive);
    }
    // A track that is the only active one counts as soloed already: with the others muted by hand,
    // the toggle sets the flag and so falls through to making all active again.
    if (!pTrack->IsSoloed() && pTrack->State() == TSequencerTrackTypes::kActive &&
        (othersSilent || IsMasterTrack(index))) {
      pTrack->SetSoloed(true);
    } else if (pTrack->IsSoloed() && mLastSoloedTrack != index) {
      pTrack->SetSoloed(false);
    }
  }

  if (!pTrack->IsSoloed()) {
    for (int i = 0; i < TrackCount(); ++i) {
      if (IsMasterTrack(i)) {
        continue;
      }
      TSequencerTrack* pOther = SequencerTrack(i);
      // Without real solo, a new solo replaces the last one; with it, tracks soloed earlier stay
      // audible beside the new ones.
      const bool audible =
          i == index || up.Contains(i) || down.Contains(i) || (realSolo && pOther->IsSoloed());
      if (audible) {
        pOther->ApplySoloState(TSequencerTrackTypes::kActive);
        pOther->SetSoloed(true);
      } else {
        pOther->ApplySoloState(mode);
      }
    }
    mLastSoloedOutMode.SetEnumValue(mode);
    mLastSoloedTrack = index;
    return;
  }

  if (realSolo) {
    pTrack->SetSoloed(false);
    // Flags found here may be leftovers of this very solo on its members, groups or sends, which
    // is why the same question is asked again after they are cleared.
    if (AnyTrackSoloed()) {
      pTrack->ApplySoloState(mode);
      if (isGroup) {
        for (const int member : up) {
          SequencerTrack(member)->SetSoloed(false);
          SequencerTrack(member)->ApplySoloState(mode);
        }
      }
      for (const int d : down) {
        TList<int> feeders;
        CollectUpstreamTracks(d, feeders, true);
        bool fedBySolo = false;
        // A track further down stays audible while another solo feeds it: if 0 and 1 are both
        // soloed into send 5, ending 0 keeps 5. Feeding sends don't count, as their flag may only
        // follow from a solo elsewhere.
        for (const int feeder : feeders) {
          const TSequencerTrack* pFeeder = SequencerTrack(feeder);
          fedBySolo = fedBySolo || (feeder != index && pFeeder->Type() != TSequencerTrack::kSend &&
                                    pFeeder->IsSoloed());
        }
        if (!fedBySolo && !IsMasterTrack(d)) {
          SequencerTrack(d)->SetSoloed(false);
          SequencerTrack(d)->ApplySoloState(mode);
        }
      }
      // With solos left, the silenced tracks stay silent. Otherwise this was the last one, and all
      // become active below.
      if (AnyTrackSoloed()) {
        return;
      }
    }
    for (int i = 0; i < TrackCount(); ++i) {
      if (!IsMasterTrack(i)) {
        SequencerTrack(i)->ApplySoloState(TSequencerTrackTypes::kActive);
      }
    }
    mLastSoloedOutMode.SetEnumValue(TSequencerTrackTypes::kActive);
  } else {
    for (int i = 0; i < TrackCount(); ++i) {
      SequencerTrack(i)->SetSoloed(false);
      if (!IsMasterTrack(i)) {
        SequencerTrack(i)->ApplySoloState(TSequencerTrackTypes::kActive);
      }
    }
  }
  mLastSoloedTrack = -1;
}

}  // namespace velmora
