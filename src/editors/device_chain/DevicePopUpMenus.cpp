/*
 * Builds the drop-down choosers for filter device parameters that take whole-number values. A
 * linked value carries the choice both ways: the popup reads the parameter's GUI value as a whole
 * number, and a picked entry goes back as a float. Both menu classes install that value first,
 * then their entries, and share the helper that reports gestures and lays the mapping frame over
 * the popup. The filter bank menu can replace its entries later, when its bank kind or none text
 * changes.
 */
#include "editors/device_chain/DevicePopUpMenus.h"

#include "dsp/library/filters/FilterBank1.h"
#include "dsp/library/filters/FilterBank2.h"
#include "dsp/library/filters/FilterBank3.h"
#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/envelopes_presets/AutomationHooks.h"
#include "editors/envelopes_presets/MidiMappingFrame.h"
#include "foundation/text/ValueText.h"
#include "gui/views/LinkedViewValue.h"
#include "gui/views/SkinBitmaps.h"
#include "model/devices/FilterDeviceParameter.h"

namespace velmora {

namespace {

int ParameterChoice(TFilterDeviceParameter* parameter) {
  return ChoiceOfValue(parameter->GuiValueObservable().Value());
}

void SetParameterChoice(TFilterDeviceParameter* parameter, const int& choice) {
  parameter->SetValue(float(choice));
}

// The newest bank's type icons by type; "None" has none.
const char16_t* FilterBank3IconPath(int32_t type) {
  // The array is sized by kNumTypes, so a surplus row fails to compile, while a lacking one would
  // leave a null path and show as an entry without an icon.
  static const char16_t* const kPaths[TFilterBank3::kNumTypes] = {
      nullptr,
      u"Icons/Filter_LP.bmp",
      u"Icons/Filter_LP.bmp",
      u"Icons/Filter_LP.bmp",
      u"Icons/Filter_LP.bmp",
      u"Icons/Filter_HP.bmp",
      u"Icons/Filter_HP.bmp",
      u"Icons/Filter_HP.bmp",
      u"Icons/Filter_BP_Peak.bmp",
      u"Icons/Filter_BP_Peak.bmp",
      u"Icons/Filter_BP_Peak.bmp",
      u"Icons/Filter_BP.bmp",
      u"Icons/Filter_BR.bmp",
      u"Icons/Filter_Vowel.bmp",
      u"Icons/Filter_Comb.bmp",
      u"Icons/Filter_Decimator.bmp",
      u"Icons/Filter_Dist_Shape.bmp",
      u"Icons/Filter_Dist_Fold.bmp",
      u"Icons/LFO_Sin.bmp",
      u"Icons/LFO_Tri.bmp",
      u"Icons/LFO_Saw.bmp",
      u"Icons/LFO_Pulse.bmp",
  };
  // There is no bounds check: type must lie between 0 and kNumTypes - 1, which the loop in Rebuild
  // keeps to.
  return kPaths[type];
}

}  // namespace

void AttachPopUpMidiMappingFrame(TPopUpMenu& menu, TFilterDeviceParameter* parameter) {
  // The handler captures this pointer by value, so it holds its own reference to the parameter for
  // as long as the menu keeps the handler.
  const TPtr<TFilterDeviceParameter> kept(parameter);
  menu.SetSelectHandler(
      [kept](bool rightButton) { NotifyParameterGesture(kept.Get(), rightButton); });
  menu.SetOverlayView(TPtr<TView>(new TMidiMappingFrame(parameter)));
}

TValue<int>* NewParameterChoiceValue(TPopUpMenu& menu, TFilterDeviceParameter* parameter) {
  return new TLinkedViewValue<int>(&menu, TLinkedGetter<int>(parameter, &ParameterChoice),
                                   TLinkedSetter<int>(parameter, &SetParameterChoice));
}

// ---- TFilterBankPopUpMenu

TFilterBankPopUpMenu::TFilterBankPopUpMenu(TValue<int>* value, int32_t bankKind)
    : mNoneText(u"None"), mBankKind(bankKind) {
  // mpParameter stays null on this path, so Parameter() returns null and no gesture handler is
  // installed; the caller's value is the sole link.
  SetValue(value);
  SetSeparatorAfterFirst(true);
  Rebuild();
}

TFilterBankPopUpMenu::TFilterBankPopUpMenu(TFilterDeviceParameter* parameter)
    : mpParameter(parameter), mNoneText(u"None"), mBankKind(kNewestBank) {
  SetValue(NewParameterChoiceValue(*this, parameter));
  SetSeparatorAfterFirst(true);
  AttachPopUpMidiMappingFrame(*this, parameter);
  Rebuild();
}

TFilterBankPopUpMenu::~TFilterBankPopUpMenu() = default;

void TFilterBankPopUpMenu::SetFilterBank(int32_t bankKind) {
  if (bankKind == mBankKind) return;
  mBankKind = bankKind;
  Rebuild();
}

void TFilterBankPopUpMenu::SetNoneText(const TString& text) {
  if (text == mNoneText) return;
  mNoneText = text;
  Rebuild();
}

// Kinds 1 and 2 return early with plain text entries. Any other number falls through to the newest
// bank, so an unknown kind still gives a usable list.
void TFilterBankPopUpMenu::Rebuild() {
  if (mBankKind == 1 || mBankKind == 2) {
    TStringList names = mBankKind == 1 ? FilterBank1TypeNames() : FilterBank2TypeNames();
    names[0] = mNoneText;
    SetEntries(names);
    return;
  }
  TStringList names;
  TList<TPtr<TBitmap>> icons;
  for (int32_t type = 0; type < TFilterBank3::kNumTypes; ++type) {
    names.Append(type == 0 ? mNoneText : FilterBank3TypeName(type));
    const char16_t* pPath = FilterBank3IconPath(type);
    // A type without an icon still appends an empty pointer, because icons and names are matched
    // by index.
    icons.Append(pPath ? TPtr<TBitmap>(LoadKeyedSkinIcon(TString(pPath)).Get()) : TPtr<TBitmap>());
  }
  SetBitmapEntries(icons, names);
}

// ---- TFilterDevicePopUpMenu

TFilterDevicePopUpMenu::TFilterDevicePopUpMenu(TFilterDeviceParameter* parameter)
    : mpParameter(parameter) {
  SetValue(NewParameterChoiceValue(*this, parameter));
  TStringList placeholders;
  // The highest value is itself a choice, hence the + 1: a maximum of 3 gives the four entries "0"
  // to "3".
  const int32_t count = ChoiceOfValue(parameter->Range().mMax) + 1;
  for (int32_t i = 0; i < count; ++i) placeholders.Append(IntToString(i));
  SetEntries(placeholders);
  AttachPopUpMidiMappingFrame(*this, parameter);
}

TFilterDevicePopUpMenu::TFilterDevicePopUpMenu(TFilterDeviceParameter* parameter,
                                               const TStringList& entries, int32_t firstValue)
    : mpParameter(parameter), mFirstValue(firstValue), mGestureOnChoice(true) {
  // The link goes through this object rather than straight to the parameter, so that mFirstValue
  // can be applied in both directions.
  SetValue(new TLinkedViewValue<int>(this,
                                     TLinkedGetter<int>(this, &TFilterDevicePopUpMenu::ChosenEntry),
                                     TLinkedSetter<int>(this, &TFilterDevicePopUpMenu::Choose)));
  SetEntries(entries);
  AttachMidiMappingFrameIfMappable(*this, parameter);
}

TFilterDevicePopUpMenu::~TFilterDevicePopUpMenu() = default;

// With mFirstValue 2, a parameter at 5 shows entry 3. A parameter below the first value gives a
// negative entry, for example 1 - 2 = -1.
int TFilterDevicePopUpMenu::ChosenEntry() const {
  return ParameterChoice(mpParameter.Get()) - mFirstValue;
}

// The inverse of ChosenEntry: with mFirstValue 2, entry 3 stores 5.0. The value is set before the
// gesture is reported.
void TFilterDevicePopUpMenu::Choose(int entry) {
  mpParameter->SetValue(float(entry + mFirstValue));
  if (mGestureOnChoice) NotifyParameterGesture(mpParameter.Get(), true);
}

}  // namespace velmora
