/*
 * Checks an envelope, which is a list of time and value points with a play mode, a length and two
 * quanta, through editing, evaluation, drawing, loading and its change events. Most tests put
 * points in with Given, act on mEnvelope, and compare the point text, single values or the number
 * of events. The curve tests compute their expected values with a separate Hermite function, so
 * they don't depend on the code under test. Later tests read an older binary form from a file,
 * then call the free lookup functions directly on point lists, with the position split into a
 * whole part and a fraction. Since loops reuse one envelope or list for several cases, each round
 * sets the state it relies on.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "foundation/files/File.h"
#include "foundation/text/Exceptions.h"
#include "model/devices/EnvelopeTestSupport.h"
#include "support/AllocationCounter.h"
#include "support/LockCounter.h"

namespace velmora {

namespace {

using VelmoraTest::ProcessCommands;
using VelmoraTest::RunInRole;
using VelmoraTest::SavedXml;
using VelmoraTest::Utf8;

// The curve segment from points[prev] to points[prev + 1] at h, with the
// tangents that evaluation (drawn false) or drawing (drawn true) takes.
double Hermite(const std::vector<TEnvelopePoint>& points, size_t prev, double h, bool drawn) {
  // Needs prev + 1 to be a valid index and h to run from 0 to 1 across the segment. The tangents
  // are plain slopes in value per time unit and are not multiplied by the segment's width, so long
  // segments bend only slightly.
  const TEnvelopePoint& p = points[prev];
  const TEnvelopePoint& n = points[prev + 1];
  // Where there is no point before, the left neighbour falls back to p, and the start tangent
  // becomes the segment's own slope. Evaluation also does this for the second segment (prev 1),
  // while drawing already uses points[0] there. This one condition is the whole difference between
  // the two forms.
  const TEnvelopePoint& left = (drawn ? prev >= 1 : prev >= 2) ? points[prev - 1] : p;
  const TEnvelopePoint& right = prev + 2 < points.size() ? points[prev + 2] : n;
  const double m0 = (double(n.mValue) - left.mValue) / (double(n.mTime) - left.mTime);
  const double m1 = (double(right.mValue) - p.mValue) / (double(right.mTime) - p.mTime);
  const double h2 = h * h;
  const double h3 = h2 * h;
  // The Hermite basis, written apart from the envelope's nested form.
  const double value = (2 * h3 - 3 * h2 + 1) * p.mValue + (h3 - 2 * h2 + h) * m0 +
                       (-2 * h3 + 3 * h2) * n.mValue + (h3 - h2) * m1;
  // A tangent can carry the polynomial past its end values, so the result is cut to 0 .. 1. The
  // values compared with it must be clamped in the same way.
  return std::clamp(value, 0.0, 1.0);
}

TEST_F(EnvelopeTest, NewEnvelope) {
  EXPECT_EQ(TEnvelope::kLinear, mEnvelope.PlayMode());
  EXPECT_EQ(1, mEnvelope.Length());
  EXPECT_EQ(0.0f, mEnvelope.ValueQuantum());
  EXPECT_EQ(TEnvelope::kUnipolar, mEnvelope.PolarityObservable().EnumValue());
  EXPECT_FALSE(mEnvelope.HasPoints());
  EXPECT_EQ(1, mEnvelope.TimeQuantum());
  // Without points there is no value to give, and -1 says so. It lies outside the 0 .. 1 range of
  // point values and can't be mistaken for one.
  EXPECT_EQ(-1.0f, mEnvelope.ValueAt(0));
  EXPECT_FALSE(mEnvelope.Selection().HasCursor());
  const std::string xml = SavedXml(mEnvelope);
  EXPECT_NE(std::string::npos, xml.find("<PlayMode>Linear</PlayMode>")) << xml;
  EXPECT_NE(std::string::npos, xml.find("<Polarity>Unipolar</Polarity>")) << xml;
}

TEST_F(EnvelopeTest, QuantizeTime) {
  struct TCase {
    int mQuantum, mLength, mTime;
    bool mClamp;
    int mExpected;
  };
  // Each row holds quantum, length, time, clamp flag and expected time. With quantum 4, time 6 is
  // 1.5 steps and rounds up to 8, while -3 rounds to -4 and clamping lifts it to 0. Quantum 1
  // returns the time untouched even with clamping, so 25 stays 25 at length 10. Quantum 0 does
  // clamp, to length - 1 = 9. With length 3, the only multiple of 4 inside is 0.
  const TCase cases[] = {
      {1, 10, -3, true, -3}, {1, 10, 25, true, 25}, {4, 10, 9, true, 8},  {4, 10, 6, true, 8},
      {4, 10, -3, true, 0},  {4, 10, 1, false, 0},  {4, 10, 2, false, 4}, {4, 10, -3, false, -4},
      {0, 10, 25, true, 9},  {0, 10, -2, true, 0},  {4, 3, 9, true, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mQuantum << " " << c.mLength << " " << c.mTime);
    mEnvelope.LengthObservable() = c.mLength;
    mEnvelope.SetTimeQuantum(c.mQuantum);
    EXPECT_EQ(c.mExpected, mEnvelope.QuantizeTime(c.mTime, c.mClamp));
  }
}

TEST_F(EnvelopeTest, QuantizeValue) {
  struct TCase {
    float mQuantum, mValue, mExpected;
  };
  // Rounding comes with a clamp: 1.2 at quantum 0.25 would give 1.25 and is held at 1, and -0.2
  // would give -0.25 and is held at 0. 0.375 is exactly 1.5 steps and goes up to 0.5. Quantum 0
  // switches off both, so 1.2 comes back unchanged.
  const TCase cases[] = {{0.25f, 0.3f, 0.25f}, {0.25f, 0.375f, 0.5f}, {0.25f, 1.2f, 1.0f},
                         {0.0f, 1.2f, 1.2f},   {0.25f, -0.2f, 0.0f},  {0.1f, 0.44f, 0.4f}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mQuantum << " " << c.mValue);
    mEnvelope.SetValueQuantum(c.mQuantum);
    EXPECT_FLOAT_EQ(c.mExpected, mEnvelope.QuantizeValue(c.mValue));
  }
}

TEST_F(EnvelopeTest, ValueAtByPlayMode) {
  struct TCase {
    TEnvelope::TPlayMode mMode;
    int mLength;
    std::vector<TEnvelopePoint> mPoints;
    double mPosition;
    float mExpected;
  };
  const std::vector<TEnvelopePoint> two = {{0, 0.2f}, {10, 0.8f}};
  // Linear at 2.5 is a quarter of the way: 0.2 + 0.6 * 0.25 = 0.35. The rows with a single point
  // at 12 and length 10 show that a position before the first point takes its value even when that
  // point lies beyond the length, whereas a position after it gets -1.
  const TCase cases[] = {
      {TEnvelope::kPoints, 16, two, 5, 0.2f},
      {TEnvelope::kPoints, 16, two, 20, 0.8f},
      {TEnvelope::kPoints, 16, two, 10, 0.8f},
      {TEnvelope::kPoints, 16, two, -4, 0.2f},
      {TEnvelope::kLinear, 16, two, 5, 0.5f},
      {TEnvelope::kLinear, 16, two, 2.5, 0.35f},
      {TEnvelope::kLinear, 10, two, 5, 0.2f},  // the next point lies at the end: held
      {TEnvelope::kLinear, 16, two, 30, 0.8f},
      {TEnvelope::kLinear, 10, {{3, 0.7f}}, 8, 0.7f},
      {TEnvelope::kLinear, 10, {{12, 0.7f}}, 20, -1.0f},
      {TEnvelope::kLinear, 10, {{12, 0.7f}}, 4, 0.7f},
      {TEnvelope::kCurve, 16, two, 0, 0.2f},
      {TEnvelope::kCurve, 16, two, 10, 0.8f},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mMode << " " << c.mLength << " " << c.mPosition);
    Given(c.mLength, c.mPoints);
    mEnvelope.PlayModeObservable().SetEnumValue(c.mMode);
    EXPECT_NEAR(c.mExpected, mEnvelope.ValueAt(c.mPosition), 1e-6);
  }
}

// The curve follows the Hermite polynomial with the tangents of the three
// neighbours, and stays inside 0 .. 1 where the polynomial overshoots.
TEST_F(EnvelopeTest, CurveFollowsHermiteSegments) {
  const std::vector<std::vector<TEnvelopePoint>> shapes = {
      {{0, 0.1f}, {8, 0.9f}, {16, 0.3f}, {24, 0.6f}},
      {{0, 0.0f}, {1, 0.9f}, {2, 1.0f}, {3, 0.0f}},  // overshoots 1 before the third
      {{2, 0.5f}, {5, 0.25f}},
  };
  for (const auto& shape : shapes) {
    Given(64, shape);
    mEnvelope.PlayModeObservable().SetEnumValue(TEnvelope::kCurve);
    for (size_t segment = 0; segment + 1 < shape.size(); ++segment) {
      const double from = shape[segment].mTime;
      const double to = shape[segment + 1].mTime;
      // The step of 0.25 is exact in binary, so the loop lands on the segment's end without drift.
      // Inner points are therefore checked twice, once as the end of one segment and once as the
      // start of the next, and both must agree.
      for (double position = from; position <= to; position += 0.25) {
        SCOPED_TRACE(testing::Message() << shape.size() << " points, at " << position);
        const double expected = Hermite(shape, segment, (position - from) / (to - from), false);
        EXPECT_NEAR(expected, mEnvelope.ValueAt(position), 1e-6);
        EXPECT_GE(mEnvelope.ValueAt(position), 0.0f);
        EXPECT_LE(mEnvelope.ValueAt(position), 1.0f);
      }
    }
  }
  // At 1.8 the second segment has h = 0.8, with tangents 0.1 and -0.45. The polynomial gives
  // 0.0936 + 0.0032 + 0.896 + 0.0576 = 1.0504, so the expected 1 can only come from the clamp.
  Given(64, shapes[1]);
  mEnvelope.PlayModeObservable().SetEnumValue(TEnvelope::kCurve);
  EXPECT_FLOAT_EQ(1.0f, mEnvelope.ValueAt(1.8));
}

// Drawing one cell per position shows the curve with the drawing's own
// tangents: from the second segment on, the slope from the point before.
TEST_F(EnvelopeTest, DrawnCurveTakesTheSlopeFromThePointBefore) {
  const std::vector<TEnvelopePoint> shape = {{0, 0.1f}, {8, 0.9f}, {16, 0.3f}, {24, 0.6f}};
  Given(32, shape);
  mEnvelope.PlayModeObservable().SetEnumValue(TEnvelope::kCurve);
  TList<float> cells;
  ASSERT_EQ(0, mEnvelope.ValuesInRange(cells, -1));
  // The cells run from the first point to the last, both included: times 0 to 24 make 25 cells,
  // although the length is 32.
  ASSERT_EQ(25, cells.Count());
  // Stops before 24 because that position would select segment 3, which has no end point for
  // Hermite to read. The last cell is compared with the last point's value instead.
  for (int position = 0; position < 24; ++position) {
    SCOPED_TRACE(position);
    const size_t segment = size_t(position / 8);
    const double expected = Hermite(shape, segment, (position % 8) / 8.0, true);
    EXPECT_NEAR(expected, cells[position], 1e-6);
  }
  EXPECT_FLOAT_EQ(0.6f, cells.Last());
  // Evaluation differs there: its second segment starts with its own slope.
  EXPECT_GT(std::fabs(Hermite(shape, 1, 0.5, true) - Hermite(shape, 1, 0.5, false)), 0.01);
  // At the middle of the second segment each tangent weighs 0.125. Drawing starts with slope (0.3
  // - 0.1) / 16 = 0.0125 and evaluation with (0.3 - 0.9) / 8 = -0.075, which gives about 0.6039
  // against 0.5930. That gap is just enough for the 0.01 asked for above.
  EXPECT_NEAR(Hermite(shape, 1, 0.5, false), mEnvelope.ValueAt(12), 1e-6);
}

TEST_F(EnvelopeTest, ValuesInRange) {
  TList<float> cells;
  Given(16, {});
  EXPECT_EQ(8, mEnvelope.ValuesInRange(cells, 8));
  EXPECT_EQ(0, cells.Count());

  Given(16, {{6, 0.4f}});
  // With 16 positions in 8 cells, the point at 6 falls in cell 6 / 2 = 3, the expected result.
  // Without points the result was 8, one past the last cell.
  EXPECT_EQ(3, mEnvelope.ValuesInRange(cells, 8));
  ASSERT_EQ(1, cells.Count());
  EXPECT_FLOAT_EQ(0.4f, cells[0]);

  // Two positions per cell: each cell keeps the larger value; the first and
  // the last cell hold the points' own values.
  Given(16, {{2, 1.0f}, {10, 0.0f}, {20, 0.5f}});
  // The point at 20 lies beyond the length of 16, so the cells stop at the point at 10: times 2,
  // 4, 6, 8 and 10. The line falls from 1 to 0, so the larger value of each pair is the one at its
  // earlier position. The count of 5 also shows that the call replaces what the list held before.
  EXPECT_EQ(1, mEnvelope.ValuesInRange(cells, 8));
  ASSERT_EQ(5, cells.Count());
  EXPECT_FLOAT_EQ(1.0f, cells[0]);
  EXPECT_FLOAT_EQ(0.75f, cells[1]);
  EXPECT_FLOAT_EQ(0.5f, cells[2]);
  EXPECT_FLOAT_EQ(0.25f, cells[3]);
  EXPECT_FLOAT_EQ(0.0f, cells[4]);

  // Points one cell apart still give two cells.
  Given(16, {{4, 0.2f}, {5, 0.6f}});
  mEnvelope.PlayModeObservable().SetEnumValue(TEnvelope::kPoints);
  // By division both times fall in cell 2. To keep two cells, the result starts one cell earlier,
  // at 1.
  EXPECT_EQ(1, mEnvelope.ValuesInRange(cells, 8));
  ASSERT_EQ(2, cells.Count());
  EXPECT_FLOAT_EQ(0.2f, cells[0]);
  EXPECT_FLOAT_EQ(0.6f, cells[1]);
}

TEST_F(EnvelopeTest, QueriesFindPointsByBisection) {
  Given(16, {{1, 0.1f}, {4, 0.4f}, {9, 0.9f}});
  // The lower bound is the index of the first point whose time is not less than the one asked for.
  // Past the last point it is the number of points, here 3, and so not always a valid index.
  EXPECT_EQ(1, mEnvelope.LowerBound(2));
  EXPECT_EQ(1, mEnvelope.LowerBound(4));
  EXPECT_EQ(3, mEnvelope.LowerBound(10));
  EXPECT_EQ(2, mEnvelope.PointIndexAt(9));
  EXPECT_EQ(-1, mEnvelope.PointIndexAt(5));
  EXPECT_FLOAT_EQ(0.4f, mEnvelope.PointAt(4).mValue);
  // A time without a point gives a default point, not the nearest one.
  EXPECT_EQ(TEnvelopePoint(), mEnvelope.PointAt(3));
  EXPECT_TRUE(mEnvelope.FirstPointBeforeEnd());
  // The point has to lie strictly before the length, so one at time 1 with length 1 doesn't count.
  Given(1, {{1, 0.1f}});
  EXPECT_FALSE(mEnvelope.FirstPointBeforeEnd());
}

// Both points quantise to 4: the later one wins. Halves go away from zero.
TEST_F(EnvelopeTest, TimeQuantumRequantisesInOneChange) {
  TEnvelopeEvents events(mEnvelope);
  Given(10, {{4, 0.1f}, {5, 0.9f}});
  // Filling the envelope can raise events of its own. The count starts again here so that only the
  // change of quantum is measured.
  events.mCount = 0;
  mEnvelope.SetTimeQuantum(4);
  EXPECT_EQ("4:0.9", Points());
  EXPECT_EQ(1, events.mCount);
  mEnvelope.SetTimeQuantum(4);
  EXPECT_EQ(1, events.mCount);

  // Quantum 1 leaves times as they are, so the next points start out at 1 and 2. Under quantum 4,
  // time 1 is 0.25 steps and goes to 0, while 2 is half a step and goes to 4.
  mEnvelope.SetTimeQuantum(1);
  Given(10, {{1, 0.2f}, {2, 0.3f}});
  mEnvelope.SetTimeQuantum(4);
  EXPECT_EQ("0:0.2 4:0.3", Points());
}

TEST_F(EnvelopeTest, ValueQuantumQuantisesThePoints) {
  TEnvelopeEvents events(mEnvelope);
  Given(10, {{1, 0.3f}, {2, 0.9f}});
  events.mCount = 0;
  mEnvelope.SetValueQuantum(0.25f);
  EXPECT_EQ("1:0.25 2:1", Points());
  EXPECT_EQ(1, events.mCount);
  // Quantising changes the stored points for good: 0.3 became 0.25 and 0.9 became 1, and switching
  // the quantum off doesn't bring the old values back.
  mEnvelope.SetValueQuantum(0.0f);
  EXPECT_EQ("1:0.25 2:1", Points());
}

// Edits nest: the outermost one announces, once, with a snapshot of the
// whole content. Loads and undo announce once at their end.
TEST_F(EnvelopeTest, OneContentEventPerBatchLoadAndUndo) {
  Given(16, {});
  // Set before the event counter is attached, so it isn't counted. It makes the added values
  // round: 0.2 is 0.4 steps and becomes 0, and 0.7 is 1.4 steps and becomes 0.5.
  mEnvelope.SetValueQuantum(0.5f);
  TEnvelopeEvents events(mEnvelope);
  Gesture([&] {
    TEnvelopePointList points;
    points.Append({2, 0.2f});
    points.Append({7, 0.7f});
    mEnvelope.AddPoints(points);
  });
  EXPECT_EQ(1, events.mCount);
  ASSERT_TRUE(events.mpLast);
  EXPECT_EQ(16, events.mpLast->Length());
  EXPECT_EQ(TEnvelope::kLinear, events.mpLast->PlayMode());
  EXPECT_FLOAT_EQ(0.5f, events.mpLast->ValueQuantum());
  EXPECT_EQ("2:0 7:0.5", PointsText(events.mpLast->Points()));

  Gesture([&] { mEnvelope.MovePoint(7, 3); });  // removes, then adds inside
  EXPECT_EQ(2, events.mCount);
  EXPECT_EQ("2:0 3:0.5", PointsText(events.mpLast->Points()));

  // Takes back only the second gesture. The point returns from 3 to 7, and the two points added by
  // the first gesture stay.
  mDocument.Undo();
  EXPECT_EQ(3, events.mCount);
  EXPECT_EQ("2:0 7:0.5", PointsText(events.mpLast->Points()));

  TMemoryStream bytes;
  mEnvelope.SaveToMemory(bytes);
  TEnvelopeDocument other;
  TEnvelopeEvents otherEvents(*other.mpEnvelope);
  other.mpEnvelope->LoadFromMemory(bytes);
  EXPECT_EQ(1, otherEvents.mCount);
  EXPECT_FALSE(other.mpEnvelope->Differs(mEnvelope));
  EXPECT_EQ("2:0 7:0.5", PointsText(otherEvents.mpLast->Points()));
}

// The audio side takes each snapshot without allocating or locking; the
// one it lets go is freed by the GUI role.
TEST_F(EnvelopeTest, AudioSideTakesSnapshotsWithoutAllocatingOrLocking) {
  class TAudioSide : public TObserver {
   public:
    explicit TAudioSide(TEnvelope& envelope) : TObserver(kThreadRoleAudio), mEnvelope(envelope) {
      envelope.ContentChangedObservable().AddObserver(this, &TAudioSide::Heard);
    }
    ~TAudioSide() override {
      mEnvelope.ContentChangedObservable().RemoveObserver(this, &TAudioSide::Heard);
    }
    void Heard(TObservable* sender, TNotificationKind kind) {
      if (kind != kNotifyAfterChange) {
        return;
      }
      // The counters are read right before and after the assignment, and only the differences are
      // added up. That one assignment both takes the new snapshot and lets go of the previous one,
      // so both costs are covered.
      const uint64_t allocations = AllocationCounter::ThreadCount();
      const uint64_t locks = LockCounter::ThreadCount();
      mpSnapshot = static_cast<TEnvelopeContentChangedObservable*>(sender)->Data();
      mLocks += LockCounter::ThreadCount() - locks;
      mAllocations += AllocationCounter::ThreadCount() - allocations;
      ++mTaken;
    }
    TEnvelope& mEnvelope;
    TPtr<TEnvelopeData> mpSnapshot;
    uint64_t mAllocations = 0;
    uint64_t mLocks = 0;
    int mTaken = 0;
  };
  TPtr<TAudioSide> audio(new TAudioSide(mEnvelope));
  Gesture([&] { mEnvelope.AddPoint(0, 0.5f); });
  // The change reaches the observer only when commands are processed in the audio role. The GUI
  // role then processes its own, after which the observer's pointer is the sole reference left and
  // the count is 1.
  RunInRole(kThreadRoleAudio, [] { ProcessCommands(); });
  ProcessCommands();
  ASSERT_EQ(1, audio->mTaken);
  // A raw pointer, so that the test itself adds no reference and the count shows the observer's
  // alone. It must not be used after the last ProcessCommands below, which lets the GUI role free
  // the snapshot.
  TEnvelopeData* pFirst = audio->mpSnapshot.Get();
  ASSERT_EQ(1, pFirst->ReferenceCount());

  Gesture([&] { mEnvelope.AddPoint(4, 0.25f); });
  RunInRole(kThreadRoleAudio, [] { ProcessCommands(); });
  EXPECT_EQ(2, audio->mTaken);
  EXPECT_EQ(2, audio->mpSnapshot->Points().Count());
  EXPECT_EQ(0u, audio->mAllocations);
  EXPECT_EQ(0u, audio->mLocks);
  // Released on the audio thread, waiting for the GUI role.
  EXPECT_EQ(-1, pFirst->ReferenceCount());
  ProcessCommands();
}

TEST_F(EnvelopeTest, PointText) {
  TObservableEnvelopePoint point(TEnvelopePoint{12, 0.5f});
  EXPECT_EQ("12,0.5", Utf8(point.ToString()));
  struct TCase {
    const char* mText;
    TEnvelopePoint mExpected;
  };
  // Text that can't be read leaves the point as it was, so those rows expect the starting value
  // 12, 0.5. A decimal comma as in "3,0,5" is refused, and so are values that aren't finite. A
  // negative time is accepted here, unlike when a whole envelope is loaded.
  const TCase cases[] = {
      {"3,0.25", {3, 0.25f}}, {"-1,1", {-1, 1.0f}},  {"3,0,5", {12, 0.5f}},
      {"3", {12, 0.5f}},      {"x,0.5", {12, 0.5f}}, {"3;0.5", {12, 0.5f}},
      {"", {12, 0.5f}},       {"3,nan", {12, 0.5f}}, {"3,inf", {12, 0.5f}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mText);
    // Puts the starting value back, because a refused text would otherwise show the result of the
    // row before.
    point.SetValue({12, 0.5f});
    point.FromString(VelmoraTest::Text(c.mText));
    EXPECT_EQ(c.mExpected, point.Value());
  }
  // Equal within 1e-8: setting such a point changes nothing.
  EXPECT_EQ((TEnvelopePoint{3, 0.5f}), (TEnvelopePoint{3, 0.5f + 1e-9f}));
  EXPECT_NE((TEnvelopePoint{3, 0.5f}), (TEnvelopePoint{4, 0.5f}));

  Given(16, {{12, 0.5f}});
  const std::string xml = SavedXml(mEnvelope);
  EXPECT_NE(std::string::npos, xml.find("<Point>12,0.5</Point>")) << xml;
}

// A document with a length below 1 or with unsorted points is mended on
// load; points without a readable time and value are left out.
TEST_F(EnvelopeTest, LoadMendsLengthAndOrder) {
  const std::string xml =
      "<Envelope><PlayMode>Curve</PlayMode><Length>-5</Length><Points>"
      "<Point>7,0.7</Point><Point>2,0.2</Point><Point>7,0.1</Point><Point>-3,0.3</Point>"
      "<Point>bad</Point><Point>4,nan</Point><Point>5,-inf</Point></Points></Envelope>";
  mEnvelope.LoadFromMemory(VelmoraTest::ToBytes(xml));
  EXPECT_EQ(1, mEnvelope.Length());
  EXPECT_EQ(TEnvelope::kCurve, mEnvelope.PlayMode());
  // Of the two points at time 7 the first in the document stays, the reverse of requantising,
  // where the later one wins. The point at -3 is dropped. Points beyond the mended length of 1 are
  // kept.
  EXPECT_EQ("2:0.2 7:0.7", Points());
  TList<float> cells;
  EXPECT_NO_FATAL_FAILURE(mEnvelope.ValuesInRange(cells, 4));
}

// The older binary forms: (length, play mode, count, count x (time, value)).
class EnvelopeReaderTest : public EnvelopeTest {
 protected:
  // Writes each word as four bytes, lowest first, so 256 becomes 0, 1, 0, 0. The cast to unsigned
  // comes before the shift so that negative words and float bit patterns are split bit by bit.
  void Write(const std::vector<int32_t>& words) {
    std::vector<uint8_t> bytes;
    for (int32_t word : words) {
      for (int i = 0; i < 4; ++i) {
        bytes.push_back(uint8_t(uint32_t(word) >> (8 * i)));
      }
    }
    ASSERT_TRUE(VelmoraTest::WriteFileBytes(mPath, bytes));
  }
  // The file is closed when the function is left, also when ReplacePoints throws. A failed ASSERT
  // here or in Write ends only the helper, and the calling test goes on.
  void Read(int timeScale) {
    TFile file(VelmoraTest::Text(mPath));
    ASSERT_TRUE(file.Open(TFile::kRead));
    mEnvelope.ReplacePoints(file, timeScale);
  }
  static int32_t Bits(float value) { return std::bit_cast<int32_t>(value); }

  std::string mPath = VelmoraTest::CurrentTestFolder("envelope-") + "old.bin";
};

TEST_F(EnvelopeReaderTest, PlayModes) {
  struct TCase {
    int32_t mStored;
    TEnvelope::TPlayMode mExpected;
  };
  // A stored 1 means steps, anything lower a line and anything higher a curve, so values outside
  // the known range still give a usable mode.
  const TCase cases[] = {{1, TEnvelope::kPoints},
                         {0, TEnvelope::kLinear},
                         {-5, TEnvelope::kLinear},
                         {2, TEnvelope::kCurve},
                         {7, TEnvelope::kCurve}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mStored);
    mEnvelope.PlayModeObservable().SetEnumValue(TEnvelope::kPoints);
    Write({4, c.mStored, 0});
    Read(1);
    EXPECT_EQ(c.mExpected, mEnvelope.PlayMode());
  }
}

// Times scaled; unsorted, repeated and negative times sorted out, values
// that are no numbers skipped; a length below 1 or beyond an int mended.
TEST_F(EnvelopeReaderTest, PointsAreScaledSortedAndSanitised) {
  TEnvelopeEvents events(mEnvelope);
  Write({8, 1, 6, 5, Bits(0.5f), 1, Bits(0.1f), 5, Bits(0.9f), -2, Bits(0.3f), 3,
         Bits(std::numeric_limits<float>::quiet_NaN()), 4,
         Bits(std::numeric_limits<float>::infinity())});
  // The scale applies to the length and to each time: 8 * 256 = 2048, 1 * 256 = 256 and 5 * 256 =
  // 1280. Of the two points at 5 the first one stays, with 0.5.
  Read(256);
  EXPECT_EQ(2048, mEnvelope.Length());
  EXPECT_EQ("256:0.1 1280:0.5", Points());
  EXPECT_EQ(1, events.mCount);

  Write({0, 1, 0});
  Read(256);
  EXPECT_EQ(1, mEnvelope.Length());
  // 2^30 * 256 is 2^38, far beyond an int, so both the length and the point's time are held at
  // 2147483647 rather than wrapping. The point is kept although it lies at the length.
  Write({1 << 30, 1, 1, 1 << 30, Bits(0.5f)});
  Read(256);
  EXPECT_EQ(std::numeric_limits<int32_t>::max(), mEnvelope.Length());
  EXPECT_EQ("2147483647:0.5", Points());
}

TEST_F(EnvelopeReaderTest, ShortFileKeepsWhatWasRead) {
  TEnvelopeEvents events(mEnvelope);
  // The header promises three points, but the third has only its time, 9, and no value. The
  // half-read point is dropped, while the two complete ones are sorted and announced in a single
  // event despite the exception.
  Write({16, 1, 3, 4, Bits(0.4f), 2, Bits(0.2f), 9});
  try {
    Read(1);
    FAIL() << "no exception";
  } catch (const TReadableException& exception) {
    EXPECT_EQ("Unexpected end of file!", Utf8(exception.Message()));
  }
  EXPECT_EQ(16, mEnvelope.Length());
  EXPECT_EQ("2:0.2 4:0.4", Points());
  EXPECT_EQ(1, events.mCount);
  // The change depth is back at 0: the next edit announces itself.
  mEnvelope.AddPoint(8, 0.8f);
  EXPECT_EQ(2, events.mCount);
}

TEST_F(EnvelopeTest, SetPointsFromBytes) {
  struct TCase {
    int mCount;
    std::vector<uint8_t> mBytes;
    int mMaximum, mStep;
    int mLength;
    const char* mPoints;
  };
  // Each byte is divided by the maximum, and its index times the step gives its time. In the first
  // row 64 / 128 is 0.5 and 200 is held at 1, but 255 leaves no point at time 16. The length is
  // count * step, so 6 * 2 = 12 even with only two bytes present, and it is never below 1 in these
  // rows.
  const TCase cases[] = {
      {4, {0, 255, 64, 200}, 128, 16, 64, "0:0 32:0.5 48:1"},
      {6, {10, 20}, 20, 2, 12, "0:0.5 2:1"},  // stops at the array's end
      {2, {10, 20}, 0, 2, 4, ""},              // no maximum: no values
      {3, {1, 2, 3}, 4, 0, 1, "0:0.25"},       // no step: one time, the first stays
      {3, {1, 2, 3}, 4, -2, 1, "0:0.25"},      // negative times dropped
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mPoints);
    mEnvelope.SetPoints(c.mCount, c.mBytes.data(), int(c.mBytes.size()), TEnvelope::kPoints,
                        c.mMaximum, c.mStep);
    EXPECT_EQ(TEnvelope::kPoints, mEnvelope.PlayMode());
    EXPECT_EQ(c.mLength, mEnvelope.Length());
    EXPECT_EQ(c.mPoints, Points());
  }
}

// ---- the audio side's lookup

TEnvelopePointList PointList(const std::vector<TEnvelopePoint>& points) {
  // Adds the points in the order given without sorting them. Callers must list them by ascending
  // time, because the lookup searches by time.
  TEnvelopePointList list;
  for (const TEnvelopePoint& point : points) list.Append(point);
  return list;
}

struct TLookupCase {
  const char* mName;
  int mMode;
  int32_t mPosition;
  float mFraction;
  float mExpected;
};

TEST(EnvelopeValueAt, StepsAndLinesBetweenTwoPoints) {
  // The snapshot is made with the linear mode, yet the step rows below pass their own. The lookup
  // follows the mode argument and not the one stored in the data.
  const TPtr<TEnvelopeData> data(new TEnvelopeData(TEnvelope::kLinear, 0.0f, 16,
                                                   PointList({{0, 0.0f}, {4, 1.0f}})));
  const std::vector<TLookupCase> cases = {
      {"linear middle", TEnvelope::kLinear, 2, 0.0f, 0.5f},
      // Rounded up to 2 to find the segment, which is still 0 .. 4.
      {"linear fraction", TEnvelope::kLinear, 1, 0.5f, 0.375f},
      {"linear on the point", TEnvelope::kLinear, 4, 0.0f, 1.0f},
      {"linear before", TEnvelope::kLinear, -3, 0.5f, 0.0f},
      {"linear after the last", TEnvelope::kLinear, 12, 0.25f, 1.0f},
      {"steps middle", TEnvelope::kPoints, 2, 0.0f, 0.0f},
      {"steps on the point", TEnvelope::kPoints, 4, 0.0f, 1.0f},
      // 3.5 rounds up onto the point at 4.
      {"steps rounded onto the point", TEnvelope::kPoints, 3, 0.5f, 1.0f},
      {"steps after", TEnvelope::kPoints, 9, 0.0f, 1.0f},
  };
  for (const TLookupCase& test : cases) {
    SCOPED_TRACE(test.mName);
    EXPECT_FLOAT_EQ(test.mExpected, EnvelopeValueAt(data->Points(), data->Length(), test.mMode,
                                                    test.mPosition, test.mFraction));
  }
  EXPECT_EQ(-1.0f, EnvelopeValueAt(TEnvelopePointList(), 16, TEnvelope::kLinear, 3, 0.0f));
  EXPECT_EQ(-1.0f, EnvelopeValueAt(TEnvelopePointList(), 16, TEnvelope::kPoints, 0, 0.5f));
}

TEST(EnvelopeValueAt, TheLengthEndsWhatIsInterpolated) {
  const TEnvelopePointList three = PointList({{0, 0.0f}, {4, 1.0f}, {16, 0.0f}});
  // The point at the length is never reached: the value holds.
  EXPECT_FLOAT_EQ(1.0f, EnvelopeValueAt(three, 16, TEnvelope::kLinear, 10, 0.0f));
  EXPECT_FLOAT_EQ(1.0f, EnvelopeValueAt(three, 16, TEnvelope::kCurve, 15, 0.5f));
  // One more position of length brings the point at 16 into play: (10 - 4) / 12 is 0.5, so the
  // line from 1 to 0 has reached 0.5.
  EXPECT_FLOAT_EQ(0.5f, EnvelopeValueAt(three, 17, TEnvelope::kLinear, 10, 0.0f));
  // One point: its value while it lies before the length, else none.
  const TEnvelopePointList one = PointList({{3, 0.7f}});
  EXPECT_FLOAT_EQ(0.7f, EnvelopeValueAt(one, 16, TEnvelope::kLinear, 8, 0.0f));
  EXPECT_FLOAT_EQ(-1.0f, EnvelopeValueAt(one, 3, TEnvelope::kCurve, 8, 0.0f));
  // Position 2.5 rounds up to 3, which is on the point, so the value is given although the point
  // lies at the length.
  EXPECT_FLOAT_EQ(0.7f, EnvelopeValueAt(one, 3, TEnvelope::kLinear, 2, 0.5f));
  // Positions at the top of the range find no next one.
  EXPECT_FLOAT_EQ(0.0f, EnvelopeValueAt(three, 17, TEnvelope::kLinear, INT32_MAX, 0.5f));
}

TEST(EnvelopeValueAt, CurvesFollowTheHermitePolynomial) {
  const std::vector<TEnvelopePoint> shape = {
      {0, 0.1f}, {4, 0.9f}, {8, 0.2f}, {12, 0.6f}, {20, 0.3f}, {24, 0.95f}};
  const TEnvelopePointList points = PointList(shape);
  for (int32_t position = 0; position < 24; ++position) {
    for (float fraction : {0.0f, 0.25f, 0.75f}) {
      // The segment of the rounded-up position, the value at the exact one.
      const int32_t c = position + (fraction > 0.0f ? 1 : 0);
      size_t segment = 0;
      while (segment + 2 < shape.size() && shape[segment + 1].mTime < c) ++segment;
      const TEnvelopePoint& from = shape[segment];
      const TEnvelopePoint& to = shape[segment + 1];
      const double x = (position + double(fraction) - from.mTime) / double(to.mTime - from.mTime);
      const double expected = c <= 0 ? shape[0].mValue : Hermite(shape, segment, x, false);
      SCOPED_TRACE(testing::Message() << position << " + " << fraction);
      EXPECT_NEAR(expected, EnvelopeValueAt(points, 100, TEnvelope::kCurve, position, fraction),
                  1e-6);
    }
  }
  // Values the polynomial overshoots are clamped.
  const double t = 0.5;
  // The arguments after t are the two end values and then the two tangents. At t = 0.5 the end
  // values weigh 0.5 each and the tangents 0.125 and -0.125, so equal tangents cancel out. The
  // next line reaches 0.45 + 0.5 + 0.375 = 1.325 and the last one -0.325, which are cut to 1 and
  // 0.
  EXPECT_DOUBLE_EQ(0.5, EvaluateCurveSegment(t, 0.0, 1.0, 1.0, 1.0));
  EXPECT_DOUBLE_EQ(1.0, EvaluateCurveSegment(t, 0.9, 1.0, 3.0, 0.0));
  EXPECT_DOUBLE_EQ(0.0, EvaluateCurveSegment(t, 0.1, 0.0, -3.0, 0.0));
}

TEST(EnvelopeValueAt, LowerBoundFindsTheFirstPointNotBefore) {
  const TEnvelopePointList points = PointList({{0, 0.0f}, {4, 1.0f}, {9, 0.5f}});
  const std::vector<std::pair<int32_t, int>> cases = {
      {-5, 0}, {0, 0}, {1, 1}, {4, 1}, {5, 2}, {9, 2}, {10, 3}};
  for (const auto& [time, index] : cases) {
    EXPECT_EQ(index, LowerBoundPointByTime(points, time)) << time;
  }
  EXPECT_EQ(0, LowerBoundPointByTime(TEnvelopePointList(), 3));
}

TEST(EnvelopeValueAt, LooksUpWithoutAllocationOrLock) {
  const TEnvelopePointList points =
      PointList({{0, 0.1f}, {4, 0.9f}, {8, 0.2f}, {12, 0.6f}, {20, 0.3f}});
  // Read only after the list is built, so that building it isn't counted.
  const uint64_t allocationsBefore = AllocationCounter::ThreadCount();
  const uint64_t locksBefore = LockCounter::ThreadCount();
  float sum = 0.0f;
  for (int mode = 0; mode < 3; ++mode) {
    // The range covers positions before the first point, between points, after the last one and
    // beyond the length of 24, so each of these paths is measured in each mode.
    for (int32_t position = -2; position < 30; ++position) {
      sum += EnvelopeValueAt(points, 24, mode, position, 0.5f);
    }
  }
  EXPECT_EQ(0u, AllocationCounter::ThreadCount() - allocationsBefore);
  EXPECT_EQ(0u, LockCounter::ThreadCount() - locksBefore);
  // Using the sum also keeps the lookups from being optimised away as calls without effect.
  EXPECT_GT(sum, 0.0f);
}

}  // namespace

}  // namespace velmora
