#pragma once

#include <cstdint>

#include "editors/device_chain/FilterDeviceView.h"
#include "foundation/threads/WeakPtr.h"

namespace velmora {

class TButton;
class TFilterDeviceSlider;
class TMidiCCDevice;
class TObservable;
class TPopUpMenu;
class TRowRack;
class TTextField;
class TViewPair;
template <typename T>
class TValueBox;

// One controller slot's number and name: the slot's name to type and its
// number box ("Off" for -1), or, where the linked instrument's output
// publishes controller names, a chooser of them in the same place; a link
// change and a rescan of the MIDI devices look again.
class TMidiCCDeviceChartView : public TView {
 public:
  TMidiCCDeviceChartView(TMidiCCDevice* device, int32_t slot);
  ~TMidiCCDeviceChartView() override;

  TTextField& NameField() const { return *mpNameField; }
  TValueBox<int>& NumberBox() const { return *mpNumberBox; }
  TViewPair& NumberRow() const { return *mpNumberRow; }
  TPopUpMenu& ControllerMenu() const { return *mpMenu; }
  // The chooser when the output names its controllers, else the row.
  void RefreshControllers();

 private:
  void OnNumberChanged(TObservable* sender, TNotificationKind kind);
  void OnLinkChanged(TObservable* sender, TNotificationKind kind);
  void OnMidiDevicesChanged(TObservable* sender, TNotificationKind kind);
  void OnEditStateChanged();

  TPtr<TViewPair> mpNumberRow;
  TPtr<TTextField> mpNameField;
  TPtr<TValueBox<int>> mpNumberBox;
  TPtr<TPopUpMenu> mpMenu;
  TPtr<TMidiCCDevice> mpDevice;
  // The MIDI devices' rescans, while the MIDI layer lives.
  TWeakPtr<TObservable> mMidiDevices;
  int32_t mSlot;
};

// "*Instr. MIDI-CC": the linked instrument (outside an instrument's own
// chain) and the fourteen controllers, five rows a page, over the saved
// number of pages (1 to 3), which the arrows change.
class TMidiCCDeviceView : public TFilterDeviceView {
 public:
  static constexpr int32_t kMostPages = 3;

  explicit TMidiCCDeviceView(TMidiCCDevice* device);
  ~TMidiCCDeviceView() override;

  // Null inside an instrument's own chain.
  TView* LinkedInstrumentRow() const { return mpLinkedRow.Get(); }
  TTextView* InstrumentText() const { return mpInstrumentText.Get(); }
  TView& ControllerRow(int32_t slot) const { return *mpRows[slot]; }
  TMidiCCDeviceChartView& Chart(int32_t slot) const;
  TFilterDeviceSlider& ValueSlider(int32_t slot) const;
  TButton& LeftArrow() const { return *mpLeftArrow; }
  TButton& RightArrow() const { return *mpRightArrow; }
  TView& BodyRack() const { return *mpBodyRack; }
  // The pages laid out: the saved count held to 1 .. 3.
  int32_t ShownPages() const;
  void LayOutPages();

 private:
  TMidiCCDevice& MidiCC() const;
  TString LinkedInstrumentText() const;
  void OnPagesChanged(TObservable* sender, TNotificationKind kind);

  TPtr<TView> mpRows[14];
  TPtr<TButton> mpLeftArrow;
  TPtr<TButton> mpRightArrow;
  TPtr<TView> mpLinkedRow;
  TPtr<TTextView> mpInstrumentText;
  TPtr<TView> mpBodyRack;
};

}  // namespace velmora
