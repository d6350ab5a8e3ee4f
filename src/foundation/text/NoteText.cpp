/*
 * Names notes by splitting them into semitone and octave, and reads names back by generating each
 * candidate's name and searching the text for it, so both directions share one spelling.
 */
#include "foundation/text/NoteText.h"

#include "foundation/text/ValueText.h"

namespace velmora {

namespace {

const char16_t* const kNoteNames[12] = {u"C-", u"C#", u"D-", u"D#", u"E-", u"F-",
                                        u"F#", u"G-", u"G#", u"A-", u"A#", u"B-"};

}  // namespace

bool IsBlackKey(int32_t note) {
  // The remainder of a negative note is zero or negative; adding 12 folds it into 0..11, so -1
  // becomes 11, a white key.
  const int32_t key = ((note % 12) + 12) % 12;
  return key == 1 || key == 3 || key == 6 || key == 8 || key == 10;
}

TString NoteValueToString(int32_t note, const TRange<int32_t>& range, int32_t offValue) {
  if (note == offValue) return TString(u"OFF");
  if (note >= 0 && note >= range.mMin && note <= range.mMax) {
    // Note 61 is 5 * 12 + 1, which gives "C#5".
    TString text(kNoteNames[note % 12]);
    text.Append(IntToString(note / 12));
    return text;
  }
  if (note == -1) return TString(u"---");
  return TString(u"???");
}

bool NoteStringToValue(int32_t& note, const TString& text, const TRange<int32_t>& range,
                       int32_t offValue) {
  if (text.ContainsNoCase(NoteValueToString(offValue, range, offValue))) {
    note = offValue;
    return true;
  }
  // Values below -1 have no name of their own ("???").
  for (int64_t candidate = range.mMin < -1 ? -1 : range.mMin; candidate <= range.mMax;
       ++candidate) {
    // The 64-bit counter can step past a maximum of INT32_MAX, so the loop ends.
    if (candidate == offValue) continue;
    if (text.ContainsNoCase(NoteValueToString(int32_t(candidate), range, offValue))) {
      note = int32_t(candidate);
      return true;
    }
  }
  return false;
}

}  // namespace velmora
