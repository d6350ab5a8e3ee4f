/*
 * Plays one track of the song: it mirrors the document's track, runs the effect commands and
 * automation of its pattern lines, and owns the note column players, the device players and the
 * device chain. Document changes arrive through observers, which copy the value and tell the
 * engine. Pattern lines arrive through the line processor base, whose commands go on to the song,
 * to this track or to one of its devices. For a block, the column players add into the given
 * buffers, using the scratch buffers that SetBlockSize must have sized before.
 */
#include "player/engine/PlayerTrack.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "audio_io/BufferOperations.h"
#include "dsp/library/BufferRoutines.h"
#include "foundation/memory/ScopeExit.h"
#include "model/devices/PlaybackEngineVersions.h"
#include "model/devices/TrackMixerDevice.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerEngineAutoseek.h"
#include "player/engine/PlayerPatternPool.h"
#include "player/engine/PlayerPatternSequence.h"
#include "player/engine/PlayerPatternTrackAutomation.h"
#include "player/engine/PlayerSong.h"

namespace velmora {

namespace {

// The document's value, or none without a document.
template <typename T, typename TObservableType>
TConstValue<T>* SourceOf(TSequencerTrack* document, TObservableType& (TSequencerTrack::*getter)()) {
  // The getter returns its own observable type, which is cast to the plain value interface the
  // mirrors take. Null leaves a mirror without a source, on its initial value.
  return document ? static_cast<TConstValue<T>*>(&(document->*getter)()) : nullptr;
}

// Shared by all tracks and read in the constructor, so a maker set later does not change the
// players of tracks that exist already.
TPlayerTrack::TColumnPlayerMaker sColumnPlayerMaker = nullptr;

// The level meter falls by half in this many seconds without audio.
constexpr float kMeterHalfLife = 0.1f;
// The engine's full scale.
constexpr float kFullScale = 32768.0f;

// Scales the peak so that full scale is 1: a sample of 16384 gives 0.5.
float BlockPeak(const float* buffer, int32_t frames) { return BufferPeak(buffer, frames) / kFullScale; }

}  // namespace

void TPlayerTrack::SetColumnPlayerMaker(TColumnPlayerMaker maker) { sColumnPlayerMaker = maker; }

// With a document, its type decides the kind and the kind argument is ignored; the argument counts
// just for a track without one.
TPlayerTrack::TPlayerTrack(TPlayerSong* song, TSequencerTrack* document, int32_t index,
                           int32_t kind)
    : TPlayerPatternLineProcessor(song),
      mpSong(song),
      mpDocument(document),
      mKind(document ? int32_t(document->Type()) : kind),
      mIndex(index),
      mpDeviceChain(new TPlayerDspDeviceChain(song, index,
                                              document ? document->TrackDeviceChain() : nullptr)),
      mName(document ? document->Name() : TString()),
      mState(this, SourceOf<int>(document, &TSequencerTrack::StateObservable)),
      mEffectiveState(this, SourceOf<int>(document, &TSequencerTrack::EffectiveStateObservable)),
      mTrackRouting(this, SourceOf<int>(document, &TSequencerTrack::TrackRoutingObservable)),
      mTrackDelay(this, SourceOf<float>(document, &TSequencerTrack::TrackDelayObservable)),
      mGroupNestingLevel(this,
                         SourceOf<int>(document, &TSequencerTrack::GroupNestingLevelObservable)),
      mNumberOfVisibleNoteColumns(
          this, SourceOf<int>(document, &TSequencerTrack::NumberOfVisibleNoteColumnsObservable),
          &PrepareShownNoteColumns, this, 1),
      mNumberOfVisibleEffectColumns(
          this, SourceOf<int>(document, &TSequencerTrack::NumberOfVisibleEffectColumnsObservable),
          1),
      mVolumeColumnIsVisible(
          this, SourceOf<bool>(document, &TSequencerTrack::VolumeColumnVisibleObservable), true),
      mPanningColumnIsVisible(
          this, SourceOf<bool>(document, &TSequencerTrack::PanningColumnVisibleObservable)),
      mDelayColumnIsVisible(
          this, SourceOf<bool>(document, &TSequencerTrack::DelayColumnVisibleObservable)),
      mSampleEffectColumnIsVisible(
          this, SourceOf<bool>(document, &TSequencerTrack::SampleEffectColumnVisibleObservable)) {
  // Send tracks keep null in all player slots. Other methods therefore test a player before using
  // it, and the setters below refuse to fill the slots of a send track.
  if (!IsSendTrack()) {
    for (int32_t column = 0; column < kNoteColumns; ++column) {
      PlaceNoteColumnPlayer(column, sColumnPlayerMaker ? sColumnPlayerMaker(song, this, column)
                                                       : new TPlayerTrackColumnPlayer(column));
    }
    mpPluginDevicePlayer = new TPlayerTrackPluginDevicePlayer(song, this);
    mpMidiDevicePlayer = new TPlayerTrackMidiDevicePlayer(song, this);
  }
  // Comes last because attaching an observer can notify at once, and OnDocumentChanged writes to
  // fields that must be constructed by then.
  ObserveDocument();
}

TPlayerTrack::~TPlayerTrack() {
  // The observers go first, so that no change of the document reaches a track that is being taken
  // apart.
  UnobserveDocument();
  DetachAll();
  for (int32_t column = 0; column < kNoteColumns; ++column) {
    // Placing null, and not merely dropping the pointer, clears the player's way back to this
    // track. A player still held elsewhere would otherwise count into a destroyed object.
    PlaceNoteColumnPlayer(column, nullptr);
  }
  // The chain sits with the fields an idle block reads, but still goes
  // before the players and the mirrors.
  mpDeviceChain = nullptr;
}

// Column players are placed in the GUI role, where the count changes.
void TPlayerTrack::PrepareShownNoteColumns(void* track, const int& shown) {
  for (const TPtr<TPlayerTrackColumnPlayer>& player :
       static_cast<TPlayerTrack*>(track)->mNoteColumnPlayers) {
    if (player) {
      player->PrepareShownNoteColumns(shown);
    }
  }
}

void TPlayerTrack::SetIndex(int32_t index) {
  mIndex = index;
  // The chain keeps the track index as well, so both have to change together.
  mpDeviceChain->SetTrack(index);
}

// ---- the document

void TPlayerTrack::ObserveDocument() {
  if (!mpDocument) {
    return;
  }
  TSequencerTrack& document = *mpDocument;
  // The name is copied where it is set: the audio thread never reads it,
  // and a string of the document is no value to read from another thread.
  document.NameObservable().AddObserver(this, &TPlayerTrack::OnDocumentChanged, kDeliverDirect);
  document.EffectiveStateObservable().AddObserver(this, &TPlayerTrack::OnDocumentChanged);
  document.TrackRoutingObservable().AddObserver(this, &TPlayerTrack::OnDocumentChanged);
  document.TrackDelayObservable().AddObserver(this, &TPlayerTrack::OnDocumentChanged);
  for (int32_t column = 0; column < kNoteColumns; ++column) {
    document.NoteColumnState(column).AddObserver(this, &TPlayerTrack::OnDocumentChanged);
  }
}

void TPlayerTrack::UnobserveDocument() {
  if (!mpDocument) {
    return;
  }
  TSequencerTrack& document = *mpDocument;
  document.NameObservable().RemoveObserverObject(this);
  document.EffectiveStateObservable().RemoveObserverObject(this);
  document.TrackRoutingObservable().RemoveObserverObject(this);
  document.TrackDelayObservable().RemoveObserverObject(this);
  for (int32_t column = 0; column < kNoteColumns; ++column) {
    document.NoteColumnState(column).RemoveObserverObject(this);
  }
}

// The mirrors of plain values follow by themselves; this copies the rest
// and, for a change, tells the engine what follows from it.
void TPlayerTrack::OnDocumentChanged(TObservable* sender, TNotificationKind kind) {
  // Attaching and a finished change both copy the value. Other kinds of notification are ignored,
  // as the new value may not be in place yet.
  if ((kind != kNotifyAttached && kind != kNotifyAfterChange) || !mpDocument) {
    return;
  }
  TSequencerTrack& document = *mpDocument;
  // On attaching the values are copied silently, since nothing has changed that the engine would
  // have to react to.
  const bool changed = kind == kNotifyAfterChange;
  TPlayerEngine* pEngine = mpSong ? mpSong->Engine() : nullptr;
  if (sender == &document.NameObservable()) {
    mName = document.Name();
  } else if (sender == &document.EffectiveStateObservable()) {
    // The plain state is copied along with the effective one, because no observer is registered
    // for it here. Both are stored before the engine is told, so that it reads the new values when
    // it asks the track.
    mEffectiveState.mValue = int(document.EffectiveState());
    mState.mValue = int(document.State());
    if (changed && pEngine) {
      pEngine->OnTrackStateChanged(mIndex);
    }
  } else if (sender == &document.TrackRoutingObservable()) {
    mTrackRouting.mValue = document.TrackRouting();
    if (changed && pEngine) {
      pEngine->OnOutputRoutingChanged();
    }
  } else if (sender == &document.TrackDelayObservable()) {
    mTrackDelay.mValue = document.TrackDelay();
    if (changed && pEngine) {
      pEngine->OnTrackDelayChanged(mIndex);
    }
  } else {
    for (int32_t column = 0; column < kNoteColumns; ++column) {
      // The note columns share this one callback, so the column is found by comparing the sender's
      // address.
      if (sender != &document.NoteColumnState(column)) {
        continue;
      }
      const int32_t state = document.NoteColumnState(column).Value();
      const bool wasMuted = mNoteColumnStates[column] != 0;
      mNoteColumnStates[column] = state;
      // The engine hears of a column only when it crosses between zero and non-zero. A change from
      // 0 to 1 is reported, one from 1 to 2 is just stored.
      if (changed && pEngine && wasMuted != (state != 0)) {
        pEngine->OnNoteColumnStateChanged(mIndex, column, state != 0);
      }
    }
  }
}

// ---- routing

TPlayerTrack::TOutputRoutingKind TPlayerTrack::OutputRoutingKind() const {
  // The sign of the routing selects the target: positive is an output pair, 0 the master, and
  // negative a number of groups to climb. The master itself feeds a pair whatever the value is.
  const int32_t routing = mTrackRouting.Value();
  if (IsMasterTrack() || routing > 0) {
    return kRoutesToPair;
  }
  return routing < 0 ? kRoutesToGroup : kRoutesToMaster;
}

TPlayerTrack* TPlayerTrack::OutputTargetTrack() const {
  const int32_t routing = mTrackRouting.Value();
  if (IsMasterTrack() || routing > 0 || !mpSong) {
    return nullptr;
  }
  // A stored routing may name more groups than enclose the track: the
  // outermost one takes it, or the master when there is none.
  TPlayerTrack* pTarget = nullptr;
  // With routing -2 in two nested groups, the first step takes the inner group and leaves 1 level,
  // the second takes the outer one and leaves 0. With a single group the loop ends early and that
  // group stays the target.
  int32_t levels = -routing;
  for (TPlayerTrack* pGroup = ParentGroup(); pGroup && levels > 0;
       pGroup = pGroup->ParentGroup(), --levels) {
    pTarget = pGroup;
  }
  return pTarget ? pTarget : mpSong->MasterTrack();
}

// The master stores its pair from zero, other tracks from one, because their 0 means the master. A
// routing of 3 is pair 3 on the master and pair 2 elsewhere; -1 says that the track feeds no pair.
int32_t TPlayerTrack::OutputPairIndex() const {
  const int32_t routing = mTrackRouting.Value();
  if (IsMasterTrack()) {
    return routing;
  }
  return routing > 0 ? routing - 1 : -1;
}

bool TPlayerTrack::IsInside(const TPlayerTrack* group) const {
  if (!group) {
    return false;
  }
  // Follows where the audio goes, not how tracks are nested: a track that stands in the group but
  // is routed to the master is not inside. The walk ends at the first track that does not route to
  // a group, so a null song or the master stops it.
  for (const TPlayerTrack* pTrack = this;
       pTrack && pTrack->OutputRoutingKind() == kRoutesToGroup;) {
    pTrack = pTrack->OutputTargetTrack();
    if (pTrack == group) {
      return true;
    }
  }
  return false;
}

void TPlayerTrack::CollectGroupMembers(TList<int32_t>& members) const {
  if (!mpSong) {
    return;
  }
  const int32_t level = mGroupNestingLevel.Value();
  // Members stand to the left of their group at a deeper level. For a group of level 0 at index 3
  // and levels 0, 1, 1 before it, indices 2 and 1 are added, in that order, and index 0 ends the
  // walk. Members of nested groups are included. The minimum keeps the start within the song when
  // this index lies beyond its tracks.
  for (int32_t i = std::min(mIndex, mpSong->TrackCount()) - 1; i >= 0; --i) {
    if (mpSong->Track(i)->mGroupNestingLevel.Value() <= level) {
      break;
    }
    members.Append(i);
  }
}

bool TPlayerTrack::CanRunOnWorker() const {
  bool can = true;
  mpDeviceChain->ForEachDevice([&can](const TDspDevice& device) {
    // A device that is not effectively active does not count against the worker. One active device
    // that refuses is enough to keep the whole track off it, and so is the plug-in player.
    can = can && (!device.IsEffectivelyActive() || device.CanRunOnWorker());
  });
  return can && (!mpPluginDevicePlayer || mpPluginDevicePlayer->CanRunOnWorker());
}

TPlayerTrack* TPlayerTrack::ParentGroup() const {
  const int32_t level = mGroupNestingLevel.Value();
  if (level <= 0 || !mpSong) {
    return nullptr;
  }
  // A group stands to the right of its members, so the search runs that way for a group exactly
  // one level up. A track of level 2 passes groups of level 2 and takes the first of level 1.
  for (int32_t i = mIndex + 1; i < mpSong->TrackCount(); ++i) {
    TPlayerTrack* pTrack = mpSong->Track(i);
    if (pTrack->Kind() == TSequencerTrack::kGroup &&
        pTrack->mGroupNestingLevel.Value() == level - 1) {
      return pTrack;
    }
  }
  return nullptr;
}

bool TPlayerTrack::IsMutedByState() const {
  // A mute of an enclosing group reaches the track too. This climbs by nesting, not by routing, so
  // a member sent straight to an output pair is still muted with its group.
  for (const TPlayerTrack* pTrack = this; pTrack; pTrack = pTrack->ParentGroup()) {
    if (pTrack->mEffectiveState.Value() != 0) {
      return true;
    }
  }
  return false;
}

bool TPlayerTrack::IsPatternDelayRunning() const {
  const TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  return engine && engine->IsPatternDelayRunning();
}

// ---- the passes of a line

const TPlayerPatternTrack* TPlayerTrack::PatternTrack(int32_t pattern) const {
  const TPlayerPatternPool* pool = mpSong ? mpSong->PatternPool() : nullptr;
  const TPlayerPattern* pPattern = pool ? pool->Pattern(pattern) : nullptr;
  return pPattern ? pPattern->Track(mIndex) : nullptr;
}

// Shows the visitor this track's lines, then those of its enclosing groups from the inside out,
// then the master's, until it returns true. The lines of the others come from the same pattern as
// the container. A container that is not a pattern track, such as a phrase, has no pattern index,
// so just the track itself is visited. Tracks without lines in the pattern are passed over.
template <typename TVisit>
void TPlayerTrack::ForEachChainContainer(const TPlayerPatternLineContainer& container,
                                         TVisit visit) const {
  if (visit(*this, container)) {
    return;
  }
  const auto* lines = dynamic_cast<const TPlayerPatternTrack*>(&container);
  if (!lines || !mpSong) {
    return;
  }
  const int32_t pattern = lines->PatternIndex();
  for (const TPlayerTrack* group = ParentGroup(); group; group = group->ParentGroup()) {
    const TPlayerPatternTrack* groupLines = group->PatternTrack(pattern);
    if (groupLines && visit(*group, *groupLines)) {
      return;
    }
  }
  const TPlayerTrack* master = mpSong->MasterTrack();
  if (master && master != this) {
    if (const TPlayerPatternTrack* masterLines = master->PatternTrack(pattern)) {
      visit(*master, *masterLines);
    }
  }
}

bool TPlayerTrack::HasEffectCommands(const TPlayerPatternLineContainer& container,
                                     int32_t lineIndex) const {
  bool found = false;
  ForEachChainContainer(
      container, [&](const TPlayerTrack& track, const TPlayerPatternLineContainer& lines) {
        // The base class is named on purpose: a plain call would land in this method again and
        // start the walk anew for the visited track.
        found = track.TPlayerPatternLineProcessor::HasEffectCommands(lines, lineIndex);
        return found;
      });
  return found;
}

bool TPlayerTrack::FindEffectCommand(const TPlayerPatternLineContainer& container,
                                     int32_t lineIndex, TPatternLineCharPair command,
                                     int32_t& amount) const {
  bool found = false;
  ForEachChainContainer(container,
                        [&](const TPlayerTrack& track, const TPlayerPatternLineContainer& lines) {
                          // The call stands before the "or", so it runs even when something was
                          // found already. All containers share one amount, which lets a later
                          // find replace an earlier one, with the master asked last.
                          found = track.TPlayerPatternLineProcessor::FindEffectCommand(
                                      lines, lineIndex, command, amount) ||
                                  found;
                          // False keeps the walk going through the groups to the master, unlike
                          // HasEffectCommands, which stops at the first hit.
                          return false;
                        });
  return found;
}

void TPlayerTrack::ProcessLineEffects(const TPlayerPatternLineContainer& lines, int32_t line,
                                      int32_t flags) {
  if (flags & (kPlayLine | kDeviceMessages)) {
    EffectColumnPass(lines, line, flags);
  }
  // The commands below use the song and its engine without checking again, so this test protects
  // TrackCommand, SongCommand and MasterAutomates.
  if (!(flags & (kTrackCommands | kGlobalCommands)) || !mpSong || !mpSong->Engine()) {
    return;
  }
  const TPlayerPatternLine& patternLine = lines.LineAt(line);
  if (patternLine.IsEmpty() && !HasEffectCommands(lines, line)) {
    return;
  }
  // A container may show more columns than a line can hold; the minimum keeps the index within the
  // line.
  const int32_t columns = std::min(lines.VisibleEffectColumns(), kEffectColumns);
  for (int32_t c = 0; c < columns; ++c) {
    const TPatternLineEffectColumn& column = patternLine.EffectColumn(c);
    const TPatternLineCharPair number = column.mNumber.mValue;
    // A column that belongs to a MIDI command of the line is data for that command and must not
    // run as an effect.
    if (number == kEmptyCommand || lines.EffectColumnUsedByMidi(patternLine, c)) {
      continue;
    }
    const char16_t first = FirstChar(number);
    const int32_t amount = column.mValue.mValue;
    // The first character picks the receiver: "ZT" goes to the song, "0L" to this track, and "2C"
    // to device 2. Song commands need kGlobalCommands, the other two kTrackCommands, so a caller
    // can run them in separate passes.
    if (first == u'Z') {
      if (flags & kGlobalCommands) {
        SongCommand(SecondChar(number), amount, lines);
      }
    } else if (flags & kTrackCommands) {
      if (first == u'0') {
        TrackCommand(SecondChar(number), amount, lines);
      } else {
        DeviceCommand(number, amount);
      }
    }
  }
}

namespace {

// The digits of device and parameter commands: 0-9, then A-Z; -1 for
// any other character.
int32_t Base36Digit(char16_t character) {
  // "7" gives 7 and "C" gives 12. Lower case letters are not digits here and give -1.
  if (character >= u'0' && character <= u'9') {
    return character - u'0';
  }
  if (character >= u'A' && character <= u'Z') {
    return character - u'A' + 10;
  }
  return -1;
}

// The reverse of Base36Digit for 0 to 35: 12 gives "C". The range is not checked, so the caller
// has to.
char16_t Base36Char(int32_t digit) {
  return char16_t(digit < 10 ? u'0' + digit : u'A' + digit - 10);
}

// The highest device a command addresses ("Y").
constexpr int32_t kLastCommandDevice = 34;
// The parameters of the track mixer the track commands set.
enum TMixerCommandParameter : int32_t { kMixerVolume, kMixerPanning, kMixerWidth };

}  // namespace

void TPlayerTrack::DeviceCommand(TPatternLineCharPair number, int32_t amount) {
  const int32_t device = Base36Digit(FirstChar(number));
  const int32_t parameter = Base36Digit(SecondChar(number));
  // Device 0 is the track mixer, which has its own track commands, so numbering starts at 1. The
  // count is tested before the device is fetched, and a second character that is no digit makes
  // the parameter negative and ends here.
  if (device < 1 || device > kLastCommandDevice || device >= mpDeviceChain->DeviceCount() ||
      parameter < 0) {
    return;
  }
  TDspDevice* pDevice = mpDeviceChain->Device(device);
  for (int32_t p = 0; p < pDevice->ParameterCount(); ++p) {
    // The command index is a property of the parameter and need not match its position, hence the
    // search. "2C" sets the first parameter of device 2 whose command index is 12; without such a
    // parameter nothing happens.
    if (pDevice->ParameterAt(p)->CommandIndex() == parameter) {
      pDevice->SetParameterPatternValue(p, amount, 0);
      return;
    }
  }
}

int32_t TPlayerTrack::RoutingForCommand(int32_t amount) const {
  if (amount > 128) {
    // Amounts above 128 count down from 256 as groups to climb: 255 is -1 and 254 is -2. The
    // result is limited by the nesting level, so 254 on a track of level 1 gives -1, and on a
    // track outside any group it gives 0, the master.
    return std::max(amount - 256, -std::max(mGroupNestingLevel.Value(), 0));
  }
  const TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  const int32_t pairs = engine ? engine->NumOutputPairs() : 0;
  // Up to 128 the amount is an output pair. With 4 pairs, 9 becomes 4 on a normal track, where 0
  // is the master, and 3 on the master, whose pairs start at zero. Without an engine the result is
  // 0.
  return std::max(std::min(amount, IsMasterTrack() ? pairs - 1 : pairs), 0);
}

void TPlayerTrack::SetMixerParameter(int32_t which, int32_t amount) {
  if (mpDeviceChain->DeviceCount() == 0) {
    return;
  }
  TDspDevice* mixer = mpDeviceChain->Device(0);
  // The player's device has no names for its parameters, so the document's mixer is asked which
  // index holds volume, panning or width. If device 0 is not a track mixer, the command is
  // dropped.
  const auto* document = dynamic_cast<const TTrackMixerDevice*>(mixer->Device());
  if (!document) {
    return;
  }
  const TFilterDeviceParameter* parameter = which == kMixerVolume    ? document->mpVolume.Get()
                                            : which == kMixerPanning ? document->mpPanning.Get()
                                                                     : document->mpSurround.Get();
  if (parameter) {
    mixer->SetParameterPatternValue(parameter->ParameterIndex(), amount, 0);
  }
}

void TPlayerTrack::StopAffected(const TPlayerPatternLineContainer& lines, int32_t amount) {
  TPlayerAffectedPairs pairs;
  // On a group or the master the command reaches the tracks that feed it, so the work is done on
  // the collected tracks and not on this one.
  CollectAffected(lines, pairs);
  for (int32_t p = 0; p < pairs.mCount; ++p) {
    auto* track = dynamic_cast<TPlayerTrack*>(pairs.mPairs[p].mpProcessor);
    if (!track) {
      continue;
    }
    // Amount 0 stops everything: pending phrase notes, the plug-in's notes and all devices.
    // Another amount stops just the device at that position, so 3 stops device 3 of each affected
    // track, and device 0 cannot be picked alone.
    if (amount == 0) {
      for (const TPtr<TPlayerTrackColumnPlayer>& player : track->mNoteColumnPlayers) {
        if (player) {
          player->CancelPendingPhraseNotes();
        }
      }
      if (track->mpPluginDevicePlayer) {
        track->mpPluginDevicePlayer->AllNotesOff();
      }
    }
    const TPlayerDspDeviceChain& chain = *track->mpDeviceChain;
    for (int32_t k = 0; k < chain.DeviceCount(); ++k) {
      if (amount == 0 || amount == k) {
        chain.Device(k)->StopProcessingInTime();
      }
    }
  }
}

void TPlayerTrack::TrackCommand(char16_t command, int32_t amount,
                                const TPlayerPatternLineContainer& lines) {
  switch (command) {
    case u'J':
      // The routing is set through the song's global data, not in the mirror here. The raw amount
      // is turned into a valid routing first.
      mpSong->GlobalSongData().SetTrackRouting(mpDocument.Get(), RoutingForCommand(amount));
      break;
    case u'L': SetMixerParameter(kMixerVolume, amount); break;
    case u'P': SetMixerParameter(kMixerPanning, amount); break;
    case u'W': SetMixerParameter(kMixerWidth, amount); break;
    case u'X': StopAffected(lines, amount); break;
    default: break;
  }
}

bool TPlayerTrack::IsMasterTimingParameter(const TFilterDeviceParameter* parameter) const {
  const TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  return engine && engine->IsMasterTimingParameter(parameter);
}

// Tells whether the master's automation in the same pattern already drives a timing value, in
// which case the pattern command has to give way. Lines that are not a pattern track have no
// pattern to look up, so the answer for them is false. The song and its engine must exist.
bool TPlayerTrack::MasterAutomates(const TPlayerPatternLineContainer& lines,
                                   int32_t parameter) const {
  const auto* patternTrack = dynamic_cast<const TPlayerPatternTrack*>(&lines);
  const TPlayerTrack* master = mpSong->MasterTrack();
  const TPlayerPatternTrack* masterLines =
      patternTrack && master ? master->PatternTrack(patternTrack->PatternIndex()) : nullptr;
  const TMasterTrackMixerDevice* mixer = mpSong->Engine()->MasterMixer();
  if (!masterLines || !mixer) {
    return false;
  }
  // Anything but the tempo and lines-per-beat commands is taken as ticks per line, so callers
  // should pass one of the three.
  const TFilterDeviceParameter* pParameter = parameter == kTempoCommand ? mixer->BpmParameter()
                                             : parameter == kLinesPerBeatCommand
                                                 ? mixer->LpbParameter()
                                                 : mixer->TplParameter();
  return pParameter &&
         masterLines->AutomationCache().HasAutomation(0, pParameter->ParameterIndex());
}

void TPlayerTrack::SongCommand(char16_t command, int32_t amount,
                               const TPlayerPatternLineContainer& lines) {
  TPlayerEngine* engine = mpSong->Engine();
  switch (command) {
    case u'B': engine->SetJump(amount); break;
    case u'D': engine->SetPatternDelay(amount); break;
    case u'G': engine->SetGrooveFromCommand(amount); break;
    case u'L':
      // A value of 0 stops the song, unless the master automates the value or the tempo is synced.
      // TimingCommand then still runs but ignores a 0, so the stop does not also change the
      // timing.
      if (amount == 0 && !MasterAutomates(lines, kLinesPerBeatCommand) &&
          !engine->IsTempoSynced()) {
        engine->StopSong();
      }
      TimingCommand(command, amount, lines);
      break;
    case u'T':
      if (amount == 0 && !MasterAutomates(lines, kTempoCommand) && !engine->IsTempoSynced()) {
        engine->StopSong();
      }
      TimingCommand(command, amount, lines);
      break;
    default: TimingCommand(command, amount, lines); break;
  }
}

void TPlayerTrack::TimingCommand(char16_t command, int32_t amount,
                                 const TPlayerPatternLineContainer& lines) {
  TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  // Unlike SongCommand, this checks the song and engine itself, so it does not depend on the test
  // in ProcessLineEffects.
  if (!engine) {
    return;
  }
  const int32_t version = engine->mPlaybackEngineVersion.Value();
  const bool plugin = engine->IsPluginMode();
  switch (command) {
    case u'K':
      // Needs the newer timing, a value from 1 to 16, and no plug-in mode. Outside these the
      // current ticks stay.
      if (!MasterAutomates(lines, kTicksPerLineCommand) && !plugin &&
          version >= kEngineVersionNewTiming && amount >= 1 && amount <= 16) {
        engine->SetTicksPerLine(amount, false);
      }
      break;
    case u'L':
      if (amount == 0 || plugin || MasterAutomates(lines, kLinesPerBeatCommand)) {
        break;
      }
      // The same command has two meanings: with the newer timing 6 sets six lines per beat, before
      // it six ticks per line. The older meaning ends at 31, so a 40 does nothing there.
      if (version >= kEngineVersionNewTiming) {
        engine->SetLinesPerBeat(amount, false);
      } else if (amount <= 31) {
        engine->SetTicksPerLine(amount, false);
      }
      break;
    case u'T':
      // Tempos below 32 are ignored. Unlike the other two, this command is held back by tempo sync
      // and not by plug-in mode.
      if (amount >= 32 && !MasterAutomates(lines, kTempoCommand) && !engine->IsTempoSynced()) {
        engine->SetBpm(float(amount), float(amount), false);
      }
      break;
    default: break;
  }
}

void TPlayerTrack::ProcessAutomation(const TPlayerPatternTrack& lines, int32_t line, int32_t tick,
                                     bool timingOnly) {
  const TPlayerPatternTrackAutomation& automation = lines.Automation();
  const int32_t lineStart = line * 256;
  for (int32_t e = 0; e < automation.EnvelopeCount(); ++e) {
    const TPlayerPatternTrackEnvelope& envelope = *automation.Envelope(e);
    TFilterDeviceParameter* parameter = envelope.Parameter();
    if (!parameter) {
      continue;
    }
    TDspDevice* device = envelope.Device();
    const int32_t index = parameter->ParameterIndex();
    if (IsMasterTrack() && IsMasterTimingParameter(parameter)) {
      // Song time is counted per line: tempo and timing change only there.
      const float value = tick == 0 ? envelope.ValueAtPosition(lineStart, 0.0f) : -1.0f;
      // -1 stands for no value, both from an envelope and for ticks after the first.
      if (value != -1.0f) {
        device->SetParameterNormalized(index, value, 0);
      }
      continue;
    }
    // A timing-only pass goes no further. Timing parameters never get past the branch above, so
    // the other parameters are not set twice when a full pass follows.
    if (timingOnly) {
      continue;
    }
    if (tick == 0) {
      const TEnvelopePointList& points = envelope.Points();
      bool atLineStart = false;
      for (int32_t p = LowerBoundPointByTime(points, lineStart);
           p < points.Count() && points[p].mTime < lineStart + 256; ++p) {
        atLineStart = atLineStart || points[p].mTime == lineStart;
        device->SetParameterNormalized(index, points[p].mValue, points[p].mTime - lineStart);
      }
      // A point right at the start has set the value there already; reading the curve as well
      // would send the same moment a second time.
      if (atLineStart) {
        continue;
      }
    }
    // In points mode nothing happens between points, so the value just set holds until the next
    // one.
    if (envelope.PlayMode() == TEnvelope::kPoints) {
      continue;
    }
    const TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
    // At least one tick, since the tick is divided by this below.
    const int32_t ticks = engine ? std::max(engine->TicksPerLine(), 1) : 1;
    const float position =
        TPlayerPatternTrackEnvelope::ToEnvelopePosition(line + double(tick) / double(ticks));
    const int32_t whole = int32_t(position);
    const float value = envelope.ValueAtPosition(whole, position - float(whole));
    if (value != -1.0f) {
      device->SetParameterNormalized(index, value, 0);
    }
  }
}

// Tries the positions in the given order until the finder reports success. Positions in the
// current slot are limited to the given line; others get -1 for no limit. A negative line is
// raised to 0 so that it is not mistaken for that -1. A pattern without lines for this track is
// skipped.
template <typename TFind>
bool TPlayerTrack::ChaseAlong(int32_t slot, int32_t line, const TChasePosition* positions,
                              int32_t count, TFind find) const {
  const TPlayerPatternSequence& sequence = mpSong->Sequence();
  for (int32_t i = 0; i < count; ++i) {
    const TPlayerPatternTrack* lines = PatternTrack(sequence.PatternAt(positions[i].mSlot));
    const int32_t limit = positions[i].mSlot == slot ? std::max(line, 0) : -1;
    if (lines && find(*lines, limit, positions[i].mBackwards)) {
      return true;
    }
  }
  return false;
}

// Brings the parameters to the values they would have had the song played up to this line. The
// caller orders the positions, and for each parameter the first one holding a value wins. Within
// one position automation is asked before pattern commands.
void TPlayerTrack::ChaseParameters(int32_t slot, int32_t line, const TChasePosition* positions,
                                   int32_t count) {
  if (!mpSong) {
    return;
  }
  const TPlayerDspDeviceChain& chain = *mpDeviceChain;
  for (int32_t d = 0; d < chain.DeviceCount(); ++d) {
    TDspDevice* device = chain.Device(d);
    for (int32_t p = 0; p < device->ParameterCount(); ++p) {
      const TFilterDeviceParameter* parameter = device->ParameterAt(p);
      const int32_t flags = parameter->Flags();
      // Master timing parameters are left out, as they are not to be set from here like ordinary
      // device values.
      if (!(flags & TFilterDeviceParameter::kAutomatable) || IsMasterTimingParameter(parameter)) {
        continue;
      }
      const int32_t index = parameter->ParameterIndex();
      const int32_t command = parameter->CommandIndex();
      // A command reaches devices 1 to 34 and parameters with a one-character index. Device 2 with
      // command index 12 is looked for as "2C".
      const bool byCommand = (flags & TFilterDeviceParameter::kCommandAddressable) && d >= 1 &&
                             d <= kLastCommandDevice && command >= 0 && command < 36;
      // Built without a check on the digits, but not used unless byCommand holds, so a code from
      // an index out of range is never searched for.
      const TPatternLineCharPair code = MakeCharPair(Base36Char(d), Base36Char(command));
      ChaseAlong(slot, line, positions, count,
                 [&](const TPlayerPatternTrack& lines, int32_t limit, bool backwards) {
                   const TPatternTrackAutomationCache& cache = lines.AutomationCache();
                   if (lines.Automation().EnvelopeCount() > 0) {
                     const float value = backwards ? cache.ValueAtLine(d, index, limit)
                                                   : cache.ValueAt(d, index, limit);
                     if (value != -1.0f) {
                       device->SetParameterNormalized(p, value, 0);
                       return true;
                     }
                   }
                   if (!byCommand) {
                     // False sends ChaseAlong on to the next position.
                     return false;
                   }
                   const TPatternTrackAutomationCache::TEvent event =
                       cache.LastCommandAtOrBefore(lines.VisibleEffectColumns(), code, limit);
                   if (event.IsNone()) {
                     return false;
                   }
                   device->SetParameterPatternValue(p, event.mValue, 0);
                   return true;
                 });
    }
  }
  // The routing's command, up to the engine's line in the current slot.
  const int32_t playingLine = mpSong->Engine() ? mpSong->Engine()->PlayingLineInPattern() : line;
  ChaseAlong(slot, playingLine, positions, count,
             [&](const TPlayerPatternTrack& lines, int32_t limit, bool /*backwards*/) {
               const TPatternTrackAutomationCache::TEvent event =
                   lines.AutomationCache().LastCommandAtOrBefore(lines.VisibleEffectColumns(),
                                                                 MakeCharPair('0', 'J'), limit);
               if (event.IsNone()) {
                 return false;
               }
               // Uses the same conversion as the command itself, so a chased routing ends up where
               // playing the line would have put it.
               mpSong->GlobalSongData().SetTrackRouting(mpDocument.Get(),
                                                        RoutingForCommand(event.mValue));
               return true;
             });
}

bool TPlayerTrack::IsMutedAt(int32_t sequencePosition) const {
  // The track is silent when its own state or that of an enclosing group mutes it, or when its
  // slot is muted in the sequence.
  return IsMutedByState() ||
         (mpSong && mpSong->Sequence().IsTrackMutedAt(mIndex, sequencePosition));
}

TPlayerTrackColumnPlayer* TPlayerTrack::NoteColumnPlayer(int32_t column) const {
  if (column < 0 || column >= kNoteColumns) {
    return nullptr;
  }
  return mNoteColumnPlayers[column].Get();
}

// A send track plays no notes: what it is given is released at once.
void TPlayerTrack::SetNoteColumnPlayer(int32_t column, TPlayerTrackColumnPlayer* player) {
  const TPtr<TPlayerTrackColumnPlayer> pPlayer(player);
  if (column >= 0 && column < kNoteColumns && !IsSendTrack()) {
    PlaceNoteColumnPlayer(column, player);
  }
}

// Keeps mPhrasePlayerCount equal to the number of placed players that have phrase sub-columns. The
// old player is taken out of the count and loses its link before the new one is added, so placing
// the same player again leaves the count as it was. Null empties the slot. The column must be in
// range.
void TPlayerTrack::PlaceNoteColumnPlayer(int32_t column, TPlayerTrackColumnPlayer* player) {
  const TPtr<TPlayerTrackColumnPlayer> pPlayer(player);
  if (TPlayerTrackColumnPlayer* pOld = mNoteColumnPlayers[column].Get()) {
    mPhrasePlayerCount -= pOld->mHasPhraseSubColumns ? 1 : 0;
    pOld->mpCountingTrack = nullptr;
  }
  if (player) {
    mPhrasePlayerCount += player->mHasPhraseSubColumns ? 1 : 0;
    player->mpCountingTrack = this;
  }
  mNoteColumnPlayers[column] = pPlayer;
}

void TPlayerTrackColumnPlayer::SetHasPhraseSubColumns(bool has) {
  // Counts real changes only, so setting the same value twice does not move the count. A player
  // that is not placed just remembers the flag, which PlaceNoteColumnPlayer counts later.
  if (mpCountingTrack && has != mHasPhraseSubColumns) {
    mpCountingTrack->mPhrasePlayerCount += has ? 1 : -1;
  }
  mHasPhraseSubColumns = has;
}

void TPlayerTrackColumnPlayer::PublishPlayPositions(uint32_t stamp) {
  // A fixed array on the stack, so publishing from the render path needs no allocation here.
  TSamplePlayPositionBoard::TVoice voices[TSamplePlayPositionBoard::kVoices];
  mPlayPositions.Publish(stamp, voices,
                         CollectPlayPositions(voices, TSamplePlayPositionBoard::kVoices));
}

void TPlayerTrack::SetMidiDevicePlayer(TPlayerTrackMidiDevicePlayer* player) {
  // Held from the start, so that a player refused by a send track is released on return. The
  // plug-in setter below works the same way.
  const TPtr<TPlayerTrackMidiDevicePlayer> pPlayer(player);
  if (!IsSendTrack()) {
    mpMidiDevicePlayer = pPlayer;
  }
}

void TPlayerTrack::SetPluginDevicePlayer(TPlayerTrackPluginDevicePlayer* player) {
  const TPtr<TPlayerTrackPluginDevicePlayer> pPlayer(player);
  if (!IsSendTrack()) {
    mpPluginDevicePlayer = pPlayer;
  }
}

void TPlayerTrack::SetDeviceChain(TPlayerDspDeviceChain* chain) {
  // Null installs an empty chain, because the other methods use the chain without testing it.
  mpDeviceChain = chain ? chain : new TPlayerDspDeviceChain();
}

bool TPlayerTrack::IsNoteColumnMuted(int32_t column) const {
  if (column < 0 || column >= kNoteColumns) {
    // A column out of range counts as not muted.
    return false;
  }
  const TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  // While the engine autoseeks, a column can also be silent because the autoseek skips it,
  // although its stored state is unmuted.
  return mNoteColumnStates[column] != 0 ||
         (engine && engine->IsAutoseeking() && engine->Autoseek().SkipsColumn(*this, column));
}

// Lists which tracks, with which lines, a command here acts on. An ordinary track, or a phrase on
// any track but a send, yields itself. In a pattern, a group yields the tracks that route into it,
// directly or through other groups, and the master yields all tracks to its left.
void TPlayerTrack::CollectAffected(const TPlayerPatternLineContainer& container,
                                   TPlayerAffectedPairs& pairs) {
  if (IsSendTrack()) {
    return;
  }
  const auto* track = dynamic_cast<const TPlayerPatternTrack*>(&container);
  const bool reachesOthers = IsGroupTrack() || IsMasterTrack();
  if (!reachesOthers || !track) {
    // A phrase's columns are its own whatever the track.
    pairs.Add(this, &container);
    return;
  }
  const TPlayerPatternPool* pool = mpSong ? mpSong->PatternPool() : nullptr;
  const TPlayerPattern* pattern = pool ? pool->Pattern(track->PatternIndex()) : nullptr;
  // Members and sources stand to the left, so the search ends before this track's own index.
  // Without a pattern nothing is added.
  for (int32_t i = 0; pattern && i < mIndex; ++i) {
    TPlayerTrack* other = mpSong->Track(i);
    const TPlayerPatternTrack* lines = pattern->Track(i);
    if (other && lines && (IsMasterTrack() || other->IsInside(this))) {
      pairs.Add(other, lines);
    }
  }
}

bool TPlayerTrack::HasActiveColumns() const {
  for (const TPtr<TPlayerTrackColumnPlayer>& pPlayer : mNoteColumnPlayers) {
    if (pPlayer && pPlayer->NeedsRendering()) {
      return true;
    }
  }
  return false;
}

void TPlayerTrack::UpdateActiveNoteColumns(const TPlayerTrackColumnPlayer* player) {
  const bool active = player && player->NeedsRendering();
  // Scans all columns only if it can matter. A player that agrees with the flag leaves it as it
  // is; one that has gone idle while the flag is set forces a scan, since another column may still
  // sound. Null always scans.
  if (!player || active != mActiveNoteColumns) {
    mActiveNoteColumns = HasActiveColumns();
  }
}

// ---- rendering

bool TPlayerTrack::RenderNoteColumns(const TResampler& resampler, float* left, float* right,
                                     int32_t frames) {
  // The players use the scratch buffers, so a block must not be longer than they are. Before
  // SetBlockSize they are empty and nothing is rendered.
  frames = std::min(frames, mScratchLeft.Size());
  bool produced = false;
  for (const TPtr<TPlayerTrackColumnPlayer>& pPlayer : mNoteColumnPlayers) {
    if (pPlayer && pPlayer->NeedsRendering()) {
      // The player is called before the "or", so that all active columns render even after one has
      // produced sound.
      produced = pPlayer->RenderInto(resampler, left, right, frames, mScratchLeft.Data(),
                                     mScratchRight.Data()) ||
                 produced;
    }
  }
  // Once the lanes ran: the voices stand where the block left them.
  const uint32_t stamp = mpSong ? mpSong->RenderStamp() : 0;
  const bool publish = !mpSong || mpSong->PublishesPlayPositions();
  for (const TPtr<TPlayerTrackColumnPlayer>& pPlayer : mNoteColumnPlayers) {
    if (pPlayer) {
      // A second loop, so that finishing starts after all columns have rendered. It covers idle
      // players too, whose positions are published as well.
      pPlayer->FinishRenderInto();
      if (publish) pPlayer->PublishPlayPositions(stamp);
    }
  }
  // Voices can end within a block, so the flag is taken afresh from the players.
  mActiveNoteColumns = HasActiveColumns();
  return produced;
}

void TPlayerTrack::UpdateLevelMeter(const float* left, const float* right, int32_t frames,
                                    bool silenced) {
  // The old peak falls first and the block's peak is then compared with it, so the meter rises at
  // once and sinks slowly.
  FallRaisedLevelMeter(frames);
  mMeterPeak[0] = std::max(mMeterPeak[0], BlockPeak(left, frames));
  mMeterPeak[1] = std::max(mMeterPeak[1], BlockPeak(right, frames));
  if (IsLevelMeterShown()) {
    StoreLevelMeter(silenced);
  }
}

void TPlayerTrack::StoreLevelMeter(bool silenced) {
  // Reads the stored levels and changes just these three fields, so the others keep their values.
  // The document is used unchecked, so it must exist when this is called.
  TSequencerTrack::TMeterLevels levels = mpDocument->MeterLevels();
  levels.mPeakLeft = mMeterPeak[0];
  levels.mPeakRight = mMeterPeak[1];
  levels.mFlag = silenced ? 1 : 0;
  mpDocument->WriteMeterLevels(levels);
}

void TPlayerTrack::FallLevelMeter(int32_t frames) {
  const float rate = mSampleRate > 0 ? float(mSampleRate) : 44100.0f;
  // Halves the peak every 0.1 seconds whatever the block size: at 44100 Hz, 4410 frames turn 1.0
  // into 0.5, and two blocks of 2205 do the same.
  const float fall = std::exp2(-float(frames) / (kMeterHalfLife * rate));
  for (float& peak : mMeterPeak) {
    // Halving alone would take very long to reach zero, so tiny peaks are cut to exactly 0.
    peak = peak * fall < 1.0e-6f ? 0.0f : peak * fall;
  }
}

void TPlayerTrack::SetTrackDelayFrames(int32_t frames) {
  mTrackDelayFrames = std::max(frames, 0);
  SetLineDelay(mTrackDelayLine, mTrackDelayFrames);
}

void TPlayerTrack::SetLineDelay(TStereoDelayCompensation& line, int32_t frames) {
  // Runs when the method returns, after SetDelay, and so sees the new delay. All three lines are
  // asked, because setting one to 0 must not clear the flag while another still delays.
  const TScopeExit recount([this] {
    mDelaying = mTrackDelayLine.Delay() > 0 || mCompensationDelayLine.Delay() > 0 ||
                mMeterDelayLine.Delay() > 0;
  });
  line.SetDelay(frames);
}

void TPlayerTrack::SetSampleRate(int32_t rate) {
  // An unchanged rate is skipped only once SetBlockSize has run; until then the rate is passed on
  // each time.
  if (rate == mSampleRate && mSized) {
    return;
  }
  mSampleRate = rate;
  mpDeviceChain->SetSampleRate(rate);
  for (const TPtr<TPlayerTrackColumnPlayer>& pPlayer : mNoteColumnPlayers) {
    if (pPlayer) {
      pPlayer->SetSampleRate(rate);
    }
  }
}

void TPlayerTrack::SetBlockSize(int32_t frames) {
  // Holds four times the block: 512 frames give 2048. A negative count is taken as 0.
  const int32_t size = 4 * std::max(frames, 0);
  // The test of mSized lets the first call through even if the size is 0 and matches the empty
  // buffers, so that the chain still gets its block size.
  if (mSized && size == mScratchLeft.Size()) {
    return;
  }
  mSized = true;
  mScratchLeft.SetSize(size);
  mScratchRight.SetSize(size);
  mScratchLeft.Fill(0.0f);
  mScratchRight.Fill(0.0f);
  mpDeviceChain->SetBlockSize(frames);
}

// Drops what still sounds: meters, chain, scratch buffers, delay lines and players. The mirrored
// document values, the delay settings kept here and the sizes stay, so the track can go on without
// being set up again.
void TPlayerTrack::Reset() {
  if (mpDocument) {
    mpDocument->ResetMeterPeaks();
  }
  mMeterPeak[0] = mMeterPeak[1] = 0.0f;
  mpDeviceChain->Reset();
  mScratchLeft.Fill(0.0f);
  mScratchRight.Fill(0.0f);
  mTrackDelayLine.Clear();
  mCompensationDelayLine.Clear();
  mMeterDelayLine.Clear();
  for (const TPtr<TPlayerTrackColumnPlayer>& pPlayer : mNoteColumnPlayers) {
    if (pPlayer) {
      pPlayer->Reset();
    }
  }
  if (mpPluginDevicePlayer) {
    mpPluginDevicePlayer->Reset();
  }
  if (mpMidiDevicePlayer) {
    mpMidiDevicePlayer->Reset();
  }
  // Set without asking the players, as they have just been reset and have nothing left to render.
  mActiveNoteColumns = false;
}

}  // namespace velmora
