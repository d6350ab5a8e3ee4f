#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "devices/registry/NativeDevices.h"
#include "devices/registry/VelmoraTrackDspsPrefs.h"
#include "devices/registry/meta/KovvelDevice.h"
#include "devices/support/NativeDevicesScope.h"
#include "dsp/library/CurveTables.h"
#include "foundation/threads/InstanceGlobals.h"
#include "model/devices/DeviceViewClassesTestSupport.h"
#include "model/devices/FilterDevicePreset.h"

namespace velmora {

// Two devices of the older generation, as their library will give them:
// hidden, and "Filter 2" in the family "Filter".
class TFilter1Device : public TEffectDevice {
 public:
  TFilter1Device() : TEffectDevice(ClassDisplayName(), ClassDisplayName(), TString()) {
    UpdateElementName();
  }
  static TString ClassDisplayName() { return TString(u"Filter"); }
};

class TFilter2Device : public TEffectDevice {
 public:
  TFilter2Device() : TEffectDevice(ClassDisplayName(), ClassDisplayName(), TString()) {
    UpdateElementName();
  }
  static TString ClassDisplayName() { return TString(u"Filter 2"); }
  static TString ClassFamilyName() { return TString(u"Filter"); }
};

namespace {

using TStrings = std::vector<std::string>;
using TDeviceInfo = TFilterDeviceFactory::TDeviceInfo;
using VelmoraTest::DspTypeNames;
using VelmoraTest::NativeRecordLines;
using VelmoraTest::RegisteringLogLines;
using VelmoraTest::Text;
using VelmoraTest::Utf8;
using VelmoraTest::ViewTypeNames;

// The devices whose classes the test gives: rows 1, 2 and the Kovvel. The
// class registry knows "TFilter2Device" before any registration, under a
// creator of another class.
class TRegistryTestClasses {
 public:
  TRegistryTestClasses() {
    InitCurveLookupTables();
    RegisterDocumentNodeClass(u"TFilter2Device", &CreateDocumentNodeOfClass<TTestDevice>);
    ProvideNativeDevice<TFilter1Device, TPlaceholderDspDevice>();
    ProvideNativeDevice<TFilter2Device, TPlaceholderDspDevice>();
  }
};

const TStrings kRecords = {
    "Filter | Compatibility:Filter | Filter | Filter | 1 | TFilter1Device",
    "Filter 2 | Compatibility:Filter | Filter | Filter | 1 | TFilter2Device",
    "Kovvel | Kovvels:Kovvel | Kovvel | Kovvel | 2 | TKovvelDevice",
    "*Instr. Macros | Meta:*Instr. Macros | *Instr. Macros | *Instr. Macros | 2 | "
    "TInstrumentMacroDevice",
    "*Instr. Automation | Meta:*Instr. Automation | *Instr. Automation | *Instr. Automation "
    "| 2 | TInstrumentAutomationDevice",
    "*Instr. MIDI Control | Meta:*Instr. MIDI Control | *Instr. MIDI Control | *Instr. MIDI "
    "Control | 2 | TMidiControlDevice",
    "*Hydra | Meta:*Hydra | *Hydra | *Hydra | 2 | THydraDevice",
    "*Meta Mixer | Meta:*Meta Mixer | *Meta Mixer | *Meta Mixer | 2 | TMetaMixerDevice",
    "*XY Pad | Meta:*XY Pad | *XY Pad | *XY Pad | 2 | TXYPadDevice",
    "*LFO | Meta:*LFO | *LFO | *LFO | 2 | TLfoDevice",
    "*Key Tracker | Meta:*Key Tracker | *Key Tracker | *Key Tracker | 2 | TKeyTrackingDevice",
    "*Velocity Tracker | Meta:*Velocity Tracker | *Velocity Tracker | *Velocity Tracker | 2 | "
    "TVelocityDevice",
    "*Signal Follower | Meta:*Signal Follower | *Signal Follower | *Signal Follower | 2 | "
    "TSignalFollowerDevice",
};
const TStrings kTypeNames = {"TFilter1Device",
                             "TFilter2Device",
                             "TKovvelDevice",
                             "TInstrumentMacroDevice",
                             "TInstrumentAutomationDevice",
                             "TMidiControlDevice",
                             "THydraDevice",
                             "TMetaMixerDevice",
                             "TXYPadDevice",
                             "TLfoDevice",
                             "TKeyTrackingDevice",
                             "TVelocityDevice",
                             "TSignalFollowerDevice"};
// The script device host hands over its creators when the start hook makes
// it, before the registry registers.
const TStrings kScriptTypeNames = {"TAudioScriptDevice", "TAudioScriptMetaDevice"};
TStrings AllTypeNames() {
  TStrings names = kScriptTypeNames;
  names.insert(names.end(), kTypeNames.begin(), kTypeNames.end());
  return names;
}

class VelmoraTrackDspsFactory : public ::testing::Test {
 protected:
  TVelmoraTrackDspsFactory& Registry() const { return *TVelmoraTrackDspsFactory::Instance(); }
  TVelmoraTrackDspsPrefs& Prefs() const { return *TVelmoraTrackDspsPrefs::Instance(); }
  TFilterDeviceFactory& Factory() const { return *TFilterDeviceFactory::Instance(); }

  TDeviceInfo Record(const char* name) const {
    for (const TDeviceInfo& record :
         Factory().DeviceInfosOfCategory(Text("Audio/Effects/Native"))) {
      if (Utf8(record.mDisplayName) == name) {
        return record;
      }
    }
    ADD_FAILURE() << "no record " << name;
    return {};
  }

  void AddEntry(const char* identifier, bool favorite, const char* name, const char* preset = "",
                const char* library = "") {
    TPtr<TVelmoraTrackDevicePrefs> pEntry(new TVelmoraTrackDevicePrefs());
    pEntry->Set(Text(identifier), favorite, Text(name), Text(preset), Text(library));
    Prefs().NativeDevicePrefs().Append(pEntry.Get());
  }

  // Counts the registrations the factory tells its listeners of.
  static void Heard(void* context, const TList<TDeviceInfo>&) { ++*static_cast<int*>(context); }

  TRegistryTestClasses mClasses;
  TNativeDevicesScope mScope;
};

// The start hook made the preferences and the registry, which has
// registered nothing yet but hands the browser's edits on.
TEST_F(VelmoraTrackDspsFactory, AFreshRegistryHasRegisteredNothing) {
  EXPECT_NE(nullptr, TVelmoraTrackDspsPrefs::Instance());
  for (const char* name : {"TVelmoraTrackDevicePrefs", "TDocumentList<TVelmoraTrackDevicePrefs>",
                           "TKovvelFilterDeviceChain", "TKovvelParameterMapping"}) {
    EXPECT_TRUE(IsDocumentNodeClassRegistered(Text(name))) << name;
  }
  EXPECT_FALSE(Registry().DevicesRegistered());
  EXPECT_EQ(TStrings(), NativeRecordLines());
  EXPECT_EQ(kScriptTypeNames, DspTypeNames());
  EXPECT_TRUE(Factory().CanRename(Text("Audio/Effects/Native")));
  EXPECT_TRUE(Factory().CanChangeFavourite(Text("Audio/Effects/Native")));
}

// Rows register in table order once their classes exist; the names and
// families come from the classes, group and visibility from the rows.
TEST_F(VelmoraTrackDspsFactory, TheFirstCallLogsAndRegistersEveryRowWhoseClassesExist) {
  const int logged = RegisteringLogLines();
  Registry().RegisterDevices();

  EXPECT_TRUE(Registry().DevicesRegistered());
  EXPECT_EQ(logged + 1, RegisteringLogLines());
  EXPECT_EQ(kRecords, NativeRecordLines());
  EXPECT_EQ(AllTypeNames(), DspTypeNames());
  EXPECT_EQ(AllTypeNames(), ViewTypeNames());
  for (const char* name : {"Filter", "Filter 2", "Kovvel"}) {
    SCOPED_TRACE(name);
    const TDeviceInfo record = Record(name);
    EXPECT_FALSE(record.mIsFavourite);
    EXPECT_EQ(0, record.mFavouritePresets.Count());
    EXPECT_EQ(name == std::string("Kovvel") ? 1 : 0, record.mPresets.Count());
    const TPtr<TFilterDevice> pDevice =
        Factory().CreateDevice(Text("Audio/Effects/Native"), Text(name), false);
    ASSERT_TRUE(pDevice);
    EXPECT_EQ(Utf8(record.mTypeName), Utf8(TFilterDevice::ClassNameOf(pDevice.Get())));
  }
}

// A hidden device is registered all the same: a document naming it loads
// it, with its audio side and its editor view's creator.
TEST_F(VelmoraTrackDspsFactory, AHiddenDeviceLoadsWithItsAudioSideAndView) {
  Registry().RegisterDevices();
  const TPtr<TDocumentNode> pNode(CreateDocumentNodeByName(Text("TFilter1Device")));
  auto* pFilter = dynamic_cast<TFilter1Device*>(pNode.Get());
  ASSERT_NE(nullptr, pFilter);
  const TPtr<TDspDevice> pDsp = TPlayerDspDeviceFactory::Instance()->CreateDspDevice(
      pFilter, TPlayerDspDeviceFactory::kChainDevice);
  ASSERT_TRUE(pDsp);
  EXPECT_EQ(pFilter, pDsp->Device());

  // The view comes once the editor views give their class, and only
  // while the GUI's table is there.
  const TFilterDeviceViewFactory::TCreator* pView =
      TFilterDeviceViewFactory::Instance()->CreatorOf(Text("TFilter1Device"));
  ASSERT_NE(nullptr, pView);
  EXPECT_EQ(nullptr, (*pView)(pFilter));
  TFilterDevice* pShown = nullptr;
  const auto show = [&](TFilterDevice* device) {
    pShown = device;
    return nullptr;
  };
  {
    TDeviceViewClassesScope gui;
    (*pView)(pFilter);
    EXPECT_EQ(nullptr, pShown);
    SetNativeDeviceViewCreator(Text("TFilter1DeviceView"), show);
    (*pView)(pFilter);
    EXPECT_EQ(pFilter, pShown);
  }
  pShown = nullptr;
  SetNativeDeviceViewCreator(Text("TFilter1DeviceView"), show);
  (*pView)(pFilter);
  EXPECT_EQ(nullptr, pShown);
}

// A class the process already knows keeps its creator.
TEST_F(VelmoraTrackDspsFactory, TheClassRegistryKeepsTheCreatorsItHas) {
  Registry().RegisterDevices();
  const TPtr<TDocumentNode> pNode(CreateDocumentNodeByName(Text("TFilter2Device")));
  EXPECT_NE(nullptr, dynamic_cast<TTestDevice*>(pNode.Get()));
  EXPECT_EQ(nullptr, dynamic_cast<TFilter2Device*>(pNode.Get()));
}

TEST_F(VelmoraTrackDspsFactory, ASecondCallReplacesTheRecordsAndLeavesTheRest) {
  Registry().RegisterDevices();
  const int logged = RegisteringLogLines();
  AddEntry("Kovvel", true, "My Kovvel");

  Registry().RegisterDevices();

  EXPECT_EQ(logged, RegisteringLogLines());
  TStrings expected = kRecords;
  expected[2] = "Kovvel | Kovvels:Kovvel | Kovvel | My Kovvel | 2 | TKovvelDevice";
  EXPECT_EQ(expected, NativeRecordLines());
  EXPECT_EQ(AllTypeNames(), DspTypeNames());
  EXPECT_EQ(AllTypeNames(), ViewTypeNames());
}

// Each instance has its own factories and registry; the class registry
// serves the process and stays as the first instance filled it.
TEST_F(VelmoraTrackDspsFactory, ASecondInstanceRegistersItsOwn) {
  Registry().RegisterDevices();
  const int logged = RegisteringLogLines();
  const int32_t second = CreateInstanceGlobals();
  {
    TScopedInstanceContext context(second);
    ASSERT_NE(nullptr, TVelmoraTrackDspsFactory::Instance());
    EXPECT_FALSE(Registry().DevicesRegistered());
    EXPECT_EQ(TStrings(), NativeRecordLines());
    EXPECT_EQ(kScriptTypeNames, DspTypeNames());
    Registry().RegisterDevices();
    EXPECT_EQ(logged + 1, RegisteringLogLines());
    EXPECT_EQ(kRecords, NativeRecordLines());
    EXPECT_EQ(AllTypeNames(), DspTypeNames());
    EXPECT_EQ(AllTypeNames(), ViewTypeNames());
  }
  DestroyInstanceGlobals(second);
  EXPECT_EQ(kRecords, NativeRecordLines());
  EXPECT_EQ(AllTypeNames(), DspTypeNames());
  const TPtr<TDocumentNode> pNode(CreateDocumentNodeByName(Text("TFilter2Device")));
  EXPECT_NE(nullptr, dynamic_cast<TTestDevice*>(pNode.Get()));
}

// The presets notifier serves the whole process: a change made while
// another instance is selected still brings every registry's own records
// up to date, each in its own instance.
TEST_F(VelmoraTrackDspsFactory, APresetChangeInAnotherInstanceRefreshesEachInstancesOwnRecords) {
  Registry().RegisterDevices();
  const int32_t second = CreateInstanceGlobals();
  {
    TScopedInstanceContext context(second);
    Registry().RegisterDevices();
  }
  AddEntry("Kovvel", true, "Mine");
  {
    TScopedInstanceContext context(second);
    ForceClassPresetsNotifier(TString());
    EXPECT_EQ(kRecords, NativeRecordLines());
    EXPECT_EQ(AllTypeNames(), DspTypeNames());
  }
  EXPECT_EQ("Mine", Utf8(Record("Kovvel").mAlias));
  EXPECT_EQ(AllTypeNames(), DspTypeNames());
  DestroyInstanceGlobals(second);
}

// Entries apply in list order: the later name wins; a preset entry counts
// whatever its flag says, a device entry only while marked; entries
// nothing matches stay saved.
TEST_F(VelmoraTrackDspsFactory, FavouritesApplyInListOrder) {
  AddEntry("Filter", true, "First Name");
  AddEntry("Filter", true, "Later Name");
  AddEntry("Unlisted", true, "Ghost");
  AddEntry("Filter 2", false, "Ignored");
  AddEntry("Kovvel", false, "", "Wobble", "");
  AddEntry("Kovvel", true, "", "Sweep", "Bundled Content");
  AddEntry("filter 2", true, "Case Counts");

  Registry().RegisterDevices();

  const TDeviceInfo filter = Record("Filter");
  EXPECT_TRUE(filter.mIsFavourite);
  EXPECT_EQ("Later Name", Utf8(filter.mAlias));
  const TDeviceInfo filter2 = Record("Filter 2");
  EXPECT_FALSE(filter2.mIsFavourite);
  EXPECT_EQ("Filter", Utf8(filter2.mAlias));
  const TDeviceInfo kovvel = Record("Kovvel");
  EXPECT_FALSE(kovvel.mIsFavourite);
  ASSERT_EQ(2, kovvel.mFavouritePresets.Count());
  EXPECT_EQ((TDeviceInfo::TPresetInfo{Text("Wobble"), Text("")}), kovvel.mFavouritePresets[0]);
  EXPECT_EQ((TDeviceInfo::TPresetInfo{Text("Sweep"), Text("Bundled Content")}),
            kovvel.mFavouritePresets[1]);
  EXPECT_EQ(7, Prefs().NativeDevicePrefs().NodeCount());
}

// The browser's edits reach the preferences through the factory, and the
// records a later registration builds show them.
TEST_F(VelmoraTrackDspsFactory, TheBrowsersEditsPersistAndSurviveARegistration) {
  Registry().RegisterDevices();
  const TDeviceInfo::TPresetInfo none;
  ASSERT_TRUE(Factory().SetFavourite(Record("Filter 2"), true, Text("Filter 2"), none));
  ASSERT_TRUE(Factory().RenameDevice(Record("Filter 2"), TFilterDeviceFactory::kRenameAlias,
                                     Text("Old Filter")));
  EXPECT_FALSE(Factory().RenameDevice(Record("Filter"), TFilterDeviceFactory::kRenameAlias,
                                      Text("No Entry")));
  ASSERT_EQ(1, Prefs().NativeDevicePrefs().NodeCount());
  EXPECT_EQ("Old Filter", Utf8(Prefs().NativeDevicePrefs().At(0)->mFavoriteDisplayName.Value()));

  ForceClassPresetsNotifier(Text("TKovvelDevice"));

  const TDeviceInfo filter2 = Record("Filter 2");
  EXPECT_TRUE(filter2.mIsFavourite);
  EXPECT_EQ("Old Filter", Utf8(filter2.mAlias));
}

// The Kovvel's record lists its presets as its own listing does: the
// default one first, then the user's; storing one registers again.
TEST_F(VelmoraTrackDspsFactory, TheKovvelRecordFollowsItsPresetListing) {
  Registry().RegisterDevices();
  const TPtr<TKovvelDevice> pKovvel(new TKovvelDevice());
  ASSERT_TRUE(pKovvel->StorePresetAs(Text("Warm Pad"), false));
  ASSERT_TRUE(pKovvel->StorePresetAs(Text("Bright"), false));

  const TDeviceInfo kovvel = Record("Kovvel");
  const TList<TFilterDevice::TPresetInfo> listing = pKovvel->PresetNames();
  ASSERT_EQ(3, listing.Count());
  ASSERT_EQ(listing.Count(), kovvel.mPresets.Count());
  for (int i = 0; i < listing.Count(); ++i) {
    EXPECT_EQ(Utf8(listing[i].mName), Utf8(kovvel.mPresets[i].mPresetName));
    EXPECT_EQ(Utf8(listing[i].mLibrary), Utf8(kovvel.mPresets[i].mLibraryName));
  }
  EXPECT_EQ("Init", Utf8(kovvel.mPresets[0].mPresetName));
  EXPECT_EQ("Bundled Content", Utf8(kovvel.mPresets[0].mLibraryName));
}

// Only the Kovvel's presets, or everyone's, make the records stale.
TEST_F(VelmoraTrackDspsFactory, PresetChangesOfTheKovvelOrOfAllRegisterAgain) {
  struct TCase {
    const char* mClassName;
    int mRegistrations;
  };
  const std::vector<TCase> cases = {{"", 1},
                                    {"TKovvelDevice", 1},
                                    {"TFilter1Device", 0},
                                    {"TGainerDevice", 0},
                                    {"tkovveldevice", 0}};
  Registry().RegisterDevices();
  int heard = 0;
  const TFilterDeviceFactory::TRecordsCallback listener{&Heard, &heard};
  Factory().AddChangeListener(listener, {}, Text("Audio/Effects/Native"));
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mClassName);
    heard = 0;
    ForceClassPresetsNotifier(Text(test.mClassName));
    EXPECT_EQ(test.mRegistrations, heard);
  }
  Factory().RemoveChangeListener(listener, {}, Text("Audio/Effects/Native"));
}

// The rows are data: every one of the 61 in number order, hidden exactly
// in the groups "Compatibility" and "Testing", the Kovvel at 45.
TEST(NativeDeviceRows, SixtyOneRowsWithTheirGroupsAndVisibilities) {
  const auto rows = NativeDeviceRows();
  ASSERT_EQ(61u, rows.size());
  std::map<std::string, int> groups;
  int defaultViews = 0;
  for (size_t i = 0; i < rows.size(); ++i) {
    const TNativeDeviceRow& row = rows[i];
    const std::string group = Utf8(TString(row.mGroup));
    SCOPED_TRACE(Utf8(TString(row.mModelClass)));
    EXPECT_EQ(int(i) + 1, row.mNumber);
    const bool hidden = group == "Compatibility" || group == "Testing";
    EXPECT_EQ(hidden ? TDeviceInfo::kHidden : TDeviceInfo::kShown, row.mVisibility);
    ++groups[group];
    defaultViews += Utf8(TString(row.mViewClass)) == "TDefaultFilterDeviceView" ? 1 : 0;
  }
  EXPECT_EQ((std::map<std::string, int>{{"Compatibility", 16},
                                        {"Effects", 28},
                                        {"Kovvels", 1},
                                        {"Meta", 10},
                                        {"Routing", 4},
                                        {"Testing", 2}}),
            groups);
  EXPECT_EQ(7, defaultViews);
  EXPECT_EQ("TKovvelDevice", Utf8(TString(rows[44].mModelClass)));
  EXPECT_EQ("TDcOffsetDevice", Utf8(TString(rows[41].mModelClass)));
  EXPECT_EQ("TGainerDevice", Utf8(TString(rows[42].mModelClass)));
}

}  // namespace

}  // namespace velmora
