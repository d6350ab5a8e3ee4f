/*
 * Exercises envelope editing: range operations, generated shapes, copy and paste, assignment, the
 * clipboard and the selection. Most tests set points with Given, set the selection where it
 * matters, run one operation and compare the points as "time:value" text. Tests of the undo
 * history wrap the edit in a gesture and then look at the step it left. Random operations are
 * predicted by running the shared generator ahead on a copy of its state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "audio_io/SampleConversion.h"
#include "foundation/application/Clipboard.h"
#include "model/devices/EnvelopeTestSupport.h"

namespace velmora {

namespace {

using VelmoraTest::Text;

// The draws the shared generator will give from its present state on.
std::vector<double> NextDraws(int count) {
  // Advances a copy of the state, so predicting does not use up any draws. Call it directly before
  // the operation under test, since a draw made in between would shift the sequence. The division
  // scales each state to a fraction of 2147483647.
  uint32_t state = SharedRandomState().load();
  std::vector<double> draws;
  for (int i = 0; i < count; ++i) {
    state = NextSharedRandomState(state);
    draws.push_back(double(state) / 2147483647.0);
  }
  return draws;
}

class EnvelopeEditTest : public EnvelopeTest {
 protected:
  // A point at every position of a length-16 envelope, each value its own.
  void GivenEveryPosition() {
    // Values run from 0.1 to 0.4, so the shift of 0.25 used below reaches at most 0.65 and no
    // point is stopped by the upper limit of 1.
    std::vector<TEnvelopePoint> points;
    for (int time = 0; time < 16; ++time) {
      points.push_back({time, 0.1f + 0.02f * float(time)});
    }
    Given(16, points);
  }
  // The times of the points whose value is not the one GivenEveryPosition
  // gave them.
  std::set<int> ChangedTimes() const {
    // Each point is judged by the time it has now. A point moved from 4 to 7 keeps 0.18 where 0.24
    // is expected and is reported at 7, while a deleted point is not reported at all.
    std::set<int> times;
    for (int i = 0; i < mEnvelope.PointCount(); ++i) {
      const TEnvelopePoint point = mEnvelope.Point(i);
      if (std::fabs(point.mValue - (0.1f + 0.02f * float(point.mTime))) > 1e-6f) {
        times.insert(point.mTime);
      }
    }
    return times;
  }
  // Refers to the envelope's own selection, so it also shows changes the envelope makes to it,
  // such as clipping or the cursor set by a paste.
  TEnvelopeSelection& mSelection = mEnvelope.Selection();
};

// Both ends are included: 4 and 7 give 4, 5, 6 and 7.
std::set<int> Positions(int from, int to) {
  std::set<int> positions;
  for (int time = from; time <= to; ++time) {
    positions.insert(time);
  }
  return positions;
}

// The range operations act on the selection's range (its end exclusive
// except at the envelope's end), or on everything without a range.
TEST_F(EnvelopeEditTest, RangeOperationsActOnTheEditRange) {
  struct TSelection {
    int mCursor, mRange;
    std::set<int> mExpected;
  };
  // Position 15 is the last one of a length-16 envelope, so a range ending there includes it,
  // while a range ending at 8 stops at 7. The value -1 means that no cursor or range is set.
  const TSelection selections[] = {
      {4, 8, Positions(4, 7)},
      {4, 15, Positions(4, 15)},
      {8, 4, Positions(4, 7)},
      {4, -1, Positions(0, 15)},  // a cursor alone
      {4, 4, Positions(0, 15)},   // an empty range
      {-1, -1, Positions(0, 15)},
  };
  const std::vector<std::pair<const char*, std::function<void(TEnvelope&)>>> operations = {
      {"mirror", [](TEnvelope& e) { e.MirrorRange(); }},
      {"amplify", [](TEnvelope& e) { e.AmplifyRange(1.5f); }},
      {"shift in value", [](TEnvelope& e) { e.ShiftRangeInValue(0.25f); }},
      {"humanize", [](TEnvelope& e) { e.HumanizeRange(); }},
      {"generate", [](TEnvelope& e) { e.GenerateRange(TEnvelope::kSine, 1); }},
  };
  for (const TSelection& selection : selections) {
    for (const auto& [name, operation] : operations) {
      SCOPED_TRACE(testing::Message() << name << " " << selection.mCursor << ".."
                                      << selection.mRange);
      // Fresh points for each pairing; otherwise ChangedTimes would also count what the previous
      // operation changed.
      GivenEveryPosition();
      // The ends are set one by one because SetRange puts them in order, which would hide the
      // reversed case of 8 and 4.
      mSelection.SetCursorPos(selection.mCursor);
      mSelection.SetRangePos(selection.mRange);
      operation(mEnvelope);
      EXPECT_EQ(selection.mExpected, ChangedTimes());
    }
  }
  // Flip and shift in time move points inside the range only.
  Given(16, {{4, 0.5f}, {12, 0.2f}});
  // The range covers 4 to 7, so flipping sends 4 to 7 and leaves 12 alone. With the end at 15 the
  // range is 4 to 15, and 7 and 12 trade places (4 + 15 - 7 = 12).
  mSelection.SetRange(4, 8);
  mEnvelope.FlipRange();
  EXPECT_EQ("7:0.5 12:0.2", Points());
  mSelection.SetRange(4, 15);
  mEnvelope.FlipRange();
  EXPECT_EQ("7:0.2 12:0.5", Points());
  mSelection.SetRange(0, 8);
  // Wraps within the 8 positions 0 to 7: 7 + 3 = 10 becomes 2.
  mEnvelope.ShiftRangeInTime(3);
  EXPECT_EQ("2:0.2 12:0.5", Points());
}

// Deleting takes the positions out and closes the gap. The range 4 to 8 removes four positions, so
// the point at 5 goes and 10 moves to 6; a cursor at 5 removes one, so 10 moves to 9.
TEST_F(EnvelopeEditTest, DeleteAndInsertTime) {
  // The range is the ordered one, whichever end the cursor holds; a cursor
  // alone deletes its own position.
  struct TCase {
    int mCursor, mRange;
    const char* mExpected;
  };
  const TCase cases[] = {
      {4, 8, "2:0.2 6:1"}, {8, 4, "2:0.2 6:1"}, {5, -1, "2:0.2 9:1"}, {5, 5, "2:0.2 9:1"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.mCursor << ".." << c.mRange);
    Given(16, {{2, 0.2f}, {5, 0.5f}, {10, 1.0f}});
    mSelection.SetCursorPos(c.mCursor);
    mSelection.SetRangePos(c.mRange);
    mEnvelope.DeleteRange();
    EXPECT_EQ(c.mExpected, Points());
  }

  // The points of the last case above are still in place and must stay as they are.
  mSelection.Clear();
  mEnvelope.DeleteRange();  // no cursor: nothing
  EXPECT_EQ("2:0.2 9:1", Points());

  Given(16, {{2, 0.2f}, {5, 0.5f}, {14, 1.0f}});
  // Four positions open up at 3: the point at 5 moves to 9, the one at 14 would land on 18 and is
  // dropped past the end, and 2 lies before the gap.
  mEnvelope.InsertTime(3, 4);
  EXPECT_EQ("2:0.2 9:0.5", Points());
}

// The end given as an argument is included, unlike the end of a selection, so 0 to 7 is a cycle of
// 8 positions. Moving 6 by 3 gives 9, which wraps to 1; moving back by 3 gives -2, which wraps to
// 6. The point at 9 lies outside and stays.
TEST_F(EnvelopeEditTest, ShiftInTimeIsCyclic) {
  Given(16, {{6, 0.6f}, {7, 0.7f}, {9, 0.9f}});
  mEnvelope.ShiftRangeInTime(0, 7, 3);
  EXPECT_EQ("1:0.6 2:0.7 9:0.9", Points());
  mEnvelope.ShiftRangeInTime(0, 7, -3);
  EXPECT_EQ("6:0.6 7:0.7 9:0.9", Points());
}

TEST_F(EnvelopeEditTest, GenerateShapes) {
  Given(16, {{3, 0.9f}, {12, 0.9f}});
  // Both ends get a point, and the value is time over 8, so 2 gives 0.25. The old point at 3 is
  // cleared although no new one lands there; 12 is outside the range.
  mEnvelope.GenerateRange(0, 8, TEnvelope::kRamp, 2);
  EXPECT_EQ("0:0 2:0.25 4:0.5 6:0.75 8:1 12:0.9", Points());

  Given(16, {});
  // The curve is (16^x - 1) / 15 with x running from 0 to 1, so the middle at 4 has (4 - 1) / 15 =
  // 0.2.
  mEnvelope.GenerateRange(0, 8, TEnvelope::kExponential, 1);
  EXPECT_FLOAT_EQ(0.0f, mEnvelope.PointAt(0).mValue);
  EXPECT_FLOAT_EQ(1.0f, mEnvelope.PointAt(8).mValue);
  EXPECT_FLOAT_EQ(float((std::exp(0.5 * std::log(16.0)) - 1.0) / 15.0),
                  mEnvelope.PointAt(4).mValue);

  Given(16, {});
  // One full period around 0.5 over the range, so the peak is a quarter of the way in, at 2. The
  // end is compared with a tolerance, because the sine of a full turn is not exactly 0 in floating
  // point.
  mEnvelope.GenerateRange(0, 8, TEnvelope::kSine, 1);
  EXPECT_FLOAT_EQ(0.5f, mEnvelope.PointAt(0).mValue);
  EXPECT_FLOAT_EQ(1.0f, mEnvelope.PointAt(2).mValue);
  EXPECT_NEAR(0.5f, mEnvelope.PointAt(8).mValue, 1e-6);

  // Random values are the shared generator's draws, in order.
  Given(16, {});
  // Taken before GenerateRange moves the shared state on. A step of 2 over 0 to 4 makes points at
  // 0, 2 and 4, hence three draws.
  const std::vector<double> draws = NextDraws(3);
  mEnvelope.GenerateRange(0, 4, TEnvelope::kRandom, 2);
  ASSERT_EQ(3, mEnvelope.PointCount());
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(float(draws[i]), mEnvelope.Point(i).mValue);
  }

  // A step of no length generates nothing and clears nothing; an unknown
  // shape clears and inserts nothing; an empty range does nothing.
  Given(16, {{2, 0.2f}});
  mEnvelope.GenerateRange(0, 8, TEnvelope::kRamp, 0);
  mEnvelope.GenerateRange(0, 8, TEnvelope::kRamp, -3);
  mEnvelope.GenerateRange(4, 4, TEnvelope::kRamp, 1);
  EXPECT_EQ("2:0.2", Points());
  mEnvelope.GenerateRange(0, 8, 9, 1);
  EXPECT_EQ("", Points());
}

// Each point, in order, takes one draw and moves by at most 0.025 either way. The point resting at
// 0 shows the lower limit: a draw of 0.3 would give -0.01, which is held at 0. Point takes an
// index, so Point(0) is the one at time 1.
TEST_F(EnvelopeEditTest, HumanizeDrawsTheSharedGenerator) {
  Given(16, {{1, 0.5f}, {2, 0.0f}});
  const std::vector<double> draws = NextDraws(2);
  mEnvelope.HumanizeRange(0, 15);
  EXPECT_FLOAT_EQ(float(0.5 + (draws[0] - 0.5) * 0.05), mEnvelope.Point(0).mValue);
  EXPECT_FLOAT_EQ(float(std::max(0.0, (draws[1] - 0.5) * 0.05)), mEnvelope.Point(1).mValue);
}

// A move onto the point's own time leaves no undo step. A move onto an occupied time replaces the
// point there, and one undo brings both back.
TEST_F(EnvelopeEditTest, MovePoint) {
  Given(16, {{2, 0.2f}, {5, 0.5f}});
  Gesture([&] { mEnvelope.MovePoint(2, 2); });
  EXPECT_FALSE(mDocument.CanUndo());
  Gesture([&] { mEnvelope.MovePoint(2, 5); });
  EXPECT_EQ("5:0.2", Points());
  EXPECT_EQ("Move Point in Envelope", LastStepName());
  mDocument.Undo();
  EXPECT_EQ("2:0.2 5:0.5", Points());
}

// Every edit is one step under its own name, announced by one event.
TEST_F(EnvelopeEditTest, EveryEditIsOneNamedStep) {
  TPtr<TEnvelopeSelectionContent> content(new TEnvelopeSelectionContent());
  TEnvelopePointList copied;
  copied.Append({0, 0.75f});
  content->Set(copied, 0, 2);
  // Differs from the edited envelope in length and points, so each of the three assignments has
  // something to change and leaves a step.
  TEnvelope other;
  other.LengthObservable() = 8;
  other.AddPoint(1, 0.25f);
  // The functions capture by reference and run later, on the envelope as the loop has prepared it.
  // Names are not unique: PasteReplacing, for one, is recorded as an insertion of time.
  const std::vector<std::pair<const char*, std::function<void()>>> edits = {
      {"Add Point in Envelope", [&] { mEnvelope.AddPoint(3, 0.3f); }},
      {"Add Points in Envelope", [&] { mEnvelope.AddPoints(copied); }},
      {"Delete Point in Envelope", [&] { mEnvelope.DeletePointAt(5); }},
      {"Delete Points in Envelope", [&] { mEnvelope.DeletePointsInRange(0, 6); }},
      {"Delete All Points in Envelope", [&] { mEnvelope.DeleteAllPoints(); }},
      {"Move Point in Envelope", [&] { mEnvelope.MovePoint(5, 1); }},
      {"Clear in Envelope", [&] { mEnvelope.ClearRange(4, 6); }},
      {"Clear in Envelope", [&] { mEnvelope.ClearAll(); }},
      {"Delete in Envelope", [&] { mEnvelope.DeleteRange(); }},
      {"Insert Time in Envelope", [&] { mEnvelope.InsertTime(2, 3); }},
      {"Flip in Envelope", [&] { mEnvelope.FlipRange(); }},
      {"Mirror in Envelope", [&] { mEnvelope.MirrorRange(); }},
      {"Amplify in Envelope", [&] { mEnvelope.AmplifyRange(0.5f); }},
      {"Shift in Envelope", [&] { mEnvelope.ShiftRangeInValue(0.1f); }},
      {"Shift in Envelope", [&] { mEnvelope.ShiftRangeInTime(2); }},
      {"Humanize in Envelope", [&] { mEnvelope.HumanizeRange(); }},
      {"Generate in Envelope", [&] { mEnvelope.GenerateRange(TEnvelope::kRamp, 2); }},
      {"Paste in Envelope", [&] { mEnvelope.PasteAt(*content, 8); }},
      {"Paste Continuously in Envelope", [&] { mEnvelope.PasteContinuously(*content, 8); }},
      {"Insert Time in Envelope", [&] { mEnvelope.PasteReplacing(*content, 4); }},
      {"Change Envelope", [&] { mEnvelope.Assign(other); }},
      {"Change Envelope", [&] { mEnvelope.AssignWithConversion(other); }},
      {"Change Envelope", [&] { mEnvelope.AssignIfDifferent(other, 4); }},
  };
  for (const auto& [name, edit] : edits) {
    SCOPED_TRACE(name);
    Given(16, {{0, 0.1f}, {5, 0.5f}, {9, 0.9f}});
    mSelection.SetRange(3, 10);
    // Clears the steps left by the preparation, so that the undo below can only take back the edit
    // itself.
    mDocument.ClearUndoHistory();
    // Made after the preparation, and read before the undo, so the count covers the gesture alone.
    TEnvelopeEvents events(mEnvelope);
    Gesture(edit);
    EXPECT_EQ(name, LastStepName());
    EXPECT_EQ(1, events.mCount);
    mDocument.Undo();
    EXPECT_EQ("0:0.1 5:0.5 9:0.9", Points());
  }
}

TEST_F(EnvelopeEditTest, CopySelection) {
  Given(16, {{0, 0.0f}, {10, 1.0f}});
  EXPECT_FALSE(mEnvelope.CopySelection());  // no cursor

  // The values where the range starts and ends go along.
  mSelection.SetRange(4, 8);
  TPtr<TEnvelopeSelectionContent> content = mEnvelope.CopySelection();
  ASSERT_TRUE(content);
  EXPECT_EQ(4, content->RangeLength());
  TEnvelopePointList points;
  content->CopyPointsTo(points);
  EXPECT_EQ("0:0.4 3:0.7", PointsText(points));

  // Up to the envelope's end the end is included.
  mSelection.SetRange(8, 15);
  content = mEnvelope.CopySelection();
  ASSERT_TRUE(content);
  EXPECT_EQ(8, content->RangeLength());
  content->CopyPointsTo(points);
  EXPECT_EQ("0:0.8 2:1 7:1", PointsText(points));

  // Steps copy only the points that lie in the range.
  mEnvelope.PlayModeObservable().SetEnumValue(TEnvelope::kPoints);
  mSelection.SetRange(4, 8);
  EXPECT_FALSE(mEnvelope.CopySelection());
  // The range 4 to 8 and the play mode still apply. The point at 5 is copied as 1, and the one at
  // 8 is left out because the end is exclusive.
  Given(16, {{0, 0.0f}, {5, 0.5f}, {8, 0.8f}});
  content = mEnvelope.CopySelection();
  ASSERT_TRUE(content);
  content->CopyPointsTo(points);
  EXPECT_EQ("1:0.5", PointsText(points));
  EXPECT_EQ(4, content->RangeLength());

  // Changes the length and trims nothing: the point at relative time 1 stays although the range
  // now covers position 0 only.
  content->SetRangeLength(1);
  EXPECT_EQ(1, content->Points().Count());

  // A cursor alone copies what an empty range there copies: the one
  // position.
  mEnvelope.PlayModeObservable().SetEnumValue(TEnvelope::kLinear);
  Given(16, {{0, 0.0f}, {10, 1.0f}});
  for (int range : {4, -1}) {
    SCOPED_TRACE(range);
    mSelection.SetCursorPos(4);
    mSelection.SetRangePos(range);
    content = mEnvelope.CopySelection();
    ASSERT_TRUE(content);
    EXPECT_EQ(1, content->RangeLength());
    content->CopyPointsTo(points);
    EXPECT_EQ("0:0.4", PointsText(points));
  }
}

TEST_F(EnvelopeEditTest, Paste) {
  TPtr<TEnvelopeSelectionContent> content(new TEnvelopeSelectionContent());
  TEnvelopePointList copied;
  copied.Append({0, 0.5f});
  copied.Append({2, 1.0f});
  content->Set(copied, 0, 4);

  Given(16, {{1, 0.1f}, {3, 0.3f}, {5, 0.5f}, {7, 0.7f}});
  // Replaces positions 2 to 5, the content's length of 4, so the old points at 3 and 5 go although
  // just 2 and 4 get new ones. The selection then spans what was pasted, 2 to 6.
  mEnvelope.PasteAt(*content, 2);
  EXPECT_EQ("1:0.1 2:0.5 4:1 7:0.7", Points());
  EXPECT_EQ(2, mSelection.CursorPos());
  EXPECT_EQ(6, mSelection.RangePos());

  Given(16, {});
  // Copies start at 2, 6, 10 and 14, one content length apart, until the envelope's end is
  // reached.
  mEnvelope.PasteContinuously(*content, 2);
  // Without a time grid nothing is clamped: the last copy reaches beyond
  // the end.
  EXPECT_EQ("2:0.5 4:1 6:0.5 8:1 10:0.5 12:1 14:0.5 16:1", Points());
  EXPECT_EQ(2, mSelection.CursorPos());
  EXPECT_EQ(16, mSelection.RangePos());

  // A copy of no length is pasted once.
  TPtr<TEnvelopeSelectionContent> flat(new TEnvelopeSelectionContent());
  flat->Set(copied, 0, 0);
  Given(16, {});
  // Stepping on by a length of 0 would never reach the end, so this case needs its own stop.
  mEnvelope.PasteContinuously(*flat, 2);
  EXPECT_EQ("2:0.5 4:1", Points());

  Given(16, {{1, 0.1f}, {3, 0.3f}, {12, 0.9f}});
  // Makes room before pasting: the point at 3 moves by 4 to 7, and the one at 12 would land on 16
  // and is dropped.
  mEnvelope.PasteReplacing(*content, 2);
  EXPECT_EQ("1:0.1 2:0.5 4:1 7:0.3", Points());
}

TEST_F(EnvelopeEditTest, Assign) {
  TEnvelope other;
  other.LengthObservable() = 32;
  other.PlayModeObservable().SetEnumValue(TEnvelope::kCurve);
  other.PolarityObservable().SetEnumValue(TEnvelope::kBipolar);
  // The grids shape the points added below: on a value grid of 0.5, 0.3 becomes 0.5 and 0.9
  // becomes 1. The times 4 and 20 already lie on the time grid.
  other.SetTimeQuantum(4);
  other.SetValueQuantum(0.5f);
  other.AddPoint(4, 0.3f);
  other.AddPoint(20, 0.9f);
  other.Selection().SetRange(4, 8);
  // Takes over more than the points: the polarity, both grids and the selection come along too.
  mEnvelope.Assign(other);
  EXPECT_FALSE(mEnvelope.Differs(other));
  EXPECT_EQ(TEnvelope::kBipolar, mEnvelope.PolarityObservable().EnumValue());
  EXPECT_EQ(4, mEnvelope.TimeQuantum());
  EXPECT_EQ(0.5f, mEnvelope.ValueQuantum());
  EXPECT_EQ(8, mSelection.RangePos());
  EXPECT_EQ("4:0.5 20:1", Points());

  // Conversion: the other's points on this envelope's grids.
  Given(16, {{0, 0.2f}, {1, 0.3f}, {15, 0.4f}});
  mEnvelope.SetTimeQuantum(8);
  mEnvelope.SetValueQuantum(0.0f);
  TEnvelope source;
  source.LengthObservable() = 16;
  for (int time : {1, 3, 5, 6}) {
    source.AddPoint(time, 0.1f * float(time));
  }
  // On a time grid of 8, the source's 1 and 3 round to 0 and its 5 and 6 round to 8. The later
  // point wins each time, leaving 0.3 and 0.6, and the envelope's former points are gone.
  mEnvelope.AssignWithConversion(source);
  EXPECT_EQ("0:0.3 8:0.6", Points());

  // Only when different: the other's length of points from a position on.
  mEnvelope.SetTimeQuantum(1);
  Given(16, {{0, 0.2f}, {5, 0.5f}, {12, 0.9f}});
  TEnvelope piece;
  piece.LengthObservable() = 4;
  piece.AddPoint(1, 0.25f);
  piece.AddPoint(6, 0.75f);  // beyond the piece's length: left out
  // Replaces positions 4 to 7, the piece's length of 4, so its point at 1 lands on 5 in place of
  // the old one. Points outside that stretch stay.
  mEnvelope.AssignIfDifferent(piece, 4);
  EXPECT_EQ("0:0.2 5:0.25 12:0.9", Points());
}

// Whole envelopes go through the slot "Envelope", selections through
// "EnvelopeSelectionContent".
TEST_F(EnvelopeEditTest, ClipboardSlots) {
  ASSERT_TRUE(TClipboard::Find(Text("Envelope")));
  ASSERT_TRUE(TClipboard::Find(Text("EnvelopeSelectionContent")));
  // Both slots exist but hold nothing yet, so pasting reports failure and no selection content
  // comes back.
  EXPECT_FALSE(mEnvelope.PasteFromClipboard());
  EXPECT_FALSE(TEnvelope::SelectionContentFromClipboard());

  Given(16, {{0, 0.0f}, {10, 1.0f}});
  mEnvelope.PlayModeObservable().SetEnumValue(TEnvelope::kCurve);
  mEnvelope.CopyToClipboard();
  EXPECT_TRUE(TClipboard::HasContent(TClipboard::Find(Text("Envelope"))));
  EXPECT_FALSE(mEnvelope.CopySelectionToClipboard());  // no cursor
  mSelection.SetRange(0, 5);
  EXPECT_TRUE(mEnvelope.CopySelectionToClipboard());
  EXPECT_TRUE(TClipboard::HasContent(TClipboard::Find(Text("EnvelopeSelectionContent"))));

  // An envelope in a document of its own, so what arrives there can only have come through the
  // clipboard.
  TEnvelopeDocument target;
  TEnvelope& envelope = *target.mpEnvelope;
  ASSERT_TRUE(envelope.PasteFromClipboard());
  EXPECT_FALSE(envelope.Differs(mEnvelope));
  const TPtr<TEnvelopeSelectionContent> content = TEnvelope::SelectionContentFromClipboard();
  ASSERT_TRUE(content);
  EXPECT_EQ(5, content->RangeLength());
  TEnvelopePointList points;
  content->CopyPointsTo(points);
  EXPECT_EQ(2, points.Count());
  EXPECT_EQ(0, points.First().mTime);
  EXPECT_EQ(4, points.Last().mTime);

  // The time grid is the target's own (its parameter's resolution), not
  // the clipboard copy's: the pasted points land on it.
  envelope.SetTimeQuantum(4);
  // On a grid of 4 the copied point at 10 is 2.5 steps in and rounds up to 3, which is position
  // 12.
  ASSERT_TRUE(envelope.PasteFromClipboard());
  EXPECT_EQ(4, envelope.TimeQuantum());
  EXPECT_EQ(16, envelope.Length());
  EXPECT_EQ(0, envelope.Point(0).mTime);
  EXPECT_EQ(12, envelope.Point(1).mTime);
}

TEST_F(EnvelopeEditTest, Selection) {
  mEnvelope.LengthObservable() = 16;
  mSelection.SetRange(9, 3);
  EXPECT_EQ(3, mSelection.CursorPos());
  EXPECT_EQ(9, mSelection.RangePos());
  EXPECT_TRUE(mSelection.HasRange());
  mSelection.SetCursorAndRange(5);
  EXPECT_TRUE(mSelection.IsRangeEmpty());
  EXPECT_FALSE(mSelection.HasRange());

  mSelection.RangeFromCursor(12);  // no anchor: nothing
  EXPECT_EQ(5, mSelection.RangePos());
  // With an anchor the range runs between it and the given position, in order: anchor 7 and
  // position 2 give 2 to 7.
  mSelection.SetAnchor(7);
  mSelection.RangeFromCursor(2);
  EXPECT_EQ(2, mSelection.CursorPos());
  EXPECT_EQ(7, mSelection.RangePos());

  // A shorter envelope clips the selection.
  mSelection.SetRange(2, 12);
  // The last position is now 7, so the range's end moves there from 12. At length 2 the cursor at
  // 2 lies past the last position as well, and the whole selection is dropped.
  mEnvelope.LengthObservable() = 8;
  EXPECT_EQ(2, mSelection.CursorPos());
  EXPECT_EQ(7, mSelection.RangePos());
  mEnvelope.LengthObservable() = 2;
  EXPECT_EQ(-1, mSelection.CursorPos());
  EXPECT_EQ(-1, mSelection.RangePos());
}

}  // namespace

}  // namespace velmora
