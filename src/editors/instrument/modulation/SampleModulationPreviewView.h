#pragma once

#include <atomic>
#include <cstdint>

#include "document/observables/Serializable.h"
#include "foundation/memory/Array.h"
#include "foundation/memory/List.h"
#include "foundation/threads/Command.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/View.h"

namespace velmora {

class TApplyPlayerSampleModulationValuesCommand;
class TCalcSampleModulationGraphContextImpl;
class TDynamicRowLayoutView;
class TPlayerSong;
class TSampleModulationPreviewView;
class TSampleModulationSet;
class TSampleModulationView;
class TVelmoraInstrument;
class TVelmoraSong;

// Renders the curve of a set's target chain on the Audio role, a bounded
// run of points per audio block, into the view's working values; answers
// with an apply command, also when it is dropped (cancelled, no engine, a
// replaced player song) so that the view can start a new one. The answer
// names the query by its serial: a cancelled query may die before its
// answer lands, and a new one may then be made at its address.
class TQueryPlayerSampleModulationValuesCommand : public TCommand {
 public:
  TQueryPlayerSampleModulationValuesCommand(TSampleModulationPreviewView* view, uint64_t serial,
                                            int instrument, int set, int target);
  ~TQueryPlayerSampleModulationValuesCommand() override;

  void Execute() override;
  // Any role: the next run drops the query.
  void Cancel() { mCancelled.store(true); }
  bool IsCancelled() const { return mCancelled.load(); }
  // False when no command memory was left for the answer.
  bool CanAnswer() const { return mpAnswer != nullptr; }
  uint64_t Serial() const { return mSerial; }

 private:
  void Answer(bool dropped);

  TPtr<TSampleModulationPreviewView> mpView;
  // Made with the query: the Audio role's pool may refuse a new command,
  // and a query left without an answer would end the view's queries.
  TPtr<TApplyPlayerSampleModulationValuesCommand> mpAnswer;
  uint64_t mSerial;
  int mInstrumentIndex;
  int mSetIndex;
  int mTarget;
  // Compared only: the song the engine played when the query was made.
  const TPlayerSong* mpPlayerSong;
  std::atomic<bool> mCancelled{false};
  bool mStarted = false;
  TPtr<TCalcSampleModulationGraphContextImpl> mpGraphContext;
};

// Hands a finished (or dropped) query's values to the view in the GUI role.
class TApplyPlayerSampleModulationValuesCommand : public TCommand {
 public:
  TApplyPlayerSampleModulationValuesCommand(TSampleModulationPreviewView* view, uint64_t query,
                                            int instrument, int set, int target, bool dropped);
  void SetDropped(bool dropped) { mDropped = dropped; }
  void Execute() override;

 private:
  TPtr<TSampleModulationPreviewView> mpView;
  uint64_t mQuerySerial;
  int mInstrumentIndex;
  int mSetIndex;
  int mTarget;
  bool mDropped;
};

// The upper right of the Modulation tab: the selected set's output for the
// editor's current target over a held and then released note, computed on
// the Audio role one query at a time; for Pitch a panel edits the set's
// pitch range. GUI role.
class TSampleModulationPreviewView : public TView {
 public:
  static constexpr int32_t kPointCount = 6144;
  static constexpr int32_t kReleasePoint = 4608;
  static constexpr int32_t kShortPointCount = 614;
  static constexpr int32_t kShortReleasePoint = 460;

  TSampleModulationPreviewView(TVelmoraSong* song, TSampleModulationView* editor);
  ~TSampleModulationPreviewView() override;

  // ---- the curve
  void StartQuery();
  bool HasPendingQuery() const { return mpPendingQuery != nullptr; }
  // The apply command's landing: empty (dropped) answers only end the
  // query they belong to; answers of other queries (serials) are ignored.
  // 0 stands for no query.
  void OnValuesCalculated(uint64_t query, int instrument, int set, int target, bool dropped);
  void CancelQuery();
  const TArray<float>& ShownValues() const { return mShownValues; }
  // Where the sounding voices of the set are, in points of the curve:
  // held ones first, in track order.
  const TList<double>& VoicePositions() const { return mVoicePositions; }
  bool ShownShortScale() const { return mShownShortScale; }
  // The audio side's array and flag, written while a query runs.
  TArray<float>& WorkingValues() { return mWorkingValues; }
  bool& WorkingShortScale() { return mWorkingShortScale; }
  // Whether a curve of n points is rough enough to draw as min/max
  // columns over the width.
  static bool IsColumnCurve(const float* values, int n, int32_t width);

  // ---- texts
  TDynamicRowLayoutView* PitchPanel() const { return mpPitchPanel.Get(); }
  // The top, middle and bottom labels of the target.
  static void TargetLabels(int target, float pitchRange, TString labels[3]);

  bool IsOpaqueInRect(const TRect& rect) const override;
  void Draw(TSurface& surface) override;
  void Refresh() override;
  void OnRemovedFromParent() override;
  void OnResized() override;

 private:
  TSampleModulationSet* SelectedSet() const;
  int SelectedSetIndex() const;
  TRect GraphRect() const;
  bool AutoSeekOn() const;
  void ShowWorkingValues();
  void ShowFlatValues(float value);
  void UpdateVoicePositions();
  // The strip around a voice mark.
  void InvalidateVoiceMark(double position);
  void RebuildPitchPanel();
  void RetargetInstrument();
  void OnTargetChanged(TObservable* sender, TNotificationKind kind);
  void OnInstrumentChanged(TObservable* sender, TNotificationKind kind);
  void OnSetChanged(TObservable* sender, TNotificationKind kind);
  void OnRedrawChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TDynamicRowLayoutView> mpPitchPanel;
  TWeakPtr<TObservableBaseType<float>> mpObservedPitchRange;
  TWeakPtr<TObservableBaseType<int>> mpObservedBankVersion;
  TArray<float> mShownValues;
  bool mShownShortScale = false;
  TArray<float> mWorkingValues;
  bool mWorkingShortScale = false;
  TList<double> mVoicePositions;
  TPtr<TQueryPlayerSampleModulationValuesCommand> mpPendingQuery;
  uint64_t mLastQuerySerial = 0;
  TWeakPtr<TVelmoraInstrument> mpInstrument;
  TPtr<TVelmoraSong> mpSong;
  TWeakPtr<TSampleModulationView> mpEditor;
};

}  // namespace velmora
