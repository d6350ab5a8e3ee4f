#pragma once

#include <cstdint>

#include "foundation/math/Numeric.h"
#include "foundation/text/String.h"

namespace velmora {

// Note names as the editors show them: "C-4", "C#4", ... note 0 is "C-0",
// note 119 "B-9".

// C#, D#, F#, G# and A#, in any octave; negative notes count down from C-0.
bool IsBlackKey(int32_t note);

// The off value gives "OFF"; a note from 0 within the range its name; -1
// gives "---"; anything else "???".
TString NoteValueToString(int32_t note, const TRange<int32_t>& range, int32_t offValue);

// A text that contains "OFF" (any case) gives the off value; otherwise the
// first note of the range, from its minimum upwards, whose name the text
// contains (any case). False, and the note left alone, when no name is in
// the text.
bool NoteStringToValue(int32_t& note, const TString& text, const TRange<int32_t>& range,
                       int32_t offValue);

}  // namespace velmora
