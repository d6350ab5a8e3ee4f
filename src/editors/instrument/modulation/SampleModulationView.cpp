/*
 * Lays out and runs the modulation editor: a device list, a column of target and filter controls,
 * and one page per instrument with input sliders and the device chain. The current target is the
 * shared state; buttons write it through linked values, and the pages and chain views observe it
 * to pick what they show. Instrument events keep the pages in step with the song, while Refresh
 * brings the selected instrument's page to the front and points the device list at its chain.
 * Pages hold the editor weakly and are told to forget it before it goes.
 */
#include "editors/instrument/modulation/SampleModulationView.h"

#include <algorithm>

#include "dsp/library/filters/FilterBank2Texts.h"
#include "dsp/library/filters/FilterBank3.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/DevicePopUpMenus.h"
#include "editors/instrument/DeviceListWidth.h"
#include "editors/instrument/modulation/SampleCompatibilityModulationDeviceView.h"
#include "foundation/product/ProductMacros.h"
#include "foundation/system/Messages.h"
#include "gui/platform/surface/Surface.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/Button.h"
#include "gui/views/DynamicLayoutView.h"
#include "gui/views/FocusRootView.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/ResizeSeparator.h"
#include "gui/views/SwitchableView.h"
#include "gui/widgets/SwitchButton.h"
#include "model/devices/FilterDeviceFactory.h"
#include "model/instrument/InstrumentSampleGenerator.h"
#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/VelmoraSong.h"

namespace velmora {

namespace {

using TTypes = TInstrumentTypes;

// Look 3 draws no bar: the open list's edge is its panel's.
constexpr TResizeSeparatorLook kOpenModulationListSeparator = TResizeSeparatorLook(3);
// Also the fixed width of the whole target column, so the upgrade button and the filter menu share
// it.
constexpr int32_t kTargetButtonWidth = 98;
constexpr int32_t kTargetButtonHeight = 20;

// Null for an instrument of another kind; AddSetView then makes no page for it.
TVelmoraInstrument* SongInstrumentAt(const TVelmoraSong& song, int index) {
  return dynamic_cast<TVelmoraInstrument*>(song.Instrument(index));
}

// The targets that depend on a filter: their buttons are disabled without one, and
// LeaveFilterTargetsWithoutFilter moves away from them.
bool IsFilterTarget(int target) {
  return target == TTypes::kCutoff || target == TTypes::kResonance || target == TTypes::kDrive;
}

TString TargetName(int target) { return TString(TTypes::kModulationTargetNames[target]); }

// The target buttons' linked values: on for the current target, and a
// write of either state makes the button's target current.
template <int kTarget>
bool IsCurrentTarget(TSampleModulationView* editor) {
  return editor->CurrentTargetIndex() == kTarget;
}

template <int kTarget>
void MakeCurrentTarget(TSampleModulationView* editor, const bool&) {
  editor->SetCurrentTarget(kTarget);
}

// Holds plain function pointers, so that the constructor's loop can choose at run time among
// functions whose target is fixed at compile time.
struct TTargetLink {
  bool (*mGetter)(TSampleModulationView*);
  void (*mSetter)(TSampleModulationView*, const bool&);
};

// Indexed by target: entry i must carry the functions for target i, and there must be one for each
// target button the constructor makes.
constexpr TTargetLink kTargetLinks[] = {
    {&IsCurrentTarget<0>, &MakeCurrentTarget<0>}, {&IsCurrentTarget<1>, &MakeCurrentTarget<1>},
    {&IsCurrentTarget<2>, &MakeCurrentTarget<2>}, {&IsCurrentTarget<3>, &MakeCurrentTarget<3>},
    {&IsCurrentTarget<4>, &MakeCurrentTarget<4>}, {&IsCurrentTarget<5>, &MakeCurrentTarget<5>},
};

// Free functions in the form the linked getters and setters call, each passing on to the editor's
// method.
int FilterTypeOfEditor(TSampleModulationView* editor) { return editor->SelectedFilterType(); }

void SetFilterTypeOfEditor(TSampleModulationView* editor, const int& value) {
  editor->SetSelectedFilterType(value);
}

int FilterBankVersionOfEditor(TSampleModulationView* editor) {
  return editor->SelectedFilterBankVersion();
}

}  // namespace

// ---- chain

TSampleModulationChainView::TSampleModulationChainView(TSampleModulationView* editor,
                                                       TSampleModulationSet* set)
    : TFilterDeviceChainView(set), mpEditor(editor), mpSet(set) {
  SetPresetTypeName(TString(u"Modulation Set"));
  HideFixedFirstDevice();
  // The set keeps a target of its own, which decides where dropped and inserted devices go, so it
  // has to agree with the editor from the start.
  set->SetSelectedTarget(editor->CurrentTargetIndex());
  // Called here because a base class constructor cannot reach this class's ShowsDevice, and that
  // method needs mpEditor.
  Relayout();
  editor->CurrentTarget().AddObserver(this, &TSampleModulationChainView::OnTargetChanged);
}

TSampleModulationChainView::~TSampleModulationChainView() { ForgetEditor(); }

// Run by the destructor and, through the set view, when the editor itself goes away. Clearing the
// pointer makes a second call harmless.
void TSampleModulationChainView::ForgetEditor() {
  if (TSampleModulationView* editor = mpEditor.Get()) {
    editor->CurrentTarget().RemoveObserverObject(this);
  }
  mpEditor = nullptr;
}

// The set takes the new target before the layout is redone, so that the visible chain and the
// place for new devices change together.
void TSampleModulationChainView::OnTargetChanged(TObservable*, TNotificationKind kind) {
  const TSampleModulationView* editor = mpEditor.Get();
  if (kind != kNotifyAfterChange || !editor) return;
  mpSet->SetSelectedTarget(editor->CurrentTargetIndex());
  Relayout();
}

bool TSampleModulationChainView::WantsFocusOnClick(int32_t x, int32_t y, int32_t flags) const {
  // The qualified call goes straight to TFocusRootView, past whatever TFilterDeviceChainView would
  // answer.
  return TFocusRootView::WantsFocusOnClick(x, y, flags);
}

// One set holds the devices of all targets, and this filter makes the view show a single chain of
// them. Devices of another kind, or a lost editor, hide the device.
bool TSampleModulationChainView::ShowsDevice(const TFilterDevice* device) const {
  const auto* modulation = dynamic_cast<const TSampleModulationDevice*>(device);
  const TSampleModulationView* editor = mpEditor.Get();
  return modulation && editor && modulation->TargetKind() == editor->CurrentTargetIndex();
}

void TSampleModulationChainView::DropNewDevice(
    TFilterDevice* device, const TNewFilterDeviceDragContent::TPresetReference& preset,
    int32_t index) {
  // A device the set refuses is dropped without a message, unlike in InsertDeviceFromList, which
  // tells the reason.
  if (!device || !mpSet->AcceptsDevice(device)) return;
  if (auto* modulation = dynamic_cast<TSampleModulationDevice*>(device)) {
    // Given its target before the base class inserts it; otherwise the device would not belong to
    // the chain it was dropped on.
    modulation->TargetAssigned(mpSet->SelectedTarget());
  }
  TFilterDeviceChainView::DropNewDevice(device, preset, index);
}

// ---- set view

TSampleModulationSetView::TSampleModulationSetView(TVelmoraInstrument* instrument,
                                                   TSampleModulationView* editor)
    : mpRow(new TDynamicRowLayoutView()), mpEditor(editor), mpInstrument(instrument) {
  mpRow->SetSpacing(4);
  AddChild(mpRow);
  TInstrumentSampleGenerator& generator = instrument->SampleGenerator();
  // Without a selected set the page stays empty until OnSelectedSetChanged builds its contents.
  if (TSampleModulationSet* set = generator.SelectedModulationSet()) {
    CreateInputSliders(set);
    CreateChainView(set);
  }
  editor->CurrentTarget().AddObserver(this, &TSampleModulationSetView::OnTargetChanged);
  generator.SelectedModulationSetBang().AddObserver(this,
                                                    &TSampleModulationSetView::OnSelectedSetChanged);
}

TSampleModulationSetView::~TSampleModulationSetView() {
  ForgetEditor();
  if (TVelmoraInstrument* instrument = mpInstrument.Get()) {
    instrument->SampleGenerator().SelectedModulationSetBang().RemoveObserverObject(this);
  }
}

// Called from this view's destructor and from the editor's. The chain view observes the editor on
// its own, so it has to be told as well.
void TSampleModulationSetView::ForgetEditor() {
  if (TSampleModulationView* editor = mpEditor.Get()) {
    editor->CurrentTarget().RemoveObserverObject(this);
  }
  mpEditor = nullptr;
  if (mpChainView) mpChainView->ForgetEditor();
}

// Null for a target out of range and for a set without a mixer device, so callers must test the
// result.
TFilterDeviceSlider* TSampleModulationSetView::InputSlider(int target) const {
  return target >= 0 && target < int(mSliders.size()) ? mSliders[size_t(target)].Get() : nullptr;
}

// Makes the sliders of all targets at once and shows only the current one, so that a change of
// target merely switches visibility.
void TSampleModulationSetView::CreateInputSliders(TSampleModulationSet* set) {
  mpSliderRow = new TDynamicRowLayoutView();
  mpSliderRow->SetBackgroundStyle(6);
  mpSliderRow->SetMargin(4);
  const TSampleMixerModulationDevice* mixer = set->MixerDevice();
  for (int target = 0; target < TTypes::kModulationTargetCount; ++target) {
    // Cleared also when there is no mixer, so that no slider of an earlier set stays in the array.
    mSliders[size_t(target)] = nullptr;
    if (!mixer) continue;
    TPtr<TFilterDeviceSlider> slider(new TFilterDeviceSlider(mixer->DomainParameter(target), 1));
    slider->SetNameWidth(34);
    slider->SetSliderLength(100);
    slider->SetValueWidth(34);
    slider->SetLabel(TString(u"Input"));
    TString name = TargetName(target);
    slider->SetToolTip(ExpandProductMacros(TString::Format(
        TString(u"Set the initial value for the %s modulation chain."), name.ToLower())));
    mpSliderRow->AddChild(FixedSized(slider, 34, 136));
    mSliders[size_t(target)] = slider;
  }
  ShowCurrentSlider();
  FitToContent(*mpSliderRow);
  // The sliders go in front of the chain view. While a set is being replaced the old chain view is
  // still in the row, and taking its index puts the new sliders before it.
  const int at = mpChainView ? mpRow->Children().IndexOf(TPtr<TView>(mpChainView.Get())) : mpRow->Children().Count();
  mpRow->InsertChild(mpSliderRow, std::max(at, 0));
}

void TSampleModulationSetView::CreateChainView(TSampleModulationSet* set) {
  TSampleModulationView* editor = mpEditor.Get();
  // After ForgetEditor no chain can be built, since the chain view takes its target from the
  // editor.
  if (!editor) return;
  mpChainView = new TSampleModulationChainView(editor, set);
  mpChainView->SetLeftMargin(0);
  set->SetSelectedTarget(editor->CurrentTargetIndex());
  mpChainView->SetLengths(NewGrowingLength(), NewGrowingLength());
  mpChainView->SetDeviceSpacing(6);
  // Right behind the sliders, or at the end of the row when there are none.
  const int at = mpSliderRow ? mpRow->Children().IndexOf(TPtr<TView>(mpSliderRow.Get())) + 1 : mpRow->Children().Count();
  mpRow->InsertChild(mpChainView, at);
}

void TSampleModulationSetView::ShowCurrentSlider() {
  const TSampleModulationView* editor = mpEditor.Get();
  // Falls back to Volume once the editor is gone.
  const int current = editor ? editor->CurrentTargetIndex() : TTypes::kVolume;
  for (int target = 0; target < TTypes::kModulationTargetCount; ++target) {
    if (TFilterDeviceSlider* slider = InputSlider(target)) slider->SetVisible(target == current);
  }
}

void TSampleModulationSetView::OnTargetChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) ShowCurrentSlider();
}

// Sliders and chain view are tied to one set, so both are thrown away and rebuilt. Each is taken
// out of the row before its pointer is cleared. With no set selected the row is left empty, and
// the editor's Refresh later links the device list to the new chain view.
void TSampleModulationSetView::OnSelectedSetChanged(TObservable*, TNotificationKind kind) {
  TVelmoraInstrument* instrument = mpInstrument.Get();
  if (kind != kNotifyAfterChange || !instrument) return;
  TSampleModulationSet* set = instrument->SampleGenerator().SelectedModulationSet();
  if (mpSliderRow) mpRow->RemoveChild(mpSliderRow.Get());
  mpSliderRow = nullptr;
  mSliders = {};
  if (set) CreateInputSliders(set);
  if (mpChainView) mpRow->RemoveChild(mpChainView.Get());
  mpChainView = nullptr;
  if (set) CreateChainView(set);
  // The page's own size has not changed, so the row is handed its size again for the new children.
  OnResized();
}

void TSampleModulationSetView::OnResized() { mpRow->SetSize(Width(), Height()); }

// ---- editor

TSampleModulationView::TSampleModulationView(TVelmoraSong* song)
    : mpSetViewRow(new TDynamicRowLayoutView()),
      mpSetViews(new TSwitchableView()),
      mSetViews(*mpSetViews),
      mpDeviceListRow(new TDynamicRowLayoutView()),
      mpSeparator(new TResizeSeparator(kOpenModulationListSeparator)),
      mpTargetColumn(new TDynamicColumnLayoutView()),
      mpRoot(new TDynamicRowLayoutView()),
      mpSong(song) {
  mpRoot->SetVerticalAlignment(kLayoutAlignStart);
  mpDeviceList = new TFilterDeviceListView(TString(u"Modulation"), nullptr, nullptr, true);
  mpDeviceList->SetTitle(ExpandProductMacros(TString(u"Modulation Set List")));
  mpDeviceList->SetSelectionCallback([this](const TFilterDeviceListView::TDeviceChoice& choice) {
    InsertDeviceFromList(choice.mDeviceInfo);
  });
  mpDeviceList->SetLengths(NewGrowingLength(), NewGrowingLength());
  mpDeviceListRow->SetMargin(4);
  mpDeviceListRow->SetBackgroundStyle(2);
  mpDeviceListRow->AddChild(mpDeviceList);
  mpSeparator->UseThinLine();
  mpSeparator->SetLengths(NewFixedLength(6), NewGrowingLength());
  mpSeparator->SetDragHandler([this](int32_t delta, int32_t, int32_t) { OnListResized(delta); });
  // All buttons are made in one pass, indexed by target, and placed further down in two groups
  // with the filter controls between them.
  for (int target = 0; target < kTargetCount; ++target) {
    // The button keeps no state of its own: it reads whether its target is current and makes it
    // current when written. That way exactly the current target's button is on, without any code
    // to switch off the others.
    TValue<bool>* value = new TLinkedViewValue<bool>(
        this, TLinkedGetter<bool>(this, kTargetLinks[target].mGetter),
        TLinkedSetter<bool>(this, kTargetLinks[target].mSetter));
    TPtr<TSwitchButton<bool>> button(new TSwitchButton<bool>(*value, kSwitchIconRounded));
    button->SetTexts(TargetName(target), TargetName(target));
    // Asked through a callback, so the buttons follow the filter type without being updated by
    // hand.
    if (IsFilterTarget(target)) button->SetEnabledCallback([this] { return HasFilter(); });
    mTargetButtons[size_t(target)] = FixedSized(button, kTargetButtonWidth, kTargetButtonHeight);
  }
  // Relies on the targets from Volume to Pitch having consecutive values; the filter loop below
  // needs the same from Cutoff to Drive.
  for (int target = TTypes::kVolume; target <= TTypes::kPitch; ++target) {
    mpTargetColumn->AddChild(mTargetButtons[size_t(target)]);
  }
  // Takes up the spare height, which pushes the filter controls and their targets to the bottom of
  // the column.
  mpTargetColumn->AddChild(TPtr<TView>(new TDynamicLayoutView::TVerticalSpring()));
  mpUpgradeButton = new TButton();
  mpUpgradeButton->SetCaption(ExpandProductMacros(TString(u"Upgrade Filters")));
  mpUpgradeButton->SetToolTip(ExpandProductMacros(TString(
      u"The modulation set is using old, deprecated filters. Click to enable the most recent ones.")));
  mpUpgradeButton->SetClickedCallback([this] { UpgradeFilters(); });
  // Hidden until UpdateFilterControls, near the end of the constructor, has looked at the selected
  // set's bank.
  mpUpgradeButton->SetVisible(false);
  mpTargetColumn->AddChild(FixedSized(mpUpgradeButton, kTargetButtonWidth, kTargetButtonHeight));
  // Linked to the selected set rather than to one fixed set, so the menu follows the selection.
  // Choosing an entry goes through SetSelectedFilterType, which also leaves a target that has lost
  // its filter.
  mpFilterPopUp = new TFilterBankPopUpMenu(
      new TLinkedViewValue<int>(this, TLinkedGetter<int>(this, &FilterTypeOfEditor),
                                TLinkedSetter<int>(this, &SetFilterTypeOfEditor)),
      TFilterBankPopUpMenu::kNewestBank);
  mpTargetColumn->AddChild(FixedSized(mpFilterPopUp, kTargetButtonWidth, 18));
  for (int target = TTypes::kCutoff; target <= TTypes::kDrive; ++target) {
    mpTargetColumn->AddChild(mTargetButtons[size_t(target)]);
  }
  FitToContent(*mpTargetColumn);
  mpTargetColumn->SetLengths(NewFixedLength(kTargetButtonWidth),
                             NewGrowingLength());
  mpRoot->AddChild(mpDeviceListRow);
  mpRoot->AddChild(mpSeparator);
  mpRoot->AddChild(mpTargetColumn);
  mpRoot->AddChild(FixedSized(TPtr<TView>(new TView()), 6, 6));
  mpSetViews->SetLengths(NewGrowingLength(), NewGrowingLength(kMinPagesHeight));
  mpSetViewRow->AddChild(mpSetViews);
  mpSetViewRow->SetLengths(NewGrowingLength(), NewGrowingLength(kMinPagesHeight));
  mpRoot->AddChild(mpSetViewRow);
  AddChild(mpRoot);
  ApplyListWidth();
  SetSizeFromSize(mpRoot->MinimumSize());
  // Pages for the instruments that exist already; later ones come through the added event. A page
  // sits at its instrument's index, and CurrentSetView counts on that.
  for (int i = 0; i < song->InstrumentCount(); ++i) AddSetView(i);
  song->InstrumentAddedObservable().AddObserver(this, &TSampleModulationView::OnInstrumentAdded);
  song->InstrumentRemovedObservable().AddObserver(this, &TSampleModulationView::OnInstrumentRemoved);
  song->InstrumentsSwappedObservable().AddObserver(this,
                                                   &TSampleModulationView::OnInstrumentsSwapped);
  song->SelectedModulationSetBang().AddObserver(this, &TSampleModulationView::OnSelectedSetChanged);
  // The selected set's filter, watched through the selection.
  auto* filterType = new TConstLinkedViewValue<int>(this, TLinkedGetter<int>(this, &FilterTypeOfEditor));
  filterType->AddObserver(this, &TSampleModulationView::OnFilterTypeChanged);
  auto* bankVersion =
      new TConstLinkedViewValue<int>(this, TLinkedGetter<int>(this, &FilterBankVersionOfEditor));
  bankVersion->AddObserver(this, &TSampleModulationView::OnFilterBankVersionChanged);
  StartFrameTimer(1);
  // Observers report changes only, so the starting state is applied by hand here and in the calls
  // below.
  mpRoot->SetVisible(SelectedSet() != nullptr);
  UpdateFilterControls();
  UpdateFilterTargetNames();
  Refresh();
}

TSampleModulationView::~TSampleModulationView() {
  // The pages outlive this editor in the view tree's teardown.
  for (const TPtr<TSampleModulationSetView>& setView : mSetViews.List()) setView->ForgetEditor();
  mpSong->InstrumentAddedObservable().RemoveObserverObject(this);
  mpSong->InstrumentRemovedObservable().RemoveObserverObject(this);
  mpSong->InstrumentsSwappedObservable().RemoveObserverObject(this);
  mpSong->SelectedModulationSetBang().RemoveObserverObject(this);
}

TView& TSampleModulationView::Root() const { return *mpRoot; }

// Ignores values out of range, which keeps the current target usable as an index into the button,
// slider and name tables. Buttons, chain views, sliders and the preview follow the observable, so
// no one else has to be told.
void TSampleModulationView::SetCurrentTarget(int target) {
  if (target < 0 || target >= kTargetCount) return;
  mCurrentTarget.SetValue(target);
}

bool TSampleModulationView::IsTargetActive(int target) const {
  return target >= 0 && target < kTargetCount && mActiveTargets[size_t(target)];
}

// ---- set views

void TSampleModulationView::AddSetView(int index) {
  // The new page goes in at the instrument's index and moves later pages up, as the song's own
  // list does.
  if (TVelmoraInstrument* instrument = SongInstrumentAt(*mpSong, index)) {
    mSetViews.Insert(TPtr<TSampleModulationSetView>(new TSampleModulationSetView(instrument, this)),
                     index);
  }
}

void TSampleModulationView::OnInstrumentAdded(TObservable* sender, TNotificationKind kind) {
  // The notification's sender is the event itself and carries the index; a sender of another type
  // is ignored.
  const auto* event = dynamic_cast<TDocumentListNodeEvent*>(sender);
  if (kind == kNotifyAfterChange && event) AddSetView(event->Index());
}

void TSampleModulationView::OnInstrumentRemoved(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListNodeEvent*>(sender);
  if (kind == kNotifyAfterChange && event) mSetViews.Remove(event->Index());
}

// Swaps the pages along with the instruments, so that each keeps its sliders and chain view
// instead of being rebuilt.
void TSampleModulationView::OnInstrumentsSwapped(TObservable* sender, TNotificationKind kind) {
  const auto* event = dynamic_cast<TDocumentListElementsSwappedObservable*>(sender);
  if (kind == kNotifyAfterChange && event) mSetViews.Swap(event->First(), event->Second());
}

void TSampleModulationView::OnSelectedSetChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  // Without a set the whole editor content is hidden and only the background remains.
  mpRoot->SetVisible(SelectedSet() != nullptr);
  // Updates the highlights at once instead of leaving those of the old set until the next timer
  // tick.
  UpdateTargetActivity();
}

// Found through the selected instrument, so until the next Refresh it can differ from the page
// that mpSetViews shows.
TSampleModulationSetView* TSampleModulationView::CurrentSetView() const {
  return mSetViews.At(mpSong->SelectedInstrumentIndex());
}

TSampleModulationChainView* TSampleModulationView::CurrentChainView() const {
  const TSampleModulationSetView* setView = CurrentSetView();
  return setView ? setView->ChainView() : nullptr;
}

// Empty while there is no chain view, because the device list has nothing to insert into then. The
// list comes first, then the chain.
TList<TFocusRootView*> TSampleModulationView::FocusableViews() const {
  TList<TFocusRootView*> views;
  if (TSampleModulationChainView* chainView = CurrentChainView()) {
    views.Append(mpDeviceList.Get());
    views.Append(chainView);
  }
  return views;
}

// ---- filter

TSampleModulationSet* TSampleModulationView::SelectedSet() const {
  const auto* instrument = dynamic_cast<const TVelmoraInstrument*>(mpSong->SelectedInstrument());
  return instrument ? instrument->SampleGenerator().SelectedModulationSet() : nullptr;
}

int TSampleModulationView::SelectedFilterType() const {
  const TSampleModulationSet* set = SelectedSet();
  return set ? set->FilterType() : 0;
}

int TSampleModulationView::SelectedFilterBankVersion() const {
  const TSampleModulationSet* set = SelectedSet();
  // Without a set the newest bank is assumed, which keeps the upgrade button hidden and the Drive
  // button visible.
  return set ? set->FilterBankVersion() : TFilterBankPopUpMenu::kNewestBank;
}

// Without a filter the buttons of these targets are disabled, so staying on one would leave a
// chain open that no enabled button stands for. Volume does not depend on a filter.
void TSampleModulationView::LeaveFilterTargetsWithoutFilter() {
  if (!HasFilter() && IsFilterTarget(CurrentTargetIndex())) SetCurrentTarget(TTypes::kVolume);
}

void TSampleModulationView::SetSelectedFilterType(int value) {
  TSampleModulationSet* set = SelectedSet();
  if (!set) return;
  // Written first, so that the check below judges the new type.
  set->FilterTypeObservable().SetValue(value);
  LeaveFilterTargetsWithoutFilter();
}

void TSampleModulationView::OnFilterTypeChanged(TObservable*, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateFilterTargetNames();
}

void TSampleModulationView::OnFilterBankVersionChanged(TObservable*, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  // A bank change affects both which controls are visible and what they are called, while a change
  // of type alone affects only the names.
  UpdateFilterControls();
  UpdateFilterTargetNames();
}

// An older bank brings up the upgrade button and hides Drive, which is offered with the newest
// bank only.
void TSampleModulationView::UpdateFilterControls() {
  const int version = SelectedFilterBankVersion();
  mpFilterPopUp->SetFilterBank(version);
  mpUpgradeButton->SetVisible(version < TFilterBankPopUpMenu::kNewestBank);
  mTargetButtons[TTypes::kDrive]->SetVisible(version == TFilterBankPopUpMenu::kNewestBank);
}

// Bank 1 uses the fixed target names; later banks name the two parameters after the filter type,
// so the texts must be set again whenever type or bank changes.
void TSampleModulationView::UpdateFilterTargetNames() {
  const int version = SelectedFilterBankVersion();
  const int type = SelectedFilterType();
  TString cutoff;
  TString resonance;
  if (version == 1) {
    cutoff = TargetName(TTypes::kCutoff);
    resonance = TargetName(TTypes::kResonance);
  } else if (version == 2) {
    cutoff = FilterBank2CutoffParameterName(type);
    resonance = FilterBank2ResonanceParameterName(type);
  } else {
    cutoff = FilterBank3CutoffParameterName(type);
    resonance = FilterBank3ResonanceParameterName(type);
  }
  // The same text is given for the on and the off state.
  mTargetButtons[TTypes::kCutoff]->SetTexts(cutoff, cutoff);
  mTargetButtons[TTypes::kResonance]->SetTexts(resonance, resonance);
}

// Upgrades all sets of the selected instrument, not just the selected one. The controls follow by
// themselves through OnFilterBankVersionChanged.
void TSampleModulationView::UpgradeFilters() {
  const auto* instrument = dynamic_cast<const TVelmoraInstrument*>(mpSong->SelectedInstrument());
  if (!instrument || !SelectedSet()) return;
  const TInstrumentSampleGenerator& generator = instrument->SampleGenerator();
  for (int i = 0; i < generator.ModulationSetCount(); ++i) {
    generator.ModulationSet(i)->UpgradeModulationFilters();
  }
}

// ---- devices

void TSampleModulationView::ShowDevice(const TFilterDevice* device) {
  // Brings the selected instrument's page forward first, so that the chain scrolled below is the
  // one on screen.
  Refresh();
  const auto* modulation = dynamic_cast<const TSampleModulationDevice*>(device);
  if (!modulation || modulation->TargetKind() == TTypes::kNoTarget) return;
  // Must come before scrolling: the chain view lays itself out for the new target in its observer,
  // and until then the device may be hidden.
  SetCurrentTarget(modulation->TargetKind());
  if (TSampleModulationChainView* chainView = CurrentChainView()) {
    chainView->ScrollToDevice(device, true);
  }
}

// Asks first and changes nothing when the user declines; the false result tells the caller to give
// up the insertion.
bool TSampleModulationView::UpgradeCompatibilityDevices(TSampleModulationSet& set) {
  const TString text = ExpandProductMacros(
      TString(u"This instrument contains deprecated modulation devices. To add a new device, the "
              u"old devices must first be upgraded. ") +
      TSampleCompatibilityModulationDevice::ModulationUpgradeMessage());
  if (!ConfirmModulationUpgrade(text, ExpandProductMacros(TString(u"Modulation upgrade")))) {
    return false;
  }
  set.UpgradeModulationDevices();
  return true;
}

// Creates the device, offers an upgrade if old devices stand in the way, then inserts it into the
// chain of the set's selected target or explains why that fails.
void TSampleModulationView::InsertDeviceFromList(const TFilterDeviceFactory::TDeviceInfo& info) {
  TSampleModulationChainView* chainView = CurrentChainView();
  TFilterDeviceFactory* factory = TFilterDeviceFactory::Instance();
  if (!chainView || !factory) return;
  TSampleModulationSet& set = *chainView->Set();
  // The TPtr keeps the new device through the early returns; the raw pointer below is only a typed
  // view of it.
  const TPtr<TFilterDevice> created = factory->CreateDevice(info.mCategory, info.mDisplayName, false);
  auto* device = dynamic_cast<TSampleModulationDevice*>(created.Get());
  if (!device) {
    ShowMessage(ExpandProductMacros(TString(u"Inserting device failed: Failed to create device.")),
                kWarningMessage);
    return;
  }
  // The order of the tests matters: the question appears only when the set has old devices and the
  // new one is not itself of type "Modulation". Declining ends quietly, as it is the user's own
  // choice.
  if (set.HasCompatibilityDevices() && device->DeviceTypeName() != TString(u"Modulation") &&
      !UpgradeCompatibilityDevices(set)) {
    return;
  }
  if (set.AcceptsDevice(device)) {
    set.InsertDeviceForTarget(device, set.SelectedTarget());
    // Selected and scrolled to, so that the new device can be seen even in a long chain.
    set.SelectDevice(device);
    chainView->ScrollToDevice(device, true);
    return;
  }
  TString reason;
  // Called for the reason text alone, since AcceptsDevice has already refused the device. An empty
  // text is replaced so that the message does not end after the colon.
  set.CanInsertDevice(device, set.SelectedTarget(), &reason);
  if (reason.IsEmpty()) reason = TString(u"Unknown reason.");
  ShowMessage(TString::Format(ExpandProductMacros(TString(u"Inserting device failed: %s")), reason),
              kWarningMessage);
}

// ---- list width

void TSampleModulationView::ApplyListWidth() {
  TDeviceListWidth::Apply(mListWidth.Value(), *mpDeviceListRow, *mpSeparator);
}

void TSampleModulationView::OnListResized(int32_t delta) {
  // A hidden row counts as not shown even if the list itself would be; Dragged needs to know this
  // to turn the movement into a width.
  const bool shown = mpDeviceList->IsShownInTree() && mpDeviceListRow->IsVisible();
  const int32_t width = TDeviceListWidth::Dragged(mListWidth.Value(), delta, shown);
  // Many small drags leave the width unchanged; stopping here avoids storing it and laying out
  // again.
  if (width == mListWidth.Value()) return;
  mListWidth.SetValue(width);
  ApplyListWidth();
}

// ---- activity

void TSampleModulationView::UpdateTargetActivity() {
  // Starts with all targets inactive, so a missing set clears all highlights.
  std::array<bool, kTargetCount> active{};
  if (const TSampleModulationSet* set = SelectedSet()) {
    for (int i = 0; i < set->DeviceCount(); ++i) {
      const auto* device = dynamic_cast<const TSampleModulationDevice*>(set->Device(i));
      const int target = device ? device->TargetKind() : TTypes::kNoTarget;
      // One active device is enough for its target: a chain of three devices with two switched off
      // still counts as active. The range check keeps devices without a valid target out of the
      // array.
      if (device && device->IsActive() && target >= 0 && target < kTargetCount) {
        active[size_t(target)] = true;
      }
    }
  }
  // This runs on each timer tick, so observers and buttons are left alone unless something
  // changed.
  if (active == mActiveTargets) return;
  // The two notifications must enclose the assignment, so that observers can read the old state
  // before it and the new one after.
  mActivityBang.NotifyBeforeChange();
  mActiveTargets = active;
  mActivityBang.NotifyAfterChange();
  for (int target = 0; target < kTargetCount; ++target) {
    mTargetButtons[size_t(target)]->SetHighlighted(mActiveTargets[size_t(target)]);
  }
}

// Nothing here observes whether a device is switched on or off, so the state is polled, and only
// while the editor is on screen.
void TSampleModulationView::OnTimer() {
  if (IsShownInTree()) UpdateTargetActivity();
}

// Brings the visible page, the device list and the highlights in line with the selection. It does
// its work only where something differs, so calling it repeatedly costs little.
void TSampleModulationView::Refresh() {
  TSampleModulationSetView* setView = CurrentSetView();
  bool hadFocus = false;
  if (setView && mpSetViews->CurrentView() != setView) {
    const auto* old = dynamic_cast<TSampleModulationSetView*>(mpSetViews->CurrentView());
    const TSampleModulationChainView* oldChain = old ? old->ChainView() : nullptr;
    // Asked before the page is switched, while the old chain view can still have the focus. The
    // new chain view gets it further down, so typing goes on in the instrument now shown.
    hadFocus = oldChain && HasKeyboardFocus(oldChain);
    mpSetViews->SetCurrentView(setView);
    // The instrument just brought forward may have no filter although a filter target is current.
    LeaveFilterTargetsWithoutFilter();
  }
  // The set view rebuilds its chain view with the selected set: the list
  // follows it too.
  TSampleModulationChainView* chainView = CurrentChainView();
  // Differs after a change of instrument and also after a change of set within one instrument,
  // because the page makes a new chain view then.
  if (chainView && mpDeviceList->TargetChainView() != chainView) {
    mpDeviceList->SetTargetWeakRef(chainView);
    chainView->SetOwnerView(mpDeviceList.Get());
    if (hadFocus) GrabKeyboardFocus(chainView);
  }
  UpdateTargetActivity();
}

// Paints only the background; the child views draw the rest. While mpRoot is hidden for lack of a
// set, this fill is all that shows.
void TSampleModulationView::Draw(TSurface& surface) {
  if (HasSize()) surface.FillRect(AbsoluteRect(), MainThemeColor(TSkinColors::kBodyBack), 1.0f);
}

void TSampleModulationView::OnResized() { mpRoot->SetSize(Width(), Height()); }

}  // namespace velmora
