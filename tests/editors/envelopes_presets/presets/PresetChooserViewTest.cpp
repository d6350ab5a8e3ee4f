/*
 * Checks a preset chooser against real preset files in a scratch library tree and a small test
 * document. The fixture writes the files, creates the document and makes it the window's document
 * root, and a test then places a chooser and drives it through its menu, its step buttons or its
 * handlers. Results are read back from three sides: the kind's selected preset and level, the
 * document's undo chain, and the files on disk. A command that opens a name prompt needs its
 * answer queued beforehand, because the prompt runs its modal loop inside the command.
 */
#include "editors/envelopes_presets/presets/PresetChooserView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "editors/envelopes_presets/MeterTestSupport.h"
#include "editors/envelopes_presets/presets/PresetChooserTestSupport.h"
#include "gui/platform/events/InputEvents.h"
#include "gui/platform/graphport/TextFitting.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/skins/SkinDrawing.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/IncDecButtonPair.h"
#include "gui/views/MessageDialog.h"
#include "gui/views/PopUpMenu.h"
#include "support/TestEnvironment.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using PresetChooserTest::MenuLines;
using PresetChooserTest::TPresetFixture;
using VelmoraTest::FileThere;
using VelmoraTest::TBangCounter;
using VelmoraTest::Text;
using VelmoraTest::TMessageRecorder;
using TLines = std::vector<std::string>;

// Switches the chooser to another document when its own selected preset
// changed, as the instrument chooser does when a preset replaced the
// instrument.
class TReplacingOwner : public TGuiObject {
 public:
  TReplacingOwner(TPresetChooserView& chooser, TPresetDocumentNode& from, TPresetDocumentNode& to)
      : mChooser(chooser), mFrom(from), mTo(to) {
    // Direct delivery matters: the switch has to happen while the chooser is still inside its
    // load, as the hand-over of the loaded preset is what the test looks at.
    from.PresetChangedBang().AddObserver(this, &TReplacingOwner::Heard, kDeliverDirect);
  }
  // Takes back the same object and method pair that the constructor registered, so a test can end
  // the replacing by closing the owner's block.
  ~TReplacingOwner() override {
    mFrom.PresetChangedBang().RemoveObserver(this, &TReplacingOwner::Heard);
  }
  // Reacts to the after-change notification and ignores other kinds, so the chooser is not moved
  // while the old document is still about to change.
  void Heard(TObservable*, TNotificationKind kind) {
    if (kind == kNotifyAfterChange) mChooser.SetPresetNode(&mTo);
  }

 private:
  // References, not owners: the chooser and both nodes must outlive this object, whose destructor
  // still uses `mFrom`.
  TPresetChooserView& mChooser;
  TPresetDocumentNode& mFrom;
  TPresetDocumentNode& mTo;
};

// Holds one document and one file tree per test. Tests change files, selection and undo history
// freely, since gtest builds a new fixture object for each of them.
class PresetChooserViewTest : public ControlsFixture {
 protected:
  // Runs after the members are built, so the document already exists when it becomes the window's
  // root. The frame gets the same 240 x 60 as the client area, which leaves room for the chooser's
  // 160 x 18 at (10, 10).
  PresetChooserViewTest() {
    mpWindow->Impl()->SetClientSize(TSurfaceSize{240, 60});
    mpFrame->SetSize(240, 60);
    mpWindow->SetDocumentRoot(mpDocument.Get());
  }

  // Puts a new chooser on the test's kind into the frame. Pixel checks below rely on this
  // rectangle: it covers x 10 to 169 and y 10 to 27.
  TPtr<TPresetChooserView> Chooser(int32_t style = 0) {
    return Place(TPtr<TPresetChooserView>(new TPresetChooserView(&mKind, style)),
                 TRect{10, 10, 160, 18});
  }
  std::vector<TContextMenu*> Menus() const { return MeterTest::OpenMenusOf(*mpWindow); }
  // The combined index of the preset whose file ends so.
  int Index(const std::string& ending) const {
    // The first match wins, so an ending must be long enough to be unique, as in "Bass/Sub
    // 1/A.xvmo". Without a match the result is -1, which is no valid preset index. The lookup uses
    // the kind's list and not the disk, so a deleted file is still found until the list is
    // rebuilt.
    for (int i = 0; i < mKind.PresetCount(); ++i) {
      const std::string path = VelmoraTest::Utf8(mKind.PresetInfoAt(i).mPath);
      if (path.size() >= ending.size() && path.ends_with(ending)) return i;
    }
    return -1;
  }
  // Chooses the entry of the open menu with the caption, in one step of
  // the window's document as a click does.
  void Choose(const char* caption) {
    // Exactly one menu must be open. Only the entries of its root level are searched, so a preset
    // inside a folder's sub-menu cannot be chosen this way; tests call `OnPresetEntry` with an
    // index for those.
    const std::vector<TContextMenu*> menus = Menus();
    ASSERT_EQ(menus.size(), 1u);
    TContextMenuMainFrameView* level = menus[0]->RootLevel();
    const TMenuEntry::TEntries& entries = level->Content()->Entries();
    for (int i = 0; i < entries.Count(); ++i) {
      if (VelmoraTest::Utf8(entries[i]->mCaption) == caption) {
        // Leaves at once afterwards: `entries` refers into the open menu, which the choice may
        // close.
        level->Choose(i);
        return;
      }
    }
    FAIL() << "no entry " << caption;
  }
  // Opens the menu and chooses the entry.
  void Pick(TPresetChooserView& chooser, const char* caption) {
    // Opens and chooses in one call. If the entry leads to a prompt, `Answer` has to come first,
    // because `Choose` does not return before the prompt is done.
    chooser.InvokeAction();
    Choose(caption);
  }
  // Queues the reply for the next prompt and notes its title and proposal in `mPrompts`. Null
  // cancels with Escape, while an empty string is confirmed with Return; these are two different
  // cases for the chooser.
  void Answer(const char* answer) { PresetChooserTest::AnswerNextPrompt(answer, mPrompts); }
  int StepCount() const { return mpDocument->UndoChain()->Count(); }

  // The order of these members counts: the model scope supplies the folders that the preset files
  // are written to, and the files are there before the document is made. `mKind` refers into the
  // document and so must follow it.
  ControlsTest::TScopedFonts mFonts;
  TDeviceModelScope mModel;
  TPresetFixture mFiles{mModel};
  TPtr<TTestKindDocument> mpDocument{new TTestKindDocument()};
  TTestKind& mKind = *mpDocument->mpKind;
  std::vector<std::string> mPrompts;
};

TEST_F(PresetChooserViewTest, ShownTextHidesAnUnmodifiedInitInStyleZeroAndMarksEdits) {
  struct TCase {
    const char* mName;
    bool mModified;
    int32_t mStyle;
    const char* mShown;
  };
  // An unmodified "Init" is blank in style 0 and written out in style 1; once modified, both
  // styles show "Init*". Blanks around a name are trimmed, so " Warm Pad " is shown as "Warm Pad".
  for (const TCase& test : {TCase{"Init", false, 0, ""}, TCase{"Init", false, 1, "Init"},
                            TCase{"Init", true, 0, "Init*"}, TCase{"Init", true, 1, "Init*"},
                            TCase{" Warm Pad ", false, 0, "Warm Pad"},
                            TCase{"Warm Pad", true, 1, "Warm Pad*"}}) {
    SCOPED_TRACE(std::string(test.mName) + " style " + std::to_string(test.mStyle));
    mKind.SetSelectedPreset(Text(test.mName), DefaultLibraryName());
    // Set explicitly in both directions, since all cases share one kind and the mark of the case
    // before could otherwise carry over.
    test.mModified ? mKind.MarkModified() : mKind.MarkUnmodified();
    const TPtr<TPresetChooserView> chooser = Chooser(test.mStyle);
    EXPECT_EQ(VelmoraTest::Utf8(chooser->DisplayText()), test.mShown);
    // The next case places its chooser at the same spot, so this one leaves the frame first.
    mpFrame->RemoveChild(chooser.Get());
  }
}

TEST_F(PresetChooserViewTest, ALongNameIsCutSoThatTheStarStillFitsWithRoomForTheArrow) {
  const std::string name = "A very long preset name that never fits in the field";
  mKind.SetSelectedPreset(Text(name), DefaultLibraryName());
  const TPtr<TPresetChooserView> chooser = Chooser();
  const auto widthOf = [](const TString& text) { return TextWidthInRole(text, TFontRole::kStandard); };
  const TString plain = chooser->DisplayText();
  EXPECT_TRUE(VelmoraTest::Utf8(plain).ends_with(".."));
  // Of the 160 pixels, 28 lie before the text and 18 belong to the arrow, which leaves 114 for the
  // name and its two dots.
  EXPECT_LT(widthOf(plain), 160 - 28 - 18);

  mKind.MarkModified();
  const TString starred = chooser->DisplayText();
  ASSERT_TRUE(VelmoraTest::Utf8(starred).ends_with("..*")) << VelmoraTest::Utf8(starred);
  // The limit here is the same 114 pixels plus the width of the star itself.
  EXPECT_LT(widthOf(starred), 160 - 28 - 18 + widthOf(Text("*")));
  // Compares characters: if the plain text has 20, the starred one may have at most 20 including
  // the star, so the name itself must have lost at least one.
  EXPECT_LT(starred.Length(), plain.Length() + 1);

  // Without the arrow 18 more pixels take more of the name.
  chooser->HideArrow();
  EXPECT_FALSE(chooser->IsArrowVisible());
  const TString wider = chooser->DisplayText();
  EXPECT_GT(wider.Length(), starred.Length());
  // Without the arrow the limit grows from 114 to 160 - 28 = 132 pixels, again plus the star.
  EXPECT_LT(widthOf(wider), 160 - 28 + widthOf(Text("*")));
}

TEST_F(PresetChooserViewTest, ThePlaceholderNamesTheKindInTheFaintMixOnlyWhileTheTextIsEmpty) {
  // The expected colour comes from the skin's own value box colours, so the test follows a change
  // of theme.
  const TColor faint = DisabledMix(MainThemeColor(TSkinColors::kValueBoxFont),
                                   MainThemeColor(TSkinColors::kValueBoxBack));
  const auto countFaint = [&](TMemorySurface& surface) {
    int count = 0;
    // Counts in the text's part of the chooser alone: x starts at 10 + 28 = 38 and ends before 10
    // + 160 - 18 = 152, where the arrow begins.
    for (int32_t y = 10; y < 28; ++y) {
      for (int32_t x = 38; x < 152; ++x) count += surface.Pixel(TPoint{x, y}) == faint ? 1 : 0;
    }
    return count;
  };
  // (167 x back + 89 x font) / 256 per channel.
  const TColor back = MainThemeColor(TSkinColors::kValueBoxBack);
  const TColor font = MainThemeColor(TSkinColors::kValueBoxFont);
  // The weights add up to 256 and the division cuts off: a back of 0 and a font of 255 give 89 *
  // 255 / 256 = 88.
  EXPECT_EQ(faint, TColor((167 * back.mRed + 89 * font.mRed) / 256,
                          (167 * back.mGreen + 89 * font.mGreen) / 256,
                          (167 * back.mBlue + 89 * font.mBlue) / 256));
  const TPtr<TPresetChooserView> chooser = Chooser();
  TMemorySurface* surface = mRig.Draw(mpWindow.Get());
  ASSERT_NE(surface, nullptr);
  EXPECT_GT(countFaint(*surface), 20);
  // The faint pixels span the kind's name with " Presets", 28 pixels in.
  int32_t left = 240;
  // Both bounds start on the wrong side, so the first hit sets them. If no pixel matches, `left`
  // stays at 240 and the check against 41 fails.
  int32_t right = 0;
  // Scans the whole chooser this time and not just the text's part, so a text that starts too far
  // left is noticed as well.
  for (int32_t y = 10; y < 28; ++y) {
    for (int32_t x = 10; x < 170; ++x) {
      if (surface->Pixel(TPoint{x, y}) != faint) continue;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  EXPECT_GE(left, 10 + 28);
  EXPECT_LE(left, 10 + 28 + 3);
  // `right` is the last column hit, hence the + 1 for a width. The three pixels of tolerance allow
  // for blank space at the sides of the outer letters.
  EXPECT_NEAR(right + 1 - left, TextWidthInRole(Text("Test Kind Presets"), TFontRole::kStandard), 3);
  EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "preset-chooser", "placeholder").empty());

  mKind.SetSelectedPreset(Text("Warm Pad"), DefaultLibraryName());
  mKind.MarkModified();
  surface = mRig.Draw(mpWindow.Get());
  // With a text to show, not a single pixel of the placeholder's colour may remain in the text's
  // part.
  EXPECT_EQ(countFaint(*surface), 0);
  EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "preset-chooser", "modified").empty());
}

TEST_F(PresetChooserViewTest, TheMenuListsLibrariesAndFoldersSubMenusFirstInNaturalOrder) {
  const TPtr<TPresetChooserView> chooser = Chooser();
  // "Pad 2" comes before "Pad 10" because the numbers are compared as numbers; by letters it would
  // be the other way round. Folders precede the files beside them, so "Lead" follows "Pad 10". The
  // empty content library has a folder but no presets and gets no title. With "Init" selected, the
  // entries that need a user preset are off.
  const TLines all = {"Init [x]",
                      "--- Bundled Content ---",
                      "Bass >",
                      "  Sub 1 >",
                      "    A",
                      "  B",
                      "Bass 2 >",
                      "  X",
                      "Pad 2 >",
                      "  Soft",
                      "Pad 10 >",
                      "  Wide",
                      "Lead",
                      "--- Keys Library ---",
                      "Keys >",
                      "  E-Piano",
                      "--- User Library ---",
                      "Drafts 1 >",
                      "  Rough",
                      "Mine",
                      "---",
                      "Save Preset (off)",
                      "Save Preset As...",
                      "Delete Preset (off)",
                      "Rename Preset... (off)",
                      "---",
                      "Import Test Kind...",
                      "Export Test Kind..."};
  EXPECT_EQ(MenuLines(chooser->MenuEntries()), all);

  // The click opens it below the chooser, titled by the kind.
  chooser->InvokeAction();
  ASSERT_EQ(Menus().size(), 1u);
  EXPECT_EQ(MenuLines(Menus()[0]->RootLevel()->Content()->Entries()), all);
  // Closed by hand, since nothing was chosen that would end the menu.
  Menus()[0]->RootLevel()->CloseAll();

  // A preset two folders deep checks its entry and both sub-menus; the
  // payloads are the combined indices.
  const int a = Index("Bass/Sub 1/A.xvmo");
  ASSERT_TRUE(mKind.ApplyPreset(a));
  const TMenuEntry::TEntries entries = chooser->MenuEntries();
  const TLines lines = MenuLines(entries);
  EXPECT_EQ(TLines(lines.begin(), lines.begin() + 6),
            (TLines{"Init", "--- Bundled Content ---", "Bass > [x]", "  Sub 1 > [x]", "    A [x]",
                    "  B"}));
  // A separator is a property of the entry below it and not an entry, so index 1 is "Bass"
  // although its caption is the third line. From there the path goes on to "Sub 1" and "A".
  EXPECT_EQ(entries[1]->Children()[0]->Children()[0]->GetMenuCommandPayload(), uint64_t(a));
  EXPECT_EQ(entries[1]->Children()[1]->GetMenuCommandPayload(), uint64_t(Index("Bass/B.xvmo")));
}

TEST_F(PresetChooserViewTest, TheLoadAndStoreFlagsChooseTheBlocks) {
  const TPtr<TPresetChooserView> chooser = Chooser();
  struct TCase {
    bool mLoad;
    bool mStore;
    TLines mHead;
    TLines mTail;
  };
  // Without the load block the menu has no separators at all, and these five lines serve as both
  // its head and its tail.
  const TLines storeOnly = {"Save Preset (off)", "Save Preset As...", "Delete Preset (off)",
                            "Rename Preset... (off)", "Export Test Kind..."};
  for (const TCase& test :
       {TCase{false, true, storeOnly, storeOnly}, TCase{true, false, {"Init [x]"}, {"Mine", "---", "Import Test Kind..."}},
        TCase{false, false, {}, {}}}) {
    SCOPED_TRACE(std::to_string(test.mLoad) + std::to_string(test.mStore));
    chooser->SetLoadEnabled(test.mLoad);
    chooser->SetStoreEnabled(test.mStore);
    const TLines lines = MenuLines(chooser->MenuEntries());
    // Stops the test before an iterator could be moved past the end of a shorter list.
    ASSERT_GE(lines.size(), test.mHead.size());
    EXPECT_EQ(TLines(lines.begin(), lines.begin() + test.mHead.size()), test.mHead);
    EXPECT_EQ(TLines(lines.end() - test.mTail.size(), lines.end()), test.mTail);
    chooser->InvokeAction();
    // The condition covers both flags: either one alone is enough for a menu, and with both off
    // the click opens none.
    EXPECT_EQ(Menus().size(), test.mLoad || test.mStore ? 1u : 0u);
    // `Menus` returns a list of its own, so closing a menu does not disturb the loop.
    for (TContextMenu* menu : Menus()) menu->RootLevel()->CloseAll();
  }
}

TEST_F(PresetChooserViewTest, AnEntryLoadsAsOneApplyPresetStepThatUndoTakesBack) {
  const TPtr<TPresetChooserView> chooser = Chooser();
  int handled = 0;
  chooser->SetMenuHandler([&] { ++handled; });
  Pick(*chooser, "Lead");
  // "Lead" is the first file the fixture writes, so its level is 1, against 0 in a new document.
  EXPECT_EQ(mKind.mLevel.Value(), 1);
  EXPECT_EQ(VelmoraTest::Utf8(mKind.SelectedPresetName()), "Lead");
  EXPECT_EQ(VelmoraTest::Utf8(chooser->DisplayText()), "Lead");
  EXPECT_EQ(VelmoraTest::LastStepName(*mpDocument), "Apply Preset");
  // Level, name and library change together in one step, so that a single Undo brings back both
  // the old level and "Init".
  EXPECT_EQ(StepCount(), 1);
  EXPECT_EQ(handled, 1);

  mpDocument->Undo();
  EXPECT_EQ(mKind.mLevel.Value(), 0);
  EXPECT_EQ(VelmoraTest::Utf8(mKind.SelectedPresetName()), "Init");

  // With loading off the entry does nothing, not even the handler.
  chooser->InvokeAction();
  // Loading is switched off while the menu is already open. The entry is still there to be chosen,
  // so the flag must be looked at again when the command runs, not just when the menu is built.
  chooser->SetLoadEnabled(false);
  Choose("Lead");
  EXPECT_EQ(mKind.mLevel.Value(), 0);
  EXPECT_EQ(handled, 1);
}

TEST_F(PresetChooserViewTest, StepButtonsWrapAndAreDisabledWhileThePresetIsUnlisted) {
  const TPtr<TPresetChooserView> chooser = Chooser();
  // Fetched once and kept, so the checks further down show that the existing buttons follow the
  // selection.
  TIncDecButtonPair* steps = chooser->PopUp().StepButtons();
  ASSERT_NE(steps, nullptr);
  EXPECT_TRUE(steps->IsEnabled());

  chooser->OnPreviousPreset();
  // "Init" is index 0, so one step back lands on the last preset, and the next step forward
  // returns to 0.
  EXPECT_EQ(mKind.SelectedPresetIndex(), mKind.PresetCount() - 1);
  chooser->OnNextPreset();
  EXPECT_EQ(mKind.SelectedPresetIndex(), 0);
  chooser->OnNextPreset();
  EXPECT_EQ(mKind.SelectedPresetIndex(), 1);

  // No preset of this name is listed, so there is no index to step from and the buttons go off.
  // Selecting a listed preset turns them on again without a new chooser.
  mKind.SetSelectedPreset(Text("Gone"), UserLibraryName());
  EXPECT_EQ(mKind.SelectedPresetIndex(), -1);
  EXPECT_FALSE(steps->IsEnabled());
  mKind.SetSelectedPreset(Text("Mine"), UserLibraryName());
  EXPECT_TRUE(steps->IsEnabled());

  // A chooser without loading leaves the document alone.
  chooser->SetLoadEnabled(false);
  chooser->OnNextPreset();
  EXPECT_EQ(VelmoraTest::Utf8(mKind.SelectedPresetName()), "Mine");
}

TEST_F(PresetChooserViewTest, SavingProposesANameAndOverwritesAUserPresetWithoutAsking) {
  const TPtr<TPresetChooserView> chooser = Chooser();
  // "Init" proposes "Untitled"; a cancelled or empty answer saves nothing.
  Answer(nullptr);
  // The first round cancels the prompt and the second, through the handler itself, confirms an
  // empty name. Both propose the same text, so `mPrompts` holds the line twice.
  Pick(*chooser, "Save Preset As...");
  Answer("");
  chooser->OnSavePresetAs();
  EXPECT_EQ(mPrompts, (TLines{"Save preset as: Untitled", "Save preset as: Untitled"}));
  EXPECT_FALSE(FileThere(mFiles.mUser + "Untitled.xvmo"));

  Answer("Fresh");
  mKind.mLevel = 42;
  chooser->OnSavePresetAs();
  // Fatal on failure, because the rest of the test overwrites, reads and removes this file.
  ASSERT_TRUE(FileThere(mFiles.mUser + "Fresh.xvmo"));
  EXPECT_EQ(VelmoraTest::Utf8(mKind.SelectedPresetName()), "Fresh");
  EXPECT_EQ(VelmoraTest::Utf8(mKind.SelectedPresetLibrary()), "User Library");
  const TLines lines = MenuLines(chooser->MenuEntries());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Fresh [x]"), lines.end());
  // The line has no "(off)" now: saving has selected the new preset in the user library, which is
  // what "Save Preset" needs.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Save Preset"), lines.end());

  // "Save Preset" on it writes the file again without a prompt.
  mPrompts.clear();
  mKind.mLevel = 43;
  Pick(*chooser, "Save Preset");
  EXPECT_TRUE(mPrompts.empty());
  // Reads through a second document, so the 43 must come from the file and not from the kind in
  // memory.
  TTestKindDocument reread;
  reread.mpKind->LoadFromFile(Text(mFiles.mUser + "Fresh.xvmo"));
  EXPECT_EQ(reread.mpKind->mLevel.Value(), 43);

  // Its file gone, it asks for a name as "Save Preset As..." does.
  std::filesystem::remove(mFiles.mUser + "Fresh.xvmo");
  Answer(nullptr);
  // The selection still names "Fresh", but with nothing left to overwrite the command falls back
  // to the prompt and proposes that name.
  chooser->OnSavePreset();
  EXPECT_EQ(mPrompts, (TLines{"Save preset as: Fresh"}));
}

// The proposal is the file's name, else the shown name, "Untitled" for
// "Init"; an invalid answer is refused with the document's two lines and
// leaves the document, its history and the folder alone.
TEST_F(PresetChooserViewTest, SaveAsProposesTheFileNameElseTheNameAndRefusesInvalidNames) {
  const TPtr<TPresetChooserView> chooser = Chooser();
  // Leaves exactly one step in the history, the base for the check after the refused name.
  Pick(*chooser, "Lead");
  ASSERT_EQ(StepCount(), 1);
  // A case with a file selects that listed preset; one without sets the bare name, for which no
  // file exists in the user library.
  struct TCase {
    const char* mName;
    std::string mFile;
    const char* mProposal;
  };
  for (const TCase& test : {TCase{"", "Pad 2/Soft.xvmo", "Save preset as: Soft"},
                            TCase{"Warm Pad", "", "Save preset as: Warm Pad"},
                            TCase{"Init", "", "Save preset as: Untitled"}}) {
    SCOPED_TRACE(test.mProposal);
    if (test.mFile.empty()) {
      mKind.SetSelectedPreset(Text(test.mName), UserLibraryName());
    } else {
      // The listed name can differ from the file's: this preset is listed as "Pad 2 - Soft", while
      // the proposal is just "Soft".
      mKind.SetSelectedPreset(mKind.PresetInfoAt(Index(test.mFile)).mName, DefaultLibraryName());
    }
    mPrompts.clear();
    Answer(nullptr);
    Pick(*chooser, "Save Preset As...");
    EXPECT_EQ(mPrompts, TLines{test.mProposal});
  }

  // Returns to the state right after the load, as the cases above have changed the selection.
  mKind.SetSelectedPreset(Text("Lead"), DefaultLibraryName());
  mKind.MarkUnmodified();
  // Looks into sub-folders too and counts files alone, so here it finds "Mine" and "Drafts
  // 1/Rough". A file saved anywhere below the user's folder would raise the number.
  const auto userFiles = [&] {
    int count = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(mFiles.mUser)) {
      count += entry.is_regular_file() ? 1 : 0;
    }
    return count;
  };
  const int files = userFiles();
  TMessageRecorder messages;
  Answer("Bad|Name");
  Pick(*chooser, "Save Preset As...");
  EXPECT_EQ(messages.mMessages,
            TLines{"2: A preset name must not contain the letters '/\\|*?<>:\"'\n"
                   "Please use a different name."});
  EXPECT_EQ(userFiles(), files);
  EXPECT_EQ(VelmoraTest::Utf8(mKind.SelectedPresetName()), "Lead");
  EXPECT_FALSE(mKind.SelectedPresetIsModified());
  // Still the one step from loading "Lead": neither the selections set directly nor the cancelled
  // and refused saves have added another.
  EXPECT_EQ(StepCount(), 1);
  EXPECT_EQ(VelmoraTest::LastStepName(*mpDocument), "Apply Preset");
}

TEST_F(PresetChooserViewTest, RenamingAndDeletingActOnUserPresetsOnly) {
  const TPtr<TPresetChooserView> chooser = Chooser();
  // A bundled preset, which may be neither overwritten, deleted nor renamed.
  ASSERT_TRUE(mKind.ApplyPreset(Index("Lead.xvmo")));
  for (const char* caption : {"Save Preset", "Delete Preset", "Rename Preset..."}) {
    chooser->InvokeAction();
    const TMenuEntry::TEntries& entries = Menus()[0]->RootLevel()->Content()->Entries();
    for (const TPtr<TMenuEntry>& entry : entries) {
      // Other entries pass unchecked; the three commands are looked up by caption, each in a
      // freshly opened menu.
      if (VelmoraTest::Utf8(entry->mCaption) == caption) EXPECT_FALSE(entry->IsEnabled()) << caption;
    }
    Menus()[0]->RootLevel()->CloseAll();
  }

  ASSERT_TRUE(mKind.ApplyPreset(Index("User/Test Kinds/Mine.xvmo")));
  // The same name, an empty answer and a cancel change nothing.
  for (const char* answer : {"Mine", "", static_cast<const char*>(nullptr)}) {
    // One prompt a round, which makes the three equal lines expected below. Each proposes "Mine",
    // so none of the rounds before has renamed anything.
    Answer(answer);
    Pick(*chooser, "Rename Preset...");
  }
  EXPECT_EQ(mPrompts, TLines(3, "New preset name: Mine"));
  EXPECT_TRUE(FileThere(mFiles.mUser + "Mine.xvmo"));

  {
    // An invalid name is refused with the document's message.
    TMessageRecorder messages;
    // Taken as a base instead of a fixed number, since applying the presets above goes through the
    // same document.
    const int steps = StepCount();
    Answer("Bad/Name");
    Pick(*chooser, "Rename Preset...");
    ASSERT_EQ(messages.mMessages.size(), 1u);
    EXPECT_NE(messages.mMessages[0].find(VelmoraTest::Utf8(InvalidPresetNameMessage())), std::string::npos);
    EXPECT_TRUE(FileThere(mFiles.mUser + "Mine.xvmo"));
    EXPECT_EQ(VelmoraTest::Utf8(mKind.SelectedPresetName()), "Mine");
    EXPECT_EQ(StepCount(), steps);
  }

  TBangCounter listChanged;
  // Registered after the refused and cancelled attempts, so the count starts at 0 with the first
  // rename that succeeds.
  chooser->PresetListChanged().AddObserver(&listChanged, &TBangCounter::Heard, kDeliverDirect);
  Answer("Ours");
  Pick(*chooser, "Rename Preset...");
  EXPECT_FALSE(FileThere(mFiles.mUser + "Mine.xvmo"));
  EXPECT_TRUE(FileThere(mFiles.mUser + "Ours.xvmo"));
  EXPECT_EQ(VelmoraTest::Utf8(mKind.SelectedPresetName()), "Ours");
  EXPECT_EQ(listChanged.mCount, 1);

  // Deleting asks first: "No" keeps the file, "Yes" removes it.
  {
    VelmoraTest::TDialogScript dialogs;
    // Used up in this order, one for each question.
    dialogs.mAnswers = {"No", "Yes"};
    Pick(*chooser, "Delete Preset");
    EXPECT_TRUE(FileThere(mFiles.mUser + "Ours.xvmo"));
    Pick(*chooser, "Delete Preset");
    EXPECT_EQ(dialogs.mShown.size(), 2u);
  }
  EXPECT_FALSE(FileThere(mFiles.mUser + "Ours.xvmo"));
  // One for the rename and one for the confirmed delete; the answer "No" has announced nothing.
  EXPECT_EQ(listChanged.mCount, 2);
  // The counter is a local that is destroyed before the chooser, so it must not stay registered.
  chooser->PresetListChanged().RemoveObserver(&listChanged, &TBangCounter::Heard);
}

// A listed file that vanished or does not read loads nothing: the
// document and its history stay, the vanished one leaves the menu.
TEST_F(PresetChooserViewTest, VanishedAndBrokenFilesLoadNothingAndTheListsRebuild) {
  const TPtr<TPresetChooserView> chooser = Chooser();
  Pick(*chooser, "Lead");
  ASSERT_EQ(StepCount(), 1);
  TBangCounter listChanged;
  chooser->PresetListChanged().AddObserver(&listChanged, &TBangCounter::Heard, kDeliverDirect);
  // Builds the menu's entries afresh on each call and compares whole lines, so the indent belongs
  // to the text: "  E-Piano" sits one folder deep.
  const auto menuHas = [&](const char* line) {
    const TLines lines = MenuLines(chooser->MenuEntries());
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  ASSERT_TRUE(menuHas("Mine"));
  ASSERT_TRUE(menuHas("  E-Piano"));
  {
    TMessageRecorder messages;
    std::filesystem::remove(mFiles.mUser + "Mine.xvmo");
    // The entry can still be chosen because the list was read before the file went away; opening
    // the menu does not read the folder again.
    Pick(*chooser, "Mine");
    std::filesystem::remove(mFiles.mKeys + "Keys/E-Piano.xvmo");
    // Called by index, as the preset lies in a sub-menu that `Pick` does not search.
    chooser->OnPresetEntry(Index("Keys/E-Piano.xvmo"));
    EXPECT_EQ(messages.mMessages, TLines(2, "2: The preset does not or no longer exist!"));
  }
  EXPECT_FALSE(menuHas("Mine"));
  EXPECT_FALSE(menuHas("  E-Piano"));
  // Each of the two failed loads has had the lists rebuilt and announced it once.
  EXPECT_EQ(listChanged.mCount, 2);

  TPresetFixture::Write(mFiles.mUser + "Broken.xvmo", 7);
  // Cut to 20 bytes, the file exists and is listed but can no longer be read as a preset.
  std::filesystem::resize_file(mFiles.mUser + "Broken.xvmo", 20);
  // The file was written past the chooser, so the kind has to be told before "Broken" appears in
  // the menu.
  mKind.NotifyUserPresetsChanged();
  {
    TMessageRecorder messages;
    Pick(*chooser, "Broken");
    EXPECT_EQ(messages.mMessages.size(), 1u);
  }
  // Level 1 is that of "Lead", loaded at the start: neither the missing files nor the broken one
  // has touched the document.
  EXPECT_EQ(mKind.mLevel.Value(), 1);
  EXPECT_EQ(VelmoraTest::Utf8(mKind.SelectedPresetName()), "Lead");
  EXPECT_FALSE(mKind.SelectedPresetIsModified());
  EXPECT_EQ(StepCount(), 1);
  chooser->PresetListChanged().RemoveObserver(&listChanged, &TBangCounter::Heard);
}

TEST_F(PresetChooserViewTest, TheActionScopeHandsTheLoadedPresetToAReplacingDocument) {
  const TPtr<TPresetChooserView> chooser = Chooser();
  TTestKindDocument other;
  TTestKind& replacement = *other.mpKind;
  // Marked beforehand, so that an unmodified state at the end can only stem from the hand-over.
  replacement.MarkModified();
  {
    TReplacingOwner owner(*chooser, mKind, replacement);
    // The load changes the first document's selection, the owner hears it and switches the chooser
    // to `replacement` before this call returns. The chooser then has to pass the loaded preset's
    // name and library on to the node it shows by now.
    chooser->OnPresetEntry(Index("Pad 2/Soft.xvmo"));
  }
  EXPECT_EQ(chooser->PresetNode(), &replacement);
  EXPECT_EQ(VelmoraTest::Utf8(replacement.SelectedPresetName()), "Pad 2 - Soft");
  EXPECT_EQ(VelmoraTest::Utf8(replacement.SelectedPresetLibrary()), "Bundled Content");
  EXPECT_FALSE(replacement.SelectedPresetIsModified());
  EXPECT_EQ(VelmoraTest::Utf8(chooser->DisplayText()), "Pad 2 - Soft");

  // Without a replacement the shown document keeps what the load set.
  replacement.MarkModified();
  // The owner is gone with its block, so this load stays with the document that the chooser shows.
  chooser->OnNextPreset();
  EXPECT_EQ(chooser->PresetNode(), &replacement);
  EXPECT_EQ(replacement.SelectedPresetIndex(), Index("Pad 2/Soft.xvmo") + 1);
  EXPECT_FALSE(replacement.SelectedPresetIsModified());
}

}  // namespace

}  // namespace velmora
