/*
 * Exercises TMenuEntry from construction to display: id lookup, the choice of handler on Invoke,
 * enabled and checked state, the shown shortcut and the building of sub menus from caption paths.
 * Handlers and the extender record their calls in globals, which a test clears before it reads
 * them. Menus are compared as text: Entries builds entries without handlers from captions, and
 * MenuText renders the resulting tree. The window hooks and the menu extender are process-wide, so
 * the test that sets them also puts them back.
 */
#include "gui/views/MenuEntry.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/threads/ThreadRole.h"
#include "gui/platform/windows/Window.h"
#include "gui/views/MenuEntryTestSupport.h"
#include "support/TestText.h"

namespace velmora {

namespace {

using MenuEntryTest::Entries;
using MenuEntryTest::MenuText;
using VelmoraTest::Utf8;

std::vector<std::string> gMenuCalls;
// Spells out both flags, so a recorded "key down" shows that Invoke passed false for released and
// for repeated.
void MenuKeyHandler(bool released, bool repeated) {
  gMenuCalls.push_back(std::string("key ") + (released ? "up" : "down") +
                       (repeated ? " repeat" : ""));
}
// Serves by its address alone, as the handler of a binding that the shortcut lookup has to pass
// over.
void OtherMenuKeyHandler(bool, bool) {}

TEST(MenuEntryTest, IdsCountUpPerProcessAndFindLivingEntriesOnly) {
  TPtr<TMenuEntry> first(new TMenuEntry(nullptr));
  const TPtr<TMenuEntry> second = TMenuEntry::ConstructWithSecondHandler(nullptr);
  // The exact number depends on how many entries the process made before, so only the lower bound
  // and the steps between ids are checked.
  EXPECT_GE(first->CommandId(), 1);
  EXPECT_EQ(second->CommandId(), first->CommandId() + 1);
  const int32_t firstId = first->CommandId();
  EXPECT_EQ(TMenuEntry::LookupById(firstId), first.Get());
  // Drops the only reference. The id was copied before, because the entry can no longer be asked
  // for it.
  first = nullptr;
  EXPECT_EQ(TMenuEntry::LookupById(firstId), nullptr);
  EXPECT_EQ(TMenuEntry::LookupById(second->CommandId()), second.Get());
  // Ids are never reused, also from another instance's entries.
  const int32_t otherInstance = CreateInstanceGlobals();
  int32_t otherId = 0;
  {
    TScopedInstanceContext context(otherInstance);
    // The temporary entry dies at the end of this statement, while its instance is still the
    // current one and before that instance is destroyed.
    otherId = TPtr<TMenuEntry>(new TMenuEntry(nullptr))->CommandId();
  }
  DestroyInstanceGlobals(otherInstance);
  // One counter serves all instances: with the second entry at n, this one got n + 1 and the next
  // gets n + 2.
  EXPECT_EQ(otherId, second->CommandId() + 1);
  EXPECT_EQ(TPtr<TMenuEntry>(new TMenuEntry(nullptr))->CommandId(), otherId + 1);
}

TEST(MenuEntryTest, OneHandlerRunsActionBeforeCommandBeforeKeyBinding) {
  gMenuCalls.clear();
  const TPtr<TMenuEntry> both(new TMenuEntry([] { gMenuCalls.push_back("action"); }));
  // Gives the entry two handlers. "key down" must not follow "action" in the record, since Invoke
  // stops at the first kind it finds.
  both->SetFunctionHandler(&MenuKeyHandler);
  both->Invoke();
  const TPtr<TMenuEntry> command = TMenuEntry::ConstructWithSecondHandler(
      [](int32_t id) { gMenuCalls.push_back("command " + std::to_string(id)); });
  command->SetFunctionHandler(&MenuKeyHandler);
  command->Invoke();
  const TPtr<TMenuEntry> key = TMenuEntry::ConstructWithThirdHandler(&MenuKeyHandler);
  key->Invoke();
  // A null handler makes Invoke do nothing, so the four invocations leave three records.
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
    // The inner run ends here while the outer one goes on, so its end must not reset the invoking
    // state.
    inner->Invoke();
    seen.push_back(TMenuEntry::IsInvoking());  // the outer one still runs
    throw std::runtime_error("failed");
  }));
  EXPECT_FALSE(TMenuEntry::IsInvoking());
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
  // Both callbacks return the opposite of the flags set above, so the results show which source
  // was asked.
  entry->SetEnabledCallback([] { return true; });
  entry->SetCheckedCallback([] { return false; });
  entry->SetCaptionCallback([] { return TString(u"(2)"); });
  EXPECT_TRUE(entry->IsEnabled());
  EXPECT_FALSE(entry->IsChecked());
  EXPECT_EQ(Utf8(entry->CallCaptionCallback()), "(2)");
  entry->SetSecondaryText(true, TString(u"Tools"));
  EXPECT_TRUE(entry->mSeparatorAbove);
  EXPECT_EQ(Utf8(entry->SeparatorTitle()), "Tools");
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
  EXPECT_EQ(entry->ShortcutKey(), TKeyboardKey(20, 1));  // no application

  // Static, so that the hook's lambda can read it without a capture.
  static TWindow* sMainWindow = nullptr;
  const TPtr<TWindow> window(new TWindow(nullptr, kMainWindowKind));
  TWindowApplicationHooks& hooks = WindowApplicationHooks();
  const TWindowApplicationHooks saved = hooks;
  hooks.mpMainWindow = [] { return sMainWindow; };
  EXPECT_EQ(entry->ShortcutKey(), TKeyboardKey(20, 1));  // no main window yet
  sMainWindow = window.Get();
  auto& bindings = dynamic_cast<TKeyboardBindings&>(*window->KeyBindings());
  // With a main window the bindings decide: a handler without a binding gives (-1, 0), not the
  // entry's own key (20, 1).
  EXPECT_EQ(entry->ShortcutKey(), TKeyboardKey(-1, 0));  // no binding has the handler
  bindings.AddCategory(u"Global", KeyBindingScopeOf<TMenuEntry>());
  // Added first and with another key, so a lookup that took the first binding instead of comparing
  // handlers would show (30, 0).
  bindings.AddBinding(u"Global", u"T", u"Other", &OtherMenuKeyHandler, TKeyboardKey(30, 0), false);
  TKeyBinding& binding =
      bindings.AddBinding(u"Global", u"T", u"Command", &MenuKeyHandler, TKeyboardKey(20, 2), false);
  EXPECT_EQ(entry->ShortcutKey(), TKeyboardKey(20, 2));
  // The new key must appear at the next call, so the entry may not keep a copy of an earlier
  // answer.
  binding.mKey.Assign(TKeyboardKey(22, 4));
  EXPECT_EQ(entry->ShortcutKey(), TKeyboardKey(22, 4));
  EXPECT_EQ(plain->ShortcutKey(), TKeyboardKey(21, 2));
  sMainWindow = nullptr;
  hooks = saved;
}

TEST(MenuEntryTest, InsertByPathGroupsCaptionsIntoSortedSubMenus) {
  // Sub menus come first and the first plain entry after them gets a separator; with sub menus
  // only, as in X and Y, there is none. Numbers sort by value, a9 before a10, and a caption
  // starting with the path mark stays a plain entry.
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
  for (const TCase& c : cases) {
    TMenuEntry::TEntries entries = Entries(c.mCaptions);
    TMenuEntry::InsertByPath(entries, u':');
    EXPECT_EQ(MenuText(entries), c.mMenu);
  }
}

std::vector<std::string> gExtended;
void RecordingExtender(const TString& menuPath, TMenuEntry::TEntries& entries) {
  gExtended.push_back(Utf8(menuPath));
  entries.Append(Entries({u"Added"})[0]);
}

TEST(MenuEntryTest, MenusTakeTheInstalledExtendersEntriesAndNoneWithoutOne) {
  gExtended.clear();
  TMenuEntry::TEntries entries = Entries({u"Copy"});
  ExtendMenuEntries(TString(u"Sample Editor"), entries);
  EXPECT_EQ(MenuText(entries), "Copy");
  SetMenuEntriesExtender(&RecordingExtender);
  ExtendMenuEntries(TString(u"Sample Editor"), entries);
  // With the extender removed the third call adds nothing, which leaves one "Added" entry and one
  // recorded path.
  SetMenuEntriesExtender(nullptr);
  ExtendMenuEntries(TString(u"Sample Editor"), entries);
  EXPECT_EQ(MenuText(entries), "Copy Added");
  EXPECT_EQ(gExtended, (std::vector<std::string>{"Sample Editor"}));
}

}  // namespace

}  // namespace velmora
