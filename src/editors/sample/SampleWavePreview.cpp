/*
 * Lets a waveform view play its sample through the player engine. The GUI role reads the range,
 * panning and target track into a trigger command and posts it to the Audio role. There the
 * command silences the view's earlier preview, starts a new note and schedules a stop for when the
 * range has been played. Both commands share one reference-counted state, whose generation count
 * tells a scheduled stop whether it still belongs to the running preview. The GUI only reads the
 * playing flag back, so it changes once the Audio role has run a command.
 */
#include "editors/sample/SampleWavePreview.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "editors/sample/SampleWaveView.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/VelmoraInstrument.h"

#include "model/playback/PlayerPrefs.h"
#include "player/engine/NoteOnOffInputHandler.h"
#include "player/engine/PlayerEngine.h"
#include "player/engine/PlayerSong.h"
#include "player/instrument/PlayerInstrument.h"
#include "player/instrument/PlayerInstrumentSampleGenerator.h"
#include "player/instrument/PlayerNoteColumn.h"
#include "player/instrument/PlayerSample.h"
#include "player/instrument/PlayerTrackNoteColumnPlayer.h"

namespace velmora {

namespace {

// The master track's column that previews take there.
constexpr int32_t kMasterPreviewColumn = 10;
constexpr int32_t kPreviewNote = 48;
// A whole looped sample plays at least this long.
constexpr double kLoopedPreviewMs = 2000.0;

}  // namespace

// Checks only the upper bound, since negative instrument indices are valid here. An instrument
// that is not a TPlayerInstrument fails the cast and gives null.
TPlayerSample* PlayerSampleOf(TPlayerSong& song, int32_t instrument, int32_t sample) {
  if (instrument >= song.InstrumentCount()) {
    return nullptr;
  }
  auto* pInstrument = dynamic_cast<TPlayerInstrument*>(song.Instrument(instrument));
  return pInstrument ? pInstrument->SampleGenerator().Sample(sample) : nullptr;
}

// ---- trigger

TSampleWaveViewTriggerSampleCommand::TSampleWaveViewTriggerSampleCommand(
    TSampleWavePreviewState* state, int32_t instrument, int32_t sample, bool selectionOnly,
    const TSamplePreviewRange& range)
    : mpState(state),
      mInstrumentIndex(instrument),
      mSampleIndex(sample),
      mSelectionOnly(selectionOnly),
      mRange(range) {}

// Divides the frames by the step per output frame. With beat sync, 48000 sample frames over 16
// lines of 6000 output frames give a step of 0.5, so a range of 12000 frames lasts 24000. Without
// it, a 48000 Hz buffer in a 96000 Hz engine also steps by 0.5.
int64_t TSampleWaveViewTriggerSampleCommand::PlayedFrames(const TPlayerSample& sample,
                                                          int64_t frames, int32_t engineRate,
                                                          double framesPerLine) {
  double increment = 0.0;
  const int32_t lines = sample.mBeatSyncLines.Value();
  if (sample.mBeatSyncIsActive.Value() && lines > 0 && framesPerLine > 0.0) {
    increment = double(sample.FrameCount()) / (framesPerLine * lines);
  } else {
    const TSample::TBuffer* buffer = sample.Buffer();
    const double rate = buffer ? buffer->SampleRate() : 44100.0;
    increment = (rate / 44100.0) * (44100.0 / double(engineRate > 0 ? engineRate : 44100));
  }
  // The voices step in 32.32 fixed point; the length follows their step.
  const auto fixed = static_cast<int64_t>(increment * 4294967296.0);
  // A step too small for the fixed-point format truncates to 0, which would divide by zero below.
  if (fixed <= 0) {
    return 0;
  }
  return static_cast<int64_t>(double(frames) / (double(fixed) * (1.0 / 4294967296.0)));
}

void TSampleWaveViewTriggerSampleCommand::Execute() {
  TPlayerEngine* engine = TPlayerEngine::Instance();
  if (!engine || !mpState) {
    return;
  }
  TSampleWavePreviewState& state = *mpState;
  TPlayerSong& song = engine->PlayerSong();
  // The earlier preview has to be cut before the new track and column are stored, because the
  // state still names where it sounds.
  if (state.mPlaying.load()) {
    song.CutNoteColumn(state.mTrack.load(), state.mColumn.load());
    state.mPlaying.store(false);
  }
  // Looked up after the cut, so triggering a missing or empty sample still silences the earlier
  // preview.
  const TPlayerSample* sample = PlayerSampleOf(song, mInstrumentIndex, mSampleIndex);
  if (!sample || !sample->HasSampleData()) {
    return;
  }
  const int32_t start = mRange.mStart;
  const int32_t end = mRange.mEnd;

  // Master and send tracks follow the sequencer tracks. With 10 tracks, 3 of them master and send,
  // the sequencer has 0 to 6 and the master preview goes to 7.
  const int32_t sequencerTracks = song.TrackCount() - song.MasterAndSendTrackCount();
  const int32_t current = song.SelectedTrackIndex();
  int32_t track = sequencerTracks;
  int32_t column = kMasterPreviewColumn;
  // A selected master or send track fails this test and keeps the master default.
  if (!mRange.mOnMaster && current >= 0 && current < sequencerTracks) {
    const TNoteOnOffInputHandler* input = TNoteOnOffInputHandler::Instance();
    track = current;
    column = input ? input->SelectedNoteColumn() : 0;
  }
  state.mTrack.store(track);
  state.mColumn.store(column);

  const TPlayerTrack* playerTrack = song.Track(track);
  auto* player = dynamic_cast<TPlayerTrackNoteColumnPlayer*>(
      playerTrack ? playerTrack->NoteColumnPlayer(column) : nullptr);
  if (!player) {
    return;
  }
  // The note waits for the compensation offsets; its end waits as long.
  const TPlayerNoteColumn& direct = player->DirectColumn();
  const int32_t delay = direct.DelayFrames(true, 0) - direct.DelayFrames(false, 0);
  player->DirectPreview(kPreviewNote, mInstrumentIndex, mSampleIndex, 1.0f, mRange.mPanning,
                        mSelectionOnly, start, mSelectionOnly);
  state.mPlaying.store(true);
  // Makes the stops scheduled by earlier triggers stale; the stop created below carries the new
  // count.
  ++state.mGeneration;

  int64_t length =
      PlayedFrames(*sample, int64_t(end) - start, engine->SampleRate(), engine->FramesPerLine());
  // Takes the longer of one pass and the minimum: at 48000 Hz a 500-frame loop repeats for 96000
  // frames, while a pass of 200000 frames keeps its full length.
  if (!mSelectionOnly && mRange.mLooped) {
    // Two seconds of output, whatever the sample's own rate.
    length = std::max<int64_t>(
        length, std::llround(double(engine->SampleRate()) * 0.001 * kLoopedPreviewMs));
  }
  // From the Audio role's command pool: no heap.
  if (auto* stop = new TSampleWaveViewStopSampleCommand(mpState.Get(), state.mGeneration)) {
    engine->SendCommand(stop,
                        static_cast<int32_t>(std::min<int64_t>(length + delay, INT32_MAX)));
  }
}

// ---- stop

TSampleWaveViewStopSampleCommand::TSampleWaveViewStopSampleCommand(TSampleWavePreviewState* state)
    : mpState(state), mScheduled(false), mGeneration(0) {}

// The generation must be the one read after the trigger advanced it, or the stop would count as
// cancelled from the start.
TSampleWaveViewStopSampleCommand::TSampleWaveViewStopSampleCommand(TSampleWavePreviewState* state,
                                                                   uint32_t generation)
    : mpState(state), mScheduled(true), mGeneration(generation) {}

// If a trigger sets the count to 5, its stop carries 5; a second trigger raises the count to 6 and
// the first stop no longer matches. An unscheduled stop ignores the count.
bool TSampleWaveViewStopSampleCommand::IsCancelled() const {
  return !mpState || (mScheduled && mGeneration != mpState->mGeneration);
}

void TSampleWaveViewStopSampleCommand::Execute() {
  if (IsCancelled()) {
    return;
  }
  TSampleWavePreviewState& state = *mpState;
  // Only a stop from the GUI advances the count. It thereby cancels the scheduled stop of the
  // preview it ends, which could otherwise cut a later one.
  if (!mScheduled) {
    ++state.mGeneration;
  }
  TPlayerEngine* engine = TPlayerEngine::Instance();
  if (engine && state.mPlaying.load()) {
    TPlayerSong& song = engine->PlayerSong();
    const int32_t track = state.mTrack.load();
    const int32_t column = state.mColumn.load();
    // The track may have been removed or the note may have ended since the trigger ran, so both
    // are checked before stopping.
    if (track < song.TrackCount() && song.IsNoteColumnActive(track, column)) {
      song.StopTrackNote(track, column, 0, false, 0);
    }
  }
  state.mPlaying.store(false);
}

// ---- the view's side (GUI role)

void TSampleWaveView::PostPreview(bool selectionOnly) {
  if (!HasSampleData()) {
    return;
  }
  const TVelmoraInstrument* instrument = mpSample->Instrument();
  if (!instrument) {
    return;
  }
  TSamplePreviewRange range;
  // Read here: the preference is the GUI's, the Audio role only sees the copy.
  const TPlayerPrefs* prefs = TPlayerPrefs::Instance();
  const bool onMaster = !prefs || prefs->mSampleEditorPrehearSampleFilesOnMaster.Value();
  const TRange<int> display = DisplayRange();
  if (!selectionOnly) {
    range.mEnd = mpSample->Buffer()->FrameCount();
    range.mLooped = mpSample->LoopMode().EnumValue() != TAudioTypes::TLoopMode::kOff;
  } else {
    // With frames 1000 to 5000 displayed, no selection plays all of them, a cursor at 2000 plays
    // 2000 to 5000, and a real selection plays just itself.
    if (!HasSelection()) {
      range = {display.mMin, display.mMax};
    } else if (IsSelectionCollapsed()) {
      range = {SelectionRange().mMin, display.mMax};
    } else {
      range = {SelectionRange().mMin, SelectionRange().mMax};
    }
    const TAudioTypes::TChannelMixMode channel = SelectedChannel();
    range.mPanning = channel == TAudioTypes::kChannelLeft    ? 0.0f
                     : channel == TAudioTypes::kChannelRight ? 1.0f
                                                             : 0.5f;
  }
  // Has to follow the braced assignments above, which reset the fields they don't name to their
  // defaults; the same holds for the panning.
  range.mOnMaster = onMaster;
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  const TPtr<TCommand> command(new TSampleWaveViewTriggerSampleCommand(
      mpPreview.Get(), instrument->InstrumentIndex(), mpSample->SampleIndex(), selectionOnly, range));
  if (communicator && command) {
    communicator->PostCommand(kThreadRoleAudio, command.Get());
  }
}

void TSampleWaveView::PlaySample() { PostPreview(false); }

void TSampleWaveView::PlaySelection() { PostPreview(true); }

void TSampleWaveView::StopPlaying() {
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  if (!HasSampleData() || !communicator) {
    return;
  }
  const TPtr<TCommand> command(new TSampleWaveViewStopSampleCommand(mpPreview.Get()));
  if (command) {
    communicator->PostCommand(kThreadRoleAudio, command.Get());
  }
}

// Decides by the flag the Audio role last wrote, so a second call made before the first command
// ran posts the same kind of command again.
void TSampleWaveView::PlayStopSelection() {
  if (IsPreviewPlaying()) {
    StopPlaying();
  } else {
    PlaySelection();
  }
}

bool TSampleWaveView::IsPreviewPlaying() const { return mpPreview->mPlaying.load(); }

}  // namespace velmora
