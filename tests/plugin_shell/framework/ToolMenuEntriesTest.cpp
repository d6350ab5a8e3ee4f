/*
 * Checks how entries that tools name by path, such as "Main Menu:Tools:Alpha", end up in a menu
 * tree. The first two tests feed the building and the merging step by hand, the third goes through
 * the tools added to an application, and the last two go through the extender hook, with a plain
 * list and then with a real context menu. A fake tool supplies names and flags and records which
 * entries it was asked to run. Results are compared as one line of text, in which "~" leads
 * entries that come from tools, "|" stands for a separator and brackets hold a submenu.
 */
#include "plugin_shell/framework/ToolMenuEntries.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "foundation/application/ApplicationEventQueue.h"
#include "foundation/memory/ScopeExit.h"
#include "foundation/threads/ThreadRole.h"
#include "gui/platform/windows/WindowTestSupport.h"
#include "gui/views/ContextMenu.h"
#include "gui/views/MenuEntryTestSupport.h"
#include "plugin_shell/framework/Application.h"
#include "scripting/engine/ScriptingTestSupport.h"

namespace velmora {

namespace {

using MenuEntryTest::Entries;
using MenuEntryTest::MenuText;

// A loaded tool with entries of the given names; "active" and "selected"
// as a test sets them.
class TFakeMenuTool : public TScriptingToolApplication::TMenuTool {
 public:
  // Keeps the pointers and not the characters, so the names must outlive the tool. The tests pass
  // string literals, which do.
  explicit TFakeMenuTool(std::vector<const char16_t*> names) : mNames(std::move(names)) {}
  int32_t MenuEntryCount() const override { return static_cast<int32_t>(mNames.size()); }
  // The index is not checked here; it must lie between 0 and MenuEntryCount() - 1.
  TString MenuEntryName(int32_t index) const override { return TString(mNames[index]); }
  bool IsMenuEntryActive(int32_t) const override { return mActive; }
  // With mSelected at its default of -1 no valid index matches, so no entry starts out checked.
  bool IsMenuEntrySelected(int32_t index) const override { return index == mSelected; }
  // Records the call even while mActive is false. An inactive entry missing from mInvoked
  // therefore shows that the menu entry itself held the call back.
  void InvokeMenuEntry(int32_t index) override { mInvoked.push_back(index); }

  std::vector<const char16_t*> mNames;
  bool mActive = true;
  int32_t mSelected = -1;
  std::vector<int32_t> mInvoked;
};

// The registration order is turned round on purpose: "Sub 10" is recorded before "Sub 9", and zeta
// before alpha. The result must compare the 9 and 10 as numbers and sort the leaves, so neither
// order can come out right by chance.
TEST(ToolMenuEntriesTest, ToolEntriesBuildGroupsInNaturalOrderThenLeavesByTool) {
  const TPtr<TFakeMenuTool> zeta(
      new TFakeMenuTool({u"Main Menu:Tools:Zeta one", u"-  Main Menu:Tools:Zeta two",
                         u"Main Menu:Tools:Sub 10:Gamma"}));
  const TPtr<TFakeMenuTool> alpha(
      new TFakeMenuTool({u"Main Menu:Tools:Alpha", u"Main Menu:Tools:Sub 9:Beta"}));
  // As the hook makes them for "Main Menu:Tools", in registration order.
  TList<TToolMenuRecord> records;
  records.Append(TToolMenuRecord{TString(u"Zeta one"), zeta.Get(), 0});
  // The index leads back to the tool's own entry. The dash of "-  Main Menu:Tools:Zeta two" is
  // absent from the record's text, yet the result needs it for the separator, so it has to be read
  // from the tool through this index.
  records.Append(TToolMenuRecord{TString(u"Zeta two"), zeta.Get(), 1});
  records.Append(TToolMenuRecord{TString(u"Sub 10:Gamma"), zeta.Get(), 2});
  records.Append(TToolMenuRecord{TString(u"Alpha"), alpha.Get(), 0});
  records.Append(TToolMenuRecord{TString(u"Sub 9:Beta"), alpha.Get(), 1});
  TMenuEntry::TEntries entries;
  BuildMenuFromEntries(records, entries);
  // Leaves of another tool, and dashed entries, start a group.
  EXPECT_EQ(MenuText(entries, MenuCaptionMarker()),
            "~Sub 9[~Beta] ~Sub 10[~Gamma] |~Alpha |~Zeta one |~Zeta two");

  // The top level is Sub 9, Sub 10, Alpha, Zeta one, Zeta two. Index 2 is therefore Alpha, and
  // index 4 further down is Zeta two, which is entry 1 of its own tool.
  TMenuEntry& alphaLeaf = *entries[2];
  EXPECT_FALSE(alphaLeaf.IsChecked());
  // Changed after the menu was built: the entry must ask its tool at the time of the query instead
  // of keeping what it saw while building.
  alpha->mSelected = 0;
  EXPECT_TRUE(alphaLeaf.IsEnabled());
  EXPECT_TRUE(alphaLeaf.IsChecked());
  alphaLeaf.Invoke();
  alpha->mActive = false;
  EXPECT_FALSE(alphaLeaf.IsEnabled());
  alphaLeaf.Invoke();  // inactive: not run
  entries[4]->Invoke();
  EXPECT_EQ(alpha->mInvoked, (std::vector<int32_t>{0}));
  EXPECT_EQ(zeta->mInvoked, (std::vector<int32_t>{1}));

  // Declared outside the block so that the menu entry outlives its tool. The entry must neither
  // keep the tool alive nor call it once it is gone.
  TMenuEntry::TEntries orphan;
  {
    const TPtr<TFakeMenuTool> gone(new TFakeMenuTool({u"Main Menu:Tools:Gone"}));
    TList<TToolMenuRecord> goneRecords;
    goneRecords.Append(TToolMenuRecord{TString(u"Gone"), gone.Get(), 0});
    BuildMenuFromEntries(goneRecords, orphan);
    EXPECT_TRUE(orphan[0]->IsEnabled());
  }
  EXPECT_FALSE(orphan[0]->IsEnabled());
  orphan[0]->Invoke();  // the tool is gone: nothing runs
}

TEST(ToolMenuEntriesTest, MergingReplacesTwinsPlacesByWordsAndBeforeClosingBlocks) {
  // One row of the table. A "|" in front of an existing caption asks for a separator above it, and
  // the sign that leads the tool captions shows as "~" in mMerged. The rows "by words" and "the
  // tools menu appends" have the same input and differ in mPlaceByWords alone.
  struct TCase {
    const char* mWhat;
    std::vector<const char16_t*> mExisting;
    std::vector<const char16_t*> mTools;
    bool mPlaceByWords;
    const char* mMerged;
  } const cases[] = {
      {"a twin is replaced in place, keeping its separator",
       {u"Copy", u"|Paste", u"Cut"},
       {u"\u223F Paste"},
       true,
       "Copy |~Paste |Cut"},
      {"new entries go before a closing Show/Toggle block",
       {u"Copy", u"Show Log", u"Toggle Grid"},
       {u"\u223F Render", u"\u223F Export"},
       true,
       "Copy |~Render ~Export |Show Log Toggle Grid"},
      {"the last of equal word scores wins",
       {u"Render Song", u"Other", u"Render Sample", u"End"},
       {u"\u223F Render Now"},
       true,
       "Render Song Other Render Sample |~Render Now |End"},
      {"by words",
       {u"Render Song", u"Other"},
       {u"\u223F Render Now"},
       true,
       "Render Song |~Render Now |Other"},
      {"the tools menu appends",
       {u"Render Song", u"Other"},
       {u"\u223F Render Now"},
       false,
       "Render Song Other |~Render Now"},
      {"no menu starts with a separator", {}, {u"\u223F Only"}, true, "~Only"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.mWhat);
    TMenuEntry::TEntries existing;
    for (const char16_t* caption : c.mExisting) {
      // The "|" must not reach the caption, so it is skipped with caption + 1 and turned into
      // mSeparatorAbove: "|Paste" becomes "Paste" with a separator above it.
      TString text(caption);
      const bool separator = text.StartsWithChar(u'|');
      TMenuEntry::TEntries one = Entries({separator ? caption + 1 : caption});
      one[0]->mSeparatorAbove = separator;
      existing.Append(one[0]);
    }
    TMenuEntry::TEntries merged;
    MenuEntriesFromPaths(merged, existing, Entries(c.mTools), c.mPlaceByWords);
    EXPECT_EQ(MenuText(merged, MenuCaptionMarker()), c.mMerged);
  }
}

TEST(ToolMenuEntriesTest, TheToolsMenuHookMergesEachToolInTurn) {
  const TPtr<TScriptingToolApplication> application(new TScriptingToolApplication());
  TScriptingToolApplication& tools = *TScriptingToolApplication::Instance();
  const TPtr<TFakeMenuTool> first(
      new TFakeMenuTool({u"Sample Editor:Process:Reverse", u"Main Menu:Tools:Other"}));
  // The menu path is matched with its case.
  const TPtr<TFakeMenuTool> second(
      new TFakeMenuTool({u"sample editor:Lower", u"Sample Editor:Normalize"}));
  // The merge takes the tools one after the other, and the separator before Normalize comes from
  // this second pass.
  tools.AddMenuTool(first.Get());
  tools.AddMenuTool(second.Get());
  TMenuEntry::TEntries entries = Entries({u"Copy", u"Process", u"Show Markers"});
  // Process already has a child, so "Process:Reverse" has to go down into this submenu and not
  // open a second one of the same name.
  entries[1]->SetChildren(Entries({u"Fade"}));
  // Of the four tool entries two fit: "Main Menu:Tools:Other" belongs to another menu and "sample
  // editor:Lower" differs in case. Normalize then goes before the closing "Show Markers".
  MergeScriptingToolMenuEntries(TString(u"Sample Editor"), entries);
  // The second tool's merge starts a group of its own.
  EXPECT_EQ(MenuText(entries, MenuCaptionMarker()),
            "Copy Process[Fade |~Reverse] |~Normalize |Show Markers");
  tools.RemoveMenuTool(first.Get());
  EXPECT_EQ(tools.MenuTools().size(), 1u);
}

// The views build their menus below the application: the GUI module fills
// the seam that brings them the calling instance's tools.
TEST(ToolMenuEntriesTest, AViewsMenuGetsTheToolsOfTheInstancesApplication) {
  SetMenuEntriesExtender(&ExtendMenuWithInstanceTools);
  // The extender is set for the whole process, so it is cleared however the test ends and later
  // tests start without it.
  const TScopeExit clear([] { SetMenuEntriesExtender(nullptr); });
  const TPtr<TFakeMenuTool> tool(new TFakeMenuTool({u"Sample Editor:Reverse"}));
  {
    // The application lives in this block alone. After it the extender is still set but finds no
    // instance, and must leave the list as it was.
    const TPtr<TScriptingToolApplication> application(new TScriptingToolApplication());
    application->AddMenuTool(tool.Get());
    TMenuEntry::TEntries entries = Entries({u"Copy"});
    ExtendMenuEntries(TString(u"Sample Editor"), entries);
    EXPECT_EQ(MenuText(entries, MenuCaptionMarker()), "Copy |~Reverse");
  }
  TMenuEntry::TEntries entries = Entries({u"Copy"});
  ExtendMenuEntries(TString(u"Sample Editor"), entries);  // no application
  EXPECT_EQ(MenuText(entries, MenuCaptionMarker()), "Copy");
}

// The whole road: a view's named context menu shows the tool's entry, and
// choosing it runs the tool's entry.
TEST(ToolMenuEntriesTest, AToolsEntryShowsInANamedContextMenuAndRuns) {
  const TScopedThreadRole gui(kThreadRoleGui);
  // A queue may exist already; the test then uses it and leaves it alone, and destroys just a
  // queue it made itself.
  const bool ownQueue = TApplicationEventQueue::Instance() == nullptr;
  if (ownQueue) TApplicationEventQueue::CreateInstance(false);
  WindowTest::TWindowLog log;
  // Held in an optional so that the scope exit below can end the platform at a chosen moment,
  // before the queue goes.
  std::optional<WindowTest::TTestWindowPlatform> platform(std::in_place, log);
  SetMenuEntriesExtender(&ExtendMenuWithInstanceTools);
  // Declared before the tool, the application and the windows. Locals are destroyed in reverse
  // order, so those are gone when this runs and takes away the platform and the queue.
  const TScopeExit clear([&] {
    SetMenuEntriesExtender(nullptr);
    platform.reset();
    if (ownQueue) TApplicationEventQueue::DestroyInstance();
  });
  const TPtr<TFakeMenuTool> tool(new TFakeMenuTool({u"Sample Editor:Reverse"}));
  const TPtr<TScriptingToolApplication> application(new TScriptingToolApplication());
  application->AddMenuTool(tool.Get());
  const TPtr<TViewWindow> window(new TViewWindow(nullptr, kFrameWindowKind));
  const TPtr<TMainFrameView> frame(new TMainFrameView());
  window->SetMainFrameView(frame);
  const TPtr<TView> view(new TView());
  frame->AddChild(view);

  // The menu is handed just "Copy"; the tool's entry joins through the extender, found by the name
  // "Sample Editor".
  const TPtr<TContextMenu> menu(new TContextMenu(view.Get(), TString(u"Sample Editor"),
                                                 Entries({u"Copy"}), TPoint{5, 5}, false));
  TContextMenuScrollableContentView* content = menu->RootLevel()->Content();
  // Fatal on failure, because the steps below rely on index 1 being Reverse.
  ASSERT_EQ(MenuText(content->Entries(), MenuCaptionMarker()), "Copy |~Reverse");
  content->Highlight(1, false);
  content->HandleMenuKey(TKeyboardKey(kKeyCodeReturn, 0), 0, false);
  EXPECT_EQ(tool->mInvoked, (std::vector<int32_t>{0}));
  // Choosing an entry also closes the menu, so its window is gone without a call to close it.
  EXPECT_FALSE(menu->HasHandle());
  window->Destroy();
}

}  // namespace

}  // namespace velmora
