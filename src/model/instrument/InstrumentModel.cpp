/*
 * Ties the instrument model's classes to the tables that create objects by class name. One static
 * table of modulation devices feeds both entry points: the first registers document node classes
 * for the process, the second lists the devices and their editor views in an instance's factories.
 * Both take the class name from the same row, so documents, the song's class table and the device
 * factory agree on it. Adding a modulation device therefore starts with a row in that table.
 */
#include "model/instrument/InstrumentModel.h"

#include "document/xml/NodeRegistry.h"
#include "model/devices/FilterDeviceFactory.h"
#include "model/devices/FilterDeviceViewFactory.h"
#include "model/instrument/InstrumentMacroParameter.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/InstrumentPluginGenerator.h"
#include "model/instrument/InstrumentUpgradePasses.h"
#include "model/instrument/SampleCompatibilityModulationDevice.h"
#include "model/instrument/SampleFilterDeviceChain.h"
#include "model/instrument/SampleModulationSet.h"
#include "model/instrument/SampleSliceMarker.h"
#include "model/instrument/SampleSplitMapping.h"
#include "model/instrument/VelmoraInstrument.h"
#include "model/song/SongModelClasses.h"

namespace velmora {

namespace {

// One modulation device class: its display name, whether the device
// browser lists it, its creator and the class of its editor view.
struct TModulationDeviceType {
  // The key by which the node registry, the song's class table and both device factories know the
  // device. Documents re-create nodes by it, so a new name here no longer matches stored ones.
  const char16_t* mClassName;
  const char16_t* mDisplayName;
  TFilterDeviceFactory::TDeviceInfo::TVisibility mVisibility;
  TDocumentNodeCreator mCreator;
  // Held as a name, so the model needs no view header; NativeDeviceViewCreator turns it into a
  // creator at registration.
  const char16_t* mViewClass;
};

// The group the factory lists them in; the older combined device's name.
constexpr const char16_t* kModulationGroup = u"Modulation";

template <typename T>
constexpr TDocumentNodeCreator kCreateDevice = &CreateDocumentNodeOfClass<T>;

constexpr auto kHidden = TFilterDeviceFactory::TDeviceInfo::kHidden;
constexpr auto kShown = TFilterDeviceFactory::TDeviceInfo::kShown;

// In the order the factory lists them.
const TModulationDeviceType kModulationDeviceTypes[] = {
    {u"TSampleMixerModulationDevice", u"Mixer", kHidden,
     kCreateDevice<TSampleMixerModulationDevice>, u"TSampleMixerModulationDeviceView"},
    {u"TSampleCompatibilityModulationDevice", kModulationGroup, kHidden,
     kCreateDevice<TSampleCompatibilityModulationDevice>,
     u"TSampleCompatibilityModulationDeviceView"},
    {u"TSampleAutoAmpModulationDevice", u"Follower", kHidden,
     kCreateDevice<TSampleAutoAmpModulationDevice>, u"TSampleAutoAmpModulationDeviceView"},
    {u"TSampleOperandModulationDevice", u"Operand", kShown,
     kCreateDevice<TSampleOperandModulationDevice>, u"TSampleOperandModulationDeviceView"},
    {u"TSampleKeyTrackingModulationDevice", u"Key Tracking", kShown,
     kCreateDevice<TSampleKeyTrackingModulationDevice>, u"TSampleKeyTrackingModulationDeviceView"},
    {u"TSampleVelocityTrackingModulationDevice", u"Velocity Tracking", kShown,
     kCreateDevice<TSampleVelocityTrackingModulationDevice>,
     u"TSampleVelocityTrackingModulationDeviceView"},
    {u"TSampleAhdsrModulationDevice", u"AHDSR", kShown, kCreateDevice<TSampleAhdsrModulationDevice>,
     u"TSampleAhdsrModulationDeviceView"},
    {u"TSampleEnvelopeModulationDevice", u"Envelope", kShown,
     kCreateDevice<TSampleEnvelopeModulationDevice>, u"TSampleEnvelopeModulationDeviceView"},
    {u"TSampleStepperModulationDevice", u"Stepper", kShown,
     kCreateDevice<TSampleStepperModulationDevice>, u"TSampleStepperModulationDeviceView"},
    {u"TSampleLfoModulationDevice", u"LFO", kShown, kCreateDevice<TSampleLfoModulationDevice>,
     u"TSampleLfoModulationDeviceView"},
    {u"TSampleFaderModulationDevice", u"Fader", kShown, kCreateDevice<TSampleFaderModulationDevice>,
     u"TSampleFaderModulationDeviceView"},
};

}  // namespace

// Fills tables that do not belong to any instance. The device factories do, so
// RegisterSampleModulationDeviceTypes fills those separately from the same device rows.
void RegisterInstrumentModelClasses() {
  // The song's registry lists the plain macro among its own classes.
  SetSongModelClassCreator(TString(u"TMacroParameter"),
                           &CreateDocumentNodeOfClass<TMacroParameter>);
  RegisterDocumentNodeClass(u"TVelmoraInstrument", &CreateDocumentNodeOfClass<TVelmoraInstrument>);
  RegisterDocumentNodeClass(u"TSample", &CreateDocumentNodeOfClass<TSample>);
  RegisterDocumentNodeClass(u"TSampleSplitMapping", &CreateDocumentNodeOfClass<TSampleSplitMapping>);
  RegisterDocumentNodeClass(u"TSampleSliceMarker", &CreateDocumentNodeOfClass<TSampleSliceMarker>);
  RegisterDocumentNodeClass(u"TSampleSliceMarkerList", &CreateDocumentNodeOfClass<TSampleSliceMarkerList>);
  // Phrases and the phrase map.
  RegisterDocumentNodeClass(u"TInstrumentPhrase", &CreateDocumentNodeOfClass<TInstrumentPhrase>);
  RegisterDocumentNodeClass(u"TInstrumentPhraseMapping",
                            &CreateDocumentNodeOfClass<TInstrumentPhraseMapping>);
  // Modulation sets and effect chains.
  RegisterDocumentNodeClass(u"TSampleModulationSet", &CreateDocumentNodeOfClass<TSampleModulationSet>);
  // The song's class table lists the modulation devices too.
  for (const TModulationDeviceType& type : kModulationDeviceTypes) {
    // Both tables get the same creator, so a device comes out the same whichever of them makes it.
    RegisterDocumentNodeClass(TString(type.mClassName), type.mCreator);
    SetSongModelClassCreator(TString(type.mClassName), type.mCreator);
  }
  RegisterDocumentNodeClass(u"TSampleModulationDeviceClipboard",
                            &CreateDocumentNodeOfClass<TSampleModulationDeviceClipboard>);
  RegisterDocumentNodeClass(u"TSampleModulationSetClipboard",
                            &CreateDocumentNodeOfClass<TSampleModulationSetClipboard>);
  RegisterDocumentNodeClass(u"TSampleFilterDeviceChain", &CreateDocumentNodeOfClass<TSampleFilterDeviceChain>);
  RegisterDocumentNodeClass(u"TInstrumentPluginRouting", &CreateDocumentNodeOfClass<TInstrumentPluginRouting>);
  RegisterDocumentNodeClass(u"TInstrumentParameterMapping",
                            &CreateDocumentNodeOfClass<TInstrumentParameterMapping>);
  PlugInInstrumentUpgrades();
}

void RegisterSampleModulationDeviceTypes() {
  TFilterDeviceFactory* pFactory = TFilterDeviceFactory::Instance();
  // Without a device factory there is nothing to list the devices in, and the views are left out
  // as well.
  if (!pFactory) {
    return;
  }
  // Serves as the category of each record and as the group passed to RegisterDevices, so the two
  // cannot differ.
  const TString group(kModulationGroup);
  // Both lists are whole before either factory hears of them.
  TList<TFilterDeviceFactory::TDeviceInfo> records;
  TList<TFilterDeviceViewFactory::TDeviceInfo> views;
  for (const TModulationDeviceType& type : kModulationDeviceTypes) {
    TFilterDeviceFactory::TDeviceInfo record;
    record.mCategory = group;
    record.mDisplayName = TString(type.mDisplayName);
    // Path, family and alias repeat the display name. In the AHDSR row all four read "AHDSR",
    // while the type name is TSampleAhdsrModulationDevice.
    record.mPath = record.mDisplayName;
    record.mFamily = record.mDisplayName;
    record.mAlias = record.mDisplayName;
    record.mVisibility = type.mVisibility;
    record.mTypeName = TString(type.mClassName);
    // A local copy lets the lambda capture the creator by value instead of referring to the row.
    const TDocumentNodeCreator create = type.mCreator;
    record.mCreator = [create] {
      // The creator yields a general document node; the cast narrows it to a filter device and
      // gives null for a class that is not one.
      return TPtr<TFilterDevice>(dynamic_cast<TFilterDevice*>(create()));
    };
    records.Append(record);
    // Uses the record's type name as its key, so that a device and its view are found under the
    // same name.
    views.Append({record.mTypeName, NativeDeviceViewCreator(TString(type.mViewClass))});
  }
  pFactory->RegisterDevices(records, group);
  // An instance without a view factory still gets its devices, only without registered editor
  // views.
  if (TFilterDeviceViewFactory* pViews = TFilterDeviceViewFactory::Instance()) {
    pViews->RegisterCreators(views);
  }
}

}  // namespace velmora
