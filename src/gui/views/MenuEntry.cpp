/*
 * Builds menu entries and keeps a process-wide map from command id to live entry, filled on
 * construction and cleared on destruction, so that a number alone leads back to its entry. Invoke
 * picks one handler and counts itself while it runs, which other code reads through IsInvoking.
 * InsertByPath turns a flat list of path captions into sorted, nested sub-menus, changing the
 * caller's list in place.
 */
#include "gui/views/MenuEntry.h"

#include <map>

#include "foundation/memory/ScopeExit.h"
#include "foundation/system/Seam.h"
#include "gui/platform/windows/Window.h"

namespace velmora {

namespace {

// Process-wide, touched only in the GUI role.
int32_t gNextCommandId = 1;
int32_t gInvocations = 0;
// Built on first use, so an entry constructed during static initialisation finds the map ready.
// The pointers hold no reference, which is why the destructor has to erase its id.
std::map<int32_t, TMenuEntry*>& EntryRegistry() {
  static std::map<int32_t, TMenuEntry*> sRegistry;
  return sRegistry;
}
TSeam<TMenuEntriesExtender> gMenuEntriesExtender("menu entries extender");

TString TrimmedCaption(const TMenuEntry& entry) {
  TString caption = entry.mCaption;
  return caption.Trim();
}

}  // namespace

TMenuEntry::TMenuEntry() : mCommandId(gNextCommandId++) { EntryRegistry()[mCommandId] = this; }

TMenuEntry::TMenuEntry(const TAction& action) : TMenuEntry() { mAction = action; }

TMenuEntry::~TMenuEntry() { EntryRegistry().erase(mCommandId); }

TPtr<TMenuEntry> TMenuEntry::ConstructWithSecondHandler(const TCommand& command) {
  TPtr<TMenuEntry> entry(new TMenuEntry());
  entry->mCommand = command;
  return entry;
}

TPtr<TMenuEntry> TMenuEntry::ConstructWithThirdHandler(TKeyBindingHandler::TFunction function) {
  TPtr<TMenuEntry> entry(new TMenuEntry());
  entry->SetFunctionHandler(function);
  return entry;
}

TPtr<TMenuEntry> TMenuEntry::ConstructSubMenu(const TEntries& children) {
  TPtr<TMenuEntry> entry(new TMenuEntry());
  entry->mChildren = children;
  return entry;
}

TMenuEntry* TMenuEntry::LookupById(int32_t commandId) {
  const auto found = EntryRegistry().find(commandId);
  return found == EntryRegistry().end() ? nullptr : found->second;
}

bool TMenuEntry::IsInvoking() { return gInvocations > 0; }

void TMenuEntry::SetSecondaryText(bool separatorAbove, const TString& title) {
  mSeparatorAbove = separatorAbove;
  mSeparatorTitle = title;
}

void TMenuEntry::SetFunctionHandler(TKeyBindingHandler::TFunction function) {
  mKeyBindingHandler = function ? TKeyBindingHandler(function) : TKeyBindingHandler();
}

// A set handler counts even when no key is bound to it, so this can be true while ShortcutKey
// answers no key.
bool TMenuEntry::HasShortcut() const {
  return mKeyBindingHandler.IsSet() || mShortcutKey.KeyCode() != kKeyCodeNone;
}

TKeyboardKey TMenuEntry::ShortcutKey() const {
  return ShownKeyOf(mKeyBindingHandler, mShortcutKey);
}

void TMenuEntry::Invoke() {
  // Handlers may invoke further entries: the count goes 0, 1, 2 and back to 1, so IsInvoking stays
  // true until the outermost one ends.
  const int32_t before = gInvocations++;
  TScopeExit restore([before] { gInvocations = before; });
  if (mAction) {
    mAction();
  } else if (mCommand) {
    mCommand(mCommandId);
  } else if (mKeyBindingHandler.IsSet()) {
    mKeyBindingHandler(false, false);
  }
}

TPtr<TMenuEntry> NewMenuEntry(const TString& caption, const TMenuEntry::TAction& action,
                              bool separatorAbove) {
  TPtr<TMenuEntry> entry(new TMenuEntry(action));
  entry->SetCaption(caption);
  if (separatorAbove) entry->SetSecondaryText(true, TString());
  return entry;
}

bool CompareMenuEntries(const TPtr<TMenuEntry>& a, const TPtr<TMenuEntry>& b) {
  // A sub-menu without children counts as a plain entry here.
  if (a->HasChildren() != b->HasChildren()) {
    return a->HasChildren();
  }
  return TrimmedCaption(*a).CompareNatural(TrimmedCaption(*b)) < 0;
}

void TMenuEntry::InsertByPath(TEntries& entries, char16_t separator) {
  TMenuPathGroups<TPtr<TMenuEntry>> groups;
  TList<TMenuEntry*> moved;
  for (const TPtr<TMenuEntry>& entry : TEntries(entries)) {
    TString head;
    TString rest;
    // With '/' as separator, "Tools/Grid/Reset" joins the group "Tools" under the caption
    // "Grid/Reset"; the recursion below splits that again into "Grid" and "Reset".
    if (SplitMenuPath(entry->mCaption, separator, head, rest)) {
      entry->mCaption = rest;
      MenuPathGroup(groups, head).Append(entry);
      moved.Append(entry.Get());
    }
  }
  for (auto& [name, children] : groups) {
    // Has to come before ConstructSubMenu, which copies the list: later changes to children would
    // not reach the sub-menu.
    InsertByPath(children, separator);
    TPtr<TMenuEntry> subMenu = ConstructSubMenu(children);
    subMenu->mCaption = name;
    entries.Append(subMenu);
  }
  // Takes the regrouped entries out of the top level. The plain pointers stay valid because the
  // groups still hold references.
  for (TMenuEntry* entry : moved) {
    for (int i = 0; i < entries.Count(); ++i) {
      if (entries[i].Get() == entry) {
        entries.RemoveAt(i);
        break;
      }
    }
  }
  entries.Sort(&CompareMenuEntries);
  // Only after the sort is the first plain entry the one right below the sub-menus.
  if (!moved.IsEmpty()) {
    for (const TPtr<TMenuEntry>& entry : entries) {
      if (!entry->HasChildren()) {
        entry->SetSecondaryText(true, TString());
        break;
      }
    }
  }
}

bool SplitMenuPath(const TString& text, char16_t separator, TString& head, TString& rest) {
  const int at = text.FindChar(separator);
  // Refuses a text without the separator and one that begins with it: "/Reset" stays whole, while
  // "Tools/Reset" has it at 5 and splits.
  if (at <= 0) {
    return false;
  }
  head = text.SubString(0, at);
  rest = text.SubString(at + 1);
  return true;
}

void SetMenuEntriesExtender(TMenuEntriesExtender extender) { gMenuEntriesExtender.Set(extender); }

void ExtendMenuEntries(const TString& menuPath, TMenuEntry::TEntries& entries) {
  // Read once into a local, so the pointer tested is the one called.
  if (const TMenuEntriesExtender extender = gMenuEntriesExtender.Get()) {
    extender(menuPath, entries);
  }
}

}  // namespace velmora
