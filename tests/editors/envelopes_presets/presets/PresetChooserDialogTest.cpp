/*
 * Tests the preset browser window end to end: a chooser view's action opens it, and the tests then
 * drive its folder list, preset list, description pane, menus and keys. The fixture ties together
 * preset files on disk, a document with its test kind, and the chooser in a shown window. Choosing
 * a folder refills the preset list, choosing a preset refills the description, and activating a
 * row applies the preset to the kind. Results are read back as row texts, drawn pixels, files and
 * preferences. The browser is reached through one shared instance, so its frame may be used only
 * while that window is open.
 */
#include "editors/envelopes_presets/presets/PresetChooserDialog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "editors/envelopes_presets/presets/PresetChooserTestSupport.h"
#include "foundation/system/SystemServices.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/surface/SurfaceMath.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/TextView.h"
#include "gui/widgets/MultilineTextView.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using PresetChooserTest::MenuLines;
using PresetChooserTest::TPresetFixture;
using VelmoraTest::FileThere;
using TLines = std::vector<std::string>;

// An instrument-like kind that asks for the browser, with a description
// for "Lead", its chooser in a shown window.
class PresetChooserDialogTest : public ControlsFixture {
 protected:
  // The preferences are created first because the tests reach them through their shared instance.
  // The kind gets its description before any browser opens, and the window is shown before the
  // chooser is placed in it.
  PresetChooserDialogTest() {
    TBaseViewsPrefs::Create(false);
    mKind.mUsesDialog = true;
    mKind.mDescribedName = TString(u"Lead");
    mKind.mDescription.Append(TString(u"A bright lead."));
    mpWindow->SetDocumentRoot(mpDocument.Get());
    mpWindow->Show(false, false);
    mpChooser = Place(TPtr<TPresetChooserView>(new TPresetChooserView(&mKind, 1)),
                      TRect{10, 10, 100, 18});
  }
  // Many tests end with the browser still open, so it is destroyed here; the instance is null when
  // the test has closed it already. This body runs before the members are destroyed, so the
  // document and its kind outlive the browser and the chooser.
  ~PresetChooserDialogTest() override {
    if (TPresetChooserDialog* dialog = TPresetChooserDialog::Instance()) dialog->Destroy();
    mpChooser.Reset();
    TBaseViewsPrefs::Destroy();
  }

  // Opens the browser the way a click does, through the chooser's action. The reference lasts only
  // as long as that window: after a close, call this again or go through the instance.
  TPresetChooserDialogMainFrameView& Open() {
    mpChooser->InvokeAction();
    TPresetChooserDialog* dialog = TPresetChooserDialog::Instance();
    EXPECT_NE(dialog, nullptr);
    return dialog->MainFrame();
  }
  // Lists the rows as they stand now, from the top, so a vector index is also the row number.
  // Unfolding a folder adds rows and shifts the later ones, so a result from before that is out of
  // date.
  static TLines Rows(TNodeListView& list) {
    TLines rows;
    for (int32_t row = 0; row < list.ItemCount(); ++row) {
      rows.push_back(VelmoraTest::Utf8(list.NodeAtRow(row)->DisplayText()));
    }
    return rows;
  }
  // An empty string stands for no selection.
  static std::string Selected(TNodeListView& list) {
    const TNodeListViewNode* node = list.SelectedNode();
    return node ? VelmoraTest::Utf8(node->DisplayText()) : std::string();
  }
  // Takes the first row with exactly this text. FAIL leaves only this helper, not the test that
  // called it, and it needs a function returning void, which is why nothing is handed back here.
  static void SelectRow(TNodeListView& list, const char* text) {
    const TLines rows = Rows(list);
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i] == text) {
        list.SelectIndex(int32_t(i));
        return;
      }
    }
    FAIL() << "no row " << text;
  }
  // Joins the title, a colon and each description line after a space. With no lines the text ends
  // in the bare colon, as in "No preset selected.:".
  static std::string DescriptionText(TPresetChooserDialogMainFrameView& frame) {
    std::string text = VelmoraTest::Utf8(frame.TitleView()->FullText()) + ":";
    const TParagraphStrings& lines = frame.DescriptionView()->Lines();
    for (int i = 0; i < lines.Count(); ++i) text += " " + VelmoraTest::Utf8(lines[i].Value());
    return text;
  }
  // Matches the end of the path, so callers need not know where the fixture put its files. The
  // first match wins, and a longer ending such as "Bass/Sub 1/A.xvmo" singles out a preset in a
  // sub-folder. No match gives -1.
  int Index(const std::string& ending) const {
    for (int i = 0; i < mKind.PresetCount(); ++i) {
      if (VelmoraTest::Utf8(mKind.PresetInfoAt(i).mPath).ends_with(ending)) return i;
    }
    return -1;
  }

  ControlsTest::TScopedFonts mFonts;
  TDeviceModelScope mModel;
  // Members are built in the order they are declared: this one needs mModel, and mKind below needs
  // mpDocument, so neither pair may be swapped.
  TPresetFixture mFiles{mModel};
  TPtr<TTestKindDocument> mpDocument{new TTestKindDocument()};
  // A reference into the document, valid while mpDocument holds it.
  TTestKind& mKind = *mpDocument->mpKind;
  TPtr<TPresetChooserView> mpChooser;
};

TEST_F(PresetChooserDialogTest, TheFoldersShowLibrariesWithPresetsAndInitSelectsTheFirst) {
  TPresetChooserDialogMainFrameView& frame = Open();
  // Numbers in names count as numbers: "Pad 2" comes before "Pad 10", where a plain text sort
  // would put "Pad 10" first. "Sub 1" is missing because "Bass" is still folded.
  EXPECT_EQ(Rows(frame.FolderList()), (TLines{"Bundled Content", "Bass", "Bass 2", "Pad 2",
                                              "Pad 10", "Keys Library", "Keys", "User Library",
                                              "Drafts 1"}));
  EXPECT_EQ(Selected(frame.FolderList()), "Bundled Content");
  EXPECT_EQ(Selected(frame.PresetList()), "");
  EXPECT_EQ(DescriptionText(frame), "No preset selected.:");
  // The bundled library lists "Init", its sub-folders' presets flat, then
  // its own.
  const TLines bundled = Rows(frame.PresetList());
  // Stops the test on a wrong count, since the range below needs enough rows: with 7 rows, begin()
  // + 3 to end() - 1 covers rows 3, 4 and 5. Rows 1 and 2 are not compared here.
  ASSERT_EQ(bundled.size(), 7u);
  EXPECT_EQ(bundled.front(), "Init");
  EXPECT_EQ(bundled.back(), "Lead");
  EXPECT_EQ(TLines(bundled.begin() + 3, bundled.end() - 1),
            (TLines{"Bass 2 - X", "Pad 2 - Soft", "Pad 10 - Wide"}));

  SelectRow(frame.PresetList(), "Init");
  EXPECT_EQ(DescriptionText(frame), "Init: Reset everything to default.");
  SelectRow(frame.PresetList(), "Lead");
  EXPECT_EQ(DescriptionText(frame), "Lead: A bright lead.");
  SelectRow(frame.PresetList(), "Pad 2 - Soft");
  // The list row carries the folder prefix, but the description's title is the bare preset name.
  EXPECT_EQ(DescriptionText(frame), "Soft: No description available.");
  TMemorySurface* surface = mRig.Draw(TPresetChooserDialog::Instance());
  ASSERT_NE(surface, nullptr);
  EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "preset-browser", "bundled").empty());

  // A sub-folder lists the deeper presets flat, then its own.
  SelectRow(frame.FolderList(), "Bass");
  EXPECT_EQ(Rows(frame.PresetList()), (TLines{"Bass - Sub 1 - A", "Bass - B"}));
  SelectRow(frame.PresetList(), "Bass - Sub 1 - A");
  surface = mRig.Draw(TPresetChooserDialog::Instance());
  EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "preset-browser", "sub-folder").empty());
  SelectRow(frame.FolderList(), "User Library");
  EXPECT_EQ(Rows(frame.PresetList()), (TLines{"Drafts 1 - Rough", "Mine"}));
  surface = mRig.Draw(TPresetChooserDialog::Instance());
  EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "preset-browser", "user-library").empty());
  SelectRow(frame.FolderList(), "Keys Library");
  // "Keys Library" has no presets directly in it, so its one row comes from the "Keys" sub-folder
  // and carries that prefix.
  EXPECT_EQ(Rows(frame.PresetList()), (TLines{"Keys - E-Piano"}));
  surface = mRig.Draw(TPresetChooserDialog::Instance());
  EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "preset-browser", "content-library").empty());

  // An idle frame of the open browser draws nothing.
  frame.RefreshRecursive();
  // Nothing was changed since the last draw, so a dirty rectangle here could only come from the
  // refresh itself.
  EXPECT_TRUE(frame.DirtyRects().IsEmpty());
}

// Without user presets there is no "User Library" row; a sub-folder's
// own sub-folders are made only when it unfolds.
TEST_F(PresetChooserDialogTest, NoUserLibraryWithoutUserPresetsAndSubFoldersWaitForUnfolding) {
  // The files go first and the kind is told afterwards, both before the browser opens, so that its
  // first listing already lacks the user presets.
  std::filesystem::remove_all(mFiles.mUser);
  mKind.NotifyUserPresetsChanged();
  TPresetChooserDialogMainFrameView& frame = Open();
  EXPECT_EQ(Rows(frame.FolderList()), (TLines{"Bundled Content", "Bass", "Bass 2", "Pad 2",
                                              "Pad 10", "Keys Library", "Keys"}));
  // Row 1 is "Bass" in the list just checked. The node is kept across the unfolding below, which
  // adds to it and does not replace it.
  const TNodeListViewNode* bass = frame.FolderList().NodeAtRow(1);
  ASSERT_NE(bass, nullptr);
  // A folded row reports that it has children while its child count is still 0, so having children
  // cannot be judged by the count.
  EXPECT_TRUE(bass->HasChildren());
  EXPECT_EQ(bass->ChildCount(), 0);
  EXPECT_FALSE(frame.FolderList().NodeAtRow(2)->HasChildren());
  SelectRow(frame.FolderList(), "Bass");
  frame.FolderList().ExpandSelected();
  EXPECT_EQ(bass->ChildCount(), 1);
  // The new child takes row 2, where "Bass 2" stood before.
  EXPECT_EQ(Rows(frame.FolderList())[2], "Sub 1");
}

// The folder rows carry folder icons of their own: no fold icon before
// them, while Right and Left still fold.
TEST_F(PresetChooserDialogTest, TheListsShowNoFoldIconsAndTheKeysStillFold) {
  TPresetChooserDialogMainFrameView& frame = Open();
  TNodeListView& folders = frame.FolderList();
  EXPECT_FALSE(folders.ShowsFoldIcons());
  EXPECT_FALSE(frame.PresetList().ShowsFoldIcons());
  // The fold step of a row (rows start 2 pixels in) is one colour.
  const auto stepIsPlain = [&](const char* text) {
    const TLines rows = Rows(folders);
    const int32_t row = int32_t(std::find(rows.begin(), rows.end(), text) - rows.begin());
    // A row without children would have no fold icon in either case and would prove nothing, so
    // the row must be one that can fold.
    EXPECT_TRUE(folders.NodeAtRow(row) && folders.NodeAtRow(row)->HasChildren()) << text;
    // Draws afresh on each call, so a changed fold icon setting shows up in the pixels.
    TMemorySurface* surface = mRig.Draw(TPresetChooserDialog::Instance());
    const TRect rect = folders.RowRect(row);
    // The step starts after the 2 pixel margin and the row's own indent. Each pixel of it is
    // compared with its top left one, so no background colour has to be known here.
    const int32_t left = rect.mX + 2 + folders.RowIndent(row);
    const TColor first = surface->Pixel(TPoint{left, rect.mY});
    for (int32_t y = rect.mY; y < rect.mY + rect.mHeight; ++y) {
      for (int32_t x = left; x < left + TNodeListView::IndentWidth(); ++x) {
        if (surface->Pixel(TPoint{x, y}) != first) return false;
      }
    }
    return true;
  };
  // (The first row lies under the focus corners.)
  for (const char* text : {"Bass", "Keys Library", "User Library"}) {
    EXPECT_TRUE(stepIsPlain(text)) << text;
  }
  // The same place with fold icons shown is not plain.
  folders.SetShowFoldIcons(true);
  // Shows that the scan looks at the right spot; without this, the checks above could pass by
  // reading an empty area.
  EXPECT_FALSE(stepIsPlain("Bass"));
  // Turned off again because the key checks and the screenshot below are about lists without fold
  // icons.
  folders.SetShowFoldIcons(false);

  SelectRow(folders, "Bass");
  EXPECT_TRUE(folders.OnKeyboardEvent(TKeyboardKey(kKeyCodeRight, kKeyModifierNone), 0, false));
  // Row 2 tells the two states apart: "Sub 1" when "Bass" is unfolded, "Bass 2" when it is folded.
  EXPECT_EQ(Rows(folders)[2], "Sub 1");
  EXPECT_TRUE(folders.OnKeyboardEvent(TKeyboardKey(kKeyCodeLeft, kKeyModifierNone), 0, false));
  EXPECT_EQ(Rows(folders)[2], "Bass 2");
  TMemorySurface* surface = mRig.Draw(TPresetChooserDialog::Instance());
  EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "preset-browser", "no-fold-icons").empty());
}

// Folders whose names differ only in case are two folders here: a
// rebuild keeps the one selected.
TEST_F(PresetChooserDialogTest, ARebuildKeepsTheFolderWhoseNameDiffersOnlyInCase) {
  // Puts a second folder next to "Bass". This needs a file system that tells case apart; otherwise
  // no "bass" row appears and the assertion below ends the test.
  TPresetFixture::Write(mFiles.mFactory + "bass/Low.xvmo", 11);
  TPresetChooserDialogMainFrameView& frame = Open();
  const TLines rows = Rows(frame.FolderList());
  ASSERT_NE(std::find(rows.begin(), rows.end(), "bass"), rows.end());
  SelectRow(frame.FolderList(), "bass");
  ASSERT_EQ(Rows(frame.PresetList()), TLines{"bass - Low"});
  // Forces a rebuild with no file changed, so the same folder and row must come back. A lookup
  // that ignored case could land on "Bass", whose rows are "Bass - Sub 1 - A" and "Bass - B".
  mKind.NotifyUserPresetsChanged();
  EXPECT_EQ(Selected(frame.FolderList()), "bass");
  EXPECT_EQ(Rows(frame.PresetList()), TLines{"bass - Low"});
}

// The loaded preset's row carries the mark in the "Folder" colour (the
// selected row's in its text colour); activation moves it.
TEST_F(PresetChooserDialogTest, TheLoadedPresetsMarkMovesWithActivation) {
  // Applied before the browser opens, because opening is what selects the loaded preset's row.
  ASSERT_TRUE(mKind.ApplyPreset(Index("Lead.xvmo")));
  TPresetChooserDialogMainFrameView& frame = Open();
  TNodeListView& list = frame.PresetList();
  EXPECT_EQ(Selected(list), "Lead");
  const TColor folder = MainThemeColor(TSkinColors::kFolder);
  // Pixels of the folder colour where the mark goes, at the row's left.
  const auto markPixels = [&](const char* text) {
    const TLines rows = Rows(list);
    const auto at = std::find(rows.begin(), rows.end(), text);
    EXPECT_NE(at, rows.end()) << text;
    TMemorySurface* surface = mRig.Draw(TPresetChooserDialog::Instance());
    // Counts exact matches of the folder colour in the leftmost 16 pixels of the row, over its
    // full height.
    const TRect rect = list.RowRect(int32_t(at - rows.begin()));
    int count = 0;
    for (int32_t y = rect.mY; y < rect.mY + rect.mHeight; ++y) {
      for (int32_t x = rect.mX; x < rect.mX + 16; ++x) {
        count += surface->Pixel(TPoint{x, y}) == folder ? 1 : 0;
      }
    }
    return count;
  };
  // Zero although "Lead" is loaded: its row is selected, so its mark has the text colour.
  // Selecting "Init" next brings the folder colour back.
  EXPECT_EQ(markPixels("Lead"), 0);
  SelectRow(list, "Init");
  // Asks for clearly more than stray pixels without fixing the exact shape of the mark.
  EXPECT_GT(markPixels("Lead"), 8);
  EXPECT_EQ(markPixels("Pad 2 - Soft"), 0);
  EXPECT_EQ(markPixels("Init"), 0);

  const TLines rows = Rows(list);
  // Activates the row by number without selecting it first. The mark is then expected in the
  // folder colour, which holds only while that row is not the selected one.
  list.OnRowActivated(int32_t(std::find(rows.begin(), rows.end(), "Pad 2 - Soft") - rows.begin()), 0);
  EXPECT_EQ(VelmoraTest::Utf8(mKind.SelectedPresetName()), "Pad 2 - Soft");
  EXPECT_EQ(markPixels("Lead"), 0);
  EXPECT_GT(markPixels("Pad 2 - Soft"), 8);
  TMemorySurface* surface = mRig.Draw(TPresetChooserDialog::Instance());
  EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "preset-browser", "mark").empty());
}

// Sub-folder names before a preset's name are drawn in 192/256 of the
// text colour over 64/256 of the row's background, unless selected.
TEST_F(PresetChooserDialogTest, FolderNamesInThePresetListAreDimmed) {
  TPresetChooserDialogMainFrameView& frame = Open();
  TNodeListView& list = frame.PresetList();
  const TLines rows = Rows(list);
  const auto rowOf = [&](const char* text) {
    return int32_t(std::find(rows.begin(), rows.end(), text) - rows.begin());
  };
  // This one drawing serves both rows compared below, so nothing may change the lists between the
  // calls of colorsOf.
  TMemorySurface* surface = mRig.Draw(TPresetChooserDialog::Instance());
  ASSERT_NE(surface, nullptr);
  // The colours of a row: the most frequent is the background, the next
  // the text's core.
  const auto colorsOf = [&](int32_t row) {
    std::map<uint32_t, int> counts;
    const TRect rect = list.RowRect(row);
    for (int32_t y = rect.mY; y < rect.mY + rect.mHeight; ++y) {
      // Leaves out 12 pixels at the left and 4 at the right, so that the row's edges do not enter
      // the counts.
      for (int32_t x = rect.mX + 12; x < rect.mX + rect.mWidth - 4; ++x) {
        const TColor c = surface->Pixel(TPoint{x, y});
        // Packs a colour into one number to use as a map key: red 1, green 2, blue 3 gives
        // 0x010203. The key lambda below must pack in the same way, or its lookups would miss.
        ++counts[(uint32_t(c.mRed) << 16) | (uint32_t(c.mGreen) << 8) | c.mBlue];
      }
    }
    return counts;
  };
  // Sorts by count from the highest down, with n = 0 the most frequent; equal counts are ordered
  // by the larger colour number. The row must hold more than n different colours.
  const auto nth = [](const std::map<uint32_t, int>& counts, size_t n) {
    std::vector<std::pair<int, uint32_t>> sorted;
    for (const auto& [color, count] : counts) sorted.emplace_back(count, color);
    std::sort(sorted.rbegin(), sorted.rend());
    const uint32_t c = sorted[n].second;
    return TColor(int((c >> 16) & 255), int((c >> 8) & 255), int(c & 255));
  };
  const auto key = [](const TColor& c) {
    return (uint32_t(c.mRed) << 16) | (uint32_t(c.mGreen) << 8) | c.mBlue;
  };
  // "Lead" has no folder prefix, so its row gives the undimmed text colour and the background to
  // blend from.
  const std::map<uint32_t, int> lead = colorsOf(rowOf("Lead"));
  const TColor back = nth(lead, 0);
  const TColor text = nth(lead, 1);
  // For a channel with text 200 and background 40 this is 150 + 10 = 160.
  const TColor dimmed = BlendColors(text, back, 192);
  // If both colours were equal, the counts below could not tell dimmed text from plain text.
  ASSERT_NE(key(dimmed), key(text));
  EXPECT_EQ(lead.count(key(dimmed)), 0u);
  const std::map<uint32_t, int> folder = colorsOf(rowOf("Bass 2 - X"));
  // The count is looked up first because at() throws for a colour that does not occur.
  EXPECT_GT(folder.count(key(dimmed)) ? folder.at(key(dimmed)) : 0, 3);
  // The plain text colour must occur too: only the folder part is dimmed, not the preset's own
  // name.
  EXPECT_GT(folder.count(key(text)) ? folder.at(key(text)) : 0, 0);
}

// "Bass" is folded when the browser opens, so there is no "Sub 1" row to select and its parent
// stands in. The preset can still be selected because the parent lists deeper presets flat.
TEST_F(PresetChooserDialogTest, ADeepPresetSelectsTheDeepestFolderRowHoldingIt) {
  ASSERT_TRUE(mKind.ApplyPreset(Index("Bass/Sub 1/A.xvmo")));
  TPresetChooserDialogMainFrameView& frame = Open();
  EXPECT_EQ(Selected(frame.FolderList()), "Bass");
  EXPECT_EQ(Selected(frame.PresetList()), "Bass - Sub 1 - A");
  EXPECT_EQ(DescriptionText(frame), "A: No description available.");
}

TEST_F(PresetChooserDialogTest, ActivationLoadsInOneStepAndAutoCloseClosesTheWindow) {
  TPresetChooserDialogMainFrameView& frame = Open();
  SelectRow(frame.PresetList(), "Lead");
  const int32_t row = frame.PresetList().SelectedIndex();
  // The activation runs inside the gesture helper, whose result must be exactly this one step
  // name.
  EXPECT_EQ(VelmoraTest::Gesture(*mpDocument, [&] { frame.PresetList().OnRowActivated(row, 0); }),
            "Apply Preset");
  EXPECT_EQ(mKind.mLevel.Value(), 1);
  EXPECT_EQ(VelmoraTest::Utf8(mpChooser->DisplayText()), "Lead");
  // With the auto-close preference not yet set, loading leaves the browser open.
  EXPECT_NE(TPresetChooserDialog::Instance(), nullptr);

  // Set while the browser is already open, so the preference has to take effect at activation and
  // not only at opening.
  TBaseViewsPrefs::Instance()->mPresetChooserDialogAutoClose = true;
  SelectRow(frame.PresetList(), "Pad 2 - Soft");
  frame.PresetList().OnRowActivated(frame.PresetList().SelectedIndex(), 0);
  // The window and its frame are gone by now, so the checks ask the kind and the instance, not the
  // frame.
  EXPECT_EQ(VelmoraTest::Utf8(mKind.SelectedPresetName()), "Pad 2 - Soft");
  EXPECT_EQ(TPresetChooserDialog::Instance(), nullptr);
}

TEST_F(PresetChooserDialogTest, EscapeClosesAndTheSizeIsKeptNeverBelowTheMinimum) {
  TPresetChooserDialogMainFrameView& frame = Open();
  // Held by value because it is used long after this frame has been closed.
  const TSurfaceSize minimum = frame.MinimumSize();
  // The width adds up to 604 and the height below to 296; the - 1 turns "greater than" into "at
  // least".
  EXPECT_GT(minimum.mWidth, 6 + 188 + 4 + 208 + 4 + 188 + 6 - 1);
  EXPECT_GT(minimum.mHeight, 6 + 284 + 6 - 1);
  EXPECT_EQ(TPresetChooserDialog::Instance()->ClientSize(), minimum);
  EXPECT_EQ(TPresetChooserDialog::Instance()->MinimumClientSize(), minimum);
  EXPECT_TRUE(frame.OnKeyboardEvent(TKeyboardKey(kKeyCodeEscape, kKeyModifierNone), 0, false));
  EXPECT_EQ(TPresetChooserDialog::Instance(), nullptr);
  EXPECT_EQ(TBaseViewsPrefs::Instance()->mPresetChooserDialogSize.Value(),
            (TPoint{minimum.mWidth, minimum.mHeight}));

  // Width and height are limited separately: the stored width, 50 above the minimum, is kept,
  // while the height of 10 is raised to the minimum.
  TBaseViewsPrefs::Instance()->mPresetChooserDialogSize = TPoint{minimum.mWidth + 50, 10};
  Open();
  EXPECT_EQ(TPresetChooserDialog::Instance()->ClientSize(),
            (TSurfaceSize{minimum.mWidth + 50, minimum.mHeight}));

  // Other keys go to the main window's frame, whose answer counts.
  mRig.mpPlatform->mpMainWindow = mpWindow.Get();
  // Makes the main frame report the key as handled, so that a true result from the browser's frame
  // shows the answer was passed back. The log is emptied next so that it holds only the F1 entry.
  mpFrame->mSetup.mHandles = true;
  mRig.TakeViewLog();
  const TKeyboardKey f1(kKeyCodeF1, kKeyModifierNone);
  EXPECT_TRUE(TPresetChooserDialog::Instance()->MainFrame().OnKeyboardEvent(f1, 0, false));
  EXPECT_EQ(mRig.TakeViewLog(), (ViewsTest::TLog{"frame key " + std::to_string(kKeyCodeF1) + " down"}));
  mRig.mpPlatform->mpMainWindow = nullptr;

  // A second click asks the open one to close first: one at a time.
  mpChooser->InvokeAction();
  // Counts only browser windows that still have a handle, since a closed one may remain among the
  // children.
  int open = 0;
  for (const TPtr<TWindow>& child : mpWindow->ChildWindows()) {
    open += dynamic_cast<TPresetChooserDialog*>(child.Get()) && child->HasHandle() ? 1 : 0;
  }
  EXPECT_EQ(open, 1);

  // Closed while maximised, it keeps the earlier size.
  TPresetChooserDialog* last = TPresetChooserDialog::Instance();
  // A value no window can have, so the check after closing proves that the size was written then
  // and was not left over.
  TBaseViewsPrefs::Instance()->mPresetChooserDialogSize = TPoint{-1, -1};
  last->Maximize();
  ASSERT_TRUE(last->IsMaximized());
  // Plays the part of the system resizing a maximised window. This larger size must not reach the
  // preference.
  last->SetClientSize(TSurfaceSize{minimum.mWidth + 300, minimum.mHeight + 200});
  last->RecreateSurface();
  const TKeyboardKey escape(kKeyCodeEscape, kKeyModifierNone);
  last->MainFrame().OnKeyboardEvent(escape, 0, false);
  EXPECT_EQ(TPresetChooserDialog::Instance(), nullptr);
  // The width 50 above the minimum comes from the size stored earlier in this test, with which the
  // window was opened before it was maximised.
  EXPECT_EQ(TBaseViewsPrefs::Instance()->mPresetChooserDialogSize.Value(),
            (TPoint{minimum.mWidth + 50, minimum.mHeight}));

  // So does one closed while minimised.
  TBaseViewsPrefs::Instance()->mPresetChooserDialogSize = TPoint{minimum.mWidth + 20, minimum.mHeight + 10};
  Open();
  last = TPresetChooserDialog::Instance();
  // These additions differ from the ones used before, so a size left over from the maximised case
  // could not pass for the right one.
  EXPECT_EQ(last->ClientSize(), (TSurfaceSize{minimum.mWidth + 20, minimum.mHeight + 10}));
  last->Minimize();
  ASSERT_TRUE(last->IsMinimized());
  // Again a size that must not be stored: closing has to write back 20 and 10 above the minimum,
  // not 90.
  last->SetClientSize(TSurfaceSize{minimum.mWidth + 90, minimum.mHeight + 90});
  last->RecreateSurface();
  last->MainFrame().OnKeyboardEvent(escape, 0, false);
  EXPECT_EQ(TPresetChooserDialog::Instance(), nullptr);
  EXPECT_EQ(TBaseViewsPrefs::Instance()->mPresetChooserDialogSize.Value(),
            (TPoint{minimum.mWidth + 20, minimum.mHeight + 10}));
}

TEST_F(PresetChooserDialogTest, ContextMenusOfferDeleteAndRenameInsideTheUserFolderOnly) {
  TPresetChooserDialogMainFrameView& frame = Open();
  EXPECT_EQ(MenuLines(frame.FolderMenuEntries()), TLines{"Reveal in File Manager..."});
  // No preset is selected right after opening, so there is nothing to offer a menu for.
  EXPECT_TRUE(frame.PresetMenuEntries().IsEmpty());
  SelectRow(frame.PresetList(), "Lead");
  // "Lead" belongs to the bundled library: Delete and Rename are still listed, but switched off.
  EXPECT_EQ(MenuLines(frame.PresetMenuEntries()),
            (TLines{"Reveal in File Manager...", "---", "Delete (off)", "Rename... (off)"}));

  // The folder comes first, because choosing it refills the preset list in which the next line
  // looks for its row.
  SelectRow(frame.FolderList(), "Drafts 1");
  SelectRow(frame.PresetList(), "Drafts 1 - Rough");
  EXPECT_EQ(MenuLines(frame.PresetMenuEntries()),
            (TLines{"Reveal in File Manager...", "---", "Delete", "Rename..."}));

  // Reveal opens the selected folder, or the preset's folder with its file.
  {
    // Static because the hook lambda captures nothing and so cannot reach a local variable. It
    // outlives the test body, hence the clear before use.
    static std::vector<std::string> revealed;
    revealed.clear();
    TDesktopOpenHooks hooks;
    hooks.mpRevealInFileManager = [](const TDirectory& folder, const TString& file) {
      revealed.push_back(VelmoraTest::Utf8(folder.Path()) + "|" + VelmoraTest::Utf8(file));
    };
    SetDesktopOpenHooks(hooks);
    frame.FolderMenuEntries()[0]->Invoke();
    frame.PresetMenuEntries()[0]->Invoke();
    // Puts the default hooks back so that later tests do not record into this list.
    SetDesktopOpenHooks(TDesktopOpenHooks());
    // The folder entry passes an empty file name, so its line ends at the bar; the preset entry
    // adds "Rough.xvmo".
    EXPECT_EQ(revealed, (TLines{mFiles.mUser + "Drafts 1/|", mFiles.mUser + "Drafts 1/|Rough.xvmo"}));
  }

  // The same name or a cancel renames nothing.
  std::vector<std::string> prompts;
  // The null pointer stands for the cancel. The cast is needed because a braced list of a string
  // and a plain nullptr has no common type to deduce.
  for (const char* answer : {"Rough", static_cast<const char*>(nullptr)}) {
    // The answer has to be queued before the rename, which asks its question during the call.
    PresetChooserTest::AnswerNextPrompt(answer, prompts);
    frame.RenamePreset(frame.SelectedPreset());
  }
  // Both rounds must have asked, each offering the name without its extension.
  EXPECT_EQ(prompts, TLines(2, "Rename preset: Rough"));
  EXPECT_TRUE(FileThere(mFiles.mUser + "Drafts 1/Rough.xvmo"));

  // A rename rebuilds both lists keeping the folding and the folder.
  SelectRow(frame.FolderList(), "Bass");
  // Unfolds "Bass" and then moves the selection elsewhere, so that the rebuild has to keep folding
  // and selection independently.
  frame.FolderList().ExpandSelected();
  SelectRow(frame.FolderList(), "Drafts 1");
  SelectRow(frame.PresetList(), "Drafts 1 - Rough");
  PresetChooserTest::AnswerNextPrompt("Smooth", prompts);
  frame.RenamePreset(frame.SelectedPreset());
  EXPECT_TRUE(FileThere(mFiles.mUser + "Drafts 1/Smooth.xvmo"));
  // "Sub 1" in row 2 is the proof that "Bass" is still unfolded after the rebuild.
  EXPECT_EQ(Rows(frame.FolderList()), (TLines{"Bundled Content", "Bass", "Sub 1", "Bass 2", "Pad 2",
                                              "Pad 10", "Keys Library", "Keys", "User Library",
                                              "Drafts 1"}));
  EXPECT_EQ(Selected(frame.FolderList()), "Drafts 1");
  EXPECT_EQ(Rows(frame.PresetList()), TLines{"Drafts 1 - Smooth"});

  // Deleting asks first, then the row goes.
  SelectRow(frame.FolderList(), "User Library");
  SelectRow(frame.PresetList(), "Mine");
  VelmoraTest::TDialogScript dialogs;
  // Queued before the call for the same reason as the prompts: the question comes up inside
  // DeletePreset.
  dialogs.mAnswers = {"Yes"};
  frame.DeletePreset(frame.SelectedPreset());
  EXPECT_FALSE(FileThere(mFiles.mUser + "Mine.xvmo"));
  EXPECT_EQ(Selected(frame.FolderList()), "User Library");
  // The remaining row has its new name from the rename above, so this step depends on that one.
  EXPECT_EQ(Rows(frame.PresetList()), TLines{"Drafts 1 - Smooth"});
}

}  // namespace

}  // namespace velmora
