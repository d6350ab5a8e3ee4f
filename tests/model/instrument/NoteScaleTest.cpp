#include <gtest/gtest.h>

#include <vector>

#include "model/instrument/NoteScale.h"
#include "support/TestText.h"

namespace velmora {

namespace {

constexpr int32_t kNaturalMajor = 1;
constexpr int32_t kAllMinor = 15;

TEST(NoteScale, TransposeNoteForcesNotesIntoTheScale) {
  struct TCase {
    int32_t mType, mKey, mNote, mSemitones, mResult;
  } const cases[] = {
      // Snapping down with 0 semitones, as live input does.
      {kNaturalMajor, 0, 61, 0, 60},
      {kNaturalMajor, 0, 62, 0, 62},
      {kNaturalMajor, 2, 61, 0, 61},
      {kNaturalMajor, 2, 63, 0, 62},
      {kNaturalMajor, 2, 60, 0, 59},
      // By scale steps from a note in the scale.
      {kNaturalMajor, 0, 64, 1, 65},
      {kNaturalMajor, 0, 64, 2, 65},
      {kNaturalMajor, 0, 62, 1, 62},
      {kNaturalMajor, 0, 64, -1, 62},
      {kNaturalMajor, 0, 64, 13, 77},
      {kNaturalMajor, 0, 64, -13, 50},
      {kAllMinor, 0, 67, -1, 65},
      // No scale leaves notes alone; the range is 0 .. 119.
      {0, 0, 61, 5, 66},
      {0, 0, 118, 5, 119},
      {kNaturalMajor, 0, 1, -5, 0},
      // A type outside the table is no scale.
      {99, 0, 61, 0, 61},
  };
  for (const TCase& c : cases) {
    const TNoteScale scale{.mType = c.mType, .mKey = c.mKey};
    EXPECT_EQ(scale.TransposeNote(c.mNote, c.mSemitones), c.mResult)
        << "scale " << c.mType << " key " << c.mKey << " note " << c.mNote << " by "
        << c.mSemitones;
  }
}

TEST(NoteScale, DegreesStepsAndSnapping) {
  const TNoteScale major{.mType = kNaturalMajor, .mKey = 2};
  EXPECT_EQ(major.DegreeOfNote(1), 11);
  EXPECT_EQ(major.DegreeOfNote(-10), 0);
  EXPECT_EQ(major.StepsPerOctave(), 7);
  EXPECT_EQ(TNoteScale{.mType = 3}.StepsPerOctave(), 5);
  EXPECT_EQ(TNoteScale{}.StepsPerOctave(), 12);
  EXPECT_EQ(major.DegreeOfStep(3), 4);
  EXPECT_EQ(major.DegreeOfStep(8), -1);
  EXPECT_EQ(major.SnapOffsetDown(-1), -1);
  EXPECT_EQ(major.SnapOffsetDown(6), 5);
  EXPECT_EQ(major.SnapNoteDown(8), 7);
}

// Keys mark the notes of the scale below a count: the piano's ten octaves,
// the on-screen keyboard's twelve pitch classes; no scale marks none.
TEST(NoteScale, MarkedNotesBelowACount) {
  struct TCase {
    int32_t mType, mKey, mCount;
    std::vector<int32_t> mNotes;
  } const cases[] = {
      {kNaturalMajor, 0, 12, {0, 2, 4, 5, 7, 9, 11}},
      {kNaturalMajor, 2, 12, {1, 2, 4, 6, 7, 9, 11}},
      {kNaturalMajor, 0, 17, {0, 2, 4, 5, 7, 9, 11, 12, 14, 16}},
      {kNaturalMajor, 0, 0, {}},
      {0, 0, 12, {}},
      {99, 0, 12, {}},
      {-1, 0, 12, {}},
  };
  for (const TCase& c : cases) {
    const TList<int32_t> notes = TNoteScale{.mType = c.mType, .mKey = c.mKey}.MarkedNotes(c.mCount);
    EXPECT_EQ(std::vector<int32_t>(notes.begin(), notes.end()), c.mNotes)
        << "scale " << c.mType << " key " << c.mKey << " below " << c.mCount;
  }
  const TList<int32_t> piano = TNoteScale{.mType = kNaturalMajor, .mKey = 1}.MarkedNotes(120);
  EXPECT_EQ(piano.Count(), 70) << "seven keys in each of ten octaves";
  EXPECT_EQ(piano.Last(), 118);
}

// The scale menu shows the short names; documents store the long ones.
TEST(NoteScale, NameListsFollowTheTable) {
  const TStringList names = TNoteScale::ScaleNameList();
  const TStringList shortNames = TNoteScale::ScaleShortNameList();
  ASSERT_EQ(names.Count(), TNoteScale::kScaleCount);
  ASSERT_EQ(shortNames.Count(), TNoteScale::kScaleCount);
  struct TRow {
    int mType;
    const char* mName;
    const char* mShortName;
  };
  for (const TRow& row : {TRow{0, "None", "None"}, TRow{3, "Pentatonic Major", "Penta. Major"},
                          TRow{18, "Phrygian Dominant", "Phrygian Dom."},
                          TRow{34, "Spanish Eight-Tone", "Spanish Eight"},
                          TRow{35, "Nine-Tone Scale", "Nine-Tone"}}) {
    EXPECT_EQ(VelmoraTest::Utf8(names[row.mType]), row.mName);
    EXPECT_EQ(VelmoraTest::Utf8(shortNames[row.mType]), row.mShortName);
  }
}

}  // namespace

}  // namespace velmora
