/*
 * Tests how the application's preferences are loaded from their XML file and saved back to it. The
 * fixture supplies a fixed desktop, a fresh GUI node and a message recorder; Load then builds the
 * root that reads the file into that node, and Release destroys the root, which writes the file.
 * Tests change the node or the file between these two calls and compare the file's text, the
 * node's values and the recorded messages. The node and the root are global instances, so each
 * Load needs its Release before the next one.
 */
#include "plugin_shell/framework/ApplicationPreferences.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/files/Directory.h"
#include "foundation/system/Messages.h"
#include "gui/platform/windows/WindowServices.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::ReadFileText;
using VelmoraTest::Text;
using VelmoraTest::Utf8;
using VelmoraTest::WriteFileText;

// One monitor at (0, 0) whose work area is 1920 by 1040.
TRect TestDesktop() { return TRect{0, 0, 1920, 1040}; }
// Every point is nearest to that one monitor.
TRect TestMonitorAt(const TPoint&) { return TestDesktop(); }

// A port whose mode the test sets; ToggleFullscreen's switches land here.
class TModeOnlyGraphPort : public TGraphPort {
 public:
  TGraphPortMode Mode() const override { return mMode; }
  void SetMode(TGraphPortMode mode) override { mMode = mode; }
  // The tests only look at the mode, so no surface is ever made.
  TPtr<TSurface> CreateWindowSurface(TWindow&, const TSurfaceSize&) override { return {}; }
  void PresentDirtyRects(TWindow&, const TList<TRect>&) override {}
  // Public so that a test can start the port in either mode and read what loading made of it.
  TGraphPortMode mMode = TGraphPortMode::kWindowed;
};

// Gives each test a known desktop and no preferences file, and collects the status messages that
// loading and saving raise.
class ApplicationPreferencesTest : public testing::Test {
 protected:
  void SetUp() override {
    SetScreenGeometry(TScreenGeometry{&TestDesktop, &TestMonitorAt});
    // Files left by an aborted run would otherwise turn a first start into a later one.
    RemoveFiles();
    SetStatusViewMessagePresenter(this, &ApplicationPreferencesTest::Present);
    TGraphPortPrefs::Create(false);
  }
  // Undoes SetUp step by step in reverse. The presenter was registered with this fixture's
  // address, so it has to go before the fixture does.
  void TearDown() override {
    TGraphPortPrefs::Destroy();
    ClearStatusViewMessagePresenter(this, &ApplicationPreferencesTest::Present);
    RemoveFiles();
    // An empty geometry replaces the test's function pointers, so later suites in the same process
    // don't see this desktop.
    SetScreenGeometry(TScreenGeometry{});
  }

  // Uses remove_all because one test puts a folder at the file's path; a path that doesn't exist
  // is no error for it.
  static void RemoveFiles() {
    std::filesystem::remove_all(Utf8(TApplicationPreferences::FilePath()));
    std::filesystem::remove_all(Utf8(TApplicationPreferences::FilePath()) + ".bak");
  }
  // A plain function with the owner passed as a pointer, so it casts back to the fixture. The kind
  // goes in front as a number: kind 2 gives "2: " and the text, and tests check those first three
  // characters.
  static void Present(void* owner, const TString& text, TMessageKind kind) {
    static_cast<ApplicationPreferencesTest*>(owner)->mMessages.push_back(std::to_string(kind) +
                                                                         ": " + Utf8(text));
  }

  // A new root over the instance's GUI preferences, loaded as the
  // application does; the returned pointer lives until Release.
  static TApplicationPreferences* Load() { return TApplicationPreferences::Create(false); }
  // Destroying the root is the save: tests read the file right after this call.
  static void Release() { TApplicationPreferences::Destroy(); }

  // A new GUI node with its defaults.
  static void FreshGui() {
    // Values of an earlier load would otherwise remain in the node and hide a setting that the
    // next load failed to read.
    TGraphPortPrefs::Destroy();
    TGraphPortPrefs::Create(false);
  }

  // Saves the defaults with one text of the file replaced, and starts the
  // GUI node anew.
  static void WriteEdited(const std::string& from, const std::string& to) {
    // The file made here comes from a full load and save, so it holds the start flag as false. The
    // text to replace must occur in it, and only its first occurrence changes.
    FreshGui();
    Load();
    Release();
    std::string text = ReadFileText(Utf8(TApplicationPreferences::FilePath()));
    const size_t at = text.find(from);
    // A fatal assertion leaves only this helper; the calling test goes on after it.
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    WriteFileText(Utf8(TApplicationPreferences::FilePath()), text);
    FreshGui();
  }

  // Looks the instance up on each call because FreshGui replaces it; take a new reference after
  // FreshGui.
  TGraphPortPrefs& Gui() { return *TGraphPortPrefs::Instance(); }

  // Grows over the whole test and isn't cleared between loads, so a check for one message covers
  // every load and save so far.
  std::vector<std::string> mMessages;
};

TEST_F(ApplicationPreferencesTest, FirstStartHasTheDefaultsAndTheSavedFileTellsItRanBefore) {
  TApplicationPreferences* prefs = Load();
  // The root refers to the node that already exists instead of making its own.
  EXPECT_EQ(prefs->mpGraphPortPrefs.Get(), &Gui());
  EXPECT_TRUE(Gui().mApplicationStartsFirstTime.Value());
  EXPECT_EQ(Gui().mMaxFrameRate.Value(), 60);
  EXPECT_EQ(Gui().mWindowedModePosition.Value(), (TPoint{-1, -1}));
  // 95 percent of the work area on each side: 1920 gives 1824 and 1040 gives 988.
  EXPECT_EQ(Gui().mWindowedModeSize.Value(), (TPoint{1824, 988}));
  // Empty lists leave no element: one entry each shows their places.
  Gui().mRecentFiles.Append(Text("/a.xvms"));
  Gui().mRecentLoadedFiles.Append(Text("/b.xvms"));
  Gui().mRecentSavedFiles.Append(Text("/c.xvms"));
  Gui().mDisabledScriptingTools.Append(Text("tool"));
  Release();
  // A file that doesn't exist yet is a normal first start and raises no message.
  EXPECT_TRUE(mMessages.empty());

  const std::string text = ReadFileText(Utf8(TApplicationPreferences::FilePath()));
  // The node still said true while this run lasted; the file says false, so the next load knows of
  // an earlier run.
  EXPECT_NE(text.find("<ApplicationStartsFirstTime>false</ApplicationStartsFirstTime>"),
            std::string::npos)
      << text;
  // The groups in their order, each before its members.
  const std::vector<std::string> order = {"<ApplicationPreferences",
                                          "<GraphPortPrefs",
                                          "<!--Window Metrics-->",
                                          "<WindowedMode>",
                                          "<WindowedModePosition>",
                                          "<WindowedModeSize>",
                                          "<WindowedModeIsMaximized>",
                                          "<FullScreenMonitorMatchPos>",
                                          "<!--Window Performance-->",
                                          "<VisualEffects>",
                                          "<EnableExternEditorKeyboardAccess>",
                                          "<ApplyFrameRate>",
                                          "<MaxFrameRate>",
                                          "<CompatibilityBlitMode>",
                                          "<!--Keyboard Handling-->",
                                          "<OverrideSystemShortcuts>",
                                          "<UseRightSideModifiersAsMappableKeys>",
                                          "<CapsLockKeyWorkaround>",
                                          "<!--Mouse Handling-->",
                                          "<ApplyMouseWheelAcceleration>",
                                          "<!--Application Prefs-->",
                                          "<RecentFiles",
                                          "<RecentLoadedFiles",
                                          "<RecentSavedFiles",
                                          "<DisabledScriptingTools",
                                          "<WarnAboutUnsavedDocumentChanges>",
                                          "<QuitAndSaveBackupOnFatalError>",
                                          "<ShowScriptingDevelopmentTools>",
                                          "<ApplicationStartsFirstTime>"};
  // Each search starts behind the previous match, so an item that comes too early in the file
  // isn't found. "<WindowedMode>" is 14 characters long: found at 200, it lets the next search
  // begin at 214. Its closing bracket keeps it from matching "<WindowedModePosition>".
  size_t from = 0;
  for (const std::string& item : order) {
    const size_t at = text.find(item, from);
    ASSERT_NE(at, std::string::npos) << item << " after byte " << from << "\n" << text;
    from = at + item.size();
  }
}

TEST_F(ApplicationPreferencesTest, EveryMemberSurvivesTheRoundTrip) {
  Load();
  TGraphPortPrefs& gui = Gui();
  gui.mWindowedMode = false;
  // Position and size have to pass the checks made on loading: the point lies on the test monitor
  // and 800 by 600 fits its work area. Otherwise the repaired values would come back.
  gui.mWindowedModePosition = TPoint{100, 200};
  gui.mWindowedModeSize = TPoint{800, 600};
  gui.mWindowedModeIsMaximized = true;
  gui.mFullScreenMonitorMatchPos = TPoint{30, 40};
  gui.mApplyFrameRate = false;
  // Differs from the default of 60 and lies within the accepted 5 to 100, so it must return
  // unchanged.
  gui.mMaxFrameRate = 25;
  gui.mCompatibilityBlitMode = false;
  gui.mVisualEffects = false;
  gui.mEnableExternEditorKeyboardAccess = true;
  gui.mOverrideSystemShortcuts = true;
  gui.mUseRightSideModifiersAsMappableKeys = true;
  gui.mCapsLockKeyWorkaround = true;
  gui.mApplyMouseWheelAcceleration = false;
  gui.mRecentFiles.Append(Text("/songs/a.xvms"));
  // The ampersand is special in XML, so it has to be escaped on writing and restored on reading.
  // As the second entry it also shows that the list keeps its order.
  gui.mRecentFiles.Append(Text("/songs/b & c.xvms"));
  gui.mRecentLoadedFiles.Append(Text("/songs/loaded.xvms"));
  gui.mRecentSavedFiles.Append(Text("/songs/saved.xvms"));
  gui.mDisabledScriptingTools.Append(Text("org.example.tool"));
  gui.mWarnAboutUnsavedDocumentChanges = false;
  gui.mQuitAndSaveBackupOnFatalError = false;
  gui.mShowScriptingDevelopmentTools = true;
  Release();

  // A fresh node with defaults reads it all back.
  FreshGui();
  Load();
  TGraphPortPrefs& read = Gui();
  // Stays false because this test creates no graph port; with a full-screen port, loading sets it
  // back to true.
  EXPECT_FALSE(read.mWindowedMode.Value());
  EXPECT_EQ(read.mWindowedModePosition.Value(), (TPoint{100, 200}));
  EXPECT_EQ(read.mWindowedModeSize.Value(), (TPoint{800, 600}));
  EXPECT_TRUE(read.mWindowedModeIsMaximized.Value());
  EXPECT_EQ(read.mFullScreenMonitorMatchPos.Value(), (TPoint{30, 40}));
  EXPECT_FALSE(read.mApplyFrameRate.Value());
  EXPECT_EQ(read.mMaxFrameRate.Value(), 25);
  EXPECT_FALSE(read.mCompatibilityBlitMode.Value());
  EXPECT_FALSE(read.mVisualEffects.Value());
  EXPECT_TRUE(read.mEnableExternEditorKeyboardAccess.Value());
  EXPECT_TRUE(read.mOverrideSystemShortcuts.Value());
  EXPECT_TRUE(read.mUseRightSideModifiersAsMappableKeys.Value());
  EXPECT_TRUE(read.mCapsLockKeyWorkaround.Value());
  EXPECT_FALSE(read.mApplyMouseWheelAcceleration.Value());
  ASSERT_EQ(read.mRecentFiles.Count(), 2);
  EXPECT_EQ(Utf8(read.mRecentFiles.Value(1)), "/songs/b & c.xvms");
  ASSERT_EQ(read.mRecentLoadedFiles.Count(), 1);
  ASSERT_EQ(read.mRecentSavedFiles.Count(), 1);
  EXPECT_EQ(Utf8(read.mRecentSavedFiles.Value(0)), "/songs/saved.xvms");
  ASSERT_EQ(read.mDisabledScriptingTools.Count(), 1);
  EXPECT_FALSE(read.mWarnAboutUnsavedDocumentChanges.Value());
  EXPECT_FALSE(read.mQuitAndSaveBackupOnFatalError.Value());
  EXPECT_TRUE(read.mShowScriptingDevelopmentTools.Value());
  // A fresh node starts with true, so this false can only come from the file.
  EXPECT_FALSE(read.mApplicationStartsFirstTime.Value());
  Release();
  EXPECT_TRUE(mMessages.empty());
}

TEST_F(ApplicationPreferencesTest, LoadingRepairsWhatTheScreenOrTheRangeRefuses) {
  // One edit of the default file and the three values expected after loading it.
  struct TCase {
    const char* mFrom;
    const char* mTo;
    TPoint mPosition;
    TPoint mSize;
    int mFrameRate;
  };
  const TPoint none{-1, -1};
  const TPoint size{1824, 988};
  // A refused position falls back as a whole pair: x of 3000 or -5 lies outside 0 to 1920, so both
  // coordinates become -1. A size is limited side by side: 800,5000 keeps its width and gets the
  // height 1040. A rate moves to the nearer end of its range, 0 to 5 and 500 to 100.
  const TCase cases[] = {
      {"<WindowedModePosition>-1,-1<", "<WindowedModePosition>30,40<", {30, 40}, size, 60},
      // No monitor holds the point any more.
      {"<WindowedModePosition>-1,-1<", "<WindowedModePosition>3000,40<", none, size, 60},
      {"<WindowedModePosition>-1,-1<", "<WindowedModePosition>-5,40<", none, size, 60},
      {"<WindowedModeSize>1824,988<", "<WindowedModeSize>5000,4000<", none, {1920, 1040}, 60},
      {"<WindowedModeSize>1824,988<", "<WindowedModeSize>800,5000<", none, {800, 1040}, 60},
      // Not two integers: the default stays.
      {"<WindowedModeSize>1824,988<", "<WindowedModeSize>wide<", none, size, 60},
      {"<WindowedModeSize>1824,988<", "<WindowedModeSize>800<", none, size, 60},
      // A rate of 0 would never draw; the page's range holds.
      {"<MaxFrameRate>60<", "<MaxFrameRate>0<", none, size, 5},
      {"<MaxFrameRate>60<", "<MaxFrameRate>500<", none, size, 100},
  };
  for (const TCase& c : cases) {
    WriteEdited(c.mFrom, c.mTo);
    Load();
    EXPECT_EQ(Gui().mWindowedModePosition.Value(), c.mPosition) << c.mTo;
    EXPECT_EQ(Gui().mWindowedModeSize.Value(), c.mSize) << c.mTo;
    EXPECT_EQ(Gui().mMaxFrameRate.Value(), c.mFrameRate) << c.mTo;
    Release();
    // WriteEdited loads whatever file is there before it saves. A position of 30,40 left from the
    // first case would be saved again, and the next case would not find "-1,-1" to replace.
    RemoveFiles();
  }
  // Repairs happen silently; none of the cases raises a message.
  EXPECT_TRUE(mMessages.empty());
}

TEST_F(ApplicationPreferencesTest, AFullScreenPortReturnsToAWindowWhenLoaded) {
  WriteEdited("<WindowedMode>true<", "<WindowedMode>false<");
  // Created after WriteEdited, so the load inside that helper doesn't meet it. Nothing passes the
  // port to Load, which finds it by itself.
  TModeOnlyGraphPort* port = new TModeOnlyGraphPort();
  port->mMode = TGraphPortMode::kFullscreen;
  Load();
  EXPECT_EQ(port->mMode, TGraphPortMode::kWindowed);
  // The file said false; the preference follows the port back to windowed mode.
  EXPECT_TRUE(Gui().mWindowedMode.Value());
  Release();
  // The test owns the port and keeps it until the root is gone.
  delete port;
}

TEST_F(ApplicationPreferencesTest, ADamagedFileIsReportedAndKeptBesideTheNewOne) {
  // None of the three elements is closed, so this isn't well-formed XML.
  const std::string damaged = "<ApplicationPreferences><GraphPortPrefs><MaxFrameRate>30";
  WriteFileText(Utf8(TApplicationPreferences::FilePath()), damaged);
  Load();
  ASSERT_EQ(mMessages.size(), 1u);
  EXPECT_EQ(mMessages[0].substr(0, 3), "2: ");
  // The start flag keeps its default, as after a start without a file.
  EXPECT_TRUE(Gui().mApplicationStartsFirstTime.Value());
  Release();
  EXPECT_EQ(ReadFileText(Utf8(TApplicationPreferences::FilePath()) + ".bak"), damaged);
  EXPECT_NE(ReadFileText(Utf8(TApplicationPreferences::FilePath())).find("<GraphPortPrefs"),
            std::string::npos);
  // A good file read later keeps no copy of itself.
  std::filesystem::remove(Utf8(TApplicationPreferences::FilePath()) + ".bak");
  Load();
  Release();
  // The copy is made only for a file that failed to load, not on each save.
  EXPECT_FALSE(FileExists(TApplicationPreferences::FilePath() + Text(".bak")));
}

TEST_F(ApplicationPreferencesTest, TheDamagedFileSurvivesAnotherInstancesSave) {
  const std::string damaged = "<ApplicationPreferences><GraphPortPrefs><MaxFrameRate>30";
  WriteFileText(Utf8(TApplicationPreferences::FilePath()), damaged);
  Load();
  // Another instance saves its preferences while this one runs.
  const std::string other = "<ApplicationPreferences doc_version=\"0\"/>";
  // The damaged text is gone from the path before Release, so a copy taken from the file at saving
  // time would hold the other instance's text. The damaged content has to be secured by the load.
  WriteFileText(Utf8(TApplicationPreferences::FilePath()), other);
  Release();
  EXPECT_EQ(ReadFileText(Utf8(TApplicationPreferences::FilePath()) + ".bak"), damaged);
}

TEST_F(ApplicationPreferencesTest, AFailedSaveWarnsAndGoesOn) {
  Load();
  // A folder where the file should be.
  std::filesystem::create_directories(Utf8(TApplicationPreferences::FilePath()));
  // The load found no file and was silent, so the single message, of kind 1, comes from this save.
  Release();
  ASSERT_EQ(mMessages.size(), 1u);
  EXPECT_EQ(mMessages[0].substr(0, 3), "1: ");
}

// The disk fills while the file is written at an instance's close: the
// file the last save left stays whole, with no half-written one beside it,
// and the next close with room writes it.
TEST_F(ApplicationPreferencesTest, ASaveOnAFullDiskLeavesTheOldFileWhole) {
  const std::string path = Utf8(TApplicationPreferences::FilePath());
  Load();
  Gui().mMaxFrameRate.SetValue(30);
  Release();
  const std::string saved = ReadFileText(path);
  ASSERT_NE(saved.find("<MaxFrameRate>30</MaxFrameRate>"), std::string::npos);

  // Runs in the child process of the exit test, so the file size limit, the ignored signal and the
  // new GUI node don't reach the tests that follow. Only the files on disk are shared with the
  // parent.
  const auto closeOnFullDisk = [&] {
    FreshGui();
    Load();
    Gui().mMaxFrameRate.SetValue(45);
    // Files may grow to 100 bytes; a write beyond fails instead of
    // raising the signal.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100, 100};
    // Set after the load and just before the save, so that only the closing write meets the limit.
    setrlimit(RLIMIT_FSIZE, &limit);
    Release();
    // Searching backwards from position 0 can match only at the start, so this checks the
    // message's beginning. The child reports the result through its exit code.
    const bool warned = mMessages.size() == 1 &&
                        mMessages[0].rfind("1: Failed to write the XML file '" + path, 0) == 0;
    // Straight out: the process's other files are under the same limit.
    _exit(warned ? 0 : 1);
  };
  EXPECT_EXIT(closeOnFullDisk(), ::testing::ExitedWithCode(0), "");
  // The parent reads what the child left on disk: still the rate 30, not 45.
  EXPECT_EQ(ReadFileText(path), saved);
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(path).parent_path())) {
    EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
  }

  // The parent never had the limit, so the same change to 45 now gets through.
  FreshGui();
  Load();
  Gui().mMaxFrameRate.SetValue(45);
  Release();
  EXPECT_NE(ReadFileText(path).find("<MaxFrameRate>45</MaxFrameRate>"), std::string::npos);
}

}  // namespace

}  // namespace velmora
