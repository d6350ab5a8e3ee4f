#pragma once

#include <memory>

#include "devices/modulation_character/FaustArchitecture.h"
#include "foundation/memory/List.h"
#include "model/devices/FilterDevice.h"

namespace velmora {

class TFilterDeviceParameter;

// One control a program declared: its label, unit ("%" until a "unit"
// metadata item names one), its range and step, and the program's zone.
class TFaustInterfaceObject : public TReferenceCountable {
 public:
  // A push or toggle control: 0 .. 0, step 0.001; the zone starts at 0.
  TFaustInterfaceObject(const TString& label, float* zone);

  virtual const TString& Label() const { return mLabel; }
  virtual void SetUnit(const TString& unit) { mUnit = unit; }
  virtual void SetValue(float value) { *mpZone = value; }
  virtual float Value() const { return *mpZone; }
  // "%.9g".
  virtual TString ValueText() const;
  // A device parameter over the control's range with its initial value as
  // default and a converter in its unit; the range is not checked.
  virtual TPtr<TFilterDeviceParameter> CreateParameter() const;

  const TString& Unit() const { return mUnit; }
  float Initial() const { return mInitial; }
  float Minimum() const { return mMinimum; }
  float Maximum() const { return mMaximum; }
  float Step() const { return mStep; }

 protected:
  TFaustInterfaceObject(const TString& label, float* zone, float initial, float minimum,
                        float maximum, float step);

 private:
  TString mLabel;
  TString mUnit;
  float* mpZone;
  float mInitial;
  float mMinimum;
  float mMaximum;
  float mStep;
};

// A ranged control (slider, number entry); the zone starts at its initial
// value.
class TFaustInterfaceSlider : public TFaustInterfaceObject {
 public:
  TFaustInterfaceSlider(const TString& label, float* zone, float initial, float minimum,
                        float maximum, float step);
};

// Collects a program's controls in declaration order. Declared units go
// out in order, one per control or display, whatever zone they named.
class TFaustFakeInterface : public Faust::UI {
 public:
  void AddButton(const char* label, float* zone) override { AddPush(label, zone); }
  void AddToggleButton(const char* label, float* zone) override { AddPush(label, zone); }
  void AddCheckButton(const char* label, float* zone) override { AddPush(label, zone); }
  void AddVerticalSlider(const char* label, float* zone, float initial, float minimum,
                         float maximum, float step) override {
    AddRanged(label, zone, initial, minimum, maximum, step);
  }
  void AddHorizontalSlider(const char* label, float* zone, float initial, float minimum,
                           float maximum, float step) override {
    AddRanged(label, zone, initial, minimum, maximum, step);
  }
  void AddNumEntry(const char* label, float* zone, float initial, float minimum, float maximum,
                   float step) override {
    AddRanged(label, zone, initial, minimum, maximum, step);
  }
  void AddNumDisplay(const char* label, float* zone, int precision) override { NextUnit(); }
  void AddTextDisplay(const char* label, float* zone, const char* names[], float minimum,
                      float maximum) override {
    NextUnit();
  }
  void AddHorizontalBargraph(const char* label, float* zone, float minimum,
                             float maximum) override {
    NextUnit();
  }
  void AddVerticalBargraph(const char* label, float* zone, float minimum, float maximum) override {
    NextUnit();
  }
  void OpenFrameBox(const char* label) override {}
  void OpenTabBox(const char* label) override {}
  void OpenHorizontalBox(const char* label) override {}
  void OpenVerticalBox(const char* label) override {}
  void CloseBox() override {}
  void Declare(float* zone, const char* key, const char* value) override;

  const TList<TPtr<TFaustInterfaceObject>>& Controls() const { return mControls; }

 private:
  void AddPush(const char* label, float* zone);
  void AddRanged(const char* label, float* zone, float initial, float minimum, float maximum,
                 float step);
  void Append(TFaustInterfaceObject* control);
  // The next declared unit, or an empty text when none is left.
  TString NextUnit();

  TList<TPtr<TFaustInterfaceObject>> mControls;
  TList<TString> mUnits;
  int mUnitIndex = 0;
};

// "Faust TestBench": hosts one compiled program; each control it declares
// becomes a parameter ("Param1", "Param2", ...) whose changes go straight
// into the program's zone.
class TFaustDevice : public TEffectDevice {
 public:
  // The compiled-in program.
  TFaustDevice();
  // Another program, which the device takes over.
  explicit TFaustDevice(Faust::dsp* program);
  ~TFaustDevice() override;

  static TString ClassDisplayName();

  // The parameters made from the program's controls (IsActive aside).
  int ControlParameterCount() const { return mControlParameters.Count(); }
  TFilterDeviceParameter* ControlParameter(int index) const;
  // Writes the program's zone of control i.
  void SetControlValue(int index, float value);
  const TFaustFakeInterface& Interface() const { return mInterface; }

  // Shared by every audio side made from the model.
  Faust::dsp& Program() { return *mpProgram; }

 private:
  std::unique_ptr<Faust::dsp> mpProgram;
  TFaustFakeInterface mInterface;
  TList<TPtr<TFilterDeviceParameter>> mControlParameters;
};

}  // namespace velmora
