#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "document/DocumentTestSupport.h"
#include "editors/browser/DirectoryListView.h"
#include "editors/browser/FileListView.h"
#include "editors/instrument/keyzones/KeyzonesTestSupport.h"
#include "editors/instrument/samples/SampleNavigatorListView.h"
#include "editors/instrument/samples/SampleNavigatorView.h"
#include "editors/plugin_views/PlexaDiskBrowserView.h"
#include "editors/plugin_views/PlexaViewsTestSupport.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "foundation/system/SystemServices.h"
#include "gui/platform/events/KeyboardKey.h"
#include "gui/support/ScriptedMessages.h"
#include "gui/views/TextField.h"
#include "gui/widgets/SwitchButton.h"
#include "model/instrument/InstrumentPhraseGenerator.h"
#include "model/instrument/Sample.h"
#include "model/playback/PlayerPrefs.h"
#include "model/song/FakeEngine.h"
#include "support/AllocationCounter.h"
#include "support/TestText.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

// The editor frame on the left and the browser at the right of the
// window, on a folder tree of the test's: "Library/" with a sub-folder,
// two samples, an instrument, a chain, a modulation set, a phrase, a theme
// and a text file.
class PlexaDiskBrowserViewTest : public PlexaViewsTest {
 protected:
  static constexpr int kBrowserWidth = 228;

  PlexaDiskBrowserViewTest() : mLibrary(mFolder + "Library/") {
    // Prehearing and the drum-kit settings of the rig's instance.
    if (!TPlayerPrefs::Instance()) {
      TPlayerPrefs::Create(false);
      mOwnPrefs = true;
    }
    fs::create_directories(mLibrary + "Drums");
    WriteSilentWav(mLibrary + "Kick.wav", 200);
    WriteSilentWav(mLibrary + "Snare.wav", 300);
    WriteSilentWav(mLibrary + "Drums/Hat.wav", 100);
    for (const char* name : {"Night.xvmc", "notes.txt"}) VelmoraTest::WriteFileText(mLibrary + name, "x");
    const TDirectory library(Text(mLibrary));
    // The file handler works on the current song: the rig's songs made
    // and dropped on the way left none.
    if (CurrentSong() != mpSong.Get()) {
      mpSong = new TVelmoraSong();
      mpSong->SetNumberOfInstruments(1);
      mpWindow->SetDocumentRoot(mpSong.Get());
    }
    EXPECT_EQ(CurrentSong(), mpSong.Get());
    mpSong->SetSelectedInstrumentIndex(0);
    TInstrumentSampleGenerator& samples = Samples();
    if (samples.DeviceChainCount() == 0) samples.InsertDeviceChain(0);
    samples.SetSelectedDeviceChainIndex(0);
    if (samples.ModulationSetCount() == 0) samples.InsertModulationSet(0);
    samples.SetSelectedModulationSetIndex(0);
    EXPECT_TRUE(Handler().SaveSelectedDeviceChain(library, Text("Chain")));
    EXPECT_TRUE(Handler().SaveModulationSet(library, Text("Mod")));
    auto& phrases = Instrument().PhraseGenerator();
    phrases.InsertPhrase(0);
    phrases.SetSelectedPhraseIndex(0);
    EXPECT_TRUE(Handler().SavePhrase(library, Text("Line")));
    phrases.DeletePhrase(0);
    EXPECT_TRUE(Handler().SaveInstrument(library, Text("Bass")));
    for (TNodeListPreset* preset : Presets()) preset->SetSelectedNodeName(Text(mLibrary));
  }
  ~PlexaDiskBrowserViewTest() override {
    if (mpBrowser) mpWindowFrame->RemoveChild(mpBrowser.Get());
    mpBrowser = nullptr;
    // The previews the loads sent to the engine, which the rig has not.
    VelmoraTest::JoinStartedThreads();
    TThreadCommunicator::Instance()->ProcessCommandsOf(kThreadRoleAudio);
    TThreadCommunicator::Instance()->ProcessCommands();
    if (mOwnPrefs) TPlayerPrefs::Destroy();
  }

  std::vector<TNodeListPreset*> Presets() {
    std::vector<TNodeListPreset*> presets;
    for (int i = 0; i < 3; ++i) presets.push_back(mHost.mBrowserPrefs.mpLastBrowsedDirectories->At(i));
    return presets;
  }
  TPlexaDiskBrowserView& MakeBrowser() {
    MakeFrame(kW - kBrowserWidth - 2);
    mpBrowser = new TPlexaDiskBrowserView();
    mpBrowser->SetPosition(kX + kW - kBrowserWidth, kY);
    mpBrowser->SetSize(kBrowserWidth, kH);
    mpWindowFrame->AddChild(mpBrowser);
    mpSong->ClearUndoHistory();
    Draw();
    return *mpBrowser;
  }
  TFileListView& List() const { return *mpBrowser->FileListView(); }
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int32_t row = 0; row < List().ItemCount(); ++row) {
      const std::string text = Utf8(List().NodeAtRow(row)->DisplayText());
      const bool file = dynamic_cast<const TFileListViewNode*>(List().NodeAtRow(row)) != nullptr;
      // Files of the other categories' kinds are listed dimmed.
      rows.push_back(file && !List().MatchesFilters(Text(text)) ? "(" + text + ")" : text);
    }
    return rows;
  }
  std::string Shown() const { return Utf8(List().Directory().Path()); }
  int32_t RowOf(const std::string& name) const {
    const std::vector<std::string> rows = Rows();
    const auto at = std::find(rows.begin(), rows.end(), name);
    return at == rows.end() ? -1 : int32_t(at - rows.begin());
  }
  // A double click on the row as the user makes it: one gesture.
  void Activate(const std::string& name) {
    const int32_t row = RowOf(name);
    ASSERT_GE(row, 0) << name;
    List().ScrollIntoView(row);
    Draw();
    const TRect rect = List().AbsoluteRect();
    const TPoint at{rect.mX + 30, rect.mY + (row - List().FirstVisibleRow()) * 14 + 7};
    DoubleClick(at);
  }
  static TStringList Paths(const std::vector<std::string>& paths) {
    TStringList list;
    for (const std::string& path : paths) list.Append(Text(path));
    return list;
  }
  // The prehear thread done, and what it left to the GUI role released.
  void FinishPrehear() {
    WaitFor([&] { return !Handler().IsPrehearingSample(); });
    VelmoraTest::JoinStartedThreads();
    TThreadCommunicator::Instance()->ProcessCommands();
  }
  TInstrumentSampleGenerator& Samples() const { return Instrument().SampleGenerator(); }

  bool mOwnPrefs = false;
  std::string mLibrary;
  TPtr<TPlexaDiskBrowserView> mpBrowser;
};

TEST_F(PlexaDiskBrowserViewTest, CategoriesListTheirKindsAndOtherHidesTheSaveRow) {
  TPlexaDiskBrowserView& browser = MakeBrowser();
  EXPECT_EQ(Shown(), mLibrary);
  EXPECT_EQ(List().RowHeight(), 14);
  const struct {
    int mCategory;
    std::vector<std::string> mRows;
    bool mSaveRow;
  } cases[] = {
      // The other kinds dimmed after the category's own; never a text file.
      {0,
       {"..", "Drums", "Bass.xvmi", "(Chain.xvmt)", "(Mod.xvmo)", "(Line.xvmz)", "(Kick.wav)",
        "(Snare.wav)", "(Night.xvmc)"},
       true},
      {1,
       {"..", "Drums", "Kick.wav", "Snare.wav", "(Bass.xvmi)", "(Chain.xvmt)", "(Mod.xvmo)",
        "(Line.xvmz)", "(Night.xvmc)"},
       true},
      {2,
       {"..", "Drums", "Bass.xvmi", "Chain.xvmt", "Mod.xvmo", "Line.xvmz", "Kick.wav", "Snare.wav",
        "Night.xvmc"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mCategory);
    browser.SetCategory(c.mCategory);
    Draw();
    EXPECT_EQ(Rows(), c.mRows);
    EXPECT_EQ(browser.SaveColumn().IsVisible(), c.mSaveRow);
    // The others' kinds are known, and listed dimmed with "show all".
    const TStringList others = browser.ExtraFileFilters();
    for (const TString& own : browser.LoadWildcards()) EXPECT_LT(others.IndexOf(own), 0);
  }
  EXPECT_EQ(browser.SaveWildcard(), TString());
  for (int category = 0; category < 3; ++category) {
    browser.SetCategory(category);
    Screenshot("disk-browser-category-" + std::to_string(category));
  }
  browser.SetCategory(0);
  EXPECT_EQ(browser.SaveWildcard(), TString(u"*.xvmi"));
}

TEST_F(PlexaDiskBrowserViewTest, AButtonKeepsTheFolderAndTheValueReturnsToTheCategorysOwn) {
  TPlexaDiskBrowserView& browser = MakeBrowser();
  Activate("Drums");
  EXPECT_EQ(Shown(), mLibrary + "Drums/");
  // The samples' button: the folder stays on screen, now the samples' own.
  ClickCentre(*browser.CategorySwitch().ButtonAt(1));
  EXPECT_EQ(browser.Category(), 1);
  EXPECT_EQ(Shown(), mLibrary + "Drums/");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"..", "Hat.wav"}));
  Activate("..");
  EXPECT_EQ(Shown(), mLibrary);
  // Set by value, each category returns to its own last folder.
  browser.SetCategory(0);
  EXPECT_EQ(Shown(), mLibrary + "Drums/");
  browser.SetCategory(1);
  EXPECT_EQ(Shown(), mLibrary);
}

// The shown folder deleted behind the browser's back: a rescan breaks
// nothing, and the upwards button still opens the parent without it.
TEST_F(PlexaDiskBrowserViewTest, AShownFolderDeletedLeavesTheParentOneClickAway) {
  TPlexaDiskBrowserView& browser = MakeBrowser();
  Activate("Drums");
  ASSERT_EQ(Shown(), mLibrary + "Drums/");
  fs::remove_all(mLibrary + "Drums");
  browser.RefreshFileList(true);
  Draw();
  ClickCentre(browser.UpwardsButton());
  EXPECT_EQ(Shown(), mLibrary);
  EXPECT_EQ(RowOf("Drums"), -1);
  EXPECT_NE(RowOf("Bass.xvmi"), -1);
}

// A rescan after the shown folder was deleted from outside re-roots the
// folder model at the nearest folder left and lists that, silently; also
// when the folder's parent went with it. The list's own refresh before it
// reads the gone folder as empty.
TEST_F(PlexaDiskBrowserViewTest, ARescanAfterTheShownFolderWentShowsTheNearestFolderLeft) {
  TPlexaDiskBrowserView& browser = MakeBrowser();
  ViewTest::TScriptedMessages messages;
  for (const char* shown : {"Drums/", "Drums/Deep/"}) {
    SCOPED_TRACE(shown);
    fs::create_directories(mLibrary + "Drums/Deep");
    browser.OpenFiles(Paths({mLibrary + shown}), false, false);
    Draw();
    ASSERT_EQ(Shown(), mLibrary + shown);
    ASSERT_GT(List().ItemCount(), 0);
    fs::remove_all(mLibrary + "Drums");
    List().RefreshList();
    Draw();
    EXPECT_EQ(Shown(), mLibrary + shown);
    EXPECT_EQ(List().ItemCount(), 0);
    browser.Rescan();
    Draw();
    EXPECT_EQ(Shown(), mLibrary);
    EXPECT_EQ(Utf8(browser.DirectoryListView()->RootDirectory().Path()), mLibrary);
    EXPECT_EQ(RowOf("Drums"), -1);
    EXPECT_NE(RowOf("Bass.xvmi"), -1);
  }
  EXPECT_EQ(messages.Take(), std::vector<std::string>{});
}

TEST_F(PlexaDiskBrowserViewTest, TheParentRowAndTheUpwardsButtonSelectTheFolderOneCameFrom) {
  TPlexaDiskBrowserView& browser = MakeBrowser();
  for (const bool button : {false, true}) {
    SCOPED_TRACE(button);
    Activate("Drums");
    ASSERT_EQ(Shown(), mLibrary + "Drums/");
    if (button) {
      ClickCentre(browser.UpwardsButton());
    } else {
      Activate("..");
    }
    EXPECT_EQ(Shown(), mLibrary);
    EXPECT_EQ(Utf8(List().SelectedFileName()), "Drums");
  }
}

TEST_F(PlexaDiskBrowserViewTest, AnActivatedFileLoadsAsOneStepAndShowsItsTab) {
  const struct {
    int mCategory;
    const char* mName;
    int mTab;
  } cases[] = {
      {2, "Pad.sfz", TPlexaEditorFrameView::kTabKeyzones},
      {1, "Kick.wav", TPlexaEditorFrameView::kTabWaveform},
      {2, "Chain.xvmt", TPlexaEditorFrameView::kTabEffects},
      {2, "Mod.xvmo", TPlexaEditorFrameView::kTabModulation},
      {2, "Line.xvmz", TPlexaEditorFrameView::kTabPhrases},
  };
  VelmoraTest::WriteFileText(mLibrary + "Pad.sfz", "<region> sample=Snare.wav");
  TPlexaDiskBrowserView& browser = MakeBrowser();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    Instrument().PhraseEditorVisible() = false;
    mpFrame->SelectTab(c.mTab == TPlexaEditorFrameView::kTabKeyzones ? TPlexaEditorFrameView::kTabWaveform
                                                                     : TPlexaEditorFrameView::kTabKeyzones);
    browser.SetCategory(c.mCategory);
    mpSong->ClearUndoHistory();
    Activate(c.mName);
    EXPECT_EQ(Steps(), 1);
    EXPECT_EQ(mpFrame->CurrentTab(), c.mTab);
  }
  EXPECT_TRUE(Samples().Sample(0)->HasSampleData());
  EXPECT_EQ(Utf8(Samples().Sample(0)->Name().Value()), "Kick");
  // The load named the samples' save row.
  browser.SetCategory(1);
  EXPECT_EQ(Utf8(browser.SaveFileName()), "Kick");
  browser.SetCategory(0);
  EXPECT_EQ(Utf8(browser.SaveFileName()), "");
}

TEST_F(PlexaDiskBrowserViewTest, SeveralSamplesFillTheSelectedOneAndNewOnesAsADrumKit) {
  const bool ownPrefs = !TVelmoraSongViewsPrefs::Instance();
  TVelmoraSongViewsPrefs& prefs =
      ownPrefs ? *TVelmoraSongViewsPrefs::Create(false) : *TVelmoraSongViewsPrefs::Instance();
  prefs.mpWavImportPrefs->mMultiSampleInstruments = true;
  TPlexaDiskBrowserView& browser = MakeBrowser();
  browser.SetCategory(1);
  TPlayerPrefs::Instance()->mPrehearSampleFiles = true;
  mpSong->BeginManeuver();
  browser.OpenFiles(Paths({mLibrary + "Kick.wav", mLibrary + "Snare.wav", mLibrary + "Drums/Hat.wav"}), false,
                    false);
  mpSong->EndManeuver();
  ASSERT_EQ(Samples().SampleCount(), 3);
  std::vector<std::string> names;
  for (int i = 0; i < 3; ++i) names.push_back(Utf8(Samples().Sample(i)->Name().Value()));
  EXPECT_EQ(names, (std::vector<std::string>{"Kick", "Snare", "Hat"}));
  // A drum kit: one key each, next to each other.
  const auto key = [&](int sample) { return Samples().Sample(sample)->Mapping().NoteStart().Value(); };
  EXPECT_EQ(key(1), key(0) + 1);
  EXPECT_EQ(key(2), key(0) + 2);
  EXPECT_EQ(mpFrame->CurrentTab(), TPlexaEditorFrameView::kTabKeyzones);
  EXPECT_EQ(Utf8(browser.SaveFileName()), "Hat");
  // Prehearing is on again after the load.
  EXPECT_TRUE(TPlayerPrefs::Instance()->mPrehearSampleFiles.Value());
  if (ownPrefs) TVelmoraSongViewsPrefs::Destroy();
}

TEST_F(PlexaDiskBrowserViewTest, AnInstrumentEndsTheLoadAndARefusedFileIsSkipped) {
  TPlexaDiskBrowserView& browser = MakeBrowser();
  VelmoraTest::WriteFileText(mLibrary + "Broken.wav", "no wave");
  ViewTest::TScriptedMessages messages;
  browser.OpenFiles(Paths({mLibrary + "Broken.wav", mLibrary + "Bass.xvmi", mLibrary + "Kick.wav"}), false,
                    false);
  // The refused sample named nothing, the instrument named its row, and
  // the sample after it never loaded.
  browser.SetCategory(1);
  EXPECT_EQ(Utf8(browser.SaveFileName()), "");
  browser.SetCategory(0);
  EXPECT_EQ(Utf8(browser.SaveFileName()), "Bass");
  EXPECT_FALSE(Samples().SampleCount() > 0 && Utf8(Samples().Sample(0)->Name().Value()) == "Kick");
  // A sample before the instrument loads (and names its row) first.
  for (int category : {0, 1}) {
    browser.SetCategory(category);
    browser.SetSaveFileName(TString());
  }
  browser.OpenFiles(Paths({mLibrary + "Snare.wav", mLibrary + "Bass.xvmi", mLibrary + "Kick.wav"}), false,
                    false);
  EXPECT_EQ(Utf8(browser.SaveFileName()), "Snare");
  browser.SetCategory(0);
  EXPECT_EQ(Utf8(browser.SaveFileName()), "Bass");
  for (int i = 0; i < Samples().SampleCount(); ++i) {
    EXPECT_NE(Utf8(Samples().Sample(i)->Name().Value()), "Kick") << i;
  }
}

// Holds Escape, as the polled keyboard, while the condition holds.
class THeldEscape : public TPlatformKeyboard {
 public:
  explicit THeldEscape(std::function<bool()> held = [] { return true; }) : mHeld(std::move(held)) {}
  char16_t CharacterForKeyCode(int32_t /*keyCode*/) const override { return 0; }
  int32_t KeyCodeForCharacter(char16_t /*character*/) const override { return -1; }
  int32_t CurrentModifiers() const override { return 0; }
  bool IsKeyDown(int32_t keyCode) const override { return keyCode == kKeyCodeEscape && mHeld(); }

 private:
  std::function<bool()> mHeld;
};

TEST_F(PlexaDiskBrowserViewTest, EscapeHeldCancelsTheFilesNotYetLoaded) {
  TPlexaDiskBrowserView& browser = MakeBrowser();
  ViewTest::TScriptedMessages messages;
  {
    const THeldEscape escape;
    browser.OpenFiles(Paths({mLibrary + "Kick.wav", mLibrary + "Snare.wav"}), false, false);
  }
  EXPECT_EQ(messages.Take(), std::vector<std::string>{"info: Import was canceled."});
  EXPECT_FALSE(Samples().SampleCount() > 0 && Samples().Sample(0)->HasSampleData());
  browser.SetCategory(1);
  EXPECT_EQ(Utf8(browser.SaveFileName()), "");
}

// Escape pressed once the first file is in: that one stays loaded and
// named, the second never loads.
TEST_F(PlexaDiskBrowserViewTest, EscapeBetweenFilesKeepsWhatLoaded) {
  TPlexaDiskBrowserView& browser = MakeBrowser();
  browser.SetCategory(1);
  const auto loaded = [&] { return Samples().SampleCount() > 0 && Samples().Sample(0)->HasSampleData(); };
  ViewTest::TScriptedMessages messages;
  {
    const THeldEscape escape(loaded);
    browser.OpenFiles(Paths({mLibrary + "Kick.wav", mLibrary + "Snare.wav"}), false, false);
  }
  const std::vector<std::string> shown = messages.Take();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "info: Import was canceled.");
  EXPECT_EQ(std::count(shown.begin(), shown.end(), "info: 16Bit - Mono Sample was successfully loaded."), 1);
  ASSERT_TRUE(loaded());
  EXPECT_EQ(Utf8(Samples().Sample(0)->Name().Value()), "Kick");
  EXPECT_EQ(Utf8(browser.SaveFileName()), "Kick");
}

TEST_F(PlexaDiskBrowserViewTest, TheSaveRowRefusesWithItsBoxesAndWritesWhatItAsked) {
  TPlexaDiskBrowserView& browser = MakeBrowser();
  ViewTest::TScriptedMessages messages;
  const auto save = [&](int category, const std::string& name) {
    browser.SetCategory(category);
    browser.SetSaveFileName(Text(name));
    browser.OnSaveButton();
    return messages.Take();
  };
  const std::string forbidden =
      "info: Invalid Filename: The filename must not contain the letters '/\\|*?<>:\"'\n"
      "Please enter a new filename.";
  EXPECT_EQ(save(0, ""), (std::vector<std::string>{"info: Invalid Filename: Please enter a filename."}));
  EXPECT_EQ(save(1, "a?b"), std::vector<std::string>{forbidden});
  EXPECT_EQ(save(1, "Kick"),
            (std::vector<std::string>{
                "info: Nothing to save: The selected sample is empty. There is nothing to save..."}));
  // An existing target asks; No writes nothing.
  const auto bassTime = fs::last_write_time(mLibrary + "Bass.xvmi");
  for (const char* name : {"Bass", "Bass.xvmi"}) {
    const std::vector<std::string> shown = save(0, name);
    ASSERT_FALSE(shown.empty()) << name;
    EXPECT_EQ(shown[0],
              "info: Overwrite File: The file 'Bass.xvmi' already exists. Would you like to "
              "overwrite it?");
    EXPECT_EQ(fs::last_write_time(mLibrary + "Bass.xvmi"), bassTime);
  }
  // Yes writes the one file, which loads back as the instrument.
  for (const char* name : {"Bass.xvmi", "Bass"}) {
    SCOPED_TRACE(name);
    const int samples = Samples().SampleCount();
    Samples().InsertSample(samples, false, false, 0);
    messages.mAnswers = {"Yes"};
    save(0, name);
    EXPECT_FALSE(fs::exists(mLibrary + "Bass.xvmi.xvmi"));
    Samples().DeleteSample(samples, false, false);
    ASSERT_TRUE(Handler().Load(TDirectory(Text(mLibrary)), Text("Bass.xvmi"), kFileKindDetect,
                               TLoadOptions()));
    EXPECT_EQ(Samples().SampleCount(), samples + 1);
  }
}

// The question names the file the save writes: a FLAC name asks about the
// FLAC file, not a WAV beside it.
TEST_F(PlexaDiskBrowserViewTest, TheOverwriteQuestionTestsTheSampleFileTheSaveWrites) {
  TPlexaDiskBrowserView& browser = MakeBrowser();
  browser.SetCategory(1);
  browser.OpenFiles(Paths({mLibrary + "Kick.wav"}), false, false);
  VelmoraTest::WriteFileText(mLibrary + "Loop.flac", "older");
  ViewTest::TScriptedMessages messages;
  browser.SetSaveFileName(Text("Loop.flac"));
  browser.OnSaveButton();
  const std::vector<std::string> shown = messages.Take();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown[0],
            "info: Overwrite File: The file 'Loop.flac' already exists. Would you like to "
            "overwrite it?");
  EXPECT_EQ(VelmoraTest::ReadFileText(mLibrary + "Loop.flac"), "older");
  // Yes replaces that very file, as FLAC, and writes no other.
  messages.mAnswers = {"Yes"};
  browser.OnSaveButton();
  EXPECT_EQ(VelmoraTest::ReadFileText(mLibrary + "Loop.flac").substr(0, 4), "fLaC");
  EXPECT_FALSE(fs::exists(mLibrary + "Loop.wav"));
  EXPECT_FALSE(fs::exists(mLibrary + "Loop.flac.wav"));
  // A new name asks nothing and writes the sample.
  browser.SetSaveFileName(Text("Kick Copy"));
  browser.OnSaveButton();
  EXPECT_TRUE(fs::exists(mLibrary + "Kick Copy.wav"));
}

TEST_F(PlexaDiskBrowserViewTest, SettingsOfEachCategoryLiveInThePreferences) {
  TPlexaDiskBrowserView& browser = MakeBrowser();
  browser.SetCategory(1);
  browser.ChangeSortOption(kSortBySize);
  browser.ChangeShowAllFiles(true);
  browser.ChangeShowSize(true);
  browser.ChangeShowModificationDate(true);
  browser.OpenSearchField();
  EXPECT_TRUE(List().IsSearchFieldShown());
  List().SetSearchText(Text("Sn"));
  Draw();
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Snare.wav"}));
  const TPlexaDiskBrowserPrefsStore& prefs = mHost.mBrowserPrefs;
  EXPECT_EQ(prefs.mSortOptions[1].Value(), int(kSortBySize));
  EXPECT_TRUE(prefs.mShowAllOptions[1].Value());
  EXPECT_TRUE(prefs.mShowSize[1].Value());
  EXPECT_TRUE(prefs.mShowModificationDate[1].Value());
  EXPECT_TRUE(prefs.mShowSearchFieldOptions[1].Value());
  EXPECT_EQ(Utf8(prefs.mSearchFieldStrings[1].Value()), "Sn");
  // The instruments keep theirs.
  browser.SetCategory(0);
  EXPECT_EQ(prefs.mSortOptions[0].Value(), int(kSortAlphabetic));
  EXPECT_FALSE(browser.ShowSize());
  EXPECT_FALSE(browser.ShowModificationDate());
  EXPECT_FALSE(List().IsSearchFieldShown());
  EXPECT_EQ(Rows()[2], "Bass.xvmi");
  // A new browser on the same preferences comes back to them.
  mpWindowFrame->RemoveChild(mpBrowser.Get());
  mpBrowser = nullptr;
  TPlexaDiskBrowserView& again = MakeBrowser();
  again.SetCategory(1);
  EXPECT_TRUE(List().IsSearchFieldShown());
  EXPECT_EQ(Utf8(List().SearchText()), "Sn");
  EXPECT_EQ(again.SortOption(), kSortBySize);
  EXPECT_TRUE(again.ShowSize());
  EXPECT_TRUE(again.ShowModificationDate());
}

// A load of the preferences replaces their elements; the browser binds to
// the new ones and follows them.
TEST_F(PlexaDiskBrowserViewTest, AttachingFollowsReplacedPreferenceElements) {
  TPlexaDiskBrowserView& browser = MakeBrowser();
  TPlexaDiskBrowserPrefsStore& prefs = mHost.mBrowserPrefs;
  prefs.mShowAllOptions.Resize(0, false);
  prefs.mShowAllOptions.Resize(3, false);
  EXPECT_FALSE(browser.ShowAllFiles());
  browser.AttachPreferences();
  prefs.mShowAllOptions[0] = true;
  EXPECT_TRUE(browser.ShowAllFiles());
  // Its observer came along: the list shows every file at once.
  EXPECT_NE(RowOf("(notes.txt)"), -1);
}

TEST_F(PlexaDiskBrowserViewTest, ASelectedSampleIsPrehearedAndAnUnreadableOneSaysSo) {
  TPlexaDiskBrowserView& browser = MakeBrowser();
  browser.SetCategory(1);
  ViewTest::TScriptedMessages messages;
  browser.PrehearFile(TDirectory(Text(mLibrary)), Text("Snare.wav"), false);
  FinishPrehear();
  EXPECT_EQ(Utf8(PrehearSample().Name().Value()), "Snare");
  // Switched off, only a forced prehear runs.
  TPlayerPrefs::Instance()->mPrehearSampleFiles = false;
  browser.PrehearFile(TDirectory(Text(mLibrary)), Text("Kick.wav"), false);
  EXPECT_EQ(Utf8(PrehearSample().Name().Value()), "Snare");
  browser.PrehearFile(TDirectory(Text(mLibrary)), Text("Kick.wav"), true);
  FinishPrehear();
  EXPECT_EQ(Utf8(PrehearSample().Name().Value()), "Kick");
  // Documents are never preheard.
  browser.PrehearFile(TDirectory(Text(mLibrary)), Text("Bass.xvmi"), true);
  EXPECT_EQ(Utf8(PrehearSample().Name().Value()), "Kick");
  TPlayerPrefs::Instance()->mPrehearSampleFiles = true;
}

// A prehear the file handler cannot queue (here: the prehear instrument
// has no sample to read into) says so with the file's name.
TEST_F(PlexaDiskBrowserViewTest, APrehearThatCannotBeQueuedSaysSo) {
  TPlexaDiskBrowserView& browser = MakeBrowser();
  auto& prehear = static_cast<TVelmoraInstrument&>(*mpSong->PrehearInstrument()).SampleGenerator();
  ASSERT_GT(prehear.SampleCount(), 0);
  prehear.DeleteSample(0, false, false);
  ViewTest::TScriptedMessages messages;
  browser.PrehearFile(TDirectory(Text(mLibrary)), Text("Kick.wav"), true);
  EXPECT_EQ(messages.Take(),
            std::vector<std::string>{"info: Failed to read the file 'Kick.wav' for pre-listening!"});
  prehear.InsertSample(0, false, false, 0);
  // Queued again, it does not say so.
  browser.PrehearFile(TDirectory(Text(mLibrary)), Text("Kick.wav"), true);
  FinishPrehear();
  for (const std::string& shown : messages.Take()) EXPECT_EQ(shown.find("Failed"), std::string::npos) << shown;
  EXPECT_EQ(Utf8(PrehearSample().Name().Value()), "Kick");
}

// The switch turned off while a prehear is still reading stops that read.
TEST_F(PlexaDiskBrowserViewTest, SwitchingPrehearingOffAbortsARunningPrehear) {
  TPlexaDiskBrowserView& browser = MakeBrowser();
  TPlayerPrefs::Instance()->mPrehearSampleFiles = true;
  const TPtr<TSampleLoadCounters> counters = Handler().Counters();
  std::atomic<bool> entered{false};
  std::atomic<bool> aborted{false};
  std::atomic<bool> released{false};
  // The read ends when asked to abort, or when the test gives up on it.
  Handler().SetSampleReaders(
      [&](const TDirectory&, const TString&, TSample&) {
        entered = true;
        while (!TSampleLoadCounters::IsSet(counters->mAbortPrehearing) && !released.load()) {
          std::this_thread::yield();
        }
        aborted = !released.load();
        return false;
      },
      nullptr);
  browser.PrehearFile(TDirectory(Text(mLibrary)), Text("Snare.wav"), false);
  WaitFor([&] { return entered.load(); });
  ASSERT_TRUE(Handler().IsPrehearingSample());
  TPlayerPrefs::Instance()->mPrehearSampleFiles = false;
  released = true;
  EXPECT_TRUE(aborted.load());
  FinishPrehear();
  Handler().SetSampleReaders(nullptr, nullptr);
  TPlayerPrefs::Instance()->mPrehearSampleFiles = true;
}

// The player of the idle release: whether a voice still plays, and where
// it was asked.
class TColumnPlayer : public TTestPlayer {
 public:
  bool IsNoteColumnActive(int32_t track, int32_t noteColumn) const override {
    mAsked = std::to_string(track) + ":" + std::to_string(noteColumn);
    return mActive;
  }
  bool mActive = false;
  mutable std::string mAsked;
};

TEST_F(PlexaDiskBrowserViewTest, TheIdleReleaseEmptiesThePrehearSampleOnlyWhenNothingPlaysIt) {
  TPlexaDiskBrowserView& browser = MakeBrowser();
  browser.PrehearFile(TDirectory(Text(mLibrary)), Text("Snare.wav"), true);
  FinishPrehear();
  ASSERT_TRUE(PrehearSample().HasSampleData());
  TFileHandlerPlayer* const previous = FileHandlerPlayer();
  TColumnPlayer player;
  SetFileHandlerPlayer(&player);
  const std::string column = std::to_string(mpSong->SequencerTrackCount()) + ":11";
  const struct {
    const char* mName;
    bool mEngine;
    bool mRunning;
    bool mActive;
    bool mEmptied;
  } cases[] = {
      {"no engine", false, false, false, false},
      {"engine running", true, true, false, false},
      {"a voice on the prehear column", true, false, true, false},
      {"stopped and silent", true, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mName);
    std::optional<TFakeEngine> engine;
    if (c.mEngine) {
      engine.emplace();
      engine->mRunning = c.mRunning;
    }
    player.mActive = c.mActive;
    player.mAsked.clear();
    browser.ReleaseIdlePrehearSample();
    EXPECT_EQ(PrehearSample().HasSampleData(), !c.mEmptied);
    if (c.mEngine && !c.mRunning) EXPECT_EQ(player.mAsked, column);
  }
  SetFileHandlerPlayer(previous);
}

// Every load runs under the busy cursor; prehearing stays on only for a
// single sample and is back after the others.
int gBusyDepth = 0;
int gBusyPushes = 0;
void PushBusyForTest(int32_t& /*saved*/) {
  ++gBusyDepth;
  ++gBusyPushes;
}
void RestoreCursorForTest(const int32_t& /*saved*/) { --gBusyDepth; }

TEST_F(PlexaDiskBrowserViewTest, LoadsRunBusyAndPrehearOnlyAlongASingleSample) {
  TPlexaDiskBrowserView& browser = MakeBrowser();
  TPlayerPrefs& prefs = *TPlayerPrefs::Instance();
  std::vector<std::string> reads;
  Handler().SetSampleReaders(
      [&](const TDirectory&, const TString& name, TSample&) {
        reads.push_back(Utf8(name) + (gBusyDepth == 1 ? " busy" : "") +
                        (prefs.mPrehearSampleFiles.Value() ? " prehear" : ""));
        return false;
      },
      nullptr);
  SetBusyCursorHooks(&PushBusyForTest, &RestoreCursorForTest);
  const struct {
    bool mPrehear;
    std::vector<std::string> mPaths;
    std::vector<std::string> mReads;
  } cases[] = {
      {true, {"Kick.wav"}, {"Kick.wav busy prehear"}},
      {true, {"Kick.wav", "Snare.wav"}, {"Kick.wav busy", "Snare.wav busy"}},
      {false, {"Kick.wav"}, {"Kick.wav busy"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mPaths.size());
    prefs.mPrehearSampleFiles = c.mPrehear;
    reads.clear();
    gBusyPushes = 0;
    std::vector<std::string> paths;
    for (const std::string& name : c.mPaths) paths.push_back(mLibrary + name);
    browser.OpenFiles(Paths(paths), false, false);
    EXPECT_EQ(reads, c.mReads);
    EXPECT_EQ(gBusyPushes, 1);
    EXPECT_EQ(gBusyDepth, 0);
    EXPECT_EQ(prefs.mPrehearSampleFiles.Value(), c.mPrehear);
  }
  SetBusyCursorHooks(nullptr, nullptr);
  Handler().SetSampleReaders(nullptr, nullptr);
  prefs.mPrehearSampleFiles = true;
}

// Once drawn, the browser's paint passes over a still list poll without
// drawing or allocating.
TEST_F(PlexaDiskBrowserViewTest, AnIdleFrameDrawsAndAllocatesNothing) {
  TPlexaDiskBrowserView& browser = MakeBrowser();
  browser.SetCategory(1);
  Draw();
  Draw();
  const uint64_t before = AllocationCounter::ThreadCount();
  for (int frame = 0; frame < 100; ++frame) mpWindowFrame->RefreshRecursive();
  EXPECT_EQ(AllocationCounter::ThreadCount() - before, 0u);
  EXPECT_TRUE(mpWindowFrame->DirtyRects().IsEmpty());
}

TEST_F(PlexaDiskBrowserViewTest, AMiddleOrAltPressFocusesTheBrowserAndKeysPassOn) {
  TPlexaDiskBrowserView& browser = MakeBrowser();
  const struct {
    int32_t mFlags;
    bool mSwallowed;
  } cases[] = {{0x80, true}, {0x80 | 0x10, false}, {2, true}, {0, false}, {2 | 1, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(browser.SwallowsFocusClick(5, 5, c.mFlags), c.mSwallowed) << c.mFlags;
  }
  TKeyboardKey key;
  EXPECT_TRUE(browser.LeavesKeysToBindings(key, 0, false));
}

// A middle press on the unfocused browser's list, or a left one with Alt
// alone, focuses the browser and leaves the list: neither the press nor
// its release selects the row under the pointer. A plain click then does.
TEST_F(PlexaDiskBrowserViewTest, AMiddleOrAltClickFocusesTheBrowserAndLeavesTheList) {
  TPlexaDiskBrowserView& browser = MakeBrowser();
  browser.SetCategory(1);
  Draw();
  TFocusRootView& samples = mpFrame->SampleNavigator().SampleList();
  const struct {
    const char* mName;
    TMouseAction mDown;
    TMouseAction mUp;
    int32_t mModifiers;
  } cases[] = {
      {"middle", kMouseMiddleDown, kMouseMiddleUp, kKeyModifierNone},
      {"alt", kMouseLeftDown, kMouseLeftUp, kKeyModifierAlt},
  };
  // The keys with the editor's sample list, the save field or the window.
  TFocusRootView* const holders[] = {&samples, &browser.SaveField(), mpWindowFrame.Get()};
  for (TFocusRootView* holder : holders) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.mName);
      SCOPED_TRACE(typeid(*holder).name());
      List().SelectIndex(RowOf("Kick.wav"));
      GrabKeyboardFocus(holder);
      ASSERT_FALSE(browser.HoldsKeyboardFocus());
      const int32_t snare = RowOf("Snare.wav");
      ASSERT_GE(snare, 0);
      const TRect rect = List().RowRect(snare);
      const TPoint at{rect.mX + 30, rect.mY + rect.mHeight / 2};
      mpWindowFrame->SetModifierKeys(c.mModifiers);
      ViewTest::TViewRig::Mouse(kMouseMove, mpWindow.Get(), false, at);
      ViewTest::TViewRig::Mouse(c.mDown, mpWindow.Get(), false, at);
      EXPECT_TRUE(browser.HoldsKeyboardFocus());
      EXPECT_EQ(Utf8(List().SelectedFileName()), "Kick.wav");
      ViewTest::TViewRig::Mouse(c.mUp, mpWindow.Get(), false, at);
      mpWindowFrame->SetModifierKeys(kKeyModifierNone);
      Draw();
      EXPECT_TRUE(browser.HoldsKeyboardFocus());
      EXPECT_EQ(Utf8(List().SelectedFileName()), "Kick.wav");
      Click(at);
      EXPECT_EQ(Utf8(List().SelectedFileName()), "Snare.wav");
    }
  }
}

}  // namespace
}  // namespace velmora
