#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "editors/browser/DiskBrowserView.h"
#include "files/ContentLibraries.h"
#include "files/ContentLibraryTestSupport.h"
#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/application/ApplicationEvents.h"
#include "foundation/application/TimerDispatcher.h"
#include "foundation/threads/ThreadCommunicator.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/support/ScriptedMessages.h"
#include "gui/views/Button.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"
#include "gui/widgets/ProgressDialog.h"
#include "model/devices/presets/PresetLibraries.h"
#include "plugin_shell/framework/ApplicationPreferences.h"
#include "plugin_shell/song_views/VelmoraSongViewsApp.h"
#include "support/TestEnvironment.h"
#include "support/TestText.h"

// Last: the X headers define common words as macros.
#include <X11/Xlib.h>

namespace velmora {

namespace {

namespace fs = std::filesystem;
using ViewsXvfbTest::TThemedWindowFixture;

// Runs the check at the start of every frame, the modal loop's too.
class TFrameWatch : public TApplicationEventListener {
 public:
  explicit TFrameWatch(std::function<void()> check) : mCheck(std::move(check)) {}
  bool HandleApplicationEvent(const TApplicationEvent& event) override {
    if (IsEventOf<TBeginOfNewFrameEvent>(event)) mCheck();
    // Passes every event on: the windows after it take the clicks.
    return true;
  }

 private:
  std::function<void()> mCheck;
};

// The dialog's thread holds a quarter through the bundle until the test
// lets it go or the user pressed Cancel (at most ten seconds), so that the
// dialog is surely on the screen meanwhile.
std::atomic<TProgressDialog*> gHeldDialog{nullptr};
std::atomic<bool> gQuarterReached{false};
std::atomic<bool> gReleased{false};

void HoldAtAQuarter(float progress) {
  if (progress < 0.25f || gQuarterReached.exchange(true)) return;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < end && !gReleased.load()) {
    const TProgressDialog* dialog = gHeldDialog.load();
    if (dialog && dialog->IsCancelled()) return;
    std::this_thread::yield();
  }
}

// The song views' application and a window in the theme that takes file
// drops; the installed libraries live below the test's folder. The test's
// X connection plays the file manager the bundle is dragged from.
class LibraryDropXvfbTest : public TThemedWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mFolder = VelmoraTest::CurrentTestFolder();
    gHeldDialog = nullptr;
    gQuarterReached = false;
    gReleased = false;
    // The dialog's bar follows the progress on its timer.
    TTimerDispatcher::Create(false);
    RegisterKeyBindingClasses();
    TGraphPortPrefs::Create(false);
    mpApp = new TVelmoraSongViewsApp();
    TStringList arguments;
    arguments.Append(VelmoraTest::Text("program"));
    ASSERT_TRUE(mpApp->InitializeApplication(arguments));
    mSavedInstalled = InstalledPresetLibrariesPath().Path();
    SetInstalledLibrariesFolder(VelmoraTest::Text(mFolder + "Installed/"));
    RescanContentLibraries();
    OpenThemedWindow(TSurfaceSize{320, 200}, nullptr, true);
    mShotPrefix = "library-drop-";
    ASSERT_TRUE(ShowWindow());
    mSource.emplace(*this);
  }
  void TearDown() override {
    if (!HasDisplay()) return;
    mSource.reset();
    CloseThemedWindow();
    SetInstalledLibrariesFolder(mSavedInstalled);
    RescanContentLibraries();
    mpApp = nullptr;
    TApplicationPreferences::Destroy();
    TGraphPortPrefs::Destroy();
    TTimerDispatcher::Destroy();
    SetContentLibraryProgressHook(nullptr);
    fs::remove(VelmoraTest::Utf8(TApplicationPreferences::FilePath()));
    fs::remove(VelmoraTest::Utf8(TKeyboardBindings::FilePath()));
  }

  // A bundle made by zip of its manifest and `count` presets.
  std::string MakeBundle(const std::string& name, const std::string& id, int count) {
    std::vector<std::string> presets;
    for (int i = 0; i < count; ++i) {
      presets.push_back("Modulation Sets/S" + std::to_string(i) + ".xvmo");
    }
    return ContentLibraryTest::MakeZipBundle(mFolder, name, id, presets);
  }

  // The whole drag of the files onto the window's middle, then the frames
  // the application runs after the drop (the installation among them).
  void DropFiles(const std::vector<std::string>& paths) {
    std::string uris;
    for (const std::string& path : paths) uris += "file://" + path + "\r\n";
    const unsigned long target = HandleOf(mpWindow.Get());
    mSource->Send(target, "XdndEnter", 5L << 24, static_cast<long>(AtomNamed("text/uri-list")));
    ASSERT_TRUE(mSource->ServeList(uris));
    mSource->Send(target, "XdndPosition", 0, ((mOrigin.mX + 160) << 16) | (mOrigin.mY + 100),
                  CurrentTime, static_cast<long>(AtomNamed("XdndActionCopy")));
    mSource->Send(target, "XdndDrop", 0, CurrentTime);
    ASSERT_TRUE(mSource->ServeList(uris));
    Settle();
    for (int pass = 0; pass < 3; ++pass) TThreadCommunicator::Instance()->ProcessCommands();
  }
  // Mapped on the screen, asked without handling any event.
  bool IsMapped(const TWindow* window) const {
    XWindowAttributes attributes{};
    return window->HasHandle() &&
           XGetWindowAttributes(XDisplay(), HandleOf(window), &attributes) &&
           attributes.map_state == IsViewable;
  }
  static const TButton* FindButton(const TView* view, const TString& caption) {
    if (!view) return nullptr;
    if (const auto* button = dynamic_cast<const TButton*>(view);
        button && button->Caption() == caption) {
      return button;
    }
    for (const TPtr<TView>& child : view->Children()) {
      if (const TButton* found = FindButton(child.Get(), caption)) return found;
    }
    return nullptr;
  }
  std::string mFolder;
  TString mSavedInstalled;
  SkinRig::TImageFilePort mPort;
  TPtr<TVelmoraSongViewsApp> mpApp;
  std::optional<X11Test::TXdndSource> mSource;
};

TEST_F(LibraryDropXvfbTest, ADroppedZipBundleInstallsBehindTheDialogAndIsListed) {
  const std::string bundle = MakeBundle("drums.xvml", "acme.drums.one", 40);
  SetContentLibraryProgressHook(&HoldAtAQuarter);
  std::string shownStatus;
  TFrameWatch watch([&] {
    TProgressDialog* dialog = TProgressDialog::Instance();
    if (gReleased.load() || !dialog || !gQuarterReached.load() || !IsMapped(dialog)) return;
    shownStatus = VelmoraTest::Utf8(dialog->StatusText());
    ViewsXvfbTest::WindowScreenshot(*dialog, "library-drop-progress-dialog");
    gReleased = true;
  });
  DropFiles({bundle});
  SetContentLibraryProgressHook(nullptr);
  EXPECT_EQ(shownStatus, "Installing drums.xvml'");
  EXPECT_EQ(ContentLibraryTest::InstalledIds(), std::vector<std::string>{"acme.drums.one"});
  EXPECT_TRUE(fs::exists(mFolder + "Installed/acme.drums.one/Modulation Sets/S39.xvmo"));
  EXPECT_EQ(mpApp->InstallIndex(), -1);
  EXPECT_EQ(TProgressDialog::Instance(), nullptr);
  Screenshot("installed");
}

TEST_F(LibraryDropXvfbTest, CancelDuringALargeBundleLeavesNoLibraryHalfInstalled) {
  const std::string large = MakeBundle("large.xvml", "acme.large.one", 120);
  const std::string next = MakeBundle("next.xvml", "acme.next.one", 2);
  SetContentLibraryProgressHook(&HoldAtAQuarter);
  // One step a frame, so that the modal loop handles each: the pointer
  // onto Cancel, the press, the release; again while the click did not
  // cancel (the first may only activate the dialog's window).
  int step = 0;
  bool clicked = false;
  TFrameWatch watch([&] {
    TProgressDialog* dialog = TProgressDialog::Instance();
    if (!dialog || !gQuarterReached.load() || dialog->IsCancelled() || !IsMapped(dialog)) return;
    const TButton* cancel = FindButton(dialog->MainFrameView(), TString(u"Cancel"));
    if (!cancel || !cancel->IsEnabled() || step >= 40) return;
    if (!gHeldDialog.load()) {
      gHeldDialog = dialog;
      ViewsXvfbTest::WindowScreenshot(*dialog, "library-drop-progress-dialog-quarter");
    }
    const TPoint origin = ScreenOriginOf(dialog);
    const TRect button = cancel->AbsoluteRect();
    switch (step++ % 4) {
      case 0:
        MovePointer(origin.mX + button.mX + button.mWidth / 2,
                    origin.mY + button.mY + button.mHeight / 2);
        break;
      case 1: Button(1, true); break;
      case 2:
        Button(1, false);
        clicked = true;
        break;
      default: break;
    }
  });
  DropFiles({large, next});
  SetContentLibraryProgressHook(nullptr);
  TThreadCommunicator::Instance()->ProcessCommands();

  EXPECT_TRUE(clicked);
  ASSERT_NE(gHeldDialog.load(), nullptr);
  EXPECT_FALSE(fs::exists(mFolder + "Installed/acme.large.one"));
  EXPECT_FALSE(fs::exists(mFolder + "Installed/acme.next.one"));
  EXPECT_TRUE(ContentLibraryTest::InstalledIds().empty());
  EXPECT_EQ(mpApp->InstallIndex(), -1);
  EXPECT_TRUE(mpApp->InstallQueue().IsEmpty());
  gHeldDialog = nullptr;
}

// The window's disk browser, noting the files it was handed.
class TNotingBrowser : public TDiskBrowserView {
 public:
  TFileListView* FileListView() const override { return nullptr; }
  TDirectoryListView* DirectoryListView() const override { return nullptr; }
  void LoadFiles(const TStringList& paths, bool /*optionsFromControl*/, bool /*withOptions*/) override {
    for (const TString& path : paths) mLoaded.push_back(VelmoraTest::Utf8(ExtractFileName(path)));
  }
  std::vector<std::string> mLoaded;
};

// An installed library dropped again with a WAV from the other client: Yes
// installs it and loads nothing else, No skips it and the WAV goes to the
// browser, Cancel does neither.
TEST_F(LibraryDropXvfbTest, AnInstalledLibraryAndAWavTakeTheAnswersRoad) {
  const std::string bundle = MakeBundle("keys.xvml", "acme.keys.one", 2);
  DropFiles({bundle});
  ASSERT_EQ(ContentLibraryTest::InstalledIds(), std::vector<std::string>{"acme.keys.one"});
  const std::string wav = mFolder + "Kick.wav";
  VelmoraTest::WriteFileText(wav, "RIFF");
  const std::string marker = mFolder + "Installed/acme.keys.one/marker";
  const TPtr<TNotingBrowser> browser(new TNotingBrowser());
  const struct {
    const char* mAnswer;
    bool mReplaced;
    std::vector<std::string> mLoaded;
  } cases[] = {{"Yes", true, {}}, {"No", false, {"Kick.wav"}}, {"Cancel", false, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mAnswer);
    VelmoraTest::WriteFileText(marker, "kept");
    browser->mLoaded.clear();
    ViewTest::TScriptedMessages messages;
    messages.mAnswers = {c.mAnswer};
    DropFiles({bundle, wav});
    const std::vector<std::string> shown = messages.Take();
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown[0].find("The library 'acme.keys.one' is already installed."), std::string::npos)
        << shown[0];
    EXPECT_EQ(!fs::exists(marker), c.mReplaced);
    EXPECT_EQ(browser->mLoaded, c.mLoaded);
  }
  EXPECT_EQ(ContentLibraryTest::InstalledIds(), std::vector<std::string>{"acme.keys.one"});
  // A false bundle gives its error; the WAV beside it still loads.
  const std::string fake = mFolder + "fake.xvml";
  VelmoraTest::WriteFileText(fake, "no zip at all");
  browser->mLoaded.clear();
  ViewTest::TScriptedMessages messages;
  DropFiles({fake, wav});
  const std::vector<std::string> shown = messages.Take();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind("error: Library installation: ", 0), 0u) << shown[0];
  const std::string failed = "\n\nLibrary installation failed.";
  ASSERT_GT(shown[0].size(), failed.size());
  EXPECT_EQ(shown[0].substr(shown[0].size() - failed.size()), failed);
  EXPECT_EQ(browser->mLoaded, std::vector<std::string>{"Kick.wav"});
}

}  // namespace

}  // namespace velmora
