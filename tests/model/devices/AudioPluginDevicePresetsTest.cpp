/*
 * Checks that a plug-in's programs show up as the device's library presets and that program and
 * bank files pass between the file dialogs and the plug-in. Each test drives the device and then
 * looks at its answers, the fake plug-in, the recorded messages or the scripted dialogs. The
 * device keeps its list of presets between reads, so tests that change the fake read the list
 * first to fill it, then look for what renews it: a change the plug-in reports, a rename or an
 * imported file.
 */
#include <algorithm>

#include "model/devices/AudioPluginDeviceTestSupport.h"
#include "model/devices/presets/PresetLibraries.h"

namespace velmora {

namespace {

using VelmoraTest::TDialogScript;
using VelmoraTest::TMessageRecorder;
using VelmoraTest::Utf8;

// Goes through LibraryPresets, the call that builds or reuses the kept list, so calling this is
// also how a test fills that list.
std::vector<std::string> PresetNames(const TAudioPluginDevice& device) {
  std::vector<std::string> names;
  for (const TFilterDevice::TPresetInfo& info : device.LibraryPresets()) {
    EXPECT_EQ(DefaultLibraryName(), info.mLibrary);
    names.push_back(Utf8(info.mName));
  }
  return names;
}

TEST_F(PluginDeviceTest, ProgramsAreTheDevicesPresets) {
  {
    SCOPED_TRACE("no programs");
    TPtr<TAudioPluginDevice> pDevice = MakeDevice("p", PlainPluginSetup(2, 0));
    // Without programs the list still has one entry, the default preset, although HasPresets
    // answers false. Applying it sets the parameter back to its default: 0.9 is gone afterwards.
    EXPECT_EQ(std::vector<std::string>{Utf8(DefaultPresetName())}, PresetNames(*pDevice));
    EXPECT_FALSE(pDevice->HasPresets());
    EXPECT_TRUE(pDevice->UserPresets().IsEmpty());
    EXPECT_EQ(DefaultPresetName(), pDevice->SelectedPresetName());
    pDevice->Parameter(1)->SetValue(0.9f);
    EXPECT_TRUE(pDevice->ApplyPreset(0));
    EXPECT_FLOAT_EQ(pDevice->Parameter(1)->DefaultValue(), pDevice->Parameter(1)->Value());
    EXPECT_FALSE(pDevice->ApplyPreset(1));
  }
  {
    SCOPED_TRACE("128 programs");
    TPtr<TAudioPluginDevice> pDevice = MakeDevice("p", PlainPluginSetup(1, 128));
    const std::vector<std::string> names = PresetNames(*pDevice);
    ASSERT_EQ(128u, names.size());
    EXPECT_EQ("Program 127", names[127]);
    EXPECT_TRUE(pDevice->HasPresetBanks());
    EXPECT_TRUE(pDevice->ApplyPreset(127));
    EXPECT_EQ(127, pDevice->SelectedPresetIndex());
    EXPECT_EQ(127, FakeOf(*pDevice).CurrentProgram());
    EXPECT_EQ("Program 127", Utf8(pDevice->SelectedPresetName()));
    // One past the last program and one before the first: both are refused and the selection stays
    // at 127.
    for (int index : {128, -1}) {
      EXPECT_FALSE(pDevice->ApplyPreset(index)) << index;
    }
    EXPECT_EQ(127, pDevice->SelectedPresetIndex());
    EXPECT_FALSE(pDevice->DeletePreset(127, false));
  }
  {
    SCOPED_TRACE("no plug-in");
    // A device without a plug-in does not even offer the default preset that one without programs
    // has.
    TAudioPluginDevice device;
    EXPECT_TRUE(device.LibraryPresets().IsEmpty());
    EXPECT_FALSE(device.HasPresetBanks());
    EXPECT_TRUE(device.SelectedPresetName().IsEmpty());
    EXPECT_FALSE(device.RenamePreset(0, TString(u"X")));
    EXPECT_FALSE(device.ImportPreset());
  }
}

TEST_F(PluginDeviceTest, ReadingTheProgramNamesDoesNotOutdateTheList) {
  TFakePluginSetup setup = PlainPluginSetup(1, 4);
  setup.mNamesByPeeking = true;
  TPtr<TAudioPluginDevice> pDevice = MakeDevice("p", setup);
  std::vector<std::string>& calls = FakeOf(*pDevice).mCalls;
  // Counts the logged calls that begin with Peek and empties the log, so each use covers only the
  // time since the last one.
  const auto peeks = [&] {
    const auto count = std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
      return call.rfind("Peek", 0) == 0;
    });
    calls.clear();
    return count;
  };
  const std::vector<std::string> names = PresetNames(*pDevice);
  EXPECT_EQ(names.size(), 4u);
  // Reading four names takes three peeks. The second read takes none, which would fail if the
  // peeks themselves counted as a change to the programs.
  EXPECT_EQ(peeks(), 3);
  EXPECT_EQ(PresetNames(*pDevice), names);
  EXPECT_EQ(peeks(), 0);
  // A change the plug-in reports afterwards still renews it.
  FakeOf(*pDevice).SetCurrentProgramName(TString(u"Renamed"));
  FakeOf(*pDevice).RefreshParameterCache();
  EXPECT_EQ(PresetNames(*pDevice)[0], "Renamed");
}

TEST_F(PluginDeviceTest, OnlyTheCurrentProgramOfARenamingPluginTakesANewName) {
  TFakePluginSetup factory = PlainPluginSetup(1, 8);
  factory.mAllowsRename = false;
  struct TCase {
    const char* mName;
    TFakePluginSetup mSetup;
    int mIndex;
    bool mRenamed;
    std::vector<std::string> mMessages;
  };
  // Program 5 is current in each case, so only index 5 can be renamed. Asking for index 3 fails
  // without a message, while a plug-in that forbids renaming gets one.
  const TCase cases[] = {
      {"current program", PlainPluginSetup(1, 8), 5, true, {}},
      {"another program", PlainPluginSetup(1, 8), 3, false, {}},
      {"factory program", factory, 5, false, {"2: Sorry, Factory Presets can not be renamed..."}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TMessageRecorder messages;
    TPtr<TAudioPluginDevice> pDevice = MakeDevice("p", test.mSetup);
    pDevice->ProgramObservable() = 5;
    // Fills the kept list before the rename, so the later read also shows that a successful rename
    // renews it.
    EXPECT_EQ("Program 5", PresetNames(*pDevice)[5]);
    EXPECT_EQ(test.mRenamed, pDevice->RenamePreset(test.mIndex, TString(u"Warm")));
    EXPECT_EQ(test.mRenamed ? "Warm" : "Program 5", PresetNames(*pDevice)[5]);
    EXPECT_EQ(test.mMessages, messages.mMessages);
  }
}

TEST_F(PluginDeviceTest, TheProgramListIsRebuiltOnlyAfterAChange) {
  TPtr<TAudioPluginDevice> pDevice = MakeDevice("p", PlainPluginSetup(1, 3));
  VelmoraTest::TFakeAudioPlugin& plugin = FakeOf(*pDevice);
  EXPECT_EQ("Program 1", PresetNames(*pDevice)[1]);
  // The plug-in renames a program without telling: the list stays.
  plugin.mSetup.mPrograms[1] = "Quiet";
  EXPECT_EQ("Program 1", PresetNames(*pDevice)[1]);
  plugin.RefreshParameterCache();
  EXPECT_EQ("Quiet", PresetNames(*pDevice)[1]);

  // Again changed without a report; this time the import alone has to renew the list.
  plugin.mSetup.mPrograms[2] = "Loud";
  TDialogScript dialogs;
  dialogs.mChosenPaths = {VelmoraTest::CurrentTestFolder() + "bank.fxp"};
  EXPECT_TRUE(pDevice->ImportPreset());
  EXPECT_EQ("Loud", PresetNames(*pDevice)[2]);
}

TEST_F(PluginDeviceTest, ProgramAndBankFilesNeedTheWildcardsExtension) {
  const std::string folder = VelmoraTest::CurrentTestFolder();
  struct TCase {
    const char* mName;
    bool (TAudioPluginDevice::*mpOperation)();
    std::string mChosen;
    const char* mFileError;
    bool mAnswer;
    std::vector<std::string> mFileCalls;
    std::vector<std::string> mMessages;
  };
  const std::string program = folder + "Lead.FXP";
  const std::string bank = folder + "All.fxb";
  // A message starts with 0 for success, 1 for a wrong extension and 2 for an error from the
  // plug-in. A wrong extension stops before the plug-in is called, so no file call is logged, and
  // the comparison ignores case: Lead.FXP passes. Exporting a program as Lead.other reaches the
  // plug-in with that name unchanged.
  const TCase cases[] = {
      {"program, other case",
       &TAudioPluginDevice::ImportPreset,
       program,
       "",
       true,
       {"load program " + program},
       {"0: Successfully imported a Plugin Preset."}},
      {"program, other extension",
       &TAudioPluginDevice::ImportPreset,
       folder + "Lead.txt",
       "",
       false,
       {},
       {"1: No valid plugin preset file extension was selected..."}},
      {"program, cancelled", &TAudioPluginDevice::ImportPreset, "", "", false, {}, {}},
      {"program, unreadable",
       &TAudioPluginDevice::ImportPreset,
       program,
       "Broken preset",
       false,
       {"load program " + program},
       {"2: Broken preset"}},
      {"program export",
       &TAudioPluginDevice::ExportPreset,
       folder + "Lead.other",
       "",
       true,
       {"save program " + folder + "Lead.other"},
       {"0: Successfully exported a Plugin Preset."}},
      {"bank import",
       &TAudioPluginDevice::ImportPresetBank,
       bank,
       "",
       true,
       {"load bank " + bank},
       {"0: Successfully imported an Plugin Bank."}},
      {"bank, other extension",
       &TAudioPluginDevice::ExportPresetBank,
       folder + "All.fxp",
       "",
       false,
       {},
       {"1: No valid plugin bank file extension was selected..."}},
      {"bank export",
       &TAudioPluginDevice::ExportPresetBank,
       bank,
       "",
       true,
       {"save bank " + bank},
       {"0: Successfully exported a Plugin Bank."}},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mName);
    TPtr<TAudioPluginDevice> pDevice = MakeDevice("p", PlainPluginSetup(1, 2));
    VelmoraTest::TFakeAudioPlugin& plugin = FakeOf(*pDevice);
    plugin.mFileError = test.mFileError;
    TMessageRecorder messages;
    TDialogScript dialogs;
    // No scripted path plays a cancelled dialog, which must end without a file call or a message.
    if (!test.mChosen.empty()) {
      dialogs.mChosenPaths = {test.mChosen};
    }
    // The parentheses are needed because a call binds tighter than ->*.
    EXPECT_EQ(test.mAnswer, (pDevice.Get()->*test.mpOperation)());
    EXPECT_EQ(test.mFileCalls, plugin.mFileCalls);
    EXPECT_EQ(test.mMessages, messages.mMessages);
    // Failed and cancelled operations have to leave the device active too.
    EXPECT_TRUE(pDevice->IsActive());
  }
  // A plug-in that does not manage programs has no banks.
  TFakePluginSetup unmanaged = PlainPluginSetup(1, 0);
  unmanaged.mProvidesPrograms = false;
  TPtr<TAudioPluginDevice> pUnmanaged = MakeDevice("u", unmanaged);
  TDialogScript dialogs;
  dialogs.mChosenPaths = {bank};
  EXPECT_FALSE(pUnmanaged->ImportPresetBank());
  EXPECT_FALSE(pUnmanaged->HasPresetBanks());
  // The path is still there, so the import gave up before it opened a dialog.
  EXPECT_EQ(1u, dialogs.mChosenPaths.size());
}

// Program files and bank files each start where the last one of their kind
// was imported or exported.
TEST_F(PluginDeviceTest, BankFilesStartInTheBankFolderBothWays) {
  const std::string folder = VelmoraTest::CurrentTestFolder();
  TPtr<TAudioPluginDevice> pDevice = MakeDevice("p", PlainPluginSetup(1, 2));
  TAudioPlugin& plugin = *pDevice->Plugin();
  // Only folders that exist are offered again.
  for (const char* name : {"programs/", "banks/", "saved/"}) {
    ASSERT_TRUE(TDirectory(TString((folder + name).c_str())).Create(true));
  }
  plugin.StorePresetFolder(TDirectory(TString((folder + "programs/").c_str())));
  plugin.StoreBankFolder(TDirectory(TString((folder + "banks/").c_str())));
  TMessageRecorder messages;
  TDialogScript dialogs;
  // One path is used per dialog, in order. The first export starts in banks/ and ends there, the
  // import then moves the bank folder to saved/, and the third dialog starts there. The program
  // export still starts in programs/, since bank files do not move the program folder.
  dialogs.mChosenPaths = {folder + "banks/A.fxb", folder + "saved/B.fxb", folder + "C.fxb",
                          folder + "programs/D.fxp"};
  EXPECT_TRUE(pDevice->ExportPresetBank());
  EXPECT_TRUE(pDevice->ImportPresetBank());
  EXPECT_TRUE(pDevice->ExportPresetBank());
  EXPECT_TRUE(pDevice->ExportPreset());
  EXPECT_EQ(dialogs.mStartFolders,
            (std::vector<std::string>{folder + "banks/", folder + "banks/", folder + "saved/",
                                      folder + "programs/"}));
}

TEST_F(PluginDeviceTest, PresetFolderNameDropsCharactersFilesCannotHold) {
  TPtr<TAudioPluginDevice> pDevice = MakeDevice("Maker: Synth #2", PlainPluginSetup(1, 0));
  // The colon and the number sign go while the spaces stay; the folder in front comes from the
  // plug-in's architecture.
  EXPECT_EQ("VST/Maker Synth 2", Utf8(pDevice->PresetFolderName()));
  TFakePluginSetup ladspa = PlainPluginSetup(1, 0);
  ladspa.mArchitecture = kPluginArchitectureLadspa;
  EXPECT_EQ("LADSPA/ampmono", Utf8(MakeDevice("amp:mono", ladspa)->PresetFolderName()));
}

}  // namespace

}  // namespace velmora
