/*
 * Builds the four sample panes once, puts them into a switcher and shows one at a time. Views for
 * the modulation and effects panes come from creator functions that must be installed before the
 * constructor runs, since it alone calls them; where views are not to be had, empty growing places
 * keep the layout. Switching goes through ShowPane, which also writes the instrument's tab, and
 * the question which pane is active is answered by comparing the switcher's current view with the
 * panes. The focus methods build on that answer.
 */
#include "editors/instrument/SampleGeneratorView.h"

#include "editors/instrument/keyzones/SampleSplitMapView.h"
#include "editors/sample/SampleEditorPrefs.h"
#include "editors/sample/SampleEditorView.h"
#include "editors/sample/SampleWaveView.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/FocusRootView.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/SwitchableView.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// Around the views in a pane's panels.
constexpr int32_t kPartMargin = 6;

TPtr<TDynamicColumnLayoutView> PaneColumn() {
  TPtr<TDynamicColumnLayoutView> column(new TDynamicColumnLayoutView());
  column->SetLengths(NewGrowingLength(), NewGrowingLength());
  return column;
}

// A thin shaded line between the parts of a pane.
TPtr<TView> PaneSeparator() {
  TPtr<TBackgroundView> line(new TBackgroundView(kBackgroundBodyShade));
  line->SetLengths(NewGrowingLength(), NewFixedLength(2));
  TPtr<TDynamicRowLayoutView> row(new TDynamicRowLayoutView());
  // The row is 14 high, and the margins of 6 and 6 leave the 2 that the line takes.
  row->SetMargins(0, 0, 6, 6);
  row->AddChild(line);
  row->SetLengths(NewGrowingLength(), NewFixedLength(14));
  return row;
}

// Where a pane's view goes until it is built.
TPtr<TView> PanePlace() {
  TPtr<TView> place(new TBackgroundView(kBackgroundNone));
  place->SetLengths(NewGrowingLength(), NewGrowingLength());
  return place;
}

// Both creators are shared by all instances and read while a view is constructed, so a later
// install does not change views that exist.
TSampleGeneratorView::TEffectsViewsCreator sEffectsViewsCreator = nullptr;
TSampleGeneratorView::TModulationViewsCreator sModulationViewsCreator = nullptr;

// A pane's view stretched in both directions.
TPtr<TView> Stretched(const TPtr<TView>& view) {
  // This changes the lengths of the view passed in and hands the same view back, so it can be used
  // inside an AddChild call.
  view->SetLengths(NewGrowingLength(), NewGrowingLength());
  return view;
}

}  // namespace

void TSampleGeneratorView::InstallEffectsViewsCreator(TEffectsViewsCreator creator) {
  sEffectsViewsCreator = creator;
}

void TSampleGeneratorView::InstallModulationViewsCreator(TModulationViewsCreator creator) {
  sModulationViewsCreator = creator;
}

TSampleGeneratorView::TSampleGeneratorView(TVelmoraSong* song)
    : mpSong(song),
      mpLayout(new TDynamicColumnLayoutView()),
      mpPaneSwitcher(new TSwitchableView()),
      mpKeyzonesPane(PaneColumn()),
      mpSampleSplitMapView(new TSampleSplitMapView(song)),
      mpWaveformPane(PaneColumn()),
      mpModulationPane(PaneColumn()),
      mpModulationRow(new TDynamicRowLayoutView()),
      mpEffectsPane(PaneColumn()),
      mpEffectsMixerColumn(PaneColumn()) {
  mpSampleSplitMapView->SetLengths(NewGrowingLength(), NewGrowingLength());
  mpKeyzonesPane->AddChild(mpSampleSplitMapView);
  // The sample editor is made just when its preferences exist. Code that uses mpSampleEditorView
  // must therefore expect null, as FocusViewOf does.
  if (TSampleEditorPrefs::Instance()) {
    mpSampleEditorView = new TSampleEditorView(song);
    mpSampleEditorView->SetLengths(NewGrowingLength(), NewGrowingLength());
    mpWaveformPane->AddChild(mpSampleEditorView);
  } else {
    mpWaveformPane->AddChild(PanePlace());
  }

  // The creator's result has to be stored before AddModulationViews, which reads the member and
  // puts up empty places when it holds no views.
  if (sModulationViewsCreator && song) mModulationViews = sModulationViewsCreator(song);
  AddModulationViews();

  mpEffectsMixerColumn->SetBackgroundStyle(kBackgroundInnerBodyPanel);
  mpEffectsMixerColumn->SetMargin(kPartMargin);
  if (sEffectsViewsCreator && song) mEffectsViews = sEffectsViewsCreator(song);
  // The mixer and the chain editor are shown together or not at all: if one is missing, both
  // places stay empty.
  const bool effects = mEffectsViews.mpMixer && mEffectsViews.mpChainEditor;
  mpEffectsMixerColumn->AddChild(effects ? Stretched(mEffectsViews.mpMixer) : PanePlace());
  mpEffectsPane->AddChild(mpEffectsMixerColumn);
  mpEffectsPane->AddChild(PaneSeparator());
  mpEffectsPane->AddChild(effects ? Stretched(mEffectsViews.mpChainEditor) : PanePlace());

  // The casts give the braced list one common element type, which the loop needs because the panes
  // are held by pointers to derived classes.
  for (TView* pane : {static_cast<TView*>(mpKeyzonesPane.Get()), static_cast<TView*>(mpWaveformPane.Get()),
                      static_cast<TView*>(mpModulationPane.Get()), static_cast<TView*>(mpEffectsPane.Get())}) {
    mpPaneSwitcher->AddView(TPtr<TView>(pane));
  }
  // The waveform pane is the one showing until ShowPane is called.
  mpPaneSwitcher->SetCurrentView(mpWaveformPane.Get());
  TPtr<TDynamicRowLayoutView> frame(new TDynamicRowLayoutView());
  frame->SetMargin(6);
  frame->SetLengths(NewGrowingLength(), NewGrowingLength());
  mpPaneSwitcher->SetLengths(NewGrowingLength(), NewGrowingLength());
  frame->AddChild(mpPaneSwitcher);
  mpLayout->AddChild(frame);
  AddChild(mpLayout);
}

TSampleGeneratorView::~TSampleGeneratorView() {
  // The width is held by a raw pointer, so it must still be alive here. The created views are
  // members and are released only after this body has run.
  if (mModulationViews.mpMatrixWidth) mModulationViews.mpMatrixWidth->RemoveObserverObject(this);
}

void TSampleGeneratorView::AddModulationViews() {
  const TModulationViews& views = mModulationViews;
  // All three views are needed; with one missing, the two upper parts and the editor's part become
  // empty places and no width is observed.
  const bool modulation = views.mpMatrix && views.mpPreview && views.mpEditor;
  // The matrix and the preview side by side over the set's editor.
  mpModulationRow->SetSpacing(4);
  mpModulationRow->SetLengths(NewGrowingLength(), NewGrowingLength());
  for (const TPtr<TView>& view : {TPtr<TView>(views.mpMatrix), views.mpPreview}) {
    TPtr<TDynamicRowLayoutView> part(new TDynamicRowLayoutView());
    part->SetBackgroundStyle(kBackgroundInnerBodyPanel);
    part->SetMargin(kPartMargin);
    part->SetLengths(NewGrowingLength(), NewGrowingLength());
    part->AddChild(modulation ? Stretched(view) : PanePlace());
    mpModulationRow->AddChild(part);
  }
  mpModulationPane->AddChild(mpModulationRow);
  mpModulationPane->AddChild(PaneSeparator());
  if (!modulation) {
    mpModulationPane->AddChild(PanePlace());
    return;
  }
  // The editor keeps the height it has at this moment, and the growing row above it takes the rest
  // of the pane.
  views.mpEditor->SetLengths(NewGrowingLength(), NewFixedLength(views.mpEditor->Height()));
  mpModulationPane->AddChild(views.mpEditor);
  if (views.mpMatrixWidth) {
    views.mpMatrixWidth->AddObserver(this, &TSampleGeneratorView::OnMatrixWidthChanged);
  }
  // The subscription reports later changes only, so the handler is called once by hand to apply
  // the present width.
  OnMatrixWidthChanged(nullptr, kNotifyAfterChange);
}

// The matrix's column keeps the matrix's preferred width.
void TSampleGeneratorView::OnMatrixWidthChanged(TObservable* /*sender*/, TNotificationKind kind) {
  const TModulationViews& views = mModulationViews;
  if (kind == kNotifyBeforeChange || !views.mpMatrix || !views.mpMatrixWidth) return;
  // The parent is the panel made in AddModulationViews, which is why the matrix must be placed
  // there before this runs. The panel has a margin of 6 on both sides: a preferred width of 200
  // makes it 212 wide.
  TView* part = views.mpMatrix->Parent();
  part->SetLengths(NewFixedLength(views.mpMatrixWidth->Value() + 2 * kPartMargin), NewGrowingLength());
}

// Any value without a case of its own, kNoPane included, yields the waveform pane.
TView& TSampleGeneratorView::Pane(TPane pane) const {
  switch (pane) {
    case kKeyzonesPane: return *mpKeyzonesPane;
    case kModulationPane: return *mpModulationPane;
    case kEffectsPane: return *mpEffectsPane;
    default: return *mpWaveformPane;
  }
}

void TSampleGeneratorView::ShowPane(TPane pane, bool focus) {
  // With no song, or a selected instrument of another type, the tab is left alone but the pane is
  // still switched.
  auto* instrument = mpSong ? dynamic_cast<TVelmoraInstrument*>(mpSong->SelectedInstrument()) : nullptr;
  if (instrument) {
    instrument->ActiveGeneratorTab().SetEnumValue(TVelmoraInstrument::TActiveGenerator::kSamples);
  }
  // The switch comes before the focus, since FocusActivePane looks up the pane that is current by
  // then.
  mpPaneSwitcher->SetCurrentView(&Pane(pane));
  if (focus) FocusActivePane();
}

int32_t TSampleGeneratorView::ActivePaneIndex() const {
  TView* current = mpPaneSwitcher ? mpPaneSwitcher->CurrentView() : nullptr;
  for (const TPane pane : {kKeyzonesPane, kWaveformPane, kModulationPane, kEffectsPane}) {
    if (current && current == &Pane(pane)) return pane;
  }
  return kNoPane;
}

TFocusRootView* TSampleGeneratorView::FocusViewOf(TPane pane) const {
  // The other panes' focus views come with their views.
  if (pane == kEffectsPane) return mEffectsViews.mpMixer.Get();
  if (pane == kModulationPane) return mModulationViews.mpMatrix.Get();
  if (pane == kWaveformPane) return mpSampleEditorView ? &mpSampleEditorView->WaveView() : nullptr;
  // kNoPane gets the keyzone map as a fallback, so ActivePaneView can return a view even though no
  // pane is current.
  return pane == kKeyzonesPane || pane == kNoPane ? mpSampleSplitMapView.Get() : nullptr;
}

TFocusRootView* TSampleGeneratorView::ActivePaneView() const {
  return FocusViewOf(TPane(ActivePaneIndex()));
}

void TSampleGeneratorView::FocusActivePane() {
  if (TFocusRootView* view = ActivePaneView()) SetKeyboardFocus(view, true);
}

TList<TFocusRootView*> TSampleGeneratorView::ActivePaneFocusRoots() const {
  TList<TFocusRootView*> roots;
  const int32_t pane = ActivePaneIndex();
  // Unlike ActivePaneView, this does not fall back to the keyzone map: without a current pane the
  // list is empty.
  if (pane == kNoPane) return roots;
  if (TFocusRootView* view = FocusViewOf(TPane(pane))) roots.Append(view);
  const TModulationViews& modulation = mModulationViews;
  if (pane == kModulationPane && modulation.mpEditor && modulation.mpEditorFocusRoots) {
    // The editor supplies its focus roots through a plain function, which may be null. They follow
    // the matrix because the order of the list matters to the caller.
    for (TFocusRootView* root : modulation.mpEditorFocusRoots(*modulation.mpEditor)) roots.Append(root);
  }
  return roots;
}

TRect TSampleGeneratorView::ModulationRowRect() const { return mpModulationRow->AbsoluteRect(); }

TRect TSampleGeneratorView::EffectsColumnRect() const { return mpEffectsMixerColumn->AbsoluteRect(); }

// The layout does not follow this view by itself; it is given the full size whenever the view is
// resized.
void TSampleGeneratorView::OnResized() { mpLayout->SetSize(Width(), Height()); }

// ---- hooks

void TSampleGeneratorView::InstallShowKeyzonesHook(SamplePaneHooks::THook hook) {
  // The hooks live in SamplePaneHooks and not in an instance, so callers can reach them without
  // knowing this view. The TPane values are defined from the same constants.
  SamplePaneHooks::Install(SamplePaneHooks::kKeyzones, hook);
}
void TSampleGeneratorView::InstallShowWaveformHook(SamplePaneHooks::THook hook) {
  SamplePaneHooks::Install(SamplePaneHooks::kWaveform, hook);
}
void TSampleGeneratorView::InstallShowModulationHook(SamplePaneHooks::THook hook) {
  SamplePaneHooks::Install(SamplePaneHooks::kModulation, hook);
}
void TSampleGeneratorView::InstallShowEffectsHook(SamplePaneHooks::THook hook) {
  SamplePaneHooks::Install(SamplePaneHooks::kEffects, hook);
}
SamplePaneHooks::THook TSampleGeneratorView::ShowKeyzonesHook() {
  return SamplePaneHooks::Hook(SamplePaneHooks::kKeyzones);
}
SamplePaneHooks::THook TSampleGeneratorView::ShowWaveformHook() {
  return SamplePaneHooks::Hook(SamplePaneHooks::kWaveform);
}
SamplePaneHooks::THook TSampleGeneratorView::ShowModulationHook() {
  return SamplePaneHooks::Hook(SamplePaneHooks::kModulation);
}
SamplePaneHooks::THook TSampleGeneratorView::ShowEffectsHook() {
  return SamplePaneHooks::Hook(SamplePaneHooks::kEffects);
}

}  // namespace velmora
