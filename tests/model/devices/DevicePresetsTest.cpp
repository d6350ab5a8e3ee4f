/*
 * Exercises storing, listing, applying, renaming, deleting, importing and comparing device presets
 * against real files. The fixture's device works on a factory and a user folder from the device
 * model's test scope, and listings put "Init" first, then the factory presets, then the user's.
 * Many tests rely on that order when they pass an index. Messages and dialogs are captured by
 * scoped recorders, so a test can check the exact text of a refusal and also that files, settings
 * and selection stayed as they were.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "document/undo/UndoChain.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/devices/FilterDevicePreset.h"
#include "model/devices/presets/PresetFileCache.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using VelmoraTest::FileThere;
using VelmoraTest::ReadFileText;
using VelmoraTest::TBangCounter;
using VelmoraTest::TDialogScript;
using VelmoraTest::Text;
using VelmoraTest::TMessageRecorder;
using VelmoraTest::TRefusal;
using VelmoraTest::Utf8;
using VelmoraTest::WriteFileText;

using TStrings = std::vector<std::string>;

// Follows the desktop trash layout, where trashed files keep their name below Trash/files.
// XDG_DATA_HOME must be set, because a std::string can not be built from the null that getenv
// returns otherwise.
std::string TrashedFile(const std::string& name) {
  return std::string(std::getenv("XDG_DATA_HOME")) + "/Trash/files/" + name;
}

// xmllint's verdict on a file: true when it reads as well-formed XML.
bool PassesXmllint(const std::string& path) {
  // Errors are sent to the same pipe as normal output so that both can be checked. The path stands
  // in single quotes and must not contain one itself.
  const std::string command = "xmllint --noout '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    return false;
  }
  char buffer[256];
  std::string output;
  // Reads until the end so that xmllint can finish writing before pclose collects its exit status.
  while (fgets(buffer, sizeof(buffer), pipe)) {
    output += buffer;
  }
  // Both conditions count: a warning with exit status 0 still fails, and so does a shell that can
  // not find xmllint.
  return pclose(pipe) == 0 && output.empty();
}

class DevicePresets : public DeviceModelTest {
 protected:
  // The base class has set up mModel by the time these paths are built. They end in a slash, so
  // tests append file names directly.
  DevicePresets()
      : mFactoryPresets(mModel.mFactoryFolder + "Effect Presets/Test/"),
        mUserPresets(mModel.mUserFolder + "Effect Presets/Test/") {}

  // A preset file stored from a device with the level and steps given.
  void WritePreset(const std::string& path, float level, float steps) {
    // Creates missing parents as well, for paths such as "Guitars/Clean.xvdp" whose folder does
    // not exist yet.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    TPtr<TTestDevice> device(new TTestDevice());
    device->mpLevel->SetValue(level);
    device->mpSteps->SetValue(steps);
    // A failed ASSERT leaves only this helper and not the calling test, which then runs on without
    // the file.
    ASSERT_TRUE(device->SavePresetToFile(Text(path)));
  }
  // Joins library and name as "User Library|Warm", so presets of the same name in two libraries
  // stay apart.
  TStrings Listing() const {
    TStrings names;
    for (const TFilterDevice::TPresetInfo& info : mDevice.PresetNames()) {
      names.push_back(Utf8(info.mLibrary) + "|" + Utf8(info.mName));
    }
    return names;
  }

  const std::string mFactoryPresets;
  const std::string mUserPresets;
};

TEST_F(DevicePresets, PresetsLiveBelowTheirKindInEveryLibrary) {
  struct TCase {
    TPtr<TFilterDevice> mpDevice;
    const char* mWildcard;
    std::string mLibrary;
    std::string mUser;
  };
  // The folder is named after the device type without its leading '#' or '*': "#Send" is stored
  // below "Effect Presets/Send/". A plain TFilterDevice has no "Effect Presets" level and uses the
  // "*.xml" wildcard.
  const std::vector<TCase> cases = {
      {TPtr<TFilterDevice>(new TTestDevice()), "*.xvdp", mFactoryPresets, mUserPresets},
      {TPtr<TFilterDevice>(new TEffectDevice(Text("#Send"), TString(), TString())), "*.xvdp",
       mModel.mFactoryFolder + "Effect Presets/Send/", mModel.mUserFolder + "Effect Presets/Send/"},
      {TPtr<TFilterDevice>(new TEffectDevice(Text("*LFO"), TString(), TString())), "*.xvdp",
       mModel.mFactoryFolder + "Effect Presets/LFO/", mModel.mUserFolder + "Effect Presets/LFO/"},
      {TPtr<TFilterDevice>(new TFilterDevice(Text("Plain"), TString(), TString())), "*.xml",
       mModel.mFactoryFolder + "Plain/", mModel.mUserFolder + "Plain/"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(Utf8(test.mpDevice->DeviceTypeName()));
    EXPECT_EQ(test.mWildcard, Utf8(test.mpDevice->PresetFileWildcard()));
    const TList<TPresetLibrary> libraries = test.mpDevice->PresetLibraries();
    ASSERT_EQ(1, libraries.Count());
    EXPECT_EQ(test.mLibrary, Utf8(libraries[0].mFirst.Path()));
    EXPECT_EQ("Bundled Content", Utf8(libraries[0].mSecond));
    EXPECT_EQ(test.mUser, Utf8(test.mpDevice->UserPresetFolder().Path()));
  }

  // Installed content libraries that hold the kind's folder follow.
  SetContentLibraryFoldersProvider([](const TString& subPath) {
    // Receives the kind's folder below a library, here "Effect Presets/Test/", and answers with
    // one installed library that holds it.
    TList<TPresetLibrary> libraries;
    TDirectory folder(InstalledPresetLibrariesPath());
    folder.Descend(Text("Strings Pack")).Descend(subPath);
    libraries.Append({folder, Text("Strings Pack")});
    return libraries;
  });
  const TList<TPresetLibrary> libraries = mDevice.PresetLibraries();
  // The provider is set globally, so it is reset before the ASSERT below, which would leave the
  // test early and keep it in place for later ones.
  SetContentLibraryFoldersProvider(nullptr);
  ASSERT_EQ(2, libraries.Count());
  EXPECT_EQ(mModel.mInstalledFolder + "Strings Pack/Effect Presets/Test/", Utf8(libraries[1].mFirst.Path()));
  EXPECT_EQ("Strings Pack", Utf8(libraries[1].mSecond));
}

TEST_F(DevicePresets, ListingsStartWithInitAndFindUserPresetsFirst) {
  // "Init" is listed and selected although no preset file has been written yet.
  EXPECT_EQ((TStrings{"Bundled Content|Init"}), Listing());
  EXPECT_EQ(0, mDevice.SelectedPresetIndex());
  WritePreset(mFactoryPresets + "Guitars/Clean.xvdp", 0.1f, 1.0f);
  WritePreset(mFactoryPresets + "Warm.xvdp", 0.2f, 2.0f);
  WritePreset(mUserPresets + "Warm.xvdp", 0.3f, 3.0f);
  // The two libraries are invalidated separately; the listing below needs the new files of both.
  TPresetFileCache::Instance()->InvalidateUserLibrary();
  TPresetFileCache::Instance()->InvalidateLibrary();
  // A subfolder becomes part of the name, so "Guitars/Clean.xvdp" shows as "Guitars - Clean". The
  // two "Warm" presets are both kept, the user's behind the factory's.
  EXPECT_EQ((TStrings{"Bundled Content|Init", "Bundled Content|Guitars - Clean",
                      "Bundled Content|Warm", "User Library|Warm"}),
            Listing());
  EXPECT_EQ(4, mDevice.PresetCount());
  // An empty library name searches them all and prefers the user's preset, hence 3 and not 2. With
  // a library named, only that one is searched.
  EXPECT_EQ(3, mDevice.IndexOfPreset(TString(), Text("Warm")));
  EXPECT_EQ(2, mDevice.IndexOfPreset(Text("Bundled Content"), Text("Warm")));
  EXPECT_EQ(3, mDevice.IndexOfPreset(Text("User Library"), Text("Warm")));
  EXPECT_EQ(-1, mDevice.IndexOfPreset(Text("User Library"), Text("Guitars - Clean")));
  // Four presets make 0 to 3 the valid indices; one step outside on either side gives an empty
  // entry.
  EXPECT_EQ(TFilterDevice::TPresetInfo{}, mDevice.PresetEntryAt(4));
  EXPECT_EQ(TFilterDevice::TPresetInfo{}, mDevice.PresetEntryAt(-1));

  // Index 1 is "Guitars - Clean", stored with level 0.1. The gesture groups the change into one
  // undo step whose name is read next.
  Gesture([&] { EXPECT_TRUE(mDevice.ApplyPresetAt(1)); });
  EXPECT_EQ("Apply Preset", LastStepName());
  EXPECT_FLOAT_EQ(0.1f, mDevice.mpLevel->Value());
  EXPECT_EQ("Guitars - Clean", Utf8(mDevice.SelectedPresetName()));
  EXPECT_FALSE(mDevice.IsUserLibrarySelected());
  EXPECT_TRUE(mDevice.ApplyPresetByName({Text("User Library"), Text("Warm"), TString()}));
  EXPECT_TRUE(mDevice.IsUserLibrarySelected());
  EXPECT_FLOAT_EQ(0.3f, mDevice.mpLevel->Value());

  // Next wraps to "Init"; previous without a current preset takes the last.
  EXPECT_TRUE(mDevice.SelectNextPreset());
  // The user's "Warm" at 3 was the last of four, so the next preset is 0, whose level is 0.25.
  EXPECT_EQ(0, mDevice.SelectedPresetIndex());
  EXPECT_FLOAT_EQ(0.25f, mDevice.mpLevel->Value());
  // Cleared here so that the check at the end shows whether the failed apply set the flag again.
  mDevice.ClearPresetModified();
  TMessageRecorder messages;
  EXPECT_FALSE(mDevice.ApplyPresetByName({Text("User Library"), Text("Gone"), TString()}));
  EXPECT_EQ((TStrings{"2: Preset 'Gone' does not or no longer exist and thus can not be applied."}),
            messages.mMessages);
  // The settings and the selection stay.
  EXPECT_FLOAT_EQ(0.25f, mDevice.mpLevel->Value());
  EXPECT_EQ(0, mDevice.SelectedPresetIndex());
  EXPECT_FALSE(mDevice.SelectedPresetIsModified());
}

TEST_F(DevicePresets, StoredPresetsAreStrippedAndValidXml) {
  // Gives the device a custom name, a MIDI mapping, the bypassed state and a compare preset, none
  // of which may reach the file.
  mDevice.SetCustomName(Text("Mine"));
  mDevice.mpLevel->SetValue(0.5f);
  mDevice.mpLevel->AddDefaultMidiMapping(TMidiMapping::kControllers, 1, 7);
  mDevice.SetIsActive(false);
  mDevice.StoreComparePresetA();
  TPtr<TBangCounter> classPresets(new TBangCounter());
  TPtr<TTestDevice> sameClass(new TTestDevice());
  // The observer listens on a second device of the same class, while the preset is stored by
  // mDevice. That shows the news reaches the class and not just the storing device.
  sameClass->ClassPresetsChangedBang().AddObserver(classPresets.Get(), &TBangCounter::Heard);

  ASSERT_TRUE(mDevice.StorePresetAs(Text("Warm"), true));
  const std::string path = mUserPresets + "Warm.xvdp";
  ASSERT_TRUE(FileThere(path));
  EXPECT_TRUE(PassesXmllint(path));
  const std::string xml = ReadFileText(path);
  // Looks for the bare words anywhere in the text, so an element, an attribute or a longer name
  // containing one of them would fail the test.
  for (const char* absent : {"CustomDeviceName", "IsSelected", "SelectedPresetName", "SelectedPresetLibrary",
                             "SelectedPresetIsModified", "RunTimePresetA", "IsActive", "MidiMapping",
                             "Visualization"}) {
    EXPECT_EQ(std::string::npos, xml.find(absent)) << absent << "\n" << xml;
  }
  EXPECT_NE(std::string::npos, xml.find("<Value>0.5</Value>")) << xml;
  EXPECT_EQ("Warm", Utf8(mDevice.SelectedPresetName()));
  EXPECT_EQ("User Library", Utf8(mDevice.SelectedPresetLibrary()));
  // Index 1 is the place right behind "Init", as no factory presets were written.
  EXPECT_EQ(1, mDevice.SelectedPresetIndex());
  EXPECT_EQ(1, classPresets->mCount);
  // The device itself keeps what the preset leaves out.
  EXPECT_NE(nullptr, mDevice.ComparePresetDeviceA());
  EXPECT_EQ("Mine", Utf8(mDevice.DisplayName()));

  // A preset of a bypassed device leaves an active device active.
  sameClass->ApplyPresetAt(1);
  // mDevice was bypassed when it stored "Warm". The level of 0.5 arrives on the second device, but
  // neither the bypass nor the MIDI mapping does.
  EXPECT_TRUE(sameClass->IsActive());
  EXPECT_FLOAT_EQ(0.5f, sameClass->mpLevel->Value());
  EXPECT_EQ(nullptr, sameClass->mpLevel->FirstMidiMapping());
  // Removed while both objects still live, so the device is not left with an observer that is
  // gone.
  sameClass->ClassPresetsChangedBang().RemoveObserver(classPresets.Get(), &TBangCounter::Heard);
}

TEST_F(DevicePresets, StoringRefusesBadNamesAndAsksBeforeOverwriting) {
  {
    // The recorder lives in its own block, so it is gone before the stores below run.
    TMessageRecorder messages;
    EXPECT_FALSE(mDevice.StorePresetAs(Text("a/b"), true));
    EXPECT_EQ((TStrings{"2: A preset name must not contain the letters '/\\|*?<>:\"'\n"
                        "Please use a different name."}),
              messages.mMessages);
  }
  // The refusal comes before anything touches the disk: not even the user folder has been created.
  EXPECT_FALSE(FileThere(mUserPresets));
  ASSERT_TRUE(mDevice.StorePresetAs(Text("Warm"), true));
  // The new level tells the second version from the stored one. The first store had no file to
  // replace, so only the second one asks.
  mDevice.mpLevel->SetValue(0.9f);
  TDialogScript dialogs;
  dialogs.mAnswers = {"No"};
  EXPECT_FALSE(mDevice.StorePresetAs(Text("Warm"), true));
  EXPECT_EQ((TStrings{"Confirm overwrite: Overwrite existing preset?"}), dialogs.mShown);
  EXPECT_EQ(std::string::npos, ReadFileText(mUserPresets + "Warm.xvdp").find("0.9"));
}

TEST_F(DevicePresets, RenamingAndDeletingRefuseWhatIsNotAUserPreset) {
  WritePreset(mFactoryPresets + "Factory.xvdp", 0.1f, 1.0f);
  ASSERT_TRUE(mDevice.StorePresetAs(Text("Mine"), true));
  // The list is "Init" at 0, "Factory" at 1 and "Mine" at 2. All renames ask for the same bad name
  // "x:y", so the first two rows also show that a missing or factory preset is reported ahead of
  // the name. "Init" counts as a factory preset when deleting.
  const std::vector<TRefusal> refusals = {
      {"rename unsaved", -1, true, "2: Can not rename a preset which was not (yet) saved."},
      {"rename factory", 1, true, "2: Can not rename factory presets."},
      {"rename to a bad name", 2, true,
       "2: A preset name must not contain the letters '/\\|*?<>:\"'\nPlease use a different name."},
      {"delete unsaved", -1, false, "2: Can not delete a preset which was not (yet) saved."},
      {"delete factory", 0, false, "2: Can not delete factory presets."},
      {"delete beyond the end", 7, false, "2: The preset does not or no longer exist!"},
  };
  for (const TRefusal& refusal : refusals) {
    SCOPED_TRACE(refusal.mWhat);
    // A new recorder for each row, so the comparison below proves that exactly one message was
    // shown.
    TMessageRecorder messages;
    EXPECT_FALSE(refusal.mRename ? mDevice.RenameSelectedPreset(refusal.mIndex, Text("x:y"))
                                 : mDevice.DeleteSelectedPreset(refusal.mIndex));
    EXPECT_EQ((TStrings{refusal.mMessage}), messages.mMessages);
  }
  EXPECT_TRUE(FileThere(mUserPresets + "Mine.xvdp"));
  EXPECT_TRUE(FileThere(mFactoryPresets + "Factory.xvdp"));
}

TEST_F(DevicePresets, RenamingAnIndexBeyondTheEndKeepsTheNamedPreset) {
  ASSERT_TRUE(mDevice.StorePresetAs(Text("Mine"), true));
  // The new name is that of an existing preset, so a rename that treated 7 as valid could replace
  // this file. Its content is kept to compare afterwards.
  const std::string mine = ReadFileText(mUserPresets + "Mine.xvdp");
  TMessageRecorder messages;
  EXPECT_FALSE(mDevice.RenameSelectedPreset(7, Text("Mine")));
  EXPECT_EQ((TStrings{"2: The preset does not or no longer exist!"}), messages.mMessages);
  EXPECT_EQ(mine, ReadFileText(mUserPresets + "Mine.xvdp"));
}

TEST_F(DevicePresets, RenamingFollowsTheSelectionAndTrashesAReplacedPreset) {
  ASSERT_TRUE(mDevice.StorePresetAs(Text("Old"), true));
  ASSERT_TRUE(mDevice.StorePresetAs(Text("Taken"), true));
  ASSERT_TRUE(mDevice.StorePresetAs(Text("Mine"), true));
  // Storing selects the new preset, so this is the index of "Mine", the last one stored.
  const int mine = mDevice.SelectedPresetIndex();
  ASSERT_TRUE(mDevice.RenameSelectedPreset(mine, Text("Yours")));
  EXPECT_EQ("Yours", Utf8(mDevice.SelectedPresetName()));
  EXPECT_TRUE(FileThere(mUserPresets + "Yours.xvdp"));
  EXPECT_FALSE(FileThere(mUserPresets + "Mine.xvdp"));

  // Asked whether to overwrite: "No" keeps both.
  {
    TDialogScript dialogs;
    dialogs.mAnswers = {"No"};
    // The index decides which preset is renamed: "Old" is meant here although "Yours" is selected.
    // It is looked up by name because the listing has changed since the presets were stored.
    EXPECT_FALSE(mDevice.RenameSelectedPreset(mDevice.IndexOfPreset(TString(), Text("Old")), Text("Taken")));
    EXPECT_EQ((TStrings{"Confirm overwrite: A preset with the given name already exists.\n"
                        "Do you want to overwrite it?"}),
              dialogs.mShown);
  }
  EXPECT_TRUE(FileThere(mUserPresets + "Old.xvdp"));
  // With dialogs suppressed the rename goes on, and the replaced preset
  // goes to the trash instead of away for good.
  const std::string taken = ReadFileText(mUserPresets + "Taken.xvdp");
  EXPECT_TRUE(mDevice.RenameSelectedPreset(mDevice.IndexOfPreset(TString(), Text("Old")), Text("Taken")));
  EXPECT_FALSE(FileThere(mUserPresets + "Old.xvdp"));
  EXPECT_TRUE(FileThere(mUserPresets + "Taken.xvdp"));
  EXPECT_EQ(taken, ReadFileText(TrashedFile("Taken.xvdp")));
}

TEST_F(DevicePresets, DeletingAsksAndTrashesTheFile) {
  ASSERT_TRUE(mDevice.StorePresetAs(Text("Doomed"), true));
  const int index = mDevice.SelectedPresetIndex();
  const std::string path = mUserPresets + "Doomed.xvdp";
  {
    // The script stays in force for both attempts: the first is answered "No" and must keep the
    // file, the second "Yes".
    TDialogScript dialogs;
    dialogs.mAnswers = {"No"};
    EXPECT_FALSE(mDevice.DeleteSelectedPreset(index));
    EXPECT_EQ((TStrings{"Confirm delete: This action can not be undone.\nAre you sure that you want "
                        "to delete the preset '" + path + "'?"}),
              dialogs.mShown);
    EXPECT_TRUE(FileThere(path));
    dialogs.mAnswers = {"Yes"};
    EXPECT_TRUE(mDevice.DeleteSelectedPreset(index));
  }
  EXPECT_FALSE(FileThere(path));
  EXPECT_TRUE(FileThere(TrashedFile("Doomed.xvdp")));
  // With its preset gone, the device falls back to "Init" as the selected name but is marked as
  // modified. Only "Init" remains in the list.
  EXPECT_EQ("Init", Utf8(mDevice.SelectedPresetName()));
  EXPECT_EQ("Bundled Content", Utf8(mDevice.SelectedPresetLibrary()));
  EXPECT_TRUE(mDevice.SelectedPresetIsModified());
  EXPECT_EQ(1, mDevice.PresetCount());
}

TEST_F(DevicePresets, BadPresetFilesChangeNeitherTheDeviceNorItsComparePresets) {
  const std::string folder = VelmoraTest::CurrentTestFolder("bad-presets-");
  // The four cases fail at different stages: this one is cut off in the middle of the XML,
  // "Missing.xvdp" is never written, "Empty.xvdp" is well-formed but has no device, and
  // "Delay.xvdp" is a proper preset of another device type.
  WriteFileText(folder + "Broken.xvdp", "<FilterDevicePreset><DeviceSlot><TestDevice>");
  WriteFileText(folder + "Empty.xvdp",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FilterDevicePreset><DeviceSlot/></FilterDevicePreset>\n");
  TPtr<TDelayTestDevice> delay(new TDelayTestDevice());
  ASSERT_TRUE(delay->SavePresetToFile(Text(folder + "Delay.xvdp")));
  // The level goes into the device and into compare preset B, and the modified flag is cleared.
  // The same device serves all rows, so each load has to leave all three untouched.
  mDevice.mpLevel->SetValue(0.6f);
  mDevice.StoreComparePresetB();
  mDevice.ClearPresetModified();
  struct TCase {
    const char* mFile;
    std::string mMessageStart;
  };
  const std::vector<TCase> cases = {
      {"Broken.xvdp", "2: Failed to load a preset ("},
      {"Missing.xvdp", "2: Failed to load a preset ("},
      {"Empty.xvdp", "2: Failed to load a preset (The preset holds no device.)"},
      {"Delay.xvdp", "1: Can not load device settings from a 'Delay' into a 'Test' !"},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.mFile);
    TMessageRecorder messages;
    EXPECT_FALSE(mDevice.LoadPresetFile(Text(folder + test.mFile)));
    // Guards the back() calls below, which are undefined on an empty list.
    ASSERT_FALSE(messages.mMessages.empty());
    // Position 0 means the message starts with the expected text; what follows it, such as the
    // reader's own error, is left open.
    EXPECT_EQ(0u, messages.mMessages.back().find(test.mMessageStart)) << messages.mMessages.back();
    EXPECT_FLOAT_EQ(0.6f, mDevice.mpLevel->Value());
    ASSERT_NE(nullptr, mDevice.ComparePresetDeviceB());
    EXPECT_FLOAT_EQ(0.6f, dynamic_cast<TTestDevice*>(mDevice.ComparePresetDeviceB())->mpLevel->Value());
    EXPECT_FALSE(mDevice.SelectedPresetIsModified());
  }
}

TEST_F(DevicePresets, ComparePresetsStoreAndRecall) {
  EXPECT_FALSE(mDevice.HasComparePresetA());
  // Recalling an empty slot reports failure instead of changing the device.
  EXPECT_FALSE(mDevice.RecallComparePresetA());
  // A holds level 0.4 and B 0.8, so the level alone tells which one was recalled.
  mDevice.mpLevel->SetValue(0.4f);
  Gesture([&] { mDevice.StoreComparePresetA(); });
  EXPECT_EQ("Store Compare Preset 'A'", LastStepName());
  mDevice.mpLevel->SetValue(0.8f);
  Gesture([&] { mDevice.StoreComparePresetB(); });
  EXPECT_EQ("Store Compare Preset 'B'", LastStepName());
  ASSERT_TRUE(mDevice.HasComparePresetA());
  Gesture([&] { EXPECT_TRUE(mDevice.RecallComparePresetA()); });
  EXPECT_EQ("Recall Compare Preset 'A'", LastStepName());
  EXPECT_FLOAT_EQ(0.4f, mDevice.mpLevel->Value());
  // Recalling keeps both compare presets.
  ASSERT_TRUE(mDevice.HasComparePresetB());
  Gesture([&] { EXPECT_TRUE(mDevice.RecallComparePresetB()); });
  EXPECT_EQ("Recall Compare Preset 'B'", LastStepName());
  EXPECT_FLOAT_EQ(0.8f, mDevice.mpLevel->Value());
  EXPECT_TRUE(mDevice.HasComparePresetA());

  // A compare preset of another device type is refused.
  TPtr<TFilterDevicePreset> foreign(new TFilterDevicePreset());
  TPtr<TDelayTestDevice> delay(new TDelayTestDevice());
  delay->mpLevel->SetValue(0.1f);
  foreign->SetDevice(delay.Get());
  // Put into slot A directly, because StoreComparePresetA takes the settings from mDevice and
  // could not produce a preset of another type.
  mDevice.RunTimePresetA().SetNode(foreign.Get());
  TMessageRecorder messages;
  EXPECT_FALSE(mDevice.RecallComparePresetA());
  EXPECT_EQ((TStrings{"1: Can not load device settings from a 'Delay' into a 'Test' !"}), messages.mMessages);
  // Still the 0.8 recalled from B; the foreign preset's 0.1 did not get through.
  EXPECT_FLOAT_EQ(0.8f, mDevice.mpLevel->Value());
}

TEST_F(DevicePresets, ImportAndExportGoThroughTheFileDialogs) {
  const std::string folder = VelmoraTest::CurrentTestFolder("exchange-");
  WritePreset(folder + "Bright Lead.xvdp", 0.7f, 4.0f);
  TDialogScript dialogs;
  // The script hands the paths out in order, the first to the import and the second to the export.
  dialogs.mChosenPaths = {folder + "Bright Lead.xvdp", folder + "Out.xvdp"};
  Gesture([&] { EXPECT_TRUE(mDevice.ImportPresetWithUndo()); });
  EXPECT_EQ("Import Preset", LastStepName());
  EXPECT_FLOAT_EQ(0.7f, mDevice.mpLevel->Value());
  // Importing does more than load the settings: it also places the file in the user library under
  // its own name and selects it there.
  EXPECT_TRUE(FileThere(mUserPresets + "Bright Lead.xvdp"));
  EXPECT_EQ("Bright Lead", Utf8(mDevice.SelectedPresetName()));
  EXPECT_TRUE(mDevice.IsUserLibrarySelected());

  mDevice.mpLevel->SetValue(0.2f);
  EXPECT_TRUE(mDevice.ExportPresetFile());
  EXPECT_TRUE(PassesXmllint(folder + "Out.xvdp"));
  // Changing the level after the import had altered the settings; a finished export leaves the
  // preset unmodified.
  EXPECT_FALSE(mDevice.SelectedPresetIsModified());
  EXPECT_EQ((TStrings{"open: Import Device Preset", "save: Export Device Preset"}), dialogs.mShown);
  // Cancelled dialogs do nothing.
  EXPECT_FALSE(mDevice.ImportPresetWithUndo());
  // Both chosen paths were used up above, so the script has none left to give to these dialogs.
  EXPECT_FALSE(mDevice.ExportPresetFile());
  EXPECT_FALSE(mDevice.ImportPresetBankWithUndo());
}

TEST_F(DevicePresets, InvalidatingDevicePresetsReachesTheUserListingsOnly) {
  // Lists the presets once before the files are written, so the later count of 3 can not come from
  // a first listing made afterwards. It is made up of "Init" and the two "Outside" presets.
  EXPECT_EQ(1, mDevice.PresetCount());
  WritePreset(mUserPresets + "Outside.xvdp", 0.3f, 1.0f);
  WritePreset(mFactoryPresets + "Outside.xvdp", 0.3f, 1.0f);
  TPtr<TBangCounter> classPresets(new TBangCounter());
  mDevice.ClassPresetsChangedBang().AddObserver(classPresets.Get(), &TBangCounter::Heard);
  // Written by the program itself: both folders' listings are dirty already.
  EXPECT_EQ(3, mDevice.PresetCount());
  // The observer was added after both files were written, so the count of 0 speaks for the listing
  // and this call alone: neither sends the class's change signal here.
  InvalidateDevicePresets();
  EXPECT_EQ(0, classPresets->mCount);
  mDevice.ClassPresetsChangedBang().RemoveObserver(classPresets.Get(), &TBangCounter::Heard);
}

}  // namespace

}  // namespace velmora
