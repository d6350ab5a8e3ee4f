#include "editors/browser/FileListView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "editors/browser/BrowserTestSupport.h"
#include "editors/browser/DiskBrowserKeyBindings.h"
#include "editors/browser/FileListTestSupport.h"
#include "foundation/application/TimerDispatcher.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/system/Messages.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/skins/SkinTestSupport.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/ContextMenuTestSupport.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/widgets/DragImages.h"
#include "support/AllocationCounter.h"
#include "support/FilePermissions.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using ControlsTest::TScopedFonts;

// A browser that notes what the list asks of it.
class TRecordingBrowser : public TFileListBrowser {
 public:
  void LoadFiles(const TStringList& paths, bool optionsFromControl, bool withOptions) override {
    mLog.push_back("load " + std::string(TPathBytes(paths[0]).CStr()) + " " +
                   std::to_string(paths.Count()) + (optionsFromControl ? " ctrl" : "") +
                   (withOptions ? " options" : ""));
  }
  void FileSelected(const TDirectory& /*folder*/, const TString& name, bool explicitly) override {
    mLog.push_back("selected " + std::string(TPathBytes(name).CStr()) +
                   (explicitly ? " explicit" : "") + " at " + std::to_string(*mpNow));
  }
  // Wave files get the audio-file row.
  TPtr<TFileListViewNode> CreateFileNode(const TString& folder,
                                         const TPtr<TFileProperties>& entry) override {
    if (ExtractFileExtension(entry->mName).EqualsNoCase(u"wav")) {
      return TPtr<TFileListViewNode>(new TAudioFileNode(folder, entry));
    }
    return TFileListBrowser::CreateFileNode(folder, entry);
  }
  void PrehearIdle() override { ++mIdleCalls; }
  void StopPrehearing() override { ++mStops; }
  bool ShowSize() const override { return mShowSize; }
  bool ShowModificationDate() const override { return mShowDate; }

  std::vector<std::string> mLog;
  const uint64_t* mpNow = nullptr;
  int mIdleCalls = 0;
  int mStops = 0;
  bool mShowSize = false;
  bool mShowDate = false;
};

uint64_t sFileListNow = 0;
uint64_t FileListNow() { return sFileListNow; }

std::vector<std::string> sMessages;
void RecordMessage(void* /*owner*/, const TString& text, TMessageKind kind) {
  sMessages.push_back(std::to_string(int(kind)) + " " + TPathBytes(text).CStr());
}
TString sAnswer;
TString AnswerBox(TMessageKind kind, const TString& text, const TString& caption,
                  const TStringList& /*buttons*/, const TString& /*icon*/) {
  sMessages.push_back(std::to_string(int(kind)) + " " + TPathBytes(caption).CStr() + ": " +
                      TPathBytes(text).CStr());
  return sAnswer;
}

// A file list of 300 x 200 in a 320 x 240 window, on a test clock, over a
// folder of its own.
class FileListViewTest : public ControlsFixture {
 protected:
  FileListViewTest() {
    sFileListNow = 1000;
    TGuiEventTarget::SetClock(&FileListNow);
    mBrowser.mpNow = &sFileListNow;
    mpWindow->Impl()->SetClientSize(TSurfaceSize{320, 240});
    mpFrame->SetSize(320, 240);
    mpView = new TFileListView(&mBrowser);
    Place(mpView, TRect{10, 10, 300, 200});
    sMessages.clear();
    sAnswer = TString(u"Yes");
    SetStatusViewMessagePresenter(this, &RecordMessage);
    SetMessageBoxHook(&AnswerBox);
  }
  ~FileListViewTest() override {
    SetMessageBoxHook(nullptr);
    ClearStatusViewMessagePresenter(this, &RecordMessage);
    mpView = nullptr;
    mpFrame = nullptr;
    mpWindow = nullptr;
  }
  static void SetUpTestSuite() {
    ControlsFixture::SetUpTestSuite();
    setenv("XDG_DATA_HOME", VelmoraTest::MakeTempFolder("filelist-data-home").c_str(), 1);
  }

  void List(const TStringList& filters = Patterns({u"*.*"}), bool showAll = false) {
    mpView->SetListing(filters, TStringList(), showAll, kSortAlphabetic, false);
    mpView->SetDirectory(mFolder.Folder());
  }
  // Advances the clock in timer steps.
  void Run(uint64_t ms) {
    for (uint64_t t = 0; t < ms; t += TFileListView::kTimerMs) {
      sFileListNow += TFileListView::kTimerMs;
      mpView->OnTimer();
    }
  }
  // Whether an entry of the Recycle Bin (below XDG_DATA_HOME) came from the
  // path.
  static bool TrashedFrom(const std::string& path) {
    const std::filesystem::path info = std::filesystem::path(std::getenv("XDG_DATA_HOME")) /
                                       "Trash" / "info";
    if (!std::filesystem::is_directory(info)) return false;
    for (const auto& entry : std::filesystem::directory_iterator(info)) {
      std::ifstream file(entry.path());
      for (std::string line; std::getline(file, line);) {
        if (line == "Path=" + path) return true;
      }
    }
    return false;
  }
  int32_t RowY(int32_t row) const { return mpView->RowRect(row).mY + 5; }
  int32_t RowX() const { return mpView->AbsoluteOrigin().mX + 30; }
  void Click(int32_t row, int32_t flags = 0) {
    Mouse(RowX(), RowY(row), kMouseLeftDown, flags);
    Mouse(RowX(), RowY(row), kMouseLeftUp, flags);
  }
  std::string Rows() const {
    std::string rows;
    for (int32_t row = 0; row < mpView->ItemCount(); ++row) {
      if (!rows.empty()) rows += " ";
      rows += TPathBytes(mpView->NodeAtRow(row)->Name()).CStr();
      if (mpView->IsSelected(row)) rows += "*";
    }
    return rows;
  }

  TScopedFonts mFonts;
  TFileListFixtureFolder mFolder;
  TRecordingBrowser mBrowser;
  TPtr<TFileListView> mpView;
};

TEST_F(FileListViewTest, ColumnsGiveWayToTheName) {
  mBrowser.mShowSize = true;
  mBrowser.mShowDate = true;
  const int32_t width = mpView->RowWidth() - 2;
  const int32_t size = mpView->SizeColumnWidth();
  const int32_t date = mpView->DateColumnWidth();
  EXPECT_GE(size, 64);
  EXPECT_GE(date, 64);
  const struct {
    bool mSize;
    bool mDate;
    int32_t mX;
    int32_t mKeptSize;
    int32_t mKeptDate;
  } cases[] = {
      {true, true, width - size - date - 21, size, date},
      {true, true, width - size - date - 20, size, 0},  // the dates go first
      {true, true, width - size - 21, size, 0},
      {true, true, width - size - 20, 0, 0},
      {false, true, width - date - 21, 0, date},
      {false, true, width - date - 20, 0, 0},
      {false, false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    mBrowser.mShowSize = c.mSize;
    mBrowser.mShowDate = c.mDate;
    const TFileListView::TColumns columns = mpView->ColumnsAt(c.mX);
    EXPECT_EQ(c.mKeptSize, columns.mSize) << c.mX;
    EXPECT_EQ(c.mKeptDate, columns.mDate) << c.mX;
  }
}

TEST_F(FileListViewTest, DrawsSizesDatesDimmedAndCutRows) {
  mFolder.AddFile("Kick 2.wav", 1025, 0);
  mFolder.AddFile("Kick 10.wav", 5000000, 3600);
  mFolder.AddFile("notes.txt", 999 * 1024 + 1, 7200);
  mFolder.AddFile("A sample with a name far too long for its column.wav", 0, 0);
  mFolder.AddFolder("Drums");
  mBrowser.mShowSize = true;
  mBrowser.mShowDate = true;
  mpView->SetListingMode(TFileListRootNode::kFilesAndFolders);
  List(Patterns({u"*.wav"}), true);
  EXPECT_EQ(
      ".. Drums A sample with a name far too long for its column.wav Kick 2.wav Kick 10.wav "
      "notes.txt",
      Rows());
  mpView->SelectIndex(3);
  TMemorySurface* surface = mRig.Draw(mpWindow.Get());
  ASSERT_NE(nullptr, surface);
  const std::string folder = VelmoraTest::TempRoot() + "/browser-screenshots/";
  std::filesystem::create_directories(folder);
  ViewTest::WritePng(folder + "file-list.png", ViewTest::ImageOf(*surface));

  // The text file is outside the filters: dimmed, so its darkest pixel is
  // lighter than a wave file's darkest.
  const auto darkest = [&](int32_t row) {
    int least = 255 * 3;
    const TRect rect = mpView->RowRect(row);
    // The size and date columns, where no icon stands.
    for (int32_t x = rect.mX + rect.mWidth - 140; x < rect.mX + rect.mWidth; ++x) {
      for (int32_t y = rect.mY; y < rect.mY + rect.mHeight; ++y) {
        const TColor c = surface->Pixel(TPoint{x, y});
        least = std::min(least, c.mRed + c.mGreen + c.mBlue);
      }
    }
    return least;
  };
  EXPECT_LT(darkest(4), darkest(5));
  // Folder rows are never dimmed, though "Drums" is no wave file: their
  // names are as dark as a wave file's.
  const auto darkestName = [&](int32_t row) {
    int least = 255 * 3;
    const TRect rect = mpView->RowRect(row);
    for (int32_t x = rect.mX + 20; x < rect.mX + 60; ++x) {
      for (int32_t y = rect.mY; y < rect.mY + rect.mHeight; ++y) {
        const TColor c = surface->Pixel(TPoint{x, y});
        least = std::min(least, c.mRed + c.mGreen + c.mBlue);
      }
    }
    return least;
  };
  EXPECT_EQ(darkestName(1), darkestName(4));
  EXPECT_LT(darkestName(4), darkestName(5));
  // The dimmed text is (3 x text + background) / 4 in each channel: the
  // text as a wave file's darkest pixel, the background the row's most
  // common one.
  const auto extremes = [&](int32_t row, TColor& darkestColor, TColor& commonColor) {
    std::map<uint32_t, int> counts;
    int least = 255 * 3;
    const TRect rect = mpView->RowRect(row);
    for (int32_t x = rect.mX + rect.mWidth - 140; x < rect.mX + rect.mWidth; ++x) {
      for (int32_t y = rect.mY; y < rect.mY + rect.mHeight; ++y) {
        const TColor c = surface->Pixel(TPoint{x, y});
        ++counts[uint32_t(c.mRed << 16 | c.mGreen << 8 | c.mBlue)];
        if (c.mRed + c.mGreen + c.mBlue < least) {
          least = c.mRed + c.mGreen + c.mBlue;
          darkestColor = c;
        }
      }
    }
    const auto common = std::max_element(counts.begin(), counts.end(), [](auto& l, auto& r) {
      return l.second < r.second;
    });
    commonColor = TColor(int(common->first >> 16), int(common->first >> 8 & 255),
                         int(common->first & 255));
  };
  TColor text, back, dimmed, dimmedBack;
  extremes(4, text, back);
  extremes(5, dimmed, dimmedBack);
  ASSERT_EQ(back.mRed, dimmedBack.mRed);
  EXPECT_EQ(dimmed.mRed, (3 * text.mRed + back.mRed) / 4);
  EXPECT_EQ(dimmed.mGreen, (3 * text.mGreen + back.mGreen) / 4);
  EXPECT_EQ(dimmed.mBlue, (3 * text.mBlue + back.mBlue) / 4);

  // The texts of the rows: the cut name ends in "..", the size and the
  // date stand in their columns.
  const TPtr<SkinRig::TTextSurface> texts = SkinRig::MakeTextSurface(320, 240);
  const auto drawn = [&](int32_t row) {
    texts->mTexts.clear();
    mpView->DrawRow(*texts, 0, row, TColor(0, 0, 0), TColor(255, 255, 255));
    std::vector<std::string> words;
    for (const std::string& text : texts->mTexts) words.push_back(text.substr(text.find(':') + 1));
    return words;
  };
  const std::vector<std::string> cut = drawn(2);
  ASSERT_EQ(3u, cut.size());
  EXPECT_EQ("..", cut[0].substr(cut[0].size() - 2)) << cut[0];
  EXPECT_EQ(0u, std::string("A sample with a name far too long").find(cut[0].substr(0, cut[0].size() - 2)))
      << cut[0];
  EXPECT_EQ("0 KB", cut[1]);
  EXPECT_EQ((std::vector<std::string>{"Kick 10.wav", "4.883 KB", cut[2]}), drawn(4));
  EXPECT_EQ((std::vector<std::string>{"Drums"}), drawn(1)) << "no columns for a folder";

  // The cut name's tooltip is the whole name; a name that fits has none.
  mpFrame->UpdateMouseOver(RowX(), RowY(2), 0);
  Mouse(RowX(), RowY(2), kMouseMove);
  EXPECT_EQ(TString(u"A sample with a name far too long for its column.wav"), mpView->ToolTip());
  Mouse(RowX(), RowY(3), kMouseMove);
  EXPECT_EQ(TString(), mpView->ToolTip());
}

TEST_F(FileListViewTest, PrehearingReportsWhereTheSelectionRests) {
  for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav", "f.wav", "g.wav"}) {
    mFolder.AddFile(name);
  }
  List();
  mpView->SelectIndex(0);
  Run(500);
  mBrowser.mLog.clear();
  // Five moves within 100 ms: one report of the last row, 250 to 300 ms
  // after the last move.
  for (int i = 0; i < 5; ++i) {
    sFileListNow += 20;
    mpView->MoveSelection(kListMoveNext, false);
  }
  const uint64_t lastMove = sFileListNow;
  Run(600);
  ASSERT_EQ(1u, mBrowser.mLog.size());
  EXPECT_EQ(0u, mBrowser.mLog[0].find("selected f.wav at "));
  const uint64_t at = std::stoull(mBrowser.mLog[0].substr(18));
  EXPECT_GT(at - lastMove, 250u);
  EXPECT_LE(at - lastMove, 300u);

  // A click reports after the pause, a second click on the same row again.
  mBrowser.mLog.clear();
  Click(2);
  const uint64_t clicked = sFileListNow;
  Run(600);
  Click(2);
  Run(600);
  ASSERT_EQ(2u, mBrowser.mLog.size());
  EXPECT_EQ("selected c.wav at " + std::to_string(clicked + 300), mBrowser.mLog[0]);

  // Two rows selected: nothing waits.
  mBrowser.mLog.clear();
  mpView->SelectIndex(4);
  mpView->MoveSelection(kListMoveNext, true);
  EXPECT_FALSE(mpView->IsFileSelectedPending());
  Run(600);
  EXPECT_TRUE(mBrowser.mLog.empty());

  // A double click within the pause loads and reports nothing.
  mpView->SelectIndex(1);
  mpView->OnRowActivated(1, 0);
  Run(600);
  ASSERT_EQ(1u, mBrowser.mLog.size());
  EXPECT_EQ("load " + mFolder.Path() + "b.wav 1 ctrl", mBrowser.mLog[0]);

  // An explicit request goes out at the next tick.
  mBrowser.mLog.clear();
  mpView->ScheduleFileSelected(false, true);
  Run(50);
  EXPECT_EQ(1u, mBrowser.mLog.size());
  EXPECT_EQ(0u, mBrowser.mLog[0].find("selected b.wav explicit"));
}

TEST_F(FileListViewTest, IdleCallsAndAHiddenList) {
  mFolder.AddFile("a.wav");
  List();
  mBrowser.mIdleCalls = 0;
  Run(5000);
  EXPECT_EQ(0, mBrowser.mIdleCalls);
  Run(100);
  EXPECT_EQ(1, mBrowser.mIdleCalls);
  // Each report brings one idle call first.
  mpView->SelectIndex(0);
  Run(300);
  EXPECT_EQ(2, mBrowser.mIdleCalls);
  EXPECT_EQ(1u, mBrowser.mLog.size());

  // Hidden: neither reports nor idle calls.
  mpView->ClearSelection();
  mpView->SelectIndex(0);
  mpView->SetVisible(false);
  Run(6000);
  EXPECT_EQ(2, mBrowser.mIdleCalls);
  EXPECT_EQ(1u, mBrowser.mLog.size());
}

TEST_F(FileListViewTest, IdleTicksAndRefreshesDrawAndAllocateNothing) {
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) mFolder.AddFile(name, 10);
  mBrowser.mShowSize = true;
  mBrowser.mShowDate = true;
  List();
  mpView->SelectIndex(1);
  Run(300);
  ASSERT_FALSE(mpView->IsFileSelectedPending());
  ASSERT_NE(nullptr, mRig.Draw(mpWindow.Get()));
  ASSERT_TRUE(mpFrame->DirtyRects().IsEmpty());
  // Ticks with nothing to report, and a frame's poll of the views.
  const uint64_t before = AllocationCounter::ThreadCount();
  for (int i = 0; i < 20; ++i) {
    sFileListNow += TFileListView::kTimerMs;
    mpView->OnTimer();
  }
  mpFrame->RefreshRecursive();
  EXPECT_EQ(before, AllocationCounter::ThreadCount());
  EXPECT_TRUE(mpFrame->DirtyRects().IsEmpty());
}

TEST_F(FileListViewTest, FoldersListingAndMissingFolders) {
  mFolder.AddFile("a.wav");
  List();
  EXPECT_EQ("a.wav", Rows());
  // A missing folder warns and keeps the rows.
  const TDirectory missing(mFolder.Folder().Path() + u"missing/");
  mpView->SetDirectory(missing);
  EXPECT_EQ("a.wav", Rows());
  ASSERT_EQ(1u, sMessages.size());
  EXPECT_EQ("1 : Failed to access directory '" + mFolder.Path() + "missing/'", sMessages[0]);
  EXPECT_EQ(mFolder.Folder(), mpView->Directory());

  // The same listing again rescans nothing, even when asked to; nor does a
  // frame's poll of the views.
  mFolder.AddFile("b.wav");
  mpView->SetListing(Patterns({u"*.*"}), TStringList(), false, kSortAlphabetic, true);
  EXPECT_EQ("a.wav", Rows());
  mpFrame->RefreshRecursive();
  EXPECT_EQ("a.wav", Rows());
  mpView->RefreshList();
  EXPECT_EQ("a.wav b.wav", Rows());
  // A refresh keeps the selection on its rows.
  mpView->SelectIndex(1);
  mFolder.AddFile("0.wav");
  mpView->RefreshList();
  EXPECT_EQ("0.wav a.wav b.wav*", Rows());
  // Another sort rebuilds.
  mpView->SetListing(Patterns({u"*.*"}), TStringList(), false, kSortBySize, true);
  EXPECT_EQ(kSortBySize, mpView->SortOption());
}

// A folder that exists but cannot be read is taken over and lists
// nothing; only a missing one warns.
TEST_F(FileListViewTest, AnUnreadableFolderListsNothingWithoutAWarning) {
  mFolder.AddFolder("locked");
  ASSERT_TRUE(VelmoraTest::WriteFileText(mFolder.Path() + "locked/a.wav", "x"));
  ASSERT_EQ(0, chmod((mFolder.Path() + "locked").c_str(), 0));
  const TScopeExit unlock([&] { chmod((mFolder.Path() + "locked").c_str(), 0755); });
  mFolder.AddFile("b.wav");
  List();
  ASSERT_EQ("b.wav", Rows());

  const VelmoraTest::TFilePermissionsApply asUser;
  ASSERT_TRUE(asUser.Active());
  ASSERT_EQ(nullptr, opendir((mFolder.Path() + "locked").c_str()));
  const TDirectory locked(mFolder.Folder().Path() + u"locked/");
  mpView->SetDirectory(locked);
  EXPECT_EQ("", Rows());
  EXPECT_TRUE(sMessages.empty());
  EXPECT_EQ(locked, mpView->Directory());
  // Back in a readable folder the rows come back.
  mpView->SetDirectory(mFolder.Folder());
  EXPECT_EQ("b.wav", Rows());
}

TEST_F(FileListViewTest, SelectAllAndControlKeys) {
  mFolder.AddFolder("sub");
  mFolder.AddFile("a.wav");
  mFolder.AddFile("b.wav");
  mpView->SetListingMode(TFileListRootNode::kFilesAndFolders);
  List();
  EXPECT_EQ(".. sub a.wav b.wav", Rows());
  mpView->SelectAll();
  EXPECT_EQ("..* sub* a.wav* b.wav*", Rows());
  mpView->SelectIndex(1);
  mpView->SelectAll();
  EXPECT_EQ(".. sub a.wav* b.wav*", Rows());
  EXPECT_TRUE(
      mpView->OnKeyboardEvent(TKeyboardKey::ForCharacter(u'd', kKeyModifierControl), 0, false));
  EXPECT_EQ(".. sub a.wav b.wav", Rows());
  // With nothing selected, every row.
  EXPECT_TRUE(mpView->OnKeyboardEvent(TKeyboardKey(kKeyCodeA, kKeyModifierControl), 0, false));
  EXPECT_EQ("..* sub* a.wav* b.wav*", Rows());
  // A list of single rows leaves both keys to the node list.
  mpView->SetMultiSelection(false);
  EXPECT_FALSE(mpView->OnKeyboardEvent(TKeyboardKey(kKeyCodeA, kKeyModifierControl), 0, false));
}

TEST_F(FileListViewTest, DeleteSendsToTheRecycleBin) {
  mFolder.AddFolder("sub");
  mFolder.AddFile("a.wav");
  mFolder.AddFile("b.wav");
  mpView->SetListingMode(TFileListRootNode::kFilesAndFolders);
  List();
  // ".." alone deletes nothing and asks nothing.
  mpView->SelectIndex(0);
  mpView->DeleteSelected();
  EXPECT_TRUE(sMessages.empty());
  EXPECT_TRUE(std::filesystem::exists(mFolder.Path()));

  // "No" keeps the file.
  mpView->SelectIndex(2);
  sAnswer = TString(u"No");
  mpView->DeleteSelected();
  ASSERT_EQ(1u, sMessages.size());
  EXPECT_EQ("0 Confirm File Delete: Are you sure that you want to send '" + mFolder.Path() +
                "a.wav' to the Recycle Bin?",
            sMessages[0]);
  EXPECT_EQ(".. sub a.wav* b.wav", Rows());
  sAnswer = TString(u"Yes");
  mpView->DeleteSelected();
  EXPECT_EQ(".. sub b.wav", Rows());
  EXPECT_FALSE(std::filesystem::exists(mFolder.Path() + "a.wav"));
  EXPECT_GE(mBrowser.mStops, 2);
  // It went to the Recycle Bin of the test's own data folder.
  EXPECT_TRUE(TrashedFrom(mFolder.Path() + "a.wav"));

  // Select All with nothing selected takes ".." too: the delete skips it.
  mpView->ClearSelection();
  mpView->SelectAll();
  ASSERT_EQ("..* sub* b.wav*", Rows());
  sMessages.clear();
  mpView->DeleteSelected();
  ASSERT_EQ(1u, sMessages.size());
  EXPECT_NE(std::string::npos, sMessages[0].find("all selected files")) << sMessages[0];
  EXPECT_EQ("..", Rows());
  EXPECT_TRUE(std::filesystem::is_directory(mFolder.Path()));
  EXPECT_TRUE(TrashedFrom(mFolder.Path() + "sub"));
  EXPECT_FALSE(TrashedFrom(mFolder.Path().substr(0, mFolder.Path().size() - 1)));
}

TEST_F(FileListViewTest, AMultipleDeleteStopsAtTheFirstRefusal) {
  mFolder.AddFile("a.wav");
  // The Recycle Bin's record of a name this long does not fit a file name.
  const std::string refused = std::string(250, 'r') + ".wav";
  mFolder.AddFile(refused);
  List();
  mpView->SelectAll();
  mpView->DeleteSelected();
  ASSERT_EQ(2u, sMessages.size());
  EXPECT_EQ(
      "0 Confirm File Delete: Are you sure that you want to send all selected files to the "
      "Recycle Bin?",
      sMessages[0]);
  EXPECT_NE(std::string::npos,
            sMessages[1].find(
                "Failed to send at least one of the files to the Recycle Bin (unknown error)."));
  EXPECT_FALSE(std::filesystem::exists(mFolder.Path() + "a.wav"));
  EXPECT_TRUE(std::filesystem::exists(mFolder.Path() + refused));
  EXPECT_EQ(refused + "*", Rows());
}

TEST_F(FileListViewTest, ADragCarriesTheFileRowsPaths) {
  mFolder.AddFolder("sub");
  mFolder.AddFile("a.wav");
  mFolder.AddFile("b.txt");
  mpView->SetListingMode(TFileListRootNode::kFilesAndFolders);
  List();
  // Grouped by extension: "txt" before "wav".
  ASSERT_EQ(".. sub b.txt a.wav", Rows());
  const TList<int32_t> folders = TList<int32_t>::ConstructWithElement(1);
  EXPECT_FALSE(mpView->CanDragRows(folders));
  TList<int32_t> rows;
  for (const int32_t row : {0, 1, 2, 3}) rows.Append(row);
  EXPECT_TRUE(mpView->CanDragRows(rows));
  const TPtr<TDragContent> content = mpView->CreateDragContent(rows);
  auto* files = dynamic_cast<TFileDragContent*>(content.Get());
  ASSERT_NE(nullptr, files);
  ASSERT_EQ(2, files->Files().Count());
  EXPECT_EQ(mFolder.Folder().Path() + u"b.txt", files->Files()[0]);
  EXPECT_EQ(mFolder.Folder().Path() + u"a.wav", files->Files()[1]);
  EXPECT_EQ(mpView.Get(), content->SourceView());
  const TDragContent::TDragImages& images = content->DragImages();
  ASSERT_EQ(2, images.Count());
  EXPECT_EQ((TPoint{-12, 0}), images[0].Offset());
  EXPECT_EQ((TPoint{-12, -images[0].View()->Height() - 1}), images[1].Offset());
  // Only a drag of its own lands here, and does nothing.
  EXPECT_TRUE(mpView->CanAcceptDrop(0, 0, content.Get(), 0));
  const TPtr<TDragContent> other(new TDragContent(mpFrame.Get()));
  EXPECT_FALSE(mpView->CanAcceptDrop(0, 0, other.Get(), 0));
}

// The names of the menus built, as the scripting tools' extender hears them.
std::vector<std::string> gFileMenuNames;
void RecordFileMenuName(const TString& menuPath, TMenuEntry::TEntries& /*entries*/) {
  gFileMenuNames.push_back(TPathBytes(menuPath).CStr());
}

// The menu as "caption[state]" words: "-" before a line, "+" enabled, "x"
// checked, sub-menus in brackets.
std::string MenuSketch(const TMenuEntry::TEntries& entries) {
  std::string sketch;
  for (const TPtr<TMenuEntry>& entry : entries) {
    if (!sketch.empty()) sketch += "|";
    if (entry->mSeparatorAbove) sketch += "-";
    sketch += TPathBytes(entry->mCaption).CStr();
    if (entry->HasChildren()) {
      sketch += "(" + MenuSketch(entry->Children()) + ")";
      continue;
    }
    sketch += entry->IsEnabled() ? "+" : "";
    sketch += entry->IsChecked() ? "x" : "";
  }
  return sketch;
}

TEST_F(FileListViewTest, ContextMenuEntries) {
  mFolder.AddFile("a.wav");
  mFolder.AddFile("b.wav");
  List();
  mBrowser.mShowSize = true;
  EXPECT_EQ(
      "Load File(s)|Load File with Options|-Select All+|-Sort Files(Name+x|Size+|Date+)|"
      "Show File Sizes+x|Show Modification Dates+|-Create New Directory...+|Rename File...|"
      "Delete File(s)...|-Refresh+|-Reveal in File Manager...+",
      MenuSketch(mpView->ContextMenuEntries()));
  // Another sort makes new rows, so the selection comes after it.
  mpView->SetListing(Patterns({u"*.*"}), TStringList(), false, kSortByDate, true);
  mpView->SelectIndex(0);
  EXPECT_EQ(
      "Load File(s)+|Load File with Options+|-Select All+|-Sort Files(Name+|Size+|Date+x)|"
      "Show File Sizes+x|Show Modification Dates+|-Create New Directory...+|Rename File...+|"
      "Delete File(s)...+|-Refresh+|-Reveal in File Manager...+",
      MenuSketch(mpView->ContextMenuEntries()));
  // Two rows: one load entry and no rename.
  mpView->MoveSelection(kListMoveNext, true);
  const TMenuEntry::TEntries entries = mpView->ContextMenuEntries();
  EXPECT_EQ(
      "Load File(s)+|Load File with Options|-Select All+|-Sort Files(Name+|Size+|Date+x)|"
      "Show File Sizes+x|Show Modification Dates+|-Create New Directory...+|Rename File...|"
      "Delete File(s)...+|-Refresh+|-Reveal in File Manager...+",
      MenuSketch(entries));
  entries[0]->Invoke();
  ASSERT_EQ(1u, mBrowser.mLog.size());
  EXPECT_EQ("load " + mFolder.Path() + "a.wav 2", mBrowser.mLog[0]);

  // Without load entries the menu starts with "Select All", no line above.
  mpView->DisableLoadEntries();
  EXPECT_EQ(0u, MenuSketch(mpView->ContextMenuEntries()).find("Select All+|-Sort Files("));

  // Opened by a right click, drawn for the screenshot: menus need the
  // timers, the base views' preferences and a screen.
  const ContextMenuRig::TScopedMenuScreen screen(*mpWindow);
  mpWindow->Impl()->SetClientRect(TRect{100, 100, 320, 240});
  EXPECT_FALSE(mpView->OnRightMouseUp(RowX(), RowY(0), kMouseFlagRepeated));
  gFileMenuNames.clear();
  SetMenuEntriesExtender(&RecordFileMenuName);
  EXPECT_TRUE(mpView->OnRightMouseUp(RowX(), RowY(0), 0));
  SetMenuEntriesExtender(nullptr);
  EXPECT_EQ(gFileMenuNames, std::vector<std::string>{"Disk Browser Files"});
  TViewWindow* menu = nullptr;
  for (const TPtr<TWindow>& child : mpWindow->ChildWindows()) {
    if (child->HasHandle() && child->WindowKind() == kPopupWindowKind) {
      menu = dynamic_cast<TViewWindow*>(child.Get());
    }
  }
  ASSERT_NE(nullptr, menu);
  TMemorySurface* surface = mRig.Draw(menu);
  ASSERT_NE(nullptr, surface);
  const std::string folder = VelmoraTest::TempRoot() + "/browser-screenshots/";
  std::filesystem::create_directories(folder);
  ViewTest::WritePng(folder + "file-list-context-menu.png", ViewTest::ImageOf(*surface));
}

// The binding behind each entry's key hint ("-" for none), sub-menus left
// out.
std::vector<int> HintedCommands(const TMenuEntry::TEntries& entries) {
  std::vector<int> commands;
  for (const TPtr<TMenuEntry>& entry : entries) {
    if (entry->HasChildren()) continue;
    int command = -1;
    for (int i = 0; i < kDiskBrowserCommandCount; ++i) {
      if (entry->KeyBindingHandler() ==
          TKeyBindingHandler(DiskBrowserKeyHandler(TDiskBrowserCommand(i)))) {
        command = i;
      }
    }
    commands.push_back(command);
  }
  return commands;
}

TEST_F(FileListViewTest, ContextMenuKeyHintsNeedACurrentBrowserButTheLoadOnes) {
  List();
  // Load, load with options, select all, sizes, dates, new folder, rename,
  // delete, refresh, reveal.
  const std::vector<int> withoutBrowser = {
      kLoadSelectedFiles, kLoadSelectedFilesWithOptions, -1, -1, -1, -1, -1, -1, -1, -1};
  ASSERT_EQ(TDiskBrowserView::Current(), nullptr);
  EXPECT_EQ(HintedCommands(mpView->ContextMenuEntries()), withoutBrowser);

  const TPtr<BrowserTest::TTestDiskBrowser> browser(new BrowserTest::TTestDiskBrowser());
  const std::vector<int> withBrowser = {kLoadSelectedFiles,
                                        kLoadSelectedFilesWithOptions,
                                        kSelectAllFiles,
                                        -1,
                                        -1,
                                        kCreateANewDirectory,
                                        kRenameSelectedFileOrDir,
                                        kDeleteTheSelectedFileOrDir,
                                        kRescanContents,
                                        kShowSelectedFileOrDirInFileManager};
  EXPECT_EQ(HintedCommands(mpView->ContextMenuEntries()), withBrowser);
  mpView->DisableLoadEntries();
  EXPECT_EQ(HintedCommands(mpView->ContextMenuEntries()),
            std::vector<int>(withBrowser.begin() + 2, withBrowser.end()));
}

}  // namespace

}  // namespace velmora
