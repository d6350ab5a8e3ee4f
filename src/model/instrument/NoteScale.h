#pragma once

#include <cstdint>

#include "foundation/memory/List.h"
#include "foundation/text/String.h"
#include "model/playback/PlayerPrefsTypes.h"

namespace velmora {

// The note scales that played notes are forced into, and their keys, with
// the names under which instruments store them.
struct TNoteScale {
  // 0 "None" .. 35 "Nine-Tone Scale".
  using TScaleType = int32_t;
  static constexpr int kScaleCount = 36;
  static const char* const kScaleTypeNames[kScaleCount];
  // The same as the scale menu shows them: "Penta. Major" ...
  static const char* const kScaleShortNames[kScaleCount];
  // The names and the short names in table order.
  static TStringList ScaleNameList();
  static TStringList ScaleShortNameList();

  // The root of the scale: 0 "C" .. 11 "B".
  using TScaleKey = int32_t;
  static const char* const kScaleKeyNames[12];

  // Per scale, the step number of each chromatic degree above the key; 0
  // where the degree is not in the scale, 1 for the key.
  static const int8_t kSteps[kScaleCount][12];

  // A scale and its key; a type outside the table is no scale.
  TScaleType mType = 0;
  TScaleKey mKey = 0;

  int32_t StepOfDegree(int32_t degree) const;
  bool IsDegreeInScale(int32_t degree) const { return StepOfDegree(degree) != 0; }
  // -1 when no degree has the step.
  int32_t DegreeOfStep(int32_t step) const;
  // The step of the highest degree in the scale.
  int32_t StepsPerOctave() const;
  // 0 .. 11 above the key, also for notes below it.
  int32_t DegreeOfNote(int32_t note) const;
  bool IsNoteInScale(int32_t note) const { return IsDegreeInScale(DegreeOfNote(note)); }
  // The notes 0 .. count - 1 that lie in the scale, as keys mark them:
  // none without a scale ("None" or a type outside the table).
  TList<int32_t> MarkedNotes(int32_t count) const;
  // The nearest interval at or below, measured from the key, that ends on
  // a degree of the scale.
  int32_t SnapOffsetDown(int32_t offset) const;
  // The nearest note of the scale at or below.
  int32_t SnapNoteDown(int32_t note) const;
  // Transposes and forces the result into the scale (by scale steps when
  // both notes lie in it), within 0 .. 119. With 0 semitones a note outside
  // the scale snaps down to the nearest one in it.
  int32_t TransposeNote(int32_t note, int32_t semitones) const;
  // Moves the note of the degree and step by as many scale steps as the
  // interval spans in the scale.
  int32_t TransposeBySteps(int32_t note, int32_t degree, int32_t step, int32_t semitones) const;
};

using TObservableScaleType =
    TObservableNamedEnum<TNoteScale::TScaleType, TNoteScale::kScaleTypeNames>;
using TObservableScaleKey = TObservableNamedEnum<TNoteScale::TScaleKey, TNoteScale::kScaleKeyNames>;

}  // namespace velmora
