/*
 * Lays out the sample editor and keeps its scroll bar, rulers and buttons in step with the sample
 * the waveform shows. Linked values bind the scroll bar to that sample's display start and length,
 * and a change of the length leads to a new scroll step. When the song selects another sample, the
 * rulers' slice marker observers move from the old sample to the new one. Commands and mouse input
 * are passed on to the waveform view, the file handler or the selected instrument's generators.
 */
#include "editors/sample/SampleEditorView.h"

#include <algorithm>

#include "editors/sample/SampleEditorControlBarView.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "editors/sample/SampleEditorToolsView.h"
#include "editors/sample/SampleEditorTimeView.h"
#include "editors/sample/SampleProcessor.h"
#include "editors/sample/SampleProcessorShared.h"
#include "editors/sample/SampleWaveView.h"
#include "files/FileHandler.h"
#include "files/FileKinds.h"
#include "foundation/files/Directory.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/FileDialogs.h"
#include "foundation/system/Messages.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/Button.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/ScrollBar.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/widgets/DragImages.h"
#include "model/instrument/InstrumentPhrase.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentPhraseMap.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleBuffer.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// The background styles of the editor's layouts and of the button row's
// separator.
constexpr int32_t kMainBackgroundStyle = 6;
// The navigation row uses this style too, so a change here shows in both places.
constexpr int32_t kWaveformBackgroundStyle = 2;
constexpr int32_t kSeparatorStyle = 22;
// The scroll bar steps this many waveform columns.
constexpr float kScrollStepColumns = 32.0f;

// The same bitmap is passed for both images SetBitmaps takes, so one icon file is enough for a
// button.
TPtr<TButton> ZoomButton(const char16_t* icon, int32_t width, const char16_t* toolTip) {
  TPtr<TButton> button(new TButton());
  const TPtr<TBitmap> bitmap(LoadKeyedSkinIcon(TString(icon)).Get());
  button->SetBitmaps(bitmap, bitmap, true);
  button->SetLengths(NewFixedLength(width), NewFixedLength(TSampleEditorView::kButtonHeight));
  button->SetToolTip(TString(toolTip));
  return button;
}

}  // namespace

// Adds the rows in the order the column holds them: control bar, waveform with its rulers,
// navigation row, tools. The observers are attached last, because their handlers use the rulers,
// the waveform and the scroll bar.
TSampleEditorView::TSampleEditorView(TVelmoraSong* song) : mpSong(song) {
  mpMainColumn = new TDynamicColumnLayoutView();
  mpMainColumn->SetBackgroundStyle(kMainBackgroundStyle);
  mpMainColumn->SetMargin(kMainMargin);
  mpMainColumn->SetSpacing(kMainSpacing);

  // The bar's slice tool is the waveform's.
  mpWaveView = new TSampleWaveView(song);
  mpWaveView->SetLengths(NewGrowingLength(), NewGrowingLength());
  mpControlBar = new TSampleEditorControlBarView(this);
  mpControlBar->SetLengths(NewGrowingLength(), NewFixedLength(kBarHeight));
  mpMainColumn->AddChild(mpControlBar);

  mpWaveformColumn = new TDynamicColumnLayoutView();
  mpWaveformColumn->SetBackgroundStyle(kWaveformBackgroundStyle);
  mpWaveformColumn->SetMargin(kWaveformMargin);
  // The preferences may be missing; the rulers are then built with a null format.
  TSampleEditorPrefs* prefs = TSampleEditorPrefs::Instance();
  mpUpperRuler = new TSampleEditorTimeView(song, prefs ? &prefs->mUpperRulerFormat : nullptr, true);
  mpUpperRuler->SetLengths(NewGrowingLength(), NewFixedLength(TSampleEditorTimeView::kHeight));
  mpWaveformColumn->AddChild(mpUpperRuler);
  mpWaveformColumn->AddChild(mpWaveView);
  mpLowerRuler = new TSampleEditorTimeView(song, prefs ? &prefs->mLowerRulerFormat : nullptr, false);
  mpLowerRuler->SetLengths(NewGrowingLength(), NewFixedLength(TSampleEditorTimeView::kHeight));
  mpWaveformColumn->AddChild(mpLowerRuler);
  mpMainColumn->AddChild(mpWaveformColumn);

  // Comes after the waveform view is made, since the getters behind the scroll bar's values go
  // through it.
  BuildNavigationRow();
  mpMainColumn->AddChild(mpNavigationRow);

  mpToolsView = new TSampleEditorToolsView(this);
  mpToolsView->SetLengths(NewGrowingLength(), NewFixedLength(kBarHeight));
  mpMainColumn->AddChild(mpToolsView);

  AddChild(mpMainColumn);
  // Measured once the last row is in, so that the starting size has room for the whole column.
  const TSurfaceSize least = mpMainColumn->MinimumSize();
  SetSize(least.mWidth, least.mHeight);

  mpSampleProcessor = new TSampleProcessor(song, mpWaveView.Get());
  if (mpSong) {
    mpSong->SelectedSampleBang().AddObserver(this, &TSampleEditorView::OnSelectedSampleChanged);
  }
  // The observer hears later changes only, so the sample that is selected already is taken up by a
  // direct call. The kind must be kNotifyAfterChange, as the handler ignores others.
  OnSelectedSampleChanged(nullptr, kNotifyAfterChange);
  // A second link to the display length, beside the one that serves as the scroll bar's page, lets
  // the editor itself hear when the zoom changes.
  mpDisplayLengthLink = new TConstLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &TSampleEditorView::DisplayLengthValue));
  mpDisplayLengthLink->AddObserver(this, &TSampleEditorView::OnDisplayLengthChanged);
  // Sets the first step by hand, as the link above reports changes and not the value it starts
  // with.
  UpdateScrollStep();
}

// Undoes the registrations on objects that can outlive the editor: the song's selection and the
// watched sample's slice markers. The sample is held weakly, so it may be gone already, and then
// there is nothing to detach from.
TSampleEditorView::~TSampleEditorView() {
  if (mpSong) {
    mpSong->SelectedSampleBang().RemoveObserver(this, &TSampleEditorView::OnSelectedSampleChanged);
  }
  if (TSample* watched = mpWatchedSample.Get()) {
    mpUpperRuler->StopObservingSliceMarkers(watched);
    mpLowerRuler->StopObservingSliceMarkers(watched);
  }
}

void TSampleEditorView::BuildNavigationRow() {
  // Position and page can be written, which is how the bar scrolls and zooms. The range below is a
  // const link, because dragging the bar must not change the number of frames.
  auto* position = new TLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &TSampleEditorView::DisplayStartValue),
      TLinkedSetter<int>(this, &TSampleEditorView::SetDisplayStartValue));
  auto* page = new TLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &TSampleEditorView::DisplayLengthValue),
      TLinkedSetter<int>(this, &TSampleEditorView::SetDisplayLengthValue));
  auto* range = new TConstLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &TSampleEditorView::FrameCountValue));
  mpScrollBar = new TZoomableScrollBar(position, page, range);
  mpScrollBar->SetLengths(NewGrowingLength(), NewFixedLength(kScrollBarHeight));
  mpScrollBar->SetEnabledCallback([this] { return HasSample(); });

  mpButtonRow = new TDynamicRowLayoutView();
  mpViewAllButton = ZoomButton(u"Icons/SampleEd_ViewAll.bmp", kViewAllWidth, u"View the whole sample.");
  mpViewAllButton->SetClickedCallback([this] { ZoomOutFull(); });
  // Enabled only while the waveform is zoomed, since otherwise the whole sample is in view
  // already.
  mpViewAllButton->SetEnabledCallback([this] { return CanShowAll(); });
  mpButtonRow->AddChild(mpViewAllButton);
  TPtr<TBackgroundView> separator(new TBackgroundView(kSeparatorStyle));
  separator->SetLengths(NewFixedLength(kSeparatorWidth), NewFixedLength(kButtonHeight));
  mpButtonRow->AddChild(separator);
  mpZoomInButton = ZoomButton(u"Icons/SampleEd_VZoomIn.bmp", kZoomButtonWidth, u"Zoom In Vertical.");
  mpZoomInButton->SetClickedCallback([this] { ZoomInVertical(); });
  mpZoomInButton->SetEnabledCallback([this] { return HasSample(); });
  mpZoomInButton->SetAutoRepeat(true);
  mpButtonRow->AddChild(mpZoomInButton);
  mpZoomOutButton =
      ZoomButton(u"Icons/SampleEd_VZoomOut.bmp", kZoomButtonWidth, u"Zoom Out Vertical.");
  mpZoomOutButton->SetClickedCallback([this] { ZoomOutVertical(); });
  mpZoomOutButton->SetEnabledCallback([this] { return CanZoomOutVertical(); });
  mpZoomOutButton->SetAutoRepeat(true);
  mpButtonRow->AddChild(mpZoomOutButton);

  mpNavigationRow = new TDynamicRowLayoutView();
  mpNavigationRow->SetBackgroundStyle(kWaveformBackgroundStyle);
  mpNavigationRow->SetMargin(kNavigationMargin);
  mpNavigationRow->AddChild(mpScrollBar);
  mpNavigationRow->AddChild(mpButtonRow);
  // The height is fixed from the row's own minimum, so this has to follow the margin and both
  // children; measured earlier, it would leave them out.
  mpNavigationRow->SetLengths(NewGrowingLength(), NewFixedLength(mpNavigationRow->MinimumSize().mHeight));
}

// ---- queries

TSample* TSampleEditorView::SelectedSample() const {
  // The cast gives null for a missing selection as well as for an object that is not a TSample, so
  // callers need a single null test.
  return mpSong ? dynamic_cast<TSample*>(mpSong->SelectedSample()) : nullptr;
}

TObservableBaseType<bool>& TSampleEditorView::SliceToolEnabled() const {
  return mpWaveView->SliceToolEnabled();
}

// The guard for the code here that dereferences mpWaveView->Sample(). It asks the waveform view
// and not the song, so the answer fits the sample that is really on show.
bool TSampleEditorView::HasSample() const { return mpWaveView && mpWaveView->HasSampleData(); }

bool TSampleEditorView::HasSelectionRange() const {
  if (!HasSample()) return false;
  TSample* sample = mpWaveView->Sample();
  // -1 in either bound means no selection; a range that starts at frame 0 still counts.
  return sample->SelectionRangeStart().Value() != -1 && sample->SelectionRangeEnd().Value() != -1;
}

bool TSampleEditorView::CanShowAll() const { return HasSample() && mpWaveView->IsZoomed(); }

bool TSampleEditorView::CanZoomOutVertical() const {
  return HasSample() && mpWaveView->IsZoomedInVertically();
}

TString TSampleEditorView::LowerRulerText(double frame) const {
  return mpLowerRuler->LabelText(frame);
}

// ---- the scroll bar's values

int TSampleEditorView::DisplayStartValue() const {
  // Without a sample the start is 0 and the length and frame count are both 1, so the scroll bar
  // sees a page that fills its range and never a range of zero.
  return HasSample() ? mpWaveView->Sample()->DisplayStart().Value() : 0;
}

void TSampleEditorView::SetDisplayStartValue(int frame) {
  // Writing the present value back is dropped here, which spares a needless redraw when the scroll
  // bar repeats a position.
  if (!HasSample() || frame == DisplayStartValue()) return;
  mpWaveView->Sample()->SetDisplayStart(frame);
  mpWaveView->RefreshWaveform();
}

int TSampleEditorView::DisplayLengthValue() const {
  return HasSample() ? mpWaveView->Sample()->DisplayLength().Value() : 1;
}

void TSampleEditorView::SetDisplayLengthValue(int frames) {
  // As with the start, an unchanged length is ignored, so neither the sample nor the waveform is
  // touched.
  if (!HasSample() || frames == DisplayLengthValue()) return;
  mpWaveView->Sample()->SetDisplayLength(frames);
  mpWaveView->RefreshWaveform();
}

int TSampleEditorView::FrameCountValue() const {
  return HasSample() ? mpWaveView->Sample()->FrameCount() : 1;
}

void TSampleEditorView::UpdateScrollStep() {
  if (!HasSample()) return;
  // The step follows the zoom. At 10 frames per pixel it is 320 frames; at 0.01 the product 0.32
  // is cut to 0, and the lower limit of 1 keeps the scroll bar moving.
  mpScrollBar->SetStepSize(std::max(1, int(mpWaveView->FramesPerPixel() * kScrollStepColumns)));
}

void TSampleEditorView::OnDisplayLengthChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateScrollStep();
}

// Runs in a fixed order: the rulers let go of the old sample while mpWatchedSample still names it,
// then the new one is stored and observed. Storing first would leave observers behind on the old
// sample. With nothing selected, the watched pointer becomes null and the rulers observe no
// markers.
void TSampleEditorView::OnSelectedSampleChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  if (TSample* watched = mpWatchedSample.Get()) {
    mpUpperRuler->StopObservingSliceMarkers(watched);
    mpLowerRuler->StopObservingSliceMarkers(watched);
  }
  TSample* selected = SelectedSample();
  mpWatchedSample = selected;
  if (selected) {
    mpUpperRuler->ObserveSliceMarkers(selected);
    mpLowerRuler->ObserveSliceMarkers(selected);
  }
}

// ---- commands

void TSampleEditorView::ZoomOutFull() {
  if (HasSample()) mpWaveView->ZoomOutFull();
}

void TSampleEditorView::ZoomInVertical() {
  if (HasSample()) mpWaveView->ZoomInVertical();
}

void TSampleEditorView::ZoomOutVertical() {
  if (HasSample()) mpWaveView->ZoomOutVertical();
}

namespace {

// As a drop or the load dialog asks: the kind the file handler detects.
void LoadDetected(const TString& path) {
  TFileHandler* handler = TFileHandler::Instance();
  // An empty path ends here without a message, so callers can pass on a dialog's result unchecked.
  if (!handler || path.IsEmpty()) return;
  TLoadOptions options;
  options.mMode = kLoadWithStoredOptions;
  handler->Load(ExtractDirectory(path), ExtractFileName(path), kFileKindDetect, options);
}

// One matching pattern is enough and case does not count; an empty list matches nothing.
bool MatchesAny(const TString& name, const TStringList& wildcards) {
  for (const TString& wildcard : wildcards) {
    if (name.MatchesWildcardNoCase(wildcard)) return true;
  }
  return false;
}

}  // namespace

void LoadSampleFromDialog() {
  // The dialog filters by the sample wildcards alone, whereas a drop may also bring an instrument
  // file. Both end in LoadDetected, which leaves the kind to the file handler.
  LoadDetected(OpenFileDialog(FileKindLoadWildcards(kFileKindSample), TDirectory(),
                              ExpandProductMacros(TString(u"Load a Sample"))));
}

void TSampleEditorView::LoadSample() { LoadSampleFromDialog(); }

void TSampleEditorView::SaveSampleAs() {
  TFileHandler* handler = TFileHandler::Instance();
  if (handler && HasSample()) handler->SaveSampleAsFromDialog(false, 0);
}

void TSampleEditorView::RenderSlicesToPhrase() {
  // Null for a missing song, no selected instrument or one of another class; the command then does
  // nothing.
  auto* instrument = mpSong ? dynamic_cast<TVelmoraInstrument*>(mpSong->SelectedInstrument()) : nullptr;
  if (!instrument) return;
  NameSampleUndoStep(*mpSong, u"Render Slices to Phrase");
  TInstrumentSampleGenerator& samples = instrument->SampleGenerator();
  if (!samples.IsSliced()) return;
  TInstrumentPhraseGenerator& phrases = instrument->PhraseGenerator();
  // The question is asked only if there is something to lose, and any answer but 1 leaves the
  // phrases as they are.
  if (phrases.PhraseCount() > 0 &&
      AskOkCancel(TString(u"Replace existing phrase(s)?"), TString(u"Confirm overwriting")) != 1) {
    return;
  }
  phrases.PlaybackMode().SetEnumValue(TInstrumentTypes::TPhrasePlaybackMode::kSelective);
  // Deletes from the last index down, so the indexes still to be visited stay valid as the list
  // shrinks. With three phrases the order is 2, 1, 0.
  for (int i = phrases.PhraseCount() - 1; i >= 0; --i) phrases.DeletePhrase(i);
  TInstrumentPhrase* phrase = phrases.InsertPhrase(0);
  if (!phrase) return;
  const TSampleEditorPrefs* prefs = TSampleEditorPrefs::Instance();
  const bool useInstrumentColumn = prefs && prefs->mRenderSlicesUseInstrumentColumn.Value();
  phrase->TriggerOptions().KeyTracking().SetEnumValue(
      useInstrumentColumn ? TInstrumentTypes::TPhraseKeyTrackingMode::kTranspose
                          : TInstrumentTypes::TPhraseKeyTrackingMode::kNone);
  phrases.SetSelectedPhraseIndex(0);
  // The slices are read from the instrument's first sample, whichever sample is selected. Without
  // preferences the phrase gets 8 lines per beat and a delay quantum of 1.
  samples.Samples().At(0)->SliceMarkers().CreatePhraseFromSlices(
      *phrase, useInstrumentColumn, prefs ? prefs->mRenderSlicesLinesPerBeat.Value() : 8,
      prefs ? prefs->mRenderSlicesDelayValueQuantum.Value() : 1);
  instrument->PhraseEditorVisible() = true;
}

// ---- drops

bool TSampleEditorView::IsLoadableFileDrop(TDragContent* content) {
  // The cast yields null for other kinds of content and for a null pointer, so both are refused.
  // The list must hold exactly one path: two samples dropped together are turned down.
  auto* files = dynamic_cast<TFileDragContent*>(content);
  if (!files || files->Type() != u"File") return false;
  const TList<TString> paths = files->Files();
  if (paths.Count() != 1) return false;
  // Patterns are compared with the bare file name, so nothing in the directory part can make a
  // file match.
  const TString name = ExtractFileName(paths[0]);
  return MatchesAny(name, FileKindLoadWildcards(kFileKindSample)) ||
         MatchesAny(name, FileKindLoadWildcards(kFileKindInstrument));
}

bool TSampleEditorView::CanAcceptDrop(int32_t /*x*/, int32_t /*y*/, TDragContent* content,
                                      int32_t /*flags*/) {
  return IsLoadableFileDrop(content);
}

void TSampleEditorView::OnDrop(int32_t /*x*/, int32_t /*y*/, TDragContent* content,
                               int32_t /*flags*/) {
  // Checked again on the drop itself: this is what makes the static_cast and the index 0 below
  // valid.
  if (!IsLoadableFileDrop(content)) return;
  LoadDetected(static_cast<TFileDragContent*>(content)->Files()[0]);
}

// ---- mouse

bool TSampleEditorView::OnMouseDown(int32_t x, int32_t y, int32_t flags) {
  return OnMarginMouseDown(x, y, flags);
}

// Lets a drag begin in the margin left or right of the waveform. The coordinates are compared with
// absolute rectangles, and the right and bottom edges are exclusive: a waveform at y 40 with
// height 100 takes presses from 40 to 139.
bool TSampleEditorView::OnMarginMouseDown(int32_t x, int32_t y, int32_t flags) {
  if (!mpWaveView->WantsMouseCapture(x, y, flags)) return false;
  const TRect editor = AbsoluteRect();
  const TRect wave = mpWaveView->AbsoluteRect();
  if (x < editor.mX || x >= editor.mX + editor.mWidth || y < wave.mY ||
      y >= wave.mY + wave.mHeight) {
    return false;
  }
  // A press on the waveform itself is not handled here; this path is for the margins.
  if (mpWaveView->ContainsPoint(x, y)) return false;
  // The waveform gets the capture before the press, so the moves and the release that follow go to
  // it although the pointer is outside its bounds.
  SetMouseCapture(mpWaveView.Get(), x, y, flags);
  mpWaveView->OnMouseDown(x, y, flags);
  return true;
}

// The four wheel slots differ only in the direction they pass on, so the wheel acts on the
// waveform even when it is turned over another part of the editor.
bool TSampleEditorView::OnMouseWheelUp(int32_t x, int32_t y, int32_t flags) {
  return mpWaveView->ForwardWheel(TSampleWaveView::kWheelUp, x, y, flags);
}

bool TSampleEditorView::OnMouseWheelDown(int32_t x, int32_t y, int32_t flags) {
  return mpWaveView->ForwardWheel(TSampleWaveView::kWheelDown, x, y, flags);
}

bool TSampleEditorView::OnMouseWheelLeft(int32_t x, int32_t y, int32_t flags) {
  return mpWaveView->ForwardWheel(TSampleWaveView::kWheelLeft, x, y, flags);
}

bool TSampleEditorView::OnMouseWheelRight(int32_t x, int32_t y, int32_t flags) {
  return mpWaveView->ForwardWheel(TSampleWaveView::kWheelRight, x, y, flags);
}

void TSampleEditorView::OnResized() {
  mpMainColumn->SetSize(Width(), Height());
  // A new width can change the frames per pixel while the display length stays the same, a case
  // OnDisplayLengthChanged does not see.
  UpdateScrollStep();
}

}  // namespace velmora
