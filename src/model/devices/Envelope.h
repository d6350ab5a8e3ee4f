#pragma once

#include <cstdint>

#include "document/nodes/DocumentNode.h"
#include "document/observables/ObservableListTemplate.h"
#include "foundation/memory/List.h"

namespace velmora {

class TFile;
class TEnvelopeSelection;
class TEnvelopeSelectionContent;

// One breakpoint: a value of 0 .. 1 at a position. The empty point is
// (-1, -1). Points are equal when their times are and their values differ
// by at most 1e-8, so that setting a point to itself notifies nothing.
struct TEnvelopePoint {
  int32_t mTime = -1;
  float mValue = -1.0f;

  bool operator==(const TEnvelopePoint& other) const;
  bool operator!=(const TEnvelopePoint& other) const { return !(*this == other); }
};
static_assert(sizeof(TEnvelopePoint) == 8);

// "12,0.5"; a text that does not parse leaves the point as it is.
void ValueToText(const TEnvelopePoint& point, TString& text);
bool TextToValue(const TString& text, TEnvelopePoint& point);

using TEnvelopePointList = TList<TEnvelopePoint>;
using TObservableEnvelopePoint = TObservableBaseType<TEnvelopePoint>;
using TObservableEnvelopePointList = TObservableList<TObservableEnvelopePoint>;

void CopyEnvelopePoints(const TObservableEnvelopePointList& source, TEnvelopePointList& points);

// What the audio side plays: a copy of an envelope's content made after a
// finished change. Never changed, so any thread may read it.
class TEnvelopeData : public TReferenceCountable {
 public:
  TEnvelopeData(int playMode, float valueQuantum, int length, const TEnvelopePointList& points);

  int PlayMode() const { return mPlayMode; }
  float ValueQuantum() const { return mValueQuantum; }
  int Length() const { return mLength; }
  const TEnvelopePointList& Points() const { return mPoints; }

 private:
  const int mPlayMode;
  const float mValueQuantum;
  const int mLength;
  const TEnvelopePointList mPoints;
};

// ---- the audio side's lookup of a point list (automation, modulation
// envelopes, custom LFO waves); allocates nothing and takes no lock.

// The index of the first point whose time is not below `time`; the count
// when there is none.
int LowerBoundPointByTime(const TEnvelopePointList& points, int32_t time);
// The cubic Hermite polynomial ((a3 t + a2) t + m0) t + y0 with
// a3 = 2 y0 - 2 y1 + m0 + m1 and a2 = -3 y0 + 3 y1 - 2 m0 - m1, clamped to
// 0 .. 1; the tangents are per position, not scaled by the segment.
double EvaluateCurveSegment(double t, double y0, double y1, double m0, double m1);
// The value at position + fraction (fraction 0 .. 1) in play mode 0
// (points), 1 (linear) or any other (curve); -1 when there is none. The
// position is first rounded up to a whole one to find the segment; a point
// at or beyond `length` is never interpolated towards.
float EnvelopeValueAt(const TEnvelopePointList& points, int32_t length, int mode,
                      int32_t position, float fraction);

// The event an envelope fires after each finished change, with the
// snapshot of its new content (null on the permanent observable).
class TEnvelopeContentChangedObservable : public TObservableOneShotBang {
 public:
  explicit TEnvelopeContentChangedObservable(const TPtr<TEnvelopeData>& data);
  const TPtr<TEnvelopeData>& Data() const { return mpData; }

 private:
  const TPtr<TEnvelopeData> mpData;
};

// How envelope editors snap point times: to the editor's grid, to lines or
// to beats. The names are the stored values of the preferences using it.
enum TTimeSnapMode : int { kTimeSnapGrid = 0, kTimeSnapLines = 1, kTimeSnapBeats = 2 };
// "Grid", "Lines", "Beats".
TList<TString> GridModeNames();
struct TTimeSnapModeNames {
  static void Names(TList<TString>& names) { names = GridModeNames(); }
};
using TObservableTimeSnapMode = TObservableEnum<TTimeSnapMode, TTimeSnapModeNames>;

// The breakpoint envelope document: points sorted by time, at most one per
// time, over "mLength" positions, played as steps, lines or a curve. Every
// edit nests its changes and the envelope announces one snapshot when the
// outermost edit ends (and once after a load or an undo).
class TEnvelope : public TDocumentNode {
 public:
  enum TPlayMode : int { kPoints = 0, kLinear = 1, kCurve = 2 };
  enum TPolarity : int { kUnipolar = 0, kBipolar = 1 };
  enum TShape : int { kRamp = 0, kExponential = 1, kRandom = 2, kSine = 3 };
  struct TPlayModeNames {
    static void Names(TList<TString>& names);
  };
  struct TPolarityNames {
    static void Names(TList<TString>& names);
  };
  using TObservablePlayMode = TObservableEnum<TPlayMode, TPlayModeNames>;
  using TObservablePolarity = TObservableEnum<TPolarity, TPolarityNames>;

  TEnvelope();
  ~TEnvelope() override;

  // ---- members

  TObservablePlayMode& PlayModeObservable() { return mPlayMode; }
  TPlayMode PlayMode() const { return mPlayMode.EnumValue(); }
  TObservableBaseType<int>& LengthObservable() { return mLength; }
  int Length() const { return mLength.Value(); }
  TObservablePolarity& PolarityObservable() { return mPolarity; }
  TPolarity Polarity() const { return mPolarity.EnumValue(); }
  float ValueQuantum() const { return mValueQuantum.Value(); }
  // A new grid other than 0 quantises every point's value.
  void SetValueQuantum(float quantum);
  int TimeQuantum() const { return mTimeQuantum; }
  // A new grid other than 1 quantises every point's time.
  void SetTimeQuantum(int quantum);
  TEnvelopeSelection& Selection() const { return *mpSelection; }
  // Fires a TEnvelopeContentChangedObservable after each finished change.
  TObservable& ContentChangedObservable() { return *mpContentChanged; }
  const TObservableEnvelopePointList& Points() const { return mPoints; }
  // A change is under way and not announced yet (an edit, a load or a
  // restore runs): nothing should start another one from outside.
  bool ChangeFlag() const { return mChanged; }

  // ---- grids

  float QuantizeValue(float value) const;
  // With clamp, also keeps the time inside 0 .. the last position on the
  // grid.
  int QuantizeTime(int time, bool clamp) const;
  // Quantises the times in place; of points that meet, the later wins.
  void RequantizeTimes(TEnvelopePointList& points) const;

  // ---- points

  int PointCount() const { return mPoints.Count(); }
  TEnvelopePoint Point(int index) const { return mPoints.Value(index); }
  bool HasPoints() const { return mPoints.Count() > 0; }
  bool FirstPointBeforeEnd() const;
  // The index of the first point whose time is not below the time.
  int LowerBound(double time) const;
  int PointIndexAt(int time) const;
  bool HasPointAt(int time) const { return PointIndexAt(time) != -1; }
  // The empty point when none lies at the time.
  TEnvelopePoint PointAt(int time) const;
  void CopyPointsTo(TEnvelopePointList& points) const;
  // True when the lengths, the play modes or the points differ.
  bool Differs(const TEnvelope& other) const;

  // ---- evaluation

  // -1 without points.
  float ValueAt(double position) const;
  // Draws the envelope into `cells` cells spread over its length (a
  // negative count: one per position), each the largest value drawn into
  // it; the array holds the cells from the returned index on.
  int ValuesInRange(TList<float>& cells, int cellCount) const;

  // ---- older stored forms (TReadableException on a short file; what was
  // read stays)

  void ReplacePoints(TFile& file, int timeScale);
  void SetPoints(int count, const uint8_t* bytes, int byteCount, int playMode, int maximum,
                 int step);

  // ---- edits, each one undo step (EnvelopeEdits.cpp)

  void AddPoint(int time, float value);
  void AddPoints(const TEnvelopePointList& points);
  void DeletePointAt(int time);
  // a <= time < b.
  void DeletePointsInRange(int a, int b);
  void DeleteAllPoints();
  void MovePoint(int from, int to);
  // a <= time <= b.
  void ClearRange(int a, int b);
  void ClearAll();
  void DeleteRange();
  void InsertTime(int at, int amount);
  void FlipRange();
  void MirrorRange();
  void AmplifyRange(float factor);
  void ShiftRangeInValue(float delta);
  void ShiftRangeInTime(int amount);
  void HumanizeRange();
  void GenerateRange(int shape, int step);
  // The forms that name no step and take their range.
  void FlipRange(int start, int end);
  void MirrorRange(int start, int end);
  void AmplifyRange(int start, int end, float factor);
  void ShiftRangeInValue(int start, int end, float delta);
  void ShiftRangeInTime(int start, int end, int amount);
  void HumanizeRange(int start, int end);
  void GenerateRange(int start, int end, int shape, int step);

  // The range flip and the others act on: the selection's, else 0 .. the
  // last position.
  void EditRange(int& start, int& end) const;
  void SelectedPoints(TEnvelopePointList& points, bool includeEnd) const;
  // Null without a cursor or without points to copy.
  TPtr<TEnvelopeSelectionContent> CopySelection() const;
  void PasteAt(const TEnvelopeSelectionContent& content, int position);
  void PasteContinuously(const TEnvelopeSelectionContent& content, int position);
  void PasteReplacing(const TEnvelopeSelectionContent& content, int position);
  void Assign(const TEnvelope& other);
  void AssignWithConversion(const TEnvelope& other);
  void AssignIfDifferent(const TEnvelope& other, int position);

  // Times computed in 64 bits (older readers' products, shifts) clamped
  // into an int, so that nothing wraps.
  static int ClampTime(int64_t time);

  // ---- the application clipboard ("Envelope", "EnvelopeSelectionContent")

  void CopyToClipboard();
  // False when the clipboard holds no envelope.
  bool PasteFromClipboard();
  // False when there is nothing selected to copy.
  bool CopySelectionToClipboard() const;
  // Null when the clipboard holds no selection.
  static TPtr<TEnvelopeSelectionContent> SelectionContentFromClipboard();

 protected:
  void LoadingEnds(bool success) override;
  void RestoreEnds() override;

 private:
  // Raises the change depth for its life; the outermost announces.
  class TChange {
   public:
    explicit TChange(TEnvelope& envelope);
    ~TChange() noexcept(false);
    TChange(const TChange&) = delete;
    TChange& operator=(const TChange&) = delete;

   private:
    TEnvelope& mEnvelope;
    const int mUncaughtOnEntry;
  };
  // The step names the first envelope makes and the last one frees.
  enum TSharedName : int {
    kAddPointName,
    kAddPointsName,
    kDeletePointName,
    kDeletePointsName,
    kMovePointName,
    kMovePointsName,
    kSharedNameCount
  };
  static const TString& SharedUndoName(TSharedName name);

  void ContentChanged(TObservable* sender, TNotificationKind kind);
  void FireContentChanged();
  void Name(const TString& stepName);

  // List primitives.
  void SetPoint(TEnvelopePoint point);
  void RemovePointsWhere(int first, int last);
  void SetPointAt(int index, TEnvelopePoint point);
  // Makes the points equal to the list with as few list changes as it
  // takes.
  void ReplacePointsWith(const TEnvelopePointList& points);
  // Sorts by time; with sanitize, drops negative and repeated times.
  void RebuildSorted(bool sanitize);
  void ClearPoints();
  void SetSanitizedLength(int64_t length);
  // Names the step and runs the edit on the edit range.
  template <typename TEdit>
  void EditNamedRange(const char16_t* stepName, TEdit edit);
  // Applies the function to the values of the points in start .. end.
  template <typename TFunction>
  void ChangeValuesInRange(int start, int end, TFunction function);

  double CurveValue(int prev, int next, double h, bool drawn) const;

  TObservablePlayMode mPlayMode;
  TObservableBaseType<int> mLength;
  TObservableBaseType<float> mValueQuantum;
  TObservablePolarity mPolarity;
  TObservableEnvelopePointList mPoints;

  int mChangeDepth = 0;
  bool mChanged = false;
  TPtr<TEnvelopeContentChangedObservable> mpContentChanged;
  int mTimeQuantum = 1;
  TPtr<TEnvelopeSelection> mpSelection;
};

}  // namespace velmora
