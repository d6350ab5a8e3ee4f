#include "editors/plugin_views/ImportDialogWindows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PlexaViewsTestSupport.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/platform/events/KeyboardKey.h"
#include "gui/views/Button.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

// The song's views window parents the dialogs; the file handler's presenter
// is these windows while a test runs.
class ImportDialogWindowsTest : public PlexaViewsTest {
 protected:
  ImportDialogWindowsTest() {
    mRig.mpPlatform->mpMainWindow = mpWindow.Get();
    mpWindow->Show(false, false);
    InstallImportDialogWindows(true);
  }
  ~ImportDialogWindowsTest() override {
    InstallImportDialogWindows(false);
    mpWindow->CloseChildWindowsOfKind(kModelessDialogKind);
    mRig.mpPlatform->mpMainWindow = nullptr;
  }
  TImportDialogWindow* OpenWindow() const {
    for (const TPtr<TWindow>& child : mpWindow->ChildWindows()) {
      if (auto* window = dynamic_cast<TImportDialogWindow*>(child.Get()); window && child->HasHandle()) {
        return window;
      }
    }
    return nullptr;
  }
  TPtr<TImportDialog> NewDialog(int kind) const {
    const TDirectory folder(Text(mFolder));
    switch (kind) {
      case 0: return TPtr<TImportDialog>(new TWavImportDialog(folder, Text("missing.wav")));
      case 1: return TPtr<TImportDialog>(new TRawImportDialog(folder, Text("missing.raw")));
      default: return TPtr<TImportDialog>(new TDeviceChainImportDialog(folder, Text("missing.xvmt"), true));
    }
  }
};

// Each dialog with a panel gets its window: its title, the panel, "Use as
// default" and the two 80 x 22 buttons; l, c, Return and Escape close it,
// loading or cancelling.
TEST_F(ImportDialogWindowsTest, EachDialogShowsItsPanelAndClosesByItsKeys) {
  const char* const titles[] = {"Audio file Import Options", "Raw Audio file Import Options",
                                "Device Chain Import Options"};
  struct TKey {
    TKeyboardKey mKey;
    const char* mName;
  };
  const TKey keys[] = {{TKeyboardKey::ForCharacter(u'l', kKeyModifierNone), "l"},
                       {TKeyboardKey::ForCharacter(u'c', kKeyModifierNone), "c"},
                       {TKeyboardKey(kKeyCodeReturn, kKeyModifierNone), "Return"},
                       {TKeyboardKey(kKeyCodeEscape, kKeyModifierNone), "Escape"}};
  for (int kind = 0; kind < 3; ++kind) {
    for (const TKey& key : keys) {
      SCOPED_TRACE(std::string(titles[kind]) + " " + key.mName);
      const TPtr<TImportDialog> dialog = NewDialog(kind);
      PresentImportDialog(dialog);
      TImportDialogWindow* window = OpenWindow();
      ASSERT_NE(window, nullptr);
      EXPECT_EQ(Utf8(dialog->Caption()), titles[kind]);
      EXPECT_EQ(Utf8(window->SubTitle()), titles[kind]);
      EXPECT_EQ(window->LoadButton().Size(), (TSurfaceSize{80, 22}));
      EXPECT_EQ(window->CancelButton().Size(), (TSurfaceSize{80, 22}));
      EXPECT_EQ(Utf8(window->LoadButton().Caption()), "Load");
      EXPECT_EQ(Utf8(window->CancelButton().Caption()), "Cancel");
      EXPECT_TRUE(window->UseAsDefaultSwitch().IsVisible());
      if (key.mName[0] == 'l') {
        const TMemorySurface* surface = mRig.Draw(window);
        ASSERT_NE(surface, nullptr);
        EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "plexa-views-screenshots",
                                               "import-dialog-" + std::to_string(kind))
                         .empty());
      }
      Stroke(window, key.mKey);
      EXPECT_TRUE(dialog->IsClosed());
      EXPECT_EQ(OpenWindow(), nullptr);
    }
  }
}

// "Use as default" off keeps the stored defaults; on, Load stores the
// dialog's options. Cancel stores nothing.
TEST_F(ImportDialogWindowsTest, LoadStoresTheOptionsOnlyAsDefaultsWhenAsked) {
  TVelmoraSongViewsPrefs& prefs = *TVelmoraSongViewsPrefs::Instance();
  const bool stored = prefs.mpWavImportPrefs->mImportLoops.Value();
  for (const int variant : {0, 1, 2}) {
    SCOPED_TRACE(variant);
    const TPtr<TWavImportDialog> dialog(new TWavImportDialog(TDirectory(Text(mFolder)), Text("missing.wav")));
    PresentImportDialog(TPtr<TImportDialog>(dialog.Get()));
    TImportDialogWindow* window = OpenWindow();
    ASSERT_NE(window, nullptr);
    dialog->Options().mImportLoops = !stored;
    dialog->mUseAsDefault = variant == 1;
    mRig.Draw(window);
    ClickIn(window, variant == 2 ? static_cast<TView&>(window->CancelButton())
                                 : static_cast<TView&>(window->LoadButton()));
    EXPECT_TRUE(dialog->IsClosed());
    EXPECT_EQ(prefs.mpWavImportPrefs->mImportLoops.Value(), variant == 1 ? !stored : stored);
    prefs.mpWavImportPrefs->mImportLoops = stored;
  }
}

// Without a panel (MIDI) or a parent window the dialog is cancelled.
TEST_F(ImportDialogWindowsTest, ADialogWithoutPanelOrParentIsCancelled) {
  const TPtr<TImportDialog> midi(new TMidiImportDialog(TDirectory(Text(mFolder)), Text("song.mid")));
  PresentImportDialog(midi);
  EXPECT_TRUE(midi->IsClosed());
  mRig.mpPlatform->mpMainWindow = nullptr;
  const TPtr<TImportDialog> wav = NewDialog(0);
  PresentImportDialog(wav);
  EXPECT_TRUE(wav->IsClosed());
  EXPECT_EQ(OpenWindow(), nullptr);
}

}  // namespace

}  // namespace velmora
