#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/browser/BrowserFixture.h"
#include "editors/browser/BrowserToolbars.h"
#include "editors/browser/DiskBrowserModule.h"
#include "editors/browser/OpenFileDialog.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/TextField.h"
#include "gui/views/TextView.h"
#include "gui/views/ViewPair.h"

namespace velmora {

namespace {

using BrowserTest::BrowserFixture;
using BrowserTest::TBrowserMessages;
using VelmoraTest::Text;
using VelmoraTest::Utf8;

TStringList Types(std::initializer_list<const char*> types) {
  TStringList list;
  for (const char* type : types) list.Append(Text(type));
  return list;
}

// Dialogs in the test platform's windows, on a folder of the test's own
// with two instruments, a sample and a sub-folder.
class OpenFileDialogTest : public BrowserFixture {
 protected:
  OpenFileDialogTest() {
    ClearRememberedDialogFolders();
    SetLastOpenFileDialogListing(TOpenFileDialogListing());
    BrowserTest::MakeFolders(mBase, {"sub", "other"});
    MakeFiles({"a.xvmi", "b.xvmt", "c.wav"});
  }
  ~OpenFileDialogTest() override {
    for (const TPtr<TOpenFileDialog>& dialog : mDialogs) {
      if (dialog->HasHandle()) dialog->Destroy();
    }
    mDialogs.clear();
    ClearRememberedDialogFolders();
  }

  TOpenFileDialog& Open(TOpenFileDialog::TMode mode, const TStringList& types,
                        const TDirectory& start, const char* name = "", bool multiple = false) {
    mDialogs.emplace_back(new TOpenFileDialog(mode, types, start, Text(name), Text("Title"),
                                              multiple));
    return *mDialogs.back();
  }
  std::string Rows(const TOpenFileDialog& dialog) const {
    std::string rows;
    const TFileListView& list = *dialog.FileList();
    for (int32_t row = 0; row < list.ItemCount(); ++row) {
      rows += (rows.empty() ? "" : " ") + Utf8(list.NodeAtRow(row)->Name());
    }
    return rows;
  }
  static std::string Paths(const TStringList& paths) {
    std::string text;
    for (const TString& path : paths) text += (text.empty() ? "" : " ") + Utf8(path);
    return text;
  }
  int32_t RowOf(const TOpenFileDialog& dialog, const char* name) const {
    const TFileListView& list = *dialog.FileList();
    for (int32_t row = 0; row < list.ItemCount(); ++row) {
      if (Utf8(list.NodeAtRow(row)->Name()) == name) return row;
    }
    ADD_FAILURE() << "no row " << name;
    return -1;
  }

  std::vector<TPtr<TOpenFileDialog>> mDialogs;
};

TEST_F(OpenFileDialogTest, TheStartFolderIsTheGivenOneThenTheRememberedOneThenHome) {
  const TStringList types = Types({"*.xvmi"});
  const TDirectory home = TDirectory::UserHome();
  EXPECT_EQ(Open(TOpenFileDialog::kOpenFiles, types, BaseFolder("sub/")).Directory().Value(),
            BaseFolder("sub/"));
  EXPECT_EQ(Open(TOpenFileDialog::kOpenFiles, types, BaseFolder("gone/")).Directory().Value(),
            home);
  EXPECT_EQ(Open(TOpenFileDialog::kOpenFiles, types, TDirectory()).Directory().Value(), home);

  // Confirmed in "other": the next dialog without a start folder opens there.
  TOpenFileDialog& first = Open(TOpenFileDialog::kOpenFiles, types, BaseFolder("other/"), "x");
  first.OkAction();
  EXPECT_EQ(Utf8(RememberedDialogFolder(types)), mBase + "other/");
  EXPECT_EQ(Open(TOpenFileDialog::kOpenFiles, types, TDirectory()).Directory().Value(),
            BaseFolder("other/"));
  // A remembered folder that is gone gives home.
  std::filesystem::remove_all(mBase + "other");
  EXPECT_EQ(Open(TOpenFileDialog::kOpenFiles, types, TDirectory()).Directory().Value(), home);
}

TEST_F(OpenFileDialogTest, RememberedFoldersAreKeptPerOrderedTypesAndOnlyByOk) {
  const TStringList ab = Types({"*.a", "*.b"});
  TOpenFileDialog& cancelled = Open(TOpenFileDialog::kOpenFiles, ab, BaseFolder("sub/"), "x");
  cancelled.CancelAction();
  EXPECT_TRUE(cancelled.IsCanceled());
  EXPECT_EQ(Utf8(RememberedDialogFolder(ab)), "");

  Open(TOpenFileDialog::kOpenFiles, ab, BaseFolder("sub/"), "x").OkAction();
  // The second confirmed elsewhere: the third still starts where the first
  // was confirmed.
  Open(TOpenFileDialog::kOpenFiles, ab, BaseFolder("other/"), "x").OkAction();
  EXPECT_EQ(Open(TOpenFileDialog::kOpenFiles, ab, TDirectory()).Directory().Value(),
            BaseFolder("sub/"));
  for (const TStringList& other : {Types({"*.b", "*.a"}), Types({"*.A", "*.b"})}) {
    EXPECT_EQ(Utf8(RememberedDialogFolder(other)), "") << Utf8(JoinWithSemicolons(other));
  }
  // The end of the process's last instance forgets them.
  DiskBrowserModuleExit();
  EXPECT_EQ(Utf8(RememberedDialogFolder(ab)), "");
}

}  // namespace

}  // namespace velmora
