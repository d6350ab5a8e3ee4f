/*
 * Keeps two separate collections: a constant table that describes the built-in devices by name,
 * and a list of device classes filled while the program runs. A table row holds a number, the type
 * names of the device and its view, a category and a visibility flag, so the table itself refers
 * to no device class. The classes arrive through ProvideNativeDeviceClasses and are found again by
 * type name. Nothing here compares the two collections, so a row may have no classes yet, and
 * classes may be provided for a name without a row.
 */
#include "devices/registry/NativeDevices.h"

#include "foundation/memory/NeverDestroyed.h"

namespace velmora {

namespace {

// Hidden rows are still part of what NativeDeviceRows returns, so code that lists devices for the
// user has to look at this flag itself.
constexpr auto kHidden = TFilterDeviceFactory::TDeviceInfo::kHidden;
constexpr auto kShown = TFilterDeviceFactory::TDeviceInfo::kShown;

// The older generation ("Compatibility") and the test devices ("Testing")
// stay out of the browser; documents that hold them still load them.
constexpr TNativeDeviceRow kRows[] = {
    {1, u"TFilter1Device", u"TFilter1DeviceView", u"Compatibility", kHidden},
    {2, u"TFilter2Device", u"TFilter2DeviceView", u"Compatibility", kHidden},
    {3, u"TFilter3Device", u"TFilter3DeviceView", u"Compatibility", kHidden},
    {4, u"TReverb2Device", u"TReverb2DeviceView", u"Compatibility", kHidden},
    {5, u"TShaperDevice", u"TDefaultFilterDeviceView", u"Compatibility", kHidden},
    {6, u"TStutterDevice", u"TStutterDeviceView", u"Compatibility", kHidden},
    {7, u"TCombDevice", u"TDefaultFilterDeviceView", u"Compatibility", kHidden},
    {8, u"TDistortionDevice", u"TDistortionDeviceView", u"Compatibility", kHidden},
    {9, u"TGateDevice", u"TDefaultFilterDeviceView", u"Compatibility", kHidden},
    {10, u"TLofiDevice", u"TLofiDeviceView", u"Compatibility", kHidden},
    {11, u"TChorusDevice", u"TChorusDeviceView", u"Compatibility", kHidden},
    {12, u"TFlangerDevice", u"TFlangerDeviceView", u"Compatibility", kHidden},
    {13, u"TPhaserDevice", u"TPhaserDeviceView", u"Compatibility", kHidden},
    {14, u"TRingModDevice", u"TRingModDeviceView", u"Compatibility", kHidden},
    {15, u"TMidiCCDevice", u"TMidiCCDeviceView", u"Compatibility", kHidden},
    {16, u"TFormulaMetaDevice", u"TFormulaMetaDeviceView", u"Compatibility", kHidden},
    {17, u"TDelayDevice", u"TDelayDeviceView", u"Effects", kShown},
    {18, u"TMultitapDevice", u"TMultitapDeviceView", u"Effects", kShown},
    {19, u"TReverb3Device", u"TDefaultFilterDeviceView", u"Effects", kShown},
    {20, u"TReverbDevice", u"TReverbDeviceView", u"Effects", kShown},
    {21, u"TConvolverDevice", u"TConvolverDeviceView", u"Effects", kShown},
    {22, u"TBusCompressorDevice", u"TBusCompressorDeviceView", u"Effects", kShown},
    {23, u"TCompressorDevice", u"TCompressorDeviceView", u"Effects", kShown},
    {24, u"TGate2Device", u"TGate2DeviceView", u"Effects", kShown},
    {25, u"TMaximizerDevice", u"TMaximizerDeviceView", u"Effects", kShown},
    {26, u"TAnalogFilterDevice", u"TAnalogFilterDeviceView", u"Effects", kShown},
    {27, u"TDigitalFilterDevice", u"TDigitalFilterDeviceView", u"Effects", kShown},
    {28, u"TComb2Device", u"TDefaultFilterDeviceView", u"Effects", kShown},
    {29, u"TEq5Device", u"TEq5DeviceView", u"Effects", kShown},
    {30, u"TEq10Device", u"TEq10DeviceView", u"Effects", kShown},
    {31, u"TMixerEqDevice", u"TMixerEqDeviceView", u"Effects", kShown},
    {32, u"TChorus2Device", u"TChorus2DeviceView", u"Effects", kShown},
    {33, u"TFlanger2Device", u"TFlanger2DeviceView", u"Effects", kShown},
    {34, u"TPhaser2Device", u"TPhaser2DeviceView", u"Effects", kShown},
    {35, u"TRingMod2Device", u"TRingMod2DeviceView", u"Effects", kShown},
    {36, u"TLofi2Device", u"TLofi2DeviceView", u"Effects", kShown},
    {37, u"TFilterDistortionDevice", u"TFilterDistortionDeviceView", u"Effects", kShown},
    {38, u"TDistortion2Device", u"TDistortion2DeviceView", u"Effects", kShown},
    {39, u"TCabinetSimulatorDevice", u"TCabinetSimulatorDeviceView", u"Effects", kShown},
    {40, u"TExciterDevice", u"TExciterDeviceView", u"Effects", kShown},
    {41, u"TStereoExpanderDevice", u"TStereoExpanderDeviceView", u"Effects", kShown},
    {42, u"TDcOffsetDevice", u"TDcOffsetDeviceView", u"Effects", kShown},
    {43, u"TGainerDevice", u"TGainerDeviceView", u"Effects", kShown},
    {44, u"TRepeaterDevice", u"TRepeaterDeviceView", u"Effects", kShown},
    {45, u"TKovvelDevice", u"TKovvelDeviceView", u"Kovvels", kShown},
    {46, u"TLineInDevice", u"TLineInDeviceView", u"Routing", kShown},
    {47, u"TRewireInDevice", u"TRewireInDeviceView", u"Routing", kShown},
    {48, u"TSendDevice", u"TSendDeviceView", u"Routing", kShown},
    {49, u"TCrossoverDevice", u"TCrossoverDeviceView", u"Routing", kShown},
    {50, u"TInstrumentMacroDevice", u"TInstrumentMacroDeviceView", u"Meta", kShown},
    {51, u"TInstrumentAutomationDevice", u"TInstrumentAutomationDeviceView", u"Meta", kShown},
    {52, u"TMidiControlDevice", u"TMidiControlDeviceView", u"Meta", kShown},
    {53, u"THydraDevice", u"THydraDeviceView", u"Meta", kShown},
    {54, u"TMetaMixerDevice", u"TMetaMixerDeviceView", u"Meta", kShown},
    {55, u"TXYPadDevice", u"TXYPadDeviceView", u"Meta", kShown},
    {56, u"TLfoDevice", u"TLfoDeviceView", u"Meta", kShown},
    {57, u"TKeyTrackingDevice", u"TKeyTrackingDeviceView", u"Meta", kShown},
    {58, u"TVelocityDevice", u"TVelocityDeviceView", u"Meta", kShown},
    {59, u"TSignalFollowerDevice", u"TSignalFollowerDeviceView", u"Meta", kShown},
    {60, u"TPdcTestDelayDevice", u"TDefaultFilterDeviceView", u"Testing", kHidden},
    {61, u"TFaustDevice", u"TDefaultFilterDeviceView", u"Testing", kHidden},
};

// Process-wide: device classes are code, shared by every instance.
struct TClassTables {
  // Holds at most one entry for each type name, in the order they were provided;
  // ProvideNativeDeviceClasses is the only place that appends.
  TList<TNativeDeviceClasses> mClasses;
};
TClassTables& Tables() {
  // Built on the first call, so classes can be provided even during static initialisation,
  // whatever order the source files are initialised in. As it is never destroyed, lookups made
  // while the program shuts down still find the list.
  static TNeverDestroyed<TClassTables> sTables;
  return *sTables;
}

}  // namespace

// The span covers the whole table, hidden rows included. The table is constant and lives as long
// as the program, so callers may keep the span and the name pointers in its rows.
std::span<const TNativeDeviceRow> NativeDeviceRows() { return kRows; }

// The first entry for a name wins: providing the same type name again is silently ignored, so
// repeated registration does no harm but cannot replace classes either. Nothing here takes a lock,
// so a call must not overlap with lookups on other threads.
void ProvideNativeDeviceClasses(const TNativeDeviceClasses& classes) {
  if (!NativeDeviceClassesOf(classes.mTypeName)) {
    Tables().mClasses.Append(classes);
  }
}

// Searches from the front and compares whole names, so the cost grows with the number of entries.
const TNativeDeviceClasses* NativeDeviceClassesOf(const TString& typeName) {
  for (const TNativeDeviceClasses& classes : Tables().mClasses) {
    if (classes.mTypeName == typeName) {
      // Points at the entry inside the list, not at a copy. A caller that keeps the pointer while
      // further classes are provided relies on the list leaving its entries in place.
      return &classes;
    }
  }
  // An unknown name is an ordinary result, not an error: ProvideNativeDeviceClasses depends on it
  // to recognise a new type, and other callers have to check for null before using the classes.
  return nullptr;
}

}  // namespace velmora
