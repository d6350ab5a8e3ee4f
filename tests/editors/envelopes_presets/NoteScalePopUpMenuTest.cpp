/*
 * Tests the pop-up menu that picks a scale by index: which name it shows for an index and a width,
 * how its steps stop at the table's ends, how its entries are grouped, and how a choice lands in
 * the undo history. The index is held by the test document, and the menu reads and writes it
 * through a linked value that Menu() creates anew on each call. A test changes the document with
 * Set(), which also notifies that value, and then compares the shown text or the entries.
 */
#include "editors/envelopes_presets/NoteScalePopUpMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/DocumentGestures.h"
#include "editors/envelopes_presets/MeterTestSupport.h"
#include "editors/envelopes_presets/presets/PresetChooserTestSupport.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/IncDecButtonPair.h"
#include "gui/views/PopUpMenu.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using PresetChooserTest::MenuLines;
using TLines = std::vector<std::string>;

// The scale index lives in a document value the linked value reaches, as
// the instrument's does.
class NoteScalePopUpMenuTest : public ControlsFixture {
 protected:
  NoteScalePopUpMenuTest() { mpWindow->SetDocumentRoot(mpDocument.Get()); }

  TPtr<TNoteScalePopUpMenu> Menu(int32_t width) {
    // The linked value calls back into this fixture through the two static functions, so the
    // fixture has to outlive it. mpValue follows the newest menu, and Set() notifies that one
    // alone.
    mpValue = new TLinkedViewValue<int>(mpFrame.Get(), TLinkedGetter<int>(this, &GetScale),
                                        TLinkedSetter<int>(this, &SetScale));
    return Place(TPtr<TNoteScalePopUpMenu>(new TNoteScalePopUpMenu(mpValue)),
                 TRect{10, 10, width, 18});
  }
  TObservableBaseType<int>& Scale() { return mpDocument->mpKind->mLevel; }
  // A change of the document the next poll shows.
  void Set(int index) {
    Scale() = index;
    // Null until the first Menu() call: the width test sets its first index before a menu exists.
    if (mpValue) mpValue->OnSourceChanged();
  }
  static int GetScale(NoteScalePopUpMenuTest* test) { return test->Scale().Value(); }
  static void SetScale(NoteScalePopUpMenuTest* test, const int& index) { test->Scale() = index; }

  TLinkedViewValue<int>* mpValue = nullptr;

  ControlsTest::TScopedFonts mFonts;
  TPtr<TTestKindDocument> mpDocument{new TTestKindDocument()};
};

TEST_F(NoteScalePopUpMenuTest, ShowsFullNamesFrom120PixelsAndNoScaleOutsideTheTable) {
  struct TCase {
    int mIndex;
    int32_t mWidth;
    const char* mShown;
  };
  // Index 12 has a long and a short name, and 119 against 120 pins the switch to one pixel. The
  // table ends at 35, so 36 and -3 show the same text as index 0.
  for (const TCase& test : {TCase{0, 152, "No scale"}, TCase{12, 152, "Harmonic Major"},
                            TCase{12, 98, "Harm. Major"}, TCase{12, 120, "Harmonic Major"},
                            TCase{12, 119, "Harm. Major"}, TCase{35, 98, "Nine-Tone"},
                            TCase{36, 152, "No scale"}, TCase{-3, 98, "No scale"}}) {
    SCOPED_TRACE(std::to_string(test.mIndex) + " at " + std::to_string(test.mWidth));
    Set(test.mIndex);
    const TPtr<TNoteScalePopUpMenu> menu = Menu(test.mWidth);
    EXPECT_EQ(menu->PopUp().Size(), (TSurfaceSize{test.mWidth, 18}));
    EXPECT_EQ(VelmoraTest::Utf8(menu->ShownText()), test.mShown);
    mpFrame->RemoveChild(menu.Get());
  }
}

TEST_F(NoteScalePopUpMenuTest, StepsKeepTheIndexWithinTheTable) {
  const TPtr<TNoteScalePopUpMenu> menu = Menu(98);
  menu->OnPreviousScale();
  EXPECT_EQ(Scale().Value(), 0);
  menu->OnNextScale();
  EXPECT_EQ(Scale().Value(), 1);
  EXPECT_EQ(VelmoraTest::Utf8(menu->ShownText()), "Natural Major");
  // 35 is the last index: a step forward stays there instead of wrapping to 0, and a step back
  // still works.
  Set(35);
  menu->OnNextScale();
  EXPECT_EQ(Scale().Value(), 35);
  menu->OnPreviousScale();
  EXPECT_EQ(Scale().Value(), 34);
}

TEST_F(NoteScalePopUpMenuTest, TheMenuGroupsScalesByTonesAndChecksTheCurrentOne) {
  const TPtr<TNoteScalePopUpMenu> menu = Menu(152);
  Set(14);
  const TLines lines = MenuLines(menu->MenuEntries());
  // Three top entries with one separator, five groups with theirs, and
  // the 33 grouped scales.
  ASSERT_EQ(lines.size(), 4u + 5u * 2u + 33u);
  // Ten lines reach just past the first group: four for the ungrouped scales, then a separator,
  // the group's caption, its three scales and the next separator.
  EXPECT_EQ(TLines(lines.begin(), lines.begin() + 10),
            (TLines{"No scale", "---", "Natural Major", "Natural Minor", "---", "5-tone Scales >",
                    "  Pentatonic Major", "  Pentatonic Minor", "  Pentatonic Egyptian", "---"}));
  const TLines checked = [&] {
    TLines found;
    for (const std::string& line : lines) {
      if (line.ends_with("[x]")) found.push_back(line);
    }
    return found;
  }();
  // Index 14 lies in the 7-tone range of 12 to 31, so the mark shows on the scale and on the group
  // that holds it.
  EXPECT_EQ(checked, (TLines{"7-tone Scales > [x]", "  Melodic Minor [x]"}));
  const TLines groups = [&] {
    TLines found;
    for (const std::string& line : lines) {
      if (line.find(" >") != std::string::npos) found.push_back(line.substr(0, line.find(" >")));
    }
    return found;
  }();
  EXPECT_EQ(groups, (TLines{"5-tone Scales", "6-tone Scales", "7-tone Scales", "8-tone Scales",
                            "9-tone Scales"}));
  EXPECT_EQ(lines.back(), "  Nine-Tone Scale");
  // Each group holds its range in order, each entry's payload its index.
  const TMenuEntry::TEntries entries = menu->MenuEntries();
  // Separators are lines in MenuLines() but don't count here: three top entries and five groups
  // make 8.
  ASSERT_EQ(entries.Count(), 8);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(entries[i]->GetMenuCommandPayload(), uint64_t(i));
  // First and last index of each group, both inclusive: 3 + 6 + 20 + 3 + 1 gives the 33 grouped
  // scales. With 0 to 2 on the top level they cover 0 to 35 without a gap.
  const std::pair<int, int> ranges[] = {{3, 5}, {6, 11}, {12, 31}, {32, 34}, {35, 35}};
  for (int group = 0; group < 5; ++group) {
    const TMenuEntry::TEntries& scales = entries[3 + group]->Children();
    SCOPED_TRACE(VelmoraTest::Utf8(entries[3 + group]->mCaption));
    ASSERT_EQ(scales.Count(), ranges[group].second - ranges[group].first + 1);
    for (int i = 0; i < scales.Count(); ++i) {
      EXPECT_EQ(scales[i]->GetMenuCommandPayload(), uint64_t(ranges[group].first + i));
    }
  }

  // Index 1 sits on the top level, so no group is marked along with it. The entries are fetched
  // again because the earlier list was built for index 14.
  Set(1);
  TLines top;
  for (const std::string& line : MenuLines(menu->MenuEntries())) {
    if (line.ends_with("[x]")) top.push_back(line);
  }
  EXPECT_EQ(top, TLines{"Natural Major [x]"});
}

TEST_F(NoteScalePopUpMenuTest, AChoiceIsOneUndoStepAndDisablingReachesThePopUp) {
  const TPtr<TNoteScalePopUpMenu> menu = Menu(98);
  menu->PopUp().Click();
  const std::vector<TContextMenu*> menus = MeterTest::OpenMenusOf(*mpWindow);
  ASSERT_EQ(menus.size(), 1u);
  menus[0]->RootLevel()->Choose(2);
  EXPECT_EQ(Scale().Value(), 2);
  EXPECT_EQ(VelmoraTest::Utf8(menu->ShownText()), "Natural Minor");
  EXPECT_EQ(mpDocument->UndoChain()->Count(), 1);
  mpDocument->Undo();
  // Undo restores the document; the linked value is notified by hand, as in Set(), before the
  // shown text is compared.
  mpValue->OnSourceChanged();
  EXPECT_EQ(Scale().Value(), 0);
  EXPECT_EQ(VelmoraTest::Utf8(menu->ShownText()), "No scale");

  Set(5);
  TMemorySurface* surface = mRig.Draw(mpWindow.Get());
  ASSERT_NE(surface, nullptr);
  EXPECT_FALSE(ViewTest::WriteScreenshot(*surface, "scale-menu", "scale-98").empty());

  menu->SetEnabled(false);
  EXPECT_FALSE(menu->PopUp().IsEnabled());
  // The step buttons have an enabled state of their own, so switching the menu off has to reach
  // them as well as the pop-up.
  EXPECT_FALSE(menu->PopUp().StepButtons()->IsEnabled());
  menu->SetEnabled(true);
  EXPECT_TRUE(menu->PopUp().StepButtons()->IsEnabled());
}

}  // namespace

}  // namespace velmora
