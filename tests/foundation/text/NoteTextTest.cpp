/*
 * Checks the mapping between note numbers and names in both directions, and that the black-key
 * test agrees with the names. The tests share one range, 0 to 119, and an off value just above it,
 * so a name from one function can be read back by the other.
 */
#include <gtest/gtest.h>

#include "foundation/text/NoteText.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

constexpr TRange<int32_t> kNotes{0, 119};
constexpr int32_t kOff = 120;

TEST(NoteTextTest, NamesNotesOffAndOutsiders) {
  // Twelve notes make an octave, counted from 0: 49 is 4 * 12 + 1, hence "C#4". Of the outsiders
  // only -1 gives dashes.
  const struct {
    int32_t mNote;
    const char* mText;
  } cases[] = {{0, "C-0"},   {1, "C#0"},   {11, "B-0"},  {48, "C-4"}, {49, "C#4"},
               {60, "C-5"},  {119, "B-9"}, {120, "OFF"}, {-1, "---"}, {-2, "???"},
               {121, "???"}};
  for (const auto& c : cases) EXPECT_EQ(Utf8(NoteValueToString(c.mNote, kNotes, kOff)), c.mText);
  // Within the range only.
  EXPECT_EQ(Utf8(NoteValueToString(30, TRange<int32_t>{36, 96}, kOff)), "???");
}

// The black keys are the sharps of every octave, below note 0 too.
TEST(NoteTextTest, BlackKeysAreTheSharps) {
  for (int32_t note = kNotes.mMin; note <= kNotes.mMax; ++note) {
    // A name's second character is '#' or '-', which tells sharps from naturals.
    EXPECT_EQ(IsBlackKey(note), Utf8(NoteValueToString(note, kNotes, kOff))[1] == '#') << note;
  }
  // -2 lies ten semitones above -12, so it is a sharp like note 10.
  for (const int32_t note : {-2, -4, -6, -9, -11, -23, 121, 123}) EXPECT_TRUE(IsBlackKey(note));
  for (const int32_t note : {-1, -3, -5, -7, -12, -13, 120, 127}) EXPECT_FALSE(IsBlackKey(note));
}

TEST(NoteTextTest, ReadsNamesInAnyCaseAndTheOffValue) {
  const struct {
    const char* mText;
    int32_t mNote;
  } cases[] = {{"C-0", 0}, {"c-5", 60}, {"C#4", 49}, {"  b-9 ", 119}, {"off", kOff}, {"Note OFF", kOff}};
  for (const auto& c : cases) {
    // No case expects -7, so a note left unwritten shows up.
    int32_t note = -7;
    EXPECT_TRUE(NoteStringToValue(note, Text(c.mText), kNotes, kOff)) << c.mText;
    EXPECT_EQ(note, c.mNote) << c.mText;
  }
  // Every name reads back as its note.
  for (int32_t note = 0; note <= 119; ++note) {
    int32_t read = -7;
    ASSERT_TRUE(NoteStringToValue(read, NoteValueToString(note, kNotes, kOff), kNotes, kOff));
    EXPECT_EQ(read, note);
  }
}

TEST(NoteTextTest, TextWithoutANoteNameFailsAndKeepsTheNote) {
  for (const char* text : {"", "12", "H-4", "C4", "???"}) {
    int32_t note = 33;
    EXPECT_FALSE(NoteStringToValue(note, Text(text), kNotes, kOff)) << text;
    EXPECT_EQ(note, 33) << text;
  }
}

}  // namespace

}  // namespace velmora
