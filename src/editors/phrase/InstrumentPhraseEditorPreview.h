#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/threads/Command.h"
#include "foundation/threads/Singleton.h"

namespace velmora {

class TInstrumentPhrase;
class TVelmoraInstrument;

// Where a phrase preview starts while the song plays: at once, at the next
// line or at the next beat.
enum TPhrasePreviewSync : int32_t { kPreviewSyncNow = 0, kPreviewSyncLine = 1, kPreviewSyncBeat = 2 };

// The instrument and note that play the instrument's phrase on its own: the
// selected phrase's base note (Selective), or the selected mapping's base
// note clamped into its keys (Keymap). False in mode Off or without a
// phrase or mapping to play.
struct TPhrasePreviewTrigger {
  int32_t mInstrument = -1;
  int32_t mNote = -1;
};
bool FindPhrasePreviewTrigger(const TVelmoraInstrument* instrument, TPhrasePreviewTrigger& trigger);
// The same for the instrument that owns the phrase.
bool FindPreviewTriggerOfPhrase(const TInstrumentPhrase* phrase, TPhrasePreviewTrigger& trigger);

// The preview of one phrase editor view as the Audio role plays it. The
// commands hold this, never the view, so a view that goes while they are
// pending is never touched, and each view (so each plug-in instance)
// counts only its own waiting starts.
class TInstrumentPhrasePreviewState : public TReferenceCountable {
 public:
  // Whether the preview sounded after the last preview command the Audio
  // role ran; written there only.
  std::atomic<bool> mPlaying{false};
  // Starts made and neither run nor cancelled yet (any thread).
  std::atomic<int32_t> mPendingStarts{0};
  // Counts the stops the Audio role ran: a start or play/stop still
  // waiting for its line or beat from before a newer stop does nothing.
  // Audio role only.
  uint32_t mStopGeneration = 0;
};

// The preview of the instance's starts that no phrase editor shows (a
// tile or the phrase map with no editor of their phrase), so that "Stop
// Phrase" cancels those while they wait too. GUI role.
class TInstancePhrasePreview : public TSingleton<TInstancePhrasePreview> {
 public:
  TInstancePhrasePreview();
  ~TInstancePhrasePreview() override;
  TInstrumentPhrasePreviewState& State() const { return *mpState; }

 private:
  TPtr<TInstrumentPhrasePreviewState> mpState;
};
// Its state; null while the instance has none.
TInstrumentPhrasePreviewState* InstancePhrasePreviewState();

// Posts a (re)start of the preview to the Audio role, counted in the state
// when one is given (GUI role).
void PostPhrasePreviewStart(const TPhrasePreviewTrigger& trigger,
                            TInstrumentPhrasePreviewState* state = nullptr);
// Posts a stop of the preview (GUI role).
void PostPhrasePreviewStop(TInstrumentPhrasePreviewState* state = nullptr);

// The preview commands run in the Audio role on the instance's engine, on
// the preview track's last note column; they come from the command pools.

// Stops the preview when it sounds, else starts it; a start while the song
// plays waits for the next line or beat.
class TInstrumentPhraseEditorPlayStopPreviewCommand : public TCommand {
 public:
  TInstrumentPhraseEditorPlayStopPreviewCommand(TInstrumentPhrasePreviewState* state,
                                                int32_t instrument, int32_t note, int32_t sync);
  void Execute() override;

 private:
  TPtr<TInstrumentPhrasePreviewState> mpState;
  int32_t mInstrumentIndex;
  int32_t mNote;
  int32_t mSyncKind;
  bool mWaited = false;
  uint32_t mStopGeneration = 0;
};

// (Re)starts the preview at the next beat while the song plays. Counted in
// its state from its making until it ran, was cancelled or died unrun, so
// that the preview already counts as playing before the Audio role got to
// it.
class TInstrumentPhraseEditorStartPreviewCommand : public TCommand {
 public:
  TInstrumentPhraseEditorStartPreviewCommand(TInstrumentPhrasePreviewState* state,
                                             int32_t instrument, int32_t note);
  ~TInstrumentPhraseEditorStartPreviewCommand() override;
  void Execute() override;

 private:
  void MarkExecuted();

  TPtr<TInstrumentPhrasePreviewState> mpState;
  int32_t mInstrumentIndex;
  int32_t mNote;
  int32_t mSyncKind = kPreviewSyncBeat;
  bool mExecuted = false;
  bool mWaited = false;
  uint32_t mStopGeneration = 0;
};

// Stops the preview when it sounds and cancels the starts still waiting.
class TInstrumentPhraseEditorStopPreviewCommand : public TCommand {
 public:
  explicit TInstrumentPhraseEditorStopPreviewCommand(TInstrumentPhrasePreviewState* state = nullptr);
  void Execute() override;

 private:
  TPtr<TInstrumentPhrasePreviewState> mpState;
};

}  // namespace velmora
