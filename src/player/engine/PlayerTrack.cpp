#include "player/engine/PlayerTrack.h"

#include <algorithm>
#include <cmath>

#include "audio_io/BufferOperations.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"

namespace velmora {

namespace {

// The document's value, or none without a document.
template <typename T, typename TObservableType>
TConstValue<T>* SourceOf(TSequencerTrack* document, TObservableType& (TSequencerTrack::*getter)()) {
  return document ? static_cast<TConstValue<T>*>(&(document->*getter)()) : nullptr;
}

TPlayerTrack::TColumnPlayerMaker sColumnPlayerMaker = nullptr;

// The level meter falls by half in this many seconds without audio.
constexpr float kMeterHalfLife = 0.1f;
// The engine's full scale.
constexpr float kFullScale = 32768.0f;

float BlockPeak(const float* buffer, int32_t frames) {
  float peak = 0.0f;
  for (int32_t i = 0; i < frames; ++i) {
    peak = std::max(peak, std::fabs(buffer[i]));
  }
  return peak / kFullScale;
}

}  // namespace

void TPlayerTrack::SetColumnPlayerMaker(TColumnPlayerMaker maker) { sColumnPlayerMaker = maker; }

TPlayerTrack::TPlayerTrack(TPlayerSong* song, TSequencerTrack* document, int32_t index,
                           int32_t kind)
    : TPlayerPatternLineProcessor(song),
      mpSong(song),
      mpDocument(document),
      mKind(document ? int32_t(document->Type()) : kind),
      mIndex(index),
      mName(document ? document->Name() : TString()),
      mState(this, SourceOf<int>(document, &TSequencerTrack::StateObservable)),
      mEffectiveState(this, SourceOf<int>(document, &TSequencerTrack::EffectiveStateObservable)),
      mTrackRouting(this, SourceOf<int>(document, &TSequencerTrack::TrackRoutingObservable)),
      mTrackDelay(this, SourceOf<float>(document, &TSequencerTrack::TrackDelayObservable)),
      mGroupNestingLevel(this,
                         SourceOf<int>(document, &TSequencerTrack::GroupNestingLevelObservable)),
      mNumberOfVisibleNoteColumns(
          this, SourceOf<int>(document, &TSequencerTrack::NumberOfVisibleNoteColumnsObservable), 1),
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
          this, SourceOf<bool>(document, &TSequencerTrack::SampleEffectColumnVisibleObservable)),
      mpDeviceChain(new TPlayerDspDeviceChain(song, index,
                                              document ? document->TrackDeviceChain() : nullptr)) {
  if (!IsSendTrack()) {
    for (int32_t column = 0; column < kNoteColumns; ++column) {
      mNoteColumnPlayers[column] = sColumnPlayerMaker ? sColumnPlayerMaker(song, this, column)
                                                      : new TPlayerTrackColumnPlayer(column);
    }
    mpPluginDevicePlayer = new TPlayerTrackPluginDevicePlayer();
    mpMidiDevicePlayer = new TPlayerTrackMidiDevicePlayer();
  }
  ObserveDocument();
}

TPlayerTrack::~TPlayerTrack() {
  UnobserveDocument();
  DetachAll();
}

void TPlayerTrack::SetIndex(int32_t index) {
  mIndex = index;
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
void TPlayerTrack::OnDocumentChanged(TObservable* sender, int kind) {
  if ((kind != kNotifyAttached && kind != kNotifyAfterChange) || !mpDocument) {
    return;
  }
  TSequencerTrack& document = *mpDocument;
  const bool changed = kind == kNotifyAfterChange;
  TPlayerEngine* pEngine = mpSong ? mpSong->Engine() : nullptr;
  if (sender == &document.NameObservable()) {
    mName = document.Name();
  } else if (sender == &document.EffectiveStateObservable()) {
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
      if (sender != &document.NoteColumnState(column)) {
        continue;
      }
      const int32_t state = document.NoteColumnState(column).Value();
      const bool wasMuted = mNoteColumnStates[column] != 0;
      mNoteColumnStates[column] = state;
      if (changed && pEngine && wasMuted != (state != 0)) {
        pEngine->OnNoteColumnStateChanged(mIndex, column, state != 0);
      }
    }
  }
}

// ---- routing

TPlayerTrack::TOutputRoutingKind TPlayerTrack::OutputRoutingKind() const {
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
  int32_t levels = -routing;
  for (TPlayerTrack* pGroup = ParentGroup(); pGroup && levels > 0;
       pGroup = pGroup->ParentGroup(), --levels) {
    pTarget = pGroup;
  }
  return pTarget ? pTarget : mpSong->MasterTrack();
}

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
    can = can && (!device.IsEffectivelyActive() || device.CanRunOnWorker());
  });
  return can && (!mpPluginDevicePlayer || mpPluginDevicePlayer->CanRunOnWorker());
}

TPlayerTrack* TPlayerTrack::ParentGroup() const {
  const int32_t level = mGroupNestingLevel.Value();
  if (level <= 0 || !mpSong) {
    return nullptr;
  }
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

void TPlayerTrack::ProcessLineEffects(const TPlayerPatternLineContainer& lines, int32_t line,
                                      int32_t flags) {
  if (flags & (kPlayLine | kDeviceMessages)) {
    EffectColumnPass(lines, line, flags);
  }
  TPlayerEngine* engine = mpSong ? mpSong->Engine() : nullptr;
  if (!(flags & kGlobalCommands) || !engine) {
    return;
  }
  const TPlayerPatternLine& patternLine = lines.LineAt(line);
  const int32_t columns = std::min(lines.VisibleEffectColumns(), kEffectColumns);
  const int32_t version = engine->mPlaybackEngineVersion.Value();
  for (int32_t c = 0; c < columns; ++c) {
    const TPatternLineEffectColumn& column = patternLine.EffectColumn(c);
    const TPatternLineCharPair number = column.mNumber.mValue;
    if (FirstChar(number) != u'Z' || lines.EffectColumnUsedByMidi(patternLine, c)) {
      continue;
    }
    const int32_t amount = column.mValue.mValue;
    switch (SecondChar(number)) {
      case u'B': engine->SetJump(amount); break;
      case u'D': engine->SetPatternDelay(amount); break;
      case u'G': engine->SetGrooveFromCommand(amount); break;
      case u'K':
        if (!engine->IsPluginMode() && version >= 3 && amount >= 1 && amount <= 16) {
          engine->SetTicksPerLine(amount, false);
        }
        break;
      case u'L':
        if (amount == 0) {
          if (!engine->IsTempoSynced()) {
            engine->StopSong();
          }
        } else if (!engine->IsPluginMode() && version >= 3) {
          engine->SetLinesPerBeat(amount, false);
        } else if (!engine->IsPluginMode() && amount <= 31) {
          engine->SetTicksPerLine(amount, false);
        }
        break;
      case u'T':
        if (engine->IsTempoSynced()) {
          break;
        }
        if (amount == 0) {
          engine->StopSong();
        } else if (amount >= 32) {
          engine->SetBpm(float(amount), float(amount), false);
        }
        break;
      default: break;
    }
  }
}

bool TPlayerTrack::IsMutedAt(int32_t sequencePosition) const {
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
    mNoteColumnPlayers[column] = pPlayer;
  }
}

void TPlayerTrack::SetMidiDevicePlayer(TPlayerTrackMidiDevicePlayer* player) {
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
  mpDeviceChain = chain ? chain : new TPlayerDspDeviceChain();
}

bool TPlayerTrack::IsNoteColumnMuted(int32_t column) const {
  return column >= 0 && column < kNoteColumns && mNoteColumnStates[column] != 0;
}

void TPlayerTrack::CollectAffected(const TPlayerPatternLineContainer& container,
                                   TPlayerAffectedPairs& pairs) {
  pairs.Add(this, &container);
  const auto* track = dynamic_cast<const TPlayerPatternTrack*>(&container);
  const TPlayerPatternPool* pool = mpSong ? mpSong->PatternPool() : nullptr;
  const TPlayerPattern* pattern = track && pool ? pool->Pattern(track->PatternIndex()) : nullptr;
  if (!pattern || (!IsGroupTrack() && !IsMasterTrack())) {
    return;
  }
  for (int32_t i = 0; i < mIndex; ++i) {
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
  if (!player || active != mActiveNoteColumns) {
    mActiveNoteColumns = HasActiveColumns();
  }
}

// ---- rendering

bool TPlayerTrack::RenderNoteColumns(const TResampler& resampler, float* left, float* right,
                                     int32_t frames) {
  frames = std::min(frames, mScratchLeft.Size());
  bool produced = false;
  for (const TPtr<TPlayerTrackColumnPlayer>& pPlayer : mNoteColumnPlayers) {
    if (pPlayer && pPlayer->NeedsRendering()) {
      produced = pPlayer->RenderInto(resampler, left, right, frames, mScratchLeft.Data(),
                                     mScratchRight.Data()) ||
                 produced;
    }
  }
  mActiveNoteColumns = HasActiveColumns();
  return produced;
}

void TPlayerTrack::UpdateLevelMeter(const float* left, const float* right, int32_t frames,
                                    bool silenced) {
  DecayLevelMeter(frames, silenced);
  mMeterPeak[0] = std::max(mMeterPeak[0], BlockPeak(left, frames));
  mMeterPeak[1] = std::max(mMeterPeak[1], BlockPeak(right, frames));
  WriteLevelMeter(silenced);
}

// Plain stores into the document, while a view shows the meter.
void TPlayerTrack::WriteLevelMeter(bool silenced) {
  if (mpDocument && mpDocument->MeterUseCount() > 0) {
    TSequencerTrack::TMeterLevels levels = mpDocument->MeterLevels();
    levels.mPeakLeft = mMeterPeak[0];
    levels.mPeakRight = mMeterPeak[1];
    levels.mFlag = silenced ? 1 : 0;
    mpDocument->WriteMeterLevels(levels);
  }
}

void TPlayerTrack::DecayLevelMeter(int32_t frames, bool silenced) {
  if (mMeterPeak[0] != 0.0f || mMeterPeak[1] != 0.0f) {
    const float rate = mSampleRate > 0 ? float(mSampleRate) : 44100.0f;
    const float fall = std::exp2(-float(frames) / (kMeterHalfLife * rate));
    for (float& peak : mMeterPeak) {
      peak = peak * fall < 1.0e-6f ? 0.0f : peak * fall;
    }
  }
  WriteLevelMeter(silenced);
}

void TPlayerTrack::SetTrackDelayFrames(int32_t frames) {
  mTrackDelayFrames = std::max(frames, 0);
  mTrackDelayLine.SetDelay(mTrackDelayFrames);
}

void TPlayerTrack::SetSampleRate(int32_t rate) {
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
  const int32_t size = 4 * std::max(frames, 0);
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
  mActiveNoteColumns = false;
}

}  // namespace velmora
