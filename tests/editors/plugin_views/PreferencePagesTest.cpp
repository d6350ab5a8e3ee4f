/*
 * Shows the plug-in's two preference pages in a window and checks their texts, their layout and
 * that each control is tied to its preference. The fixture first creates the preference objects
 * that are still missing, and the destructor removes the page before it destroys them. Controls
 * are found by walking the shown views, by caption or by their place in the walk, so the order of
 * a page's children matters to these tests. Most checks go from a click to the preference; some
 * write the preference and look at the control.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "editors/phrase/PatternEditorPrefs.h"
#include "editors/plugin_views/PlexaFileConfigsView.h"
#include "editors/plugin_views/PlexaGuiConfigsView.h"
#include "editors/plugin_views/PlexaViewsTestSupport.h"
#include "files/options/VelmoraSongViewsPrefs.h"
#include "gui/platform/graphport/Bitmap.h"
#include "gui/platform/surface/MemorySurface.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/support/GoldenImage.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/PopUpMenu.h"
#include "gui/views/TextField.h"
#include "gui/views/TextView.h"
#include "gui/widgets/SwitchButton.h"
#include "gui/widgets/ValueBox.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using TBoolPair = TSwitchButtonViewPair<bool>;
using TTexts = std::vector<std::string>;
using VelmoraTest::Utf8;

// What a page shows, found by walking its shown views in order.
template <typename T>
void CollectShown(TView& view, std::vector<T*>& found) {
  // A hidden view ends the walk on its branch, so its children don't count as shown even if they
  // are visible themselves. A parent is noted before its children, and these in child order;
  // indexes such as boxes[0] depend on that.
  if (!view.IsVisible()) return;
  if (T* match = dynamic_cast<T*>(&view)) found.push_back(match);
  for (const TPtr<TView>& child : view.Children()) CollectShown(*child, found);
}

// Matches classes derived from TTextView too, so the captions inside switches and other controls
// are listed along with the headings.
TTexts ShownTexts(TView& page) {
  std::vector<TTextView*> views;
  CollectShown(page, views);
  TTexts texts;
  for (TTextView* view : views) texts.push_back(Utf8(view->FullText()));
  return texts;
}

// Every shown view ends inside the page's width.
void ExpectInsideThePage(TView& page) {
  // With TView as the type the cast fits each view, so the page itself and all shown descendants
  // are measured. Only the right edge is compared.
  std::vector<TView*> views;
  CollectShown(page, views);
  const TRect bounds = page.AbsoluteRect();
  for (TView* view : views) {
    const TRect rect = view->AbsoluteRect();
    EXPECT_LE(rect.mX + rect.mWidth, bounds.mX + bounds.mWidth) << typeid(*view).name();
  }
}

// The pages in the views' window of a song, with the preferences they
// bind to that the song's fixture does not make.
class PreferencePagesTest : public PlexaViewsTest {
 protected:
  // The pages bind to these objects when they are built, so they have to exist before a test makes
  // a page.
  PreferencePagesTest() {
    CreateMissing<TBaseViewsPrefs>();
    CreateMissing<TGraphPortPrefs>();
    CreateMissing<TPatternEditorPrefs>();
    CreateMissing<TVelmoraSongViewsPrefs>();
  }
  ~PreferencePagesTest() override {
    // The page's views observe the preferences: they go first.
    if (mpPage) mpWindowFrame->RemoveChild(mpPage.Get());
    mpPage.Reset();
    // Undone from the last created to the first, and only for objects this fixture made.
    for (auto destroy = mDestroyers.rbegin(); destroy != mDestroyers.rend(); ++destroy)
      (*destroy)();
  }
  template <typename TPrefs>
  void CreateMissing() {
    // An object someone else created is left alone and gets no destroyer, so it outlives this
    // fixture.
    if (TPrefs::Instance()) return;
    TPrefs::Create(false);
    // The lambda captures nothing; the type is fixed by the template, which lets objects of
    // unrelated classes share one list.
    mDestroyers.push_back([] { TPrefs::Destroy(); });
  }
  // Keeps the page for the destructor and hands the same pointer back with its own type. There is
  // one slot, so show one page per test.
  template <typename TPage>
  TPtr<TPage> Show(const TPtr<TPage>& page) {
    mpPage = page;
    page->SetPosition(4, 4);
    mpWindowFrame->AddChild(page);
    Draw();
    return page;
  }
  TBoolPair& Switch(TView& page, const std::string& caption) {
    std::vector<TBoolPair*> pairs;
    CollectShown(page, pairs);
    for (TBoolPair* pair : pairs) {
      // The caption must match in full, trailing blanks included; the first match in the walk
      // wins.
      if (Utf8(pair->Label().FullText()) == caption) return *pair;
    }
    ADD_FAILURE() << "no switch " << caption;
    // A reference has to be returned even after the failure is recorded, so the first switch
    // stands in. This needs a page that shows at least one.
    return *pairs.front();
  }
  // Clicks each switch twice: the member flips and flips back.
  void ExpectEachSwitchWritesItsMember(
      TView& page, const std::vector<std::pair<const char*, TObservableBaseType<bool>*>>& table) {
    for (const auto& [caption, member] : table) {
      SCOPED_TRACE(caption);
      // Taken from the member and not assumed, so the table works whatever a preference's default
      // is.
      const bool before = member->Value();
      ClickCentre(Switch(page, caption).Switch());
      EXPECT_EQ(member->Value(), !before);
      // The second click proves the way back and also leaves the member as it was, so one row's
      // change doesn't carry into the next.
      ClickCentre(Switch(page, caption).Switch());
      EXPECT_EQ(member->Value(), before);
    }
  }

  // The GUI page gets this value from its caller and not from a preference object. It is declared
  // before mpPage and so outlives the page bound to it.
  TObservableBaseType<bool> mCompactStart{true};
  TPtr<TView> mpPage;
  std::vector<std::function<void()>> mDestroyers;
};

// The list is compared whole and in order, so an added, missing or moved text fails the test. The
// blanks at the end of the last four captions belong to them.
TEST_F(PreferencePagesTest, TheGuiPageShowsGeneralAndPhraseEditorOnly) {
  const TPtr<TPlexaGuiConfigsView> page =
      Show(TPtr<TPlexaGuiConfigsView>(new TPlexaGuiConfigsView(mCompactStart)));
  EXPECT_EQ(Utf8(page->Title()), "GUI Preferences");
  EXPECT_EQ(Utf8(page->SidebarName()), "GUI");
  ASSERT_TRUE(page->Icon());
  EXPECT_TRUE(page->Icon()->Path().EndsWith(TString(u"Icons/PrefsGui.bmp")));
  EXPECT_EQ(ShownTexts(*page),
            (TTexts{"General", "Always start in compact mode", "Show tooltips",
                    "Mouse warping (disable for tablet pens)", "GUI effects & animations",
                    "More compatible GFX updates (might be slower)", "Limit frame rate to", "fps",
                    "Phrase Editor", "Instant drag & drop", "Hide 0's in effect columns",
                    "Syntax highlighting (color-code FX commands)", "Line number format ",
                    "Font size ", "H-Spacing ", "V-Spacing "}));
  // The height is fixed, while the width only has an upper limit.
  EXPECT_EQ(page->Height(), 470);
  EXPECT_LE(page->Width(), 338);
  ExpectInsideThePage(*page);
  Screenshot("gui-page");
}

// The values are read straight after each click, with no apply step between, so a page that
// collected its changes first would fail here.
TEST_F(PreferencePagesTest, EveryGuiSwitchWritesItsPreferenceAtOnce) {
  const TPtr<TPlexaGuiConfigsView> page =
      Show(TPtr<TPlexaGuiConfigsView>(new TPlexaGuiConfigsView(mCompactStart)));
  TBaseViewsPrefs& views = *TBaseViewsPrefs::Instance();
  TGraphPortPrefs& graphics = *TGraphPortPrefs::Instance();
  TPatternEditorPrefs& phrase = *TPatternEditorPrefs::Instance();
  ExpectEachSwitchWritesItsMember(
      *page,
      {{"Always start in compact mode", &mCompactStart},
       {"Show tooltips", &views.mShowTooltips},
       {"Mouse warping (disable for tablet pens)", &views.mWarpCursorOnDrag},
       {"GUI effects & animations", &graphics.mVisualEffects},
       {"More compatible GFX updates (might be slower)", &graphics.mCompatibilityBlitMode},
       {"Limit frame rate to", &graphics.mApplyFrameRate},
       {"Instant drag & drop", &phrase.mInstantDragAndDropInPatternEditor},
       {"Hide 0's in effect columns", &phrase.mHideZeroPatternEffects},
       {"Syntax highlighting (color-code FX commands)", &phrase.mSyntaxHighlightingInPattern}});
  EXPECT_EQ(Utf8(Switch(*page, "More compatible GFX updates (might be slower)").ToolTipText()),
            "Try disabling this if you're having problems with multi-monitor setups.");
}

TEST_F(PreferencePagesTest, TheFrameRateFollowsItsSwitchAndTheNumbersKeepTheirRanges) {
  const TPtr<TPlexaGuiConfigsView> page =
      Show(TPtr<TPlexaGuiConfigsView>(new TPlexaGuiConfigsView(mCompactStart)));
  TGraphPortPrefs& graphics = *TGraphPortPrefs::Instance();
  TValueBox<int>& box = page->FrameRateBox();
  // Relies on the frame rate limit being on by default; the click below is then what turns it off.
  EXPECT_TRUE(box.IsEnabled());
  ClickCentre(Switch(*page, "Limit frame rate to").Switch());
  EXPECT_FALSE(graphics.mApplyFrameRate.Value());
  EXPECT_FALSE(box.IsEnabled());
  // Written to the preference and not through the switch, so the box has to follow the value
  // itself.
  graphics.mApplyFrameRate = true;
  EXPECT_TRUE(box.IsEnabled());

  std::vector<TValueBox<int>*> boxes;
  CollectShown(*page, boxes);
  // Stops the test here, since the table below indexes the boxes by their place in the walk: frame
  // rate, horizontal spacing, vertical spacing.
  ASSERT_EQ(boxes.size(), 3u);
  TPatternEditorPrefs& phrase = *TPatternEditorPrefs::Instance();
  struct TCase {
    TValueBox<int>* mBox;
    TObservableBaseType<int>* mMember;
    int mLow;
    int mHigh;
  };
  // Each box is tried above and below its range. For the frame rate, 150 is stored as 100 and 2 as
  // 5; for the spacings, 60 becomes 10 and -3 becomes 0.
  for (const TCase c : {TCase{boxes[0], &graphics.mMaxFrameRate, 5, 100},
                        TCase{boxes[1], &phrase.mPatternHSpacing, 0, 10},
                        TCase{boxes[2], &phrase.mPatternVSpacing, 0, 10}}) {
    EXPECT_EQ(c.mBox->Range().mMin, c.mLow);
    EXPECT_EQ(c.mBox->Range().mMax, c.mHigh);
    // Typed values outside the range are clamped.
    for (const auto& [typed, stored] : {std::pair{c.mHigh + 50, c.mHigh}, {c.mLow - 3, c.mLow}}) {
      c.mBox->Dragger().BeginTyping();
      // The text field is used right after this, so the test must stop if typing did not begin.
      ASSERT_TRUE(c.mBox->Dragger().IsEditingText());
      c.mBox->Dragger().TextField()->SetText(VelmoraTest::Text(std::to_string(typed)));
      // Ending the edit is what commits the typed text; the member is compared only after it.
      c.mBox->Dragger().TextField()->EndEditing();
      EXPECT_EQ(c.mMember->Value(), stored) << typed;
    }
  }
}

TEST_F(PreferencePagesTest, LineNumbersShowHexOrDecAndTheFontSizeIsChosen) {
  const TPtr<TPlexaGuiConfigsView> page =
      Show(TPtr<TPlexaGuiConfigsView>(new TPlexaGuiConfigsView(mCompactStart)));
  TPatternEditorPrefs& phrase = *TPatternEditorPrefs::Instance();
  std::vector<TSwitchButton<bool>*> switches;
  CollectShown(*page, switches);
  TSwitchButton<bool>* format = nullptr;
  for (TSwitchButton<bool>* button : switches) {
    // The walk returns the page's other on/off buttons as well, so this one is told apart by its
    // width of 62. If another button had that width, the last one would be taken.
    if (button->Width() == 62) format = button;
  }
  ASSERT_NE(format, nullptr);
  const TRect rect = format->AbsoluteRect();
  const int32_t y = rect.mY + rect.mHeight / 2;
  // The left half reads "Hex", the right "Dec".
  for (const auto& [x, hex] :
       {std::pair{rect.mX + 10, true}, {rect.mX + rect.mWidth - 10, false}, {rect.mX + 10, true}}) {
    // Three clicks, Hex, Dec and Hex again, cover both directions whatever the starting value.
    // With a width of 62 they land 10 and 52 pixels from the left edge.
    Click(TPoint{x, y});
    EXPECT_EQ(phrase.mPatternNrFormatIsHex.Value(), hex);
  }
  std::vector<TPopUpMenu*> menus;
  CollectShown(*page, menus);
  ASSERT_EQ(menus.size(), 1u);
  // Set on the preference, so the menu has to follow it. The index equals the enum's number, which
  // ties the order of the menu's entries to the order of the enum.
  phrase.mPatternFont.SetValue(TPatternEditorPrefs::kBig);
  EXPECT_EQ(menus[0]->SelectedIndex(), int(TPatternEditorPrefs::kBig));
}

// Covers the texts, four of the switches, the range of the one number box and the sample rate
// menu.
TEST_F(PreferencePagesTest, TheFilePageShowsThePluginsImportGroupsAndWritesTheDefaults) {
  const TPtr<TPlexaFileConfigsView> page =
      Show(TPtr<TPlexaFileConfigsView>(new TPlexaFileConfigsView()));
  EXPECT_EQ(Utf8(page->Title()), "Im/Export Preferences");
  EXPECT_EQ(Utf8(page->SidebarName()), "Files");
  ASSERT_TRUE(page->Icon());
  EXPECT_TRUE(page->Icon()->Path().EndsWith(TString(u"Icons/PrefsImport.bmp")));
  EXPECT_EQ(
      ShownTexts(*page),
      (TTexts{"WAV Import", "Create multi-sample instruments", "Import loop settings from files",
              "Autoset \"Sync\" settings", "Raw Audio Import", "Bits", "Sample rate",
              "Skip header bytes", "Big-endian", "Device Chain Import", "Replace existing chain"}));
  TVelmoraSongViewsPrefs& prefs = *TVelmoraSongViewsPrefs::Instance();
  ExpectEachSwitchWritesItsMember(
      *page,
      {{"Create multi-sample instruments", &prefs.mpWavImportPrefs->mMultiSampleInstruments},
       {"Import loop settings from files", &prefs.mpWavImportPrefs->mImportLoops},
       {"Autoset \"Sync\" settings", &prefs.mpWavImportPrefs->mAutoGuessBeatSync},
       {"Replace existing chain", &prefs.mpDeviceChainImportPrefs->mReplaceExistingDevices}});
  std::vector<TValueBox<int>*> boxes;
  CollectShown(*page, boxes);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->Range().mMin, 0);
  EXPECT_EQ(boxes[0]->Range().mMax, 1024);
  std::vector<TPopUpMenu*> menus;
  CollectShown(*page, menus);
  ASSERT_EQ(menus.size(), 2u);
  // The second menu in the walk is the sample rate, after the one for bits. Here too the entry's
  // index has to equal the enum's number.
  prefs.mpRawImportPrefs->mSamplerate.SetValue(TRawSampleImportPrefs::k48000);
  EXPECT_EQ(menus[1]->SelectedIndex(), int(TRawSampleImportPrefs::k48000));
  EXPECT_EQ(page->Height(), 470);
  EXPECT_LE(page->Width(), 338);
  ExpectInsideThePage(*page);
  Screenshot("file-page");
}

}  // namespace

}  // namespace velmora
