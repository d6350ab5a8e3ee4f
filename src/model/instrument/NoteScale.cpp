/*
 * Forces notes into one of 36 scales by table lookup: a note is reduced to its degree, 0 to 11
 * semitones above the key, and kSteps gives that degree's step number, or 0 outside the scale.
 * Snapping walks down the degrees until one has a step. TransposeNote keeps a target that already
 * lies in the scale; otherwise it snaps the target or hands the move to TransposeBySteps, which
 * counts scale steps instead of semitones. The name and step tables share one index, the scale
 * type, so their rows must stay in the same order.
 */
#include "model/instrument/NoteScale.h"

#include <algorithm>

namespace velmora {

// The position in the table is the scale type. Instruments store these spellings, so a changed one
// would no longer match what was saved; the short names below serve the menu only.
const char* const TNoteScale::kScaleTypeNames[kScaleCount] = {"None",
                                                              "Natural Major",
                                                              "Natural Minor",
                                                              "Pentatonic Major",
                                                              "Pentatonic Minor",
                                                              "Pentatonic Egyptian",
                                                              "Blues Major",
                                                              "Blues Minor",
                                                              "Whole Tone",
                                                              "Augmented",
                                                              "Prometheus",
                                                              "Tritone",
                                                              "Harmonic Major",
                                                              "Harmonic Minor",
                                                              "Melodic Minor",
                                                              "All Minor",
                                                              "Dorian",
                                                              "Phrygian",
                                                              "Phrygian Dominant",
                                                              "Lydian",
                                                              "Lydian Augmented",
                                                              "Mixolydian",
                                                              "Locrian",
                                                              "Locrian Major",
                                                              "Super Locrian",
                                                              "Neapolitan Major",
                                                              "Neapolitan Minor",
                                                              "Romanian Minor",
                                                              "Spanish Gypsy",
                                                              "Hungarian Gypsy",
                                                              "Enigmatic",
                                                              "Overtone",
                                                              "Diminished Half",
                                                              "Diminished Whole",
                                                              "Spanish Eight-Tone",
                                                              "Nine-Tone Scale"};

const char* const TNoteScale::kScaleShortNames[kScaleCount] = {
    "None",         "Natural Major", "Natural Minor", "Penta. Major",  "Penta. Minor",
    "Penta. Egypt", "Blues Major",   "Blues Minor",   "Whole Tone",    "Augmented",
    "Prometheus",   "Tritone",       "Harm. Major",   "Harm. Minor",   "Melodic Minor",
    "All Minor",    "Dorian",        "Phrygian",      "Phrygian Dom.", "Lydian",
    "Lydian Augm.", "Mixolydian",    "Locrian",       "Locrian Major", "Super Locrian",
    "Neap. Major",  "Neap. Minor",   "Roman. Minor",  "Span. Gypsy",   "Hung. Gypsy",
    "Enigmatic",    "Overtone",      "Dimin. Half",   "Dimin. Whole",  "Spanish Eight",
    "Nine-Tone",
};

const char* const TNoteScale::kScaleKeyNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                                    "F#", "G",  "G#", "A",  "A#", "B"};

// Column 0 is 1 in every row, which the downward searches below rely on to end. Numbers normally
// rise by one from one degree of the scale to the next: in Natural Major, degrees 0, 2 and 4 are
// steps 1, 2 and 3. In All Minor, degrees 8 and 9 share step 6, and 10 and 11 share step 7.
const int8_t TNoteScale::kSteps[kScaleCount][12] = {
    {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12},  // None
    {1, 0, 2, 0, 3, 4, 0, 5, 0, 6, 0, 7},     // Natural Major
    {1, 0, 2, 3, 0, 4, 0, 5, 6, 0, 7, 0},     // Natural Minor
    {1, 0, 2, 0, 3, 0, 0, 4, 0, 5, 0, 0},     // Pentatonic Major
    {1, 0, 0, 2, 0, 3, 0, 4, 0, 0, 5, 0},     // Pentatonic Minor
    {1, 0, 2, 0, 0, 3, 0, 4, 0, 0, 5, 0},     // Pentatonic Egyptian
    {1, 0, 2, 3, 4, 0, 0, 5, 0, 6, 0, 0},     // Blues Major
    {1, 0, 0, 2, 0, 3, 4, 5, 0, 0, 6, 0},     // Blues Minor
    {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0},     // Whole Tone
    {1, 0, 0, 2, 3, 0, 0, 4, 5, 0, 0, 6},     // Augmented
    {1, 0, 2, 0, 3, 0, 4, 0, 0, 5, 6, 0},     // Prometheus
    {1, 2, 0, 0, 3, 0, 4, 5, 0, 0, 6, 0},     // Tritone
    {1, 0, 2, 0, 3, 4, 0, 5, 6, 0, 0, 7},     // Harmonic Major
    {1, 0, 2, 3, 0, 4, 0, 5, 6, 0, 0, 7},     // Harmonic Minor
    {1, 0, 2, 3, 0, 4, 0, 5, 0, 6, 0, 7},     // Melodic Minor
    {1, 0, 2, 3, 0, 4, 0, 5, 6, 6, 7, 7},     // All Minor
    {1, 0, 2, 3, 0, 4, 0, 5, 0, 6, 7, 0},     // Dorian
    {1, 2, 0, 3, 0, 4, 0, 5, 6, 0, 7, 0},     // Phrygian
    {1, 2, 0, 0, 3, 4, 0, 5, 6, 0, 7, 0},     // Phrygian Dominant
    {1, 0, 2, 0, 3, 0, 4, 5, 0, 6, 0, 7},     // Lydian
    {1, 0, 2, 0, 3, 0, 4, 0, 5, 6, 0, 7},     // Lydian Augmented
    {1, 0, 2, 0, 3, 4, 0, 5, 0, 6, 7, 0},     // Mixolydian
    {1, 2, 0, 3, 0, 4, 5, 0, 6, 0, 7, 0},     // Locrian
    {1, 0, 2, 0, 3, 4, 5, 0, 6, 0, 7, 0},     // Locrian Major
    {1, 2, 0, 3, 4, 0, 5, 0, 6, 0, 7, 0},     // Super Locrian
    {1, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7},     // Neapolitan Major
    {1, 2, 0, 3, 0, 4, 0, 5, 6, 0, 0, 7},     // Neapolitan Minor
    {1, 0, 2, 3, 0, 0, 4, 5, 0, 6, 7, 0},     // Romanian Minor
    {1, 2, 0, 0, 3, 4, 0, 5, 6, 0, 0, 7},     // Spanish Gypsy
    {1, 0, 2, 3, 0, 0, 4, 5, 6, 0, 0, 7},     // Hungarian Gypsy
    {1, 2, 0, 0, 3, 0, 4, 0, 5, 0, 6, 7},     // Enigmatic
    {1, 0, 2, 0, 3, 0, 4, 5, 0, 6, 7, 0},     // Overtone
    {1, 2, 0, 3, 4, 0, 5, 6, 0, 7, 8, 0},     // Diminished Half
    {1, 0, 2, 3, 0, 4, 5, 0, 6, 7, 0, 8},     // Diminished Whole
    {1, 2, 0, 3, 4, 5, 6, 0, 7, 0, 8, 0},     // Spanish Eight-Tone
    {1, 0, 2, 3, 4, 0, 5, 6, 7, 8, 0, 9},     // Nine-Tone Scale
};

namespace {

// Taking the array by reference keeps its length in the type, so a table with another number of
// entries does not compile.
TStringList ScaleTableNames(const char* const (&names)[TNoteScale::kScaleCount]) {
  TStringList list;
  for (const char* name : names) {
    list.Append(TString(name));
  }
  return list;
}

}  // namespace

TStringList TNoteScale::ScaleNameList() { return ScaleTableNames(kScaleTypeNames); }

TStringList TNoteScale::ScaleShortNameList() { return ScaleTableNames(kScaleShortNames); }

int32_t TNoteScale::StepOfDegree(int32_t degree) const {
  // A type outside the table falls back to row 0, where all twelve degrees have a step, so notes
  // then pass unchanged instead of reading past the table.
  const int32_t type = mType >= 0 && mType < kScaleCount ? mType : 0;
  return degree >= 0 && degree < 12 ? kSteps[type][degree] : 0;
}

TList<int32_t> TNoteScale::MarkedNotes(int32_t count) const {
  TList<int32_t> notes;
  // Needed because row 0 counts every degree as in the scale: without this test "None" would mark
  // all notes.
  if (mType <= 0 || mType >= kScaleCount) return notes;
  for (int32_t note = 0; note < count; ++note) {
    if (IsNoteInScale(note)) notes.Append(note);
  }
  return notes;
}

int32_t TNoteScale::DegreeOfStep(int32_t step) const {
  for (int32_t degree = 0; degree < 12; ++degree) {
    // Searches upwards, so the lower degree wins where two share a step: step 6 of All Minor gives
    // 8, not 9.
    if (StepOfDegree(degree) == step) {
      return degree;
    }
  }
  return -1;
}

int32_t TNoteScale::StepsPerOctave() const {
  // The highest degree in the scale carries the largest step number: 11 gives 7 in Natural Major,
  // 10 gives 5 in Pentatonic Minor. Degree 0 has step 1 in each row, so the result is at least 1.
  for (int32_t degree = 11; degree >= 0; --degree) {
    if (IsDegreeInScale(degree)) {
      return StepOfDegree(degree);
    }
  }
  return 0;
}

int32_t TNoteScale::DegreeOfNote(int32_t note) const {
  // The remainder takes the sign of the difference, so notes below the key need the 12 added: note
  // 2 with key 5 gives -3, then degree 9.
  const int32_t degree = (note - mKey) % 12;
  return degree < 0 ? degree + 12 : degree;
}

int32_t TNoteScale::SnapOffsetDown(int32_t offset) const {
  // Adding the key cancels the one DegreeOfNote subtracts, leaving the offset modulo 12. In
  // Natural Major, offset 6 drops from degree 6 to 5 and returns 5; offset -2 is degree 10, drops
  // to 9 and returns -3.
  const int32_t from = DegreeOfNote(offset + mKey);
  int32_t degree = from;
  // Degree 0 is in every scale: the search ends there at the latest.
  while (degree > 0 && !IsDegreeInScale(degree)) {
    --degree;
  }
  return offset + degree - from;
}

int32_t TNoteScale::SnapNoteDown(int32_t note) const { return mKey + SnapOffsetDown(note - mKey); }

int32_t TNoteScale::TransposeNote(int32_t note, int32_t semitones) const {
  const int32_t target = note + semitones;
  int32_t result = target;
  // A target already in the scale stands as it is, even when the starting note is outside it.
  if (!IsNoteInScale(target)) {
    const int32_t degree = DegreeOfNote(note);
    const int32_t step = StepOfDegree(degree);
    // Counting steps needs a starting note that has a step. From a note outside the scale, or from
    // the key itself, the target simply snaps down.
    result = step == 0 || degree == 0 ? SnapNoteDown(target)
                                      : TransposeBySteps(note, degree, step, semitones);
  }
  return std::clamp(result, 0, 119);
}

int32_t TNoteScale::TransposeBySteps(int32_t note, int32_t degree, int32_t step,
                                     int32_t semitones) const {
  // The interval is first snapped as if it began at the key, so that it spans a whole number of
  // scale steps.
  const int32_t interval = SnapOffsetDown(semitones);
  const int32_t perOctave = StepsPerOctave();
  // Division truncates towards zero, so this takes out whole octaves in either direction and
  // leaves a rest of at most 11 semitones for the loops.
  int32_t steps = perOctave * (interval / 12);
  if (interval >= 0) {
    // Counts the degrees passed going up from the key. In Natural Major an interval of 4 passes
    // degrees 2 and 4, which makes 2 steps.
    for (int32_t d = 1; d <= std::min(interval % 12, 11); ++d) {
      steps += IsDegreeInScale(d) ? 1 : 0;
    }
  } else {
    const int32_t rest = (-interval) % 12;
    // Counts downwards from the key above, visiting the top "rest" degrees. An interval of -7 in
    // Natural Major visits 11 down to 5 and finds 11, 9, 7 and 5, which makes -4 steps.
    for (int32_t d = 11; d >= 0 && rest + d - 11 > 0; --d) {
      steps -= IsDegreeInScale(d) ? 1 : 0;
    }
  }
  int32_t target = step + steps;
  int32_t octaves = 0;
  // Brings the step back into 1 .. perOctave, the numbers DegreeOfStep can find, and keeps the
  // octaves crossed. Both loops end because perOctave is at least 1.
  while (target > perOctave) {
    target -= perOctave;
    ++octaves;
  }
  while (target <= 0) {
    target += perOctave;
    --octaves;
  }
  // Note minus degree is the key at or below the note, from which the new degree and octaves are
  // counted. In Natural Major on C, 64 moved by 4 goes from step 3 to step 5, degree 7: 64 + 7 - 4
  // = 67. Moved by -6 it reaches step -1, which becomes step 6 an octave lower: 64 + 9 - 12 - 4 =
  // 57.
  return note + DegreeOfStep(target) + 12 * octaves - degree;
}

}  // namespace velmora
