/*
 * Checks menu entries, from the handler of a single one up to whole menus put together from
 * scripting tools. The first tests invoke or query single entries: ids, handler order, state
 * callbacks and the shortcut found through the main window's key bindings. The later ones build
 * lists by path, from tool records or by merging into an existing menu, and compare the result as
 * one line of text. Entries makes the input from captions, MenuText writes the result, and
 * TFakeMenuTool plays the loaded tool and records which of its entries were run.
 */
#include "plugin_shell/framework/MenuEntry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/threads/ThreadRole.h"
#include "gui/platform/windows/Window.h"
#include "plugin_shell/framework/Application.h"
#include "scripting/engine/ScriptingTestSupport.h"

namespace velmora {

namespace {

std::string MenuUtf8(const TString& text) { return text.CString(kStringEncodingUtf8); }

// A menu as text: "|" before an entry with a separator above, children in
// brackets, the marker as "~".
std::string MenuText(const TMenuEntry::TEntries& entries) {
  std::string text;
  for (const TPtr<TMenuEntry>& entry : entries) {
    if (!text.empty()) text += " ";
    if (entry->mSeparatorAbove) text += "|";
    TString caption = entry->mCaption;
    caption.ReplaceAll(MenuCaptionMarker(), TString(u"~"));
    text += MenuUtf8(caption);
    // Sub-menus nest to any depth: a group B with the leaf c inside A reads "A[B[c]]".
    if (entry->HasChildren()) text += "[" + MenuText(entry->Children()) + "]";
  }
  return text;
}

// The entries get no handler and no separator. A path such as "View:Large" stays whole in the
// caption until InsertByPath splits it.
TMenuEntry::TEntries Entries(const std::vector<const char16_t*>& captions) {
  TMenuEntry::TEntries entries;
  for (const char16_t* caption : captions) {
    TPtr<TMenuEntry> entry(new TMenuEntry(nullptr));
    entry->mCaption = TString(caption);
    entries.Append(entry);
  }
  return entries;
}

// Global because a key handler is a plain function and cannot capture a test's locals. Calls pile
// up until cleared, so a test that compares the whole list clears it first.
std::vector<std::string> gMenuCalls;
void MenuKeyHandler(bool released, bool repeated) {
  gMenuCalls.push_back(std::string("key ") + (released ? "up" : "down") +
                       (repeated ? " repeat" : ""));
}
// Only its address matters: it marks a binding that the shortcut lookup must pass over.
void OtherMenuKeyHandler(bool, bool) {}

TEST(MenuEntryTest, IdsCountUpPerProcessAndFindLivingEntriesOnly) {
  TPtr<TMenuEntry> first(new TMenuEntry(nullptr));
  const TPtr<TMenuEntry> second = TMenuEntry::ConstructWithSecondHandler(nullptr);
  EXPECT_GE(first->CommandId(), 1);
  // Holds only while nothing else makes an entry between the two constructions.
  EXPECT_EQ(second->CommandId(), first->CommandId() + 1);
  const int32_t firstId = first->CommandId();
  EXPECT_EQ(TMenuEntry::LookupById(firstId), first.Get());
  // Drops the last reference and so destroys the entry. The lookup must then answer null and not a
  // pointer to freed memory.
  first = nullptr;
  EXPECT_EQ(TMenuEntry::LookupById(firstId), nullptr);
  EXPECT_EQ(TMenuEntry::LookupById(second->CommandId()), second.Get());
  // Ids are never reused, also from another instance's entries.
  const int32_t otherInstance = CreateInstanceGlobals();
  int32_t otherId = 0;
  {
    TScopedInstanceContext context(otherInstance);
    // The entry dies at the end of this statement and only its id is kept. If the first entry got
    // 1, the second has 2, this one 3 and the last one 4, although 1 and 3 are free by then.
    otherId = TPtr<TMenuEntry>(new TMenuEntry(nullptr))->CommandId();
  }
  DestroyInstanceGlobals(otherInstance);
  EXPECT_EQ(otherId, second->CommandId() + 1);
  EXPECT_EQ(TPtr<TMenuEntry>(new TMenuEntry(nullptr))->CommandId(), otherId + 1);
}

TEST(MenuEntryTest, OneHandlerRunsActionBeforeCommandBeforeKeyBinding) {
  gMenuCalls.clear();
  // Each entry below also carries handlers of lower rank, down to the one with the key handler
  // alone. Four calls of Invoke leave three lines, so one handler runs per call and the entry
  // without any does nothing.
  const TPtr<TMenuEntry> both(new TMenuEntry([] { gMenuCalls.push_back("action"); }));
  both->SetFunctionHandler(&MenuKeyHandler);
  both->Invoke();
  // The command handler receives the entry's own id, so one function can tell several entries
  // apart.
  const TPtr<TMenuEntry> command = TMenuEntry::ConstructWithSecondHandler(
      [](int32_t id) { gMenuCalls.push_back("command " + std::to_string(id)); });
  command->SetFunctionHandler(&MenuKeyHandler);
  command->Invoke();
  const TPtr<TMenuEntry> key = TMenuEntry::ConstructWithThirdHandler(&MenuKeyHandler);
  key->Invoke();
  const TPtr<TMenuEntry> none = TMenuEntry::ConstructWithThirdHandler(nullptr);
  none->Invoke();
  EXPECT_FALSE(none->HasShortcut());
  EXPECT_EQ(gMenuCalls,
            (std::vector<std::string>{"action", "command " + std::to_string(command->CommandId()),
                                      "key down"}));
}

TEST(MenuEntryTest, InvokingHoldsWhileAHandlerRunsAndEndsAfterAnException) {
  std::vector<bool> seen;
  TPtr<TMenuEntry> inner(new TMenuEntry([&] { seen.push_back(TMenuEntry::IsInvoking()); }));
  TPtr<TMenuEntry> outer(new TMenuEntry([&] {
    // The inner call begins and ends inside the outer one. A flag simply set to false at its end
    // would already read false at the next line, so the state has to survive nesting.
    inner->Invoke();
    seen.push_back(TMenuEntry::IsInvoking());  // the outer one still runs
    throw std::runtime_error("failed");
  }));
  EXPECT_FALSE(TMenuEntry::IsInvoking());
  // The exception reaches the caller, and the invoking state must still be taken back on the way
  // out.
  EXPECT_THROW(outer->Invoke(), std::runtime_error);
  EXPECT_FALSE(TMenuEntry::IsInvoking());
  EXPECT_EQ(seen, (std::vector<bool>{true, true}));
}

TEST(MenuEntryTest, StateCallbacksWinOverFlagsAndCaptionTextsAreOptional) {
  const TPtr<TMenuEntry> entry(new TMenuEntry(nullptr));
  EXPECT_TRUE(entry->IsEnabled());
  EXPECT_FALSE(entry->IsChecked());
  EXPECT_TRUE(entry->CallCaptionCallback().IsEmpty());
  entry->SetEnabled(false);
  entry->SetChecked(true);
  EXPECT_FALSE(entry->IsEnabled());
  EXPECT_TRUE(entry->IsChecked());
  // The callbacks answer the opposite of the flags set above, which shows whose answer is used.
  entry->SetEnabledCallback([] { return true; });
  entry->SetCheckedCallback([] { return false; });
  entry->SetCaptionCallback([] { return TString(u"(2)"); });
  EXPECT_TRUE(entry->IsEnabled());
  EXPECT_FALSE(entry->IsChecked());
  EXPECT_EQ(MenuUtf8(entry->CallCaptionCallback()), "(2)");
  entry->SetSecondaryText(true, TString(u"Tools"));
  EXPECT_TRUE(entry->mSeparatorAbove);
  EXPECT_EQ(MenuUtf8(entry->SeparatorTitle()), "Tools");
  entry->SetPayload(0x41);
  EXPECT_EQ(entry->GetMenuCommandPayload(), 0x41u);
}

TEST(MenuEntryTest, TheShortcutShowsTheMainWindowsCurrentKeyForTheHandler) {
  RegisterKeyBindingClasses();
  TScopedThreadRole gui(kThreadRoleGui);
  const TPtr<TMenuEntry> entry = TMenuEntry::ConstructWithThirdHandler(&MenuKeyHandler);
  entry->SetShortcut(TKeyboardKey(20, 1));
  const TPtr<TMenuEntry> plain(new TMenuEntry(nullptr));
  plain->SetShortcut(TKeyboardKey(21, 2));
  EXPECT_TRUE(plain->HasShortcut());
  // The entry's own key serves as the answer while there is no main window to ask.
  EXPECT_EQ(entry->ShortcutKey(), TKeyboardKey(20, 1));  // no application, no window

  const TPtr<TWindow> window(new TWindow(nullptr, kMainWindowKind));
  TWindowApplicationHooks& hooks = WindowApplicationHooks();
  // A copy by value, since hooks refers to the shared set. It is taken before the application is
  // made and put back at the end, so later tests find the hooks as they were.
  const TWindowApplicationHooks saved = hooks;
  const TPtr<TApplication> application(new TApplication());
  application->SetMainWindow(window.Get());
  auto& bindings = dynamic_cast<TKeyboardBindings&>(*window->KeyBindings());
  EXPECT_EQ(entry->ShortcutKey(), TKeyboardKey(-1, 0));  // no binding has the handler
  bindings.AddCategory(u"Global", KeyBindingScopeOf<TMenuEntry>());
  // Added before the matching binding, so a lookup that took the first one it met would answer
  // (30, 0) and fail.
  bindings.AddBinding(u"Global", u"T", u"Other", &OtherMenuKeyHandler, TKeyboardKey(30, 0), false);
  TKeyBinding& binding =
      bindings.AddBinding(u"Global", u"T", u"Command", &MenuKeyHandler, TKeyboardKey(20, 2), false);
  EXPECT_EQ(entry->ShortcutKey(), TKeyboardKey(20, 2));
  // The entry is not told of the change, so the next query passes only if the key is read from the
  // binding each time.
  binding.mKey.Assign(TKeyboardKey(22, 4));
  EXPECT_EQ(entry->ShortcutKey(), TKeyboardKey(22, 4));
  // Without a key handler there is nothing to look up, so the entry keeps its own key even with a
  // main window.
  EXPECT_EQ(plain->ShortcutKey(), TKeyboardKey(21, 2));
  application->SetMainWindow(nullptr);
  hooks = saved;
}

TEST(MenuEntryTest, InsertByPathGroupsCaptionsIntoSortedSubMenus) {
  struct TCase {
    std::vector<const char16_t*> mCaptions;
    const char* mMenu;
  } const cases[] = {
      {{u"Zoom", u"View:Large", u"View:Small", u"Edit"}, "View[Large Small] |Edit Zoom"},
      {{u"b", u"a10", u"a9", u" a1"}, " a1 a9 a10 b"},
      {{u"A:B:c", u"A:d", u"e"}, "A[B[c] |d] |e"},
      {{u"Y:1", u"X:2"}, "X[2] Y[1]"},
      {{u":first", u"plain"}, ":first plain"},
      {{}, ""},
  };
  // Captions with the same first part share one sub-menu. Sub-menus come before leaves, and the
  // first leaf after them gets a separator: "View[Large Small] |Edit Zoom". The same holds inside
  // a sub-menu, as in "A[B[c] |d]". Numbers compare by value, so a9 precedes a10, and an empty
  // first part makes no group, so ":first" stays a leaf.
  for (const TCase& c : cases) {
    TMenuEntry::TEntries entries = Entries(c.mCaptions);
    TMenuEntry::InsertByPath(entries, u':');
    EXPECT_EQ(MenuText(entries), c.mMenu);
  }
}

// A loaded tool with entries of the given names; "active" and "selected"
// as a test sets them.
class TFakeMenuTool : public TScriptingToolApplication::TMenuTool {
 public:
  explicit TFakeMenuTool(std::vector<const char16_t*> names) : mNames(std::move(names)) {}
  int32_t MenuEntryCount() const override { return static_cast<int32_t>(mNames.size()); }
  // The index is not checked and must lie between 0 and MenuEntryCount() - 1.
  TString MenuEntryName(int32_t index) const override { return TString(mNames[index]); }
  bool IsMenuEntryActive(int32_t) const override { return mActive; }
  bool IsMenuEntrySelected(int32_t index) const override { return index == mSelected; }
  void InvokeMenuEntry(int32_t index) override { mInvoked.push_back(index); }

  std::vector<const char16_t*> mNames;
  bool mActive = true;
  // No index equals -1, so nothing is selected at first.
  int32_t mSelected = -1;
  std::vector<int32_t> mInvoked;
};

TEST(MenuEntryTest, ToolEntriesBuildGroupsInNaturalOrderThenLeavesByTool) {
  const TPtr<TFakeMenuTool> zeta(
      new TFakeMenuTool({u"Main Menu:Tools:Zeta one", u"-  Main Menu:Tools:Zeta two",
                         u"Main Menu:Tools:Sub 10:Gamma"}));
  const TPtr<TFakeMenuTool> alpha(
      new TFakeMenuTool({u"Main Menu:Tools:Alpha", u"Main Menu:Tools:Sub 9:Beta"}));
  // As the hook makes them for "Main Menu:Tools", in registration order.
  TList<TToolMenuRecord> records;
  // The record paths carry neither the menu's path nor the dash. The dash of "Zeta two" stands
  // only in the name its tool gives for index 1.
  records.Append(TToolMenuRecord{TString(u"Zeta one"), zeta.Get(), 0});
  records.Append(TToolMenuRecord{TString(u"Zeta two"), zeta.Get(), 1});
  records.Append(TToolMenuRecord{TString(u"Sub 10:Gamma"), zeta.Get(), 2});
  records.Append(TToolMenuRecord{TString(u"Alpha"), alpha.Get(), 0});
  records.Append(TToolMenuRecord{TString(u"Sub 9:Beta"), alpha.Get(), 1});
  TMenuEntry::TEntries entries;
  // Sub 9 comes before Sub 10 and Alpha before the Zeta leaves, both against the order of the
  // records.
  BuildMenuFromEntries(records, entries);
  // Leaves of another tool, and dashed entries, start a group.
  EXPECT_EQ(MenuText(entries), "~Sub 9[~Beta] ~Sub 10[~Gamma] |~Alpha |~Zeta one |~Zeta two");

  // The two groups take places 0 and 1, so Alpha is at 2 and the Zeta leaves at 3 and 4.
  TMenuEntry& alphaLeaf = *entries[2];
  EXPECT_FALSE(alphaLeaf.IsChecked());
  // Set after the menu was built: the entry has to ask its tool at every query instead of keeping
  // the state it had then.
  alpha->mSelected = 0;
  EXPECT_TRUE(alphaLeaf.IsEnabled());
  EXPECT_TRUE(alphaLeaf.IsChecked());
  alphaLeaf.Invoke();
  alpha->mActive = false;
  EXPECT_FALSE(alphaLeaf.IsEnabled());
  alphaLeaf.Invoke();  // inactive: not run
  // This is Zeta two. Its tool receives 1, the index from the record, and not 4, the place in the
  // menu.
  entries[4]->Invoke();
  EXPECT_EQ(alpha->mInvoked, (std::vector<int32_t>{0}));
  EXPECT_EQ(zeta->mInvoked, (std::vector<int32_t>{1}));

  TMenuEntry::TEntries orphan;
  {
    // The tool lives only in this block while the built entry outlives it. The entry must not keep
    // the tool alive, and it must notice that the tool is gone.
    const TPtr<TFakeMenuTool> gone(new TFakeMenuTool({u"Main Menu:Tools:Gone"}));
    TList<TToolMenuRecord> goneRecords;
    goneRecords.Append(TToolMenuRecord{TString(u"Gone"), gone.Get(), 0});
    BuildMenuFromEntries(goneRecords, orphan);
    EXPECT_TRUE(orphan[0]->IsEnabled());
  }
  EXPECT_FALSE(orphan[0]->IsEnabled());
  orphan[0]->Invoke();  // the tool is gone: nothing runs
}

TEST(MenuEntryTest, MergingReplacesTwinsPlacesByWordsAndBeforeClosingBlocks) {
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
      TString text(caption);
      // The leading "|" is this table's notation for a separator above. It is cut from the caption
      // and set as the flag.
      const bool separator = text.StartsWithChar(u'|');
      TMenuEntry::TEntries one = Entries({separator ? caption + 1 : caption});
      one[0]->mSeparatorAbove = separator;
      existing.Append(one[0]);
    }
    TMenuEntry::TEntries merged;
    // Placing by words puts "Render Now" after "Render Song", with which it shares a word. Without
    // it, the same entry goes to the end. A merged group gets a separator above it unless it opens
    // the menu, and the existing entry that follows it gets one too.
    MenuEntriesFromPaths(merged, existing, Entries(c.mTools), c.mPlaceByWords);
    EXPECT_EQ(MenuText(merged), c.mMerged);
  }
}

TEST(MenuEntryTest, TheToolsMenuHookMergesEachToolInTurn) {
  const TPtr<TScriptingToolApplication> application(new TScriptingToolApplication());
  TScriptingToolApplication& tools = *TScriptingToolApplication::Instance();
  const TPtr<TFakeMenuTool> first(
      new TFakeMenuTool({u"Sample Editor:Process:Reverse", u"Main Menu:Tools:Other"}));
  // The menu path is matched with its case.
  const TPtr<TFakeMenuTool> second(
      new TFakeMenuTool({u"sample editor:Lower", u"Sample Editor:Normalize"}));
  tools.AddMenuTool(first.Get());
  tools.AddMenuTool(second.Get());
  TMenuEntry::TEntries entries = Entries({u"Copy", u"Process", u"Show Markers"});
  // Process already has a child, so the first tool's "Process:Reverse" must join this sub-menu and
  // not make a second one of that name.
  entries[1]->SetChildren(Entries({u"Fade"}));
  // The first tool adds Reverse below Fade. The second adds Normalize, which shares no word with
  // an entry and so goes before the closing Show block. "Other" belongs to another menu and
  // "Lower" differs in case, so neither appears.
  MergeScriptingToolMenuEntries(TString(u"Sample Editor"), entries);
  // The second tool's merge starts a group of its own.
  EXPECT_EQ(MenuText(entries), "Copy Process[Fade |~Reverse] |~Normalize |Show Markers");
  tools.RemoveMenuTool(first.Get());
  EXPECT_EQ(tools.MenuTools().size(), 1u);
}

}  // namespace

}  // namespace velmora
