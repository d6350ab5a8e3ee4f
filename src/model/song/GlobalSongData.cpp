/*
 * Sets up the song-wide settings and decides how they are saved and how editing and playback
 * affect each other. The constructor gives the members their defaults and registers the saved ones
 * with flags for writing and undo, and two hooks adjust single members when a load or a save
 * begins. For the rest, the preferences tell whether the player is followed and the engine tells
 * whether it plays. Either may be missing in an instance, so both are tested for null before use.
 */
#include "model/song/GlobalSongData.h"

#include <cstdlib>

#include "foundation/math/Numeric.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/playback/PlayerEngineAccess.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/PatternPool.h"
#include "model/song/PatternSong.h"

namespace velmora {

void TGlobalSongData::TPlayModeNames::Names(TList<TString>& names) {
  names.Append(u"Song");
  names.Append(u"Pattern");
}

float TGlobalSongData::RandomDefaultTempo() {
  const int r = std::rand();
  // The integer division drops the remainder before multiplying back, so the conversion to float
  // must stay outside. For r = 203: 203 % 80 = 43, plus 80 is 123, 123 / 5 = 24, and 24 * 5 = 120.
  return float(((r % 80) + 80) / 5 * 5);
}

float TGlobalSongData::DefaultGlobalTrackHeadroom() { return DbToLinear(-6.0f); }

// For 1 to 3 ticks the factor times the ticks is 24 (1 * 24, 2 * 12, 3 * 8). From 4 ticks on the
// factor no longer depends on them, and 0 or a negative count also ends in the default.
int TGlobalSongData::TplFactor(int ticksPerLine, bool adjust) {
  if (!adjust) {
    return 4;
  }
  switch (ticksPerLine) {
    case 1:
      return 24;
    case 2:
      return 12;
    case 3:
      return 8;
    default:
      return 4;
  }
}

TGlobalSongData::TGlobalSongData()
    : mOctave(3),
      mLoopCoeff(4),
      mBeatsPerMin(RandomDefaultTempo()),
      mLinesPerBeat(4),
      mTicksPerLine(12),
      mSignatureNumerator(4),
      mSignatureDenominator(4),
      mShuffleIsActive(false),
      mSongName(ExpandProductMacros(TString(u"Untitled"))),
      mArtist(ExpandProductMacros(TString(u"Somebody"))),
      mShowSongCommentsAfterLoading(false),
      mShowUsedAutomationsOnly(false),
      mSampleOffsetCompatibilityMode(false),
      mPitchEffectsCompatibilityMode(false),
      mAdjustVstTempoWithTPL(true),
      mGlobalTrackHeadroom(DefaultGlobalTrackHeadroom()),
      mPlaybackEngineVersion(6),
      mRenderSelectionNameCounter(0),
      mRecordSampleNameCounter(0),
      mNewSampleNameCounter(0),
      mEditMode(false),
      mPlayMode(TPlayMode::kSong) {
  for (int i = 0; i < 4; ++i) {
    mShuffleAmounts.Append(0);
  }
  constexpr int kSaved = kMemberWritten;
  // Members registered with kSaved alone are written to the file but carry no undo flag, such as
  // the octave and the loop coefficient.
  constexpr int kSavedUndoable = kMemberWritten | kMemberUndoable;
  VELMORA_ADD_MEMBER(mOctave, kSaved);
  VELMORA_ADD_MEMBER(mLoopCoeff, kSaved);
  VELMORA_ADD_MEMBER(mBeatsPerMin, kSavedUndoable);
  VELMORA_ADD_MEMBER(mLinesPerBeat, kSavedUndoable);
  VELMORA_ADD_MEMBER(mTicksPerLine, kSavedUndoable);
  VELMORA_ADD_MEMBER(mSignatureNumerator, kSavedUndoable);
  VELMORA_ADD_MEMBER(mSignatureDenominator, kSavedUndoable);
  VELMORA_ADD_MEMBER(mShuffleIsActive, kSavedUndoable);
  VELMORA_ADD_LIST_MEMBER(mShuffleAmounts, kSavedUndoable);
  VELMORA_ADD_MEMBER(mSongName, kSavedUndoable);
  VELMORA_ADD_MEMBER(mArtist, kSavedUndoable);
  VELMORA_ADD_LIST_MEMBER(mSongComments, kSavedUndoable);
  VELMORA_ADD_MEMBER(mShowSongCommentsAfterLoading, kSaved);
  VELMORA_ADD_MEMBER(mShowUsedAutomationsOnly, kSaved);
  VELMORA_ADD_MEMBER(mSampleOffsetCompatibilityMode, kSavedUndoable);
  VELMORA_ADD_MEMBER(mPitchEffectsCompatibilityMode, kSavedUndoable);
  VELMORA_ADD_MEMBER(mAdjustVstTempoWithTPL, kMemberRead);
  VELMORA_ADD_MEMBER(mGlobalTrackHeadroom, kSavedUndoable);
  VELMORA_ADD_MEMBER(mPlaybackEngineVersion, kSavedUndoable);
  VELMORA_ADD_MEMBER(mRenderSelectionNameCounter, kSavedUndoable);
  VELMORA_ADD_MEMBER(mRecordSampleNameCounter, kSavedUndoable);
  VELMORA_ADD_MEMBER(mNewSampleNameCounter, kSavedUndoable);
  UpdateElementName();
  mEditMode.AddObserver(this, &TGlobalSongData::OnEditModeChanged);
}

// Its own edit mode goes before the observer does.
TGlobalSongData::~TGlobalSongData() { DetachAll(); }

// Runs before the file's members are read, so a value in the file overrides this one. Without the
// reset, a node loaded a second time could keep the switch of the earlier file.
void TGlobalSongData::LoadingBegins() { mAdjustVstTempoWithTPL = true; }

void TGlobalSongData::SavingBegins() {
  // Without an engine the member keeps its value and is saved as it stands.
  if (const TPlayerEngineAccess* pEngine = TPlayerEngineAccess::Instance()) {
    mLoopCoeff = pEngine->LoopCoefficient();
  }
}

namespace {

// Without preferences (no player in this instance) their defaults hold.
bool FollowsPlayer() {
  const TPlayerPrefs* pPrefs = TPlayerPrefs::Instance();
  return !pPrefs || pPrefs->mFollowPlayer.Value();
}

}  // namespace

// With following off, the detach switch decides: detached gives false, not detached gives true.
// Without preferences FollowsPlayer already answers true.
bool TGlobalSongData::IsSequencerCoupledToPlayback() {
  const TPlayerPrefs* pPrefs = TPlayerPrefs::Instance();
  return FollowsPlayer() || (pPrefs && !pPrefs->mDetachSequencerWithPatternFollow.Value());
}

bool TGlobalSongData::EditBlockedWhilePlaying() const {
  if (!FollowsPlayer()) {
    return false;
  }
  const TPlayerEngineAccess* pEngine = TPlayerEngineAccess::Instance();
  // Without an engine nothing can be playing, so the edit mode alone decides.
  return !mEditMode.Value() || (pEngine && pEngine->IsPlaying());
}

void TGlobalSongData::OnEditModeChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // Only the finished change to off counts; switching the edit mode on moves nothing.
  if (kind != kNotifyAfterChange || mEditMode.Value() || !FollowsPlayer()) {
    return;
  }
  TPlayerEngineAccess* pEngine = TPlayerEngineAccess::Instance();
  const TPatternSong* pSong = TPatternSong::Of(this);
  const TPatternPool* pPool = pSong ? pSong->PatternPool() : nullptr;
  // A start that was asked for but has not happened yet also stops the move, so that it is not
  // pulled to another line.
  if (!pEngine || !pPool || pEngine->IsPlaying() || pEngine->StateByte()) {
    return;
  }
  const int editLine = pPool->EditLine();
  // Playback already stands on the edit line, so no move is needed and only the automation state
  // is chased again.
  if (pEngine->PlayingLineInPattern() == editLine) {
    pEngine->PostUpdateAutomationState();
    return;
  }
  // False asks for the move at the next block, not at the next line start.
  pEngine->SetPlaybackLine(editLine, false);
  // Holds the calling thread until the Audio role has caught up; the early returns above do not
  // wait.
  TThreadCommunicator::Instance()->WaitUntilProcessed(kThreadRoleAudio);
}

}  // namespace velmora
