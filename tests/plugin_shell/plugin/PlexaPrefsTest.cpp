/*
 * Tests the plug-in's preferences singleton by round trips through its file. A test changes values
 * in memory or edits the saved text, releases the instance, which writes the file, and creates it
 * again, which loads it; then it checks the new instance, the file's text or the folders on disk.
 * Some loads must return just what was stored, others must repair it or move older user folders.
 * The preferences and folders are shared between steps and tests, so the tests put back values and
 * delete files that could disturb what runs after them.
 */
#include "plugin_shell/plugin/PlexaPrefs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "PlexaTestSupport.h"
#include "document/MemberExpectations.h"
#include "editors/instrument/InstrumentEditorPrefs.h"
#include "editors/phrase/PatternEditorPrefs.h"
#include "gui/skins/SkinColors.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/NodeListTestSupport.h"
#include "model/devices/presets/PresetLibraries.h"
#include "model/playback/PlayerPrefs.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using PlexaTest::Utf8;
using VelmoraTest::Text;
namespace fs = std::filesystem;

// Creates the parent folders first, so a test can write into a nested folder such as "User
// Instruments/Keys/" without preparing it. Folders that already exist are no error.
void WriteFileAt(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  VelmoraTest::WriteFileText(path, text);
}

// The instance's preferences saved, changed on disk or in memory, and
// loaded again as the next start loads them.
class PlexaPrefsTest : public PlexaInstanceTest {
 protected:
  // Looks the instance up at each call, because a restart releases it and creates it again.
  // Pointers into the preferences taken before a restart have to be fetched again after it, and
  // between release and creation there is nothing to dereference.
  TPlexaPrefs& Prefs() { return *TPlexaPrefs::Instance(); }
  static std::string FilePath() { return Utf8(TApplicationPreferences::FilePath()); }
  // Release has to come first: it writes the values in memory to the file that the creation then
  // reads.
  static void Restart() {
    TPlexaPrefs::Release();
    TPlexaPrefs::Create();
  }
  // Saves, replaces one text of the file and loads again.
  static void RestartEdited(const std::string& from, const std::string& to) {
    // The edit has to fall between release and creation. Made earlier, it would be overwritten by
    // the save; made later, the load would not see it.
    TPlexaPrefs::Release();
    std::string text = VelmoraTest::ReadFileText(FilePath());
    const size_t at = text.find(from);
    // A fatal assertion leaves only this helper, not the calling test, and needs a void function.
    // If the text is missing, the instance stays released.
    ASSERT_NE(at, std::string::npos) << from << "\n" << text;
    text.replace(at, from.size(), to);
    WriteFileAt(FilePath(), text);
    TPlexaPrefs::Create();
  }
};

// Runs in three steps: the defaults, the changed values after a restart, and the layout of the
// file that restart saved.
TEST_F(PlexaPrefsTest, OneFileHoldsTheGroupsAndTheOtherSubsystemsDocuments) {
  EXPECT_TRUE(Prefs().mAlwaysStartInCompactMode.Value());
  EXPECT_EQ(Prefs().mDiskBrowserWidth.Value(), 228);
  EXPECT_TRUE(Prefs().mAutomaticallyCheckForUpdates.Value());
  // Fatal checks, since the player and pattern editor documents are dereferenced below.
  ASSERT_NE(Prefs().mpPlayerPrefs, nullptr);
  ASSERT_NE(Prefs().mpAudioIO, nullptr);
  ASSERT_NE(Prefs().mpMidiIO, nullptr);
  ASSERT_NE(Prefs().mpPatternEditorPrefs, nullptr);
  // The plug-in's own defaults in the other documents.
  EXPECT_EQ(Prefs().mpPatternEditorPrefs->mPatternVSpacing.Value(), 2);
  EXPECT_EQ(Prefs().mpPatternEditorPrefs->mPatternHSpacing.Value(), 2);
  EXPECT_EQ(Prefs().mpPatternEditorPrefs->mPatternFont.EnumValue(), TPatternEditorPrefs::kNormal);
  EXPECT_TRUE(Prefs().mpGraphPortPrefs->mUseRightSideModifiersAsMappableKeys.Value());
  // The version's parts come back joined as "V1.4.0 b2", both from ToString and in the element's
  // text.
  Prefs().mLastIgnoredVersionUpdate = TProductVersion(1, 4, 0, TString(u"b2"));
  // The beat count, font and edit step differ from the values put back further down, so a load
  // that fell back to those would show.
  Prefs().mpPlayerPrefs->mMetronomeBeatsPerBar = 7;
  Prefs().mpPatternEditorPrefs->mPatternFont.SetEnumValue(TPatternEditorPrefs::kHuge);
  Prefs().mpPatternEditorPrefs->mPatternEditStep = 99;
  // The instance's theme is kept in the file too.
  TSkinColors::Instance()->MainColor(TSkinColors::kSlider) = TColor(1, 2, 3);
  Restart();
  EXPECT_EQ(Utf8(Prefs().mLastIgnoredVersionUpdate.Value().ToString()), "V1.4.0 b2");
  EXPECT_EQ(Prefs().mpPlayerPrefs->mMetronomeBeatsPerBar.Value(), 7);
  EXPECT_EQ(Prefs().mpPatternEditorPrefs->mPatternFont.EnumValue(), TPatternEditorPrefs::kHuge);
  EXPECT_EQ(Prefs().mpPatternEditorPrefs->mPatternEditStep.Value(), 99);
  EXPECT_EQ(TSkinColors::Instance()->MainColor(TSkinColors::kSlider).Value(), TColor(1, 2, 3));
  // This resets memory only. The file read next is still the one saved by the restart, which is
  // why the list below expects Huge, 99 and 1,2,3 and not the values set here.
  Prefs().mpPlayerPrefs->mMetronomeBeatsPerBar = 4;
  Prefs().mpPatternEditorPrefs->mPatternFont.SetEnumValue(TPatternEditorPrefs::kNormal);
  Prefs().mpPatternEditorPrefs->mPatternEditStep = 1;
  TSkinColors::Instance()->MainColor(TSkinColors::kSlider) = TColor(120, 235, 254);

  const std::string text = VelmoraTest::ReadFileText(FilePath());
  // Document elements are listed without their closing bracket because attributes can follow the
  // name, as doc_version does on PlexaPrefs. Where a value matters, the entry includes the text up
  // to the next tag.
  const std::vector<std::string> order = {"<PlexaPrefs",
                                          "<GraphPortPrefs",
                                          "<!--Views-->",
                                          "<AlwaysStartInCompactMode>",
                                          "<SampleNavigatorWidth>",
                                          "<!--Disk Browser-->",
                                          "<DirectoryPresets",
                                          "<LastBrowsedDirectories",
                                          "<FileListShowAllOptions",
                                          "<FileListSortOptions",
                                          "<!--Version Checks-->",
                                          "<AutomaticallyCheckForUpdates>",
                                          "<LastIgnoredVersionUpdate>V1.4.0 b2<",
                                          "<!--Skin Colors-->",
                                          "<SkinColors",
                                          "<Slider>1,2,3</Slider>",
                                          "<!--External Prefs-->",
                                          "<VelmoraTrackDspsPrefs",
                                          "<PatternEditorPrefs",
                                          "<!--Pattern Sequencer / Matrix-->",
                                          "<!--Pattern Editor-->",
                                          "<PatternFont>Huge</PatternFont>",
                                          "<PatternEditStep>99</PatternEditStep>",
                                          "<SongViewsPrefs",
                                          "<PlayerPrefs",
                                          "<BaseViewsPrefs",
                                          "<MidiIO",
                                          "<AudioIO"};
  // Each search starts behind the previous match, so finding all the items also proves their
  // order, while other text may stand between them. A match of the 11 characters "<PlexaPrefs" at
  // position 40 makes the next search start at 51.
  size_t from = 0;
  for (const std::string& item : order) {
    const size_t at = text.find(item, from);
    ASSERT_NE(at, std::string::npos) << item << "\n" << text;
    from = at + item.size();
  }
}

// The instrument editor's preferences live in the same file behind their
// own comments, and the next start reads them from it.
TEST_F(PlexaPrefsTest, TheInstrumentEditorsPreferencesComeBackFromTheFile) {
  // The same pointer is used again after the release and creation below, so the test relies on the
  // editor's preferences outliving the plug-in's instance.
  TInstrumentEditorPrefs* editor = TInstrumentEditorPrefs::Instance();
  ASSERT_NE(editor, nullptr);
  ASSERT_EQ(Prefs().mpInstrumentEditorPrefs.Get(), editor);
  // Writes one of two opposite states: with true, the three switches are off and the dialog is at
  // 30,40; with false, the switches are on and the position is -1,-1. No value is the same in
  // both, so each check tells which state was loaded.
  const auto store = [editor](bool changed) {
    editor->mAutoSelectPlayedSample = !changed;
    editor->mSamplePropertiesExpanded = !changed;
    editor->mMacroMappingDialogPosition = changed ? TPoint{30, 40} : TPoint{-1, -1};
    editor->MidiInFilters().mClockFilterEnabled = !changed;
  };
  store(true);
  // The release has to stand between the two stores, so that the file receives the changed state
  // and not the one that follows.
  TPlexaPrefs::Release();
  // Memory forgets them: only the file holds them now.
  store(false);
  TPlexaPrefs::Create();
  EXPECT_FALSE(editor->mAutoSelectPlayedSample.Value());
  EXPECT_FALSE(editor->mSamplePropertiesExpanded.Value());
  EXPECT_EQ(editor->mMacroMappingDialogPosition.Value(), (TPoint{30, 40}));
  EXPECT_FALSE(editor->MidiInFilters().mClockFilterEnabled.Value());
  // The output filters were not touched. They use the same element name as the input filters, so
  // this shows that the input's false did not reach them.
  EXPECT_TRUE(editor->MidiOutFilters().mClockFilterEnabled.Value());
  EXPECT_NE(FilePath().find("Config.xml"), std::string::npos);
  // The false clock filter stands between the openings of MidiInFilters and MidiOutFilters, which
  // ties it to the input side.
  VelmoraTest::ExpectInOrder(VelmoraTest::ReadFileText(FilePath()),
                             {"<!--External Prefs-->", "<InstrumentEditorPrefs",
                              "<!--Instrument & Sample Properties-->", "<AutoSelectPlayedSample>false<",
                              "<!--Macro Mapping-->", "<MacroMappingDialogPosition>30,40<", "<!--Midi Routing-->",
                              "<!--Envelopes-->", "<!--MIDI Monitor-->", "<MidiInFilters",
                              "<ClockFilterEnabled>false<", "<MidiOutFilters", "</InstrumentEditorPrefs>"});
  // The load left the changed state in the shared object, so the other state is put back.
  store(false);
}

TEST_F(PlexaPrefsTest, LoadingRepairsWhatThePlugInNeeds) {
  // The lambdas capture nothing and so convert to plain function pointers. Store runs before the
  // restart and check after it, each on the instance passed in.
  struct TCase {
    const char* mName;
    void (*mStore)(TPlexaPrefs& prefs);
    void (*mCheck)(TPlexaPrefs& prefs);
  };
  // The cases run in this order on the same preferences, and what one leaves behind is saved by
  // the next restart. The first needs compact start to be on.
  const TCase cases[] = {
      {"compact start hides the editor", [](TPlexaPrefs& p) { p.mEditorIsVisible = true; },
       [](TPlexaPrefs& p) { EXPECT_FALSE(p.mEditorIsVisible.Value()); }},
      {"without compact start the editor stays",
       [](TPlexaPrefs& p) {
         // Compact start has to be off here, or the load would hide the editor as in the case
         // before.
         p.mAlwaysStartInCompactMode = false;
         p.mEditorIsVisible = true;
       },
       [](TPlexaPrefs& p) {
         EXPECT_TRUE(p.mEditorIsVisible.Value());
         // Switched on again for the cases that follow; their restarts save it.
         p.mAlwaysStartInCompactMode = true;
       }},
      {"five preset lists, one of two",
       [](TPlexaPrefs& p) {
         // The higher index goes first, because erasing entry 2 would move entry 3 into its place.
         // The second list drops from four presets to two, and the two appended lists raise the
         // list count from three to five.
         p.mpDirectoryPresets->At(1)->Erase(3);
         p.mpDirectoryPresets->At(1)->Erase(2);
         for (int i = 0; i < 2; ++i) {
           p.mpDirectoryPresets->Append(new TPlexaPrefs::TPresetList());
         }
       },
       [](TPlexaPrefs& p) {
         // Fatal, because the loop reads lists 0 to 2.
         ASSERT_EQ(p.mpDirectoryPresets->NodeCount(), 3);
         for (int kind = 0; kind < 3; ++kind) {
           EXPECT_EQ(p.mpDirectoryPresets->At(kind)->NodeCount(), 4) << kind;
         }
       }},
      {"a small window grows",
       [](TPlexaPrefs& p) {
         p.mpGraphPortPrefs->mWindowedModeSize = TPoint{900, 500};
       },
       [](TPlexaPrefs& p) {
         // Both sides are raised: the width from 900 to 1080 and the height from 500 to 600.
         EXPECT_EQ(p.mpGraphPortPrefs->mWindowedModeSize.Value(), (TPoint{1080, 600}));
       }},
      {"option lists of other lengths",
       [](TPlexaPrefs& p) {
         // Starting from three entries each, the sort options grow to five and the show-all
         // options and search strings to four, while the size and search field options shrink to
         // two and the dates to none. Each must load with three again, one for each browser
         // category.
         p.mFileListSortOptions.Append(kSortBySize);
         p.mFileListSortOptions.Append(kSortByDate);
         p.mFileListShowSize.RemoveLast();
         p.mFileListShowModificationDate.RemoveAll();
         p.mFileListShowAllOptions.Append(true);
         p.mFileListShowSearchFieldOptions.RemoveLast();
         p.mFileListSearchFieldStrings.Append(TString(u"kick"));
       },
       [](TPlexaPrefs& p) {
         EXPECT_EQ(p.mFileListSortOptions.Count(), 3);
         EXPECT_EQ(p.mFileListShowSize.Count(), 3);
         EXPECT_EQ(p.mFileListShowModificationDate.Count(), 3);
         EXPECT_EQ(p.mFileListShowAllOptions.Count(), 3);
         EXPECT_EQ(p.mFileListShowSearchFieldOptions.Count(), 3);
         EXPECT_EQ(p.mFileListSearchFieldStrings.Count(), 3);
         // Not changed by the store step; the count of last folders must hold while the other
         // lists are repaired.
         EXPECT_EQ(p.mpLastBrowsedDirectories->NodeCount(), 3);
       }},
      {"stored plug-in settings never take effect",
       [](TPlexaPrefs& p) {
         // The values true, 4 and true are set before the save, and after the load they must read
         // false, 1 and false.
         p.mpPlayerPrefs->mAutoPanicIsOn.ForceValue(true);
         p.mpPlayerPrefs->mNumberOfConcurrentAudioThreads.ForceValue(4);
         p.mpBaseViewsPrefs->mLockFocusToMiddleFrame.ForceValue(true);
       },
       [](TPlexaPrefs& p) {
         EXPECT_FALSE(p.mpPlayerPrefs->mAutoPanicIsOn.Value());
         EXPECT_EQ(p.mpPlayerPrefs->mNumberOfConcurrentAudioThreads.Value(), 1);
         EXPECT_FALSE(p.mpBaseViewsPrefs->mLockFocusToMiddleFrame.Value());
       }},
  };
  // The trace adds the case's name to a failure message, since the checks share one loop.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mName);
    c.mStore(Prefs());
    Restart();
    c.mCheck(Prefs());
  }
}

// Each browser category's list settings come back from the file as they
// were stored, none taking another's.
TEST_F(PlexaPrefsTest, EachBrowserCategorysListSettingsSurviveTheFile) {
  // The sort option and search text differ in every row, and the first two rows have opposite
  // switches, so settings that land in another category's slot are noticed.
  const struct {
    TDiskBrowserSortOption mSort;
    bool mShowAll, mSearchField, mSize, mDate;
    const char* mSearch;
  } kinds[] = {{kSortByDate, true, false, true, false, "bass"},
               {kSortBySize, false, true, false, true, "Sn*"},
               {kSortAlphabetic, true, true, true, true, ""}};
  // The index picks both the row of the table and the entry of each list.
  const auto store = [&](int kind) {
    const auto& k = kinds[kind];
    Prefs().mFileListSortOptions[kind].SetEnumValue(k.mSort);
    Prefs().mFileListShowAllOptions[kind] = k.mShowAll;
    Prefs().mFileListShowSearchFieldOptions[kind] = k.mSearchField;
    Prefs().mFileListShowSize[kind] = k.mSize;
    Prefs().mFileListShowModificationDate[kind] = k.mDate;
    Prefs().mFileListSearchFieldStrings[kind] = Text(k.mSearch);
  };
  // All three categories are stored before the one restart, so a category that overwrites another
  // shows up in the checks.
  for (int kind = 0; kind < 3; ++kind) store(kind);
  Restart();
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(kind);
    const auto& k = kinds[kind];
    EXPECT_EQ(Prefs().mFileListSortOptions[kind].EnumValue(), k.mSort);
    EXPECT_EQ(Prefs().mFileListShowAllOptions[kind].Value(), k.mShowAll);
    EXPECT_EQ(Prefs().mFileListShowSearchFieldOptions[kind].Value(), k.mSearchField);
    EXPECT_EQ(Prefs().mFileListShowSize[kind].Value(), k.mSize);
    EXPECT_EQ(Prefs().mFileListShowModificationDate[kind].Value(), k.mDate);
    EXPECT_EQ(Utf8(Prefs().mFileListSearchFieldStrings[kind].Value()), k.mSearch);
  }
  // Back to the defaults for later tests.
  for (int kind = 0; kind < 3; ++kind) {
    Prefs().mFileListSortOptions[kind].SetEnumValue(kSortAlphabetic);
    Prefs().mFileListShowAllOptions[kind] = false;
    Prefs().mFileListShowSearchFieldOptions[kind] = false;
    Prefs().mFileListShowSize[kind] = false;
    Prefs().mFileListShowModificationDate[kind] = false;
    Prefs().mFileListSearchFieldStrings[kind] = TString();
  }
}

// Restarts twice with the same stored folder, first while it exists and then after it is deleted,
// so the change in the second load can only come from the missing folder.
TEST_F(PlexaPrefsTest, ADeletedLastFolderReturnsToTheDefault) {
  const fs::path gone = fs::temp_directory_path() / "plexa-prefs-gone";
  fs::create_directories(gone);
  TNodeListPreset* pLast = Prefs().mpLastBrowsedDirectories->At(kBrowseSamples);
  // The slash at the end is part of a folder's selected name and is expected back below.
  pLast->SetSelectedNodeName(TString(gone.string().c_str()) + TString(u"/"));
  Restart();
  EXPECT_EQ(Utf8(Prefs().mpLastBrowsedDirectories->At(kBrowseSamples)->SelectedNodeName()),
            gone.string() + "/");
  // The folder goes before the restart: the release still saves its path, and the load then finds
  // nothing there.
  fs::remove_all(gone);
  Restart();
  const TDirectory folder = TPlexaPrefs::DefaultDirectoryPreset(kBrowseSamples);
  TNodeListPreset* pRepaired = Prefs().mpLastBrowsedDirectories->At(kBrowseSamples);
  EXPECT_EQ(Utf8(pRepaired->SelectedNodeName()), Utf8(folder.Path()));
  ASSERT_NE(pRepaired->Tree(), nullptr);
  // The repaired tree starts at the default folder's parent and is open, with the default folder
  // as the selection. ToParent changes the object it is called on, hence the copy below.
  EXPECT_FALSE(pRepaired->Tree()->IsFolded());
  TDirectory parent = folder;
  parent.ToParent();
  EXPECT_EQ(Utf8(pRepaired->Tree()->Name()), Utf8(parent.Path()));
}

// Sets a directory preset and the last folder of samples, with a folder
// that exists so that the load keeps it.
void StoreBrowserTrees(TPlexaPrefs& prefs, const std::string& folder) {
  // In the sketch a node's children stand in parentheses behind it and commas part siblings: Lib/
  // holds Keys/ and Pads/, and Keys/ holds Piano/. The selection is the whole path from the root,
  // not the node's own name.
  TNodeListPreset* pPreset = prefs.mpDirectoryPresets->At(kBrowseInstruments)->At(2);
  pPreset->SetTree(VelmoraTest::TreeSketch("Lib/+(Keys/+(Piano/),Pads/)").Get());
  pPreset->SetSelectedNodeName(Text("Lib/Keys/Piano/"));
  TNodeListPreset* pLast = prefs.mpLastBrowsedDirectories->At(kBrowseSamples);
  // Here the node below the root carries the full folder path as its name, so the folder passed in
  // has to end with a slash like the other folder names.
  pLast->SetTree(VelmoraTest::TreeSketch("/+(" + folder + "+(x,y))").Get());
  pLast->SetSelectedNodeName(Text(folder));
}

TEST_F(PlexaPrefsTest, BrowserPresetsKeepTheirTreeTextAndSelection) {
  const std::string folder = VelmoraTest::MakeTempFolder("last-browsed") + "/";
  StoreBrowserTrees(Prefs(), folder);
  Restart();
  const std::string text = VelmoraTest::ReadFileText(FilePath());
  // The number between question marks is a node's depth, and the nodes follow with parents before
  // children. Piano/ is at 2 below Keys/ at 1, and the return to 1 makes Pads/ a sibling of Keys/.
  EXPECT_NE(text.find("<TreeInfo>?0?Lib/?1?Keys/?2?Piano/?1?Pads/</TreeInfo>"), std::string::npos)
      << text;
  EXPECT_NE(text.find("<SelectedNodeName>Lib/Keys/Piano/</SelectedNodeName>"), std::string::npos);
  TNodeListPreset* pPreset = Prefs().mpDirectoryPresets->At(kBrowseInstruments)->At(2);
  EXPECT_EQ(VelmoraTest::SketchOf(pPreset->Tree()), "Lib/+(Keys/+(Piano/),Pads/)");
  EXPECT_EQ(Utf8(pPreset->SelectedNodeName()), "Lib/Keys/Piano/");
  TNodeListPreset* pLast = Prefs().mpLastBrowsedDirectories->At(kBrowseSamples);
  EXPECT_EQ(VelmoraTest::SketchOf(pLast->Tree()), "/+(" + folder + "+(x,y))");
  EXPECT_EQ(Utf8(pLast->SelectedNodeName()), folder);
  // The presets nobody set stay empty.
  EXPECT_EQ(Prefs().mpDirectoryPresets->At(kBrowseInstruments)->At(1)->Tree(), nullptr);
  // Removed only after the checks, since a load without the folder would have replaced the
  // selection by the default.
  fs::remove_all(folder);
}

TEST_F(PlexaPrefsTest, AFileOfTheEarlierNodeFormLoadsThePresetsDefaults) {
  const std::string folder = VelmoraTest::MakeTempFolder("earlier-form") + "/";
  StoreBrowserTrees(Prefs(), folder);
  // This width and the beat count below show that unrelated values still load from a file whose
  // trees cannot be used.
  Prefs().mDiskBrowserWidth = 301;
  Prefs().mpPlayerPrefs->mMetronomeBeatsPerBar = 5;
  TPlexaPrefs::Release();
  // The earlier form kept each tree as nested node elements.
  const std::regex treeInfo("<TreeInfo>\\?0\\?([^?<]*)[^<]*</TreeInfo>");
  // The pattern captures the first node's name and drops the rest:
  // "?0?Lib/?1?Keys/?2?Piano/?1?Pads/" becomes one Tree element named Lib/.
  const std::string earlier = std::regex_replace(
      VelmoraTest::ReadFileText(FilePath()), treeInfo,
      "<Tree type=\"TNodeListViewNode\"><Name>$1</Name><Folded>false</Folded></Tree>");
  // Makes sure the rewrite took effect; otherwise the load below would be given the current form.
  ASSERT_EQ(earlier.find("<TreeInfo>"), std::string::npos);
  ASSERT_NE(earlier.find("<Tree type"), std::string::npos);
  WriteFileAt(FilePath(), earlier);
  TPlexaPrefs::Create();

  TNodeListPreset* pPreset = Prefs().mpDirectoryPresets->At(kBrowseInstruments)->At(2);
  // Only the tree is lost. The selected name is an element of its own and still loads.
  EXPECT_EQ(pPreset->Tree(), nullptr);
  EXPECT_EQ(Utf8(pPreset->SelectedNodeName()), "Lib/Keys/Piano/");
  // A last folder without its tree starts over at the default.
  TNodeListPreset* pLast = Prefs().mpLastBrowsedDirectories->At(kBrowseSamples);
  // The stored folder still exists at this point, so it is the absent tree, not a missing folder,
  // that brings the default back.
  const TDirectory fallback = TPlexaPrefs::DefaultDirectoryPreset(kBrowseSamples);
  TDirectory parent = fallback;
  parent.ToParent();
  ASSERT_NE(pLast->Tree(), nullptr);
  EXPECT_EQ(Utf8(pLast->Tree()->Name()), Utf8(parent.Path()));
  EXPECT_EQ(Utf8(pLast->SelectedNodeName()), Utf8(fallback.Path()));
  EXPECT_EQ(Prefs().mDiskBrowserWidth.Value(), 301);
  EXPECT_EQ(Prefs().mpPlayerPrefs->mMetronomeBeatsPerBar.Value(), 5);
  Prefs().mpPlayerPrefs->mMetronomeBeatsPerBar = 4;
  fs::remove_all(folder);
}

TEST_F(PlexaPrefsTest, TheUserLibraryHasItsContentFolders) {
  // Kept as a copy before the path changes, to be set again at the end: the tests below write into
  // the folder that UserPresetLibraryPath returns.
  const TDirectory saved = UserPresetLibraryPath();
  const std::string library = VelmoraTest::MakeTempFolder("library") + "/User Library/";
  SetUserLibraryFolder(TString(library.c_str()));
  Restart();
  // The test creates none of these itself, so finding them shows that the restart did.
  for (const char* name : {"Effect Chains", "Effect Presets", "Instruments", "Modulation Sets",
                           "Multi-Samples", "Phrases", "Samples"}) {
    EXPECT_TRUE(fs::is_directory(library + name)) << name;
  }
  SetUserLibraryFolder(saved.Path());
}

// Covers a plain file, a file in a subfolder, a name that exists on both sides, and themes, which
// are renamed within the preferences folder instead of moving to the library.
TEST_F(PlexaPrefsTest, AnOlderFileMovesTheOlderUserFoldersIntoTheLibrary) {
  const std::string preferences = Utf8(TDirectory::UserPreferences().Path());
  const std::string library = Utf8(UserPresetLibraryPath().Path());
  WriteFileAt(preferences + "User Instruments/Kick.xvmi", "old kick");
  WriteFileAt(preferences + "User Instruments/Keys/Piano.xvmi", "old piano");
  WriteFileAt(preferences + "User Instruments/Snare.xvmi", "old snare");
  WriteFileAt(preferences + "User Themes/Dark.xvmc", "theme");
  WriteFileAt(library + "Instruments/Snare.xvmi", "newer snare");
  // The older copy is set one hour behind the library's file, because two files written right
  // after each other may carry times too close to tell apart.
  const auto now = fs::last_write_time(library + "Instruments/Snare.xvmi");
  fs::last_write_time(preferences + "User Instruments/Snare.xvmi", now - std::chrono::hours(1));
  // Lowering doc_version from 1 to 0 makes the load treat the file as an older one and move the
  // folders.
  RestartEdited("<PlexaPrefs doc_version=\"1\"", "<PlexaPrefs doc_version=\"0\"");
  EXPECT_EQ(VelmoraTest::ReadFileText(library + "Instruments/Kick.xvmi"), "old kick");
  EXPECT_EQ(VelmoraTest::ReadFileText(library + "Instruments/Keys/Piano.xvmi"), "old piano");
  EXPECT_EQ(VelmoraTest::ReadFileText(library + "Instruments/Snare.xvmi"), "newer snare");
  // The whole older folder is gone, with the outdated Snare in it, and the next check shows that
  // no renamed "Instruments" is left in the preferences either.
  EXPECT_FALSE(fs::exists(preferences + "User Instruments"));
  EXPECT_FALSE(fs::exists(preferences + "Instruments"));
  EXPECT_EQ(VelmoraTest::ReadFileText(preferences + "Themes/Dark.xvmc"), "theme");
  EXPECT_FALSE(fs::exists(preferences + "User Themes"));
  // The preferences and library folders are shared with the next test, so what was moved is
  // deleted here.
  fs::remove_all(preferences + "Themes");
  fs::remove_all(library + "Instruments/Keys");
  fs::remove(library + "Instruments/Kick.xvmi");
  fs::remove(library + "Instruments/Snare.xvmi");
}

TEST_F(PlexaPrefsTest, AnUnreadableLibraryEntryLeavesTheOlderFolderInPlace) {
  const std::string preferences = Utf8(TDirectory::UserPreferences().Path());
  const std::string library = Utf8(UserPresetLibraryPath().Path());
  WriteFileAt(preferences + "User Instruments/Loop.xvmi", "old loop");
  fs::create_directories(library + "Instruments");
  // A link to itself: asking for its time fails.
  fs::create_symlink("Loop.xvmi", library + "Instruments/Loop.xvmi");
  // The file system error has to be handled within the load; it must not escape from the creation
  // of the instance.
  EXPECT_NO_THROW(RestartEdited("<PlexaPrefs doc_version=\"1\"", "<PlexaPrefs doc_version=\"0\""));
  // The folder has lost its "User " prefix but stays in the preferences folder with its file
  // intact.
  EXPECT_EQ(VelmoraTest::ReadFileText(preferences + "Instruments/Loop.xvmi"), "old loop");
  // Removes the link itself without following it, so the loop does no harm here.
  fs::remove(library + "Instruments/Loop.xvmi");
  fs::remove_all(preferences + "Instruments");
  // If the restart was cut short, no instance may be left; one is created so that code after this
  // test finds it.
  if (!TPlexaPrefs::Instance()) {
    TPlexaPrefs::Create();
  }
}

}  // namespace

}  // namespace velmora
