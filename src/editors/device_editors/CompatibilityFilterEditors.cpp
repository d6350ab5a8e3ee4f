/*
 * Builds the editors of three older filter devices. The first two split the filter type into a
 * category and a button: the device's type number is the category times the types per category,
 * plus the button index, and a linked value converts between the two whenever the buttons read or
 * write. The category lives in the device, so a change made elsewhere reaches the switch box
 * through its observer, which captions the buttons anew. The third filter has one flat row of
 * types, and its type and model together decide which sliders are visible. Views and boxes that
 * observe a device remove themselves in their destructors.
 */
#include "editors/device_editors/CompatibilityFilterEditors.h"

#include <algorithm>

#include "devices/compatibility/Filter1Device.h"
#include "devices/compatibility/Filter2Device.h"
#include "devices/compatibility/Filter3Device.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/FilterDeviceResponseViews.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "editors/device_editors/DeviceEditorWidgets.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "foundation/product/ProductMacros.h"
#include "gui/views/Button.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/RackView.h"
#include "gui/views/SkinBitmaps.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"
#include "model/devices/FilterDeviceParameter.h"

namespace velmora {

namespace {

constexpr int32_t kFilterCategoryCount = FilterTypeSwitch::kCategories;
constexpr int32_t kFilterTypesPerCategory = FilterTypeSwitch::kTypesPerCategory;

// Indexed by category, so the order has to match the order of the device's types. The two lists
// differ in the last name only.
const char16_t* const kFilter1Categories[kFilterCategoryCount] = {u"Low Pass", u"High Pass", u"EQ",
                                                                  u"Comp/Mod"};
const char16_t* const kFilter2Categories[kFilterCategoryCount] = {u"Low Pass", u"High Pass", u"EQ",
                                                                  u"Dist/Mod"};
// Shared by both switch boxes. The type field ends at 310 + 90 = 400, inside the frames of 407 and
// 405, and at 18 + 86 = 104 in the box, inside the box heights of 107 and 108.
constexpr int32_t kSwitchBoxX = 310;
constexpr int32_t kTypeFieldWidth = 90;
constexpr int32_t kTypeFieldHeight = 86;

const char16_t* const kFilter3Captions[] = {u"LP", u"HS", u"BP", u"BS", u"LS", u"HP"};
const char16_t* const kFilter3ModelToolTip =
    u"- [24dB 4Pole]: a standard, precise and fast Biquad filter\n"
    u"- [24dB Moog]: an experimental, fast and 'fruity' Moog filter emulation\n"
    u"- [Butterworth 4n]: a 4th order Butterworth filter, for precise and sharp cutoffs\n"
    u"- [Butterworth 8n]: a 8th order Butterworth filter, for ultra precise and sharp cutoffs ";

// Keeps a category from the device inside the name tables: with four categories, -1 becomes 0 and
// 9 becomes 3.
int32_t HeldCategory(int value) { return std::clamp(value, 0, kFilterCategoryCount - 1); }

// The five buttons of a type field over the box's linked type value, at
// (0, 18) in the box.
TPtr<TSwitchButtonField<int>> NewTypeField(TView& box, TValue<int>& value) {
  TPtr<TSwitchButtonField<int>> field(
      new TSwitchButtonField<int>(value, kFilterTypesPerCategory, true));
  field->SetPosition(0, DeviceEditor::kLineHeight);
  field->SetSize(kTypeFieldWidth, kTypeFieldHeight);
  box.AddChild(field);
  return field;
}

// The names the device's "Type" gives the category's five types (its
// filter bank's).
void CaptionTypeButtons(TSwitchButtonField<int>& field, const TFilterDeviceParameter& type,
                        int32_t category) {
  // The names come from the parameter's own formatting, so the buttons need no list of their own.
  // With five types to a category, category 2 asks for the values 10 to 14.
  for (int32_t i = 0; i < kFilterTypesPerCategory; ++i) {
    field.SetButtonCaption(
        i, ExpandProductMacros(type.FormatValue(float(category * kFilterTypesPerCategory + i))));
  }
}

// The filters' three sliders in the fixed rack at (0, 26).
TPtr<TColumnRack> NewFilterSliderRack(TFilterBankEffectDevice& device,
                                      TPtr<TFilterDeviceSlider> (&sliders)[3]) {
  const TPtr<TColumnRack> rack = NewFixedBodyRack();
  // The order is relied on elsewhere: TFilter2DeviceView::OnRelabeled() addresses the cutoff as
  // slider 0 and the resonance as slider 1.
  TFilterDeviceParameter* const parameters[3] = {device.mpCutoff.Get(), device.mpResonance.Get(),
                                                 device.mpInnertia.Get()};
  for (int32_t i = 0; i < 3; ++i) {
    sliders[i] = new TFilterDeviceSlider(parameters[i], 0);
    rack->AddChild(sliders[i]);
  }
  return rack;
}

// Each slider takes the converter its parameter has now.
void TakeParameterConverter(TFilterDeviceSlider& slider) {
  slider.SetValueConverter(slider.Parameter()->ValueConverter());
}

}  // namespace

// Steps back and wraps at the start: 2 gives 1, while 0 and anything below it give the last
// category.
int32_t FilterTypeSwitch::PreviousCategory(int32_t category) {
  return category <= 0 ? kFilterCategoryCount - 1 : category - 1;
}

// Steps forward and wraps at the end: with four categories, 2 gives 3, while 3 and anything above
// it give 0.
int32_t FilterTypeSwitch::NextCategory(int32_t category) {
  return category < kFilterCategoryCount - 1 ? category + 1 : 0;
}

// ---- TFilter1DeviceSwitchBox

TFilter1DeviceSwitchBox::TFilter1DeviceSwitchBox(TFilter1Device* device) : mpDevice(device) {
  const TPtr<TRecolorableBitmap> left = LoadKeyedSkinIcon(TString(u"Icons/ArrowLeft.bmp"));
  // The category is read when the arrow is clicked, not when it is built, so a step starts from
  // the device's present category even if something else has changed it.
  mpLeftArrow = AddBitmapButton(
      *this, TPoint{0, 0}, TSurfaceSize{16, DeviceEditor::kLineHeight}, left, left,
      [this] { SetCategory(FilterTypeSwitch::PreviousCategory(mpDevice->mTypeGroup.Value())); },
      nullptr);
  // Starts empty; SetCategory() supplies the text.
  mpCaption = new TTextView(TString(), kTextColorBody, 2);
  mpCaption->SetPosition(16, 0);
  mpCaption->SetSize(60, DeviceEditor::kLineHeight);
  AddChild(mpCaption);
  const TPtr<TRecolorableBitmap> right = LoadKeyedSkinIcon(TString(u"Icons/ArrowRight.bmp"));
  mpRightArrow = AddBitmapButton(
      *this, TPoint{74, 0}, TSurfaceSize{16, DeviceEditor::kLineHeight}, right, right,
      [this] { SetCategory(FilterTypeSwitch::NextCategory(mpDevice->mTypeGroup.Value())); },
      nullptr);
  // Stands between the buttons, which count within one category, and the device, which stores one
  // number across all categories.
  TLinkedViewValue<int>* type = new TLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &TFilter1DeviceSwitchBox::TypeButton),
      TLinkedSetter<int>(this, &TFilter1DeviceSwitchBox::SetTypeButton));
  mpTypeField = NewTypeField(*this, *type);
  // Added last because the handler goes through SetCategory(), which uses mpCaption and
  // mpTypeField.
  device->mTypeGroup.AddObserver(this, &TFilter1DeviceSwitchBox::OnCategoryChanged);
}

TFilter1DeviceSwitchBox::~TFilter1DeviceSwitchBox() {
  // The device's value would otherwise keep calling a box that is gone.
  mpDevice->mTypeGroup.RemoveObserverObject(this);
}

// Used by the arrows and by the observer alike. It stores the category and refreshes both kinds of
// caption, but does not write mpType itself. If the type is 7 and the category becomes 2,
// TypeButton() yields 7 - 10 = -3, which is none of the button indices.
void TFilter1DeviceSwitchBox::SetCategory(int32_t category) {
  const int32_t held = HeldCategory(category);
  mpDevice->mTypeGroup = held;
  mpCaption->SetText(ExpandedText(kFilter1Categories[held]));
  CaptionTypeButtons(*mpTypeField, *mpDevice->mpType, held);
}

// Adding 0.5 before the cast rounds to the nearest type instead of cutting off, so 6.98 counts as
// 7. In category 1 that is button 7 - 5 = 2. The result lies outside 0 to 4 while the type belongs
// to another category.
int TFilter1DeviceSwitchBox::TypeButton() const {
  return int(mpDevice->mpType->Value() + 0.5f) -
         mpDevice->mTypeGroup.Value() * kFilterTypesPerCategory;
}

// The reverse of TypeButton(): button 3 in category 2 stores 3 + 2 * 5 = 13.
void TFilter1DeviceSwitchBox::SetTypeButton(int index) {
  mpDevice->mpType->SetValue(float(index + mpDevice->mTypeGroup.Value() * kFilterTypesPerCategory));
}

// The attached notification is handled too, which fills the captions for the category the device
// already has.
void TFilter1DeviceSwitchBox::OnCategoryChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAttached || kind == kNotifyAfterChange) {
    SetCategory(mpDevice->mTypeGroup.Value());
  }
}

// ---- TFilter2DeviceSwitchBox

TFilter2DeviceSwitchBox::TFilter2DeviceSwitchBox(TFilter2Device* device) : mpDevice(device) {
  // The menu works on the category value directly, so no setter is needed here: choosing an entry
  // changes mTypeGroup, and OnCategoryChanged() then captions the buttons.
  mpCategoryMenu = new TPopUpMenu(&device->mTypeGroup);
  TStringList categories;
  for (const char16_t* category : kFilter2Categories) categories.Append(ExpandedText(category));
  mpCategoryMenu->SetEntries(categories);
  mpCategoryMenu->SetSize(74, DeviceEditor::kLineHeight);
  AddChild(mpCategoryMenu);
  // Follows the type, not the category the menu shows. It starts at 74, where the menu ends.
  const TPtr<TColumnRack> indicator = NewSmallIndicatorRack(device->mpType.Get());
  indicator->SetPosition(74, 0);
  AddChild(indicator);
  TLinkedViewValue<int>* type = new TLinkedViewValue<int>(
      this, TLinkedGetter<int>(this, &TFilter2DeviceSwitchBox::TypeButton),
      TLinkedSetter<int>(this, &TFilter2DeviceSwitchBox::SetTypeButton));
  mpTypeField = NewTypeField(*this, *type);
  // The callback below captures this pointer by value, so it holds the parameter for as long as
  // the field holds the callback.
  const TPtr<TFilterDeviceParameter> kept(device->mpType);
  // The field is bound to a linked value and knows nothing of the parameter behind it, so the MIDI
  // mapping frame and the gesture notification are attached by hand.
  mpTypeField->SetOverlayView(TPtr<TView>(new TMidiMappingFrame(kept.Get())));
  // An argument of 1 is passed on as true, any other as false.
  mpTypeField->SetChangeCallback(
      [kept](int32_t argument) { NotifyParameterGesture(kept.Get(), argument == 1); });
  device->mTypeGroup.AddObserver(this, &TFilter2DeviceSwitchBox::OnCategoryChanged);
}

TFilter2DeviceSwitchBox::~TFilter2DeviceSwitchBox() {
  mpDevice->mTypeGroup.RemoveObserverObject(this);
}

int TFilter2DeviceSwitchBox::TypeButton() const {
  return int(mpDevice->mpType->Value()) - mpDevice->mTypeGroup.Value() * kFilterTypesPerCategory;
}

void TFilter2DeviceSwitchBox::SetTypeButton(int index) {
  mpDevice->mpType->SetValue(float(index + mpDevice->mTypeGroup.Value() * kFilterTypesPerCategory));
}

// Refreshes the button captions only; the menu looks after its own entry. The clamp protects the
// lookup of names and is not written back to the device, unlike in
// TFilter1DeviceSwitchBox::SetCategory().
void TFilter2DeviceSwitchBox::OnCategoryChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAttached || kind == kNotifyAfterChange) {
    CaptionTypeButtons(*mpTypeField, *mpDevice->mpType, HeldCategory(mpDevice->mTypeGroup.Value()));
  }
}

// ---- TFilter1DeviceView

TFilter1DeviceView::TFilter1DeviceView(TFilter1Device* device) : TFilterDeviceView(device) {
  InitFrame(407, 244);
  // Needed only to receive the helper's result. The rack holds the sliders from then on, and this
  // view does not touch them again.
  TPtr<TFilterDeviceSlider> sliders[3];
  AddBodyRack(*this, NewFilterSliderRack(*device, sliders));
  mpSwitchBox = new TFilter1DeviceSwitchBox(device);
  mpSwitchBox->SetPosition(kSwitchBoxX, 9);
  mpSwitchBox->SetSize(100, 107);
  AddBodyView(mpSwitchBox);
}

// ---- TFilter2DeviceView

TFilter2DeviceView::TFilter2DeviceView(TFilter2Device* device) : TFilterDeviceView(device) {
  InitFrame(405, 244);
  // Here the sliders go into the member array, since OnRelabeled() has to give them new
  // converters.
  AddBodyRack(*this, NewFilterSliderRack(*device, mpSliders));
  mpSwitchBox = new TFilter2DeviceSwitchBox(device);
  mpSwitchBox->SetPosition(kSwitchBoxX, 4);
  mpSwitchBox->SetSize(100, 108);
  AddBodyView(mpSwitchBox);
  device->RelabelBang().AddObserver(this, &TFilter2DeviceView::OnRelabeled);
}

TFilter2DeviceView::~TFilter2DeviceView() {
  static_cast<TFilter2Device&>(*Device()).RelabelBang().RemoveObserverObject(this);
}

// Renews the converters of the cutoff and the resonance. The third slider, the inertia, keeps the
// one it was built with.
void TFilter2DeviceView::OnRelabeled(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  TakeParameterConverter(*mpSliders[0]);
  TakeParameterConverter(*mpSliders[1]);
}

// ---- TFilter3DeviceView

TFilter3DeviceView::TFilter3DeviceView(TFilter3Device* device) : TFilterDeviceView(device) {
  const TPtr<TColumnRack> rack = NewStandardBodyRack();
  mpTypeButtons = new TFilterDeviceSwitchButtonField(device->mpType.Get());
  // Limited by the six captions as well as by the number of buttons, so neither is indexed past
  // its end.
  for (int32_t i = 0; i < 6 && i < mpTypeButtons->ButtonCount(); ++i) {
    mpTypeButtons->SetButtonCaption(i, TString(kFilter3Captions[i]));
  }
  mpTypeButtons->SetSize(164, DeviceEditor::kLineHeight);
  rack->AddChild(NewButtonChoiceRow(*this, device->mpType.Get(), mpTypeButtons, mpTypeText));
  // UpdateSliderVisibility() addresses these by position: 1 is the Q and 2 is the gain. A change
  // of order has to be made there too.
  TFilterDeviceParameter* const parameters[4] = {device->mpFrequency.Get(), device->mpQ.Get(),
                                                 device->mpGain.Get(), device->mpInertia.Get()};
  for (int32_t i = 0; i < 4; ++i) {
    mpSliders[i] = new TFilterDeviceSlider(parameters[i], 0);
    rack->AddChild(mpSliders[i]);
  }
  // Keeps the graph in the second column while "Gain" is hidden.
  mpSpacer = AddSpacer(*rack, TSurfaceSize{18, 18});
  mpSpacer->SetVisible(false);
  TPtr<TView> graph(new TFilter3ResponseView(device));
  graph->SetSize(144, 90);
  rack->AddChild(graph);

  mpModelMenu = NewEnumerationPopUpMenu(device->mModel);
  mpModelMenu->SetSize(100, DeviceEditor::kLineHeight);
  mpModelMenu->SetToolTip(ExpandedText(kFilter3ModelToolTip));
  mpModelRow = NewLabelledControl(TString(u"Model"), mpModelMenu, 44);

  // The type and the model share one handler because the visibility depends on both. The sliders
  // and the spacer exist by now, and the width is read further down, so a visibility set while
  // attaching is already in place when the rack is measured.
  device->mpType->GuiValueObservable().AddObserver(this, &TFilter3DeviceView::OnTypeOrModelChanged);
  device->mModel.AddObserver(this, &TFilter3DeviceView::OnTypeOrModelChanged);
  device->RelabelBang().AddObserver(this, &TFilter3DeviceView::OnRelabeled);

  const int32_t width = rack->Width();
  InitFrame(width, width - 236);
  AddBodyRack(*this, rack);
  // Right-aligned in the header row with a gap of 4 to the frame's edge.
  mpModelRow->SetPosition(width - mpModelRow->Width() - 4, DeviceEditor::kHeaderRowY);
  AddBodyView(mpModelRow);
}

// Undoes the three registrations of the constructor, one for each observable.
TFilter3DeviceView::~TFilter3DeviceView() {
  TFilter3Device& filter = Filter();
  filter.mpType->GuiValueObservable().RemoveObserverObject(this);
  filter.mModel.RemoveObserverObject(this);
  filter.RelabelBang().RemoveObserverObject(this);
}

TFilter3Device& TFilter3DeviceView::Filter() const {
  return static_cast<TFilter3Device&>(*Device());
}

void TFilter3DeviceView::OnTypeOrModelChanged(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind == kNotifyAttached || kind == kNotifyAfterChange) UpdateSliderVisibility();
}

// All four sliders are renewed, including hidden ones, so that a slider has the right converter
// when it is shown again.
void TFilter3DeviceView::OnRelabeled(TObservable* /*sender*/, TNotificationKind kind) {
  if (kind != kNotifyAfterChange) return;
  for (const TPtr<TFilterDeviceSlider>& slider : mpSliders) TakeParameterConverter(*slider);
}

void TFilter3DeviceView::UpdateSliderVisibility() {
  const TFilter3Device& filter = Filter();
  const int32_t type = ChoiceOfValue(filter.mpType->GuiValueObservable().Value());
  const int model = filter.mModel.Value();
  const bool shelf = type == TFilter3Device::kHighShelf || type == TFilter3Device::kLowShelf;
  // Exactly one of the gain slider and the spacer is visible at a time, the slider for the two
  // shelf types and the spacer for the rest.
  mpSliders[2]->SetVisible(shelf);
  mpSpacer->SetVisible(!shelf);
  const bool butterworth =
      model == TFilter3Device::kButterworth4 || model == TFilter3Device::kButterworth8;
  const bool band = type == TFilter3Device::kBandPass || type == TFilter3Device::kBandStop;
  // The Q is hidden only for a Butterworth model with a type that is not a band type. Butterworth
  // 8 with a low pass hides it, Butterworth 8 with a band pass shows it, and any other model shows
  // it for every type.
  mpSliders[1]->SetVisible(!butterworth || band);
}

}  // namespace velmora
