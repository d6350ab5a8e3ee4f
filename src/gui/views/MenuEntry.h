#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "foundation/memory/List.h"
#include "foundation/memory/ReferenceCountable.h"
#include "gui/keybindings/KeyboardBindings.h"
#include "gui/platform/surface/Surface.h"

namespace velmora {

// One entry of a menu (a context menu, a window's menu bar, a scripting
// tool's entry): caption, state, what it does, the key shown beside it and,
// for a sub-menu, its children. Each entry has a command id unique in the
// process, by which native menus find it again. GUI role; nothing locks.
class TMenuEntry : public TReferenceCountable {
 public:
  using TAction = std::function<void()>;
  using TCommand = std::function<void(int32_t commandId)>;
  using TTextCallback = std::function<TString()>;
  using TStateCallback = std::function<bool()>;
  using TEntries = TList<TPtr<TMenuEntry>>;

  explicit TMenuEntry(const TAction& action);
  ~TMenuEntry() override;
  // An entry whose action receives its command id.
  static TPtr<TMenuEntry> ConstructWithSecondHandler(const TCommand& command);
  // An entry that runs a key-binding handler function.
  static TPtr<TMenuEntry> ConstructWithThirdHandler(TKeyBindingHandler::TFunction function);
  // A sub-menu of a copy of the list.
  static TPtr<TMenuEntry> ConstructSubMenu(const TEntries& children);

  static TMenuEntry* LookupById(int32_t commandId);
  // A menu entry's handler runs: key-binding handlers then look for their
  // view under the mouse instead of taking the focused one.
  static bool IsInvoking();

  int32_t CommandId() const { return mCommandId; }

  TString mCaption;
  void SetCaption(const TString& caption) { mCaption = caption; }
  void SetCaptionCallback(const TTextCallback& callback) { mCaptionCallback = callback; }
  // Shown after the caption with a blank when not empty.
  TString CallCaptionCallback() const { return mCaptionCallback ? mCaptionCallback() : TString(); }

  void SetEnabled(bool enabled) { mEnabled = enabled; }
  void SetEnabledCallback(const TStateCallback& callback) { mEnabledCallback = callback; }
  bool IsEnabled() const { return mEnabledCallback ? mEnabledCallback() : mEnabled; }
  void SetChecked(bool checked) { mChecked = checked; }
  void SetCheckedCallback(const TStateCallback& callback) { mCheckedCallback = callback; }
  bool IsChecked() const { return mCheckedCallback ? mCheckedCallback() : mChecked; }

  // A separator line above the entry, with the title inside when not empty.
  bool mSeparatorAbove = false;
  void SetSecondaryText(bool separatorAbove, const TString& title);
  TString SeparatorTitle() const { return mSeparatorTitle; }

  const TPtr<TSurface>& Icon() const { return mpIcon; }
  void SetIcon(const TPtr<TSurface>& icon) { mpIcon = icon; }

  void SetPayload(uint64_t payload) { mPayload = payload; }
  uint64_t GetMenuCommandPayload() const { return mPayload; }

  // ---- keys
  void SetShortcut(const TKeyboardKey& key) { mShortcutKey.Assign(key); }
  // Null gives no handler.
  void SetFunctionHandler(TKeyBindingHandler::TFunction function);
  TKeyBindingHandler KeyBindingHandler() const { return mKeyBindingHandler; }
  bool HasShortcut() const;
  // With a handler and a main window: the key the user bound to the
  // handler now (code -1 when none); else the entry's own key.
  TKeyboardKey ShortcutKey() const;

  // ---- children
  bool HasChildren() const { return mChildren.Count() > 0; }
  const TEntries& Children() const { return mChildren; }
  void SetChildren(const TEntries& children) { mChildren = children; }

  // Runs the action, else the command, else the key-binding handler (as a
  // key press); nothing without one.
  void Invoke();

  // Groups the captions "head<separator>rest" into sub-menus named head
  // (nested at every further separator) and sorts the list: sub-menus
  // first, then the captions in natural order, with a separator line above
  // the first plain entry when anything moved.
  static void InsertByPath(TEntries& entries, char16_t separator);

 private:
  TMenuEntry();

  int32_t mCommandId;
  TTextCallback mCaptionCallback;
  uint64_t mPayload = 0;
  bool mEnabled = true;
  TStateCallback mEnabledCallback;
  bool mChecked = false;
  TStateCallback mCheckedCallback;
  TString mSeparatorTitle;
  TPtr<TSurface> mpIcon;
  TAction mAction;
  TCommand mCommand;
  TKeyBindingHandler mKeyBindingHandler;
  TKeyboardKey mShortcutKey{kKeyCodeNone, kKeyModifierNone};
  TEntries mChildren;
};

// The order of InsertByPath: sub-menus first, then the trimmed captions in
// natural order. Less-than.
// An entry of the caption that runs the action, with a line above it when
// it begins a group.
TPtr<TMenuEntry> NewMenuEntry(const TString& caption, const TMenuEntry::TAction& action,
                              bool separatorAbove = false);

bool CompareMenuEntries(const TPtr<TMenuEntry>& a, const TPtr<TMenuEntry>& b);

// Menu paths: "head<separator>rest" gives true with both parts when the
// text has a head.
bool SplitMenuPath(const TString& text, char16_t separator, TString& head, TString& rest);
// Items grouped by the heads of their paths, in the order the heads came.
template <typename T>
using TMenuPathGroups = std::vector<std::pair<TString, TList<T>>>;
template <typename T>
TList<T>& MenuPathGroup(TMenuPathGroups<T>& groups, const TString& name) {
  for (auto& group : groups) {
    if (group.first == name) {
      return group.second;
    }
  }
  groups.emplace_back(name, TList<T>());
  return groups.back().second;
}

// What the application above adds to the menu at a path (the scripting
// tools' entries): one function for all instances, each answering for the
// calling one. The application installs it; null removes it.
using TMenuEntriesExtender = void (*)(const TString& menuPath, TMenuEntry::TEntries& entries);
void SetMenuEntriesExtender(TMenuEntriesExtender extender);
// The menu's entries with what the installed extender adds; unchanged
// without one. Views call it when they build a menu.
void ExtendMenuEntries(const TString& menuPath, TMenuEntry::TEntries& entries);

}  // namespace velmora
