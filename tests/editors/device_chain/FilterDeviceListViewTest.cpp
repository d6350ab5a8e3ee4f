/*
 * Checks the device browser, a tree of factory records shown as rows, together with the popup that
 * shows the same tree and the chain view linked to it. The fixture fills the factory with five
 * records, installs handlers and a name prompt that log into one list of strings, then builds a
 * browser over them. A test selects rows by text, runs a command or sends mouse and key events,
 * and compares the log, the rows or the reported messages with literal text. Commands travel from
 * the list through the factory to the handlers, and a handler's answer decides whether the tree
 * changes. Popup tests copy state from the source list to the popup's list and back when the popup
 * closes.
 */
#include "editors/device_chain/FilterDeviceListView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editors/device_chain/DeviceDragContents.h"
#include "editors/device_chain/DeviceViewTestSupport.h"
#include "editors/device_chain/FilterDeviceChainView.h"
#include "editors/device_chain/FilterDeviceListPopup.h"
#include "gui/support/GoldenImage.h"
#include "foundation/threads/InstanceGlobals.h"
#include "gui/platform/windows/GraphPortPrefs.h"
#include "gui/views/BackgroundView.h"
#include "gui/views/BaseViewsPrefs.h"
#include "gui/views/Button.h"
#include "gui/views/ControlTestSupport.h"
#include "gui/views/NodeListTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using ControlsTest::ControlsFixture;
using ControlsTest::TScopedFonts;
using DeviceViewTest::TDeviceScene;
using DeviceViewTest::TScopedViewFactory;
using VelmoraTest::RowShowing;
using VelmoraTest::TMessageRecorder;
using VelmoraTest::Text;
using VelmoraTest::Utf8;
using TListRecord = TFilterDeviceFactory::TDeviceInfo;

// Both paths lie directly below "Audio/Effects", the root the browser is built with, so their last
// parts, "Native" and "VST", become the top-level groups.
constexpr const char* kNative = "Audio/Effects/Native";
constexpr const char* kPlugins = "Audio/Effects/VST";

// The long text decides the place in the tree: a colon splits off a sub-group, so
// "Compatibility:Filter" becomes "Filter" below "Compatibility". Display name, family and alias
// all take the plain name, which is also what the handlers log.
TListRecord ListRecord(const char* category, const std::string& name, const std::string& longText) {
  TListRecord record;
  record.mCategory = Text(category);
  record.mDisplayName = Text(name);
  record.mPath = Text(longText);
  record.mFamily = Text(name);
  record.mAlias = Text(name);
  // Each record creates the same test class, whatever its name, so a test can tell by a
  // dynamic_cast that a device came from a record and not from its own setup.
  record.mCreator = [] { return TPtr<TFilterDevice>(new TDelayTestDevice()); };
  return record;
}

// A browser of "Audio/Effects" over two native and three plug-in records,
// with handlers that note each call and answer as told, in a 300 x 300
// window.
class FilterDeviceListViewTest : public ControlsFixture {
 protected:
  // The browser is created after the records and handlers are in place and shares the two switches
  // by address, so a test can flip them under a live list.
  FilterDeviceListViewTest() {
    mpWindow->Impl()->SetClientSize(TSurfaceSize{300, 300});
    mpFrame->SetSize(300, 300);
    TFilterDeviceFactory& factory = *TFilterDeviceFactory::Instance();
    TList<TListRecord> native;
    native.Append(ListRecord(kNative, "Delay", "Delay"));
    native.Append(ListRecord(kNative, "Filter", "Compatibility:Filter"));
    // Registering replaces the records of that category alone: later tests register "VST" again
    // with other counts and "Native" stays as it is.
    factory.RegisterDevices(native, Text(kNative));
    TList<TListRecord> plugins;
    plugins.Append(ListRecord(kPlugins, "Alpha", "Alpha"));
    plugins.Append(ListRecord(kPlugins, "Beta", "Beta"));
    plugins.Append(ListRecord(kPlugins, "Zeta", "Zeta"));
    factory.RegisterDevices(plugins, Text(kPlugins));
    for (const char* category : {kNative, kPlugins}) {
      // The number tells which text is renamed. The tests expect 0 for the full text with its
      // groups, 1 for the short name and 2 for the text used under "Favorites".
      factory.SetRenameHandler(Text(category), [this](const TListRecord& record, int which,
                                                      const TString& text) {
        mCalls.push_back("rename " + Utf8(record.mDisplayName) + " " + std::to_string(which) +
                         " " + Utf8(text));
        // The call is logged before the answer is given, so a refused command still shows in the
        // log, and the last entry names the record at which a command stopped.
        return mAnswer;
      });
      // The logged text is the favourites text offered with the flag; for a record never renamed
      // there it is the record's own text, as in "favourite Beta on Beta".
      factory.SetFavouriteHandler(Text(category), [this](const TListRecord& record, bool flag,
                                                         const TString& text,
                                                         const TListRecord::TPresetInfo&) {
        mCalls.push_back("favourite " + Utf8(record.mDisplayName) + " " + (flag ? "on " : "off ") +
                         Utf8(text));
        return mAnswer;
      });
      factory.SetVisibilityHandler(Text(category), [this](const TListRecord& record,
                                                          TListRecord::TVisibility visibility) {
        mCalls.push_back("visibility " + Utf8(record.mDisplayName) + " " +
                         std::to_string(int(visibility)));
        return mAnswer;
      });
    }
    // The popup lists belong to the current instance and must exist before a test opens a popup;
    // the destructor destroys them again.
    TDeviceBrowserPopupLists::Create(false);
    mpList = new TFilterDeviceListView(Text("Audio/Effects"), &mShortNames, &mHidden);
    Place(mpList, TRect{0, 0, 300, 300});
    // Replaces the question to the user: title and suggested text go into the log, and the
    // prepared answer comes back at once. An empty answer counts as cancelled.
    mpList->SetNamePrompt([this](const TString& title, const TString& initial) {
      mCalls.push_back("ask " + Utf8(title) + ": " + Utf8(initial));
      return mPromptAnswer;
    });
  }
  // Closing a popup hands its state back to the source list, so an open one is destroyed while the
  // list still exists. The list then leaves the frame explicitly: the frame belongs to the base
  // class and outlives this class's members, and a list left in it would keep the addresses of
  // destroyed switches.
  ~FilterDeviceListViewTest() override {
    CancelDrag();
    if (TFilterDeviceListPopup* popup = TFilterDeviceListPopup::Current()) popup->Destroy();
    FreeDeviceBrowserStaticMap();
    TDeviceBrowserPopupLists::Destroy();
    mpFrame->RemoveChild(mpList.Get());
    mpList = nullptr;
  }

  // Turns the visible rows into text that can be compared whole. Entries of a folded group are
  // absent, because rows are walked and not nodes.
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int32_t row = 0; row < mpList->ItemCount(); ++row) {
      const TNodeListViewNode* node = mpList->NodeAtRow(row);
      // Top-level rows have depth 1 and get no indent; "Alpha" at depth 2 gets two spaces,
      // "Filter" at depth 3 four. Depth 0 would wrap round in the cast to size_t, so a row must be
      // at least at depth 1.
      std::string text(size_t(2 * (node->Depth() - 1)), ' ');
      text += Utf8(node->DisplayText());
      if (mpList->IsSelected(row)) text += " *";
      rows.push_back(text);
    }
    return rows;
  }
  // Gives -1 when no row shows the text. When a favourite shows twice, the tests count on getting
  // the upper row, the copy under "Favorites".
  int32_t RowOf(const std::string& text) const { return RowShowing(*mpList, text); }
  // Replaces the earlier selection; an empty list clears it. Each text must be showing, as a
  // missing one would pass -1 on as a row.
  void Select(const std::vector<std::string>& texts) {
    TList<int32_t> rows;
    for (const std::string& text : texts) rows.Append(RowOf(text));
    mpList->SelectIndexes(rows);
  }
  // Writes each entry as one string: "| " in front for a separator above, " (off)" behind for a
  // disabled entry and " (on)" for a checked one. The menu is built afresh on each call, so it
  // reflects the selection of that moment.
  std::vector<std::string> Menu() {
    std::vector<std::string> lines;
    for (const TPtr<TMenuEntry>& entry : mpList->ContextMenuEntries()) {
      std::string line = (entry->mSeparatorAbove ? "| " : "") + Utf8(entry->mCaption);
      if (!entry->IsEnabled()) line += " (off)";
      if (entry->IsChecked()) line += " (on)";
      lines.push_back(line);
    }
    return lines;
  }
  TPoint StarOf(int32_t row) const {
    // The point lies 6 in from the row's right edge at half height: a row from x = 0 with width
    // 300 gives x = 294. The row must be scrolled into view for a click there to reach it.
    const TRect rect = mpList->RowRect(row);
    return TPoint{rect.mX + rect.mWidth - 6, rect.mY + rect.mHeight / 2};
  }
  // Writes a picture only if drawing yields a surface, and checks nothing, so a test passes or
  // fails the same without one.
  void Screenshot(const std::string& name) {
    if (TMemorySurface* surface = mRig.Draw(mpWindow.Get())) {
      ViewTest::WriteScreenshot(*surface, "device-browser-screenshots", name);
    }
  }

  TScopedFonts mFonts;
  TDeviceScene mScene;
  // While true the rows show short names, grouping and ungrouping are refused, and renaming
  // changes the short text alone.
  TObservableBaseType<bool> mShortNames{false};
  // True means that hidden devices are shown, dimmed, and not that they are hidden.
  TObservableBaseType<bool> mHidden{false};
  // Prompts and handler calls share this log in the order they happen; tests clear it before a
  // step whose calls they compare as a whole.
  std::vector<std::string> mCalls;
  // The answer of all three handlers. False plays a failed write, after which the list reports an
  // error.
  bool mAnswer = true;
  TString mPromptAnswer;
  TPtr<TFilterDeviceListView> mpList;
};

// The rows of the fixture's records with nothing selected. Tests compare against it to show that a
// change was fully undone, including the selection; index 5 is "  Alpha".
const std::vector<std::string> kStartRows = {
    "Native", "  Compatibility", "    Filter", "  Delay", "VST", "  Alpha", "  Beta", "  Zeta"};

TEST_F(FilterDeviceListViewTest, ListFollowsTheFactoryAndKeepsFoldingFilterAndScroll) {
  EXPECT_EQ(Rows(), kStartRows);
  // Three groups and five devices; the root itself is not counted.
  EXPECT_EQ(mpList->NodeCount(), 8);
  // Folded "Native" stays folded through a full refresh.
  mpList->RootNode()->ChildAt(0)->SetFolded(true);
  // The fold was set on the node and not through the view, so the rows are rebuilt here before the
  // refresh is tried.
  mpList->RebuildRows();
  TFilterDeviceFactory& factory = *TFilterDeviceFactory::Instance();
  TList<TListRecord> plugins;
  for (const char* name : {"Alpha", "Beta", "Gamma", "Zeta"}) {
    plugins.Append(ListRecord(kPlugins, name, name));
  }
  // Nothing is called on the list after this: it hears of the new records from the factory, adds
  // "Gamma" and leaves "Native" folded.
  factory.RegisterDevices(plugins, Text(kPlugins));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Native", "VST", "  Alpha", "  Beta", "  Gamma",
                                              "  Zeta"}));
  // A filter survives the next full refresh.
  mpList->SetDeviceFilter([](const TListRecord& record) { return record.mDisplayName != u"Beta"; });
  // The same four records go in again just to force another full refresh; "Beta" staying away
  // shows that the filter is applied to the rebuilt tree.
  factory.RegisterDevices(plugins, Text(kPlugins));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Native", "VST", "  Alpha", "  Gamma", "  Zeta"}));
}

TEST_F(FilterDeviceListViewTest, AFullRefreshKeepsTheFirstVisibleRowClampedToTheRows) {
  // A low list, so that the rows overflow and there is something to scroll.
  mpList->SetSize(300, 120);
  TFilterDeviceFactory& factory = *TFilterDeviceFactory::Instance();
  const auto registerPlugins = [&](int count) {
    TList<TListRecord> plugins;
    for (int i = 0; i < count; ++i) {
      const std::string name = "Plug " + std::to_string(i);
      plugins.Append(ListRecord(kPlugins, name, name));
    }
    factory.RegisterDevices(plugins, Text(kPlugins));
  };
  registerPlugins(40);
  mpList->SetFirstVisibleRow(20);
  ASSERT_EQ(mpList->FirstVisibleRow(), 20);
  // The same number of rows again, so row 20 is still valid and must not move.
  registerPlugins(40);
  EXPECT_EQ(mpList->FirstVisibleRow(), 20);
  // Fewer rows: the last page.
  registerPlugins(16);
  // There are 21 rows now: five for the groups and native devices, and 16 plug-ins. The last page
  // starts at that number less the rows that fit.
  const int32_t last = mpList->ItemCount() - mpList->VisibleRowCount();
  // These two guards keep the case meaningful: the list must still scroll, and the old first row
  // 20 must lie beyond the last page, or no clamping would be tested.
  ASSERT_GT(last, 0);
  ASSERT_LT(last, 20);
  EXPECT_EQ(mpList->FirstVisibleRow(), last);
  // With one plug-in six rows are left and all fit, so the first row must become 0 and not a
  // negative difference.
  registerPlugins(1);
  EXPECT_EQ(mpList->FirstVisibleRow(), 0);
}

// Scrolled down, a star that adds or removes the "Favorites" rows above
// moves the first visible row with them: the entry stays where it was.
TEST_F(FilterDeviceListViewTest, TheStarKeepsTheRowsInViewAndTheEntrySelected) {
  mpList->SetSize(300, 120);
  TFilterDeviceFactory& factory = *TFilterDeviceFactory::Instance();
  TList<TListRecord> plugins;
  for (int i = 0; i < 30; ++i) {
    const std::string name = "Plug " + std::to_string(i);
    plugins.Append(ListRecord(kPlugins, name, name));
  }
  factory.RegisterDevices(plugins, Text(kPlugins));
  mpList->SetFirstVisibleRow(10);
  Select({"Plug 12"});
  // The entry's distance from the top of the view, which must be the same after the rows above it
  // change.
  const int32_t before = RowOf("Plug 12") - mpList->FirstVisibleRow();
  mpList->ToggleSelectedFavorite();
  ASSERT_EQ(RowOf("Favorites"), 0);
  // The entry's row in "VST", below its copy in "Favorites".
  int32_t row = -1;
  // The loop runs on to the end, so the last match wins: the row in "VST" and not the copy above
  // it.
  for (int32_t at = 0; at < mpList->ItemCount(); ++at) {
    if (Utf8(mpList->NodeAtRow(at)->DisplayText()) == "Plug 12") row = at;
  }
  // Two rows came in above, the "Favorites" group and its copy of "Plug 12", so the first visible
  // row moves from 10 to 12.
  EXPECT_EQ(mpList->FirstVisibleRow(), 12);
  EXPECT_TRUE(mpList->IsSelected(row));
  EXPECT_EQ(row - mpList->FirstVisibleRow(), before);
  // Taken back: the rows go, the view follows, nothing stays selected.
  mpList->ToggleSelectedFavorite();
  EXPECT_EQ(RowOf("Favorites"), -1);
  // The same two rows are gone again: 12 - 2 = 10.
  EXPECT_EQ(mpList->FirstVisibleRow(), 10);
  EXPECT_FALSE(mpList->HasSelection());
}

TEST_F(FilterDeviceListViewTest, TheStarTogglesOnReleaseOverThePressedRowOnly) {
  const int32_t beta = RowOf("Beta");
  // Released over another row: nothing.
  Mouse(StarOf(beta).mX, StarOf(beta).mY, kMouseLeftDown, kMouseFlagLeftHeld);
  // One row further down is "Zeta". The press alone must not toggle, and neither must a release
  // over another row.
  Mouse(StarOf(beta + 1).mX, StarOf(beta + 1).mY, kMouseLeftUp, 0);
  EXPECT_TRUE(mCalls.empty());
  Mouse(StarOf(beta).mX, StarOf(beta).mY, kMouseLeftDown, kMouseFlagLeftHeld);
  Mouse(StarOf(beta).mX, StarOf(beta).mY, kMouseLeftUp, 0);
  EXPECT_EQ(mCalls, (std::vector<std::string>{"favourite Beta on Beta"}));
  // The entry stays selected below the new "Favorites" group.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Favorites", "  Beta", "Native", "  Compatibility",
                                              "    Filter", "  Delay", "VST", "  Alpha",
                                              "  Beta *", "  Zeta"}));
  Screenshot("favourites");
  // Again: removed, the selection cleared.
  const int32_t again = RowOf("Zeta") - 1;
  Mouse(StarOf(again).mX, StarOf(again).mY, kMouseLeftDown, kMouseFlagLeftHeld);
  Mouse(StarOf(again).mX, StarOf(again).mY, kMouseLeftUp, 0);
  EXPECT_EQ(Rows(), kStartRows);
  EXPECT_FALSE(mpList->HasSelection());
  // A refusing handler: the error, nothing changed.
  TMessageRecorder messages;
  // From here on the handler still logs but refuses, so the flag must not be set and no
  // "Favorites" group may appear.
  mAnswer = false;
  Select({"Alpha"});
  mpList->ToggleSelectedFavorite();
  ASSERT_EQ(messages.mMessages.size(), 1u);
  EXPECT_EQ(messages.mMessages[0],
            "2: Failed to change a device favorite flag (probably because of a file I/O error)!");
  EXPECT_EQ(RowOf("Favorites"), -1);
}

// Runs one table of selections through the menu. Native devices offer neither grouping nor
// renaming, several plug-ins cannot be renamed at once, and a top-level group can only be hidden.
TEST_F(FilterDeviceListViewTest, ContextMenuFollowsTheSelection) {
  struct TCase {
    const char* mWhat;
    std::vector<std::string> mSelection;
    std::vector<std::string> mMenu;
  };
  // These four entries close the menu whatever is selected, so the table lists just the part in
  // front of them.
  const std::vector<std::string> tail = {"| Collapse Whole Tree", "Expand Whole Tree",
                                         "| Show Hidden Devices", "Show Short Names"};
  // Takes the head by value, so the tail is added to a copy and each table line stays independent.
  const auto with = [&](std::vector<std::string> head) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  for (const TCase& c : {
           TCase{"nothing", {}, with({"Unhide (off)"})},
           TCase{"a plug-in", {"Alpha"},
                 with({"Add to Favorites", "| Add to group", "| Rename...", "Hide"})},
           TCase{"two plug-ins", {"Alpha", "Zeta"},
                 with({"Add to Favorites", "| Add to group", "| Hide Selected"})},
           TCase{"a native device", {"Delay"}, with({"Add to Favorites", "| Hide"})},
           TCase{"a native sub-group", {"Compatibility"},
                 with({"Add to Favorites", "| Hide Selected"})},
           TCase{"a top-level group", {"VST"}, with({"Hide Selected"})},
       }) {
    // Adds the case's name to a failure message, as all cases fail at the same check.
    SCOPED_TRACE(c.mWhat);
    Select(c.mSelection);
    EXPECT_EQ(Menu(), c.mMenu);
  }
  // Hidden devices shown: the unhide entry joins, the switch is on.
  mHidden.SetValue(true);
  // With the unhide entry at index 3 the tail moves down by one: separators and all, "Collapse
  // Whole Tree" is 4, "Expand Whole Tree" 5 and "Show Hidden Devices" 6.
  Select({"Alpha", "Zeta"});
  EXPECT_EQ(Menu()[3], "Unhide Selected");
  EXPECT_EQ(Menu()[6], "| Show Hidden Devices (on)");
}

TEST_F(FilterDeviceListViewTest, GroupingRewritesTextsAndSelectsTheNewGroup) {
  mPromptAnswer = Text("Mix");
  Select({"Alpha", "Beta"});
  mpList->GroupSelection();
  // One prompt serves the whole selection, then each record gets its own rename, with "Mix: " put
  // before its full text.
  EXPECT_EQ(mCalls, (std::vector<std::string>{"ask Please enter a group name: New Group",
                                              "rename Alpha 0 Mix: Alpha",
                                              "rename Beta 0 Mix: Beta"}));
  // The selection moves from the two entries to the new group, so a following command would act on
  // the group.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Native", "  Compatibility", "    Filter", "  Delay",
                                              "VST", "  Mix *", "    Alpha", "    Beta",
                                              "  Zeta"}));
  // Inside the sub-group the name goes after the sub-group's.
  mCalls.clear();
  mPromptAnswer = Text("Inner");
  Select({"Alpha"});
  mpList->GroupSelection();
  // The new name goes in behind the groups already there: "Mix: Alpha" becomes "Mix: Inner:
  // Alpha".
  EXPECT_EQ(mCalls.back(), "rename Alpha 0 Mix: Inner: Alpha");
  // Ungrouping the only entry of "Inner" takes "Inner" out of its text
  // (its label is the text after the first group).
  mCalls.clear();
  Select({"Inner: Alpha"});
  EXPECT_TRUE(mpList->CanUngroupSelection());
  mpList->UngroupSelection();
  // Only the innermost group is taken out; "Mix" stays, as "Beta" and now "Alpha" are in it.
  EXPECT_EQ(mCalls, (std::vector<std::string>{"rename Alpha 0 Mix: Alpha"}));
  EXPECT_EQ(RowOf("Inner"), -1);
  // A group ungrouped: every entry loses the group's name.
  mCalls.clear();
  Select({"Mix"});
  mpList->UngroupSelection();
  EXPECT_EQ(mCalls, (std::vector<std::string>{"rename Alpha 0 Alpha", "rename Beta 0 Beta"}));
  // No row carries a star, so ungrouping has also left nothing selected.
  EXPECT_EQ(Rows(), kStartRows);
  // A cancelled prompt groups nothing.
  mCalls.clear();
  mPromptAnswer = TString();
  Select({"Alpha"});
  mpList->GroupSelection();
  // The one call is the prompt itself; no rename may follow it.
  EXPECT_EQ(mCalls.size(), 1u);
}

// A command over several records must stop at the first refusal, so "Beta" is never reached, and
// each command has its own error text.
TEST_F(FilterDeviceListViewTest, AFailingHandlerStopsAtItsRecordWithTheCommandsText) {
  TMessageRecorder messages;
  mAnswer = false;
  mPromptAnswer = Text("Mix");
  Select({"Alpha", "Beta"});
  mpList->GroupSelection();
  // The last logged call is for "Alpha": had the command gone on, "Beta" would stand here.
  EXPECT_EQ(mCalls.back(), "rename Alpha 0 Mix: Alpha");
  Select({"Alpha", "Beta"});
  mpList->HideSelected();
  EXPECT_EQ(mCalls.back(), "visibility Alpha 1");
  Select({"Alpha"});
  mpList->RenameSelection();
  EXPECT_EQ(messages.mMessages,
            (std::vector<std::string>{
                "2: Failed to group a device (probably because of a file I/O error)!",
                "2: Failed to change a device visibility flag (probably because of a file I/O "
                "error)!",
                "2: Failed to rename a device (probably because of a file I/O error)!"}));
  // A refused rename leaves both the texts and the selection, so "Alpha" at index 5 is still
  // marked.
  std::vector<std::string> unchanged = kStartRows;
  unchanged[5] += " *";
  EXPECT_EQ(Rows(), unchanged);
  // Ungrouping a group whose first entry fails: the group stays whole.
  mAnswer = true;
  // The handler agrees for a moment to get a real group "Mix" to take apart, and refuses again
  // before the ungrouping.
  Select({"Alpha", "Beta"});
  mpList->GroupSelection();
  mAnswer = false;
  // Clears the calls and messages of the setup, so that the comparisons below see the ungrouping
  // alone.
  mCalls.clear();
  messages.mMessages.clear();
  Select({"Mix"});
  mpList->UngroupSelection();
  EXPECT_EQ(mCalls, (std::vector<std::string>{"rename Alpha 0 Alpha"}));
  EXPECT_EQ(messages.mMessages,
            (std::vector<std::string>{
                "2: Failed to ungroup a device (probably because of a file I/O error)!"}));
  EXPECT_NE(RowOf("Mix"), -1);
}

TEST_F(FilterDeviceListViewTest, ShortNamesAndNativeDevicesLimitGroupingAndRenaming) {
  Select({"Delay"});
  EXPECT_FALSE(mpList->CanGroupSelection());
  EXPECT_FALSE(mpList->CanRenameSelection());
  // In "Favorites" a native device can: its favourites text changes.
  mpList->ToggleSelectedFavorite();
  // Finds the copy under "Favorites", which stands above the one in "Native". That row is what
  // makes renaming possible here.
  Select({"Delay"});
  ASSERT_TRUE(mpList->CanRenameSelection());
  mCalls.clear();
  mPromptAnswer = Text("Echo");
  mpList->RenameSelection();
  // The number 2 shows that only the favourites text changes; the device's own name is still
  // "Delay".
  EXPECT_EQ(mCalls, (std::vector<std::string>{"ask Please enter a new name: Delay",
                                              "rename Delay 2 Echo"}));
  // Short names on: no grouping, renaming the short text alone.
  mShortNames.SetValue(true);
  Select({"Alpha"});
  EXPECT_FALSE(mpList->CanGroupSelection());
  EXPECT_FALSE(mpList->CanUngroupSelection());
  ASSERT_TRUE(mpList->CanRenameSelection());
  mCalls.clear();
  mPromptAnswer = Text("A1");
  mpList->RenameSelection();
  // The number 1 stands for the short text, so the full text with its groups is left alone.
  EXPECT_EQ(mCalls.back(), "rename Alpha 1 A1");
}

TEST_F(FilterDeviceListViewTest, HidingWhileHiddenAreNotShownClearsTheSelection) {
  Select({"Zeta"});
  // "Zeta" is visible, so toggling hides it, and its row goes at once because hidden devices are
  // not shown.
  mpList->ToggleSelectedVisibility();
  EXPECT_EQ(mCalls, (std::vector<std::string>{"visibility Zeta 1"}));
  EXPECT_EQ(RowOf("Zeta"), -1);
  mHidden.SetValue(true);
  // Shown again dimmed; hiding more keeps the selection then.
  ASSERT_NE(RowOf("Zeta"), -1);
  EXPECT_FLOAT_EQ(mpList->NodeAtRow(RowOf("Zeta"))->TextOpacity(), 0.65f);
  Select({"Alpha"});
  // The row stays in view, dimmed, so there is still something to keep selected.
  mpList->HideSelected();
  EXPECT_TRUE(mpList->HasSelection());
  // Takes the rows of "Zeta" and "Alpha" away again, so that hiding "Beta" below removes the
  // selected row itself.
  mHidden.SetValue(false);
  Select({"Beta"});
  mpList->HideSelected();
  EXPECT_FALSE(mpList->HasSelection());
}

TEST_F(FilterDeviceListViewTest, ActivationDragsTabAndFocusClicks) {
  std::vector<std::string> chosen;
  mpList->SetSelectionCallback([&](const TFilterDeviceListView::TDeviceChoice& choice) {
    chosen.push_back(Utf8(choice.mDeviceInfo.mDisplayName));
  });
  mpList->OnRowActivated(RowOf("Beta"), 0);
  EXPECT_EQ(chosen, (std::vector<std::string>{"Beta"}));
  // A group folds instead.
  mpList->OnRowActivated(RowOf("VST"), 0);
  EXPECT_EQ(chosen.size(), 1u);
  EXPECT_EQ(RowOf("Beta"), -1);

  TList<int32_t> two;
  // Just "VST" is folded by now, so both native rows can still be found. Two rows cannot be
  // dragged, while a single device can.
  two.Append(RowOf("Delay"));
  two.Append(RowOf("Filter"));
  EXPECT_FALSE(mpList->CanDragRows(two));
  TList<int32_t> one;
  one.Append(RowOf("Delay"));
  ASSERT_TRUE(mpList->CanDragRows(one));
  const TPtr<TDragContent> drag = mpList->CreateDragContent(one);
  auto* made = dynamic_cast<TNewFilterDeviceDragContent*>(drag.Get());
  ASSERT_NE(made, nullptr);
  // The drag content already holds a device made by the record's creator, not merely a reference
  // to the record.
  EXPECT_NE(dynamic_cast<TDelayTestDevice*>(made->Device()), nullptr);
  EXPECT_TRUE(mpList->CanAcceptDrop(0, 0, drag.Get(), kDragMove));

  // Tab hands the focus to the chain unless the focus is locked.
  TScopedViewFactory factory;
  const TPtr<TFilterDeviceChainView> chain(new TFilterDeviceChainView(&mScene.Chain()));
  Place(chain, TRect{0, 250, 300, 40});
  // The list is told which view to hand the focus to; Tab has no target without it.
  mpList->SetTargetWeakRef(chain.Get());
  // The preference is a shared object and not part of the fixture, so the test sets it back to
  // false further down.
  TBaseViewsPrefs::Instance()->mLockFocusToMiddleFrame.SetValue(true);
  const TKeyboardKey tab(kKeyCodeTab, kKeyModifierNone);
  GrabKeyboardFocus(mpList.Get());
  // The return value is left out on purpose of the check: what matters while the focus is locked
  // is that the chain does not get it.
  mpList->HandleKeyboardEvent(tab, 0, false);
  EXPECT_FALSE(HasKeyboardFocus(chain.Get()));
  // With the lock on, a left click must not take the focus, but a middle click still may.
  EXPECT_FALSE(mpList->WantsFocusOnClick(20, 40, kMouseFlagLeftHeld));
  EXPECT_TRUE(mpList->WantsFocusOnClick(20, 40, kMouseFlagMiddleHeld));
  TBaseViewsPrefs::Instance()->mLockFocusToMiddleFrame.SetValue(false);
  EXPECT_TRUE(mpList->HandleKeyboardEvent(tab, 0, false));
  EXPECT_TRUE(HasKeyboardFocus(chain.Get()));
  // The chain view refers to the scene's chain, so it leaves the frame before the test ends and
  // the fixture comes apart.
  mpFrame->RemoveChild(chain.Get());
}

TEST_F(FilterDeviceListViewTest, TheChainMenuInsertsTheBrowsersFavouritesAfterTheSelection) {
  TFilterDeviceFactory& factory = *TFilterDeviceFactory::Instance();
  const TList<TListRecord> records = factory.DeviceInfosOfCategory(Text(kPlugins));
  // The colon in the favourites text makes "Mix" a submenu, while "Beta" without one becomes a
  // direct entry.
  ASSERT_TRUE(factory.SetFavourite(records[0], true, Text("Mix: Alpha"), {}));
  ASSERT_TRUE(factory.SetFavourite(records[1], true, Text("Beta"), {}));
  TScopedViewFactory views;
  TTestChain& chain = mScene.Chain();
  // Both devices are of another class than the one the records create, so a delay device found
  // later must come from the menu.
  chain.AppendDevice(new TReverbTestDevice());
  chain.AppendDevice(new TReverbTestDevice());
  const TPtr<TFilterDeviceChainView> chainView(new TFilterDeviceChainView(&chain));
  Place(chainView, TRect{0, 150, 300, 146});
  TFilterDeviceChainContentView& content = *chainView->Content();
  // Without a linked browser there are none.
  content.RebuildFavourites();
  EXPECT_TRUE(content.Favourites().IsEmpty());
  chainView->SetOwnerView(mpList.Get());
  // The link alone does not fill the favourites; they are collected by this call, which must come
  // before the menu is built.
  content.RebuildFavourites();
  const TMenuEntry::TEntries entries = content.ContextMenuEntries(true);
  ASSERT_EQ(Utf8(entries[0]->mCaption), "Add Favorites");
  std::vector<std::string> captions;
  for (const TPtr<TMenuEntry>& child : entries[0]->Children()) {
    captions.push_back(Utf8(child->mCaption));
    for (const TPtr<TMenuEntry>& grandchild : child->Children()) {
      captions.push_back("  " + Utf8(grandchild->mCaption));
    }
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"Mix", "  Alpha", "Beta"}));
  // Chosen with the first device selected: inserted behind it, selected.
  chain.SelectDevice(chain.Device(0));
  // Child 1 is "Beta", as child 0 is the submenu "Mix". With device 0 selected the new one goes to
  // index 1, between the two that were there.
  entries[0]->Children()[1]->Invoke();
  ASSERT_EQ(chain.DeviceCount(), 3);
  EXPECT_NE(dynamic_cast<TDelayTestDevice*>(chain.Device(1)), nullptr);
  EXPECT_EQ(chain.SelectedDeviceIndex(), 1);
  // "Set Focus to List" reaches the linked browser.
  chainView->SetFocusToList();
  EXPECT_TRUE(HasKeyboardFocus(mpList.Get()));
  mpFrame->RemoveChild(chainView.Get());
}

TEST_F(FilterDeviceListViewTest, ThePopupShowsTheSameListWithTheSourcesStateAndHandsItBack) {
  // The popup is placed by screen coordinates, and the list starts at the window's client origin,
  // so this point is the reference for the checks below.
  const TPoint client = mpWindow->ClientPosition();
  // The source's state goes over.
  mpList->SetSearchText(Text("a"));
  Select({"Alpha"});
  mpList->OpenPopup();
  TFilterDeviceListPopup* popup = TFilterDeviceListPopup::Current();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(Utf8(popup->SubTitle()), "Select/organize Plugins");
  TFilterDeviceListView* list = popup->List();
  ASSERT_NE(list, nullptr);
  // The popup uses a list of its own, so the state has to be copied over and back; the source is
  // not moved into it.
  ASSERT_NE(list, mpList.Get());
  EXPECT_EQ(Utf8(list->SearchText()), "a");
  ASSERT_TRUE(list->HasSingleSelection());
  EXPECT_EQ(Utf8(list->SelectedNode()->DisplayText()), "Alpha");
  // Left 4 before the list, 308 wide, the bottom 4 below the list; the
  // height only what eight rows need (the tree has eight nodes).
  const TSurfaceSize window = popup->WindowSizeForContent(TSurfaceSize{20, 14 * 8 + 42});
  const TPoint at = popup->ClientPosition();
  const TSurfaceSize size = popup->ClientSize();
  EXPECT_EQ(at.mX, client.mX - 4);
  // The list's 300 plus 4 on either side. The bottom edge follows the same way: 300 + 4 = 304
  // below the client origin.
  EXPECT_EQ(size.mWidth, 308);
  EXPECT_EQ(size.mHeight, window.mHeight);
  EXPECT_EQ(at.mY + size.mHeight, client.mY + 304);
  if (TMemorySurface* surface = mRig.Draw(popup)) {
    ViewTest::WriteScreenshot(*surface, "device-browser-screenshots", "popup");
  }
  // Closed with another selection: handed back, the row scrolled to.
  list->SetSearchText(TString());
  // Looked up in the popup's list, since RowOf searches the source and the two may show different
  // rows.
  const int32_t zeta = RowShowing(*list, "Zeta");
  ASSERT_NE(zeta, -1);
  list->SelectIndex(zeta);
  popup->Destroy();
  EXPECT_EQ(TFilterDeviceListPopup::Current(), nullptr);
  EXPECT_TRUE(mpList->SearchText().IsEmpty());
  ASSERT_TRUE(mpList->HasSingleSelection());
  EXPECT_EQ(Utf8(mpList->SelectedNode()->DisplayText()), "Zeta");
  // Twice: the same list, with the source's state again.
  Select({"Beta"});
  mpList->OpenPopup();
  ASSERT_NE(TFilterDeviceListPopup::Current(), nullptr);
  // The list outlives the popup in the instance's cache and is used again, which is also why the
  // plain pointer from the first round is still valid here.
  EXPECT_EQ(TFilterDeviceListPopup::Current()->List(), list);
  EXPECT_EQ(Utf8(list->SelectedNode()->DisplayText()), "Beta");
}

TEST_F(FilterDeviceListViewTest, ClosingThePopupHandsBackFoldingAndScrollsToItsOneSelection) {
  mpList->SetSize(300, 120);
  TFilterDeviceFactory& factory = *TFilterDeviceFactory::Instance();
  TList<TListRecord> plugins;
  for (int i = 0; i < 40; ++i) {
    const std::string name = "Plug " + std::to_string(i);
    plugins.Append(ListRecord(kPlugins, name, name));
  }
  factory.RegisterDevices(plugins, Text(kPlugins));
  // Makes sure that the source really scrolls, as the checks on the first visible row would
  // otherwise prove nothing.
  ASSERT_GT(mpList->ItemCount(), mpList->VisibleRowCount());
  // One row chosen far down, "Native" folded in the popup.
  mpList->OpenPopup();
  TFilterDeviceListView* list = TFilterDeviceListPopup::Current()->List();
  list->RootNode()->ChildAt(0)->SetFolded(true);
  list->RebuildRows();
  const int32_t far = RowShowing(*list, "Plug 39");
  ASSERT_NE(far, -1);
  list->SelectIndex(far);
  TFilterDeviceListPopup::Current()->Destroy();
  EXPECT_TRUE(mpList->RootNode()->ChildAt(0)->IsFolded());
  const int32_t row = RowOf("Plug 39");
  ASSERT_TRUE(mpList->IsSelected(row));
  // The exact row is left open; the one selected entry just has to lie within the visible page.
  EXPECT_GE(row, mpList->FirstVisibleRow());
  EXPECT_LT(row, mpList->FirstVisibleRow() + mpList->VisibleRowCount());
  // Two rows chosen: the source takes the popup's first visible row.
  mpList->SetFirstVisibleRow(0);
  mpList->OpenPopup();
  list = TFilterDeviceListPopup::Current()->List();
  TList<int32_t> two;
  two.Append(RowShowing(*list, "Plug 1"));
  two.Append(RowShowing(*list, "Plug 2"));
  list->SelectIndexes(two);
  list->SetFirstVisibleRow(5);
  // Read back instead of assuming 5, so the comparison uses the value that the list accepted.
  const int32_t shown = list->FirstVisibleRow();
  TFilterDeviceListPopup::Current()->Destroy();
  // With two rows selected there is no single row to scroll to, so the popup's own scroll position
  // is taken over.
  EXPECT_EQ(mpList->FirstVisibleRow(), shown);
  EXPECT_EQ(mpList->SelectedIndexes().Count(), 2);
}

// The work area of the popup test below.
TRect gPopupWorkArea;

// With little room above the list the popup starts 46 below the work
// area's top, whatever the rows would want.
TEST_F(FilterDeviceListViewTest, ThePopupsTopIsTheWorkAreasTopPlus46) {
  const TPoint client = mpWindow->ClientPosition();
  // The area begins 150 below the client top, so the popup starts at 150 + 46 = 196 and ends at
  // 304. That leaves 108, less than the eight rows ask for.
  gPopupWorkArea = TRect{0, client.mY + 150, 1920, 900};
  const TScreenGeometry previous = ScreenGeometry();
  // The lambda captures nothing and reads the work area from the variable at namespace scope.
  SetScreenGeometry(TScreenGeometry{nullptr, [](const TPoint&) { return gPopupWorkArea; }});
  mpList->OpenPopup();
  // The position is fixed when the popup opens, so the old geometry returns right away, before a
  // failing ASSERT could leave the test with the changed one in place.
  SetScreenGeometry(previous);
  TFilterDeviceListPopup* popup = TFilterDeviceListPopup::Current();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->ClientPosition().mY, gPopupWorkArea.mY + 46);
  EXPECT_EQ(popup->ClientPosition().mY + popup->ClientSize().mHeight, client.mY + 304);
  EXPECT_EQ(popup->ClientPosition().mX, client.mX - 4);
  popup->Destroy();
}

TEST_F(FilterDeviceListViewTest, APopupChoiceCallsTheSourcesCallbackAndCloses) {
  std::vector<std::string> chosen;
  mpList->SetSelectionCallback([&](const TFilterDeviceListView::TDeviceChoice& choice) {
    chosen.push_back(Utf8(choice.mDeviceInfo.mDisplayName));
  });
  mpList->OpenPopup();
  TFilterDeviceListPopup* popup = TFilterDeviceListPopup::Current();
  ASSERT_NE(popup, nullptr);
  TFilterDeviceListView& list = *popup->List();
  // The favourites button only adds: a plain entry becomes a favourite,
  // a favourite stays one.
  const auto clickFavourites = [&] {
    // The button is found by its position in the popup's row of buttons, so a change in their
    // order breaks this index.
    TButton& button = *popup->Buttons()[3];
    // Refreshes the views first, so that the enabled state and the rectangle are read after the
    // new selection has been taken up.
    popup->MainFrameView()->RefreshRecursive();
    // A failing ASSERT here leaves the lambda only; the test itself goes on and fails at its later
    // checks.
    ASSERT_TRUE(button.IsEnabled());
    const TRect rect = button.AbsoluteRect();
    const int32_t x = rect.mX + rect.mWidth / 2;
    const int32_t y = rect.mY + rect.mHeight / 2;
    // The events go to the popup's own frame, as it is a window apart from the fixture's: first
    // the hover, then press and release at the button's middle.
    popup->MainFrameView()->UpdateMouseOver(x, y, kMouseFlagLeftHeld);
    popup->MainFrameView()->HandleMouseEvent(x, y, kMouseLeftDown, kMouseFlagLeftHeld);
    popup->MainFrameView()->HandleMouseEvent(x, y, kMouseLeftUp, 0);
  };
  list.SelectIndex(RowShowing(list, "Alpha"));
  clickFavourites();
  EXPECT_EQ(mCalls, (std::vector<std::string>{"favourite Alpha on Alpha"}));
  mCalls.clear();
  // The row is looked up again because the new "Favorites" rows have moved the others down.
  list.SelectIndex(RowShowing(list, "Alpha"));
  clickFavourites();
  EXPECT_TRUE(mCalls.empty());
  // Unlike a choice, the button leaves the popup open.
  EXPECT_EQ(TFilterDeviceListPopup::Current(), popup);
  // A choice reaches the source's callback and closes the popup.
  list.OnRowActivated(RowShowing(list, "Beta"), 0);
  EXPECT_EQ(chosen, (std::vector<std::string>{"Beta"}));
  EXPECT_EQ(TFilterDeviceListPopup::Current(), nullptr);
}

// The instance's views end while the popup is open: its list leaves the
// cache and the source list its window; the popup still takes a choice
// and closes.
TEST_F(FilterDeviceListViewTest, ThePopupOutlivesItsSourceAndTheInstancesCache) {
  Select({"Alpha"});
  mpList->OpenPopup();
  TFilterDeviceListPopup* popup = TFilterDeviceListPopup::Current();
  ASSERT_NE(popup, nullptr);
  TFilterDeviceListView* list = popup->List();
  ASSERT_NE(list, nullptr);
  // Empties the cache while the popup is showing one of its lists, so from here on the popup
  // itself has to keep that list alive.
  FreeDeviceBrowserStaticMap();
  mpFrame->RemoveChild(mpList.Get());
  mpList = nullptr;
  // The list still shows and takes a choice without a source.
  EXPECT_EQ(popup->List(), list);
  list->OnRowActivated(RowShowing(*list, "Beta"), 0);
  // Looks the popup up again instead of using the old pointer, as the choice may already have
  // closed and destroyed it.
  if (TFilterDeviceListPopup* open = TFilterDeviceListPopup::Current()) open->Destroy();
  EXPECT_EQ(TFilterDeviceListPopup::Current(), nullptr);
  // A new browser opens a popup again.
  mpList = new TFilterDeviceListView(Text("Audio/Effects"), &mShortNames, &mHidden);
  Place(mpList, TRect{0, 0, 300, 300});
  // The cache was emptied, so this popup needs a newly built list, and it must be filled from the
  // factory like the first.
  mpList->OpenPopup();
  ASSERT_NE(TFilterDeviceListPopup::Current(), nullptr);
  EXPECT_NE(RowShowing(*TFilterDeviceListPopup::Current()->List(), "Alpha"), -1);
}

TEST_F(FilterDeviceListViewTest, MoreOpensThePopupAndEachInstanceHasItsOwnLists) {
  // A list has its tree before it is shown: a new popup sizes itself by it.
  EXPECT_EQ(TPtr<TFilterDeviceListView>(new TFilterDeviceListView(Text("Audio/Effects"), nullptr,
                                                                  nullptr))
                ->NodeCount(),
            8);
  // The last argument gives the browser a small bar with a button that opens the popup. Both
  // switches are null here, which the list has to accept.
  const TPtr<TFilterDeviceListView> more(
      new TFilterDeviceListView(Text("Audio/Effects"), nullptr, nullptr, true));
  Place(more, TRect{100, 0, 150, 200});
  auto* bar = dynamic_cast<TBackgroundView*>(more->SearchBarView());
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Size(), (TSurfaceSize{38, 17}));
  // Checked by cast, since the click below relies on the first child being the button.
  auto* button = dynamic_cast<TButton*>(bar->Children()[0].Get());
  ASSERT_NE(button, nullptr);
  const TRect rect = button->AbsoluteRect();
  Mouse(rect.mX + 10, rect.mY + 8, kMouseLeftDown, kMouseFlagLeftHeld);
  Mouse(rect.mX + 10, rect.mY + 8, kMouseLeftUp, 0);
  TFilterDeviceListPopup* popup = TFilterDeviceListPopup::Current();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->Source(), more.Get());
  // At least 188 wide.
  EXPECT_EQ(popup->ClientSize().mWidth, 188);
  // Lists are kept by root path, so the popup's list is found under the path that the browser was
  // built with.
  EXPECT_EQ(TDeviceBrowserPopupLists::Instance()->ListOf(Text("Audio/Effects")), popup->List());
  popup->Destroy();
  // Another instance has no lists of this one.
  const int32_t other = CreateInstanceGlobals();
  {
    // The context ends with the inner block, before the other instance's globals are destroyed.
    // Create ran for the fixture's instance only, hence the null here.
    TScopedInstanceContext context(other);
    EXPECT_EQ(TDeviceBrowserPopupLists::Instance(), nullptr);
  }
  DestroyInstanceGlobals(other);
  // Freed at the end of the instance's views.
  FreeDeviceBrowserStaticMap();
  // Freeing empties the holder but does not remove it; the fixture's destructor calls Destroy for
  // that.
  EXPECT_EQ(TDeviceBrowserPopupLists::Instance()->Count(), 0u);
  mpFrame->RemoveChild(more.Get());
}

}  // namespace

}  // namespace velmora
