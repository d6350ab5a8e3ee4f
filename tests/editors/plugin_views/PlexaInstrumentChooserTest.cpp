#include "editors/plugin_views/PlexaInstrumentChooser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "PlexaViewsTestSupport.h"
#include "editors/envelopes_presets/presets/PresetChooserDialog.h"
#include "editors/envelopes_presets/presets/PresetChooserView.h"
#include "editors/plugin_views/CommentsDialogs.h"
#include "editors/plugin_views/PlexaGlobalPropertiesView.h"
#include "files/FileKinds.h"
#include "foundation/files/File.h"
#include "gui/skins/SkinColors.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/BitmapView.h"
#include "gui/views/Button.h"
#include "gui/views/TextView.h"
#include "gui/widgets/MultilineTextView.h"
#include "model/devices/DeviceTestSupport.h"
#include "model/devices/presets/PresetFileCache.h"
#include "model/devices/presets/PresetLibraries.h"
#include "model/song/VelmoraSong.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using VelmoraTest::Text;
using VelmoraTest::Utf8;

class PlexaInstrumentChooserTest : public PlexaViewsTest {
 protected:
  PlexaInstrumentChooserTest() {
    // The plug-in's loads keep no spare instrument behind the loaded one.
    SetPluginModeFlag(true);
    TBaseViewsPrefs::Create(false);
    mRig.mpPlatform->mpMainWindow = mpWindow.Get();
    mpWindow->Show(false, false);
    // The file handler works on the current song: the rig's songs made
    // and dropped on the way left none.
    if (CurrentSong() != mpSong.Get()) {
      mpSong = new TVelmoraSong();
      mpSong->SetNumberOfInstruments(1);
      mpWindow->SetDocumentRoot(mpSong.Get());
    }
    mpSong->SetSelectedInstrumentIndex(0);
    MakeFrame();
  }
  ~PlexaInstrumentChooserTest() override {
    if (TPresetChooserDialog* dialog = TPresetChooserDialog::Instance()) dialog->Destroy();
    mpWindow->CloseChildWindowsOfKind(kModelessDialogKind);
    mRig.mpPlatform->mpMainWindow = nullptr;
    if (mpFrame) mpWindowFrame->RemoveChild(mpFrame.Get());
    mpFrame = nullptr;
    TBaseViewsPrefs::Destroy();
    SetPluginModeFlag(false);
  }
  TPlexaInstrumentChooser& Chooser() const { return mpFrame->GlobalProperties().InstrumentChooser(); }
  void SetComments(const std::vector<const char*>& lines) {
    auto& comments = Properties().Comments();
    comments.RemoveAll();
    for (const char* line : lines) comments.Append(Text(line));
  }
  // A point of the chooser's own area, under the preset name.
  TPoint FreeArea() const {
    const TRect rect = Chooser().AbsoluteRect();
    return TPoint{rect.mX + 12, rect.mY + rect.mHeight - 6};
  }
  std::string SavedInstrument(const char* name) {
    EXPECT_TRUE(Handler().SaveInstrument(TDirectory(Text(mFolder)), Text(name)));
    return mFolder + name;
  }
  // The chooser's rectangle holds a pixel of the colour at column x.
  static bool ColumnHasColor(TMemorySurface& surface, const TRect& rect, int x, const TColor& color) {
    for (int y = rect.mY; y < rect.mY + rect.mHeight; ++y) {
      if (surface.UnpackColor(surface.PackedPixel(TPoint{x, y})) == color) return true;
    }
    return false;
  }
};

// What the line under the preset name and the tooltip say for the preset,
// the loading state and the comments.
TEST_F(PlexaInstrumentChooserTest, TheDescriptionAndTooltipFollowPresetLoadingAndComments) {
  struct TCase {
    const char* mPreset;  // null: the default preset name
    bool mLoading;
    std::vector<const char*> mComments;
    const char* mDescription;
    const char* mToolTip;
  };
  const char* const kHint = "Click to load, store or manage instrument presets.";
  const TCase cases[] = {
      {nullptr, false, {}, "No preset selected", kHint},
      {nullptr, false, {"Warm pad"}, "No preset selected", "Warm pad"},
      {nullptr, true, {"  Warm pad  ", "Slow attack"}, "Warm pad", "Warm pad\nSlow attack"},
      {nullptr, true, {}, "No description available", kHint},
      {"Pad", false, {"", "Second"}, "No description available", "Second"},
      {"Pad", false, {"Warm pad", "Slow attack"}, "Warm pad", "Warm pad\nSlow attack"},
      {"Pad", false, {}, "No description available", kHint},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mDescription);
    Instrument().SetSelectedPreset(c.mPreset ? Text(c.mPreset) : DefaultPresetName(), TString());
    Instrument().SetLoadingFromFile(c.mLoading);
    SetComments(c.mComments);
    EXPECT_EQ(Utf8(Chooser().Description()), c.mDescription);
    EXPECT_EQ(Utf8(Chooser().ToolTip()), c.mToolTip);
  }
  Instrument().SetLoadingFromFile(false);
}

// The children in their places; the description in the mixed value
// box colour, a long line cut before the icons.
TEST_F(PlexaInstrumentChooserTest, ALongLineIsCutBeforeTheIconsInTheMixedColour) {
  TPlexaInstrumentChooser& chooser = Chooser();
  EXPECT_GE(chooser.Width(), TPlexaGlobalPropertiesView::kChooserWidth);
  EXPECT_EQ(chooser.Height(), TPlexaGlobalPropertiesView::kChooserHeight);
  EXPECT_EQ(chooser.PresetChooser().Position(), (TPoint{2, 2}));
  EXPECT_EQ(chooser.PresetChooser().Width(), chooser.Width() - 18 - 4);
  EXPECT_FALSE(chooser.PresetChooser().IsArrowVisible());
  EXPECT_EQ(chooser.ArrowButton().Position(), (TPoint{chooser.Width() - 18, 0}));
  const TView& icons = chooser.IconRow();
  EXPECT_EQ(icons.Position(), (TPoint{chooser.Width() - icons.Width(), chooser.Height() - icons.Height()}));
  ASSERT_EQ(icons.Children().Count(), 3);
  EXPECT_EQ(icons.Children()[0].Get(), &chooser.InfoIcon());
  EXPECT_EQ(icons.Children()[1].Get(), &chooser.LoadIcon());
  EXPECT_EQ(icons.Children()[2].Get(), &chooser.SaveIcon());
  EXPECT_EQ(Utf8(chooser.InfoIcon().ToolTipText()), "Show/edit instrument's comments and name.");
  EXPECT_EQ(Utf8(chooser.LoadIcon().ToolTipText()), "Load an instrument from the file system.");
  EXPECT_EQ(Utf8(chooser.SaveIcon().ToolTipText()), "Save instrument to the file system or user library.");

  const TColor back = MainThemeColor(TSkinColors::kValueBoxBack);
  const TColor font = MainThemeColor(TSkinColors::kValueBoxFont);
  const auto mix = [](int a, int b) { return std::min((a * 167 + b * 89) >> 8, 255); };
  const TColor expected(mix(back.mRed, font.mRed), mix(back.mGreen, font.mGreen),
                        mix(back.mBlue, font.mBlue));
  EXPECT_EQ(TPlexaInstrumentChooser::DescriptionColor(), expected);

  Instrument().SetSelectedPreset(Text("Pad"), TString());
  SetComments({"A very long description line that goes on and on past the icons of the chooser, "
               "and on again past the icons of the chooser, and on once more past the icons"});
  TMemorySurface* surface = Draw();
  ASSERT_NE(surface, nullptr);
  Screenshot("instrument-chooser-long-line");
  const TRect rect = chooser.AbsoluteRect();
  const int iconsLeft = rect.mX + chooser.Width() - icons.Width();
  const TRect lines{rect.mX, rect.mY + rect.mHeight - 18, rect.mWidth, 14};
  int lastColumn = -1;
  for (int x = rect.mX; x < rect.mX + rect.mWidth; ++x) {
    if (ColumnHasColor(*surface, lines, x, expected)) lastColumn = x;
  }
  EXPECT_GE(lastColumn, rect.mX + 4);
  EXPECT_LT(lastColumn, iconsLeft);
  EXPECT_GT(lastColumn, iconsLeft - 40);
}

// The free area and the arrow open the preset menu (the browser for
// instruments); an icon does not.
TEST_F(PlexaInstrumentChooserTest, TheFreeAreaAndTheArrowOpenThePresetMenuAnIconDoesNot) {
  VelmoraTest::TDialogScript script;
  ClickCentre(Chooser().LoadIcon());
  EXPECT_EQ(TPresetChooserDialog::Instance(), nullptr);
  EXPECT_EQ(script.mShown, (std::vector<std::string>{"open: Load Instrument Preset"}));

  Click(FreeArea());
  ASSERT_NE(TPresetChooserDialog::Instance(), nullptr);
  TPresetChooserDialog::Instance()->Destroy();
  ASSERT_EQ(TPresetChooserDialog::Instance(), nullptr);
  ClickCentre(Chooser().ArrowButton());
  EXPECT_NE(TPresetChooserDialog::Instance(), nullptr);
  EXPECT_EQ(Steps(), 0);
}

// The instrument's road through the browser: instrument files written by
// the instrument's own writer into the bundled library's "Keys 2" and the
// user's folder; the bundled library lists "Init" and the folder's preset
// with the file's comments as description; activating it with
// "Auto-Close" replaces the instrument in one step and closes the window,
// and the chooser shows the preset's name, unmodified as the old one was.
TEST_F(PlexaInstrumentChooserTest, AFactoryPresetActivatedInTheBrowserReplacesTheInstrument) {
  const std::string factory = mDevices.mFactoryFolder + "Instruments/Keys 2/";
  const std::string user = mDevices.mUserFolder + "Instruments/";
  SetComments({"Bright keys", "for the test"});
  Instrument().Name().SetValue(Text("Piano"));
  std::filesystem::create_directories(factory);
  std::filesystem::create_directories(user);
  ASSERT_TRUE(Handler().SaveInstrument(TDirectory(Text(factory)), Text("Piano.xvmi")));
  SetComments({});
  Instrument().Name().SetValue(Text("Mine"));
  ASSERT_TRUE(Handler().SaveInstrument(TDirectory(Text(user)), Text("Mine.xvmi")));
  Instrument().Name().SetValue(Text("Before"));
  VelmoraTest::WriteFileText(factory + "Broken.xvmi", "not an instrument");
  if (TPresetFileCache* cache = TPresetFileCache::Instance()) {
    cache->InvalidateLibrary();
    cache->InvalidateUserLibrary();
  }
  Instrument().MarkUnmodified();
  mpSong->ClearUndoHistory();
  Draw();

  const TPtr<TVelmoraInstrument> before(&Instrument());
  Click(FreeArea());
  TPresetChooserDialog* browser = TPresetChooserDialog::Instance();
  ASSERT_NE(browser, nullptr);
  TPresetChooserDialogMainFrameView& frame = browser->MainFrame();
  const auto rows = [](TNodeListView& list) {
    std::vector<std::string> texts;
    for (int32_t row = 0; row < list.ItemCount(); ++row) {
      texts.push_back(Utf8(list.NodeAtRow(row)->DisplayText()));
    }
    return texts;
  };
  EXPECT_EQ(rows(frame.FolderList()),
            (std::vector<std::string>{"Bundled Content", "Keys 2", "User Library"}));
  ASSERT_EQ(rows(frame.PresetList()),
            (std::vector<std::string>{"Init", "Keys 2 - Broken", "Keys 2 - Piano"}));
  // A double click on a row in the browser's window.
  const auto doubleClick = [&](int32_t index) {
    const TPtr<TWindow> keep(browser);
    const TRect row = frame.PresetList().RowRect(index);
    const TPoint at{row.mX + 20, row.mY + row.mHeight / 2};
    for (const TMouseAction action : {kMouseMove, kMouseLeftDown, kMouseLeftUp,
                                      kMouseLeftDoubleClick, kMouseLeftUp}) {
      ViewTest::TViewRig::Mouse(action, browser, false, at);
    }
  };
  // A file that is not an instrument loads nothing and says so.
  {
    VelmoraTest::TDialogScript script;
    doubleClick(1);
    EXPECT_EQ(script.mShown.size(), 1u);
  }
  EXPECT_EQ(&Instrument(), before.Get());
  EXPECT_EQ(Utf8(Instrument().Name()), "Before");
  EXPECT_EQ(Steps(), 0);
  EXPECT_EQ(Chooser().PresetChooser().PresetNode(), before.Get());
  EXPECT_EQ(TPresetChooserDialog::Instance(), browser);

  frame.PresetList().SelectIndex(2);
  const TParagraphStrings& description = frame.DescriptionView()->Lines();
  ASSERT_EQ(description.Count(), 2);
  EXPECT_EQ(Utf8(description[0].Value()), "Bright keys");
  EXPECT_EQ(Utf8(frame.TitleView()->FullText()), "Piano");

  TBaseViewsPrefs::Instance()->mPresetChooserDialogAutoClose = true;
  doubleClick(2);
  EXPECT_EQ(TPresetChooserDialog::Instance(), nullptr);
  ASSERT_NE(&Instrument(), before.Get());
  EXPECT_EQ(mpSong->InstrumentCount(), 1);
  EXPECT_EQ(Utf8(Instrument().Name()), "Piano");
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(VelmoraTest::LastStepName(*mpSong), "Apply Preset");
  EXPECT_EQ(Utf8(Instrument().SelectedPresetName()), "Keys 2 - Piano");
  EXPECT_EQ(Utf8(Instrument().SelectedPresetLibrary()), "Bundled Content");
  EXPECT_FALSE(Instrument().SelectedPresetIsModified());
  EXPECT_EQ(Chooser().PresetChooser().PresetNode(), &Instrument());
  EXPECT_EQ(Utf8(Chooser().PresetChooser().DisplayText()), "Keys 2 - Piano");
  EXPECT_EQ(Utf8(Chooser().Description()), "Bright keys");

  mpSong->Undo();
  EXPECT_EQ(Utf8(Instrument().Name()), "Before");
  EXPECT_EQ(Chooser().PresetChooser().PresetNode(), &Instrument());
  EXPECT_EQ(Utf8(Chooser().PresetChooser().DisplayText()), "Init");
}

// "Load Instrument Preset" with the instrument's patterns loads the chosen
// file as one undo step and shows its name; the replaced instrument is no
// longer observed; cancel and a damaged file change nothing.
TEST_F(PlexaInstrumentChooserTest, LoadingIsOneStepAndTheNewInstrumentIsObserved) {
  SetComments({"From the file"});
  const std::string path = SavedInstrument("Chosen.xvmi");
  Instrument().Name().SetValue(Text("Before"));
  SetComments({});
  VelmoraTest::WriteFileText(mFolder + "Broken.xvmi", "not an instrument");
  mpSong->ClearUndoHistory();
  Draw();

  VelmoraTest::TDialogScript script;
  script.mChosenPaths = {"", mFolder + "Broken.xvmi", path};
  const TPtr<TVelmoraInstrument> before(&Instrument());
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    ClickCentre(Chooser().LoadIcon());
    EXPECT_EQ(&Instrument(), before.Get());
    EXPECT_EQ(Utf8(Instrument().Name()), "Before");
    EXPECT_EQ(Steps(), 0) << Utf8(mpSong->UndoChain()->UndoName());
  }
  ASSERT_EQ(script.mShown.size(), 3u);
  EXPECT_EQ(script.mShown[0], "open: Load Instrument Preset");
  EXPECT_EQ(script.mShown[1], "open: Load Instrument Preset");
  EXPECT_NE(script.mShown[2].find("corrupt"), std::string::npos) << script.mShown[2];
  std::string patterns;
  for (const TString& pattern : Instrument().PresetFileWildcards()) {
    patterns += (patterns.empty() ? "" : ";") + Utf8(pattern);
  }
  EXPECT_EQ(script.mFilters[0], patterns);

  ClickCentre(Chooser().LoadIcon());
  ASSERT_NE(&Instrument(), before.Get());
  EXPECT_EQ(mpSong->InstrumentCount(), 1);
  // A loaded instrument takes its file's name.
  EXPECT_EQ(Utf8(Instrument().Name()), "Chosen");
  EXPECT_EQ(Steps(), 1);
  EXPECT_EQ(Utf8(Chooser().PresetChooser().DisplayText()), "Chosen");
  EXPECT_EQ(Utf8(Chooser().Description()), "From the file");
  EXPECT_EQ(Chooser().ObservedInstrument(), &Instrument());

  // The old instrument's comments no longer reach the chooser; the new
  // one's redraw it.
  Draw();
  before->GlobalProperties().Comments().Append(Text("Old"));
  EXPECT_EQ(mpWindowFrame->DirtyRects().Count(), 0);
  Properties().Comments().Append(Text("New"));
  EXPECT_GT(mpWindowFrame->DirtyRects().Count(), 0);

  mpSong->Undo();
  EXPECT_EQ(Utf8(Instrument().Name()), "Before");
  EXPECT_EQ(Chooser().ObservedInstrument(), &Instrument());
}

// The save icon runs "save as": the chosen path is written.
TEST_F(PlexaInstrumentChooserTest, TheSaveIconSavesToTheChosenFile) {
  VelmoraTest::TDialogScript script;
  script.mChosenPaths = {mFolder + "Stored.xvmi"};
  ClickCentre(Chooser().SaveIcon());
  EXPECT_EQ(script.mShown, (std::vector<std::string>{"save: Save Instrument Preset"}));
  EXPECT_TRUE(TFile(Text(mFolder + "Stored.xvmi")).Exists());
}

// Without a window to hold it no dialog opens (it would be freed at once);
// with one, two clicks on the info icon leave one comments dialog, shown.
TEST_F(PlexaInstrumentChooserTest, TheInfoIconTwiceShowsOneDialog) {
  mRig.mpPlatform->mpMainWindow = nullptr;
  ClickCentre(Chooser().InfoIcon());
  EXPECT_EQ(TInstrumentCommentsDialog::Instance(), nullptr);
  mRig.mpPlatform->mpMainWindow = mpWindow.Get();
  ClickCentre(Chooser().InfoIcon());
  TInstrumentCommentsDialog* first = TInstrumentCommentsDialog::Instance();
  ASSERT_NE(first, nullptr);
  ClickCentre(Chooser().InfoIcon());
  EXPECT_EQ(TInstrumentCommentsDialog::Instance(), first);
  EXPECT_TRUE(first->IsVisible());
  int dialogs = 0;
  for (const TPtr<TWindow>& child : mpWindow->ChildWindows()) {
    if (dynamic_cast<TInstrumentCommentsDialog*>(child.Get()) && child->HasHandle()) ++dialogs;
  }
  EXPECT_EQ(dialogs, 1);
  Screenshot("instrument-chooser");
}

}  // namespace

}  // namespace velmora
