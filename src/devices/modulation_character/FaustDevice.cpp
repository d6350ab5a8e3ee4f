/*
 * Turns the controls a signal-processing program declares into device parameters. The constructor
 * passes mInterface to the program's DescribeControls, whose callbacks append control objects that
 * point at the program's own variables; one parameter is then made from each. Both lists keep the
 * same order, so an index into one addresses the other. SetControlValue uses that index to write a
 * value through the pointer.
 */
#include "devices/modulation_character/FaustDevice.h"

#include "foundation/text/ValueText.h"
#include "model/devices/FilterDeviceParameter.h"

namespace velmora {

namespace {

// A null text from the program counts as an empty one.
TString FaustText(const char* text) { return TString().FromMultiByte(text ? text : ""); }

}  // namespace

// ---- controls

TFaustInterfaceObject::TFaustInterfaceObject(const TString& label, float* zone)
    : TFaustInterfaceObject(label, zone, 0.0f, 0.0f, 0.0f, 0.001f) {}

// Writes through the zone at once, so the pointer must already be valid here and stay so as long
// as the control is used.
TFaustInterfaceObject::TFaustInterfaceObject(const TString& label, float* zone, float initial,
                                             float minimum, float maximum, float step)
    : mLabel(label),
      mUnit(u"%"),
      mpZone(zone),
      mInitial(initial),
      mMinimum(minimum),
      mMaximum(maximum),
      mStep(step) {
  *mpZone = initial;
}

// Nine significant digits are enough to tell any two floats apart.
TString TFaustInterfaceObject::ValueText() const {
  return FormatFloatValue(Value(), TString(u"%.9g"));
}

TPtr<TFilterDeviceParameter> TFaustInterfaceObject::CreateParameter() const {
  TPtr<TFilterDeviceParameter> pParameter(new TFilterDeviceParameter(
      Label(), TRange<float>{mMinimum, mMaximum}, mInitial,
      TFilterDeviceParameter::kContinuousParameter, 0, TFilterDeviceParameter::kMixerAndDevice));
  auto* pConverter = new TValueConverter<float>(TRange<float>{mMinimum, mMaximum}, mUnit, TString(),
                                                DefaultFloatDisplayFormat(), FloatFormatString());
  // The first step is a hundredth of the declared one: a step of 0.5 gives 0.005 and 0.5.
  pConverter->SetSteps(0.01f * mStep, mStep);
  pParameter->SetValueConverter(pConverter);
  return pParameter;
}

TFaustInterfaceSlider::TFaustInterfaceSlider(const TString& label, float* zone, float initial,
                                             float minimum, float maximum, float step)
    : TFaustInterfaceObject(label, zone, initial, minimum, maximum, step) {}

// ---- the interface

void TFaustFakeInterface::AddPush(const char* label, float* zone) {
  Append(new TFaustInterfaceObject(FaustText(label), zone));
}

void TFaustFakeInterface::AddRanged(const char* label, float* zone, float initial, float minimum,
                                    float maximum, float step) {
  Append(new TFaustInterfaceSlider(FaustText(label), zone, initial, minimum, maximum, step));
}

void TFaustFakeInterface::Append(TFaustInterfaceObject* control) {
  const TString unit = NextUnit();
  // Without a declared unit the control keeps the "%" from its constructor.
  if (!unit.IsEmpty()) control->SetUnit(unit);
  mControls.Append(TPtr<TFaustInterfaceObject>(control));
}

// Used units stay in the list; only the index moves on.
TString TFaustFakeInterface::NextUnit() {
  if (mUnitIndex >= mUnits.Count()) return TString();
  return mUnits[mUnitIndex++];
}

// Keys other than "unit" are dropped. A unit must be declared before its control is added, since
// Append takes it at that moment; one declared later goes to the next control. A null value is
// stored as an empty unit and still uses up a turn.
void TFaustFakeInterface::Declare(float* zone, const char* key, const char* value) {
  if (key && TString().FromMultiByte(key) == TString(u"unit")) {
    mUnits.Append(FaustText(value));
  }
}

// ---- the device

TString TFaustDevice::ClassDisplayName() { return TString(u"Faust TestBench"); }

TFaustDevice::TFaustDevice() : TFaustDevice(new mydsp()) {}

// The program is declared before the interface and so destroyed after it, which keeps the zones
// valid while the controls exist.
TFaustDevice::TFaustDevice(Faust::dsp* program)
    : TEffectDevice(ClassDisplayName(), ClassDisplayName(), TString()), mpProgram(program) {
  mpProgram->DescribeControls(&mInterface);
  const TList<TPtr<TFaustInterfaceObject>>& controls = mInterface.Controls();
  for (int i = 0; i < controls.Count(); ++i) {
    mControlParameters.Append(controls[i]->CreateParameter());
    // Saved as "Param1", "Param2", ...
    RegisterParameter(mControlParameters[i].Get(), TString(u"mParam") + IntToString(i + 1));
  }
  UpdateElementName();
}

TFaustDevice::~TFaustDevice() = default;

TFilterDeviceParameter* TFaustDevice::ControlParameter(int index) const {
  return index >= 0 && index < mControlParameters.Count() ? mControlParameters[index].Get()
                                                          : nullptr;
}

// An index out of range is ignored. The value is written as given, without limiting it to the
// control's range.
void TFaustDevice::SetControlValue(int index, float value) {
  const TList<TPtr<TFaustInterfaceObject>>& controls = mInterface.Controls();
  if (index >= 0 && index < controls.Count()) controls[index]->SetValue(value);
}

}  // namespace velmora
