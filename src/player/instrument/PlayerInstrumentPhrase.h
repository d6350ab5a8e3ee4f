#pragma once

#include <cstdint>

#include "foundation/memory/ReferenceCountable.h"

namespace velmora {

// How a phrase follows the note that started it.
struct TPlayerPhraseTriggerOptions {
  // 0 none, 1 transpose, 2 offset.
  int32_t mKeyTracking = 0;
  int32_t mBaseNote = 48;
  bool mLoop = true;
  int32_t mLoopStart = 0;
  int32_t mLoopEnd = 32;
};

// What the note-column player reads of a phrase: its length, timing and
// muted columns. The phrase playback mirrors the document's phrases into
// it; its lines reach the line processor's passes.
class TPlayerInstrumentPhrase : public TReferenceCountable {
 public:
  static constexpr int32_t kNoteColumns = 12;
  int32_t mNumberOfLines = 64;
  int32_t mLinesPerBeat = 4;
  bool mShuffleIsActive = false;
  int32_t mShuffleAmounts[4] = {0, 0, 0, 0};
  bool mNoteColumnMuted[kNoteColumns] = {};
};

// The phrase an instrument plays for a note: the phrase, its index, the
// trigger options in force and, in keymap mode, the mapping's note range.
struct TPlayerPhraseChoice {
  TPlayerInstrumentPhrase* mpPhrase = nullptr;
  int32_t mIndex = -1;
  bool mFromMapping = false;
  int32_t mNoteRangeStart = 0;
  int32_t mNoteRangeEnd = 119;
  TPlayerPhraseTriggerOptions mOptions;
};

}  // namespace velmora
