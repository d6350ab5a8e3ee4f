/*
 * Keeps a track's column layout, its state and solo, its place among nested groups, its output
 * routing and its meter levels. Groups hold no member lists: parents and members are found from
 * nesting levels along the song's track order, so those lookups need a song and a track index. The
 * effective state is derived from the track's own state, its solo flag and a solo override, and is
 * worked out again after loading. Hiding a sub column or the track, or collapsing it, also moves
 * the song's cursor when it stands there. Master, send and group tracks share this with effect
 * columns only.
 */
#include "model/song/SequencerTrack.h"

#include <algorithm>

#include "audio_io/AudioIO.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/text/ValueText.h"
#include "model/devices/FilterDevice.h"
#include "model/playback/PlayerEngineAccess.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/Pattern.h"
#include "model/song/PatternPool.h"
#include "model/song/SongAccess.h"

namespace velmora {

namespace {

using TField = TPatternLineContainer::TNoteColumnField;

// Judged by the name the device was made with: a custom name or a number
// does not get a refused device in.
bool IsNotRefused(const TFilterDevice* device, std::initializer_list<const char16_t*> refusedNames) {
  // No device gets the same answer as a refused one.
  if (!device) {
    return false;
  }
  const TString name = device->BaseDisplayName();
  for (const char16_t* refused : refusedNames) {
    if (name == TString(refused)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// ---- construction

TSequencerTrack::TSequencerTrack()
    : mState(TSequencerTrackTypes::kActive),
      mSoloed(false),
      mNumberOfVisibleNoteColumns(1),
      mNumberOfVisibleEffectColumns(1),
      mVolumeColumnIsVisible(true),
      mPanningColumnIsVisible(false),
      mDelayColumnIsVisible(false),
      mSampleEffectColumnIsVisible(false),
      mTrackRouting(0),
      mGroupNestingLevel(0),
      mTrackDelay(0.0f),
      mCollapsed(false),
      mVisible(true),
      mpFilterDevices(new TTrackFilterDeviceChain()),
      mEffectiveState(TSequencerTrackTypes::kActive) {
  // One state for each possible note column, not just the visible one, so showing more columns
  // needs no new entries.
  for (int i = 0; i < kMaxNoteColumns; ++i) {
    mNoteColumnStates.Append(TSequencerTrackTypes::kActive);
  }
  // A sequencer track has no clips: its XML holds no clip list.
  RemoveChildNode(&ClipList());
  // The state, the solo flag and the column states are registered without the undoable flag that
  // layout, routing, nesting and delay get.
  constexpr int kSaved = kMemberWritten;
  constexpr int kSavedUndoable = kMemberWritten | kMemberUndoable;
  VELMORA_ADD_MEMBER(mState, kSaved);
  VELMORA_ADD_MEMBER(mSoloed, kSaved);
  VELMORA_ADD_LIST_MEMBER(mNoteColumnStates, kSaved);
  VELMORA_ADD_MEMBER(mNumberOfVisibleNoteColumns, kSavedUndoable);
  VELMORA_ADD_MEMBER(mNumberOfVisibleEffectColumns, kSavedUndoable);
  VELMORA_ADD_MEMBER(mVolumeColumnIsVisible, kSavedUndoable);
  VELMORA_ADD_MEMBER(mPanningColumnIsVisible, kSavedUndoable);
  VELMORA_ADD_MEMBER(mDelayColumnIsVisible, kSavedUndoable);
  VELMORA_ADD_MEMBER(mSampleEffectColumnIsVisible, kSavedUndoable);
  VELMORA_ADD_MEMBER(mTrackRouting, kSavedUndoable);
  VELMORA_ADD_MEMBER(mGroupNestingLevel, kSavedUndoable);
  VELMORA_ADD_MEMBER(mTrackDelay, kSavedUndoable);
  VELMORA_ADD_MEMBER(mCollapsed, kSavedUndoable);
  VELMORA_ADD_MEMBER(mVisible, kSavedUndoable);
  AddChildNode(mpFilterDevices.Get(), MemberElementName(u"mpFilterDevices"), kSavedUndoable);
  // The derived constructors call this again: virtual calls made while this constructor runs still
  // resolve to this class.
  UpdateElementName();
}

TSequencerTrack::~TSequencerTrack() = default;

// Writes the members directly, since the setters would look for a song and its cursor, which a
// track under construction has no use for.
void TSequencerTrack::ShowEffectColumnOnly() {
  mNumberOfVisibleNoteColumns = 0;
  mNumberOfVisibleEffectColumns = 1;
  mVolumeColumnIsVisible = false;
  mPanningColumnIsVisible = false;
  mDelayColumnIsVisible = false;
  mSampleEffectColumnIsVisible = false;
}

void TSequencerTrack::LoadingEnds(bool success) {
  TTrack::LoadingEnds(success);
  KeepLoadedLayoutInLimits();
  // The effective state is not among the registered members, so it has to follow from the state
  // and solo flag just loaded.
  UpdateEffectiveState();
}

void TSequencerTrack::KeepLoadedLayoutInLimits() {
  // A file holds as many column states as it lists, and any column counts:
  // the player and the views rely on 12 states and counts within limits.
  mNoteColumnStates.Resize(kMaxNoteColumns, TSequencerTrackTypes::kActive);
  // A sequencer track keeps at least one note column and may show no effect column; the other
  // types have no note columns and so keep at least one effect column. A loaded count of 0 for
  // both becomes 1 and 0 on a sequencer track, 0 and 1 on a group.
  const bool sequencer = Type() == kSequencer;
  mNumberOfVisibleNoteColumns =
      sequencer ? std::clamp(NumberOfVisibleNoteColumns(), 1, int(kMaxNoteColumns)) : 0;
  mNumberOfVisibleEffectColumns =
      std::clamp(NumberOfVisibleEffectColumns(), sequencer ? 0 : 1, int(kMaxEffectColumns));
}

// The base takes whatever it is given, null included; the master, send and group tracks narrow
// this.
bool TSequencerTrack::AcceptsTrackDevice(const TFilterDevice* /*device*/) const { return true; }

bool TSequencerTrack::SetTrackState(int state) {
  // A number outside the enum is turned away before the cast and leaves the state as it was.
  if (state < 0 || state >= TSequencerTrackTypes::kNumTrackStates) {
    return false;
  }
  SetState(TTrackState(state));
  return true;
}

bool TSequencerTrack::IsCollapsedOrHidden() const { return mCollapsed.Value() || !mVisible.Value(); }

TSongAccess* TSequencerTrack::Song() const { return TSongAccess::Of(this); }

bool TSequencerTrack::IsSelectedInSong(const TSongAccess* song) const {
  // True implies a song, so callers that got true use the pointer without testing it again. A
  // negative index never counts as selected.
  return song && mTrackIndex >= 0 && song->SelectedTrackIndex() == mTrackIndex;
}

// ---- state and solo

bool TSequencerTrack::RealSoloEnabled() const {
  const TPlayerPrefs* pPrefs = TPlayerPrefs::Instance();
  // Without preferences solo works the other way, by changing the tracks' own states.
  return pPrefs && pPrefs->mRealSoloEnabled.Value();
}

void TSequencerTrack::SetState(TTrackState state) {
  mState.SetEnumValue(state);
  UpdateEffectiveState();
}

void TSequencerTrack::SetSoloed(bool soloed) {
  mSoloed = soloed;
  // Without real solo the stored state is what solo acts on, so setting or clearing the flag makes
  // the track active. With real solo the stored state is kept and only the effective state may
  // change.
  if (!RealSoloEnabled()) {
    mState.SetEnumValue(TSequencerTrackTypes::kActive);
  }
  UpdateEffectiveState();
}

void TSequencerTrack::ApplySoloState(TTrackState state) {
  // Real solo leaves the stored state alone: any state but active becomes an override, and active
  // lifts the override and brings the track's own state back. Without real solo the given state
  // replaces the stored one and the solo flag is cleared.
  if (RealSoloEnabled()) {
    mSoloOverride = state != TSequencerTrackTypes::kActive;
    mEffectiveState.SetEnumValue(mSoloOverride ? state : State());
    return;
  }
  mSoloed = false;
  mState.SetEnumValue(state);
  mEffectiveState.SetEnumValue(state);
}

void TSequencerTrack::UpdateEffectiveState() {
  // Two cases part the effective state from the stored one: a soloed track that is not active
  // counts as active, and an active track under an override keeps what ApplySoloState gave it,
  // which is why that branch returns without writing.
  if (RealSoloEnabled()) {
    const bool active = State() == TSequencerTrackTypes::kActive;
    if (!active && IsSoloed()) {
      mEffectiveState.SetEnumValue(TSequencerTrackTypes::kActive);
      return;
    }
    if (active && mSoloOverride) {
      return;
    }
  }
  mEffectiveState.SetEnumValue(State());
}

// ---- columns

void TSequencerTrack::SetNumberOfVisibleNoteColumns(int count) {
  const int old = mNumberOfVisibleNoteColumns.Value();
  if (old == count) {
    return;
  }
  mNumberOfVisibleNoteColumns = count;
  // The columns are counts less one, so MIDI commands follow the last visible column: going from 1
  // to 3 columns moves them from column 0 to column 2. A count of 0 has no last column, and
  // nothing moves.
  if (Type() == kSequencer && old - 1 >= 0 && count - 1 >= 0) {
    MoveMidiCommandColumn(old - 1, count - 1);
  }
}

void TSequencerTrack::MoveMidiCommandColumn(int fromColumn, int toColumn) {
  TSongAccess* pSong = Song();
  const TPatternPool* pPool = pSong ? pSong->PatternPool() : nullptr;
  if (!pPool || mTrackIndex < 0) {
    return;
  }
  // Goes through the whole pool, so no pattern keeps its commands in the former last column.
  for (int pattern = 0; pattern < pPool->PatternCount(); ++pattern) {
    // An alias's lines are its target's, moved there.
    TPatternTrack* pTrack = pPool->PatternTrack(pattern, mTrackIndex);
    if (pTrack && !pTrack->IsAlias()) {
      pTrack->MoveMidiCommands(fromColumn, toColumn);
    }
  }
}

void TSequencerTrack::SetNumberOfVisibleEffectColumns(int count) {
  // Stored as given; the limits are applied only when loading ends, so callers keep to them.
  mNumberOfVisibleEffectColumns = count;
}

// The four sub column setters share SetSubColumnVisible, which also looks after the cursor.
void TSequencerTrack::SetVolumeColumnVisible(bool visible) {
  SetSubColumnVisible(mVolumeColumnIsVisible, visible);
}

void TSequencerTrack::SetPanningColumnVisible(bool visible) {
  SetSubColumnVisible(mPanningColumnIsVisible, visible);
}

void TSequencerTrack::SetDelayColumnVisible(bool visible) {
  SetSubColumnVisible(mDelayColumnIsVisible, visible);
}

void TSequencerTrack::SetSampleEffectColumnVisible(bool visible) {
  SetSubColumnVisible(mSampleEffectColumnIsVisible, visible);
}

bool TSequencerTrack::IsNoteFieldVisible(int field) const {
  switch (field) {
    case TField::kVolumeField:
      return VolumeColumnIsVisible();
    case TField::kPanningField:
      return PanningColumnIsVisible();
    case TField::kDelayField:
      return DelayColumnIsVisible();
    // Number and amount share one flag, so they appear and disappear together.
    case TField::kSampleEffectNumberField:
    case TField::kSampleEffectAmountField:
      return SampleEffectColumnIsVisible();
    default:
      // The note and the instrument are always shown.
      return true;
  }
}

int TSequencerTrack::NearestVisibleNoteField(int field) const {
  // Steps down through the field numbers to the first one shown. The note is always shown, which
  // ends the walk, and a field below it is raised to the note.
  while (field > TField::kNoteField && !IsNoteFieldVisible(field)) {
    --field;
  }
  return field < TField::kNoteField ? int(TField::kNoteField) : field;
}

void TSequencerTrack::SetSubColumnVisible(TObservableBaseType<bool>& flag, bool visible) {
  if (flag.Value() == visible) {
    return;
  }
  TSongAccess* pSong = Song();
  if (!IsSelectedInSong(pSong)) {
    flag = visible;
    return;
  }
  // Read before the flag changes: how many positions a note column has depends on the sub columns
  // shown, so the same position can mean another field afterwards.
  const int noteColumn = pSong->SelectedNoteColumnIndex();
  const int noteField = pSong->SelectedNoteColumn();
  const int effectColumn = pSong->SelectedEffectColumnIndex();
  const int effectField = pSong->SelectedEffectColumn();
  flag = visible;
  // In a note column the cursor returns to its field, or to the nearest shown one below it if that
  // field was just hidden. In an effect column the field stays the same, as the flag concerns note
  // columns only, but it is selected again because its place may have shifted.
  if (noteColumn >= 0) {
    const int field = NearestVisibleNoteField(noteField);
    pSong->SelectNoteColumn(noteColumn, pSong->NoteColumnFieldPosition(field));
  } else if (effectColumn >= 0) {
    pSong->SelectEffectColumn(effectColumn, pSong->EffectColumnFieldPosition(effectField));
  }
}

int TSequencerTrack::PositionsPerNoteColumn() const {
  if (Type() != kSequencer) {
    return 0;
  }
  // With only the volume shown this gives 3 + 2 = 5 positions; with all four sub columns, 3 + 2 +
  // 2 + 2 + 4 = 13.
  return 3 + (VolumeColumnIsVisible() ? 2 : 0) + (PanningColumnIsVisible() ? 2 : 0) +
         (DelayColumnIsVisible() ? 2 : 0) + (SampleEffectColumnIsVisible() ? 4 : 0);
}

void TSequencerTrack::ShowUsedSubColumns() {
  TSongAccess* pSong = Song();
  const TPatternPool* pPool = pSong ? pSong->PatternPool() : nullptr;
  if (Type() != kSequencer || !pPool || mTrackIndex < 0) {
    return;
  }
  bool volume = false;
  bool panning = false;
  bool delay = false;
  bool sampleEffect = false;
  // Only visible note columns are searched, so a value in a hidden one does not bring its sub
  // column up.
  const int columns = NumberOfVisibleNoteColumns();
  for (int pattern = 0; pattern < pPool->PatternCount(); ++pattern) {
    // An alias answers the lines it plays.
    const TPatternTrack* pTrack = pPool->PatternTrack(pattern, mTrackIndex);
    if (!pTrack) {
      continue;
    }
    for (int line = 0; line < TPatternLineContainer::kNumberOfLines; ++line) {
      const TPatternLine& patternLine = pTrack->Line(line);
      for (int column = 0; column < columns; ++column) {
        const TPatternLineNoteColumn& noteColumn = patternLine.NoteColumn(column);
        volume = volume || !noteColumn.mVolume.IsEmpty();
        panning = panning || !noteColumn.mPanning.IsEmpty();
        delay = delay || !noteColumn.mDelay.IsEmpty();
        sampleEffect = sampleEffect || !noteColumn.mEffectNumber.IsEmpty() ||
                       !noteColumn.mEffectValue.IsEmpty();
      }
      // This leaves only the line loop. The flags stay set, so each later pattern stops after its
      // first line.
      if (volume && panning && delay && sampleEffect) {
        break;
      }
    }
  }
  // Each flag is written either way, so a sub column without values gets hidden and the cursor
  // moves off it.
  SetVolumeColumnVisible(volume);
  SetPanningColumnVisible(panning);
  SetDelayColumnVisible(delay);
  SetSampleEffectColumnVisible(sampleEffect);
}

// ---- visibility

void TSequencerTrack::SetVisible(bool visible) {
  TSongAccess* pSong = Song();
  // The selection leaves before the track is hidden: to the nearest visible group around it, or,
  // without one, to the track the song answers as the previous visible one.
  if (!visible && IsSelectedInSong(pSong)) {
    TSequencerTrack* pGroup = ParentGroup();
    while (pGroup && !pGroup->IsVisible()) {
      pGroup = pGroup->ParentGroup();
    }
    pSong->SetSelectedTrackIndex(pGroup ? pGroup->TrackIndex()
                                        : pSong->PreviousVisibleTrackIndex(mTrackIndex));
  }
  mVisible = visible;
}

void TSequencerTrack::SetCollapsed(bool collapsed) {
  TSongAccess* pSong = Song();
  // The cursor goes to column 0 before the flag changes, and expanding the track later leaves it
  // there.
  if (collapsed && IsSelectedInSong(pSong)) {
    pSong->SetSelectedColumn(0);
  }
  mCollapsed = collapsed;
}

// ---- groups and routing

TSequencerTrack* TSequencerTrack::ParentGroup() const {
  const int level = GroupNestingLevel();
  const TSongAccess* pSong = Song();
  if (level == 0 || !pSong || mTrackIndex < 0) {
    return nullptr;
  }
  // A group stands to the right of its members, so the first group further right with a lower
  // level is the parent. In a track, a track and two groups with levels 2, 2, 1 and 0, the first
  // track's parent is the third entry, whose own parent is the fourth.
  for (int i = mTrackIndex + 1; i < pSong->TrackCount(); ++i) {
    TSequencerTrack* pTrack = pSong->SequencerTrack(i);
    if (pTrack->Type() == kGroup && pTrack->GroupNestingLevel() < level) {
      return pTrack;
    }
  }
  return nullptr;
}

bool TSequencerTrack::IsInsideGroup(const TSequencerTrack* group) const {
  // The climb begins at the parent, so a group is not inside itself.
  for (const TSequencerTrack* pParent = ParentGroup(); pParent; pParent = pParent->ParentGroup()) {
    if (pParent == group) {
      return true;
    }
  }
  return false;
}

void TSequencerTrack::MemberTracks(TList<TSequencerTrack*>& members, bool recursive) const {
  const TSongAccess* pSong = Song();
  if (!pSong || mTrackIndex < 0) {
    return;
  }
  const int level = GroupNestingLevel();
  // Members stand directly to the left, so the first track that is no deeper ends the group, and
  // the list runs from right to left. For a group of level 0 after tracks of levels 1, 2 and 1,
  // the recursive list has all three and the other only those of level 1.
  for (int i = mTrackIndex - 1; i >= 0; --i) {
    TSequencerTrack* pTrack = pSong->SequencerTrack(i);
    if (pTrack->GroupNestingLevel() <= level) {
      break;
    }
    if (recursive || pTrack->GroupNestingLevel() == level + 1) {
      members.Append(pTrack);
    }
  }
}

void TSequencerTrack::SetGroupParent(TSequencerTrack* parent, bool recursive) {
  TList<TSequencerTrack*> members;
  // Collected before the level changes, because MemberTracks finds the members by comparing their
  // levels with this one.
  if (Type() == kGroup) {
    MemberTracks(members, false);
  }
  mGroupNestingLevel = parent ? parent->GroupNestingLevel() + 1 : 0;
  if (Type() == kGroup && recursive) {
    // Direct members are enough: each group among them takes its own members along in the same
    // way.
    for (TSequencerTrack* pMember : members) {
      pMember->SetGroupParent(this, true);
    }
  }
  KeepRoutingInsideNesting();
}

void TSequencerTrack::SetGroupNestingLevel(int level) {
  // Changes this track alone; a group's members keep their levels until they are set too.
  mGroupNestingLevel = level;
  KeepRoutingInsideNesting();
}

void TSequencerTrack::KeepRoutingInsideNesting() {
  const int level = GroupNestingLevel();
  // A negative routing counts enclosing groups outwards, and the level says how many there are.
  // Routing -3 becomes -1 at level 1, and 0, the master, at level 0. Positive routings stay as
  // they are.
  if (TrackRouting() < 0 && TrackRouting() < -level) {
    mTrackRouting = -level;
  }
}

void TSequencerTrack::SetTrackRouting(int routing) { mTrackRouting = routing; }

TSequencerTrack* TSequencerTrack::RoutingTargetTrack() const {
  const int routing = TrackRouting();
  // A positive routing leads to no track.
  if (routing > 0) {
    return nullptr;
  }
  if (routing == 0) {
    const TSongAccess* pSong = Song();
    return pSong ? pSong->MasterTrack() : nullptr;
  }
  TSequencerTrack* pTarget = ParentGroup();
  // -1 is the parent itself, so the loop runs once for -2 and ends at the parent's parent. If the
  // groups run out first, the answer is null.
  for (int k = -routing; k > 1 && pTarget; --k) {
    pTarget = pTarget->ParentGroup();
  }
  return pTarget;
}

bool TSequencerTrack::RoutesInto(const TSequencerTrack* track) const {
  // Each step goes to an enclosing group, which stands further right.
  for (const TSequencerTrack* pCurrent = this; pCurrent && pCurrent->TrackRouting() < 0;) {
    // Only negative routings are followed, and those lead to groups, so the master is never met
    // here.
    pCurrent = pCurrent->RoutingTargetTrack();
    if (pCurrent == track) {
      return true;
    }
  }
  return false;
}

void TSequencerTrack::OutputRoutingNames(TList<TString>& names) const {
  names.ReleaseAll();
  if (Type() != kMaster) {
    TList<TSequencerTrack*> groups;
    for (TSequencerTrack* pGroup = ParentGroup(); pGroup; pGroup = pGroup->ParentGroup()) {
      groups.Append(pGroup);
    }
    // Outermost first, so the names stand in the order of the routing values: with two enclosing
    // groups, entries 0, 1 and 2 belong to routings -2, -1 and 0.
    for (int i = groups.Count() - 1; i >= 0; --i) {
      names.Append(groups[i]->Name());
    }
    names.Append(ExpandProductMacros(TString(u"Master")));
  }
  AppendOutputPairNames(names);
}

void AppendOutputPairNames(TList<TString>& names) {
  TAudioIO* pAudioIO = TAudioIO::Instance();
  TAudioIOArchitecture* pDriver = pAudioIO ? pAudioIO->CurrentDriver() : nullptr;
  if (pDriver && pDriver->IsRunning()) {
    for (int32_t pair = 0; pair < pDriver->NumOutputPairs(); ++pair) {
      names.Append(pDriver->OutputPairNameOrStatus(pair));
    }
    return;
  }
  const TPlayerEngineAccess* pEngine = TPlayerEngineAccess::Instance();
  // Without a running driver the names are made from the pair numbers, and only while the engine
  // is not running either; otherwise the list stays as it was.
  if (pEngine && !pEngine->IsRunning()) {
    for (int32_t pair = 0; pair < pEngine->NumOutputPairs(); ++pair) {
      // Pairs count from 0 and channels from 1: pair 0 gives "Output 1 + 2", pair 3 "Output 7 +
      // 8".
      names.Append(TString::Format(TString(u"Output %s + %s"), IntToString(2 * pair + 1),
                                   IntToString(2 * pair + 2)));
    }
  }
}

// ---- index

void TSequencerTrack::SetTrackIndex(int index) {
  if (index == mTrackIndex) {
    return;
  }
  // Observers notified before the change still read the old index, those after it the new one; an
  // equal index notifies no one.
  mIndexChangedBang.NotifyBeforeChange();
  mTrackIndex = index;
  mIndexChangedBang.NotifyAfterChange();
}

// ---- level meter

TSequencerTrack::TMeterLevels TSequencerTrack::MeterLevels() const {
  // The five values are loaded one by one, so a reader can get some from one write and some from
  // the next.
  TMeterLevels levels;
  levels.mPeakLeft = mPeakLeft.load(std::memory_order_relaxed);
  levels.mPeakRight = mPeakRight.load(std::memory_order_relaxed);
  levels.mHoldLeft = mHoldLeft.load(std::memory_order_relaxed);
  levels.mHoldRight = mHoldRight.load(std::memory_order_relaxed);
  levels.mFlag = mMeterFlag.load(std::memory_order_relaxed);
  return levels;
}

void TSequencerTrack::WriteMeterLevels(const TMeterLevels& levels) {
  mPeakLeft.store(levels.mPeakLeft, std::memory_order_relaxed);
  mPeakRight.store(levels.mPeakRight, std::memory_order_relaxed);
  mHoldLeft.store(levels.mHoldLeft, std::memory_order_relaxed);
  mHoldRight.store(levels.mHoldRight, std::memory_order_relaxed);
  mMeterFlag.store(levels.mFlag, std::memory_order_relaxed);
}

void TSequencerTrack::LatchMeterPeaks() {
  // The hold values take the present peaks even when those are lower.
  mHoldLeft.store(mPeakLeft.load(std::memory_order_relaxed), std::memory_order_relaxed);
  mHoldRight.store(mPeakRight.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void TSequencerTrack::ResetMeterPeaks() {
  // The meter flag is not reset along with the four levels.
  for (std::atomic<float>* pValue : {&mPeakLeft, &mPeakRight, &mHoldLeft, &mHoldRight}) {
    pValue->store(0.0f, std::memory_order_relaxed);
  }
}

// ---- the special tracks

TSequencerMasterTrack::TSequencerMasterTrack() {
  // Takes back the note and volume columns that the base constructor turned on.
  ShowEffectColumnOnly();
  UpdateElementName();
}

bool TSequencerMasterTrack::AcceptsTrackDevice(const TFilterDevice* device) const {
  // The two send devices are refused only here; send and group tracks refuse just the trackers.
  return IsNotRefused(device,
                           {u"#Send", u"#Multiband Send", u"*Velocity Tracker", u"*Key Tracker"});
}

TSequencerSendTrack::TSequencerSendTrack() {
  ShowEffectColumnOnly();
  UpdateElementName();
}

bool TSequencerSendTrack::AcceptsTrackDevice(const TFilterDevice* device) const {
  return IsNotRefused(device, {u"*Velocity Tracker", u"*Key Tracker"});
}

TSequencerGroupTrack::TSequencerGroupTrack() {
  ShowEffectColumnOnly();
  UpdateElementName();
}

bool TSequencerGroupTrack::AcceptsTrackDevice(const TFilterDevice* device) const {
  return IsNotRefused(device, {u"*Velocity Tracker", u"*Key Tracker"});
}

void TSequencerGroupTrack::Fold() {
  TList<TSequencerTrack*> members;
  MemberTracks(members, true);
  for (TSequencerTrack* pMember : members) {
    if (pMember->Type() == kGroup) {
      auto* pGroup = static_cast<TSequencerGroupTrack*>(pMember);
      // Noted for each nested group as well, before anything in this pass could collapse it.
      pGroup->mCollapsedBeforeFold = pGroup->IsCollapsed();
    }
    // Members come from right to left, so a nested group is hidden before its own members, and a
    // selection among them goes past it to a group that is still visible.
    pMember->SetVisible(false);
  }
  // Must be read before the next line sets the flag, or it would always say collapsed.
  mCollapsedBeforeFold = IsCollapsed();
  SetCollapsed(true);
  mFolded = true;
}

bool TSequencerGroupTrack::IsFolded() const {
  TList<TSequencerTrack*> members;
  MemberTracks(members, true);
  // An empty group has no member to judge by, so its collapsed flag answers.
  if (members.IsEmpty()) {
    return IsCollapsed();
  }
  // Judged by the members and not by mFolded: one member shown again is enough for the group to
  // count as unfolded.
  for (const TSequencerTrack* pMember : members) {
    if (pMember->IsVisible()) {
      return false;
    }
  }
  return true;
}

}  // namespace velmora
