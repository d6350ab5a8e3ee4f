/*
 * Builds the plug-in window's editor frame: a bar of global properties on top, and below it the
 * sample navigator beside a column of tab row, sample body, phrase area and status line. The shown
 * tab isn't stored as such: it follows from the current instrument's phrase editor flag and the
 * last sample pane chosen. Linked values watch this state and, together with the host's settings,
 * report changes to one observer method, which updates choosers, highlights, visibility and focus.
 * Widths and positions are set in OnResized, which starts from the navigator width kept by the
 * host and may correct it first.
 */
#include "editors/plugin_views/PlexaEditorFrameView.h"

#include <algorithm>

#include "editors/instrument/InstrumentPresetChooserViews.h"
#include "editors/instrument/SampleGeneratorView.h"
#include "editors/instrument/effects/SampleEffectsMixerView.h"
#include "editors/instrument/effects/SampleEffectsPane.h"
#include "editors/instrument/modulation/SampleModulationMatrixView.h"
#include "editors/instrument/modulation/SampleModulationPane.h"
#include "editors/instrument/samples/SampleNavigatorView.h"
#include "editors/plugin_views/PlexaEmbeddedEnvelopeEditorView.h"
#include "editors/plugin_views/PlexaGlobalPropertiesView.h"
#include "editors/plugin_views/PlexaPhraseGeneratorView.h"
#include "editors/plugin_views/PlexaStatusView.h"
#include "editors/plugin_views/PlexaViewsHost.h"
#include "files/FileHandler.h"
#include "foundation/product/ProductMacros.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/FocusRootView.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/MainFrameView.h"
#include "gui/views/ResizeSeparator.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/SwitchableView.h"
#include "gui/widgets/SwitchButton.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/Sample.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/SampleSplitMap.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

// The body with its Modulation and Effects panes filled.
TPtr<TSampleGeneratorView> NewSampleGenerator(TVelmoraSong* song) {
  // Wrapping the steps in a function lets both installs run ahead of the body's construction,
  // inside the frame's member initializer list.
  InstallSampleModulationPane();
  InstallSampleEffectsPane();
  return TPtr<TSampleGeneratorView>(new TSampleGeneratorView(song));
}

// Raw strings for one tab button. Caption and tool tip pass through ExpandProductMacros before
// they reach the button, while the icon is the name given to LoadSkinBitmap.
struct TFrameTab {
  const char16_t* mpCaption;
  const char16_t* mpIcon;
  const char16_t* mpToolTip;
};

// The index is the tab number, so the order must agree with the kTab constants, the chooser array
// in the constructor and the array in UpdateTabHighlights. One entry too many fails to compile;
// one too few leaves null strings for the constructor to read.
const TFrameTab kFrameTabs[TPlexaEditorFrameView::kTabCount] = {
    {u"Phrases", u"Icons/MiddleFrame_Phrases.bmp", u"Open phrase editor tab."},
    {u"Keyzones", u"Icons/MiddleFrame_SampleKeyzone.bmp", u"Open sample keyzone editor tab."},
    {u"Waveform", u"Icons/MiddleFrame_SampleWaveform.bmp", u"Open sample waveform editor tab."},
    {u"Modulation", u"Icons/MiddleFrame_SampleModulation.bmp",
     u"Open sample modulation editor tab."},
    {u"Effects", u"Icons/MiddleFrame_SampleEffects.bmp", u"Open sample FX editor tab."},
};


TPtr<TBackgroundView> Divider(bool vertical) {
  TPtr<TBackgroundView> divider(new TBackgroundView(kBackgroundShadedPanel));
  if (vertical) {
    divider->SetLengths(NewFixedLength(2), NewGrowingLength());
  } else {
    divider->SetLengths(NewGrowingLength(), NewFixedLength(2));
  }
  return divider;
}

// The panes' hooks: the frame of the calling instance shows and focuses.
template <void (TPlexaEditorFrameView::*kShow)()>
void ShowInCurrentFrame() {
  // The member function is a template argument, so each instantiation is a plain function without
  // arguments and can serve as a hook. The frame is looked up at call time; with no current frame
  // the call does nothing.
  if (TPlexaEditorFrameView* frame = TPlexaEditorFrameView::Current()) (frame->*kShow)();
}

// An empty panel that holds the place of a view to come.
TPtr<TView> Place(int32_t style) { return TPtr<TView>(new TBackgroundView(style)); }

}  // namespace

// The child views are assembled first, then the observers attached, and the three updates at the
// end set the first state without waiting for a notification.
TPlexaEditorFrameView::TPlexaEditorFrameView(TVelmoraSong* song)
    : mpSong(song),
      mpMainColumn(new TDynamicColumnLayoutView()),
      mpGlobalProperties(new TPlexaGlobalPropertiesView(song)),
      mpBarDivider(Divider(false)),
      mpEditorRow(new TDynamicRowLayoutView()),
      mpNavigatorPanel(new TDynamicRowLayoutView()),
      mpNavigatorDivider(Divider(true)),
      mpEditorColumn(new TDynamicColumnLayoutView()),
      mpTabRow(new TDynamicRowLayoutView()),
      mpPresetChoosers(new TSwitchableView()),
      mpTabDivider(Divider(false)),
      mpSampleGenerator(NewSampleGenerator(song)),
      mpPhraseDivider(Divider(false)),
      mpPhraseArea(new TPlexaPhraseGeneratorView(song)),
      mpStatusDivider(Divider(false)),
      mpStatusView(new TPlexaStatusView()),
      mpSeparator(new TResizeSeparator(kSeparatorShaded)) {
  // The bar's height is fixed from its preferred height at this moment. OnObserved sets it again
  // when the bar reports a new size.
  mpGlobalProperties->SetLengths(NewGrowingLength(), NewFixedLength(mpGlobalProperties->PreferredHeight()));
  mpMainColumn->AddChild(mpGlobalProperties);
  mpMainColumn->AddChild(mpBarDivider);

  mpNavigatorPanel->SetBackgroundStyle(kBackgroundBlendedPanel);
  mpNavigatorPanel->SetMargin(6);
  // The sample pane follows the body's panes and keyzone selection.
  const TPtr<TSampleNavigatorView> navigator(new TSampleNavigatorView(mpSampleGenerator.Get(), song));
  mpNavigator = navigator;
  // The mixer's lamps and the matrix's follow the list's selection.
  if (TSampleEffectsMixerView* mixer = SampleEffectsMixerOf(*mpSampleGenerator)) {
    mixer->SetSampleNavigatorView(navigator.Get());
  }
  if (TSampleModulationMatrixView* matrix = SampleModulationMatrixOf(*mpSampleGenerator)) {
    matrix->SetSampleNavigatorView(navigator.Get());
  }
  // These growing lengths are provisional: OnResized replaces the widths of navigator and panel
  // with fixed ones taken from the stored navigator width.
  mpNavigator->SetLengths(NewGrowingLength(), NewGrowingLength());
  mpNavigatorPanel->AddChild(mpNavigator);
  mpNavigatorPanel->SetLengths(NewGrowingLength(), NewGrowingLength());
  mpEditorRow->SetLengths(NewGrowingLength(), NewGrowingLength());
  mpEditorRow->AddChild(mpNavigatorPanel);
  mpEditorRow->AddChild(mpNavigatorDivider);
  mpEditorColumn->SetBackgroundStyle(kBackgroundBlendedPanel);
  mpEditorColumn->SetLengths(NewGrowingLength(), NewGrowingLength());
  mpEditorRow->AddChild(mpEditorColumn);
  mpMainColumn->AddChild(mpEditorRow);

  // The tab row: the tabs, a spring, the current tab's preset chooser.
  mpTabRow->SetMargin(4);
  mpTabRow->SetVerticalAlignment(kLayoutAlignCenter);
  // The field holds no tab state of its own. Reading its value calls CurrentTab and a press calls
  // SelectTab, so a tab change made elsewhere, such as by a pane hook, shows here too.
  mpTabField = new TSwitchButtonField<int>(
      *new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, &TPlexaEditorFrameView::CurrentTab),
                                 TLinkedSetter<int>(this, &TPlexaEditorFrameView::SelectTab)),
      kTabCount, false);
  for (int32_t tab = 0; tab < kTabCount; ++tab) {
    const TFrameTab& entry = kFrameTabs[tab];
    mpTabField->SetButtonCaption(tab, ExpandProductMacros(TString(entry.mpCaption)));
    TPtr<TRecolorableBitmap> icon = LoadSkinBitmap<TRecolorableBitmap>(TString(entry.mpIcon));
    // Black is the icon's colour key. If the bitmap can't be loaded the step is skipped and the
    // button receives a null bitmap, leaving its caption.
    if (icon) icon->SetColorKey(true, TColor{0, 0, 0});
    mpTabField->SetButtonBitmaps(tab, icon, icon, false);
    mpTabField->SetButtonToolTip(tab, ExpandProductMacros(TString(entry.mpToolTip)));
    mpTabField->SetButtonKeyBindingHandler(tab, PlexaViewsHost().TabKeyBinding(tab));
  }
  // Also on the tab already shown.
  mpTabField->SetValueClickHandler([this](TMouseButton) { HideEmbeddedEnvelopeEditor(); });
  // Has to follow the loop, since the size depends on the captions and bitmaps set there; the
  // result is then frozen as fixed lengths.
  mpTabField->FitToContent();
  mpTabField->SetLengths(NewFixedLength(mpTabField->Width()), NewFixedLength(mpTabField->Height()));
  mpTabRow->AddChild(mpTabField);
  mpTabRow->AddChild(TPtr<TView>(new TDynamicLayoutView::THorizontalSpring()));
  // One chooser a tab, in the tabs' order, for what the tab edits.
  const TPtr<TView> choosers[kTabCount] = {
      TPtr<TView>(new TInstrumentPhrasePresetChooserView(song)),
      TPtr<TView>(new TSampleSplitMapPresetChooserView(song)),
      TPtr<TView>(new TSamplePresetChooserView(song)),
      TPtr<TView>(new TSampleModulationPresetChooserView(song)),
      TPtr<TView>(new TSampleEffectsPresetChooserView(song))};
  // The choosers share one place, so its height is that of the tallest, but at least 18. Heights
  // of 16, 20 and 18 give 20, and the tab row keeps its height when the tab changes.
  int32_t chooserHeight = 18;
  for (const TPtr<TView>& chooser : choosers) {
    chooserHeight = std::max(chooserHeight, chooser->Height());
    mChooserPlaces.Append(chooser);
    mpPresetChoosers->AddView(chooser);
  }
  mpPresetChoosers->SetLengths(TPtr<TLengthPolicy>(new TDynamicLength(120, 260)),
                               NewFixedLength(chooserHeight));
  mpTabRow->AddChild(mpPresetChoosers);
  const TPtr<TView> spacer(new TView());
  spacer->SetLengths(NewFixedLength(2), NewFixedLength(2));
  mpTabRow->AddChild(spacer);
  // Taken after the last child was added, because both the policy and the minimum height read
  // below depend on the row's content.
  mpTabRow->SetSizePolicy(mpTabRow->ContentSizePolicy());
  mpTabRow->SetLengths(NewGrowingLength(), NewFixedLength(mpTabRow->MinimumSize().mHeight));

  mpEditorColumn->AddChild(mpTabRow);
  mpEditorColumn->AddChild(mpTabDivider);
  mpSampleGenerator->SetLengths(NewGrowingLength(), NewGrowingLength());
  // Sets the pane directly instead of through ShowPane, which would clear the instrument's phrase
  // editor flag and also ask the envelope panel for its visibility, though that panel is created
  // further down.
  mpSampleGenerator->PaneSwitcher().SetCurrentView(
      &mpSampleGenerator->Pane(TSampleGeneratorView::TPane(mActivePane - kTabKeyzones)));
  mpEditorColumn->AddChild(mpSampleGenerator);
  // The hooks belong to the class and not to this body. A second frame installs the same functions
  // again, and each call goes to whichever frame is current.
  TSampleGeneratorView::InstallShowKeyzonesHook(
      &ShowInCurrentFrame<&TPlexaEditorFrameView::ShowAndFocusKeyzones>);
  TSampleGeneratorView::InstallShowWaveformHook(
      &ShowInCurrentFrame<&TPlexaEditorFrameView::ShowAndFocusWaveform>);
  TSampleGeneratorView::InstallShowModulationHook(
      &ShowInCurrentFrame<&TPlexaEditorFrameView::ShowAndFocusModulation>);
  TSampleGeneratorView::InstallShowEffectsHook(
      &ShowInCurrentFrame<&TPlexaEditorFrameView::ShowAndFocusEffects>);
  mpEditorColumn->AddChild(mpPhraseDivider);
  mpEditorColumn->AddChild(mpPhraseArea);
  mpEditorColumn->AddChild(mpStatusDivider);
  mpStatusView->SetLengths(NewGrowingLength(), NewFixedLength(kStatusHeight));
  mpEditorColumn->AddChild(mpStatusView);
  AddChild(mpMainColumn);

  mpSeparator->UseThinLine();
  mpSeparator->SetDragHandler(
      [this](int32_t delta, int32_t /*y*/, int32_t /*flags*/) { OnSeparatorDragged(delta); });
  // The height is a placeholder until OnResized. The separator is a child of the frame and not of
  // the main column, so no layout moves it and OnResized has to place it by hand.
  mpSeparator->SetSize(6, 50);
  AddChild(mpSeparator);

  // Last, so that it lies over the rest.
  mpEnvelopeEditor = new TPlexaEmbeddedEnvelopeEditorView(this);
  if (TExternalEnvelopeView* external = TExternalEnvelopeView::Instance()) {
    external->SetEmbeddedView(mpEnvelopeEditor.Get());
  }
  mpEnvelopeEditor->SetVisible(false);
  AddChild(mpEnvelopeEditor);

  mpPhraseArea->PreferredHeightChanged().AddObserver(this, &TPlexaEditorFrameView::OnObserved);
  mpGlobalProperties->SizeChangedBang().AddObserver(this, &TPlexaEditorFrameView::OnObserved);
  // Attaches the common observer and hands the value back, so that it can be stored and later
  // recognised by its address.
  const auto poll = [this](TObservable* value) {
    value->AddObserver(this, &TPlexaEditorFrameView::OnObserved);
    return value;
  };
  mpTabPoll = poll(new TConstLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &TPlexaEditorFrameView::CurrentTab)));
  mpPhraseEditorPoll = poll(new TConstLinkedViewValue<bool>(
      this, TLinkedGetter<bool>(this, &TPlexaEditorFrameView::IsPhraseEditorVisible)));
  // The order is free here, unlike in UpdateTabHighlights: OnObserved doesn't tell these values
  // apart and recomputes the whole set of highlights whichever one changes.
  for (bool (TPlexaEditorFrameView::*condition)() const :
       {&TPlexaEditorFrameView::HasPhrases, &TPlexaEditorFrameView::HasSampleData,
        &TPlexaEditorFrameView::HasCustomKeyzones, &TPlexaEditorFrameView::HasModulation,
        &TPlexaEditorFrameView::HasEffects}) {
    mHighlightPolls.Append(poll(new TConstLinkedViewValue<bool>(this, TLinkedGetter<bool>(this, condition))));
  }
  PlexaViewsHost().SampleNavigatorWidth().AddObserver(this, &TPlexaEditorFrameView::OnObserved);
  PlexaViewsHost().EditorIsVisible().AddObserver(this, &TPlexaEditorFrameView::OnObserved);

  UpdateEditorVisibility();
  UpdateTabHighlights();
  UpdatePresetChooser();
}

TPlexaEditorFrameView::~TPlexaEditorFrameView() {
  // Another frame of the instance may have registered its own since.
  TExternalEnvelopeView* external = TExternalEnvelopeView::Instance();
  if (external && external->EmbeddedView() == mpEnvelopeEditor.Get()) {
    external->SetEmbeddedView(nullptr);
  }
}

TView& TPlexaEditorFrameView::NavigatorPanel() const { return *mpNavigatorPanel; }
TSampleNavigatorView& TPlexaEditorFrameView::SampleNavigator() const { return *mpNavigator; }
TView& TPlexaEditorFrameView::PhraseArea() const { return *mpPhraseArea; }
TView& TPlexaEditorFrameView::EditorRow() const { return *mpEditorRow; }
TView& TPlexaEditorFrameView::CurrentPresetChooser() const {
  return *mChooserPlaces[CurrentTab()];
}

// Looked up on each call, so the current tab, the highlights and the phrase editor flag follow the
// selected instrument. Don't keep the reference across a change of selection.
TVelmoraInstrument& TPlexaEditorFrameView::Instrument() const {
  return SelectedOrFirstInstrument(*mpSong);
}

int32_t TPlexaEditorFrameView::EditorRowMinimumWidth() const {
  // Beside the navigator, whose own width the reserve and the clamp add.
  return mpEditorColumn->MinimumSize().mWidth;
}

// The bar and the editor row lie one above the other, so the wider of the two decides.
int32_t TPlexaEditorFrameView::MinimumEditorWidth() const {
  return std::max(mpGlobalProperties->MinimumWidth(), EditorRowMinimumWidth() + kNavigatorReserve);
}

int32_t TPlexaEditorFrameView::CompactWidth() const { return mpGlobalProperties->MinimumWidth(); }

// The 2 is the divider below the bar. A column minimum of 150, no margins and a bar of 60 give
// 212.
int32_t TPlexaEditorFrameView::CompactHeight() const {
  return mpEditorColumn->MinimumSize().mHeight + mpMainColumn->TopMargin() +
         mpMainColumn->BottomMargin() + mpGlobalProperties->PreferredHeight() + 2;
}

void TPlexaEditorFrameView::DisableEditorToggle() { mpGlobalProperties->DisableEditorToggle(); }

// Only ever lowers the stored width, so that the editor column keeps its minimum. With a frame of
// 900 and a column minimum of 600 the limit is 900 - 600 - 18 = 282, and a stored 300 becomes 282
// if that lies within the navigator's range. In a very narrow frame kMinNavigatorWidth wins and
// the column gets less than its minimum. Returns true if it wrote the width.
bool TPlexaEditorFrameView::ClampNavigatorWidth() {
  TObservableBaseType<int>& width = PlexaViewsHost().SampleNavigatorWidth();
  int32_t limit = Width() - EditorRowMinimumWidth() - 18;
  limit = std::max(std::min(limit, kMaxNavigatorWidth), kMinNavigatorWidth);
  // A width equal to the limit counts as fitting. This ends the recursion: the layout started by
  // the write below finds the value at its limit and carries on.
  if (width.Value() <= limit) return false;
  width = limit;
  return true;
}

// Changes just the stored width; the layout follows from its notification. The window's own limit
// isn't applied here but by ClampNavigatorWidth in the OnResized that results, which may pull the
// width back again.
void TPlexaEditorFrameView::OnSeparatorDragged(int32_t delta) {
  TObservableBaseType<int>& width = PlexaViewsHost().SampleNavigatorWidth();
  width = std::min(std::max(width.Value() + delta, kMinNavigatorWidth), kMaxNavigatorWidth);
}

void TPlexaEditorFrameView::OnResized() {
  // When the clamp wrote a new width, its notification has already led to a layout with that
  // value, so the rest of this call would be repeated work. While the clamp is suspended, a width
  // too large for the frame stays stored.
  if (!mNavigatorClampSuspended && HasSize() && ClampNavigatorWidth()) return;
  // A stored width below the separator's range is repaired; the change
  // notification lays out again.
  TObservableBaseType<int>& width = PlexaViewsHost().SampleNavigatorWidth();
  if (HasSize() && width.Value() < kMinNavigatorWidth) {
    width = kMinNavigatorWidth;
    return;
  }
  // Still needed after the checks above: without a size they are skipped, and a suspended clamp
  // lets a width above the maximum through. This limits the value used for the layout and leaves
  // the stored one alone.
  const int32_t navigator =
      std::min(std::max(width.Value(), kMinNavigatorWidth), kMaxNavigatorWidth);
  mpNavigator->SetLengths(NewFixedLength(navigator), NewGrowingLength());
  const int32_t panel = navigator + mpNavigatorPanel->LeftMargin() + mpNavigatorPanel->RightMargin();
  mpNavigatorPanel->SetLengths(NewFixedLength(panel), NewGrowingLength());
  const int32_t barHeight = mpGlobalProperties->Height() + 2;
  // The handle straddles the divider. A navigator of 200 with margins of 6 makes a panel of 212;
  // the separator then covers 210 to 216, around the 2 pixels of the divider that starts at 212.
  mpSeparator->SetPosition(panel - 2, barHeight);
  mpSeparator->SetSize(6, std::max(0, Height() - barHeight));
  // Comes after the new lengths, so that the column lays out with them, and before the envelope
  // panel is placed, because that reads the rectangles of the views laid out here.
  mpMainColumn->SetSize(Width(), Height());
  if (IsEmbeddedEnvelopeEditorVisible()) PlaceEmbeddedEnvelopeEditor();
}

// The pane number survives while the phrase editor is shown, so hiding the phrase editor leads
// back to the pane used before.
int32_t TPlexaEditorFrameView::CurrentTab() const {
  return IsPhraseEditorVisible() ? int32_t(kTabPhrases) : mActivePane;
}

// A number outside the tabs selects nothing but still closes the envelope panel.
void TPlexaEditorFrameView::SelectTab(int32_t tab) {
  if (tab == kTabPhrases) {
    ShowPhraseEditor();
  } else if (tab > kTabPhrases && tab < kTabCount) {
    ShowPane(tab);
  }
  // A click on a tab always closes the panel.
  HideEmbeddedEnvelopeEditor();
}

bool TPlexaEditorFrameView::IsPhraseEditorVisible() const {
  return Instrument().PhraseEditorVisible();
}

// Writes the flag and leaves the layout to the value that watches it: OnObserved then rearranges
// the column and moves the focus.
void TPlexaEditorFrameView::ShowPhraseEditor() {
  Instrument().PhraseEditorVisible() = true;
  HideEmbeddedEnvelopeEditor();
}

void TPlexaEditorFrameView::HidePhraseEditor() { Instrument().PhraseEditorVisible() = false; }

// The tab must be one of the sample panes, never kTabPhrases, since it is stored as the active
// pane and kTabKeyzones is subtracted from it. A pane without a case of its own is treated as
// Effects.
void TPlexaEditorFrameView::ShowPane(int32_t tab, bool focus) {
  // Stored before the flag is cleared, so that a reader of CurrentTab gets the new tab at once and
  // not the previous pane.
  mActivePane = tab;
  Instrument().PhraseEditorVisible() = false;
  // The body writes the instrument's sample tab.
  const auto pane = TSampleGeneratorView::TPane(tab - kTabKeyzones);
  switch (pane) {
    case TSampleGeneratorView::kKeyzonesPane:
      focus ? mpSampleGenerator->ShowKeyzonesAndFocus() : mpSampleGenerator->ShowKeyzones();
      break;
    case TSampleGeneratorView::kWaveformPane:
      focus ? mpSampleGenerator->ShowWaveformAndFocus() : mpSampleGenerator->ShowWaveform();
      break;
    case TSampleGeneratorView::kModulationPane:
      focus ? mpSampleGenerator->ShowModulationAndFocus() : mpSampleGenerator->ShowModulation();
      break;
    default:
      focus ? mpSampleGenerator->ShowEffectsAndFocus() : mpSampleGenerator->ShowEffects();
      break;
  }
  // The panel stays over the Modulation and Effects pages' upper part.
  if (tab == kTabModulation || tab == kTabEffects) {
    // The two pages give the panel different rectangles, so an open panel is moved to the one now
    // shown. SelectTab closes it afterwards in any case; it stays open for callers that come here
    // directly.
    if (IsEmbeddedEnvelopeEditorVisible()) PlaceEmbeddedEnvelopeEditor();
  } else {
    HideEmbeddedEnvelopeEditor();
  }
}

bool TPlexaEditorFrameView::HasPhrases() const {
  return Instrument().PhraseGenerator().PhraseCount() > 0;
}

bool TPlexaEditorFrameView::HasCustomKeyzones() const {
  return !Instrument().SampleGenerator().SplitMap().HasOneZonePerSample();
}

// One sample with data is enough. An instrument with samples that are all empty counts as having
// none.
bool TPlexaEditorFrameView::HasSampleData() const {
  const TInstrumentSampleGenerator& generator = Instrument().SampleGenerator();
  for (int i = 0; i < generator.SampleCount(); ++i) {
    if (generator.Sample(i)->HasSampleData()) return true;
  }
  return false;
}

// A set beyond the default number counts even if it is neutral; up to that number, a set counts
// once it is no longer neutral.
bool TPlexaEditorFrameView::HasModulation() const {
  const TInstrumentSampleGenerator& generator = Instrument().SampleGenerator();
  if (generator.ModulationSetCount() > DefaultModulationSetCount()) return true;
  for (int i = 0; i < generator.ModulationSetCount(); ++i) {
    if (!generator.ModulationSet(i)->IsNeutral()) return true;
  }
  return false;
}

// The same rule as for the modulation sets, applied to the effect chains.
bool TPlexaEditorFrameView::HasEffects() const {
  const TInstrumentSampleGenerator& generator = Instrument().SampleGenerator();
  if (generator.DeviceChainCount() > DefaultSampleEffectChainCount()) return true;
  for (int i = 0; i < generator.DeviceChainCount(); ++i) {
    if (!generator.SampleDeviceChain(i)->IsNeutral()) return true;
  }
  return false;
}

void TPlexaEditorFrameView::ShowEmbeddedEnvelopeEditor() {
  if (IsEmbeddedEnvelopeEditorVisible()) return;
  // Placed before it is shown, so that it doesn't appear at the rectangle of an earlier page. The
  // focus comes last, as it goes only to shown views. A call while the panel is open returns above
  // and leaves the focus alone.
  PlaceEmbeddedEnvelopeEditor();
  mpEnvelopeEditor->SetVisible(true);
  if (TEnvelopeView* content = mpEnvelopeEditor->ContentEnvelopeView()) SetKeyboardFocus(content, true);
}

void TPlexaEditorFrameView::HideEmbeddedEnvelopeEditor() {
  if (!IsEmbeddedEnvelopeEditorVisible()) return;
  // A hidden editor keeps its content for the next show, not the keys.
  TMainFrameView* mainFrame = MainFrame();
  TFocusRootView* focused = mainFrame ? mainFrame->FocusedView() : nullptr;
  if (IsInSubtree(focused, mpEnvelopeEditor.Get())) ReleaseKeyboardFocus(focused);
  mpEnvelopeEditor->SetVisible(false);
}

bool TPlexaEditorFrameView::IsEmbeddedEnvelopeEditorVisible() const {
  return mpEnvelopeEditor->IsVisible();
}

// Picks the area the panel covers from the current tab, so it must run again whenever the tab or
// the layout changes while the panel is open.
void TPlexaEditorFrameView::PlaceEmbeddedEnvelopeEditor() {
  TRect rect;
  switch (CurrentTab()) {
    case kTabPhrases:
      rect = ShrunkRect(mpPhraseArea->AbsoluteRect(), 6);
      break;
    case kTabModulation:
      rect = mpSampleGenerator->ModulationRowRect();
      break;
    case kTabEffects:
      rect = mpSampleGenerator->EffectsColumnRect();
      break;
    default:
      rect = ShrunkRect(mpSampleGenerator->AbsoluteRect(), 6);
      break;
  }
  const TRect column = mpMainColumn->AbsoluteRect();
  // The rectangles are absolute, while the panel is positioned within the frame that the main
  // column fills. With the column at 10, 20 and the target at 230, 110, the panel goes to 220, 90.
  mpEnvelopeEditor->SetPosition(rect.mX - column.mX, rect.mY - column.mY);
  mpEnvelopeEditor->SetSize(rect.mWidth, rect.mHeight);
}

// Switches between the full and the compact window. The bar and the phrase area are not in the
// list, as they remain in both; the sample body and its divider are left to
// UpdatePhraseEditorLayout, since they also depend on the phrase editor flag.
void TPlexaEditorFrameView::UpdateEditorVisibility() {
  const bool editor = PlexaViewsHost().EditorIsVisible();
  for (TView* view : {static_cast<TView*>(mpNavigatorPanel.Get()),
                      static_cast<TView*>(mpSeparator.Get()), static_cast<TView*>(mpNavigatorDivider.Get()),
                      static_cast<TView*>(mpTabRow.Get()), static_cast<TView*>(mpTabDivider.Get()),
                      static_cast<TView*>(mpStatusView.Get())}) {
    view->SetVisible(editor);
  }
  // Picked up by the next Refresh, which forwards to the phrase editor once.
  mPhraseEditorLayoutPending = true;
  UpdatePhraseEditorLayout();
}

// Shares out the column between sample body and phrase area. With the phrase editor shown the area
// grows over the whole space and the body is hidden; otherwise the area keeps its preferred height
// below the body. The compact window takes the second branch whatever the flag says, with the body
// hidden too and no focus moved.
void TPlexaEditorFrameView::UpdatePhraseEditorLayout(bool focus) {
  const bool editor = PlexaViewsHost().EditorIsVisible();
  if (IsPhraseEditorVisible() && editor) {
    mpSampleGenerator->SetVisible(false);
    mpPhraseDivider->SetVisible(false);
    mpPhraseArea->SetLengths(NewGrowingLength(), NewGrowingLength());
    if (focus) {
      // Laid out first: focus goes only to shown views.
      if (HasSize()) OnResized();
      mpPhraseArea->FocusTarget();
    }
  } else {
    mpPhraseArea->SetLengths(NewGrowingLength(), NewFixedLength(mpPhraseArea->PreferredHeight()));
    mpSampleGenerator->SetVisible(editor);
    mpPhraseDivider->SetVisible(editor);
    if (focus && editor) {
      if (HasSize()) OnResized();
      mpSampleGenerator->FocusActivePane();
    }
  }
}

// Tests the same pair of conditions as UpdatePhraseEditorLayout, as does FocusRootViews; a change
// to one has to be made in the others.
TFocusRootView* TPlexaEditorFrameView::ActiveEditorView() const {
  if (IsPhraseEditorVisible() && PlexaViewsHost().EditorIsVisible()) return mpPhraseArea->TargetView();
  return mpSampleGenerator->ActivePaneView();
}

// The order is navigator, active sample pane, phrase area. The pane's views are left out while the
// phrase editor hides the body. With the envelope panel open the list holds its envelope alone, or
// nothing if it has no content.
TList<TFocusRootView*> TPlexaEditorFrameView::FocusRootViews() const {
  TList<TFocusRootView*> roots;
  // The open panel covers the page: the keys stay with its envelope.
  if (IsEmbeddedEnvelopeEditorVisible()) {
    if (TEnvelopeView* content = mpEnvelopeEditor->ContentEnvelopeView()) roots.Append(content);
    return roots;
  }
  roots = mpNavigator->FocusRoots();
  if (!(IsPhraseEditorVisible() && PlexaViewsHost().EditorIsVisible())) {
    for (TFocusRootView* view : mpSampleGenerator->ActivePaneFocusRoots()) roots.Append(view);
  }
  for (TFocusRootView* view : mpPhraseArea->CandidateTargetViews()) roots.Append(view);
  return roots;
}

void TPlexaEditorFrameView::Refresh() {
  TView::Refresh();
  if (!mPhraseEditorLayoutPending) return;
  // Cleared before the call, so that a request raised during the forwarding is kept for the next
  // Refresh.
  mPhraseEditorLayoutPending = false;
  mpPhraseArea->ForwardToPhraseEditor();
}

void TPlexaEditorFrameView::UpdateTabHighlights() {
  // In tab order, since the loop uses the index as the button number: keyzones come before sample
  // data.
  const bool highlights[kTabCount] = {HasPhrases(), HasCustomKeyzones(), HasSampleData(),
                                      HasModulation(), HasEffects()};
  for (int32_t tab = 0; tab < kTabCount; ++tab) {
    mpTabField->SetButtonHighlighted(tab, highlights[tab]);
  }
}

void TPlexaEditorFrameView::UpdatePresetChooser() {
  mpPresetChoosers->SetCurrentView(mChooserPlaces[CurrentTab()].Get());
}

// Senders are told apart by address, and whatever matches no branch is taken for one of the
// highlight conditions. A newly observed value therefore needs its own branch ahead of the last
// one.
void TPlexaEditorFrameView::OnObserved(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  if (sender == &mpGlobalProperties->SizeChangedBang()) {
    mpGlobalProperties->SetLengths(NewGrowingLength(),
                                   NewFixedLength(mpGlobalProperties->PreferredHeight()));
    OnResized();
    // The compact window's height includes the bar's preferred height, so the window has to follow
    // when the bar changes.
    if (!PlexaViewsHost().EditorIsVisible()) PlexaViewsHost().RefreshCompactWindowSize(*this);
  } else if (sender == &mpPhraseArea->PreferredHeightChanged()) {
    UpdatePhraseEditorLayout();
    if (HasSize()) {
      OnResized();
    } else if (IsEmbeddedEnvelopeEditorVisible()) {
      PlaceEmbeddedEnvelopeEditor();
    }
    // Not while the window switches to compact: the switch sizes it.
    const bool compactShown = !PlexaViewsHost().EditorIsVisible() && !mpStatusView->IsVisible();
    // The status view tells how far a switch has got. If the host already reports compact while
    // the status view is still visible, UpdateEditorVisibility hasn't run yet and the window is
    // left alone.
    if (compactShown) PlexaViewsHost().RefreshCompactWindowSize(*this);
  } else if (sender == mpTabPoll) {
    // The tab value covers both a change of pane and a change of the phrase editor flag, as
    // CurrentTab depends on both.
    UpdatePresetChooser();
  } else if (sender == mpPhraseEditorPoll) {
    // The panel goes first so that the focus lands on the phrase area.
    HideEmbeddedEnvelopeEditor();
    UpdatePhraseEditorLayout(true);
  } else if (sender == &PlexaViewsHost().SampleNavigatorWidth()) {
    if (HasSize()) OnResized();
  } else if (sender == &PlexaViewsHost().EditorIsVisible()) {
    UpdateEditorVisibility();
    HideEmbeddedEnvelopeEditor();
  } else {
    UpdateTabHighlights();
  }
}

}  // namespace velmora
