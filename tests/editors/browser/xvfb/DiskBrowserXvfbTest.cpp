#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "editors/browser/BrowserTestSupport.h"
#include "editors/browser/DiskBrowserKeyBindings.h"
#include "gui/platform/fonts/FontEngine.h"
#include "gui/platform/windows/WindowServices.h"
#include "gui/views/xvfb/ViewsXvfbTestSupport.h"

// Last: the X headers define common words as macros.
#include <X11/keysym.h>

namespace velmora {

namespace {

using BrowserTest::MakeFolders;
using BrowserTest::TBrowserMessages;
using BrowserTest::TTestDiskBrowser;
using VelmoraTest::Utf8;
using ViewsXvfbTest::TBodyWindowFixture;

// A browser of 400 x 240 in a window of its size, with the Disk Browser
// keys in the window's registry, on a folder of the test's own.
class DiskBrowserXvfbTest : public TBodyWindowFixture {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "no X display";
    mSkin.emplace();
    TFontEngine::CreateInstance();
    mBase = VelmoraTest::CurrentTestFolder("browser-xvfb-");
    MakeFolders(mBase, {"fav/sub", "other"});
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
      ASSERT_TRUE(VelmoraTest::WriteFileText(mBase + name, ""));
    }
    OpenWindow(TSurfaceSize{400, 240});
    SetWindowKeyBindingsCreator([] { return TPtr<TWindowKeyBindings>(new TKeyboardBindings()); });
    mpWindow->ResetKeyBindings();
    SetWindowKeyBindingsCreator(nullptr);
    auto* bindings = dynamic_cast<TKeyboardBindings*>(mpWindow->KeyBindings());
    ASSERT_NE(bindings, nullptr);
    RegisterDiskBrowserKeyBindings(*bindings, &typeid(TTestDiskBrowser));
    mpBrowser = new TTestDiskBrowser();
    mpBrowser->mpList->SetListingMode(TFileListRootNode::kFilesOnly);
    mpBrowser->SetSize(400, 240);
    mpFrame->AddChild(mpBrowser);
    ASSERT_TRUE(mpBrowser->mpTree->Rebuild(
        *TPtr<TNodeListPreset>(new TNodeListPreset(nullptr, BrowserTest::Folder(mBase).Path()))));
    ASSERT_TRUE(ShowWindow());
    ASSERT_TRUE(WaitUntil([&] { return mpWindow->HasSystemFocus(); }));
    Pump();
  }
  void TearDown() override {
    ReleaseMouseCapture(0, 0, 0);
    mpBrowser.Reset();
    mpFrame.Reset();
    mpWindow.Reset();
    mRoots.clear();
    TFontEngine::DestroyInstance();
    mSkin.reset();
  }

  std::string Selected(const TNodeListView& list) const {
    std::string rows;
    for (int32_t row = 0; row < list.ItemCount(); ++row) {
      if (list.IsSelected(row)) rows += Utf8(list.NodeAtRow(row)->Name()) + " ";
    }
    return rows;
  }
  bool SelectedIs(const TNodeListView& list, const std::string& rows) {
    return WaitUntil([&] { return Pump() || Selected(list) == rows; });
  }
  TPoint ListRowPoint(int32_t row) const {
    const TRect rect = mpBrowser->mpList->RowRect(row);
    return TPoint{rect.mX + 30, rect.mY + rect.mHeight / 2};
  }

  std::string mBase;
  TPtr<TTestDiskBrowser> mpBrowser;
};

TEST_F(DiskBrowserXvfbTest, ShiftDownExtendsInTheListAndTabTogglesTheLists) {
  TFileListView& list = *mpBrowser->mpList;
  TDirectoryListView& tree = *mpBrowser->mpTree;
  Click(ListRowPoint(0));
  ASSERT_TRUE(SelectedIs(list, "a.wav "));
  ASSERT_TRUE(HasKeyboardFocus(&list));
  Stroke(XK_Down, XK_Shift_L);
  EXPECT_TRUE(SelectedIs(list, "a.wav b.wav ")) << Selected(list);
  Screenshot("browser-list-extended");

  Stroke(XK_Tab);
  EXPECT_TRUE(WaitUntil([&] { return Pump() || HasKeyboardFocus(&tree); }));
  const std::string before = Selected(tree);
  Stroke(XK_Down, XK_Shift_L);
  EXPECT_TRUE(WaitUntil([&] { return Pump() || Selected(tree) != before; }));
  EXPECT_EQ(Selected(tree).find(' '), Selected(tree).size() - 1) << "one row: " << Selected(tree);

  Stroke(XK_Tab, XK_Shift_L);
  EXPECT_TRUE(WaitUntil([&] { return Pump() || HasKeyboardFocus(&list); }));
}

TEST_F(DiskBrowserXvfbTest, ControlThreeOnARemovedPresetFolderWarns) {
  TBrowserMessages messages;
  ASSERT_TRUE(mpBrowser->mpTree->Rebuild(*TPtr<TNodeListPreset>(
      new TNodeListPreset(nullptr, BrowserTest::Folder(mBase + "fav/").Path()))));
  Click(TPoint{20, 8});
  ASSERT_TRUE(WaitUntil([&] { return Pump() || mpBrowser->HoldsKeyboardFocus(); }));
  mpBrowser->StoreFolderPreset(2);
  std::filesystem::remove_all(mBase + "fav");
  Stroke(XK_3, XK_Control_L);
  const std::string warning = "warning: Cannot restore preset '3': The folder '" + mBase +
                              "fav/' no longer exists, or is currently not accessible.";
  EXPECT_TRUE(WaitUntil([&] {
    return Pump() || (!messages.mMessages.empty() && messages.mMessages.back() == warning);
  })) << (messages.mMessages.empty() ? std::string() : messages.mMessages.back());
}

}  // namespace

}  // namespace velmora
