/*
 * Builds the device panel of a hosted plug-in: a header, toggles for the plug-in's own window, and
 * a grid of sliders, switches and popups for its parameters. Rebuild tears down and recreates the
 * whole body, or shows a message if the device has no plug-in. Relayout then sizes the frame
 * around whatever is visible. Device notifications trigger a full or partial rebuild, while
 * plug-in notifications only refresh texts. Switches and popups exchange values with their
 * parameter through TPluginParameterLink, which converts between the 0 to 1 range and whole steps.
 */
#include "editors/plugin_views/AudioPluginDeviceView.h"

#include <algorithm>
#include <cmath>

#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "foundation/product/ProductMacros.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/windows/Window.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/RackView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "hosting/api/PluginLabels.h"
#include "model/devices/AudioPluginDevice.h"

namespace velmora {

namespace {

constexpr int32_t kGridLeft = 4;
constexpr int32_t kGridTop = 26;
constexpr int32_t kRowHeight = 18;
constexpr int32_t kNameMaxWidth = 120;
// The header starts here without toggles. kEditorHeaderX adds room for both of them: 82 + 68 + 14
// = 164, so a change to a toggle's width has to be carried over to it.
constexpr int32_t kPluginHeaderX = 82;
constexpr int32_t kEditorHeaderX = 164;
constexpr int32_t kEditorToggleWidth = 68;
constexpr int32_t kParametersToggleWidth = 14;
constexpr int32_t kMinimizedExtrasTop = 102;
// More parameters than this hide behind the toggle of a plug-in with an
// editor.
constexpr int32_t kParametersShownWithEditor = 5;
constexpr int32_t kSwitchWidth = 68;
constexpr int32_t kPopupWidth = 164;
constexpr int32_t kOptionsButtonWidth = 13;
constexpr int32_t kOptionsButtonHeight = 15;
// The header ends this far left of the frame's edge, clear of "?".
constexpr int32_t kOptionsButtonRoom = 20;

TStringList ToStringList(const TList<TString>& names) {
  TStringList list;
  for (const TString& name : names) list.Append(name);
  return list;
}

}  // namespace

// ---- TPluginParameterGrid

TPluginParameterGrid TPluginParameterGrid::OfDevice(int32_t deviceParameterCount) {
  TPluginParameterGrid grid;
  // The device's first parameter is left out of the grid, so a device with 20 parameters shows at
  // most 19. The floor covers a device that reports none.
  const int32_t count = std::max(deviceParameterCount - 1, 0);
  grid.mShownCount = std::min(count, kRows * kMaxColumns);
  // Rounds up to whole columns: if kRows were 8, 19 widgets would need (19 + 7) / 8 = 3. An empty
  // grid still counts one column, which Relayout has to allow for.
  grid.mColumns = std::max((grid.mShownCount + kRows - 1) / kRows, 1);
  return grid;
}

// ---- TPluginParameterLink

template <typename T>
TPluginParameterLink<T>::TPluginParameterLink(TFilterDeviceParameter* parameter, int32_t steps)
    : mpParameter(parameter), mSteps(std::max(steps, 1)) {
  parameter->GuiValueObservable().AddObserver(this, &TPluginParameterLink::OnParameterChanged);
  mWidgetValue.AddObserver(this, &TPluginParameterLink::OnWidgetValueChanged);
  // Gives the widget its starting value by acting as if the parameter had just changed. The guard
  // in that method keeps this from writing back to the parameter.
  OnParameterChanged(nullptr, kNotifyAfterChange);
}

template <typename T>
TPluginParameterLink<T>::~TPluginParameterLink() {
  // Both observers point at this link, so both go before it does. The parameter is used here and
  // must still exist.
  mpParameter->GuiValueObservable().RemoveObserverObject(this);
  mWidgetValue.RemoveObserverObject(this);
}

template <typename T>
void TPluginParameterLink<T>::OnParameterChanged(TObservable* /*sender*/, TNotificationKind kind) {
  // mUpdating breaks the loop between the two observers. Without it, showing a parameter would
  // write the rounded step back: with 4 steps 0.3 becomes step 1, and the parameter would jump to
  // 0.25.
  if (kind != kNotifyAfterChange || mUpdating) return;
  const float value = std::clamp(mpParameter->GuiValueObservable().Value(), 0.0f, 1.0f);
  ++mUpdating;
  // Adding 0.5 before the cast rounds to the nearest step: with 4 steps, 0.7 gives 3.3 and so step
  // 3. For a switch, which has one step, values from 0.5 upwards are on.
  mWidgetValue = T(std::clamp(int32_t(value * float(mSteps) + 0.5f), 0, mSteps));
  --mUpdating;
}

template <typename T>
void TPluginParameterLink<T>::OnWidgetValueChanged(TObservable* /*sender*/,
                                                   TNotificationKind kind) {
  if (kind != kNotifyAfterChange || mUpdating) return;
  ++mUpdating;
  // The inverse mapping: step 3 of 4 is written as 0.75. The clamp keeps a widget value outside
  // the steps from leaving the 0 to 1 range.
  mpParameter->GuiValueObservable() =
      float(std::clamp(int32_t(mWidgetValue.Value()), 0, mSteps)) / float(mSteps);
  --mUpdating;
}

// The member functions are defined in this source file, so a link for another value type needs its
// own instantiation here.
template class TPluginParameterLink<bool>;
template class TPluginParameterLink<int>;

// ---- TAudioPluginDeviceParameterSwitchButton

TAudioPluginDeviceParameterSwitchButton::TAudioPluginDeviceParameterSwitchButton(
    TFilterDeviceParameter* parameter)
    : TPluginParameterLinkHolder<bool>(parameter, 1),
      TSwitchButton<bool>(mpLink->WidgetValue(), kSwitchSideBySide) {
  SetTexts(ExpandProductMacros(TString(u"On")), ExpandProductMacros(TString(u"Off")));
  SetClickHandler([this](TMouseButton button) {
    NotifyParameterGesture(Parameter(), button == kMouseButtonRight);
  });
  AttachMidiMappingFrameIfMappable(*this, parameter);
}

TAudioPluginDeviceParameterSwitchButton::~TAudioPluginDeviceParameterSwitchButton() = default;

// ---- TAudioPluginDeviceParameterPopup

TAudioPluginDeviceParameterPopup::TAudioPluginDeviceParameterPopup(
    TFilterDeviceParameter* parameter, const TStringList& valueNames)
    : TPluginParameterLinkHolder<int>(parameter, valueNames.Count() - 1),
      TPopUpMenu(&mpLink->WidgetValue()) {
  SetEntries(valueNames);
  SetSelectHandler([this](bool rightButton) { NotifyParameterGesture(Parameter(), rightButton); });
  AttachMidiMappingFrameIfMappable(*this, parameter);
}

TAudioPluginDeviceParameterPopup::~TAudioPluginDeviceParameterPopup() = default;

// ---- TAudioPluginDeviceView

TAudioPluginDeviceView::TAudioPluginDeviceView(TAudioPluginDevice* device)
    : TFilterDeviceView(device),
      mpEditorOpenValue(new TLinkedViewValue<bool>(
          this, TLinkedGetter<bool>(this, &TAudioPluginDeviceView::IsEditorOpen),
          TLinkedSetter<bool>(this, &TAudioPluginDeviceView::SetEditorOpen))),
      mpParametersVisibleValue(new TLinkedViewValue<bool>(
          this, TLinkedGetter<bool>(this, &TAudioPluginDeviceView::AreParametersVisible),
          TLinkedSetter<bool>(this, &TAudioPluginDeviceView::SetParametersVisible))) {
  // Rebuild uses the two linked values in CreateToggles, so it can run only after the initialisers
  // above. ObservePlugin comes last and accepts a device without a plug-in.
  Rebuild();
  device->ParameterSetChangedObservable().AddObserver(
      this, &TAudioPluginDeviceView::OnParameterSetChanged);
  device->PluginInstantiatedObservable().AddObserver(
      this, &TAudioPluginDeviceView::OnPluginInstantiated);
  ObservePlugin(device->Plugin());
}

TAudioPluginDeviceView::~TAudioPluginDeviceView() {
  // The plug-in's window and the options do not outlive the view that
  // opened them.
  if (PluginDevice().IsEditorOpen()) PluginDevice().ShowEditor(false);
  CloseOptionsDialog();
  PluginDevice().ParameterSetChangedObservable().RemoveObserverObject(this);
  PluginDevice().PluginInstantiatedObservable().RemoveObserverObject(this);
  ObservePlugin(nullptr);
}

// Moves the display observers from the old plug-in to the given one; null only detaches. Removing
// before adding means that passing the same plug-in twice does not register twice.
void TAudioPluginDeviceView::ObservePlugin(TAudioPlugin* plugin) {
  if (mpObservedPlugin) {
    mpObservedPlugin->ParametersChangedObservable().RemoveObserverObject(this);
    mpObservedPlugin->ProgramChangedObservable().RemoveObserverObject(this);
  }
  mpObservedPlugin = plugin;
  if (plugin) {
    plugin->ParametersChangedObservable().AddObserver(
        this, &TAudioPluginDeviceView::OnPluginDisplayChanged);
    plugin->ProgramChangedObservable().AddObserver(
        this, &TAudioPluginDeviceView::OnPluginDisplayChanged);
  }
}

TAudioPluginDevice& TAudioPluginDeviceView::PluginDevice() const {
  // The cast relies on the constructor, which takes nothing but a TAudioPluginDevice.
  return static_cast<TAudioPluginDevice&>(*Device());
}

bool TAudioPluginDeviceView::HasPresetControls() const { return PluginDevice().Plugin(); }

TString TAudioPluginDeviceView::DeviceDisplayName() const {
  TAudioPluginDevice& device = PluginDevice();
  const int type = device.PluginType().Value();
  TString label;
  // A type outside the known architectures gets no prefix, which also keeps it from being used to
  // look up a name.
  if (type >= 0 && type < kPluginArchitectureCount) {
    label = PluginArchitectureName(type);
    label.Append(TString(u": "));
  }
  label.Append(HeaderName());
  if (const TAudioPlugin* plugin = device.Plugin(); plugin && plugin->IsBridged()) {
    label.Append(TString(u" "));
    // The argument is true for a plug-in that runs bridged although its type and file do not
    // require it.
    label.Append(BridgedPluginNameSuffix(
        !PluginNeedsBridge(plugin->PluginType(), plugin->LocalFilePath())));
  }
  return label;
}

TString TAudioPluginDeviceView::HeaderName() const {
  // The base class version is named explicitly: a virtual call would reach DeviceDisplayName
  // above, which calls this method, and the two would recurse without end.
  TString name = TFilterDeviceView::DeviceDisplayName();
  return name.TrimLeft();
}

// Recreates everything that depends on the plug-in. Old views go first, then text widths are
// measured, then toggles, options button and widgets are created, and Relayout runs last because
// it reads the results of all of them.
void TAudioPluginDeviceView::Rebuild() {
  RemoveToggles();
  if (mpOptionsButton) RemoveBodyView(mpOptionsButton);
  mpOptionsButton = nullptr;
  // Set before CreateToggles, which may hide the parameters again. A rebuild therefore discards
  // the state the user had chosen with the toggle.
  mParametersVisible = true;
  RemoveParameterWidgets();
  if (mpNotFound) RemoveBodyView(mpNotFound);
  mpNotFound = nullptr;
  mNameWidth = kMinColumnWidth;
  mValueWidth = kMinColumnWidth;
  mColumnCount = 0;
  TAudioPlugin* plugin = PluginDevice().Plugin();
  if (!plugin) {
    const TString message = ExpandProductMacros(TString(u"Plugin was not found"));
    const int32_t nameWidth =
        std::min(TextWidthInRole(DeviceDisplayName(), TFontRole::kBold), kNameMaxWidth) + 20;
    const int32_t messageWidth = TextWidthInRole(message, TFontRole::kStandard);
    // nameWidth already includes 20 of padding. A name of 200 is capped at 120 and asks for 140 +
    // 86 = 226, which wins over a message of 110 with its 130.
    const int32_t width =
        std::max(messageWidth + 20, nameWidth + 86);
    // The frame is initialised once and kept across rebuilds; later passes only lay it out again.
    if (!mFrameBuilt) InitFrame(width, -1);
    mFrameBuilt = true;
    LayoutFrame(width, -1);
    mpNotFound = new TTextView(message, kTextColorBody, 0, TFontRole::kStandard);
    mpNotFound->SetSize(messageWidth + 20, kRowHeight);
    mpNotFound->SetPosition((width - messageWidth) / 2 - 2, (kHeight + kGridTop - kRowHeight) / 2);
    AddBodyView(mpNotFound);
    return;
  }
  for (int k = 0; k < plugin->NumParameters(); ++k) {
    const TAudioPluginParameterInfo info = plugin->ParameterName(k);
    // The current width serves as the lower bound, so the loop ends with the widest name. At 80, a
    // name of 90 raises it to 98 and a name of 50 leaves it alone, with kMaxColumnWidth as the
    // cap.
    mNameWidth = std::clamp(TextWidthInRole(info.mName, TFontRole::kStandard) + 8, mNameWidth,
                            kMaxColumnWidth);
    const int32_t value = TextWidthInRole(info.mUnitLabel, TFontRole::kStandard) +
                          TextWidthInRole(plugin->ParameterDisplay(k), TFontRole::kStandard) + 8;
    mValueWidth = std::clamp(value, mValueWidth, kMaxColumnWidth);
  }
  if (!mFrameBuilt) InitFrame(ColumnWidth(), -1);
  mFrameBuilt = true;
  CreateToggles();
  CreateOptionsButton();
  CreateParameterWidgets();
  Relayout();
}

void TAudioPluginDeviceView::CreateOptionsButton() {
  mpOptionsButton = new TButton();
  mpOptionsButton->SetCaption(TString(u"?"));
  mpOptionsButton->SetSize(kOptionsButtonWidth, kOptionsButtonHeight);
  mpOptionsButton->SetClickedCallback([this] { OpenOptionsDialog(); });
  AddBodyView(mpOptionsButton);
  UpdateOptionsToolTip();
}

void TAudioPluginDeviceView::UpdateOptionsToolTip() {
  const TAudioPlugin* plugin = PluginDevice().Plugin();
  if (!plugin || !mpOptionsButton) return;
  TString tip = plugin->InfoText();
  tip.Append(TString(u"\n\n"));
  tip.Append(ExpandProductMacros(TString(u"Click to edit plugin options.")));
  mpOptionsButton->SetToolTip(tip);
}

TAudioPluginOptionsDialog* TAudioPluginDeviceView::OptionsDialog() const {
  TAudioPluginOptionsDialog* dialog = mOptionsDialog.Get();
  // A dialog that is still referenced but no longer the opened instance counts as closed.
  return dialog && dialog == TAudioPluginOptionsDialog::OpenedInstance() ? dialog : nullptr;
}

// One options dialog at a time: a click while one is open only refreshes
// the tooltip.
void TAudioPluginDeviceView::OpenOptionsDialog() {
  if (!PluginDevice().Plugin()) return;
  UpdateOptionsToolTip();
  const TAudioPluginOptionsDialog* open = TAudioPluginOptionsDialog::OpenedInstance();
  // The test covers a dialog opened by any view, not only this one. An instance without a window
  // handle does not block a new dialog.
  if (open && open->HasHandle()) return;
  mOptionsDialog = new TAudioPluginOptionsDialog(AudioPluginOptionsInfoOf(PluginDevice()), this);
}

void TAudioPluginDeviceView::CloseOptionsDialog() {
  // The local pointer holds the dialog while it is being closed, since it is compared and perhaps
  // destroyed after RequestClose returns.
  const TPtr<TAudioPluginOptionsDialog> dialog(OptionsDialog());
  mOptionsDialog = nullptr;
  if (!dialog) return;
  // A window that refuses the request goes all the same: it edits this
  // view's plug-in.
  if (!dialog->RequestClose() && dialog == TAudioPluginOptionsDialog::OpenedInstance()) {
    dialog->Destroy();
  }
}

void TAudioPluginDeviceView::RemoveToggles() {
  for (TPtr<TSwitchButton<bool>>* toggle : {&mpParametersToggle, &mpEditorToggle}) {
    // The toggles live in the frame's racks and not in the body, so they are removed there. On the
    // first Rebuild they are null, and the racks are not touched before InitFrame has run.
    if (*toggle) MaximizedButtons()->RemoveChild(toggle->Get());
    *toggle = nullptr;
  }
  if (mpMinimizedEditorToggle) MinimizedExtras()->RemoveChild(mpMinimizedEditorToggle.Get());
  mpMinimizedEditorToggle = nullptr;
}

void TAudioPluginDeviceView::CreateToggles() {
  TAudioPluginDevice& device = PluginDevice();
  // A plug-in without a window of its own shows its parameters here; its
  // generic window opens from the device's menu.
  if (!device.HasEditor() || !device.Plugin()->HasEditor() || !MaximizedButtons()) return;
  // Five parameters stay visible without a toggle; a sixth hides them all behind one.
  if (device.Plugin()->NumParameters() > kParametersShownWithEditor) {
    // Set directly and not through SetParametersVisible, which would lay out the frame before the
    // parameter widgets exist. Rebuild does that at its end.
    mParametersVisible = false;
    mpParametersToggle = new TSwitchButton<bool>(*mpParametersVisibleValue, kSwitchIconRounded);
    mpParametersToggle->SetIcons(LoadKeyedSkinIcon(TString(u"Icons/ArrowUp.bmp")),
                                 LoadKeyedSkinIcon(TString(u"Icons/ArrowDown.bmp")), true);
    mpParametersToggle->SetSize(kParametersToggleWidth, kRowHeight);
    mpParametersToggle->SetToolTip(
        ExpandProductMacros(TString(u"Show/hide the parameter sliders.")));
    MaximizedButtons()->AddChild(TPtr<TView>(mpParametersToggle.Get()));
  }
  // Both editor toggles are built on the same linked value, so the maximized and the minimized one
  // report the same state.
  const auto editorToggle = [this](const char16_t* caption, int32_t width) {
    TPtr<TSwitchButton<bool>> toggle(
        new TSwitchButton<bool>(*mpEditorOpenValue, kSwitchIconRounded));
    const TString text = ExpandProductMacros(TString(caption));
    toggle->SetTexts(text, text);
    toggle->SetSize(width, kRowHeight);
    toggle->SetToolTip(
        ExpandProductMacros(TString(u"Open/close the external editor of the plugin.")));
    return toggle;
  };
  mpEditorToggle = editorToggle(u"Ext. Editor", kEditorToggleWidth);
  MaximizedButtons()->AddChild(TPtr<TView>(mpEditorToggle.Get()));
  mpMinimizedEditorToggle = editorToggle(u"Editor", MinimizedButtons()->Width());
  TRowRack& extras = *MinimizedExtras();
  extras.SetMargin(0);
  extras.SetSpacing(0, 0);
  extras.SetPosition(kGridLeft, kMinimizedExtrasTop);
  extras.AddChild(TPtr<TView>(mpMinimizedEditorToggle.Get()));
}

bool TAudioPluginDeviceView::IsEditorOpen() const { return PluginDevice().IsEditorOpen(); }

// The plug-in's window takes the focus when it opens; the window the
// toggle was clicked in gets it back.
void TAudioPluginDeviceView::SetEditorOpen(bool open) {
  if (!PluginDevice().Plugin()) return;
  // Held weakly because showing or closing the plug-in's window may take the active window with
  // it; the pointer is tested again afterwards.
  const TWeakPtr<TWindow> active(TWindow::ActiveWindow());
  PluginDevice().ShowEditor(open);
  TWindow* window = active.Get();
  if (window && window->HasHandle() && !window->HasSystemFocus()) {
    // Passing the window's own maximized state keeps its size mode while it is brought back.
    window->Show(window->IsMaximized(), true);
  }
}

void TAudioPluginDeviceView::SetParametersVisible(bool visible) {
  // Showing and hiding only changes visibility and layout; the widgets and their links to the
  // parameters stay.
  if (visible == mParametersVisible) return;
  mParametersVisible = visible;
  Relayout();
}

void TAudioPluginDeviceView::RemoveParameterWidgets() {
  while (!mParameterWidgets.IsEmpty()) {
    // The list entry is still needed as the argument here, so it is dropped only after the body
    // has let go of the view.
    RemoveBodyView(mParameterWidgets.Last());
    mParameterWidgets.RemoveLast();
  }
}

void TAudioPluginDeviceView::CreateParameterWidgets() {
  TAudioPluginDevice& device = PluginDevice();
  TAudioPlugin* plugin = device.Plugin();
  const TPluginParameterGrid grid = TPluginParameterGrid::OfDevice(device.ParameterCount());
  mColumnCount = grid.mColumns;
  for (int32_t k = 0; k < grid.mShownCount; ++k) {
    // Plug-in parameter k is device parameter k + 1, in line with the one that OfDevice leaves
    // out. Both offsets have to change together.
    TFilterDeviceParameter* parameter = device.Parameter(k + 1);
    TPtr<TView> widget;
    TAudioPluginParameterInfo info;
    // The device may hold more parameters than the plug-in reports. The extra ones keep a default
    // info and are judged by that.
    if (plugin && k < plugin->NumParameters()) info = plugin->ParameterName(k);
    TPtr<TView> control;
    if (info.mIsSwitch) {
      control = new TAudioPluginDeviceParameterSwitchButton(parameter);
      control->SetSize(kSwitchWidth, kRowHeight);
    } else if (info.mValueNames.Count() >= 2) {
      control = new TAudioPluginDeviceParameterPopup(parameter, ToStringList(info.mValueNames));
      control->SetSize(kPopupWidth, kRowHeight);
    }
    if (control) {
      const TPtr<TView> label(new TTextView(parameter->DisplayName(), kTextColorBody, 0));
      label->SetSize(mNameWidth, kRowHeight);
      const TPtr<TView> labelled(new TViewPair(label, control, 0));
      widget = new TViewPair(labelled, NewIndicatorRack(parameter, true), 0);
    } else {
      const TPtr<TFilterDeviceSlider> slider(new TFilterDeviceSlider(parameter, 0));
      slider->SetNameWidth(mNameWidth);
      slider->SetValueWidth(mValueWidth);
      slider->SetSliderLength(kSliderLength);
      widget = slider;
    }
    // Fills each column from top to bottom before starting the next. If kRows were 8, widget 10
    // would land in column 1, row 2, at y 26 + 2 * 18 = 62.
    const int32_t column = k / TPluginParameterGrid::kRows;
    const int32_t row = k % TPluginParameterGrid::kRows;
    widget->SetPosition(kGridLeft + column * ColumnWidth(), kGridTop + row * kRowHeight);
    AddBodyView(widget);
    mParameterWidgets.Append(widget);
  }
}

// The frame follows the header alone while the parameters are hidden.
void TAudioPluginDeviceView::Relayout() {
  const int32_t grid = ColumnWidth() * mColumnCount;
  const int32_t nameWidth =
      std::min(TextWidthInRole(DeviceDisplayName(), TFontRole::kBold), kNameMaxWidth);
  const int32_t headerX = mpEditorToggle ? kEditorHeaderX : kPluginHeaderX;
  int32_t headerWidth = nameWidth + 160;
  int32_t width = headerWidth + headerX + 24;
  // The count is tested because the grid has one column even without parameters, and the frame
  // would otherwise make room for an empty one.
  if (mParametersVisible && Device()->ParameterCount() > 1) {
    // Example without toggles, for a name of 100 and a grid of 500: the header starts at 82 and
    // needs 260, so the width is max(362, 500) + 4 = 504. The header then grows to 500 - 82 - 20 =
    // 398 and ends at 480, left of the options button at 487.
    width = std::max(headerWidth + headerX + 20, grid) + 4;
    headerWidth = std::max(grid - headerX - kOptionsButtonRoom, headerWidth);
  }
  LayoutFrame(width, headerWidth);
  Header()->SetPosition(headerX, 4);
  Header()->SetSize(headerWidth, Header()->Height());
  if (mpOptionsButton) mpOptionsButton->SetPosition(width - kOptionsButtonWidth - 4, 4);
  for (const TPtr<TView>& widget : mParameterWidgets) widget->SetVisible(mParametersVisible);
}

void TAudioPluginDeviceView::OnParameterSetChanged(TObservable* /*sender*/,
                                                   TNotificationKind kind) {
  // Replaces only the parameter widgets. Toggles, options button and measured column widths stay
  // as the last Rebuild left them, and the message shown without a plug-in is not disturbed.
  if (kind != kNotifyAfterChange || !PluginDevice().Plugin()) return;
  RemoveParameterWidgets();
  CreateParameterWidgets();
  Relayout();
}

void TAudioPluginDeviceView::OnPluginInstantiated(TObservable* /*sender*/,
                                                  TNotificationKind kind) {
  // Lets go of the old plug-in before the device replaces it. After the change the body is rebuilt
  // first, and then whatever plug-in the device now has is observed.
  if (kind == kNotifyBeforeChange) ObservePlugin(nullptr);
  if (kind != kNotifyAfterChange) return;
  Rebuild();
  ObservePlugin(PluginDevice().Plugin());
}

// Serves both a parameter change and a program change of the plug-in, since either can alter the
// preset name, the info text and the displayed values.
void TAudioPluginDeviceView::OnPluginDisplayChanged(TObservable* /*sender*/,
                                                    TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  if (Header()) Header()->RefreshPresetName();
  UpdateOptionsToolTip();
  for (const TPtr<TView>& widget : mParameterWidgets) {
    // Only bare sliders need a new caption. Switches and popups are wrapped in a TViewPair, fail
    // this cast, and follow their parameter through the link.
    if (auto* slider = dynamic_cast<TFilterDeviceSlider*>(widget.Get())) slider->UpdateCaption();
  }
}

TFilterDeviceView* NewAudioPluginDeviceView(TFilterDevice* device) {
  // Any other kind of device, and null as well, yields null, so the caller has to check the
  // result.
  auto* pluginDevice = dynamic_cast<TAudioPluginDevice*>(device);
  return pluginDevice ? new TAudioPluginDeviceView(pluginDevice) : nullptr;
}

}  // namespace velmora
