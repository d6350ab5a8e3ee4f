/*
 * Builds the editor of a Kovvel device: a panel of macro knobs, a list of the selected macro's
 * mappings and, in edit mode, the device's inner chain beside them. The device's mSelectedMacro
 * drives the mapping, with -1 for no macro: a knob's map button writes it, the device view then
 * begins or ends the macro mapping, and the list shows that macro's rows. A parameter picked in
 * the mapping frame returns through OnFrameChanged as a new mapping, and the macro's insert
 * notification then updates the rows, the knob and the frames. Several views can show one device,
 * so handlers check who owns the mapping before they begin, extend or end it.
 */
#include "editors/device_editors/KovvelDeviceEditors.h"

#include <algorithm>

#include "devices/registry/meta/KovvelDevice.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "editors/device_editors/DeviceEditorWidgets.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/BitmapView.h"
#include "gui/views/Button.h"
#include "gui/views/LengthPolicies.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/ScrollerView.h"
#include "gui/views/SizePolicy.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextField.h"
#include "gui/views/TextView.h"
#include "gui/widgets/RackContentView.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/TextLinkView.h"
#include "gui/widgets/ValueField.h"
#include "model/devices/ParameterConverters.h"

namespace velmora {

namespace {

// The device whose view starts a mapping now: its other views ignore the
// mode change that ends the mapping in force, or they would end the new one.
thread_local const TKovvelDevice* tStartingDevice = nullptr;
// The view whose map button selects a macro now: it owns the new mapping,
// not whichever shown view of the device hears the change last.
thread_local const TKovvelDeviceView* tSelectingView = nullptr;

constexpr int32_t kPanelHeight = 90;
constexpr int32_t kIconButtonSize = 18;
constexpr int32_t kRowHeight = 18;
// Taken off the panel width to get the header width handed to InitFrame and LayoutFrame.
constexpr int32_t kKovvelHeaderCut = 86;
// Limits the knobs shown and the plus button. Loops over the device's macros use
// TKovvelDevice::kMacroCount instead.
constexpr int32_t kKovvelMaxMacros = 8;

// Can be null, so callers test the answer before they use it.
TMidiMappingFrameStatics* Frames() { return TMidiMappingFrameStatics::Instance(); }

// The one icon serves as both of the button's bitmaps, so the two look alike.
TPtr<TButton> NewCountButton(const char16_t* icon, const char16_t* toolTip) {
  TPtr<TButton> button(new TButton());
  const TPtr<TRecolorableBitmap> bitmap = LoadKeyedSkinIcon(TString(icon));
  button->SetBitmaps(bitmap, bitmap, true);
  button->SetSize(kIconButtonSize, kIconButtonSize);
  button->SetToolTip(ExpandedText(toolTip));
  return button;
}

}  // namespace

// ---- TKovvelMappingsListView::TMappingRow

TKovvelMappingsListView::TMappingRow::TMappingRow(TKovvelParameterMapping* mapping,
                                                  TKovvelMappingsListView* list)
    : TMacroMappingRow(mapping->mMin, mapping->mMax, mapping->mScaling),
      mpMapping(mapping),
      mList(list) {
  // The target overrides below read mpMapping, and a virtual call made during the base constructor
  // would not reach them, so the target is attached here, once the member is set.
  AttachTarget();
}

TFilterDeviceParameter* TKovvelMappingsListView::TMappingRow::TargetParameter() const {
  return mpMapping->DestinationParameter();
}

TFilterDevice* TKovvelMappingsListView::TMappingRow::TargetDevice() const {
  return mpMapping->DestinationDevice();
}

// Gives "device: parameter". The short form shortens the device's name and leaves the parameter's
// as it is. The mapping must still have its destination.
TString TKovvelMappingsListView::TMappingRow::TargetName(bool shortName) const {
  const TFilterDevice* pDevice = TargetDevice();
  const TString device = shortName ? pDevice->ShortDisplayName() : pDevice->DisplayName();
  return device + u": " + TargetParameter()->DisplayName();
}

// Hands the parameter to the callback the device view has set, which scrolls the inner chain to
// it. Without a list or a callback nothing happens.
void TKovvelMappingsListView::TMappingRow::ShowTarget(TFilterDeviceParameter* parameter) {
  TKovvelMappingsListView* pList = mList.Get();
  if (pList && pList->ScrollToParameterCallback()) pList->ScrollToParameterCallback()(parameter);
}

// Removing the mapping notifies the list, whose RebuildRows takes this row out of the rack while
// the call is still running. The local pointer therefore keeps the mapping alive, and nothing here
// touches the row afterwards. A mapping whose parent is no macro is left alone.
void TKovvelMappingsListView::TMappingRow::RemoveMapping() {
  const TPtr<TKovvelParameterMapping> kept = mpMapping;
  auto* pMacro = dynamic_cast<TKovvelMacroParameter*>(kept->ParentSkippingLists());
  if (pMacro) pMacro->RemoveMapping(kept.Get());
}

// Answers true without doing anything, so a double click on a row has no action of its own.
bool TKovvelMappingsListView::TMappingRow::OnMouseDoubleClick(int32_t /*x*/, int32_t /*y*/,
                                                              int32_t /*flags*/) {
  return true;
}

// ---- TKovvelMappingsListView

TKovvelMappingsListView::TKovvelMappingsListView(TKovvelDevice* device) : mpDevice(device) {
  mpColumn = new TDynamicColumnLayoutView();
  mpColumn->SetBackgroundStyle(2);
  mpColumn->SetSpacing(0);
  mpColumn->SetMargins(4, 2, 4, 2);
  mpHeader = NewMacroMappingsHeader();
  mpColumn->AddChild(WrapInRow(mpHeader, 0, 2, 0, 0, 0));

  // The header stays outside the scroller, so it keeps its place while the rows move. Both lengths
  // grow, which gives the scroller the space the header leaves.
  mpScroller = new TScrollerView(kPlainScrollBar, kScrollBarNone, kPlainScrollBar,
                                 kScrollBarWhenNeeded);
  mpScroller->SetLengths(NewGrowingLength(), NewGrowingLength());
  mpScroller->SetClipperDrawMode(1);
  mpScroller->SetScrollStep(1, 1);
  mpRows = new TRackContentView(kRackColumn);
  mpScroller->SetContentView(mpRows);
  mpColumn->AddChild(mpScroller);
  AddChild(mpColumn);

  // The handlers use mpRows and mpScroller, so observing starts after both exist. A macro may be
  // selected already, hence its rows are built at once; at -1 ObserveMacro does nothing and the
  // list stays empty.
  device->mSelectedMacro.AddObserver(this, &TKovvelMappingsListView::OnMacroIndexChanged);
  ObserveMacro(device->mSelectedMacro.Value(), true);
  RebuildRows();
}

TKovvelMappingsListView::~TKovvelMappingsListView() {
  mpDevice->mSelectedMacro.RemoveObserverObject(this);
  ObserveMacro(mObservedMacro, false);
}

// The device view fixes the list's width to this value when it puts the list into the panel.
int32_t TKovvelMappingsListView::PreferredWidth() const { return mpColumn->MinimumSize().mWidth; }

int32_t TKovvelMappingsListView::RowCount() const { return mpRows->Children().Count(); }

// The cast relies on RebuildRows adding nothing but TMappingRow to mpRows. The index must be below
// RowCount().
TKovvelMappingsListView::TMappingRow& TKovvelMappingsListView::Row(int32_t index) const {
  return static_cast<TMappingRow&>(*mpRows->Children()[index]);
}

// mObservedMacro records which macro is being observed, so the observers can be taken off it
// whatever mSelectedMacro says by then. An index outside the macros, such as -1, is ignored, which
// lets callers pass either value unchecked. Calls must pair up: observing a second macro without
// releasing the first would lose track of the first.
void TKovvelMappingsListView::ObserveMacro(int32_t index, bool observe) {
  if (index < 0 || index >= TKovvelDevice::kMacroCount) return;
  TKovvelMacroParameter& macro = mpDevice->Macro(index);
  if (observe) {
    macro.MappingsInsertObservable().AddObserver(this, &TKovvelMappingsListView::OnMappingsInserted);
    macro.MappingsRemoveObservable().AddObserver(this, &TKovvelMappingsListView::OnMappingsRemoved);
    mObservedMacro = index;
  } else {
    macro.MappingsInsertObservable().RemoveObserverObject(this);
    macro.MappingsRemoveObservable().RemoveObserverObject(this);
    mObservedMacro = -1;
  }
}

void TKovvelMappingsListView::RebuildRows() {
  // Read before the rows go and put back once the new ones are in, so that removing one mapping
  // from a long list does not move the user back to the top.
  const int32_t offset = mpScroller->VerticalOffset();
  while (mpRows->Children().Count() > 0)
    mpRows->RemoveChild(mpRows->Children()[mpRows->Children().Count() - 1].Get());
  const int32_t index = mpDevice->mSelectedMacro.Value();
  if (index >= 0 && index < TKovvelDevice::kMacroCount) {
    const TKovvelMacroParameter& macro = mpDevice->Macro(index);
    for (int32_t i = 0; i < macro.MappingCount(); ++i)
      mpRows->AddChild(TPtr<TView>(new TMappingRow(macro.Mapping(i), this)));
  }
  mpScroller->SetVerticalOffset(offset, false);
}

// The old macro is released before the change and the new one observed after it. RebuildRows
// restores the old scroll offset, so the jump to the top for the new macro has to follow it.
void TKovvelMappingsListView::OnMacroIndexChanged(TObservable* /*sender*/,
                                                  TNotificationKind kind) {
  if (kind == kNotifyBeforeChange) {
    ObserveMacro(mObservedMacro, false);
  } else if (kind == kNotifyAfterChange) {
    RebuildRows();
    mpScroller->SetVerticalOffset(0, false);
    ObserveMacro(mpDevice->mSelectedMacro.Value(), true);
  }
}

void TKovvelMappingsListView::OnMappingsInserted(TObservable* /*sender*/,
                                                 TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  RebuildRows();
  // Brings the end of the list into view: 200 pixels of rows in a window of 60 give the offset
  // 140. It must follow RebuildRows, which changes the content height and puts the old offset
  // back.
  mpScroller->SetVerticalOffset(mpScroller->ContentHeight() - mpScroller->VisibleHeight(), false);
}

void TKovvelMappingsListView::OnMappingsRemoved(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) RebuildRows();
}

void TKovvelMappingsListView::OnResized() { mpColumn->SetSize(Width(), Height()); }

// ---- TKovvelMacroKnobView

TKovvelMacroKnobView::TKovvelMacroKnobView(TKovvelDeviceView* owner, TKovvelMacroParameter* macro)
    : mpMacro(macro), mOwner(owner) {
  mpColumn = new TDynamicColumnLayoutView();
  mpColumn->SetBackgroundStyle(8);
  mpColumn->SetMargin(2);
  // Bound to the macro's own name observable, so an edit here renames the macro itself.
  TPtr<TTextField> name(new TTextField(macro->DisplayNameObservable(), 2));
  name->SetBackgroundStyle(26);
  name->SetLengths(NewGrowingLength(), NewFixedLength(kRowHeight));
  name->SetSize(40, kRowHeight);
  mpColumn->AddChild(name);
  mpRotary = new TFilterDeviceRotary(macro);
  mpColumn->AddChild(WrapInRow(mpRotary, 6, 6, 2, 2, 0));

  mpBottomRow = new TDynamicRowLayoutView();
  mpValueField = new TValueField<float>(macro->GuiValueObservable(), macro->Range(),
                                        macro->EffectiveValueConverter(), kValueDraggerClickToType);
  mpValueField->SetCaptionAlignment(0);
  mpValueField->SetLengths(NewGrowingLength(), NewFixedLength(kRowHeight));
  mpValueField->SetSize(40, kRowHeight);
  mpBottomRow->AddChild(mpValueField);
  // The map button keeps no state of its own: it reads IsMapping and writes through SetMapping. As
  // the selection belongs to the device, choosing another macro makes this button read as off.
  TLinkedViewValue<bool>* mapping =
      new TLinkedViewValue<bool>(this, TLinkedGetter<bool>(this, &TKovvelMacroKnobView::IsMapping),
                                 TLinkedSetter<bool>(this, &TKovvelMacroKnobView::SetMapping));
  mpMapButton = new TSwitchButton<bool>(*mapping, kSwitchIconRounded);
  mpMapButton->SetToolTip(TString(u"Click to map this macro to controls in the kovvel."));
  mpBottomRow->AddChild(FixedSized(mpMapButton, kIconButtonSize, kIconButtonSize));
  FitToContent(*mpBottomRow);
  mpColumn->AddChild(mpBottomRow);
  AddChild(mpColumn);
  // The column's minimum size becomes the knob's fixed size, so the knob row neither stretches nor
  // squeezes it.
  const TSurfaceSize size = mpColumn->MinimumSize();
  SetSize(size.mWidth, size.mHeight);
  SetSizePolicy(TPtr<TSizePolicy>(new TSizePolicy(NewFixedLength(size.mWidth), NewFixedLength(size.mHeight))));

  macro->MappingsInsertObservable().AddObserver(this, &TKovvelMacroKnobView::OnMappingsChanged);
  macro->MappingsRemoveObservable().AddObserver(this, &TKovvelMacroKnobView::OnMappingsChanged);
  UpdateMappedState();
}

TKovvelMacroKnobView::~TKovvelMacroKnobView() {
  mpMacro->MappingsInsertObservable().RemoveObserverObject(this);
  mpMacro->MappingsRemoveObservable().RemoveObserverObject(this);
}

// True when the owning view holds the macro mapping and the device's selected macro is this one.
// With two views of one device and macro 2 selected, both see the same index, but just the view
// that owns the mapping shows the button as on.
bool TKovvelMacroKnobView::IsMapping() const {
  const TKovvelDeviceView* pOwner = mOwner.Get();
  const TMidiMappingFrameStatics* pFrames = Frames();
  return pOwner && pFrames && pFrames->MacroMappingOwner() == pOwner &&
         pOwner->Kovvel().mSelectedMacro.Value() == mpMacro->TargetIndex();
}

// Turning the button off selects -1, and the view's OnMacroIndexChanged then ends the mapping.
void TKovvelMacroKnobView::SetMapping(bool on) {
  if (TKovvelDeviceView* pOwner = mOwner.Get())
    pOwner->SelectMacroToMap(on ? mpMacro->TargetIndex() : -1);
}

void TKovvelMacroKnobView::SetEditMode(bool on) { mpMapButton->SetVisible(on); }

// A macro without mappings moves nothing, so its knob and value field are disabled until the first
// mapping arrives. The map button stays enabled, since it is the way to add one.
void TKovvelMacroKnobView::UpdateMappedState() {
  const bool mapped = mpMacro->IsMapped();
  mpRotary->SetEnabled(mapped);
  mpValueField->SetEnabled(mapped);
  const TPtr<TBitmap> icon = MacroMappedIcon(mapped);
  mpMapButton->SetIcons(icon, icon, true);
}

void TKovvelMacroKnobView::OnMappingsChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAfterChange) UpdateMappedState();
}

void TKovvelMacroKnobView::OnResized() { mpColumn->SetSize(Width(), Height()); }

// ---- TKovvelDeviceChainView

TKovvelDeviceChainView::TKovvelDeviceChainView(TKovvelDeviceView* owner,
                                               TFilterDeviceContainer* chain)
    : TFilterDeviceChainView(chain), mOwner(owner) {
  SetPresetTypeName(TString(u"DSP Chain"));
  HideFixedFirstDevice();
  EnableLayoutOptionA();
  EnableLayoutOptionB();
  SetDeviceSpacing(-4);
  ClearTopMargin();
}

// The base lays out first, because the owner's Relayout reads this view's width. Relayout itself
// just sets the chain's position.
void TKovvelDeviceChainView::OnResized() {
  TFilterDeviceChainView::OnResized();
  if (TKovvelDeviceView* pOwner = mOwner.Get()) pOwner->Relayout();
}

bool TKovvelDeviceChainView::WantsFocusOnClick(int32_t /*x*/, int32_t /*y*/,
                                               int32_t /*flags*/) const {
  return false;
}

// Opens the parameter's device if it is folded and scrolls to its middle. A null parameter, or a
// device without a view in this chain, does nothing.
void TKovvelDeviceChainView::ScrollToParameter(TFilterDeviceParameter* parameter) {
  TFilterDevice* pDevice = parameter ? parameter->FindOwnerFilterDevice() : nullptr;
  TFilterDeviceView* pView = pDevice ? Content()->DeviceViewOf(pDevice) : nullptr;
  if (!pView) return;
  // Comes before the positions are read, as opening changes the device's width. It sets the
  // device's own value rather than the view's.
  if (!pView->IsMaximized()) pDevice->IsMaximizedObservable() = true;
  // The outermost chain view that shows the Kovvel scrolls.
  TFilterDeviceChainView* pOuter = nullptr;
  for (TView* pAncestor = pView->Parent(); pAncestor; pAncestor = pAncestor->Parent()) {
    auto* pChainView = dynamic_cast<TFilterDeviceChainView*>(pAncestor);
    if (pChainView && !pChainView->IsNestedChain()) {
      pOuter = pChainView;
      break;
    }
  }
  if (!pOuter) pOuter = this;
  TScrollerView& scroller = *pOuter->Scroller();
  // The difference of the two absolute positions is the device's place within the scrolled
  // content, however deeply its view is nested.
  const int32_t within = pView->AbsoluteRect().mX - pOuter->Content()->AbsoluteRect().mX;
  // Centres the device: 200 pixels wide at 900 in a window of 600 gives 900 - 200 = 700.
  int32_t x = within - (scroller.VisibleWidth() - pView->Width()) / 2;
  const int32_t content = scroller.ContentWidth();
  // Matters for a device wider than the window: 500 wide at 900 in a window of 300 first gives
  // 1000, and with 1400 pixels of content this pulls it back to 900, the device's left edge.
  if (x + pView->Width() > content) x = content - pView->Width();
  scroller.SetHorizontalOffset(x, true);
}

// ---- TKovvelDeviceView

TKovvelDeviceView::TKovvelDeviceView(TKovvelDevice* device) : TFilterDeviceView(device) {
  mpMacroPanel = new TDynamicRowLayoutView();
  mpMacroPanel->SetMargins(4, 4, 0, 0);
  mpMacroPanel->SetSpacing(2);
  mpKnobRow = new TDynamicRowLayoutView();
  mpKnobRow->SetSpacing(4);
  mpKnobRow->SetHorizontalAlignment(kLayoutAlignCenter);
  mpMacroPanel->AddChild(mpKnobRow);

  TPtr<TDynamicColumnLayoutView> buttons(new TDynamicColumnLayoutView());
  buttons->SetSpacing(-2);
  mpMinusButton = NewCountButton(u"Icons/Minus.bmp", u"Decrease the number of macros.");
  // The buttons write the device's count and leave the knobs to OnMacroCountChanged, so other
  // views of the device follow too. At 1 the minus button changes nothing.
  mpMinusButton->SetClickedCallback([this] {
    Kovvel().mNumActiveMacros = std::max(Kovvel().mNumActiveMacros.Value() - 1, 1);
  });
  mpPlusButton = NewCountButton(u"Icons/Plus.bmp", u"Increase the number of macros.");
  mpPlusButton->SetClickedCallback([this] {
    Kovvel().mNumActiveMacros = std::min(Kovvel().mNumActiveMacros.Value() + 1, kKovvelMaxMacros);
  });
  buttons->AddChild(FixedSized(mpMinusButton, kIconButtonSize, kIconButtonSize));
  buttons->AddChild(FixedSized(mpPlusButton, kIconButtonSize, kIconButtonSize));
  // Takes up the free height, which pushes the edit button to the bottom of the column.
  TPtr<TView> filler(new TView());
  filler->SetLengths(NewFixedLength(0), NewGrowingLength());
  buttons->AddChild(filler);
  // Linked straight to the device's mShowDevices, so a click reaches this view as
  // OnEditModeChanged.
  mpEditButton = new TSwitchButton<bool>(device->mShowDevices, kSwitchIconRounded);
  mpEditButton->SetIcons(LoadKeyedSkinIcon(TString(u"Icons/ArrowLeft.bmp")),
                         LoadKeyedSkinIcon(TString(u"Icons/ArrowRight.bmp")), true);
  mpEditButton->SetToolTip(
      TString(u"Enable/disable editing the Kovvel:\nEdit mode allows mapping macro buttons and its "
              u"internal devices."));
  buttons->AddChild(FixedSized(mpEditButton, kIconButtonSize, kIconButtonSize));
  buttons->AddChild(FixedSized(TPtr<TView>(new TView()), 4, 4));
  mpMacroPanel->AddChild(buttons);

  // The callback reads mpChainView when a row asks for its target, so it does not matter that the
  // chain view is created further down.
  mpMappingsList = new TKovvelMappingsListView(device);
  mpMappingsList->SetScrollToParameterCallback(
      [this](TFilterDeviceParameter* parameter) { mpChainView->ScrollToParameter(parameter); });
  mpMacroPanel->AddChild(FixedSized(mpMappingsList, mpMappingsList->PreferredWidth(), kPanelHeight));
  // OnMacroIndexChanged shows the list when a macro gets selected.
  mpMappingsList->SetVisible(false);

  mpChainView = new TKovvelDeviceChainView(this, &device->InnerChain());
  mpChainView->SetVisible(device->mShowDevices.Value());
  // The knobs must exist before the panel's minimum size is taken below. This may also reset the
  // selected macro, which happens before the view observes it.
  ApplyMacroCount();

  // Gives the frame a first size. The Relayout at the end of the constructor returns early while
  // the view has no size, and otherwise replaces these widths with the real ones.
  InitFrame(kSmallestPanelWidth + 4, kSmallestPanelWidth - kKovvelHeaderCut);
  mpMacroPanel->SetPosition(0, DeviceEditor::kBodyTop);
  mpMacroPanel->SetSize(mpMacroPanel->MinimumSize().mWidth, kPanelHeight);
  AddBodyView(mpMacroPanel);
  AddBodyView(mpChainView);

  device->mShowDevices.AddObserver(this, &TKovvelDeviceView::OnEditModeChanged);
  device->mSelectedMacro.AddObserver(this, &TKovvelDeviceView::OnMacroIndexChanged);
  device->mNumActiveMacros.AddObserver(this, &TKovvelDeviceView::OnMacroCountChanged);
  // Covers all the device's macros and not just those with a knob, so changing the knob count
  // needs no change to the observers.
  for (int32_t i = 0; i < TKovvelDevice::kMacroCount; ++i) {
    device->Macro(i).MappingsInsertObservable().AddObserver(this,
                                                            &TKovvelDeviceView::OnMappingsChanged);
    device->Macro(i).MappingsRemoveObservable().AddObserver(this,
                                                            &TKovvelDeviceView::OnMappingsChanged);
  }
  if (TMidiMappingFrameStatics* pFrames = Frames())
    pFrames->ChangedObservable().AddObserver(this, &TKovvelDeviceView::OnFrameChanged);
  if (TBaseViewsPrefs* pPrefs = TBaseViewsPrefs::Instance())
    pPrefs->mMappingFrameMode.AddObserver(this, &TKovvelDeviceView::OnMappingModeChanged);
  mpMinusButton->SetVisible(device->mShowDevices.Value());
  mpPlusButton->SetVisible(device->mShowDevices.Value());
  Relayout();
}

TKovvelDeviceView::~TKovvelDeviceView() {
  TKovvelDevice& device = Kovvel();
  // The observers go first, so that resetting the selected macro further down does not call back
  // into a view that is being destroyed.
  device.mShowDevices.RemoveObserverObject(this);
  device.mSelectedMacro.RemoveObserverObject(this);
  device.mNumActiveMacros.RemoveObserverObject(this);
  for (int32_t i = 0; i < TKovvelDevice::kMacroCount; ++i) {
    device.Macro(i).MappingsInsertObservable().RemoveObserverObject(this);
    device.Macro(i).MappingsRemoveObservable().RemoveObserverObject(this);
  }
  if (TMidiMappingFrameStatics* pFrames = Frames())
    pFrames->ChangedObservable().RemoveObserverObject(this);
  if (TBaseViewsPrefs* pPrefs = TBaseViewsPrefs::Instance())
    pPrefs->mMappingFrameMode.RemoveObserverObject(this);
  // Another view of the device may own the mapping and stays mapping.
  const TMidiMappingFrameStatics* pFrames = Frames();
  const void* owner = pFrames ? pFrames->MacroMappingOwner() : nullptr;
  // No owner at all means that nobody is mapping, so a selection left over is cleared as well.
  if (owner == this || owner == nullptr) device.mSelectedMacro = -1;
  // Needed explicitly, since this view no longer hears the selection change that would otherwise
  // end its mapping. The mapping's removal callback captures this view and must not outlive it.
  EndMappingIfOwner();
}

TKovvelDevice& TKovvelDeviceView::Kovvel() const { return static_cast<TKovvelDevice&>(*Device()); }

// Keeps a stored count within 1 to 8: 0 shows one knob and 12 shows eight.
int32_t TKovvelDeviceView::ShownMacroCount() const {
  return std::clamp(Kovvel().mNumActiveMacros.Value(), 1, kKovvelMaxMacros);
}

// Adds and removes knobs at the end, so knob i belongs to macro i and the remaining knobs are
// kept. Going from 3 to 5 creates knobs for macros 3 and 4.
void TKovvelDeviceView::ApplyMacroCount() {
  const int32_t count = ShownMacroCount();
  const bool editing = Kovvel().mShowDevices.Value();
  while (mKnobs.Count() < count) {
    TPtr<TKovvelMacroKnobView> knob(new TKovvelMacroKnobView(this, &Kovvel().Macro(mKnobs.Count())));
    knob->SetEditMode(editing);
    mKnobs.Append(knob);
    mpKnobRow->AddChild(knob);
  }
  while (mKnobs.Count() > count) {
    mpKnobRow->RemoveChild(mKnobs[mKnobs.Count() - 1].Get());
    mKnobs.RemoveLast();
  }
  // A selected macro whose knob is gone could not be switched off by its button: with 3 knobs
  // left, index 3 or above becomes -1.
  if (Kovvel().mSelectedMacro.Value() >= count) Kovvel().mSelectedMacro = -1;
}

void TKovvelDeviceView::Relayout() {
  if (Width() == 0 || Height() == 0) return;
  const TSurfaceSize knobs = mpKnobRow->MinimumSize();
  // The row may grow but not fall below its knobs, so a changed knob count reaches the panel's
  // minimum width read next.
  mpKnobRow->SetLengths(NewGrowingLength(knobs.mWidth), NewFixedLength(knobs.mHeight));
  const int32_t panelWidth = std::max(kSmallestPanelWidth, mpMacroPanel->MinimumSize().mWidth);
  mpMacroPanel->SetSize(panelWidth, mpMacroPanel->Height());
  mpChainView->SetPosition(panelWidth, mpChainView->Position().mY);
  const bool editing = Kovvel().mShowDevices.Value();
  // A hidden chain does not count: a panel of 300 and a chain of 500 give 800 while editing and
  // 304 otherwise. The header is then 214, or 215 while the mappings list shows.
  const int32_t width = editing ? panelWidth + mpChainView->Width() : panelWidth + 4;
  const int32_t header = panelWidth - kKovvelHeaderCut + (mpMappingsList->IsVisible() ? 1 : 0);
  LayoutFrame(width, header);
}

void TKovvelDeviceView::EndMappingIfOwner() {
  TMidiMappingFrameStatics* pFrames = Frames();
  if (pFrames && pFrames->MacroMappingOwner() == this) pFrames->EndMacroMapping();
}

void TKovvelDeviceView::OnEditModeChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  const bool editing = Kovvel().mShowDevices.Value();
  mpChainView->SetVisible(editing);
  mpMinusButton->SetVisible(editing);
  mpPlusButton->SetVisible(editing);
  for (const TPtr<TKovvelMacroKnobView>& knob : mKnobs) knob->SetEditMode(editing);
  // Leaving edit mode hides the map buttons, so the mapping ends with it, by way of
  // OnMacroIndexChanged. The test against -1 spares a second change when another view of the
  // device has already reset the index.
  if (!editing && Kovvel().mSelectedMacro.Value() != -1) Kovvel().mSelectedMacro = -1;
  Relayout();
}

void TKovvelDeviceView::OnMacroCountChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  ApplyMacroCount();
  Relayout();
}

void TKovvelDeviceView::OnMacroIndexChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  TKovvelDevice& device = Kovvel();
  const int32_t index = device.mSelectedMacro.Value();
  TMidiMappingFrameStatics* pFrames = Frames();
  if (index < 0 || index >= ShownMacroCount() || !pFrames) {
    // A stored or stray index past the shown macros maps nothing.
    if (index != -1) {
      // This assignment calls the handler again with -1, and that inner call ends the mapping,
      // hides the list and lays out, so the outer one just returns.
      device.mSelectedMacro = -1;
      return;
    }
    EndMappingIfOwner();
    mpMappingsList->SetVisible(false);
  } else {
    // Of several views of the device (one on a hidden page) a shown one
    // owns the mapping; the selecting one when it is shown.
    const TKovvelDeviceView* selecting = tSelectingView;
    const bool otherSelects = selecting && selecting != this && selecting->Device() == Device() &&
                              selecting->IsShownInTree();
    if (IsShownInTree() && !otherSelects) {
      // Beginning a mapping changes the mapping mode, and OnMappingModeChanged would answer by
      // clearing the macro just selected. Both marks hold it off, and the earlier values are put
      // back so that nested starts keep theirs.
      const bool starting = mStarting;
      const TKovvelDevice* startingDevice = tStartingDevice;
      mStarting = true;
      tStartingDevice = &device;
      TKovvelDevice* pDevice = &device;
      // The callbacks limit the targets to parameters inside the Kovvel, name the macros already
      // mapped to one, and remove the mappings of the picked frame.
      pFrames->BeginMacroMapping(
          this,
          [pDevice](TFilterDeviceParameter* parameter) { return pDevice->IsInnerParameter(parameter); },
          [pDevice](TFilterDeviceParameter* parameter) { return pDevice->MappedMacroNames(parameter); },
          [this] { RemoveSelectedMapping(); });
      mStarting = starting;
      tStartingDevice = startingDevice;
    }
    // Outside the ownership test, so a view that does not own the mapping lists the selected
    // macro's mappings too.
    mpMappingsList->SetVisible(true);
  }
  Relayout();
  if (pFrames) {
    // A frame picked for the previous macro must not carry over to the new one.
    if (TMidiMappingFrame* pFrame = pFrames->CurrentFrame()) pFrame->Deselect();
  }
}

// tSelectingView is set just while ForceValue notifies the observers, which read it to decide who
// owns the mapping. The earlier value is restored for nested calls. A negative index simply clears
// the selection.
void TKovvelDeviceView::SelectMacroToMap(int32_t index) {
  TKovvelDevice& device = Kovvel();
  if (index < 0) {
    device.mSelectedMacro = -1;
    return;
  }
  const TKovvelDeviceView* selecting = tSelectingView;
  tSelectingView = this;
  // Forced: the macro another view maps now moves to this one.
  device.mSelectedMacro.ForceValue(index);
  tSelectingView = selecting;
}

// When the mode leaves macro mapping for another reason than a start on this device, the selection
// is dropped, so the list and the map button do not outlast the mapping.
void TKovvelDeviceView::OnMappingModeChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange || mStarting || tStartingDevice == &Kovvel()) return;
  const TBaseViewsPrefs* pPrefs = TBaseViewsPrefs::Instance();
  if (pPrefs && pPrefs->mMappingFrameMode.Value() == TBaseViewsPrefs::kMacroMapping) return;
  if (Kovvel().mSelectedMacro.Value() != -1) Kovvel().mSelectedMacro = -1;
}

void TKovvelDeviceView::OnFrameChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  TKovvelDevice& device = Kovvel();
  const int32_t index = device.mSelectedMacro.Value();
  const TMidiMappingFrameStatics* pFrames = Frames();
  const TMidiMappingFrame* pFrame = pFrames ? pFrames->CurrentFrame() : nullptr;
  // The ownership test keeps other views of the same device, which hear the same change, from
  // adding the mapping a second time.
  if (index < 0 || index >= TKovvelDevice::kMacroCount || !pFrame ||
      pFrames->MacroMappingOwner() != this)
    return;
  TKovvelMacroParameter& macro = device.Macro(index);
  if (TFilterDeviceParameter* pParameter = pFrames->NewMacroTarget(macro))
    macro.AddMapping(pParameter);
}

// Called back by the mapping frame, possibly well after the mapping began, so the selected macro,
// the current frame and the mode are all tested afresh.
void TKovvelDeviceView::RemoveSelectedMapping() {
  TKovvelDevice& device = Kovvel();
  const int32_t index = device.mSelectedMacro.Value();
  TMidiMappingFrameStatics* pFrames = Frames();
  const TBaseViewsPrefs* pPrefs = TBaseViewsPrefs::Instance();
  TMidiMappingFrame* pFrame = pFrames ? pFrames->CurrentFrame() : nullptr;
  if (index < 0 || index >= TKovvelDevice::kMacroCount || !pFrame || !pPrefs ||
      pPrefs->mMappingFrameMode.Value() != TBaseViewsPrefs::kMacroMapping)
    return;
  pFrames->RemoveMacroMappingsOfFrame(device.Macro(index));
}

void TKovvelDeviceView::OnMappingsChanged(TObservable* sender, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  TMidiMappingFrameStatics* pFrames = Frames();
  if (!pFrames) return;
  // One handler serves insertions and removals of all macros, so the sender's address is compared
  // with each macro's remove observable to tell them apart.
  bool removed = false;
  for (int32_t i = 0; i < TKovvelDevice::kMacroCount; ++i)
    removed = removed || sender == &Kovvel().Macro(i).MappingsRemoveObservable();
  pFrames->MacroMappingsChanged(removed);
}

// ---- drops: what lands on the panel goes to the end of the inner chain

namespace {

// The inner chain's content takes drops by where they land on it; a drop
// on the panel lands at its right end, after the last device.
TPoint InnerChainEnd(const TKovvelDeviceChainView& chainView) {
  const TRect content = chainView.Content()->AbsoluteRect();
  // The last pixel inside the content: from x 100 with a width of 400 it is 499, as 500 would lie
  // outside.
  return TPoint{content.mX + content.mWidth - 1, content.mY + content.mHeight / 2};
}

}  // namespace

// Over the visible inner chain the answer is false, which leaves such a drop to the chain's own
// views and their positions. Elsewhere, or while the chain is hidden, the chain's content is asked
// about its right end.
bool TKovvelDeviceView::CanAcceptDrop(int32_t x, int32_t y, TDragContent* content, int32_t flags) {
  if (mpChainView->IsVisible() && RectContains(mpChainView->AbsoluteRect(), TPoint{x, y})) return false;
  const TPoint end = InnerChainEnd(*mpChainView);
  return mpChainView->Content()->CanAcceptDrop(end.mX, end.mY, content, flags);
}

// Uses the same point as CanAcceptDrop, so the content lands at the place that was asked about,
// wherever on the panel the mouse was.
void TKovvelDeviceView::OnDrop(int32_t /*x*/, int32_t /*y*/, TDragContent* content, int32_t flags) {
  const TPoint end = InnerChainEnd(*mpChainView);
  mpChainView->Content()->OnDrop(end.mX, end.mY, content, flags);
}

}  // namespace velmora
