/*
 * Computes and draws the output curve of the selected modulation set's chain for the editor's
 * current target, with marks where voices now sound. Each paint pass, Refresh starts a query if
 * none is pending; the query runs in slices on the Audio role, fills the view's working values and
 * posts an apply command back to the GUI role. That command lands in OnValuesCalculated, which
 * checks that the answer still fits the selection and copies the working values to the shown ones
 * that Draw reads. The working values are shared between both roles, so they are read here only
 * after the pending query has answered. Observers on target, instrument and set rebuild the pitch
 * panel and re-attach the narrower observers.
 */
#include "editors/instrument/modulation/SampleModulationPreviewView.h"

#include <algorithm>
#include <cmath>

#include "editors/instrument/modulation/SampleModulationView.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/text/ValueConverter.h"
#include "foundation/text/ValueText.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "gui/platform/surface/Surface.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/TextView.h"
#include "gui/widgets/ValueBox.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"
#include "player/engine/PlayerEngine.h"
#include "player/instrument/ModulationGraphContext.h"

namespace velmora {

namespace {

using TTypes = TInstrumentTypes;

// Free margin in pixels on each side of the graph; GraphRect takes it off twice in both
// directions.
constexpr int32_t kGraphInset = 3;
// The bounds in semitones of both the value box and its converter in the pitch panel; the two must
// agree.
constexpr float kMinPitchRange = 1.0f;
constexpr float kMaxPitchRange = 96.0f;
// Half the width of the strip repainted around a voice mark, so one mark costs a strip of 16
// pixels instead of the whole graph.
constexpr int32_t kVoiceMarkHalfWidth = 8;
// Capacity of the buffer for one call, not a total: each track can give this many held and again
// this many released voices.
constexpr int32_t kMaxVoiceMarks = 64;
// Above this mean spread of a pixel's points the curve draws as columns.
constexpr float kRoughness = 0.1f;

// Back x a + Font x b over 256 per channel, capped.
TColor PreviewBlend(int back, int font) {
  // The callers pass weights that add up to 256, so the result lies between the two theme colors.
  // With 230 and 26, a back channel of 40 and a font channel of 200 give (9200 + 5200) >> 8 = 56.
  const TColor b = MainThemeColor(TSkinColors::kBodyBack);
  const TColor f = MainThemeColor(TSkinColors::kBodyFont);
  return TColor(ClampByte((b.mRed * back + f.mRed * font) >> 8),
                ClampByte((b.mGreen * back + f.mGreen * font) >> 8),
                ClampByte((b.mBlue * back + f.mBlue * font) >> 8));
}

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

// ---- query

TQueryPlayerSampleModulationValuesCommand::TQueryPlayerSampleModulationValuesCommand(
    TSampleModulationPreviewView* view, uint64_t serial, int instrument, int set, int target)
    : mpView(view),
      mSerial(serial),
      mInstrumentIndex(instrument),
      mSetIndex(set),
      mTarget(target),
      mpPlayerSong(nullptr),
      mpGraphContext(new TCalcSampleModulationGraphContextImpl()) {
  // Only the address is kept. Without an engine it stays null, which matches no song later, so
  // Execute drops the query.
  if (TPlayerEngine* engine = TPlayerEngine::Instance()) mpPlayerSong = &engine->PlayerSong();
  // The answer starts out as dropped; Answer sets the real outcome just before posting it.
  mpAnswer = new TApplyPlayerSampleModulationValuesCommand(view, serial, instrument, set, target, true);
}

// Defined here because the graph context is only forward-declared in the header, while its type is
// complete in this file.
TQueryPlayerSampleModulationValuesCommand::~TQueryPlayerSampleModulationValuesCommand() = default;

// The outcome is written before the post, since the GUI role may run the command as soon as it is
// queued.
void TQueryPlayerSampleModulationValuesCommand::Answer(bool dropped) {
  TThreadCommunicator* communicator = TThreadCommunicator::Instance();
  if (!communicator || !mpAnswer) return;
  mpAnswer->SetDropped(dropped);
  communicator->PostCommand(kThreadRoleGui, mpAnswer.Get());
}

// Does one slice of the work per call: the first run starts the context, later runs continue it,
// and an unfinished query posts itself again. The cancel flag is looked at once per run, so a
// slice already under way still writes its values to the end.
void TQueryPlayerSampleModulationValuesCommand::Execute() {
  TPlayerEngine* engine = TPlayerEngine::Instance();
  // Checked on each run because the engine's song may be replaced between two slices, and the
  // context was started on the old one. The null test must come before the engine is used.
  if (IsCancelled() || !engine || &engine->PlayerSong() != mpPlayerSong) {
    Answer(true);
    return;
  }
  float* values = mpView->WorkingValues().Data();
  bool finished = false;
  if (!mStarted) {
    // The context was made in the GUI role: nothing is allocated here.
    bool compatibility = false;
    // Set before the start call so that the next run goes on with Calculate instead of starting
    // over.
    mStarted = true;
    // A false return means there is nothing left to calculate. The query then answers with the
    // values as they stand, not as dropped.
    finished = !StartModulationGraphContext(*mpGraphContext, &engine->PlayerSong(), mInstrumentIndex,
                                            mSetIndex, values,
                                            TSampleModulationPreviewView::kPointCount, compatibility,
                                            mTarget);
    // The scale is decided once, by the first slice, and holds for all points of this query.
    mpView->WorkingShortScale() = compatibility;
  } else {
    finished = mpGraphContext->Calculate(values);
  }
  if (finished) {
    Answer(false);
    return;
  }
  // The next run goes on at the next block.
  if (TThreadCommunicator* communicator = TThreadCommunicator::Instance()) {
    communicator->PostCommand(kThreadRoleAudio, this);
  }
}

// ---- apply

TApplyPlayerSampleModulationValuesCommand::TApplyPlayerSampleModulationValuesCommand(
    TSampleModulationPreviewView* view, uint64_t query, int instrument, int set, int target,
    bool dropped)
    : mpView(view),
      mQuerySerial(query),
      mInstrumentIndex(instrument),
      mSetIndex(set),
      mTarget(target),
      mDropped(dropped) {}

// Passes on what the query was made for, not what is selected now; the view compares the two when
// the answer lands.
void TApplyPlayerSampleModulationValuesCommand::Execute() {
  mpView->OnValuesCalculated(mQuerySerial, mInstrumentIndex, mSetIndex, mTarget, mDropped);
}

// ---- view

TSampleModulationPreviewView::TSampleModulationPreviewView(TVelmoraSong* song,
                                                           TSampleModulationView* editor)
    : mWorkingValues(kPointCount), mpSong(song), mpEditor(editor) {
  editor->CurrentTarget().AddObserver(this, &TSampleModulationPreviewView::OnTargetChanged);
  song->SelectedInstrumentBang().AddObserver(this, &TSampleModulationPreviewView::OnInstrumentChanged);
  // Must come before RebuildPitchPanel, which finds the selected set through mpInstrument.
  RetargetInstrument();
  RebuildPitchPanel();
}

// The editor, the instrument and the two observed values are held weakly and may be gone already,
// so each is tested before its observer is removed. The song is held by a TPtr and needs no test.
TSampleModulationPreviewView::~TSampleModulationPreviewView() {
  if (TSampleModulationView* editor = mpEditor.Get()) {
    editor->CurrentTarget().RemoveObserverObject(this);
  }
  mpSong->SelectedInstrumentBang().RemoveObserverObject(this);
  if (TVelmoraInstrument* instrument = mpInstrument.Get()) {
    instrument->SampleGenerator().SelectedModulationSetBang().RemoveObserverObject(this);
  }
  if (auto* range = mpObservedPitchRange.Get()) range->RemoveObserverObject(this);
  if (auto* version = mpObservedBankVersion.Get()) version->RemoveObserverObject(this);
}

// Looks the set up anew on each call, so no pointer to a set is kept that a change of selection
// could outdate. Null without a suitable instrument or without a selected set.
TSampleModulationSet* TSampleModulationPreviewView::SelectedSet() const {
  const TVelmoraInstrument* instrument = mpInstrument.Get();
  return instrument ? instrument->SampleGenerator().SelectedModulationSet() : nullptr;
}

// Returns -1 without an instrument; UpdateVoicePositions takes a negative index as no set.
int TSampleModulationPreviewView::SelectedSetIndex() const {
  const TVelmoraInstrument* instrument = mpInstrument.Get();
  return instrument ? instrument->SampleGenerator().SelectedModulationSetIndex() : -1;
}

// Copies only when a point differs, because queries follow one another while the view is shown and
// a steady curve must not cause a repaint after each of them.
void TSampleModulationPreviewView::ShowWorkingValues() {
  bool same = mShownValues.Size() == mWorkingValues.Size();
  for (int i = 0; same && i < mWorkingValues.Size(); ++i) same = mShownValues[i] == mWorkingValues[i];
  if (same) return;
  mShownValues = mWorkingValues;
  Invalidate();
}

// Fills all kPointCount points and leaves the shown scale alone: the array is long enough for the
// short scale too, and a flat line looks the same in both.
void TSampleModulationPreviewView::ShowFlatValues(float value) {
  bool same = mShownValues.Size() == kPointCount;
  for (int i = 0; same && i < kPointCount; ++i) same = mShownValues[i] == value;
  if (same) return;
  if (mShownValues.Size() != kPointCount) mShownValues = TArray<float>(kPointCount);
  std::fill(mShownValues.begin(), mShownValues.end(), value);
  Invalidate();
}

// Takes one of three ways: a flat curve when there is no set or editor, a query when the target
// has devices, and otherwise a flat line at the mixer's input value.
void TSampleModulationPreviewView::StartQuery() {
  const TSampleModulationView* editor = mpEditor.Get();
  TSampleModulationSet* set = SelectedSet();
  // The flat curves never touch the working values: a cancelled query may
  // still be writing them on the Audio role.
  if (!set || !editor) {
    // The value lies below the 0 to 1 of the graph. With no set selected, Draw shows a message and
    // returns before it reaches the curve.
    ShowFlatValues(-1.0f);
    return;
  }
  const int target = editor->CurrentTargetIndex();
  if (set->DeviceCountOfTarget(target) > 0) {
    TThreadCommunicator* communicator = TThreadCommunicator::Instance();
    // Leaves the shown curve as it is; no query is pending, so the next Refresh tries again.
    if (!TPlayerEngine::Instance() || !communicator) return;
    // The serial is raised before use, so the first query gets 1 and 0 stays free to mean that no
    // query is pending.
    const TPtr<TQueryPlayerSampleModulationValuesCommand> query(new TQueryPlayerSampleModulationValuesCommand(
        this, ++mLastQuerySerial, mpSong->SelectedInstrumentIndex(), SelectedSetIndex(), target));
    // Without command memory the next paint pass tries again.
    if (!query || !query->CanAnswer()) return;
    // Two queries must never write the working values at once.
    CancelQuery();
    // Stored before the post, so that the answer finds the serial it names.
    mpPendingQuery = query;
    communicator->PostCommand(kThreadRoleAudio, mpPendingQuery.Get());
    return;
  }
  // An empty chain puts out the mixer's input for the target.
  float value = 0.0f;
  if (const TSampleMixerModulationDevice* mixer = set->MixerDevice()) {
    const TFilterDeviceParameter* parameter = mixer->DomainParameter(target);
    const TRange<float> range = parameter->Range();
    // Maps the parameter to the 0 to 1 of the graph. In a range of -12 to 12, a value of 6 gives
    // (6 + 12) / 24 = 0.75.
    value = (parameter->Value() - range.mMin) / (range.mMax - range.mMin);
  }
  ShowFlatValues(value);
}

void TSampleModulationPreviewView::OnValuesCalculated(
    uint64_t query, int instrument, int set, int target, bool dropped) {
  // After CancelQuery the pending serial is 0 or that of a newer query, so the late answer of the
  // cancelled one stops here.
  if ((mpPendingQuery ? mpPendingQuery->Serial() : 0) != query) return;
  // Cleared before the checks below, so that a dropped or outdated answer also lets the next
  // Refresh start a new query.
  mpPendingQuery = nullptr;
  const TSampleModulationView* editor = mpEditor.Get();
  // The selection may have moved on while the Audio role was calculating. The result is then
  // thrown away and the old curve stays until the next query answers.
  if (dropped || !editor || target != editor->CurrentTargetIndex() ||
      instrument != mpSong->SelectedInstrumentIndex() || set != SelectedSetIndex()) {
    return;
  }
  if (mWorkingShortScale == mShownShortScale) {
    ShowWorkingValues();
    return;
  }
  // With another scale the same values are spread differently over the width, so the view is
  // redrawn without comparing the points.
  mShownShortScale = mWorkingShortScale;
  mShownValues = mWorkingValues;
  Invalidate();
}

// Only raises a flag and forgets the query, without waiting for the Audio role. The query sees the
// flag at its next run and answers as dropped.
void TSampleModulationPreviewView::CancelQuery() {
  if (mpPendingQuery) mpPendingQuery->Cancel();
  mpPendingQuery = nullptr;
}

// The query holds a TPtr to this view and the view holds one to the query; letting go here also
// undoes that ring.
void TSampleModulationPreviewView::OnRemovedFromParent() { CancelQuery(); }

// A new query starts as soon as the last one has answered, which is how edits to the devices reach
// the curve without observers on them. The voice marks are brought up to date on each pass, also
// while a query runs.
void TSampleModulationPreviewView::Refresh() {
  if (!IsShownInTree() || !HasSize()) return;
  if (!mpPendingQuery) StartQuery();
  UpdateVoicePositions();
}

void TSampleModulationPreviewView::InvalidateVoiceMark(double position) {
  const TRect g = GraphRect();
  const int32_t n = mShownShortScale ? kShortPointCount : kPointCount;
  // Must match the x that Draw uses for the marks, or old marks would stay on screen. Position
  // 3000 of 6144 points at a width of 600 gives 3000 * 600 / 6143, so pixel 293.
  const int32_t x = g.mX + int32_t(position * g.mWidth / (n - 1));
  InvalidateRect(TRect{x - kVoiceMarkHalfWidth, g.mY, 2 * kVoiceMarkHalfWidth, g.mHeight});
}

// Turns the ages of the sounding voices into points of the curve and repaints only what moved.
// Without an engine or a set the list ends up empty, which clears the old marks.
void TSampleModulationPreviewView::UpdateVoicePositions() {
  TPlayerEngine* engine = TPlayerEngine::Instance();
  const int set = SelectedSetIndex();
  TList<double> positions;
  if (engine && set >= 0) {
    const TPlayerSong& song = engine->PlayerSong();
    const int instrument = mpSong->SelectedInstrumentIndex();
    const double n = mShownShortScale ? kShortPointCount : kPointCount;
    const double r = mShownShortScale ? kShortReleasePoint : kReleasePoint;
    float ages[kMaxVoiceMarks];
    // Collected apart from the held ones, because both kinds are read track by track but all held
    // positions must come first in the result.
    TList<double> released;
    for (int track = 0; track <= mpSong->SequencerTrackCount(); ++track) {
      int count = song.HeldVoiceModulationPositions(track, instrument, set, ages, kMaxVoiceMarks);
      // A held voice waits at the release point however long it lasts: on the long scale an age of
      // 5000 is shown at 4608.
      for (int i = 0; i < count; ++i) positions.Append(std::min(double(ages[i]), r));
      count = song.ReleasedVoiceModulationPositions(track, instrument, set, ages, kMaxVoiceMarks);
      // Ages of released voices count from the release point and stop at the end of the curve. An
      // age of 200 gives 4808 on the long scale; on the short one 460 + 200 is capped to 614.
      for (int i = 0; i < count; ++i) released.Append(std::min(r + double(ages[i]), n));
    }
    for (const double position : released) positions.Append(position);
  }
  if (positions == mVoicePositions) return;
  // The old strips are marked before the list is replaced and the new ones after it, so that one
  // paint both erases and draws.
  for (const double position : mVoicePositions) InvalidateVoiceMark(position);
  mVoicePositions = positions;
  for (const double position : mVoicePositions) InvalidateVoiceMark(position);
}

// ---- observers

void TSampleModulationPreviewView::RetargetInstrument() {
  // Leaves the old instrument while mpInstrument still names it; afterwards the observer could no
  // longer be found.
  if (TVelmoraInstrument* old = mpInstrument.Get()) {
    old->SampleGenerator().SelectedModulationSetBang().RemoveObserverObject(this);
  }
  // An instrument of another kind gives null here, and the view then behaves as if no set were
  // selected.
  auto* instrument = dynamic_cast<TVelmoraInstrument*>(mpSong->SelectedInstrument());
  mpInstrument = instrument;
  if (instrument) {
    instrument->SampleGenerator().SelectedModulationSetBang().AddObserver(
        this, &TSampleModulationPreviewView::OnSetChanged);
  }
}

// The new value can be read only after the change. A running query is left alone, since
// OnValuesCalculated discards its answer when the target no longer matches. Invalidate is needed
// because labels, middle line and name all depend on the target.
void TSampleModulationPreviewView::OnTargetChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  RebuildPitchPanel();
  Invalidate();
}

void TSampleModulationPreviewView::OnInstrumentChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  RetargetInstrument();
  RebuildPitchPanel();
  Invalidate();
}

// The pitch range and the filter bank version belong to the set, so their observers must move to
// the new one; RebuildPitchPanel does that and repaints.
void TSampleModulationPreviewView::OnSetChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) RebuildPitchPanel();
}

// Shared by the pitch range and the bank version: Draw reads both directly, so a repaint is all
// they need.
void TSampleModulationPreviewView::OnRedrawChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) Invalidate();
}

// Drops the panel and both narrower observers first, whatever the target, and then makes only
// those that the current target and set need. This makes it fit for repeated calls and keeps
// observers from piling up.
void TSampleModulationPreviewView::RebuildPitchPanel() {
  const TSampleModulationView* editor = mpEditor.Get();
  const int target = editor ? editor->CurrentTargetIndex() : TTypes::kVolume;
  TSampleModulationSet* set = SelectedSet();
  if (auto* version = mpObservedBankVersion.Get()) version->RemoveObserverObject(this);
  mpObservedBankVersion = nullptr;
  // Draw looks at the bank version only for Drive, so no other target has to watch it.
  if (target == TTypes::kDrive && set) {
    mpObservedBankVersion = &set->FilterBankVersionObservable();
    set->FilterBankVersionObservable().AddObserver(this, &TSampleModulationPreviewView::OnRedrawChanged);
  }
  if (mpPitchPanel) RemoveChild(mpPitchPanel.Get());
  mpPitchPanel = nullptr;
  if (auto* range = mpObservedPitchRange.Get()) range->RemoveObserverObject(this);
  mpObservedPitchRange = nullptr;
  TSampleMixerModulationDevice* mixer = set ? set->MixerDevice() : nullptr;
  if (target == TTypes::kPitch && mixer) {
    mpObservedPitchRange = &mixer->mPitchModulationRange;
    mixer->mPitchModulationRange.AddObserver(this, &TSampleModulationPreviewView::OnRedrawChanged);
    mpPitchPanel = new TDynamicRowLayoutView();
    mpPitchPanel->SetVerticalAlignment(kLayoutAlignCenter);
    mpPitchPanel->SetSpacing(4);
    mpPitchPanel->AddChild(TPtr<TView>(new TTextView(ExpandProductMacros(TString(u"Pitch Range")))));
    TPtr<TValueBox<float>> box(new TValueBox<float>(mixer->mPitchModulationRange,
                                                    TRange<float>{kMinPitchRange, kMaxPitchRange}));
    TPtr<TValueConverter<float>> converter(new TValueConverter<float>(
        TRange<float>{kMinPitchRange, kMaxPitchRange}, TString(u"st"), TString(), TString(u"%.1f"),
        TString(u"%f")));
    // Steps of one semitone and of one octave.
    converter->SetSteps(1.0f, 12.0f);
    box->SetValueConverter(converter);
    mpPitchPanel->AddChild(FixedSized(box, 80, 18));
    FitToContent(*mpPitchPanel);
    // Fixes the panel's height, which GraphRect and Draw take off the top; OnResized later changes
    // only the width.
    const TSurfaceSize size = mpPitchPanel->MinimumSize();
    mpPitchPanel->SetSize(size.mWidth, size.mHeight);
    AddChild(mpPitchPanel);
  }
  // The constructor also comes through here, before the view has a size. Later the graph grows or
  // shrinks with the panel, so everything is laid out and painted again.
  if (HasSize()) {
    OnResized();
    Invalidate();
  }
}

void TSampleModulationPreviewView::OnResized() {
  if (mpPitchPanel) mpPitchPanel->SetSize(Width(), mpPitchPanel->Height());
}

// ---- drawing

TRect TSampleModulationPreviewView::GraphRect() const {
  // In a view of 300 by 200 with a panel 18 high, the graph starts 3 right of and 21 below the
  // view's corner and measures 294 by 176.
  const TRect rect = AbsoluteRect();
  const int32_t top = mpPitchPanel ? mpPitchPanel->Height() : 0;
  return TRect{rect.mX + kGraphInset, rect.mY + top + kGraphInset, rect.mWidth - 2 * kGraphInset,
               rect.mHeight - top - 2 * kGraphInset};
}

// Claims only the graph, which Draw fills completely; a rect that reaches over its edge counts as
// not opaque.
bool TSampleModulationPreviewView::IsOpaqueInRect(const TRect& rect) const {
  const TRect g = GraphRect();
  return rect.mX >= g.mX && rect.mY >= g.mY && rect.mX + rect.mWidth <= g.mX + g.mWidth &&
         rect.mY + rect.mHeight <= g.mY + g.mHeight;
}

// One sample with auto-seek is enough to replace the pitch curve by a notice, whichever set is
// selected.
bool TSampleModulationPreviewView::AutoSeekOn() const {
  const TVelmoraInstrument* instrument = mpInstrument.Get();
  if (!instrument) return false;
  const TInstrumentSampleGenerator& generator = instrument->SampleGenerator();
  for (int i = 0; i < generator.SampleCount(); ++i) {
    if (generator.Sample(i)->AutoSeek().Value()) return true;
  }
  return false;
}

// Fills the labels in the order top, middle, bottom. The middle one is cleared first because only
// panning and pitch have a center to name.
void TSampleModulationPreviewView::TargetLabels(int target, float pitchRange, TString labels[3]) {
  labels[1] = TString();
  switch (target) {
    case TTypes::kVolume:
      labels[0] = TString(u"0 dB");
      labels[2] = TString(u"-INF dB");
      break;
    case TTypes::kPanning:
      labels[0] = TString(u"50 R");
      labels[1] = TString(u"0");
      labels[2] = TString(u"-50 L");
      break;
    case TTypes::kPitch: {
      // Rounded to whole semitones for the label only: a range of 12.4 reads "12 st" and "-12 st".
      const int n = int(std::lround(pitchRange));
      labels[0] = IntToString(n, TString(u"%d")) + TString(u" st");
      labels[1] = TString(u"0");
      labels[2] = TString(u"-") + IntToString(n, TString(u"%d")) + TString(u" st");
      break;
    }
    default:
      labels[0] = TString(u"100%");
      labels[2] = TString(u"0%");
      break;
  }
}

// Takes the spread between the highest and lowest value in a pixel's worth of points from each
// point on, and compares the mean with kRoughness. At 600 pixels, 6144 points give a span of 10; a
// curve jumping between 0 and 1 passes the limit after 615 points. With a span of 1 there is no
// spread and the result is false.
bool TSampleModulationPreviewView::IsColumnCurve(const float* values, int n, int32_t width) {
  if (n < 2 || width <= 0) return false;
  const int span = std::max(1, int(float(n - 1) / float(width)));
  double sum = 0.0;
  for (int k = 0; k < n; ++k) {
    float high = Clamp01(values[k]);
    float low = high;
    for (int j = k + 1; j < std::min(n, k + span); ++j) {
      high = std::max(high, std::min(values[j], 1.0f));
      low = std::min(low, std::max(values[j], 0.0f));
    }
    sum += high - low;
    // No spread is negative, so the sum can only grow and the loop may stop as soon as the limit
    // is passed.
    if (sum / n > kRoughness) return true;
  }
  return false;
}

// Paints from back to front: background, release area, grid, voice marks, curve, labels and
// finally the caption or notice. Order matters, as each layer covers the ones before it.
void TSampleModulationPreviewView::Draw(TSurface& surface) {
  if (!HasSize()) return;
  const TRect rect = AbsoluteRect();
  const int32_t top = mpPitchPanel ? mpPitchPanel->Height() : 0;
  const TRect body{rect.mX, rect.mY + top, rect.mWidth, rect.mHeight - top};
  const TRect g = GraphRect();
  // The scaling below divides by the graph's width, so a graph without room is left out
  // altogether.
  if (g.mWidth <= 1 || g.mHeight <= 1) return;
  const TColor grid = PreviewBlend(230, 26);
  const TColor release = PreviewBlend(243, 13);
  const TColor back = MainThemeColor(TSkinColors::kBodyBack);
  const TColor font = MainThemeColor(TSkinColors::kBodyFont);
  const TColor split((font.mRed + 3 * back.mRed) / 4, (font.mGreen + 3 * back.mGreen) / 4,
                     (font.mBlue + 3 * back.mBlue) / 4);
  const TColor labelColor = PreviewBlend(140, 116);
  // The panel above the body draws no background of its own.
  surface.FillRect(mpPitchPanel ? rect : body, back, 1.0f);
  const int32_t n = mShownShortScale ? kShortPointCount : kPointCount;
  const int32_t r = mShownShortScale ? kShortReleasePoint : kReleasePoint;
  // Widened to 64 bits before multiplying. A width of 600 puts the release at pixel 450 on both
  // scales, about three quarters across.
  const int32_t releaseX = g.mX + int32_t(int64_t(g.mWidth) * r / (n - 1));
  surface.FillRect(TRect{releaseX, g.mY, g.mX + g.mWidth - releaseX, g.mHeight}, release, 1.0f);
  surface.DrawVerticalLine(TPoint{releaseX, g.mY}, g.mHeight, split, 1.0f);
  const TSampleModulationView* editor = mpEditor.Get();
  const int target = editor ? editor->CurrentTargetIndex() : TTypes::kVolume;
  if (TTypes::IsBipolarModulationTarget(target)) {
    surface.DrawHorizontalLine(TPoint{g.mX, g.mY + g.mHeight / 2}, g.mWidth, grid, 1.0f);
  }
  // Gives 23 lines on the long scale, at points 256 to 5888, and 25 on the short one, at 24 to
  // 600.
  const int32_t step = mShownShortScale ? 24 : 256;
  for (int32_t j = step; j < n; j += step) {
    surface.DrawVerticalLine(TPoint{g.mX + int32_t(int64_t(j) * g.mWidth / (n - 1)), g.mY}, g.mHeight,
                             grid, 1.0f);
  }
  const TSampleModulationSet* set = SelectedSet();
  // Tells a set that is not selected from an instrument that has none. It must return, because the
  // code below uses the set.
  if (!set) {
    const TVelmoraInstrument* instrument = mpInstrument.Get();
    const bool sets = instrument && instrument->SampleGenerator().ModulationSetCount() > 0;
    DrawSkinText(surface, g,
                 ExpandProductMacros(TString(sets ? u"No modulation set selected"
                                                  : u"No modulation present")),
                 2, font, TFontRole::kStandard);
    return;
  }
  const TColor mark = AutomationThemeColor(TSkinColors::kAutomationMarkerPlay);
  for (const double position : mVoicePositions) {
    surface.DrawVerticalLine(TPoint{g.mX + int32_t(position * g.mWidth / (n - 1)), g.mY}, g.mHeight,
                             mark, 1.0f);
  }
  // The two notices cannot meet, since one needs Drive and the other Pitch as target.
  const bool oldFilters = set->FilterBankVersion() < 3 && target == TTypes::kDrive;
  const bool autoSeek = target == TTypes::kPitch && AutoSeekOn();
  // Before the first answer the shown values are empty, and reading n points would run past their
  // end.
  if (!oldFilters && !autoSeek && mShownValues.Size() >= n) {
    const float perPixel = float(n - 1) / float(g.mWidth);
    const float* shown = mShownValues.Data();
    if (IsColumnCurve(shown, n, g.mWidth)) {
      int first = 0;
      for (int32_t l = 0; l < g.mWidth; ++l) {
        // Each column starts at the last point of the one before, so that neighbors join without
        // gaps. At a width of 600, column 1 covers points 0 to 10 and column 2 points 10 to 20.
        const int last = std::min(n - 1, int(float(l) * perPixel));
        float low = 1.0f;
        float high = 0.0f;
        for (int k = first; k <= last; ++k) {
          low = std::min(low, Clamp01(shown[k]));
          high = std::max(high, Clamp01(shown[k]));
        }
        first = last;
        if (high < low) continue;
        const int32_t yHigh = g.mY + g.mHeight - int32_t(high * float(g.mHeight));
        // The extra pixel keeps a flat stretch visible. At a height of 100, values from 0.5 to
        // 0.75 start 25 pixels below the top and run for 26.
        const int32_t length = int32_t((high - low) * float(g.mHeight)) + 1;
        surface.DrawVerticalLine(TPoint{g.mX + l, yHigh}, length, font, 1.0f);
      }
    } else {
      TPointList points;
      for (int l = 0; l < n; ++l) {
        const int32_t x = int32_t(std::clamp(float(l) / perPixel, 0.0f, float(g.mWidth)));
        const int32_t y = int32_t(std::clamp(float(g.mHeight) * shown[l], 0.0f, float(g.mHeight)));
        const TPointF point{float(g.mX + x), float(g.mY + g.mHeight - y)};
        // Points are cut to whole pixels, so many in a row land on the same spot; skipping those
        // keeps the polyline short.
        if (points.IsEmpty() || points[points.Count() - 1].mX != point.mX ||
            points[points.Count() - 1].mY != point.mY) {
          points.Append(point);
        }
      }
      surface.DrawPolyline(points, font, 1.0f, 1.0f);
    }
  }
  TString labels[3];
  const TSampleMixerModulationDevice* mixer = set->MixerDevice();
  // Without a mixer the pitch labels fall back to 12 semitones.
  TargetLabels(target, mixer ? mixer->mPitchModulationRange.Value() : 12.0f, labels);
  const int32_t labelX = g.mX + 4;
  DrawSkinText(surface, TRect{labelX, g.mY + 4, g.mWidth - 8, 18}, labels[0], 0, labelColor,
               TFontRole::kStandard);
  // The rect ends at the middle of the graph, which puts the label just above the line drawn there
  // for bipolar targets.
  DrawSkinText(surface, TRect{labelX, g.mY + g.mHeight / 2 - 18, g.mWidth - 8, 18}, labels[1], 0,
               labelColor, TFontRole::kStandard);
  DrawSkinText(surface, TRect{labelX, g.mY + g.mHeight - 18, g.mWidth - 8, 18}, labels[2], 0,
               labelColor, TFontRole::kStandard);
  if (oldFilters) {
    DrawSkinText(surface, g,
                 ExpandProductMacros(TString(
                     u"Drive modulation not supported in old filters.\nUpgrade filters to enable.")),
                 2, font, TFontRole::kStandard);
  } else if (autoSeek) {
    DrawSkinText(surface, g, ExpandProductMacros(TString(u"Modulation disabled\nwith autoseek")), 2,
                 font, TFontRole::kStandard);
  } else {
    DrawSkinText(surface, TRect{releaseX + 8, g.mY + 8, 100, 14},
                 ExpandProductMacros(TString(u"Release")), 0, split, TFontRole::kStandard);
    // The index fits the name table because the editor's SetCurrentTarget refuses values out of
    // range.
    DrawSkinText(surface, g, TString(TTypes::kModulationTargetNames[target]), 2, font,
                 TFontRole::kStandard);
  }
}

}  // namespace velmora
