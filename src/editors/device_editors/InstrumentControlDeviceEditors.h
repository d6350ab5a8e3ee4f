#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iterator>

#include "editors/device_chain/DeviceParameterControls.h"
#include "editors/device_chain/FilterDeviceView.h"
#include "editors/device_editors/DeviceEditorConstruction.h"
#include "gui/views/LinkedViewValue.h"

namespace velmora {

class TAudioPlugin;
class TButton;
class TColumnRack;
class TFilterDeviceMiniSlider;
class TInstrumentAutomationDevice;
class TInstrumentControlDevice;
class TInstrumentMidiGenerator;
class TMidiControlDevice;
class TTextField;
class TViewPair;
class TPopUpMenu;
class TFilterDeviceRotary;
class TInstrumentMacroDevice;
class TInstrumentMacroParameter;
class TRowRack;
class TTextView;
class TVelmoraInstrument;
template <typename T>
class TValueField;

// ---- what the editors of instrument control devices share

// The link's row: the label, the link's box ("NA" for -1, else two hex
// digits) `boxWidth` wide, and the name text.
TPtr<TRowRack> NewLinkedInstrumentRow(const TPtr<TView>& label, TObservableBaseType<int>& link,
                                      int32_t boxWidth, const TPtr<TTextView>& name);
// The song's instrument at the link's index while it plays a plug-in or
// a MIDI device, else null.
TVelmoraInstrument* PlayingLinkedInstrument(const TInstrumentControlDevice& device);
// The link row's text without such an instrument; ReWire instruments
// count while ReWire is open.
const TString& NoPlayingInstrumentText();
// A controller number's box over -1 .. 127, "Off" for -1.
TPtr<TValueBox<int>> NewControllerNumberBox(TObservableBaseType<int>& number);
// A controller chooser's entries: "Off", then the names the instrument's
// MIDI output publishes ("CC n" for an unnamed one); empty without such
// names (always on this platform).
TStringList RewireControllerEntries(const TVelmoraInstrument* instrument);
// The chooser of those entries over the controller number: entry 0 "Off"
// is -1, entry n + 1 the number n. The owner polls its value.
TPtr<TPopUpMenu> NewControllerChooser(TView* owner, TObservableBaseType<int>& number);
// A 14 x 18 page arrow of the skin's icon in the parent.
TPtr<TButton> AddPageArrow(TView& parent, const char16_t* path,
                           const std::function<void()>& handler);

// Columns of five slots: slot j shows when it falls within the pages
// (after the linked row's place, when there is one); the rack takes the
// pages' width and the arrows stand below its right end. Answers the
// frame's width, which ends past them.
template <typename TSlots>
int32_t LayOutSlotPages(const TSlots& slots, bool linkedRow, int32_t pages, int32_t maxPages,
                        TView& rack, TView& leftArrow, TView& rightArrow) {
  const int32_t first = linkedRow ? 1 : 0;
  for (size_t j = 0; j < std::size(slots); ++j) {
    slots[j]->SetVisible(first + int32_t(j) < pages * DeviceEditor::kSlotRowsPerPage);
  }
  const int32_t width = pages * slots[0]->Width() + pages * 4 + 4;
  rack.SetSize(width, rack.Height());
  const int32_t height = rack.Height();
  const bool left = pages > 1;
  const bool right = pages < maxPages;
  leftArrow.SetVisible(left);
  rightArrow.SetVisible(right);
  int32_t frameWidth = width;
  if (left) {
    leftArrow.SetPosition(width + 2, height + 8);
    frameWidth = width + 20;
  }
  if (right) {
    const int32_t x = left ? width + 16 : width + 2;
    rightArrow.SetPosition(x, height + 8);
    frameWidth = x + 18;
  }
  return frameWidth;
}

// "*Instr. Macros": the modulation wheel, channel pressure and pitch bend,
// then one knob per macro named after the linked instrument's macros.
// While some macros are mapped, the unmapped ones are greyed out; without
// a link every knob works and no value field shows. Looks again every
// second and whenever the link changes.
class TInstrumentMacroDeviceView : public TFilterDeviceView {
 public:
  static constexpr int32_t kRefreshMs = 1000;

  explicit TInstrumentMacroDeviceView(TInstrumentMacroDevice* device);
  ~TInstrumentMacroDeviceView() override;

  void RefreshMacros();
  // Null inside a sample FX chain, where the owning instrument is linked.
  TRowRack* LinkedInstrumentRow() const { return mpLinkedRow.Get(); }
  TFilterDeviceMiniSlider& ModulationSlider() const { return *mpModulationSlider; }
  TFilterDeviceMiniSlider& PitchbendSlider() const { return *mpPitchbendSlider; }
  TView& ChannelPressureLed() const { return *mpChannelPressureLed; }
  TFilterDeviceRotary& Knob(int32_t index) const { return *mKnobs[size_t(index)]; }
  TTextView& NameText(int32_t index) const { return *mNameTexts[size_t(index)]; }
  TValueField<float>& ValueField(int32_t index) const { return *mValueFields[size_t(index)]; }

  void OnTimer() override;

 private:
  TInstrumentMacroDevice& Macros() const;
  TVelmoraInstrument* LinkedInstrument() const;
  TString LinkedInstrumentName() const;
  void OnLinkChanged(TObservable* sender, TNotificationKind kind);
  void UpdateMacroControls();

  TPtr<TFilterDeviceMiniSlider> mpModulationSlider;
  TPtr<TFilterDeviceMiniSlider> mpPitchbendSlider;
  std::array<TPtr<TFilterDeviceRotary>, 8> mKnobs;
  std::array<TPtr<TTextView>, 8> mNameTexts;
  std::array<TPtr<TValueField<float>>, 8> mValueFields;
  TPtr<TView> mpChannelPressureLed;
  TPtr<TRowRack> mpLinkedRow;
  // The macros whose converters the fields hold, so a refresh that finds
  // the same macros keeps them.
  std::array<const TInstrumentMacroParameter*, 8> mConvertedMacros{};
};

// One slot of the automation view: the slider of the slot's value, whose
// name place holds a searchable pop-up of the plug-in's parameters
// ("No Parameter" for none) and whose value shows the plug-in's own text.
class TInstrumentAutomationSlider : public TFilterDeviceSlider {
 public:
  static constexpr int32_t kNameWidth = 100;
  static constexpr int32_t kFittedNameWidth = 58;

  TInstrumentAutomationSlider(TInstrumentAutomationDevice* device, TFilterDeviceParameter* parameter,
                              TObservableBaseType<int>* parameterNumber);
  ~TInstrumentAutomationSlider() override;

  // The plug-in's name of the slot's parameter cut to 58 pixels, or "No
  // Parameter".
  void UpdateLabel();
  // The plug-in's value text and unit, or "No value".
  TString ValueText() const override;
  // The name and value text again, but only when the plug-in, the slot's
  // parameter, its name or its value differ from the last refresh: reading
  // the plug-in's texts allocates, and the view polls every second.
  void RefreshTexts();
  void SetParameterEntries(const TStringList& names);
  int ParameterNumber() const;
  TPopUpMenu& ParameterPopUp() const { return *mpPopUp; }
  // How often the pop-up was given entries.
  int EntriesSetCount() const { return mEntriesSet; }

 private:
  TWeakPtr<TObservableBaseType<int>> mParameterNumber;
  TPtr<TPopUpMenu> mpPopUp;
  TPtr<TInstrumentAutomationDevice> mpDevice;
  int mEntriesSet = 0;
  // What the texts were last read from.
  struct TTextSource {
    const TAudioPlugin* mpPlugin = nullptr;
    int mNumber = -1;
    TString mName;
    uint32_t mValueBits = 0;
    int32_t mValueWidth = 0;
    bool operator==(const TTextSource&) const = default;
  };
  TTextSource mTextSource;
  bool mTextsRead = false;
};

// "*Instr. Automation": the linked plug-in and 35 slot sliders in columns of
// five; the arrows show a column more or less. The plug-in's names are
// read at most once a second while the view shows, and entries go to the
// pop-ups only when a name differs.
class TInstrumentAutomationDeviceView : public TFilterDeviceView {
 public:
  static constexpr int32_t kPollMs = 2000;
  static constexpr int32_t kMinimumRefreshMs = 1000;

  explicit TInstrumentAutomationDeviceView(TInstrumentAutomationDevice* device);
  ~TInstrumentAutomationDeviceView() override;

  int32_t MaxPages() const;
  void UpdatePages();
  void RefreshParameters();
  TInstrumentAutomationSlider& Slider(int32_t index) const { return *mSliders[size_t(index)]; }
  TButton& LeftArrow() const { return *mpLeftArrow; }
  TButton& RightArrow() const { return *mpRightArrow; }
  TColumnRack& BodyRack() const { return *mpBodyRack; }
  TRowRack* LinkedPluginRow() const { return mpLinkedRow.Get(); }

  void OnTimer() override;
  void OnShowStateChanged() override;

 private:
  TInstrumentAutomationDevice& Automation() const;
  TAudioPlugin* LinkedPlugin() const;
  TString LinkedPluginText() const;
  int32_t Pages() const;
  bool IsShownInTree() const;
  void OnLinkChanged(TObservable* sender, TNotificationKind kind);
  void OnPagesChanged(TObservable* sender, TNotificationKind kind);
  void OnPluginChanged(TObservable* sender, TNotificationKind kind);
  void OnPluginParameterChanged(TObservable* sender, TNotificationKind kind);

  std::array<TPtr<TInstrumentAutomationSlider>, 35> mSliders;
  TStringList mParameterNames;
  TPtr<TButton> mpRightArrow;
  TPtr<TButton> mpLeftArrow;
  TPtr<TColumnRack> mpBodyRack;
  TPtr<TRowRack> mpLinkedRow;
  TWeakPtr<TAudioPlugin> mWatchedPlugin;
  TConstLinkedViewValue<TAudioPlugin*>* mpLinkedPlugin = nullptr;
  uint64_t mLastRefresh = 0;
};

// One slot of the MIDI control view: the slot's number (or, for a
// controller with names offered by the instrument's ReWire channel, a
// pop-up of those names), its name, and its type. Pitch bend, pressure
// and program change slots show a caption and an on/off switch instead.
class TMidiControlDeviceChartView : public TView {
 public:
  TMidiControlDeviceChartView(TMidiControlDevice* device, int32_t index);
  ~TMidiControlDeviceChartView() override;

  // Chooses the widgets of the slot's type and names the slot's value.
  void UpdateControllerWidgets();

  TTextView& Label() const { return *mpLabel; }
  TTextField& NameField() const { return *mpNameField; }
  TValueBox<int>& NumberBox() const { return *mpNumberBox; }
  TSwitchButton<int>& EnableSwitch() const { return *mpEnableSwitch; }
  TViewPair& NumberPair() const { return *mpNumberPair; }
  TPopUpMenu& NamePopUp() const { return *mpNamePopUp; }
  TPopUpMenu& TypePopUp() const { return *mpTypePopUp; }

 private:
  TObservableBaseType<int>& Number() const;
  int IsEnabledSlot() const;
  void SetEnabledSlot(int on);
  void OnNameEdited();
  void OnSlotChanged(TObservable* sender, TNotificationKind kind);
  void OnLinkChanged(TObservable* sender, TNotificationKind kind);
  void Retarget();

  TPtr<TTextView> mpLabel;
  TPtr<TTextField> mpNameField;
  TPtr<TValueBox<int>> mpNumberBox;
  TPtr<TSwitchButton<int>> mpEnableSwitch;
  TPtr<TViewPair> mpNumberPair;
  TPtr<TPopUpMenu> mpNamePopUp;
  TPtr<TPopUpMenu> mpTypePopUp;
  TPtr<TMidiControlDevice> mpDevice;
  int32_t mIndex;
  TWeakPtr<TInstrumentMidiGenerator> mWatchedGenerator;
};

// "*Instr. MIDI Control": the linked instrument and 35 slot rows in
// columns of five; the arrows show a column more or less.
class TMidiControlDeviceView : public TFilterDeviceView {
 public:
  static constexpr int32_t kSlotCount = 35;

  explicit TMidiControlDeviceView(TMidiControlDevice* device);
  ~TMidiControlDeviceView() override;

  // The stored count within 1 .. the maximum.
  int32_t VisiblePages() const;
  int32_t MaxVisiblePages() const;
  void UpdateVisiblePages();

  TRowRack& Row(int32_t index) const { return *mRows[size_t(index)]; }
  TMidiControlDeviceChartView& Chart(int32_t index) const;
  TFilterDeviceSlider& ValueSlider(int32_t index) const { return *mValueSliders[size_t(index)]; }
  TButton& LeftArrow() const { return *mpLeftArrow; }
  TButton& RightArrow() const { return *mpRightArrow; }
  TRowRack* LinkedInstrumentRow() const { return mpLinkedRow.Get(); }
  TColumnRack& BodyColumn() const { return *mpBodyColumn; }

 private:
  TMidiControlDevice& Control() const;
  TString LinkedInstrumentText() const;
  void OnConvertersChanged(TObservable* sender, TNotificationKind kind);
  void OnPagesChanged(TObservable* sender, TNotificationKind kind);

  std::array<TPtr<TRowRack>, kSlotCount> mRows;
  std::array<TPtr<TFilterDeviceSlider>, kSlotCount> mValueSliders;
  TPtr<TButton> mpRightArrow;
  TPtr<TButton> mpLeftArrow;
  TPtr<TRowRack> mpLinkedRow;
  TPtr<TColumnRack> mpBodyColumn;
};

}  // namespace velmora
