/*
 * Drives the plug-in's application object as the window and the host would: opening and dropping
 * files, installing library bundles, key bindings, preferences, activation and idle time. The
 * fixture points the installed libraries at a folder of the test, so bundles are built, installed
 * and looked up on disk there. Message boxes are answered by TBoxes and status messages collected
 * by TMessages, and the tests compare their texts to see which path was taken. Work that is queued
 * for the GUI shows its effect after that role has run. Tests that set a main window let go of it
 * before the window ends, since the application outlives it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "PlexaTestSupport.h"
#include "editors/browser/DiskBrowserView.h"
#include "editors/device_chain/DspChainKeyBindings.h"
#include "editors/envelopes_presets/envelopes/AutomationKeyBindings.h"
#include "editors/instrument/effects/SampleEffectsMixerKeyBindings.h"
#include "editors/instrument/effects/SampleEffectsMixerView.h"
#include "editors/instrument/keyzones/SampleKeyzonesKeyBindings.h"
#include "editors/instrument/modulation/SampleModulationMatrixKeyBindings.h"
#include "editors/instrument/modulation/SampleModulationMatrixView.h"
#include "editors/plugin_views/PlexaDiskBrowserView.h"
#include "files/ContentLibraries.h"
#include "editors/sample/SampleWaveView.h"
#include "files/ContentLibraryTestSupport.h"
#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/application/Clipboard.h"
#include "foundation/formats/zip/ZipArchive.h"
#include "foundation/system/SystemServices.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/keybindings/KeyboardTestSupport.h"
#include "gui/keybindings/KeyboardTranslator.h"
#include "gui/platform/windows/Window.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/views/MessageDialog.h"
#include "gui/widgets/PreferencePaneView.h"
#include "gui/widgets/ProgressDialog.h"
#include "model/devices/presets/PresetFileCache.h"
#include "model/devices/presets/PresetLibraries.h"
#include "model/song/PlexaSong.h"
#include "plugin_shell/framework/PreferencesDialog.h"
#include "plugin_shell/plugin/PlexaPluginGui.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

namespace velmora {

namespace {

namespace fs = std::filesystem;
using PlexaTest::TBoxes;
using PlexaTest::Utf8;
using VelmoraTest::Text;
using VelmoraTest::TFakeLayout;

// Gives each test its own folder for installed libraries, so that installing and replacing bundles
// does not touch the folder set before.
class PlexaAppTest : public PlexaInstanceTest {
 protected:
  PlexaAppTest() : mFolder(VelmoraTest::CurrentTestFolder()) {
    // Read before the folder is changed, as the destructor puts this path back.
    mSavedInstalled = InstalledPresetLibrariesPath().Path();
    SetInstalledLibrariesFolder(Text(mFolder + "Installed/"));
    // Changing the folder is followed by a scan, so that the list of libraries matches the new
    // place from the start.
    RescanContentLibraries();
  }
  ~PlexaAppTest() override {
    SetInstalledLibrariesFolder(mSavedInstalled);
    RescanContentLibraries();
  }

  // A bundle made by zip of its manifest and one preset folder.
  std::string MakeBundle(const std::string& name, const std::string& id) {
    return ContentLibraryTest::MakeZipBundle(mFolder, name, id, {"Modulation Sets/Soft.xvmo"});
  }
  // A zip of the manifest staged for `manifestOf` and an entry that would
  // leave the library's folder: it opens, and its installation fails.
  std::string MakeEscapingBundle(const std::string& name, const std::string& manifestOf) {
    const std::string path = mFolder + name;
    VelmoraTest::WriteFileText(mFolder + "payload.txt", "payload");
    TZipArchive archive(Text(path));
    EXPECT_TRUE(archive.Open(TZipArchive::kCreate));
    // Uses the staging folder that MakeBundle leaves behind, so MakeBundle must have run with the
    // name `manifestOf`. The manifest also gives this bundle the id of that one, which decides
    // whether the user is asked about replacing a library.
    EXPECT_TRUE(archive.AddNewFile(Text(mFolder + "stage-" + manifestOf + "/manifest.xml"),
                                   Text("manifest.xml"), 0));
    // The archive stores the name as given. Joined to the library's folder, "../outside.txt"
    // points one level above it.
    EXPECT_TRUE(archive.AddNewFile(Text(mFolder + "payload.txt"), Text("../outside.txt"), 0));
    archive.Close();
    return path;
  }
  static std::vector<std::string> InstalledIds() { return ContentLibraryTest::InstalledIds(); }
  static TStringList Paths(const std::vector<std::string>& paths) {
    TStringList list;
    for (const std::string& path : paths) list.Append(Text(path));
    return list;
  }
  // Whether the document load of the path was asked for (it runs as a GUI
  // command).
  static bool LoadAsked(const PlexaTest::TMessages& messages, const std::string& name) {
    // The load is queued, so the GUI role runs first; without this the message would not be there
    // yet and the answer would be false.
    RunRole(kThreadRoleGui);
    for (const std::string& shown : messages.mShown) {
      // The whole text is compared: "Song.xml" matches "0: Loading 'Song.xml'..." and no longer or
      // shorter name.
      if (shown == "0: Loading '" + name + "'...") return true;
    }
    return false;
  }

  std::string mFolder;
  TString mSavedInstalled;
};

TEST_F(PlexaAppTest, BundlesAndDocumentsCanBeOpened) {
  // One bundle or document among the paths is enough, and "b.XVML" shows that the extension is
  // compared without case. Samples and text files alone do not count here, nor does an empty list.
  const struct {
    std::vector<std::string> mPaths;
    bool mCan;
  } cases[] = {
      {{"a.xvml"}, true},   {{"x.wav", "y.txt", "b.XVML"}, true},
      {{"song.xml"}, true}, {{"x.wav", "y.txt"}, false},
      {{}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(mpApp->CanOpenFiles(Paths(c.mPaths)), c.mCan) << c.mPaths.size();
}

TEST_F(PlexaAppTest, AZipMadeBundleEndsInstalledAndListedAndNothingElseOpens) {
  const std::string bundle = MakeBundle("drums.xvml", "acme.drums.one");
  PlexaTest::TMessages messages;
  // The document stands before the bundle, yet it must not open: once a bundle is installed, the
  // documents beside it are left alone.
  mpApp->OpenFiles(Paths({mFolder + "Song.xml", bundle}));
  EXPECT_EQ(InstalledIds(), std::vector<std::string>{"acme.drums.one"});
  EXPECT_TRUE(fs::exists(mFolder + "Installed/acme.drums.one/Modulation Sets/Soft.xvmo"));
  // Installed behind the progress dialog, not the status line.
  EXPECT_EQ(
      std::find(messages.mShown.begin(), messages.mShown.end(), "0: Install Content Libraries"),
      messages.mShown.end());
  EXPECT_EQ(ContentLibraryInstallProgress(), 1.0f);
  // -1 means that no installation is running; together with the empty queue it shows that the
  // application is ready for the next one.
  EXPECT_EQ(mpApp->InstallIndex(), -1);
  EXPECT_TRUE(mpApp->InstallQueue().IsEmpty());
  EXPECT_FALSE(LoadAsked(messages, "Song.xml"));
}

// An installed library is replaced after a Yes, skipped after a No (the
// other files open then), and Cancel drops the whole lot.
TEST_F(PlexaAppTest, AnInstalledLibraryIsReplacedOnlyWhenTheUserSaysSo) {
  const std::string bundle = MakeBundle("keys.xvml", "acme.keys.one");
  // Installs the library once without a question, so that each round of the loop below meets it
  // already installed.
  mpApp->OpenFiles(Paths({bundle}));
  // A file that is not in the bundle. It survives as long as the installed folder is left alone
  // and is gone once the library is replaced.
  const std::string marker = mFolder + "Installed/acme.keys.one/marker";
  const struct {
    const char* mAnswer;
    bool mReplaced;
    bool mOthersOpen;
  } cases[] = {{"No", false, true}, {"Cancel", false, false}, {"Yes", true, false}};
  for (const auto& c : cases) {
    // Written anew in each round, so that its absence afterwards can come from this round's answer
    // alone.
    VelmoraTest::WriteFileText(marker, "kept");
    PlexaTest::TMessages messages;
    TBoxes boxes(c.mAnswer);
    mpApp->OpenFiles(Paths({bundle, mFolder + "Other.xml"}));
    // Fatal on failure, as the next check reads the first box.
    ASSERT_FALSE(boxes.mShown.empty());
    EXPECT_EQ(
        boxes.mShown[0],
        "Library installation: The library 'acme.keys.one' is already installed. Would you like "
        "to update/overwrite the existing library with the new one?");
    EXPECT_EQ(!fs::exists(marker), c.mReplaced) << c.mAnswer;
    EXPECT_EQ(LoadAsked(messages, "Other.xml"), c.mOthersOpen) << c.mAnswer;
  }
}

// The window's disk browser, which notes the files it was handed.
class TRecordingBrowser : public TDiskBrowserView {
 public:
  // This browser has no lists of its own; the test looks at nothing but what LoadFiles is given.
  TFileListView* FileListView() const override { return nullptr; }
  TDirectoryListView* DirectoryListView() const override { return nullptr; }
  void LoadFiles(const TStringList& paths, bool optionsFromControl, bool withOptions) override {
    for (const TString& path : paths) mLoaded.push_back(Utf8(ExtractFileName(path)));
    // True when the control's state decides about the options and they are not forced. It tells
    // about the latest call only.
    mControlDecides = optionsFromControl && !withOptions;
  }
  std::vector<std::string> mLoaded;
  bool mControlDecides = false;
};

// What is left after the bundles goes to the window's browser, which loads
// it as its own files; nothing when the drop was cancelled.
TEST_F(PlexaAppTest, DroppedFilesBesideBundlesGoToTheDiskBrowser) {
  const std::string bundle = MakeBundle("pads.xvml", "acme.pads.one");
  // Installed beforehand, so that the cases with this bundle bring up the question that mAnswer
  // replies to.
  mpApp->OpenFiles(Paths({bundle}));
  VelmoraTest::WriteFileText(mFolder + "fake.xvml", "no zip at all");
  // The test hands the browser to nobody: that it exists is enough for the application to find it.
  const TPtr<TRecordingBrowser> browser(new TRecordingBrowser());
  const struct {
    std::vector<std::string> mPaths;
    const char* mAnswer;
    std::vector<std::string> mLoaded;
  } cases[] = {
      {{"Kick.wav"}, "Yes", {"Kick.wav"}},
      {{bundle, "Kick.wav"}, "No", {"Kick.wav"}},
      {{bundle, "Kick.wav"}, "Yes", {}},
      {{bundle, "Kick.wav"}, "Cancel", {}},
      // A false bundle is reported; the others still load.
      {{mFolder + "fake.xvml", "Kick.wav", "Bass.xvmi"}, "Yes", {"Kick.wav", "Bass.xvmi"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mPaths.size());
    TBoxes boxes(c.mAnswer);
    // One browser serves all the cases, so what the previous one loaded has to go first.
    browser->mLoaded.clear();
    std::vector<std::string> paths;
    for (const std::string& path : c.mPaths) {
      // Bare names such as "Kick.wav" are put into the test's folder, while the bundles carry
      // their full path already, which the slash shows.
      paths.push_back(path.find('/') == std::string::npos ? mFolder + path : path);
    }
    mpApp->OpenFiles(Paths(paths));
    EXPECT_EQ(browser->mLoaded, c.mLoaded) << c.mAnswer;
    // Checked after a load only, since without a call the flag would still hold the value of an
    // earlier case.
    if (!c.mLoaded.empty()) EXPECT_TRUE(browser->mControlDecides);
  }
}

// A file that is no bundle is reported and skipped and the rest goes on; a
// failing installation stops at its bundle, reports once and opens nothing.
TEST_F(PlexaAppTest, BundleFailuresAreReportedOnce) {
  VelmoraTest::WriteFileText(mFolder + "fake.xvml", "no zip at all");
  const std::string good = MakeBundle("good.xvml", "acme.good.one");
  {
    PlexaTest::TMessages messages;
    TBoxes boxes("Yes");
    mpApp->OpenFiles(Paths({mFolder + "fake.xvml", good, mFolder + "First.xml"}));
    // One box for the false bundle and none for the good one, which is new and needs no question.
    ASSERT_EQ(boxes.mShown.size(), 1u);
    // rfind from position 0 finds the text at the very start or not at all, so this tests the
    // beginning of the message.
    EXPECT_EQ(boxes.mShown[0].rfind("Library installation: ", 0), 0u) << boxes.mShown[0];
    EXPECT_NE(boxes.mShown[0].find("\n\nLibrary installation failed."), std::string::npos);
    EXPECT_EQ(InstalledIds(), std::vector<std::string>{"acme.good.one"});
    // Not opened although one bundle failed, because the other one was installed.
    EXPECT_FALSE(LoadAsked(messages, "First.xml"));
  }
  // The installation fails at an entry that would leave the library's
  // folder.
  const std::string blocked = MakeEscapingBundle("escape.xvml", "good.xvml");
  PlexaTest::TMessages messages;
  TBoxes boxes("Yes");
  mpApp->OpenFiles(Paths({blocked, mFolder + "Second.xml"}));
  // The question (the library is there), then the failure.
  ASSERT_EQ(boxes.mShown.size(), 2u);
  EXPECT_EQ(
      boxes.mShown[1],
      "Library installation: The Zip archive entry '../outside.txt' points outside the destination "
      "folder!\n\nLibrary installation failed.");
  // The error stays readable after the box was shown and the run has ended.
  EXPECT_FALSE(mpApp->InstallError().IsEmpty());
  EXPECT_FALSE(LoadAsked(messages, "Second.xml"));
}

// Of three queued bundles the second fails to install: the first stays
// installed, the third is never installed, one box follows the dialog.
TEST_F(PlexaAppTest, AFailingBundleStopsTheQueueBehindIt) {
  const std::string first = MakeBundle("first.xvml", "acme.first.one");
  const std::string third = MakeBundle("third.xvml", "acme.third.one");
  // Called for the staging folder it leaves behind; the bundle itself is not opened. Its id is not
  // installed, so the second bundle brings no question and the failure is the one box.
  MakeBundle("second-stage.xvml", "acme.second.one");
  const std::string second = MakeEscapingBundle("second.xvml", "second-stage.xvml");
  PlexaTest::TMessages messages;
  TBoxes boxes("Yes");
  mpApp->OpenFiles(Paths({first, second, third, mFolder + "Other.xml"}));
  // The failure does not undo what was installed before it.
  EXPECT_EQ(InstalledIds(), std::vector<std::string>{"acme.first.one"});
  EXPECT_FALSE(fs::exists(mFolder + "Installed/acme.third.one"));
  ASSERT_EQ(boxes.mShown.size(), 1u);
  EXPECT_EQ(boxes.mShown[0],
            "Library installation: The Zip archive entry '../outside.txt' points outside the "
            "destination folder!\n\nLibrary installation failed.");
  EXPECT_FALSE(LoadAsked(messages, "Other.xml"));
  // The index goes back to -1 after a failure too, not just after a complete run.
  EXPECT_EQ(mpApp->InstallIndex(), -1);
}

// The user cancels a large bundle a quarter through: the dialog's thread
// holds at that point until the GUI, pumping while it waits, has pressed
// Cancel. Neither that library nor the next one queued is left installed.
std::atomic<bool> gQuarterReached{false};
// Both flags are atomic because the installing thread and the GUI thread read and write them at
// the same time.
std::atomic<bool> gCancelPressed{false};

// Called with the progress on the installing thread. exchange returns the old value, so the first
// call at 0.25 or more stays and waits, while earlier and later ones return at once: 0.2 passes,
// 0.26 holds, 0.3 passes again.
void HoldAtAQuarter(float progress) {
  if (progress < 0.25f || gQuarterReached.exchange(true)) return;
  while (!gCancelPressed.load()) std::this_thread::yield();
}

void PressCancelAtAQuarter() {
  // The pump calls this many times while the GUI waits. It does nothing until the quarter is
  // reached, and exchange makes it act once.
  if (!gQuarterReached.load() || gCancelPressed.exchange(true)) return;
  // The flag is set by now even if there is no dialog, so the waiting thread is let go in either
  // case and the test cannot hang on it.
  if (TProgressDialog* dialog = TProgressDialog::Instance()) dialog->Cancel();
}

TEST_F(PlexaAppTest, CancelDuringALargeBundleLeavesNoLibraryHalfInstalled) {
  std::vector<std::string> phrases;
  // Many entries instead of one, so that the progress has steps around a quarter and much of the
  // bundle is still to come when Cancel is pressed.
  for (int i = 0; i < 80; ++i) phrases.push_back("Phrases/P" + std::to_string(i) + ".xvmz");
  const std::string large =
      ContentLibraryTest::MakeZipBundle(mFolder, "large.xvml", "acme.large.one", phrases);
  const std::string next = MakeBundle("next.xvml", "acme.next.one");

  // The flags are global and would still be true when the test is repeated in the same process.
  // They are reset before the hooks that read them are set.
  gQuarterReached = false;
  gCancelPressed = false;
  SetContentLibraryProgressHook(&HoldAtAQuarter);
  SetPendingMessagePump(&PressCancelAtAQuarter);
  PlexaTest::TMessages messages;
  TBoxes boxes("Yes");
  mpApp->OpenFiles(Paths({large, next}));
  // Both hooks are taken out before the checks, so that later pumping and installing runs without
  // them.
  SetPendingMessagePump(nullptr);
  SetContentLibraryProgressHook(nullptr);
  // Runs what is still queued for the GUI, so that the checks below see the final state.
  RunRole(kThreadRoleGui);

  EXPECT_TRUE(gCancelPressed.load());
  EXPECT_FALSE(fs::exists(mFolder + "Installed/acme.large.one"));
  EXPECT_FALSE(fs::exists(mFolder + "Installed/acme.next.one"));
  EXPECT_TRUE(InstalledIds().empty());
  // A cancelled installation is no failure and is not reported as one.
  EXPECT_TRUE(boxes.mShown.empty());
  EXPECT_EQ(mpApp->InstallIndex(), -1);
  EXPECT_TRUE(mpApp->InstallQueue().IsEmpty());
}

TEST_F(PlexaAppTest, KeyBindingsAreThePluginsWithNoteInputAndNoInvalidOnes) {
  const TPtr<TWindow> window(new TWindow(nullptr, kMainWindowKind));
  auto* bindings = dynamic_cast<TKeyboardBindings*>(window->KeyBindings());
  ASSERT_NE(bindings, nullptr);
  // A category whose view class is none of the plug-in's. The rebuild has to throw it out, as the
  // lookup below confirms.
  bindings->AddCategory(TString(u"Stale"), KeyBindingScopeOf<TNullClass>());
  mpApp->SetMainWindow(window.Get());
  mpApp->RebuildKeybindings();
  EXPECT_TRUE(bindings->IsNoteInputEnabled());
  EXPECT_EQ(bindings->CategoryByName(TString(u"Stale")), nullptr);
  const TKeyboardCategory* global = bindings->CategoryByName(TString(u"Global"));
  ASSERT_NE(global, nullptr);
  EXPECT_EQ(global->mViewClass, KeyBindingScopeOf<TPlexaPluginGui>());
  // The plug-in's own, the application's and the sample editor's two.
  EXPECT_EQ(global->mKeyBindings.NodeCount(), 48 + 7 + 2);
  // The disk browser's table for the plug-in's browser.
  const TKeyboardCategory* browser = bindings->CategoryByName(TString(u"Disk Browser"));
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->mViewClass, KeyBindingScopeOf<TPlexaDiskBrowserView>());
  EXPECT_EQ(browser->mKeyBindings.NodeCount(), 28);
  // the views' tables in their order
  const TStringList names = bindings->CategoryNames();
  std::vector<std::string> categories;
  for (const TString& name : names) categories.push_back(Utf8(name));
  // The order is compared as well as the names: the two general tables come first, then those of
  // the editors.
  EXPECT_EQ(categories, (std::vector<std::string>{"Global", "Disk Browser", "Phrase Editor", "Phrase Map", "Sample Editor", "Sample Keyzones", "Sample FX Mixer", "Sample Modulation Matrix", "Automation", "DSP Chain"}));
  mpApp->SetMainWindow(nullptr);
}

// After a fresh start the editors' tables hold their own default keys:
// none is taken by the global keys, the note keys or the selection keys.
TEST_F(PlexaAppTest, TheEditorTablesKeepTheirDefaultKeysAfterAFreshStart) {
  const TPtr<TWindow> window(new TWindow(nullptr, kMainWindowKind));
  auto* bindings = dynamic_cast<TKeyboardBindings*>(window->KeyBindings());
  ASSERT_NE(bindings, nullptr);
  mpApp->SetMainWindow(window.Get());
  mpApp->RebuildKeybindings();
  // A second set of tables, filled by the same functions but without the global keys beside them.
  // It holds the plain defaults against which the window's built tables are compared.
  TKeyboardBindings tables;
  RegisterSampleKeyzonesKeyBindings(tables);
  RegisterSampleFxMixerKeyBindings(tables, KeyBindingScopeOf<TSampleEffectsMixerView>());
  RegisterSampleModulationMatrixKeyBindings(tables,
                                            KeyBindingScopeOf<TSampleModulationMatrixView>());
  RegisterAutomationKeyBindings(tables);
  RegisterDspChainKeyBindings(tables);
  // Collects the differences instead of stopping at the first, so that one failure shows each lost
  // key, with its table, binding and the code and modifiers it has now.
  std::vector<std::string> changed;
  for (const TString& name : tables.CategoryNames()) {
    const TKeyboardCategory* table = tables.CategoryByName(name);
    const TKeyboardCategory* built = bindings->CategoryByName(name);
    ASSERT_NE(built, nullptr) << Utf8(name);
    // The loop below pairs the bindings by position, which needs equal counts.
    ASSERT_EQ(built->mKeyBindings.NodeCount(), table->mKeyBindings.NodeCount()) << Utf8(name);
    for (int i = 0; i < table->mKeyBindings.NodeCount(); ++i) {
      const TKeyBinding& own = *table->mKeyBindings.At(i);
      const TKeyBinding& held = *built->mKeyBindings.At(i);
      if (!(own.mKey == held.mKey)) {
        changed.push_back(Utf8(name) + ": " + Utf8(own.mBinding.Value()) + " " +
                          std::to_string(held.mKey.KeyCode()) + "/" +
                          std::to_string(held.mKey.Modifiers()));
      }
    }
  }
  EXPECT_EQ(changed, std::vector<std::string>{});
  mpApp->SetMainWindow(nullptr);
}

// Counts the clipboard's announcements.
class TClipboardChangeCounter : public TApplicationEventListener {
 public:
  bool HandleApplicationEvent(const TApplicationEvent& event) override {
    // Other kinds of event arrive here as well; the cast gives null for them and they add nothing.
    mCount += dynamic_cast<const TClipboardContentChangedEvent*>(&event) ? 1 : 0;
    return true;
  }
  int mCount = 0;
};

TEST_F(PlexaAppTest, TheGlobalCommandsAnswerTheirKeys) {
  // The preferences pages' swatches and icons need surfaces.
  SkinRig::TImageFilePort port;
  const TPtr<TWindow> window(new TWindow(nullptr, kMainWindowKind));
  auto* bindings = dynamic_cast<TKeyboardBindings*>(window->KeyBindings());
  ASSERT_NE(bindings, nullptr);
  mpApp->SetMainWindow(window.Get());
  mpApp->RebuildKeybindings();
  const TKeyboardCategory& global = *bindings->CategoryByName(TString(u"Global"));
  std::vector<std::string> rows;
  // The plug-in's own 48 bindings come first. From index 48 on follow the seven of the application
  // and the two of the sample editor, which are the nine rows below.
  for (int i = 48; i < global.mKeyBindings.NodeCount(); ++i) {
    const TKeyBinding& binding = *global.mKeyBindings.At(i);
    rows.push_back(Utf8(binding.mTopic) + " | " + Utf8(binding.mBinding) + " | " +
                   Utf8(binding.mKey.ToString()) + (binding.mAutoRepeat ? " | repeats" : ""));
  }
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "Document | Undo | Control + Z | repeats",
                      "Document | Redo | Control + Y | repeats",
                      "Document | Preferences... | Control + Comma",
                      "Clipboard | Select Clipboard 1 | Alt + 1",
                      "Clipboard | Select Clipboard 2 | Alt + 2",
                      "Clipboard | Select Clipboard 3 | Alt + 3",
                      "Clipboard | Select Clipboard 4 | Alt + 4",
                      "View | Open Sample Record Dialog... | Shift + Alt + R",
                      "Playback | Play Selected Sample | ",
                  }));
  // The sample editor's table keeps its defaults beside the global keys.
  const TKeyboardCategory* sampleEditor = bindings->CategoryByName(TString(u"Sample Editor"));
  ASSERT_NE(sampleEditor, nullptr);
  EXPECT_EQ(sampleEditor->mViewClass, KeyBindingScopeOf<TSampleWaveView>());
  EXPECT_EQ(sampleEditor->mKeyBindings.NodeCount(), 84);
  EXPECT_EQ(bindings->KeyOfBinding(u"Sample Editor", u"Fade", u"Cross Fade Loop"), TKeyboardKey(16, 2));
  EXPECT_EQ(bindings->KeyOfBinding(u"Sample Editor", u"Selection", u"Select All"), TKeyboardKey(11, 2));
  EXPECT_EQ(bindings->KeyOfBinding(u"Sample Editor", u"Process", u"Reverse"), TKeyboardKey(28, 2));
  // Sends a key to the global bindings as a fresh press unless told otherwise. The result says
  // whether the key was taken, which is not the same as whether a command ran.
  const auto press = [bindings](int32_t code, int32_t modifiers, bool released = false,
                                bool repeated = false) {
    return bindings->HandleKey(KeyBindingScopeOf<TPlexaPluginGui>(), TKeyboardKey(code, modifiers),
                               released, repeated);
  };
  {
    PlexaTest::TMessages messages;
    // Code 36 is Z and 35 is Y. Four calls give three messages: the press and the repeat of undo
    // each run, its release is taken without running anything, and redo runs once.
    EXPECT_TRUE(press(36, kKeyModifierControl));
    EXPECT_TRUE(press(36, kKeyModifierControl, false, true));
    EXPECT_TRUE(press(36, kKeyModifierControl, true));
    EXPECT_TRUE(press(35, kKeyModifierControl));
    EXPECT_EQ(messages.mShown,
              (std::vector<std::string>{"0: Nothing to undo.", "0: Nothing to undo.",
                                        "0: Nothing to redo."}));
  }
  {
    TPlexaSong& song = *mpDocument->Song();
    mpApp->SetDocument(&song);
    // The pair makes the change one undo step, so a single undo brings the old name back and
    // leaves nothing more to undo.
    song.BeginManeuver();
    Instrument().Name().SetValue(TString(u"Stepped"));
    song.EndManeuver();
    PlexaTest::TMessages messages;
    ASSERT_TRUE(song.CanUndo());
    EXPECT_TRUE(press(36, kKeyModifierControl));
    EXPECT_NE(Utf8(Instrument().Name().Value()), "Stepped");
    EXPECT_FALSE(song.CanUndo());
    EXPECT_TRUE(song.CanRedo());
    EXPECT_TRUE(press(35, kKeyModifierControl));
    EXPECT_EQ(Utf8(Instrument().Name().Value()), "Stepped");
    EXPECT_TRUE(song.CanUndo());
    EXPECT_FALSE(song.CanRedo());
    // The steps report their own progress, never that nothing was there.
    for (const std::string& shown : messages.mShown) {
      EXPECT_EQ(shown.find("Nothing to"), std::string::npos) << shown;
    }
    mpApp->SetDocument(nullptr);
  }
  ASSERT_EQ(TPreferencesDialog::InstanceOrNull(), nullptr);
  // Sent while no dialog exists, so that a release that opened one would be noticed.
  EXPECT_TRUE(press(41, kKeyModifierControl, true));
  EXPECT_EQ(TPreferencesDialog::InstanceOrNull(), nullptr);
  EXPECT_TRUE(press(41, kKeyModifierControl));
  TPreferencesDialog* dialog = TPreferencesDialog::InstanceOrNull();
  ASSERT_NE(dialog, nullptr);
  // Unlike undo, this binding does not repeat, and a held key is not taken. A second fresh press
  // is taken but has to find the dialog that is already open.
  EXPECT_FALSE(press(41, kKeyModifierControl, false, true));
  EXPECT_TRUE(press(41, kKeyModifierControl));
  EXPECT_EQ(TPreferencesDialog::InstanceOrNull(), dialog);

  // Creating the listener is enough for it to receive the events, so it comes after the steps
  // whose events do not matter here.
  const TClipboardChangeCounter changes;
  // The counts below rest on starting at the first clipboard.
  ASSERT_EQ(TClipboard::CurrentClipboard(), 0);
  // Code 2 is the key 1, which selects the clipboard that is current already. That changes nothing
  // and must announce nothing.
  EXPECT_TRUE(press(2, kKeyModifierAlt));
  EXPECT_EQ(changes.mCount, 0);
  // Counts down so that each press makes a change: from 0 to 3, 2, 1 and back to 0, four
  // announcements in all. Index 3 is code 5, the key 4. The release goes first and must leave the
  // choice alone, and the loop ends on the clipboard it started from.
  for (int index = 3; index >= 0; --index) {
    EXPECT_TRUE(press(2 + index, kKeyModifierAlt, true));
    EXPECT_NE(TClipboard::CurrentClipboard(), index);
    EXPECT_TRUE(press(2 + index, kKeyModifierAlt));
    EXPECT_EQ(TClipboard::CurrentClipboard(), index);
  }
  EXPECT_EQ(changes.mCount, 4);
  EXPECT_FALSE(press(2, kKeyModifierAlt, false, true));

  // A user's key stays through the next build.
  global.mKeyBindings.At(48)->SetKey(TKeyboardKey(20, kKeyModifierControl));
  mpApp->RebuildKeybindings();
  EXPECT_EQ(bindings->KeyOfBinding(u"Global", u"Document", u"Undo"),
            TKeyboardKey(20, kKeyModifierControl));
  mpApp->SetMainWindow(nullptr);
}

TEST_F(PlexaAppTest, TheUsersKeysSurviveTheEditorsClosingAndOpening) {
  const std::string file = Utf8(TKeyboardBindings::FilePath());
  // Removes what an earlier run may have left, as the first part needs to start without a file.
  std::remove(file.c_str());
  // Setting the main window is enough to build the bindings and read the file; no rebuild is asked
  // for. The caller has to hold the returned window while it is in use.
  const auto open = [this] {
    TPtr<TWindow> window(new TWindow(nullptr, kMainWindowKind));
    mpApp->SetMainWindow(window.Get());
    return window;
  };
  // Looked up at each use, because the bindings belong to the window that is open at the moment.
  const auto bindings = [this] { return mpApp->MainWindowBindings(); };
  {
    // Without a file every binding has its default; the release writes all.
    const TPtr<TWindow> window = open();
    EXPECT_EQ(bindings()->KeyOfBinding(u"Global", u"Document", u"Undo"),
              TKeyboardKey(36, kKeyModifierControl));
    // The release writes the file, so it has to come before the reading below.
    mpApp->ReleaseMainWindow();
  }
  const std::string written = VelmoraTest::ReadFileText(file);
  EXPECT_NE(written.find("<Identifier>Global</Identifier>"), std::string::npos);
  EXPECT_NE(written.find("<Binding>Select Clipboard 4</Binding>"), std::string::npos);
  EXPECT_NE(written.find("<Binding>Toggle DiskBrowser</Binding>"), std::string::npos);

  // Four things a file may hold: names in other case, a key that is not accepted, an empty key,
  // and a category that no table knows.
  VelmoraTest::WriteFileText(
      file,
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<KeyboardBindings doc_version=\"0\"><Categories>"
      "<Category><Identifier>Global</Identifier><KeyBindings>"
      "<KeyBinding><Topic>document</Topic><Binding>undo</Binding>"
      "<Key>Control + K</Key></KeyBinding>"
      "<KeyBinding><Topic>Document</Topic><Binding>Redo</Binding>"
      "<Key>Alt + Tab</Key></KeyBinding>"
      "<KeyBinding><Topic>Clipboard</Topic><Binding>Select Clipboard 1</Binding>"
      "<Key></Key></KeyBinding>"
      "</KeyBindings></Category>"
      "<Category><Identifier>Nobody's</Identifier><KeyBindings/></Category>"
      "</Categories></KeyboardBindings>\n");
  {
    const TPtr<TWindow> window = open();
    // "document" and "undo" find their binding in spite of the case, and code 21 is the K of the
    // file.
    EXPECT_EQ(bindings()->KeyOfBinding(u"Global", u"Document", u"Undo"),
              TKeyboardKey(21, kKeyModifierControl));
    // Code -1 stands for no key. The refused "Alt + Tab" does not fall back to the default Control
    // + Y, and neither does the empty key below to its own.
    EXPECT_EQ(bindings()->KeyOfBinding(u"Global", u"Document", u"Redo"), TKeyboardKey(-1, 0));
    EXPECT_EQ(bindings()->KeyOfBinding(u"Global", u"Clipboard", u"Select Clipboard 1"),
              TKeyboardKey(-1, 0));
    EXPECT_EQ(bindings()->CategoryByName(TString(u"Nobody's")), nullptr);
    mpApp->ReleaseMainWindow();
  }
  // The second release writes from the bindings in memory and not from the old text. So the names
  // are back in the tables' spelling, and the unknown category and the refused key are gone.
  const std::string again = VelmoraTest::ReadFileText(file);
  EXPECT_NE(again.find("<Topic>Document</Topic>"), std::string::npos);
  EXPECT_NE(again.find("<Binding>Undo</Binding>"), std::string::npos);
  EXPECT_NE(again.find("<Key>Control + K</Key>"), std::string::npos);
  EXPECT_EQ(again.find("<Binding>undo</Binding>"), std::string::npos);
  EXPECT_EQ(again.find("Nobody"), std::string::npos);
  EXPECT_EQ(again.find("<Key>Alt + Tab</Key>"), std::string::npos);
  std::remove(file.c_str());
}

TEST_F(PlexaAppTest, UndoAndRedoFollowTheLayoutsLetters) {
  // The translator may exist already; just one made here is destroyed at the end.
  const bool ownTranslator = TKeyboardTranslator::Instance() == nullptr;
  if (ownTranslator) TKeyboardTranslator::Create(false);
  {
    const TFakeLayout german = TFakeLayout::German();
    // The tables must be rebuilt while the German layout is in force and before the bindings are,
    // as those look up their letters in them.
    TKeyboardTranslator::Instance()->BuildKeyNameTables();
    const TPtr<TWindow> window(new TWindow(nullptr, kMainWindowKind));
    auto* bindings = dynamic_cast<TKeyboardBindings*>(window->KeyBindings());
    ASSERT_NE(bindings, nullptr);
    mpApp->SetMainWindow(window.Get());
    mpApp->RebuildKeybindings();
    // The German layout swaps Y and Z. Undo stays on the letter Z and so moves from code 36 to 35,
    // and Redo goes the other way.
    EXPECT_EQ(bindings->KeyOfBinding(u"Global", u"Document", u"Undo"),
              TKeyboardKey(35, kKeyModifierControl));
    EXPECT_EQ(bindings->KeyOfBinding(u"Global", u"Document", u"Redo"),
              TKeyboardKey(36, kKeyModifierControl));
    mpApp->SetMainWindow(nullptr);
  }
  // The German layout ended with the block, so this brings back the names of the layout that was
  // there before.
  TKeyboardTranslator::Instance()->BuildKeyNameTables();
  if (ownTranslator) TKeyboardTranslator::Destroy();
}

TEST_F(PlexaAppTest, TheStartUpWelcomesAndThePreferencesOpenOnce) {
  // The pages' swatches and icons need surfaces.
  SkinRig::TImageFilePort port;
  PlexaTest::TMessages messages;
  EXPECT_TRUE(mpApp->OnStartupComplete());
  EXPECT_EQ(messages.mShown,
            std::vector<std::string>{"0: Successfully initialized. Welcome to Velmora Plexa."});
  // Makes sure that the dialog found below was opened by this test.
  ASSERT_EQ(TPreferencesDialog::InstanceOrNull(), nullptr);
  mpApp->ShowPreferences();
  TPreferencesDialog* dialog = TPreferencesDialog::InstanceOrNull();
  ASSERT_NE(dialog, nullptr);
  // The theme, GUI, file and keyboard pages.
  std::vector<std::string> names;
  for (int page = 0; page < dialog->PageCount(); ++page) {
    names.push_back(Utf8(dialog->Page(page).SidebarName()));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Theme", "GUI", "Files", "Keys"}));
  // A second call must keep the open dialog and not put another in its place.
  mpApp->ShowPreferences();
  EXPECT_EQ(TPreferencesDialog::InstanceOrNull(), dialog);
}

// Stands outside the fixture because it has to watch the application being made.
TEST(PlexaPluginAppStartTest, ItsStartMakesTheToolkitsDialogTheInstancesMessageBox) {
  TSystemGlobals* globals = TSystemGlobals::Instance();
  ASSERT_NE(globals, nullptr);
  const TScopedThreadRole gui(kThreadRoleGui);
  // Cleared first, so that the hook found afterwards can only come from making the application.
  SetMessageBoxHook(nullptr);
  TPtr<TPlexaPluginApp> app(new TPlexaPluginApp());
  EXPECT_EQ(globals->mpMessageBoxHook, &ShowMessageDialog);
  app = nullptr;
  // Runs the commands that are still queued once the application is gone, while this thread still
  // has the GUI role.
  TThreadCommunicator::Instance()->ProcessCommands();
}

// The user library's listings and the devices' preset listings are listed
// again after the application comes back.
TEST_F(PlexaAppTest, AnActivationMarksThePresetListingsDirty) {
  TDirectory key = UserPresetLibraryPath();
  key.Descend(TString(u"Modulation Sets"));
  TList<TPresetFileCache::TPresetInfo> none;
  // The listing itself is not used: asking for it puts the folder into the cache, and from then on
  // it counts as up to date.
  TPresetFileCache::Instance()->PresetInfos(key, TList<TPresetLibrary>(), TStringList(), none);
  ASSERT_FALSE(TPresetFileCache::Instance()->IsDirty(key));
  TApplicationEventQueue::Instance()->SendEvent(new TAppDeactivatedEvent());
  // Leaving the application changes nothing; the listing becomes dirty on the return, when files
  // may have changed meanwhile. Both effects are there as soon as SendEvent returns, as nothing is
  // pumped in between.
  EXPECT_FALSE(TPresetFileCache::Instance()->IsDirty(key));
  TApplicationEventQueue::Instance()->SendEvent(new TAppActivatedEvent());
  EXPECT_TRUE(TPresetFileCache::Instance()->IsDirty(key));
}

// Without a shown main window the automatic check waits.
TEST_F(PlexaAppTest, TheUpdateCheckWaitsForAShownMainWindow) {
  // Whether the check ran is kept for the whole process, so an earlier test could have set it.
  TPlexaApp::ResetAutomaticUpdateCheck();
  mpApp->OnIdle();
  const TPtr<TWindow> hidden(new TWindow(nullptr, kMainWindowKind));
  mpApp->SetMainWindow(hidden.Get());
  // The first idle call had no main window, this one has a window that was not shown. Neither may
  // start the check, and the one test below covers both.
  mpApp->OnIdle();
  EXPECT_FALSE(TPlexaApp::AutomaticUpdateCheckRan());
  mpApp->SetMainWindow(nullptr);
}

}  // namespace

}  // namespace velmora
