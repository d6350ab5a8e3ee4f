#pragma once

#include <cstdint>

#include "foundation/memory/List.h"
#include "foundation/threads/WeakPtr.h"
#include "gui/views/MenuEntry.h"
#include "plugin_shell/framework/ScriptingToolApplication.h"

namespace velmora {

// The scripting tools' entries in the program's menus: built from the
// entries' paths and merged into a menu through the views' extender, which
// the application installs.

// The sine-wave sign and a blank that start the captions of tool entries.
TString MenuCaptionMarker();

// One tool menu entry for one menu: its path below the menu, its tool and
// its index among the tool's entries.
struct TToolMenuRecord {
  TString mPath;
  TWeakPtr<TScriptingToolApplication::TMenuTool> mTool;
  int32_t mIndex = 0;
};
// Leaf order: entries of one tool by index, of different tools by the
// natural order of each tool's first entry. Less-than.
bool CompareToolMenuEntries(const TToolMenuRecord& a, const TToolMenuRecord& b);

// The tools' entries of one menu: sub-menus by name, then the leaves.
void BuildMenuFromEntries(const TList<TToolMenuRecord>& records, TMenuEntry::TEntries& entries);
// Merges tool entries into an existing menu: a twin caption is replaced in
// place, sub-menus merge, new entries land after the entry whose caption
// shares most words (placeByWords) or before a closing "Show "/"Toggle "
// block.
void MenuEntriesFromPaths(TMenuEntry::TEntries& merged, const TMenuEntry::TEntries& existing,
                          const TMenuEntry::TEntries& toolEntries, bool placeByWords);
// The scripting tools' menu hook: every loaded tool's entries below the
// menu path merge into the menu's entries, one tool after the other.
void MergeScriptingToolMenuEntries(const TString& menuPath, TMenuEntry::TEntries& entries);

}  // namespace velmora
