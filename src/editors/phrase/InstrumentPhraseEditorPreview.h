#pragma once

#include <cstdint>

#include "foundation/threads/Command.h"

namespace velmora {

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
// Posts a (re)start of the preview to the Audio role (GUI role).
void PostPhrasePreviewStart(const TPhrasePreviewTrigger& trigger);

// The preview commands run in the Audio role on the instance's engine, on
// the preview track's last note column; they come from the command pools.

// Stops the preview when it sounds, else starts it; a start while the song
// plays waits for the next line or beat.
class TInstrumentPhraseEditorPlayStopPreviewCommand : public TCommand {
 public:
  TInstrumentPhraseEditorPlayStopPreviewCommand(int32_t instrument, int32_t note, int32_t sync);
  void Execute() override;

 private:
  int32_t mInstrumentIndex;
  int32_t mNote;
  int32_t mSyncKind;
};

// (Re)starts the preview at the next beat while the song plays. Counted
// from its making until it ran or died unrun, so that the preview already
// counts as playing before the Audio role got to it.
class TInstrumentPhraseEditorStartPreviewCommand : public TCommand {
 public:
  TInstrumentPhraseEditorStartPreviewCommand(int32_t instrument, int32_t note);
  ~TInstrumentPhraseEditorStartPreviewCommand() override;
  void Execute() override;

  // Start commands made and not yet run (any thread).
  static int32_t PendingCount();

 private:
  void MarkExecuted();

  int32_t mInstrumentIndex;
  int32_t mNote;
  int32_t mSyncKind = kPreviewSyncBeat;
  bool mExecuted = false;
};

// Stops the preview when it sounds.
class TInstrumentPhraseEditorStopPreviewCommand : public TCommand {
 public:
  void Execute() override;
};

}  // namespace velmora
